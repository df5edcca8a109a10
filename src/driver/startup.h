// Start-up: the user's screen saved, the status screen up, the node found
// from WWIV_INSTANCE, and the board's records (CONFIG.DAT, this node's
// CONFIG.OVR record, DIRS.DAT, STATUS.DAT) loaded through the shared opens.
#pragma once

#include <optional>
#include <string>

#include "driver/run_state.h"

// Clears the listing totals, saves the user's screen, draws the title band
// and records the start directory.
void begin_run(RunState& state);

// WWIV_INSTANCE as 1..999; absent gives 1, anything else shows
// "WWIV_INSTANCE can only be 1..999!" (not logged) and gives 1.
int read_instance_number(Platform& platform);

// Loads the records into state.board and checks that WWIV.INI exists.
// None when the run goes on; otherwise the run has ended (screen restored,
// start directory current) with the returned exit status.
std::optional<int> load_board(RunState& state);
