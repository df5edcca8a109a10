// The list archive's entry, field by field as the board makes an upload's:
// aligned name, description, today's date, the sysop as uploader and user 1,
// the file's length, and the time of the insertion.
#include "archive/upload.h"

#include <cstdio>

#include "archive/archive_description.h"
#include "board/allow_list.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "listing/text_format.h"
#include "screen/status_screen.h"

namespace {

constexpr std::size_t kDescriptionLimit = 58;
constexpr std::size_t kUploaderLimit = 36;

// What went otherwise than planned while the run goes on: a warning, which
// a quiet run prints too.
void show_and_log(const ArchiveContext& context, std::string message) {
  show_error(context.platform.screen, message);
  write_sysop_log(context.platform, context.board.config, message);
}

}  // namespace

std::string upload_date_text(std::int64_t epoch_seconds) {
  const LocalTime today = local_time_of(epoch_seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", today.month % 100, today.day % 100, today.year % 100);
  return text;
}

std::optional<PublishError> upload_archive(const ArchiveContext& context, ListSettings& settings, FileArea& area,
                                           DescriptionStore& descriptions) {
  Platform& platform = context.platform;
  const SystemConfig& config = context.board.config;
  const int dir = settings.upload_dir;
  const DirectoryRecord& record = context.board.dirs.records[static_cast<std::size_t>(dir)];
  open_file_area(platform, context.board, area, descriptions, dir);
  const std::string header_setting = settings.header_text;
  if (settings.header_text.empty()) settings.header_text = "Master Files Listing of " + config.system_name;

  const std::string wanted = record.path + settings.archive_name;
  const std::vector<FsDirEntry> found = platform.files.find_files(wanted);
  if (found.empty()) return PublishError{"PALIX! could not find " + wanted + "!", ""};
  const std::string aligned = align_file_name(found.front().name);

  if (find_file_entry(platform, area, aligned) > 0) {
    // Another node listed it since the old entries were removed.
    show_and_log(context, settings.archive_name + " is already listed in " + record.dir_name + "; its entry was kept.");
    return std::nullopt;
  }
  if (record.on_cdrom()) return std::nullopt;

  const std::int64_t now = platform.clock.now();
  FileEntry entry;
  entry.file_name = aligned;
  entry.owner_user = 1;
  const std::string path = record.path + found.front().name;
  Handle handle = open_shared(platform, path, kOpenReadOnly | kOpenBinary);
  if (handle < 0) return PublishError{path + " does not exist!", ""};
  const std::int64_t length = handle_length(platform, handle);
  close_handle(platform, handle);
  entry.num_bytes = static_cast<std::uint32_t>(length < 0 ? 0 : length > 0xFFFFFFFF ? 0xFFFFFFFF : length);
  entry.uploader = config.sysop_name.substr(0, kUploaderLimit);
  entry.upload_date = upload_date_text(now);
  entry.description = settings.header_text.substr(0, kDescriptionLimit);
  std::string line = aligned + " " + entry.description;
  show_status(platform.screen, line);

  if (auto problem = import_archive_description(context, descriptions, entry, dir)) {
    show_and_log(context, *problem);
  }
  entry.description = list_archive_description(header_setting, entry.description);
  const auto inserted_at = static_cast<std::uint32_t>(platform.clock.now());
  entry.upload_time = inserted_at;
  if (!insert_file_entry(platform, area, entry, inserted_at)) {
    return PublishError{"PALIX! could not add " + settings.archive_name + " to " + area.dir_path + "!",
                        ""};
  }
  // A 5.x board refuses a later upload of a name its allow list lacks no
  // more than one it has; the list names every file the board offers.
  if (config.layout.allow_list && !add_to_allow_list(platform, config, aligned)) {
    show_and_log(context, "PALIX! could not add " + lower_plain_file_name(aligned) + " to " + config.data_dir +
                              "allow.dat!");
  }
  if (context.board.status_writable) {
    // The entry is in place either way; a count that could not be saved
    // (STATUS.DAT held by another node past the retries) is said so.
    if (!save_status(platform, config, 1)) {
      show_and_log(context, "PALIX! could not count the upload in STATUS.DAT!");
    }
    write_sysop_log(platform, config, "# " + aligned + " " + entry.description + "\r\n    Uploaded on " + record.dir_name);
  }
  std::string success = "Upload of " + settings.archive_name + " to " + record.dir_name + " successful!";
  show_status(platform.screen, success);
  return std::nullopt;
}
