#include "screen/status_screen.h"

#include <algorithm>

#include "screen/screen_primitives.h"

namespace {

constexpr std::size_t kMessageLimit = 70;
constexpr const char kTitle[] = "PALIX v2.2  -  Master File Listing";
// Light and medium shades, a ripple across the brown background.
constexpr const char kBackground[] = "\xB0\xB0\xB1\xB2\xB1\xB0\xB0\xB1\xB2\xB1";
constexpr const char kBottomText[] = "Publishing the board's master file listing";

void draw_message(TextScreen& screen, std::string& message, std::uint8_t box, std::uint8_t text) {
  if (message.size() > kMessageLimit) message.resize(kMessageLimit);
  draw_box(screen, 2, 14, 78, 17, box);
  put_text_at(screen, 6, 15, message, text);
}

// A headless line is not bound to the box's width: it has the whole
// message, so a path at its end is not lost. A warning is printed by a
// quiet run too.
void show_message(TextScreen& screen, std::string& message, std::uint8_t box, std::uint8_t text, bool warning) {
  if (warning) {
    console_report_warning(screen, message);
  } else {
    console_report_line(screen, message);
  }
  draw_message(screen, message, box, text);
}

std::string centred_in(std::string_view text, std::size_t width) {
  std::string line(width, ' ');
  const std::size_t size = std::min(text.size(), width);
  line.replace((width - size) / 2, size, text.substr(0, size));
  return line;
}

// The full cells and the step in the next one that done files show:
// single precision, as the bar was always drawn.
struct BarPlace {
  std::uint32_t cells;
  std::uint32_t step;
};
BarPlace bar_place(std::uint32_t done, std::uint32_t total, std::int16_t steps, int cells_in_bar) {
  // More done than the total (or no total) shows a full bar and no more.
  float ratio = total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  ratio = std::min(ratio, 1.0f);
  const float position = static_cast<float>(steps * cells_in_bar) * ratio;
  const auto cells = static_cast<std::uint32_t>(position / static_cast<float>(steps));
  const auto step = static_cast<std::uint32_t>(position - static_cast<float>(steps * static_cast<std::int64_t>(cells)));
  return {cells, step};
}

// Sets bar.same to the place of bar.done and to the done counts from it on
// that show the same place. The place (cells, then step) never goes back as
// done grows, so they end where it first differs: found by doubling the
// distance, then halving the gap. A bar over a million files takes a few
// dozen divisions per step it moves instead of one per file.
[[gnu::noinline]] void find_same_place(ProgressBar& bar, std::int16_t steps, int cells_in_bar) {
  const BarPlace place = bar_place(bar.done, bar.total, steps, cells_in_bar);
  ProgressBar::SamePlace& same = bar.same;
  same.total = bar.total;
  same.steps = steps;
  same.width = bar.width;
  same.cells = place.cells;
  same.step = place.step;
  same.first = bar.done;
  auto same_at = [&](std::uint64_t done) {
    const BarPlace at = bar_place(static_cast<std::uint32_t>(done), bar.total, steps, cells_in_bar);
    return at.cells == place.cells && at.step == place.step;
  };
  constexpr std::uint64_t kLastDone = 0xFFFFFFFF;
  std::uint64_t known = bar.done;  // shows the place
  std::uint64_t stride = 1;
  std::uint64_t differs = kLastDone + 1;  // first count known not to
  while (known < kLastDone) {
    const std::uint64_t probe = std::min(known + stride, kLastDone);
    if (!same_at(probe)) {
      differs = probe;
      break;
    }
    known = probe;
    stride *= 2;
  }
  while (differs - known > 1) {
    const std::uint64_t middle = known + (differs - known) / 2;
    if (same_at(middle)) known = middle;
    else differs = middle;
  }
  same.last = static_cast<std::uint32_t>(known);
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

void show_status(TextScreen& screen, std::string& message) { show_message(screen, message, 0x13, 0x1F, false); }

void show_error(TextScreen& screen, std::string& message) {
  show_message(screen, message, 0x4E, 0x4E, true);
}

void show_progress(TextScreen& screen, std::string_view stage, std::string& message) {
  draw_message(screen, message, 0x13, 0x1F);
  console_report_progress_line(screen, stage, message);
}

void show_work_seconds(TextScreen& screen, std::uint32_t seconds) {
  const std::string text = " " + std::to_string(seconds) + " s";
  put_text_at(screen, 76 - static_cast<int>(text.size()), 15, text, 0x1B);
}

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

std::string center_in_columns(std::string_view text, int columns) {
  const auto codes = static_cast<long>(std::count(text.begin(), text.end(), '\x03'));
  const long visible = static_cast<long>(text.size()) - 2 * codes;
  const long padding = (columns - visible) / 2;
  std::string out(padding > 0 ? static_cast<std::size_t>(padding) : 0, ' ');
  out.append(text);
  return out;
}

std::string center_72(std::string_view text) { return center_in_columns(text, 72); }

void draw_progress_bar(TextScreen& screen, ProgressBar& bar) {
  // The step characters hold at most ten entries; anything else would index
  // past them or divide by zero.
  const std::int16_t steps = std::clamp<std::int16_t>(bar.steps, 1, 10);
  const int cells_in_bar = std::max(0, bar.width - 1);
  if (bar.done == 0) {
    start_bar(screen, bar, cells_in_bar);
    return;
  }
  console_set_attribute(screen, 0x1E);
  ProgressBar::SamePlace& same = bar.same;
  if (bar.done < same.first || bar.done > same.last || same.total != bar.total || same.steps != steps ||
      same.width != bar.width) {
    find_same_place(bar, steps, cells_in_bar);
  }
  const std::uint32_t cells = same.cells;
  const std::uint32_t step = same.step;
  // Most files move the bar by less than a step. Then nothing is drawn, and
  // the cursor that a drawing would leave behind is only hidden again.
  if (step == 0 || (cells == bar.cells_drawn && step - 1 == bar.last_step)) {
    hide_cursor(screen);
    return;
  }
  advance_bar(screen, bar, cells, step - 1, bar.step_chars[static_cast<std::size_t>(steps - 1)]);
}
