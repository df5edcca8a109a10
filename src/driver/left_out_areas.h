// What a run that lists leaves out, said once: every area of the section's
// reach that is not listed, and why.
#pragma once

#include "driver/run_state.h"

// Shows and logs one line for each area or conference whose access PALIX
// does not read (found at start-up), and for each area of the section's
// conferences (all areas with CONFS=*) from its first directory on whose
// level is above the section's DSL. A conference of CONFS that the DSL
// does not reach is said by its listing pass instead, for all its areas.
void report_left_out_areas(RunState& state);
