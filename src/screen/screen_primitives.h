// Direct writes into text video memory (characters with their attributes,
// framed boxes with a drop shadow), the hardware cursor, and saving and
// restoring the user's screen.
#pragma once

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
// Stores text cells from column/row on, wrapping to the next row past column
// 79; nothing lands outside video memory.
void put_text_at(TextScreen& screen, int column, int row, std::string_view text, std::uint8_t attribute);
// right and bottom are one past the frame; the shadow falls on them.
void draw_box(TextScreen& screen, int left, int top, int right, int bottom, std::uint8_t attribute);
void hide_cursor(TextScreen& screen);
std::uint16_t get_cursor_position(const TextScreen& screen);
void set_cursor_position(TextScreen& screen, std::uint16_t position);
// Keeps the user's mode, size, cells and cursor, then switches to mode 3
// (entering the full-screen display).
void save_screen(TextScreen& screen, SavedScreen& saved);
// Gives the user's screen back; can run more than once.
void restore_screen(TextScreen& screen, const SavedScreen& saved);
