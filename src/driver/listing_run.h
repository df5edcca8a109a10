// One listing run of a settings section: the section read from WWIV.INI,
// the master list built for all directories or one conference after the
// other, the CD-ROM check of the upload directory, and the listing left in
// the node's temporary directory.
#pragma once

#include <string>

#include "driver/run_state.h"

// The exit status: 0 when the run goes on to the finish, 1 when it ended
// on a fatal error (the screen is already restored, the message shown and
// logged, the start directory current).
int run_settings_section(RunState& state, const std::string& section);
