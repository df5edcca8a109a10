#include "listing/list_panel.h"

#include <charconv>

#include "screen/screen_primitives.h"

namespace {

constexpr std::uint8_t kValueColour = 0x1F;

std::string decimal(std::uint32_t value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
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
  put_text_at(screen, 31, 9, left_aligned(dirs_to_list, 4), kValueColour);
  bar = ProgressBar{};
  bar.total = files_to_list;
  bar.done = 0;
  update_progress_bar(screen, bar);
}

void show_long_file_number(TextScreen& screen, std::uint32_t value) {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  put_text_at(screen, 24, 10, std::string_view(text, static_cast<std::size_t>(end - text)), kValueColour);
}

void show_current_directory(TextScreen& screen, std::uint16_t dirs_listed) {
  put_text_at(screen, 24, 9, right_aligned(dirs_listed, 4), kValueColour);
}

void show_directory_files(TextScreen& screen, int entry_count) {
  put_text_at(screen, 31, 10, left_aligned(static_cast<std::uint32_t>(entry_count), 4), kValueColour);
}

void show_run_totals(TextScreen& screen, std::uint32_t dirs, std::uint32_t files) {
  put_text_at(screen, 65, 9, right_aligned(dirs, 6), kValueColour);
  put_text_at(screen, 65, 10, right_aligned(files, 6), kValueColour);
}
