// The end of a listing run: whether the listing is whole enough to publish,
// and publishing it (the list archive built in the upload directory and
// added to that directory's list as the sysop's upload).
#pragma once

#include <optional>
#include <string>

#include "driver/run_state.h"

// The one place that decides whether the passes left a listing to publish:
// none when it may be published, else the reason (shown and logged, exit 1).
std::optional<std::string> reason_not_to_publish(const RunState& state);

// Compresses and uploads the listing; the exit status (1 after a failure,
// with the screen restored, the message shown and logged).
int publish_listing(RunState& state);

// An upload that a crash or a kill cut short is completed (or, when the
// board was not changed yet, cleared away) before the run does anything
// else; what was done is shown and logged.
void complete_interrupted_publish(RunState& state);
