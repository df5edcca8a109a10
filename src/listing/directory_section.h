// The body of a listing section: which directories it lists, the counting
// pass, one banner per directory with a line per file and the file's
// extended description, and the NAME.DIR reader they share with the top ten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_format.h"
#include "board/conferences.h"
#include "board/directory_table.h"
#include "board/shared_file.h"
#include "board/system_records.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct ListingSink;
struct DownloadSummary;

// The small NAME.DIR files of a section as the top ten's scan read them,
// kept within a budget of bytes so that the listing right after it takes
// them from memory instead of opening and reading each file a second time.
// Each is given up as it is listed. Only small files are worth it: for them
// the open is the cost; a large one is read again faster than fresh memory
// for its copy is faulted in.
struct DirSnapshots {
  static constexpr std::size_t kBudget = std::size_t{16} << 20;
  static constexpr std::size_t kLargestKept = 16 * 1024;
  struct Kept {
    std::vector<std::uint8_t> bytes;  // the header and the entries, whole records
    int count = 0;
    bool held = false;
  };
  std::vector<Kept> by_dir;  // by directory number
  std::size_t held_bytes = 0;
};

// The directories of one section.
struct DirectoryWorkers;
struct DirectoryPipeline;
struct DirectoryWork;
struct SectionScope {
  const DirectoryTable* dirs = nullptr;
  const ConferenceTable* conferences = nullptr;  // null: all directories
  std::size_t conference_index = 0;
  int first_dir = 1;
  int max_dsl = 255;
  DirSnapshots* snapshots = nullptr;  // kept by the top ten's scan, taken by the listing
  DirectoryWorkers* workers = nullptr;  // shared by the section's passes; null: each pass starts its own
  // The listing's pass, started on the same workers while the top ten's
  // scan walks, which lets it queue each directory it has taken back
  // (null: the listing starts its own pass when its walk begins).
  DirectoryPipeline* listing_ahead = nullptr;
  // The top ten's scan: what the last run found in each NAME.DIR (null:
  // every file is read), and where this scan notes what it found (null:
  // nothing is kept), with the time it began.
  const DownloadSummary* known_downloads = nullptr;
  DownloadSummary* seen_downloads = nullptr;
  std::int64_t scan_started = 0;
};
// From first_dir on: in the conference (when one is selected) and dsl <= max_dsl.
bool directory_passes(const SectionScope& scope, std::size_t dir);

struct SectionCounts {
  std::uint16_t dirs_to_list = 0;
  std::uint32_t files_to_list = 0;
  std::uint16_t dirs_listed = 0;
  std::uint32_t files_listed = 0;
  // Set when a board file of the section exists but could not be read: the
  // message that names it. The section is then not whole.
  std::string unreadable;
  // Each directory's entries as the counting pass or the top ten's scan
  // found them, by directory number: what the listing's workers may expect
  // a directory to hold.
  std::vector<int> dir_counts;
};
// Notes a directory's count in counts.dir_counts.
void note_dir_count(SectionCounts& counts, std::size_t dir, std::size_t num_dirs, int count);

// Reads the entries of one NAME.DIR front to back through a 256 KB buffer.
// `count` is the board's count of entries (dir_file_entry_count), never
// more than the whole records that follow the header, so every entry given exists.
struct DirFileReader {
  DirFileReader() = default;
  DirFileReader(const DirFileReader&) = delete;
  DirFileReader& operator=(const DirFileReader&) = delete;
  ~DirFileReader();

  Platform* platform = nullptr;
  Handle handle = kNoHandle;
  int count = 0;
  int given = 0;
  std::unique_ptr<std::uint8_t[]> buffer;  // not zeroed: every byte used is read first
  std::size_t buffer_size = 0;
  // The entries come from `block`: the buffer, or a kept copy of the file.
  const std::uint8_t* block = nullptr;
  std::vector<std::uint8_t> kept_file;
  std::size_t position = 0;
  std::size_t length = 0;
  std::int64_t file_length = 0;
  // When set, every whole record that a refill reads is added here too (the
  // top ten keeps the file for the listing, the first block copied itself).
  std::vector<std::uint8_t>* keep = nullptr;
  FsError open_error = FsError::ok;  // why the open failed
  bool one_try = false;              // opened with one try (a worker): a held file is left to the walk's thread
  bool read_failed = false;          // a read of the entries failed
  // The open file's identity, taken before its first read when it is
  // longer than identity_past (-1: never).
  std::int64_t identity_past = -1;
  FileIdentity identity;
  bool identity_known = false;
};
enum class DirFileUse { entries, header_only };
// False (count 0) when the file does not open; true with count 0 for a
// file too short for its header. A file another program holds is waited
// for (open_shared_patient). Reading the entries, the header comes in with
// the first of them; header_only reads the header alone (the entries are
// then not to be asked for). The count follows the board's rule
// (dir_file_entry_count).
bool open_dir_file(Platform& platform, const std::string& path, const BoardLayout& layout, DirFileReader& reader,
                   DirFileUse use = DirFileUse::entries);
