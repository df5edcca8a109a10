// The end of a run (the elapsed-time box over the user's restored screen)
// and the stock-size check of the board's fixed-length records.
#pragma once

#include <cstdint>
#include <string>

#include "board/shared_file.h"
#include "board/system_records.h"
#include "platform/platform.h"

// The closing line for a run of `ticks` timer ticks (18.2 a second). The
// whole count is used, so a run of more than an hour shows its full time.
std::string elapsed_time_text(std::uint32_t ticks);

// Draws the elapsed-time box at rows 12..14 over whatever is on the screen
// (the user's, after restore_screen); headless it is one line on stderr.
void show_elapsed_time(Platform& platform);

// 0 when the open file is `expected` bytes long. Otherwise logs the
// difference (not shown) and returns 1; the caller still reads the record.
int check_stock_size(Platform& platform, const SystemConfig& config, const std::string& path,
                     Handle handle, std::int64_t expected);
