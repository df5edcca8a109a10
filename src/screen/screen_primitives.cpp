#include "screen/screen_primitives.h"

#include <new>
#include <string>

#include "screen/status_screen.h"

namespace {

constexpr std::int64_t kRowBytes = 160;

std::int64_t cell_offset(int column, int row) {
  return static_cast<std::int64_t>(row) * kRowBytes + static_cast<std::int64_t>(column) * 2;
}

std::uint32_t base_linear(const VideoAddress& base) {
  return static_cast<std::uint32_t>(base.segment) * 16 + base.offset - 0xB0000;
}

}  // namespace

VideoAddress locate_video_memory(const TextScreen& screen) {
  const VideoModeInfo info = bios_get_video_mode(screen);
  VideoAddress address;
  address.segment = info.mode == 7 ? 0xB000 : 0xB800;
  address.offset = static_cast<std::uint16_t>(info.page << 12);
  return address;
}

void put_text_at(TextScreen& screen, int column, int row, std::string_view text, std::uint8_t attribute) {
  std::int64_t at = cell_offset(column, row);
  for (char c : text) {
    if (c == '\0') break;
    video_store_cell(screen, screen.video_base, at, static_cast<std::uint8_t>(c), attribute);
    at += 2;
  }
  console_changed(screen);
}

void draw_box(TextScreen& screen, int left, int top, int right, int bottom, std::uint8_t attribute) {
  const VideoAddress base = screen.video_base;
  auto store = [&](int column, int row, std::uint8_t c) {
    video_store_cell(screen, base, cell_offset(column, row), c, attribute);
  };
  for (int row = top; row < bottom; ++row) {
    const bool first = row == top;
    const bool last = row == bottom - 1;
    for (int column = left; column < right; ++column) {
      std::uint8_t c = 0x20;
      if (first || last) {
        c = 0xC4;
        if (column == left) c = first ? 0xDA : 0xC0;
        if (column == right - 1) c = first ? 0xBF : 0xD9;
      } else if (column == left || column == right - 1) {
        c = 0xB3;
      }
      store(column, row, c);
    }
  }
  // The shadow keeps whatever character lies under it.
  auto shade = [&](int column, int row) {
    const std::int64_t at = static_cast<std::int64_t>(base_linear(base)) + cell_offset(column, row);
    const std::uint8_t c = at >= 0 && at < 0x10000 ? screen.memory[static_cast<std::size_t>(at)] : 0;
    video_store_cell(screen, base, cell_offset(column, row), c, 0x07);
  };
  for (int row = top + 1; row <= bottom; ++row) shade(right, row);
  for (int column = left + 1; column < right; ++column) shade(column, bottom);
  console_changed(screen);
}

void hide_cursor(TextScreen& screen) {
  const VideoModeInfo info = bios_get_video_mode(screen);
  bios_set_cursor(screen, info.page, 0x1A, 0);
}

std::uint16_t get_cursor_position(const TextScreen& screen) {
  const VideoModeInfo info = bios_get_video_mode(screen);
  return bios_get_cursor(screen, info.page);
}

void set_cursor_position(TextScreen& screen, std::uint16_t position) {
  bios_set_cursor(screen, 0, static_cast<std::uint8_t>(position >> 8), static_cast<std::uint8_t>(position & 0xFF));
}

void save_screen(TextScreen& screen, SavedScreen& saved) {
  const ConsoleInfo info = console_text_info(screen);
  saved.text_mode = info.text_mode;
  saved.height = info.height;
  saved.width = info.width;
  screen.video_base = locate_video_memory(screen);
  saved.size = static_cast<std::uint16_t>(saved.width * 2 * saved.height);
  saved.cells.clear();
  saved.has_copy = false;
  try {
    saved.cells.resize(static_cast<std::size_t>(saved.size) + 1);
    saved.has_copy = true;
  } catch (const std::bad_alloc&) {
    saved.cells.clear();
    std::string message = "Ran out of memory, needed " + std::to_string(saved.size + 1) + " bytes!";
    show_error(screen, message);
  }
  if (saved.has_copy) {
    const std::uint32_t from = base_linear(screen.video_base);
    for (std::uint32_t i = 0; i < saved.size; ++i) {
      saved.cells[i] = from + i < 0x10000 ? screen.memory[from + i] : 0;
    }
    saved.cursor = get_cursor_position(screen);
  }
  console_set_text_mode(screen, 3);
  console_enter_full_screen(screen);
}

void restore_screen(TextScreen& screen, const SavedScreen& saved) {
  console_set_text_mode(screen, saved.text_mode);
  if (saved.has_copy) {
    const std::uint32_t to = base_linear(screen.video_base);
    for (std::uint32_t i = 0; i < saved.size && i < saved.cells.size(); ++i) {
      if (to + i < 0x10000) screen.memory[to + i] = saved.cells[i];
    }
    set_cursor_position(screen, saved.cursor);
  } else {
    console_clear_screen(screen);
  }
  // The copy goes back before leaving, so it is the user's screen and not
  // something drawn over it; a second restore also takes back what was
  // drawn over it since.
  console_leave_full_screen(screen);
  screen.overlay_rows = {};
  screen.overlay_dirty = false;
}
