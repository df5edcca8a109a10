/*
 * Words and draws the closing elapsed-time line, and compares a record file's length with the
 * expected one. The wording is kept apart from the drawing, so the same line serves the box and
 * the console report.
 */
#include "driver/finish.h"

#include "board/sysop_log.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

// 0 and 1 are both singular, as the board's own messages read.
const char* plural(std::uint32_t n) { return n > 1 ? "s" : ""; }

}  // namespace

std::string elapsed_time_text(std::uint32_t ticks) {
  // The cast drops the fraction: 1000 ticks are 54.9 seconds and read as 54.
  const auto seconds = static_cast<std::uint32_t>(static_cast<double>(ticks) / 18.2);
  std::string line = std::string("PALIX! v") + kPalixVersion + "  Elapsed Time: ";
  if (seconds < 60) {
    line += std::to_string(seconds) + " second" + plural(seconds) + ".";
    return line;
  }
  const std::uint32_t minutes = seconds / 60;
  const std::uint32_t rest = seconds % 60;
  line += std::to_string(minutes) + " minute" + plural(minutes);
  // Whole minutes omit the seconds: 2000 ticks give 109 seconds, "1 minute, 49 seconds", while 60
  // seconds give just "1 minute".
  if (rest != 0) line += ", " + std::to_string(rest) + " second" + plural(rest);
  line += ".";
  return line;
}

void show_elapsed_time(Platform& platform) {
  const std::string line = elapsed_time_text(platform.clock.ticks());
  TextScreen& screen = platform.screen;
  draw_box(screen, 2, 12, 78, 15, 0x4E);
  put_text_at(screen, 6, 13, center_72(line), 0x4E);
  console_report_line(screen, line);
}

int check_stock_size(Platform& platform, const SystemConfig& config, const std::string& path,
                     Handle handle, std::int64_t expected) {
  const std::int64_t length = handle_length(platform, handle);
  if (length == expected) return 0;
  // The sign shows the direction at a glance: 100 bytes against an expected 120 log as "shorter
  // than stock (100<120)".
  const std::string numbers = std::to_string(length) + (length < expected ? "<" : ">") +
                              std::to_string(expected);
  const std::string line = path + (length < expected ? " shorter" : " longer") + " than stock (" +
                           numbers + ")... continuing.";
  write_sysop_log(platform, config, line);
  return 1;
}
