#include "driver/listing_run.h"

#include <optional>

#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "driver/fatal_error.h"
#include "driver/left_out_areas.h"
#include "driver/publish_run.h"
#include "renditions/listing_exports.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"
#include "settings/ini_reader.h"
#include "settings/interactive_setup.h"

namespace {

bool was_interrupted(Platform& platform) { return platform.interrupted && platform.interrupted(); }

// Held for the rest of the run's section; let go however the run ends.
struct NodeDirLock {
  Platform& platform;
  Handle handle;
  ~NodeDirLock() { close_handle(platform, handle); }
};

// A failed pass has already been shown, logged and its partial file
// removed by the list builder. With a terminal the user sees the message
// again over their own screen; headless it was printed once already.
int end_on_listing_error(RunState& state, const ListingError& error) {
  Platform& platform = *state.platform;
  restore_screen(platform.screen, state.saved_screen);
  std::string message = error.message;
  if (!message.empty() && platform.screen.presenter.shows_screen) show_error(platform.screen, message);
  change_to_dir(platform, state.start_dir);
  return 1;
}

// Every pass wrote nothing (no directory passed DSL, INCLUDESYS and the
// conferences, or no conference letter was found): an empty listing is not
// a success. The file, heading and totals only, goes.
std::optional<std::string> nothing_listed(RunState& state) {
  if (state.listing.total_dirs_listed != 0) return std::nullopt;
  // A new-files list of a week without uploads is an answer, not an error.
  if (state.settings.new_days > 0 && state.listing.total_dirs_searched != 0) return std::nullopt;
  Platform& platform = *state.platform;
  if (state.listing.list_started) delete_file(platform, state.settings.list_path);
  return "PALIX! [" + state.section_name + "] lists no directory: check CONFS, DSL and INCLUDESYS!";
}

std::optional<ListingError> build_passes(RunState& state, const ListingRenditions* renditions) {
  Platform& platform = *state.platform;
  std::string& letters = state.settings.conf_letters;
  if (letters.empty() || letters[0] == '*') {
    letters.clear();
    return build_master_list(platform, state.board, state.settings, state.listing, "", renditions);
  }
  for (char letter : letters) {
    auto error = build_master_list(platform, state.board, state.settings, state.listing, std::string(1, letter),
                                   renditions);
    if (error) return error;
  }
  return std::nullopt;
}

// Each export put in place is said and logged. One that could not be
// written is shown and logged with the reason; the listing itself is whole
// and goes on to be published, and the run ends with 1.
void report_exports(RunState& state, const ListingExports& exports) {
  Platform& platform = *state.platform;
  for (const std::string& path : exports.written) {
    std::string message = "Export written: " + path;
    write_sysop_log(platform, state.board.config, message);
    show_status(platform.screen, message);
  }
  for (const ListingExports::Failure& failure : exports.failed) {
    std::string message = "PALIX! could not write " + failure.path + ": " + failure.why + "!";
    write_sysop_log(platform, state.board.config, message);
    show_error(platform.screen, message);
    state.exports_failed = true;
  }
}

// A missing section is created by asking the sysop; the run ends there and
// the next run uses it. Each outcome is shown over the user's screen and
// logged. Declining is a normal end; a dialogue broken off by Ctrl-C, a
// hang-up or the end of the keys left no section, so it ends with status 1.
int run_setup(RunState& state, const std::string& section) {
  Platform& platform = *state.platform;
  const SetupOutcome outcome = create_settings_section(platform, state.board, section);
  if (outcome == SetupOutcome::cannot_open) return exit_with_error(state, "Unable to modify defaults in WWIV.INI!");
  std::string message = outcome == SetupOutcome::created
                            ? "Default settings for [" + section + "] created in WWIV.INI!"
                            : "Aborted creating [" + section + "] in WWIV.INI!";
  restore_screen(platform.screen, state.saved_screen);
  show_error(platform.screen, message);
  // The finish restores the screen once more; the box reaches the terminal first.
  console_flush(platform.screen);
  write_sysop_log(platform, state.board.config, message);
  change_to_dir(platform, state.start_dir);
  return outcome == SetupOutcome::interrupted ? 1 : 0;
}

}  // namespace

int run_settings_section(RunState& state, const std::string& section) {
  Platform& platform = *state.platform;
  state.section_name = section;
  change_to_dir(platform, state.start_dir);

  IniTables tables;
  if (ini_open_section(platform, tables, "WWIV.INI", section, nullptr) != 0) {
    ini_close(tables);
    return run_setup(state, section);
  }
  // One run at a time in the node's temporary directory, where the listing
  // is written (a manual run while the nightly event runs on the same node).
  bool held = false;
  const std::string& temp_dir = state.board.instance.temp_dir;
  NodeDirLock node_lock{platform, lock_directory_patient(platform, temp_dir, "Waiting for the other run on this node...", &held)};
  if (node_lock.handle < 0 && held) {
    ini_close(tables);
    if (was_interrupted(platform)) return exit_interrupted(state);
    return exit_with_error(state, "PALIX! another run of PALIX keeps " + temp_dir + " busy!");
  }
  std::optional<SettingsError> settings_error = read_list_settings(platform, state.board, tables, state.settings);
  ini_close(tables);
  if (settings_error || was_interrupted(platform)) {
    discard_old_listing(platform, state.settings);
    return settings_error ? exit_after_settings_error(state, settings_error->message) : exit_interrupted(state);
  }
  draw_title_band(platform.screen);

  report_left_out_areas(state);

  ListingExports exports;
  const std::int64_t started = platform.clock.now();
  if (state.settings.any_export()) begin_listing_exports(platform, state.settings, exports);
  const ListingRenditions* renditions = state.settings.any_export() ? &exports.renditions : nullptr;
  std::optional<ListingError> listing_error = build_passes(state, renditions);
  // No thread of the walk's lives on into the publishing.
  stop_directory_workers(state.workers);
  state.listing.workers = nullptr;
  discard_old_listing(platform, state.settings);
  // What the scans saw holds whatever became of the listing.
  keep_download_summary(platform, state.board, state.listing);
  // The exports go into place with a whole listing only; otherwise the previous ones stay.
  if (listing_error) {
    abandon_listing_exports(exports);
    return end_on_listing_error(state, *listing_error);
  }
  if (was_interrupted(platform)) {
    abandon_listing_exports(exports);
    return exit_interrupted(state);
  }
  if (std::optional<std::string> empty = nothing_listed(state)) {
    abandon_listing_exports(exports);
    return exit_with_error(state, *empty);
  }
  if (state.settings.any_export()) {
    finish_listing_exports(exports, started);
    report_exports(state, exports);
  }

  // UPLDDIR names a directory by its base name, so the number is normally
  // inside the table; a table that shrank must not be read past its end.
  const int upload_dir = state.settings.upload_dir;
  const DirectoryTable& dirs = state.board.dirs;
  if (upload_dir >= 0 && static_cast<std::size_t>(upload_dir) < dirs.num_dirs() &&
      dirs.records[static_cast<std::size_t>(upload_dir)].on_cdrom()) {
    std::string message = "Directory " + std::to_string(upload_dir) + " points to a CDROM drive!";
    show_error(platform.screen, message);
    write_sysop_log(platform, state.board.config, message);
    write_sysop_log(platform, state.board.config, "Must be corrected for PALIX to work!");
    return 0;
  }

  if (std::optional<std::string> reason = reason_not_to_publish(state)) return exit_with_error(state, *reason);
  return publish_listing(state);
}
