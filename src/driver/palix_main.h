// The program's entry: start-up, the listing run of the chosen section, and
// the finish. Every fatal error leaves through one path (message shown and
// logged, the user's screen back, start directory current, status 1).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "platform/platform.h"

// args excludes the program name. Returns the exit status. --help and
// --version write to `out` (standard output in the first form), a usage
// error to standard error. --board is not entered here: main enters it
// before the platform is made (enter_board_dir).
int palix_main(Platform& platform, const std::vector<std::string>& args);
int palix_main(Platform& platform, const std::vector<std::string>& args, std::ostream& out);

// Answers --help or --version on `out` (returns 0), or a usage error on
// `err` (returns 1).
int palix_main_info(const CommandLine& command, std::ostream& out, std::ostream& err);

// Makes --board DIR current, when given. An unusable DIR is reported on
// `err` ("palix: cannot start in board directory ...") and gives false:
// the run ends with status 1 before the terminal or a board file is touched.
bool enter_board_dir(const CommandLine& command, std::ostream& err);
