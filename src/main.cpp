#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/palix_main.h"
#include "platform/platform.h"
#include "platform/stop_signal.h"

int main(int argc, char** argv) {
  // First of all: a Ctrl-C or a signal from here on only asks the run to
  // stop, so it can never end the program between two writes.
  install_stop_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help, --version and a usage error are answered before the host
  // platform exists, so they never touch the terminal, the signals or a
  // file. --board is entered before it too: the start directory the run
  // records is the board's.
  const CommandLine command = parse_command_line(args);
  std::string out;
  std::string err;
  if (command.kind != CommandKind::run) {
    const int status = palix_main_info(command, out, err);
    write_standard_output(out);
    write_standard_error(err);
    return status;
  }
  if (!enter_board_dir(command, err)) {
    write_standard_error(err);
    return 1;
  }
  auto platform = make_host_platform(command.quiet);
  return palix_main(*platform, args);
}
