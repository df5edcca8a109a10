// The list archive: FILE_ID.DIZ, the board's first archiver putting the
// listing and FILE_ID.DIZ into the archive in the upload directory, and the
// way back, a description file taken out of an uploaded archive into its
// file entry and NAME.EXT.
#pragma once

#include <optional>
#include <string>

#include "archive/archiver_command.h"
#include "board/board.h"
#include "board/ext_descriptions.h"
#include "board/file_list.h"
#include "board/shared_file.h"
#include "listing/master_list.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

// Why publishing stopped: shown and logged by the caller, who ends the run
// with status 1. `detail` (when not empty) is a further line for the log,
// such as the archiver's own message.
struct PublishError {
  std::string message;
  std::string detail;
};

// Everything the archive steps read: the run's records and settings and
// the directory they run in.
struct ArchiveContext {
  Platform& platform;
  const Board& board;
  const ListSettings& settings;
  const ListingState& listing;
  const Archivers& archivers;
  std::string start_dir;
};

// The heading line of FILE_ID.DIZ: the conference's name when one letter
// is selected and names a conference, else the date.
std::string description_heading(const ArchiveContext& context);
// Writes temp_dir + "FILE_ID.DIZ" (CR LF line ends, colour codes, the
// 41-column box); true when the file exists afterwards.
bool write_description_file(const ArchiveContext& context);

// The new list archive in this run's working directory, ready to be put in place.
struct WorkingArchive {
  std::string work_dir;          // board path of the working directory, trailing separator
  Handle work_lock = kNoHandle;  // held while the directory is in use
  std::string path;              // the new archive in it
  std::string archive_path;      // where it goes in the upload directory
  std::int64_t size = 0;         // its length once written and synced
  std::uint64_t hash = 0;        // and a hash of its bytes, to know it again
};

// The name of the folder in the upload directory that holds each run's
// working directory (on the same file system, so the new archive is put in
// place by a rename, and whatever an archiver leaves behind when it is
// killed is found and removed by the next run).
inline constexpr const char* kWorkFolder = "~PALIX.WORK";

// Builds the new list archive in a working directory of this run's own:
// the board's first archiver puts the listing and then FILE_ID.DIZ into
// it, and it is on the disk before this returns. Nothing of the board
// changes. Looked at first, before anything is built: the archiver's two
// programs, an old archive that another node holds, a NAME.DIR or NAME.EXT
// that cannot be written. On failure the working directory is gone again.
std::optional<PublishError> compress_listing(const ArchiveContext& context, WorkingArchive& working);
// Removes the working directory with what is left in it.
void release_working_archive(Platform& platform, WorkingArchive& working);
// The look-up that runs before anything changes: both programs of the
// first archiver (add and extract) must exist on this machine.
std::optional<PublishError> check_archiver_programs(const ArchiveContext& context);

// For an archive of a known type: extracts FILE_ID.DIZ (or DESC.SDI) into
// `extract_dir`, a directory of this run's own, emptied first, with no
// file the extractor writes growing past 64 KB; takes the entry's
// description from the first line of what came out (at most 48
// characters) and the rest, when there is any, into *extended, setting
// the entry's description flag. A description file that is not a plain
// file (a link) counts as none. An extractor that could not run, or that a
// signal ended, is an error: the entry would lose its description.
std::optional<PublishError> import_archive_description(const ArchiveContext& context, FileEntry& entry,
                                                       const std::string& archive_path, const std::string& extract_dir,
                                                       std::optional<std::string>* extended);

// "PALIX! X is in use on another node; kept as it was!": a file the publish
// would change that another node holds. Messages name a file by its board
// path, as every message does, so the sysop knows which one.
std::string in_use_message(const std::string& path);

// The archive's name on disk: lower case on 4.3x and 5.x boards, whose
// Linux boards look for an entry's file under its lower-case name; as the
// settings give it on 4.2x boards.
std::string archive_disk_name(const BoardLayout& layout, const std::string& archive_name);
