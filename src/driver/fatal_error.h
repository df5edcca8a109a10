// The ways a run ends early. Each one gives the user's screen back and makes
// the start directory current again, and each returns the exit status 1 for
// palix_main to hand to main: nothing below the driver ends the process.
#pragma once

#include <string>

#include "driver/run_state.h"

// A fatal error of the start-up or the listing run: the screen restored
// first, the message drawn over it and written to today's sysop log.
int exit_with_error(RunState& state, std::string message);

// An invalid name in the settings: the message stays on the status screen
// and in the log until a key is pressed (at once without a keyboard), then
// the screen is restored.
int exit_after_settings_error(RunState& state, std::string message);

// Ctrl-C, Ctrl-Break, a hang-up or a termination signal: the listing this
// run wrote deleted, the screen restored, "PALIX! interrupted, run
// stopped!" shown over it and logged.
int exit_interrupted(RunState& state);
