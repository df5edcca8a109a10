#include "screen/status_screen.h"

#include <algorithm>

#include "screen/screen_primitives.h"

namespace {

constexpr std::size_t kMessageLimit = 70;
constexpr const char kTitle[] = "PALIX v2.2  -  Master File Listing";
// Light and medium shades, a ripple across the brown background.
constexpr const char kBackground[] = "\xB0\xB0\xB1\xB2\xB1\xB0\xB0\xB1\xB2\xB1";
constexpr const char kBottomText[] = "Publishing the board's master file listing";

void show_message(TextScreen& screen, std::string& message, std::uint8_t box, std::uint8_t text) {
  if (message.size() > kMessageLimit) message.resize(kMessageLimit);
  draw_box(screen, 2, 14, 78, 17, box);
  put_text_at(screen, 6, 15, message, text);
  console_report_line(screen, message);
}

std::string centred_in(std::string_view text, std::size_t width) {
  std::string line(width, ' ');
  const std::size_t size = std::min(text.size(), width);
  line.replace((width - size) / 2, size, text.substr(0, size));
  return line;
}

// Drawing is rare beside the per-file check in update_progress_bar; kept
// out of line, it leaves that check free of register saves.
[[gnu::noinline]] void start_bar(TextScreen& screen, ProgressBar& bar, int cells_in_bar) {
  console_goto(screen, 4, 20);
  draw_box(screen, 2, 19, 78, 22, 0x13);
  console_set_attribute(screen, 0x13);
  const auto empty = static_cast<std::uint8_t>(bar.empty_char & 0xFF);
  for (int i = 0; i < cells_in_bar; ++i) console_put_char(screen, empty);
  bar.cells_drawn = 0;
  bar.last_step = 0;
  hide_cursor(screen);
}

// Draws the bar out to `cells` full cells and step k in the next one.
[[gnu::noinline]] void advance_bar(TextScreen& screen, ProgressBar& bar, std::uint32_t cells, std::uint32_t k, std::uint8_t full) {
  console_goto(screen, 5 + static_cast<int>(bar.cells_drawn), 20);
  if (cells == bar.cells_drawn) {
    console_put_char(screen, '\b');
    console_put_char(screen, bar.step_chars[k]);
    bar.last_step = k;
  } else {
    console_put_char(screen, '\b');
    console_put_char(screen, full);
    bar.last_step = k;
    ++bar.cells_drawn;
    while (cells > bar.cells_drawn) {
      ++bar.cells_drawn;
      console_put_char(screen, full);
    }
    console_put_char(screen, bar.step_chars[k]);
    bar.cells_drawn = cells;
  }
  hide_cursor(screen);
}

}  // namespace

void draw_title_band(TextScreen& screen) {
  console_set_attribute(screen, 0x10);
  console_clear_screen(screen);
  console_set_attribute(screen, 0x71);
  console_clear_to_eol(screen);
  hide_cursor(screen);
  put_text_at(screen, 0, 0, centred_in(kTitle, kScreenColumns), 0x71);
  for (int row = 1; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; column += 10) put_text_at(screen, column, row, kBackground, 0x6B);
  }
  put_text_at(screen, 0, kScreenRows - 1, centred_in(kBottomText, kScreenColumns), 0x71);
}

void draw_counters_box(TextScreen& screen) {
  draw_box(screen, 2, 7, 78, 12, 0x13);
  put_text_at(screen, 4, 9, "Current Directory        /          Directories in List      ", 0x1E);
  put_text_at(screen, 4, 10, "Files in Directory       /          Total Files in List      ", 0x1E);
}

void show_status(TextScreen& screen, std::string& message) { show_message(screen, message, 0x13, 0x1F); }

void show_error(TextScreen& screen, std::string& message) { show_message(screen, message, 0x4E, 0x4E); }

void show_prompt_box(TextScreen& screen, std::string_view line1, std::string_view line2, std::string_view line3) {
  draw_box(screen, 2, 4, 78, 9, 0x13);
  put_text_at(screen, 6, 5, line1, 0x1B);
  if (line2.empty()) return;
  put_text_at(screen, 6, 6, line2, 0x1B);
  if (!line3.empty()) put_text_at(screen, 6, 7, line3, 0x1B);
}

void show_input_prompt(TextScreen& screen, std::string_view prompt) {
  draw_box(screen, 2, 12, 78, 15, 0x4E);
  put_text_at(screen, 6, 13, prompt, 0x4E);
  console_goto(screen, 6 + static_cast<int>(prompt.size()) + 1, 13);
}

std::string center_72(std::string_view text) {
  const auto codes = static_cast<long>(std::count(text.begin(), text.end(), '\x03'));
  const long visible = static_cast<long>(text.size()) - 2 * codes;
  const long padding = (72 - visible) / 2;
  std::string out(padding > 0 ? static_cast<std::size_t>(padding) : 0, ' ');
  out.append(text);
  return out;
}

void update_progress_bar(TextScreen& screen, ProgressBar& bar) {
  // The step characters hold at most ten entries; anything else would index
  // past them or divide by zero.
  const std::int16_t steps = std::clamp<std::int16_t>(bar.steps, 1, 10);
  const int cells_in_bar = std::max(0, bar.width - 1);
  if (bar.done == 0) {
    start_bar(screen, bar, cells_in_bar);
    return;
  }
  console_set_attribute(screen, 0x1E);
  // More done than the total (or no total) shows a full bar and no more.
  float ratio = bar.total == 0 ? 1.0f : static_cast<float>(bar.done) / static_cast<float>(bar.total);
  ratio = std::min(ratio, 1.0f);
  const float position = static_cast<float>(steps * cells_in_bar) * ratio;
  const auto cells = static_cast<std::uint32_t>(position / static_cast<float>(steps));
  const auto step = static_cast<std::uint32_t>(position - static_cast<float>(steps * static_cast<std::int64_t>(cells)));
  // Most files move the bar by less than a step. Then nothing is drawn, and
  // the cursor that a drawing would leave behind is only hidden again.
  if (step == 0 || (cells == bar.cells_drawn && step - 1 == bar.last_step)) {
    hide_cursor(screen);
    return;
  }
  advance_bar(screen, bar, cells, step - 1, bar.step_chars[static_cast<std::size_t>(steps - 1)]);
}
