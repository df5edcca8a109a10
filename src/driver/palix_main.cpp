#include "driver/palix_main.h"

#include "board/shared_file.h"
#include "driver/command_line.h"
#include "driver/finish.h"
#include "driver/listing_run.h"
#include "driver/publish_run.h"
#include "driver/run_state.h"
#include "driver/startup.h"
#include "platform/host_fs.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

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

// An argument outside 1..9 runs nothing and still ends with status 0; a
// mistyped nightly command line must not pass unnoticed, so it is said, as
// a warning (over the user's screen, which the finish restores once more).
// The board's log is not the place: nothing happened to the board.
void report_no_section(RunState& state, const CommandLine& command) {
  Platform& platform = *state.platform;
  std::string message = no_section_text(command);
  restore_screen(platform.screen, state.saved_screen);
  show_error(platform.screen, message);
  console_flush(platform.screen);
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
  } else {
    report_no_section(state, command);
  }
  return finish_run(state);
}

}  // namespace

int palix_main(Platform& platform, const std::vector<std::string>& args, std::string& out) {
  const CommandLine command = parse_command_line(args);
  // Neither request touches the terminal or a file.
  if (command.kind != CommandKind::run) {
    std::string err;
    const int status = palix_main_info(command, out, err);
    write_standard_error(err);
    return status;
  }
  if (command.quiet) platform.screen.quiet = true;
  const int status = run(platform, command);
  // What was drawn over the user's screen reaches the terminal now.
  console_flush(platform.screen);
  return status;
}

int palix_main_info(const CommandLine& command, std::string& out, std::string& err) {
  if (command.kind == CommandKind::usage_error) {
    err += usage_error_text(command);
    return 1;
  }
  out += command.kind == CommandKind::help ? usage_text() : version_text();
  return 0;
}

bool enter_board_dir(const CommandLine& command, std::string& err) {
  if (!command.board_dir) return true;
  std::string reason;
  if (enter_host_directory(*command.board_dir, &reason)) return true;
  err += "palix: cannot start in board directory " + *command.board_dir + ": " + reason + "\n";
  return false;
}

int palix_main(Platform& platform, const std::vector<std::string>& args) {
  std::string out;
  const int status = palix_main(platform, args, out);
  write_standard_output(out);
  return status;
}
