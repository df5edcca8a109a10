// The board's daily sysop log, YYMMDD.LOG in the log directory. PALIX only
// adds lines to a log that exists; it never creates one.
#pragma once

#include <cstdint>
#include <functional>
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

// Today's log's board path.
std::string sysop_log_path(Platform& platform, const SystemConfig& config);

enum class LogAppend { written, no_log, already_there, failed };
// Adds text and CR LF to the log at `path` (which is never created: no_log
// when it is not there) and waits until it is on the disk. When the log
// already holds the line at `written_at` (not -1), nothing is added. Under
// the log's lock, `before_write` (when given) is told the offset the line
// will begin at and may still refuse the write (failed). A write that fails
// is taken back out of the log, so no half line stays.
LogAppend append_sysop_log(Platform& platform, const std::string& path, std::string_view text,
                           std::int64_t written_at = -1,
                           const std::function<bool(std::int64_t at)>& before_write = nullptr);
