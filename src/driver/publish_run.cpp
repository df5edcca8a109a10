#include "driver/publish_run.h"

#include <algorithm>

#include "archive/list_archive.h"
#include "archive/publish_commit.h"
#include "archive/upload.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "driver/fatal_error.h"
#include "listing/text_format.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

// An empty path, a file that does not open and a failed length query all count as 0, so the length
// alone never stops the run.
std::int64_t listing_length(Platform& platform, const std::string& path) {
  if (path.empty()) return 0;
  Handle handle = open_shared(platform, path, kOpenReadOnly | kOpenBinary);
  if (handle < 0) return 0;
  const std::int64_t length = handle_length(platform, handle);
  close_handle(platform, handle);
  return length < 0 ? 0 : length;
}

int end_on_publish_error(RunState& state, const PublishError& error) {
  // An archiver ended by a stop request fails; the stop is what happened.
  Platform& platform = *state.platform;
  // Tested first, so after a stop request the archiver's own message and detail are neither shown
  // nor logged.
  if (platform.interrupted && platform.interrupted()) return exit_interrupted(state);
  // The detail goes to the log only; exit_with_error both shows and logs the message.
  if (!error.detail.empty()) write_sysop_log(*state.platform, state.board.config, error.detail);
  return exit_with_error(state, error.message);
}

}  // namespace

std::optional<std::string> reason_not_to_publish(const RunState& state) {
  if (!state.listing.list_started) return "No listing was written, nothing to publish!";
  return std::nullopt;
}

int publish_listing(RunState& state) {
  Platform& platform = *state.platform;
  ListSettings& settings = state.settings;
  if (settings.upload_dir < 0 || static_cast<std::size_t>(settings.upload_dir) >= state.board.dirs.num_dirs()) {
    return exit_with_error(state, "Directory " + std::to_string(settings.upload_dir) + " is not in DIRS.DAT!");
  }
  const DirectoryRecord& upload = state.board.dirs.records[static_cast<std::size_t>(settings.upload_dir)];

  // Relative board paths handed to the archiver are taken from here.
  change_to_dir(platform, state.start_dir);
  state.list_length = listing_length(platform, settings.list_path);
  draw_box(platform.screen, 2, 19, 78, 22, 0x13);
  put_text_at(platform.screen, 6, 20, "Finishing up... please wait!", 0x1F);
  const auto kilobytes = size_in_k(static_cast<std::uint32_t>(std::min<std::int64_t>(state.list_length, 0xFFFFFFFF)));
  std::string compressing = "Compressing " + settings.archive_name + " containing " + settings.list_file_name + " (" +
                            std::to_string(kilobytes) + "K)";
  show_status(platform.screen, compressing);

  const Archivers archivers = archivers_for_run(platform, state.board, settings);
  const ArchiveContext context{platform, state.board, settings, state.listing, archivers, state.start_dir};
  WorkingArchive working;
  if (auto error = compress_listing(context, working)) return end_on_publish_error(state, *error);

  std::string uploading = "Uploading " + settings.archive_name + " to " + upload.dir_name;
  show_status(platform.screen, uploading);
  std::vector<std::string> problems;
  std::optional<PublishError> error = upload_archive(context, settings, working, &problems);
  release_working_archive(platform, working);
  // The board's own rule: an upload is counted and logged only with a
  // STATUS.DAT that read whole at start-up. Without one the job is not whole.
  if (!error && !state.board.status_writable) {
    problems.push_back("PALIX! upload not counted or logged: STATUS.DAT was not readable!");
  }
  // What is left undone is said, and the run does not end as a success.
  const std::size_t said = error ? problems.size() : problems.empty() ? 0 : problems.size() - 1;
  for (std::size_t i = 0; i < said; ++i) {
    write_sysop_log(platform, state.board.config, problems[i]);
    std::string shown = problems[i];
    show_error(platform.screen, shown);
  }
  if (error) return end_on_publish_error(state, *error);
  // The listing is in the archive now.
  delete_file(platform, settings.list_path);
  change_to_dir(platform, state.start_dir);
  if (!problems.empty()) return exit_with_error(state, problems.back());
  return 0;
}

void complete_interrupted_publish(RunState& state) {
  Platform& platform = *state.platform;
  const Recovery recovery = recover_at_start(platform, state.board);
  // What a crash left undone is worth a warning, which a quiet run prints too.
  if (!recovery.message.empty()) {
    write_sysop_log(platform, state.board.config, recovery.message);
    std::string message = recovery.message;
    show_error(platform.screen, message);
  }
  // Not fatal here: the publish of this run tries again under its lock,
  // and a run that publishes nothing lists the board as it is.
  for (const std::string& problem : recovery.problems) {
    write_sysop_log(platform, state.board.config, problem);
    std::string shown = problem;
    show_error(platform.screen, shown);
  }
}
