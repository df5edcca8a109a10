// The program's entry: start-up, the listing run of the chosen section, and
// the finish. Every fatal error leaves through one path (message shown and
// logged, the user's screen back, start directory current, status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// args excludes the program name. Returns the exit status.
int palix_main(Platform& platform, const std::vector<std::string>& args);
