#include "driver/fatal_error.h"

#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

int exit_with_error(RunState& state, std::string message) {
  Platform& platform = *state.platform;
  restore_screen(platform.screen, state.saved_screen);
  // The log keeps the whole message; the box shows what fits.
  write_sysop_log(platform, state.board.config, message);
  show_error(platform.screen, message);
  change_to_dir(platform, state.start_dir);
  return 1;
}

int exit_after_settings_error(RunState& state, std::string message) {
  Platform& platform = *state.platform;
  write_sysop_log(platform, state.board.config, message);
  show_error(platform.screen, message);
  console_get_key(platform.screen);
  restore_screen(platform.screen, state.saved_screen);
  change_to_dir(platform, state.start_dir);
  return 1;
}

int exit_interrupted(RunState& state) {
  // A stopped run leaves no listing behind, whole or not: the next run
  // makes it again. (One kept after a failed publish is another matter.)
  if (state.listing.list_started) delete_file(*state.platform, state.settings.list_path);
  return exit_with_error(state, "PALIX! interrupted, run stopped!");
}
