// Direct writes into text video memory (characters with their attributes,
// framed boxes with a drop shadow), the hardware cursor, and saving and
// restoring the user's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

struct SavedScreen {
  std::uint8_t text_mode = 3;
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  std::uint16_t size = 0;
  std::vector<std::uint8_t> cells;  // empty when the copy could not be had
  bool has_copy = false;
  std::uint16_t cursor = 0;         // row << 8 | column
};

VideoAddress locate_video_memory(const TextScreen& screen);
// put_text_at a cell at a time, each clipped on its own: its way at the ends
// of video memory and after leaving full screen.
void put_text_by_cell(TextScreen& screen, int column, int row, std::string_view text, std::uint8_t attribute);
// Stores text cells from column/row on, wrapping to the next row past column
// 79, up to the first zero byte; nothing lands outside video memory. Inline:
// the status screen writes a few cells for every listed file.
inline void put_text_at(TextScreen& screen, int column, int row, std::string_view text, std::uint8_t attribute) {
  const std::int64_t at = static_cast<std::int64_t>(row) * 160 + static_cast<std::int64_t>(column) * 2;
  std::uint8_t* cell = video_run_start(screen, screen.video_base, at, text.size());
  if (cell == nullptr) {
    put_text_by_cell(screen, column, row, text, attribute);
    return;
  }
  for (char c : text) {
    if (c == '\0') break;
    *cell++ = static_cast<std::uint8_t>(c);
    *cell++ = attribute;
  }
  console_changed(screen);
}
// right and bottom are one past the frame; the shadow falls on them.
void draw_box(TextScreen& screen, int left, int top, int right, int bottom, std::uint8_t attribute);
inline void hide_cursor(TextScreen& screen) {
  const VideoModeInfo info = bios_get_video_mode(screen);
  bios_set_cursor(screen, info.page, 0x1A, 0);
}
std::uint16_t get_cursor_position(const TextScreen& screen);
void set_cursor_position(TextScreen& screen, std::uint16_t position);
// Keeps the user's mode, size, cells and cursor, then switches to mode 3
// (entering the full-screen display).
void save_screen(TextScreen& screen, SavedScreen& saved);
// Gives the user's screen back; can run more than once.
void restore_screen(TextScreen& screen, const SavedScreen& saved);
