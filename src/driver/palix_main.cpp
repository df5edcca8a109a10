#include "driver/palix_main.h"

#include <iostream>

#include "board/shared_file.h"
#include "driver/command_line.h"
#include "driver/finish.h"
#include "driver/listing_run.h"
#include "driver/publish_run.h"
#include "driver/run_state.h"
#include "driver/startup.h"
#include "platform/host_fs.h"
#include "screen/screen_primitives.h"

namespace {

// The finish of every run that was not stopped: the user's screen back, the
// start directory current, the elapsed time over the user's screen.
int finish_run(RunState& state) {
  Platform& platform = *state.platform;
  restore_screen(platform.screen, state.saved_screen);
  change_to_dir(platform, state.start_dir);
  show_elapsed_time(platform);
  return state.exports_failed ? 1 : 0;
}

int run(Platform& platform, const CommandLine& command) {
  RunState state;
  state.platform = &platform;
  begin_run(state);
  if (std::optional<int> status = load_board(state)) return *status;
  complete_interrupted_publish(state);
  if (std::optional<std::string> section = section_name_for(command)) {
    const int status = run_settings_section(state, *section);
    if (status != 0) return status;
  }
  return finish_run(state);
}

}  // namespace

int palix_main(Platform& platform, const std::vector<std::string>& args, std::ostream& out) {
  const CommandLine command = parse_command_line(args);
  // Neither request touches the terminal or a file.
  if (command.kind != CommandKind::run) return palix_main_info(command, out, std::cerr);
  const int status = run(platform, command);
  // What was drawn over the user's screen reaches the terminal now.
  console_flush(platform.screen);
  return status;
}

int palix_main_info(const CommandLine& command, std::ostream& out, std::ostream& err) {
  if (command.kind == CommandKind::usage_error) {
    err << usage_error_text(command) << std::flush;
    return 1;
  }
  out << (command.kind == CommandKind::help ? usage_text() : version_text()) << std::flush;
  return 0;
}

bool enter_board_dir(const CommandLine& command, std::ostream& err) {
  if (!command.board_dir) return true;
  std::string reason;
  if (enter_host_directory(*command.board_dir, &reason)) return true;
  err << "palix: cannot start in board directory " << *command.board_dir << ": " << reason << '\n' << std::flush;
  return false;
}

int palix_main(Platform& platform, const std::vector<std::string>& args) {
  return palix_main(platform, args, std::cout);
}
