// The program's entry: start-up, the listing run of the chosen section, and
// the finish. Every fatal error leaves through one path (message shown and
// logged, the user's screen back, start directory current, status 1).
#pragma once

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "platform/platform.h"

// args excludes the program name. Returns the exit status. --help and
// --version print on standard output (in the second form, they are
// appended to `out` instead), a usage error on standard error. --board is
// not entered here: main enters it before the platform is made
// (enter_board_dir). No C++ stream is used: the program is smaller and
// quicker to start without their machinery.
int palix_main(Platform& platform, const std::vector<std::string>& args);
int palix_main(Platform& platform, const std::vector<std::string>& args, std::string& out);

// Answers --help or --version in `out` (returns 0), or a usage error in
// `err` (returns 1).
int palix_main_info(const CommandLine& command, std::string& out, std::string& err);

// Makes --board DIR current, when given. An unusable DIR is reported in
// `err` ("palix: cannot start in board directory ...") and gives false:
// the run ends with status 1 before the terminal or a board file is touched.
bool enter_board_dir(const CommandLine& command, std::string& err);
