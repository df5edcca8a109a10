// The board's daily sysop log, YYMMDD.LOG in the log directory. PALIX only
// adds lines to a log that exists; it never creates one.
#pragma once

#include <string>
#include <string_view>

#include "board/system_records.h"
#include "platform/platform.h"

// "YYMMDD.LOG" for a day, the year's last two digits as the board names it.
std::string sysop_log_name(const LocalTime& day);

// Adds text and CR LF to today's log. The log's last byte is written over
// only when it is the end mark Ctrl-Z; otherwise the line goes after it.
// Silent on every failure.
void write_sysop_log(Platform& platform, const SystemConfig& config, std::string_view text);
