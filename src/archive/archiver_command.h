// The board's archivers as child programs: a command template ("zip -jq %1
// %2") cut into words and filled in, the archiver that matches an archive's
// extension, and one run with its output caught in the node's capture file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

// What WWIV 5's templates name besides %1 and %2, for the node PALIX runs
// as: %I its temp dir, %B its batch dir, %K the comment file
// (gfiles/comment.txt), %N its number, %% a percent sign. Directories are
// absolute host paths with a trailing separator, so a child working in
// another directory finds them. Boards before 5.x know none of these.
struct NodePlaceholders {
  bool known = false;
  std::string temp_dir;
  std::string batch_dir;
  std::string comment_file;
  std::string number;
};

// The board's archivers, first to last, and what their templates know of
// the node.
struct Archivers {
  std::array<ArchiverDefinition, archiver_dat::kRecords> slots{};
  NodePlaceholders node;

  ArchiverDefinition& operator[](std::size_t i) { return slots[i]; }
  const ArchiverDefinition& operator[](std::size_t i) const { return slots[i]; }
  auto begin() const { return slots.begin(); }
  auto end() const { return slots.end(); }
};

// The board's archivers with the section's ARCHIVE and UNARCHIVE put in for
// the first archiver's add and extract commands, and on 5.x boards the
// node's placeholders (a directory that does not translate gives an empty
// value).
Archivers archivers_for_run(Platform& platform, const Board& board, const ListSettings& settings);

// Values for %1 .. %5, each placeholder standing for a list of values, and
// the node's placeholders when the board's templates know them.
struct CommandValues {
  std::array<std::vector<std::string>, 5> lists;
  const NodePlaceholders* node = nullptr;

  std::vector<std::string>& operator[](std::size_t i) { return lists[i]; }
  const std::vector<std::string>& operator[](std::size_t i) const { return lists[i]; }
};

// Empty values that know the archivers' node placeholders.
CommandValues command_values_for(const Archivers& archivers);

// The argument vector of a template. The template is cut into words first,
// every blank ending a word (so two blanks give an empty word), and then
// each word is filled in: a word that is a placeholder alone becomes one
// argument per value (none for an empty list); a placeholder inside a
// longer word puts its values in joined by blanks. Either way a value stays
// inside its own argument, whatever blanks or signs it holds. With known
// node placeholders %I %B %K %N (either case) put in their value and %% a
// percent sign. %6..%9 and any other % pair give nothing (on 5.x the
// caller's own letters, such as %U, mean nothing without a caller); a % at
// the end of a word is dropped.
std::vector<std::string> expand_command_template(std::string_view command_template, const CommandValues& values);

enum class CommandKind { third = 0, extract = 1, add = 2 };

// The archiver whose extension equals the text after the first dot of the
// path's last component (case ignored), or none.
const ArchiverDefinition* archiver_for_path(const Archivers& archivers, std::string_view archive_path);

// The command for an archive: its archiver's template of that kind with
// the archive for %1, the files for %2 and the node's placeholders. Empty
// when no archiver matches or its template is empty.
std::vector<std::string> build_archiver_command(const Archivers& archivers, std::string_view archive_path,
                                                const std::string& archive_argument, CommandKind kind,
                                                const std::vector<std::string>& files);

// A board path as an absolute host path, for handing to a child program
// (which may run in another directory). None on a drive PALIX_DRIVES does
// not map, with the reason in *error.
std::optional<std::string> host_path_for_child(Platform& platform, const std::string& board_path,
                                               std::string* error);

struct ArchiverRun {
  ChildOutcome outcome = ChildOutcome::not_started;
  int exit_status = -1;
  std::string program;      // the program word
  std::string first_output; // the first non-empty line it printed, for the log
  std::string error;        // why it did not start
  bool signalled = false;   // a signal ended it before it finished
  bool succeeded() const { return outcome == ChildOutcome::exited && exit_status == 0; }
};

// Runs the command in working_dir (a board path) with standard output and
// error in temp_dir + "PKZIP.TMP" (made anew, read back through its own
// descriptor and deleted). The program is looked up first; an empty
// command is "not found" with an empty program word. With max_file_bytes
// no file the program writes grows past that many bytes.
ArchiverRun run_archiver(Platform& platform, const std::vector<std::string>& argv, const std::string& working_dir,
                         const std::string& temp_dir, std::int64_t max_file_bytes = 0);

// A program of the first archiver that is not on this machine: "Archiver
// program %s not found!" for one the section's ARCHIVE or UNARCHIVE names;
// for the board's own (a board copied from DOS names PKZIP), the keys that
// put this machine's archiver in its place.
std::string archiver_not_found_message(const std::string& program, bool named_by_section);

// What a sysop is told about a run that did not succeed: "Archiver program
// %s not found!", "Archiver %s failed with exit status %d!", ...
std::string archiver_failure_message(const ArchiverRun& run);
