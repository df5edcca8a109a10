// The list archive's entry, field by field as the board makes an upload's:
// aligned name, description, today's date, the sysop as uploader and user 1,
// the file's length, and the time of the insertion.
#include "archive/upload.h"

#include <algorithm>
#include <cstdio>

#include "archive/archive_description.h"
#include "archive/publish_commit.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "board/upload_fields.h"
#include "listing/text_format.h"
#include "screen/status_screen.h"

namespace {

constexpr std::size_t kDescriptionLimit = 58;
constexpr std::size_t kUploaderLimit = 36;

}  // namespace

std::string upload_date_text(std::int64_t epoch_seconds) {
  const LocalTime today = local_time_of(epoch_seconds);
  char text[16];
  // The remainders keep each part to two digits, so the text is eight characters and fits: 2005
  // gives 05.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", today.month % 100, today.day % 100, today.year % 100);
  return text;
}

std::optional<PublishError> upload_archive(const ArchiveContext& context, ListSettings& settings,
                                           WorkingArchive& working, std::vector<std::string>* problems) {
  Platform& platform = context.platform;
  const SystemConfig& config = context.board.config;
  // upload_dir must be a valid index into the start-up table's records.
  const DirectoryRecord& record = context.board.dirs.records[static_cast<std::size_t>(settings.upload_dir)];
  // Copied before the default is filled in, because list_archive_description below needs the
  // setting as it was given, empty or not.
  const std::string header_setting = settings.header_text;
  if (settings.header_text.empty()) settings.header_text = "Master Files Listing of " + config.system_name;

  FileEntry entry;
  entry.file_name = align_file_name(settings.archive_name);
  entry.owner_user = 1;
  // The field has 32 bits: a length of 5,000,000,000 is stored as 4,294,967,295 instead of
  // wrapping to 705,032,704.
  entry.num_bytes = static_cast<std::uint32_t>(std::min<std::int64_t>(working.size, 0xFFFFFFFF));
  fill_board_upload_fields(platform, config.layout, working.path, entry);
  entry.uploader = config.sysop_name.substr(0, kUploaderLimit);
  entry.upload_date = upload_date_text(platform.clock.now());
  entry.description = settings.header_text.substr(0, kDescriptionLimit);
  std::string line = entry.file_name + " " + entry.description;
  show_status(platform.screen, line);

  std::optional<std::string> extended;
  // Done before commit_upload, so an error here returns with the commit not begun. The commit
  // needs the extended text this step yields.
  if (auto error = import_archive_description(context, entry, working.path, working.work_dir + "X\\", &extended)) {
    return error;
  }
  // Has to follow the import, which is handed the entry and may work on its description; the
  // result is what commit_upload publishes.
  entry.description = list_archive_description(header_setting, entry.description);
  CommitOutcome committed = commit_upload(context, working, entry, extended);
  // Passed on before the error is looked at, so the caller gets the problems of a failed commit
  // too.
  problems->insert(problems->end(), committed.problems.begin(), committed.problems.end());
  if (committed.error) return committed.error;
  std::string success = "Upload of " + settings.archive_name + " to " + record.dir_name + " successful!";
  show_status(platform.screen, success);
  return std::nullopt;
}
