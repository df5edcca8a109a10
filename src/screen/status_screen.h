// The fixed status screen of a run: title band, background, and the boxes
// at their fixed rows (prompt, counters, input, message, work box with the
// progress bar). Messages shown here become plain lines on stderr when no
// terminal is attached.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_screen.h"
#include "screen/screen_primitives.h"

inline constexpr const char* kPalixVersion = "2.2";

void draw_title_band(TextScreen& screen);
void draw_counters_box(TextScreen& screen);
// Both cut the message to its first 70 characters in the caller's text.
void show_status(TextScreen& screen, std::string& message);
void show_error(TextScreen& screen, std::string& message);
// As show_status for one of a run of progress messages of the same stage
// (a line per directory): shown alike, but reported headless at a bounded
// rate (console_report_progress_line).
void show_progress(TextScreen& screen, std::string_view stage, std::string& message);
// The seconds a child program has run, at the right end of the status
// line (ending at column 75): drawn only, never reported headless.
void show_work_seconds(TextScreen& screen, std::uint32_t seconds);
void show_prompt_box(TextScreen& screen, std::string_view line1, std::string_view line2, std::string_view line3);
void show_input_prompt(TextScreen& screen, std::string_view prompt);
// Blanks in front so the text stands centred in 72 columns (colour codes
// take no room). The result is a new string.
std::string center_72(std::string_view text);
// The centring rule every box and heading text shares: blanks in front so the
// text stands centred in `columns` (a colour code, 0x03 and its digit, takes
// no room); (columns - visible width) / 2 truncated, none when that is not positive.
std::string center_in_columns(std::string_view text, int columns);

struct ProgressBar {
  std::int16_t width = 72;
  std::int16_t steps = 5;
  std::array<std::uint8_t, 10> step_chars{0xDC, 0xDE, 0xDF, 0xDD, 0xFE};
  std::int16_t empty_char = -2;
  std::uint32_t total = 0;
  std::uint32_t done = 0;
  std::uint32_t cells_drawn = 0;
  std::uint32_t last_step = 0;
  // Done counts from `first` to `last` show the same full cells and step
  // (the bar only grows with done), found for this total, step count and
  // width: a file within them needs no arithmetic. Empty at first.
  struct SamePlace {
    std::uint32_t first = 1;
    std::uint32_t last = 0;
    std::uint32_t total = 0;
    std::int16_t steps = 0;
    std::int16_t width = 0;
    std::uint32_t cells = 0;
    std::uint32_t step = 0;
  } same;
};

// Draws the bar for its done count from what it last showed.
void draw_progress_bar(TextScreen& screen, ProgressBar& bar);
// As draw_progress_bar. Inline, since it runs for every listed file: most
// files leave the bar where the last one did, and then nothing is drawn;
// the attribute and the hidden cursor are left as a drawing leaves them.
inline void update_progress_bar(TextScreen& screen, ProgressBar& bar) {
  const ProgressBar::SamePlace& same = bar.same;
  const bool same_place = bar.done != 0 && bar.done >= same.first && bar.done <= same.last &&
                          same.total == bar.total && same.steps == std::clamp<std::int16_t>(bar.steps, 1, 10) &&
                          same.width == bar.width;
  if (same_place && (same.step == 0 || (same.cells == bar.cells_drawn && same.step - 1 == bar.last_step))) {
    console_set_attribute(screen, 0x1E);
    hide_cursor(screen);
    return;
  }
  draw_progress_bar(screen, bar);
}