// The next entry when the buffer holds none: reads the next piece of the file.
const std::uint8_t* next_dir_entry_refill(DirFileReader& reader);
// The next 144-byte entry, or null after the last one or on a failed read.
inline const std::uint8_t* next_dir_entry(DirFileReader& reader) {
  if (reader.given < reader.count && reader.position + dir_entry::kSize <= reader.length) {
    const std::uint8_t* entry = reader.block + reader.position;
    reader.position += dir_entry::kSize;
    ++reader.given;
    return entry;
  }
  return next_dir_entry_refill(reader);
}
void close_dir_file(DirFileReader& reader);
// The directory's NAME.DIR from the top ten's copy when one was kept: the
// reader then gives its entries as open_dir_file would have, and the copy
// is given up. False when none was kept.
bool take_kept_dir_file(const SectionScope& scope, std::size_t dir, Platform& platform, DirFileReader& reader);
// The directory's kept copy and its count, given up by the snapshots
// (moved into bytes). False when none was kept.
bool take_kept_copy(DirSnapshots* snapshots, std::size_t dir, std::vector<std::uint8_t>& bytes, int& count);
// A copy the scan filled whole (its header and `count` entries) is held
// for the listing and counted against the budget.
void hold_kept_copy(DirSnapshots& snapshots, DirSnapshots::Kept& kept, int count);
// The reader gives the entries of a kept copy of a whole NAME.DIR (its
// header and `count` entries), as open_dir_file would have.
void use_kept_dir_file(Platform& platform, DirFileReader& reader, std::vector<std::uint8_t>&& bytes, int count);
// A NAME.DIR that exists but did not open or read whole: puts the message
// naming it in `message` and returns true. A missing NAME.DIR is an empty
// directory, not a fault.
bool dir_file_unreadable(const DirFileReader& reader, const std::string& path, std::string& message);

// Keeps a few of the section's next directories' files asked for ahead of
// the walk (FileSystem::read_ahead), so that on a cold disk they are read
// while the current one is worked on rather than one after the other.
struct ReadAhead {
  static constexpr int kDirectoriesAhead = 8;
  std::size_t next = 0;  // the first directory number not yet asked for
  int asked = 0;         // directories asked for and not yet reached
  std::string path;
};
// Called as the walk reaches directory `current` (one that passes): asks
// for the files with the given extensions (".DIR", ".EXT") of the passing
// directories up to kDirectoriesAhead further on.
void read_ahead_of(Platform& platform, const SystemConfig& config, const SectionScope& scope, ReadAhead& ahead,
                   std::size_t current, bool dir_files, bool ext_files);

// The path of the directory's NAME.DIR or NAME.EXT, into a buffer the
// caller keeps from one directory to the next.
void assign_dir_file_path(std::string& path, const SystemConfig& config, const DirectoryRecord& dir,
                          const char* extension);

// Counts the directories and file entries of the section (the top ten
// counts on its own). False when interrupted or when a NAME.DIR could not
// be read (counts.unreadable says which).
bool count_section(Platform& platform, const SystemConfig& config, const SectionScope& scope,
                   SectionCounts& counts);

enum class SectionEnd { finished, interrupted, write_failed, unreadable };

// Which files a section lists.
struct SectionFilter {
  bool new_files_only = false;        // a new-files list (NEWDAYS)
  std::uint32_t listed_from = 0;      // then: only files uploaded at or after it, and
                                      // only directories holding one
  std::uint32_t new_file_cutoff = 0;  // files uploaded at or after it are marked new
};

// What every directory job of the section's listing does: read the
// directory and run every sink's formatter on it. section_number counts
// the run's sections, this one included.
DirectoryWork listing_work(Platform& platform, const SystemConfig& config, const ListSettings& settings,
                           const SectionFilter& filter, std::span<ListingSink* const> sinks,
                           std::size_t section_number);

// Walks every directory of the section: reads it (on the workers, or on
// this thread when there are none), runs every sink's formatter on it and
// hands each sink its bytes in order, keeping the status panel moving; run_dirs and run_files
// are the totals of the run's earlier sections, for the panel. Stops with
// write_failed after the first directory in which a sink failed. The
// jobs are those of scope.listing_ahead when the top ten's scan started it.
SectionEnd write_directory_sections(Platform& platform, const SystemConfig& config, const ListSettings& settings,
                                    const SectionScope& scope, const std::string* conference_name,
                                    std::uint16_t run_dirs, std::uint32_t run_files, SectionCounts& counts,
                                    std::span<ListingSink* const> sinks, const SectionFilter& filter,
                                    std::size_t section_number);
// The entry's upload time (0 counts as now, as for the new mark) is at or after listed_from.
bool upload_is_from(const std::uint8_t* entry, std::uint32_t listed_from, std::uint32_t now);
// How much of an extended text a section with this many extended lines looks at.
std::size_t extended_text_limit(int extended_lines);
