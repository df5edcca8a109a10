/*
 * Positions on the text screen become byte offsets from screen.video_base, and characters with
 * their attributes are stored there through the video_store calls. Each drawing routine ends with
 * console_changed. save_screen sets that base, copies the cells and cursor into a SavedScreen, and
 * only then changes the mode. restore_screen writes the copy back through the same base, so a save
 * has to come first.
 */
#include "screen/screen_primitives.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "screen/status_screen.h"

namespace {

constexpr std::int64_t kRowBytes = 160;

// Signed 64-bit, so a negative column or row gives a negative offset instead of wrapping to a
// large one. Column 2, row 14 gives 14 * 160 + 4 = 2244.
std::int64_t cell_offset(int column, int row) {
  return static_cast<std::int64_t>(row) * kRowBytes + static_cast<std::int64_t>(column) * 2;
}

// Turns segment:offset into an index into screen.memory, whose first byte stands for linear
// address 0xB0000: 0xB800:0 becomes 0x8000.
std::uint32_t base_linear(const VideoAddress& base) {
  return static_cast<std::uint32_t>(base.segment) * 16 + base.offset - 0xB0000;
}

}  // namespace

VideoAddress locate_video_memory(const TextScreen& screen) {
  const VideoModeInfo info = bios_get_video_mode(screen);
  VideoAddress address;
  address.segment = info.mode == 7 ? 0xB000 : 0xB800;
  // Pages lie 4096 bytes apart, so page 1 starts at offset 0x1000.
  address.offset = static_cast<std::uint16_t>(info.page << 12);
  return address;
}

void put_text_by_cell(TextScreen& screen, int column, int row, std::string_view text, std::uint8_t attribute) {
  std::size_t length = 0;
  while (length < text.size() && text[length] != '\0') ++length;
  video_store_run_by_cell(screen, screen.video_base, cell_offset(column, row),
                          reinterpret_cast<const std::uint8_t*>(text.data()), length, attribute);
  console_changed(screen);
}

// The frame covers left to right - 1 and top to bottom - 1. With 2, 14, 78, 17 it fills columns 2
// to 77 on rows 14 to 16; the shadow takes column 78 on rows 15 to 17 and columns 3 to 77 on row
// 17.
void draw_box(TextScreen& screen, int left, int top, int right, int bottom, std::uint8_t attribute) {
  const VideoAddress base = screen.video_base;
  // Room for the three kinds of row, built once and stored a row at a time;
  // a box is at most a screen wide, and a wider one takes its room from the
  // heap. The shadow's row reuses it.
  const auto width = static_cast<std::size_t>(right > left ? right - left : 0);
  std::array<std::uint8_t, 3 * kScreenColumns> local_room;
  std::vector<std::uint8_t> heap_room;
  std::uint8_t* room = local_room.data();
  if (width > kScreenColumns) {
    heap_room.resize(3 * width);
    room = heap_room.data();
  }
  // Without this test, a width of 0 would make width - 1 wrap and index far outside the room.
  if (width > 0) {
    std::uint8_t* const first_row = room;
    std::uint8_t* const inner_row = first_row + width;
    std::uint8_t* const last_row = inner_row + width;
    std::fill(first_row, inner_row, std::uint8_t{0xC4});
    std::fill(inner_row, last_row, std::uint8_t{0x20});
    std::fill(last_row, last_row + width, std::uint8_t{0xC4});
    first_row[0] = 0xDA;
    first_row[width - 1] = 0xBF;
    inner_row[0] = 0xB3;
    inner_row[width - 1] = 0xB3;
    last_row[0] = 0xC0;
    last_row[width - 1] = 0xD9;
    for (int row = top; row < bottom; ++row) {
      // The top is tested first, so a box one row high shows only its top edge.
      const std::uint8_t* cells = row == top ? first_row : row == bottom - 1 ? last_row : inner_row;
      video_store_run(screen, base, cell_offset(left, row), cells, width, attribute);
    }
  }
  // The shadow keeps whatever character lies under it.
  const std::int64_t origin = static_cast<std::int64_t>(base_linear(base));
  auto under = [&](int column, int row) -> std::uint8_t {
    const std::int64_t at = origin + cell_offset(column, row);
    // Cells outside the 64 KB of screen.memory read as 0.
    return at >= 0 && at < 0x10000 ? screen.memory[static_cast<std::size_t>(at)] : 0;
  };
  for (int row = top + 1; row <= bottom; ++row) {
    video_store_cell(screen, base, cell_offset(right, row), under(right, row), 0x07);
  }
  if (width > 1) {
    // The frame rows are already stored, so their room can be overwritten. The corner at column
    // right was done by the loop above.
    for (std::size_t i = 0; i + 1 < width; ++i) room[i] = under(left + 1 + static_cast<int>(i), bottom);
    video_store_run(screen, base, cell_offset(left + 1, bottom), room, width - 1, 0x07);
  }
  console_changed(screen);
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
  // Must precede both the copy and show_error, which draws through this base.
  screen.video_base = locate_video_memory(screen);
  saved.size = static_cast<std::uint16_t>(saved.width * 2 * saved.height);
  saved.cells.clear();
  saved.has_copy = false;
  try {
    saved.cells.resize(static_cast<std::size_t>(saved.size) + 1);
    // Reached only when resize did not throw, so the flag vouches for the room.
    saved.has_copy = true;
  } catch (const std::bad_alloc&) {
    saved.cells.clear();
    std::string message = "Ran out of memory, needed " + std::to_string(saved.size) + " bytes!";
    show_error(screen, message);
  }
  if (saved.has_copy) {
    const std::uint32_t from = base_linear(screen.video_base);
    for (std::uint32_t i = 0; i < saved.size; ++i) {
      saved.cells[i] = from + i < 0x10000 ? screen.memory[from + i] : 0;
    }
    // Read before the switch to mode 3, while the user's page and cursor are still current.
    saved.cursor = get_cursor_position(screen);
  }
  console_set_text_mode(screen, 3);
  console_enter_full_screen(screen);
}

void restore_screen(TextScreen& screen, const SavedScreen& saved) {
  // The last status (an upload's success) reaches the terminal before the
  // user's screen comes back.
  if (screen.full_screen) console_flush(screen);
  console_set_text_mode(screen, saved.text_mode);
  if (saved.has_copy) {
    const std::uint32_t to = base_linear(screen.video_base);
    // Bounded by both counts, since cells holds one byte more than size after a save.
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
