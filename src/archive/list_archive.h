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

// Replaces the list archive in the upload directory. The new archive is
// built under a name of this node's own beside it (with the archiver's
// extension, so the archiver adds none), and only when the archiver
// succeeded for both files and left that archive does it replace the old one,
// by rename, under an exclusive open of the old file. Then every entry of
// the archive's name is removed from the directory's list (with its
// extended description), also when no old archive was there. On any
// failure the new file is removed and the old archive, its entries and the
// listing stay as they were. The listing is deleted on success.
std::optional<PublishError> compress_listing(const ArchiveContext& context, FileArea& area,
                                             DescriptionStore& descriptions);

// The look-up that runs before anything changes: both programs of the
// first archiver (add and extract) must exist on this machine.
std::optional<PublishError> check_archiver_programs(const ArchiveContext& context);

// For an archive of a known type: extracts FILE_ID.DIZ (or DESC.SDI) into
// temp_dir, takes the entry's description from its first line (at most 48
// characters) and stores the rest as its extended description, setting
// has_description. The area of `dir` must be current. Returns the message
// of an extract command that could not run (the entry keeps what it had).
std::optional<std::string> import_archive_description(const ArchiveContext& context, DescriptionStore& descriptions,
                                                      FileEntry& entry, int dir);

// The archive's name on disk: lower case on 4.3x and 5.x boards, whose
// Linux boards look for an entry's file under its lower-case name; as the
// settings give it on 4.2x boards.
std::string archive_disk_name(const BoardLayout& layout, const std::string& archive_name);
