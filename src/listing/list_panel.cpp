#include "listing/list_panel.h"

#include <algorithm>
#include <charconv>

#include "screen/screen_primitives.h"

namespace {

constexpr std::uint8_t kValueColour = 0x1F;

std::string decimal(std::uint32_t value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

// A counter's room on its row: up to the next label, or to the box's edge
// at column 77. A value is written padded to its room, so a shorter one
// leaves no digit of a longer one behind, and never past it.
constexpr std::size_t kNumberRoom = 5;        // columns 24..28, before the " / "
constexpr std::size_t kCountRoom = 8;         // columns 31..38, before the label
constexpr std::size_t kTotalRoom = 12;        // columns 65..76, inside the box

void put_in_room(TextScreen& screen, int column, int row, std::string text, std::size_t room) {
  text.resize(room, ' ');
  put_text_at(screen, column, row, text, kValueColour);
}

}  // namespace

std::string right_aligned(std::uint32_t value, std::size_t width) {
  std::string text = decimal(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string left_aligned(std::uint32_t value, std::size_t width) {
  std::string text = decimal(value);
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void begin_list_panel(TextScreen& screen, const std::string* conference_name, std::uint16_t dirs_to_list,
                      std::uint32_t files_to_list, ProgressBar& bar) {
  draw_counters_box(screen);
  const std::string line = conference_name != nullptr ? *conference_name + " Conference" : "All Conferences";
  put_text_at(screen, 4, 8, center_72(line), kValueColour);
  put_in_room(screen, 31, 9, left_aligned(dirs_to_list, 4), kCountRoom);
  bar = ProgressBar{};
  bar.total = files_to_list;
  bar.done = 0;
  update_progress_bar(screen, bar);
}

void show_files_done(TextScreen& screen, ProgressBar& bar, std::uint32_t bar_start, int files) {
  const std::uint32_t done = bar_start + static_cast<std::uint32_t>(files);
  // A directory that grew since it was counted must not move the bar past
  // its end, and a count of nothing has no bar to move.
  if (bar.total > 0 && done > 0) {
    const std::uint32_t shown_before = std::min(bar.done, bar.total);
    bar.done = std::min(done, bar.total);
    update_progress_bar(screen, bar);
    // A place whose next cell has no step yet draws nothing, and the cell
    // keeps the step of the place before it. When the files that reached
    // that place were passed over, the place before is drawn now, as
    // stepping through every file would have left it.
    const std::uint32_t before_place = bar.same.first - 1;
    if (bar.same.step == 0 && bar.same.first > 0 && before_place > shown_before) {
      bar.done = before_place;
      update_progress_bar(screen, bar);
    }
  }
  bar.done = done;
  put_in_room(screen, 24, 10, right_aligned(static_cast<std::uint32_t>(files), 4), kNumberRoom);
  show_spinner_after(screen, files);
}

void show_spinner_after(TextScreen& screen, int files) {
  static constexpr char kMarks[] = {'-', '/', '\\'};
  constexpr std::uint8_t kSpinnerColour = 0x1B;
  if (files < 1) return;
  put_text_at(screen, 4, 15, std::string_view(&kMarks[(files - 1) % 3], 1), kSpinnerColour);
}

void show_current_directory(TextScreen& screen, std::uint16_t dirs_listed) {
  put_in_room(screen, 24, 9, right_aligned(dirs_listed, 4), kNumberRoom);
}

void show_directory_files(TextScreen& screen, int entry_count) {
  put_in_room(screen, 31, 10, left_aligned(static_cast<std::uint32_t>(entry_count), 4), kCountRoom);
}

void show_run_totals(TextScreen& screen, std::uint32_t dirs, std::uint32_t files) {
  put_in_room(screen, 65, 9, right_aligned(dirs, 6), kTotalRoom);
  put_in_room(screen, 65, 10, right_aligned(files, 6), kTotalRoom);
}
