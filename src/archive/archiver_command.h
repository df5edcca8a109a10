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

using Archivers = std::array<ArchiverDefinition, config_dat::kArchiverCount>;

// The board's archivers with the section's ARCHIVE and UNARCHIVE put in for
// the first archiver's add and extract commands.
Archivers archivers_for_run(const SystemConfig& config, const ListSettings& settings);

// Values for %1 .. %5; each placeholder stands for a list of values.
using CommandValues = std::array<std::vector<std::string>, 5>;

// The argument vector of a template. The template is cut into words first,
// every blank ending a word (so two blanks give an empty word), and then
// each word is filled in: a word that is a placeholder alone becomes one
// argument per value (none for an empty list); a placeholder inside a
// longer word puts its values in joined by blanks. Either way a value stays
// inside its own argument, whatever blanks or signs it holds. %6..%9, %%
// and any other % pair give nothing; a % at the end of a word is dropped.
std::vector<std::string> expand_command_template(std::string_view command_template, const CommandValues& values);

enum class CommandKind { third = 0, extract = 1, add = 2 };

// The archiver whose extension equals the text after the first dot of the
// path's last component (case ignored), or none.
const ArchiverDefinition* archiver_for_path(const Archivers& archivers, std::string_view archive_path);

// The command for an archive: its archiver's template of that kind with
// the archive for %1 and the files for %2. Empty when no archiver matches
// or its template is empty.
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

// What a sysop is told about a run that did not succeed: "Archiver program
// %s not found!", "Archiver %s failed with exit status %d!", ...
std::string archiver_failure_message(const ArchiverRun& run);
