// The emulated text screen. Direct writes address the 64 KB image from
// B000:0000 by segment and offset and are clipped to it; console writes go
// to the active page at the console's width and height. What changes is
// shown by the presenter at a bounded rate, so a long listing costs the
// terminal a bounded amount of output.
#include "platform/text_screen.h"

#include <chrono>

#include "platform/cp437.h"

namespace {

constexpr std::int64_t kVideoStart = 0xB0000;  // linear address of B000:0000
constexpr std::int64_t kMemorySize = 0x10000;
// Eighty cells of two bytes. Overlay marking and the cell readers use this fixed pitch, while
// console_cell works from the screen's width; the two agree because console_set_text_mode sets the
// width to 80 in every mode.
constexpr std::int64_t kRowBytes = 160;
constexpr std::int64_t kDrawIntervalNs = 50'000'000;
constexpr std::int64_t kProgressIntervalNs = 1'000'000'000;

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Signed 64-bit arithmetic lets an address below B000:0000 come out negative, so store_linear can
// drop it instead of wrapping. B800:0000 gives 0xB8000 - 0xB0000 = 0x8000.
std::int64_t linear_of(VideoAddress address) {
  return static_cast<std::int64_t>(address.segment) * 16 + address.offset - kVideoStart;
}

// Marks the row of the active page a write after leaving full screen fell
// on, so the presenter can print it over the user's screen.
void mark_overlay(TextScreen& screen, std::int64_t linear) {
  const std::int64_t relative = linear - static_cast<std::int64_t>(active_page_origin(screen));
  // The bound also protects the index into overlay_rows, which has 25 entries. A write to another
  // page, or below row 24, stays in memory but is not marked. A relative offset of 490 is row 3,
  // since 490 / 160 = 3.
  if (relative < 0 || relative >= kRowBytes * kScreenRows) return;
  screen.overlay_rows[static_cast<std::size_t>(relative / kRowBytes)] = true;
  screen.overlay_dirty = true;
}

void store_linear(TextScreen& screen, std::int64_t linear, std::uint8_t character, std::uint8_t attribute) {
  // Both bytes of the cell must fit, so a cell starting at 0xFFFF is dropped whole rather than
  // half written.
  if (linear < 0 || linear + 1 >= kMemorySize) return;
  screen.memory[static_cast<std::size_t>(linear)] = character;
  screen.memory[static_cast<std::size_t>(linear + 1)] = attribute;
  if (!screen.full_screen) mark_overlay(screen, linear);
}

// Linear offset of a console cell on the active page.
std::int64_t console_cell(const TextScreen& screen, int column, int row) {
  return static_cast<std::int64_t>(active_page_origin(screen)) +
         static_cast<std::int64_t>(row) * screen.width * 2 + static_cast<std::int64_t>(column) * 2;
}

// Copies from the top row down, so each row is read before it is overwritten, then blanks the last
// row in the current attribute. The cursor is left alone; console_put_char sets its row
// afterwards.
void scroll_up(TextScreen& screen) {
  const int row_bytes = screen.width * 2;
  for (int row = 1; row < screen.height; ++row) {
    for (int byte = 0; byte < row_bytes; ++byte) {
      const std::int64_t to = console_cell(screen, 0, row - 1) + byte;
      const std::int64_t from = console_cell(screen, 0, row) + byte;
      // Fifty rows take 8000 bytes, more than one 4096-byte page. On the page at 0xF000 the lower
      // rows would pass the end of the 64 KB, so those bytes are skipped.
      if (to < 0 || from >= kMemorySize || to >= kMemorySize) continue;
      screen.memory[static_cast<std::size_t>(to)] = screen.memory[static_cast<std::size_t>(from)];
    }
    // The byte copy does not go through store_linear, so the row is marked here; the blanked last
    // row gets its mark from store_linear.
    if (!screen.full_screen) mark_overlay(screen, console_cell(screen, 0, row - 1));
  }
  for (int column = 0; column < screen.width; ++column) {
    store_linear(screen, console_cell(screen, column, screen.height - 1), ' ', screen.attribute);
  }
}

void draw_now(TextScreen& screen) {
  if (screen.presenter.draw) screen.presenter.draw(screen);
  // Stamped after the presenter returns, so the interval runs from the end of a draw. The zeroed
  // count makes the next change number 1, which checks the clock at once.
  screen.last_draw_ns = steady_ns();
  screen.changes_since_draw = 0;
}

}  // namespace

// --- video memory -------------------------------------------------------

void video_store_cell(TextScreen& screen, VideoAddress address, std::int64_t byte_offset,
                      std::uint8_t character, std::uint8_t attribute) {
  store_linear(screen, linear_of(address) + byte_offset, character, attribute);
}

void video_store_run_by_cell(TextScreen& screen, VideoAddress address, std::int64_t byte_offset,
                             const std::uint8_t* characters, std::size_t count, std::uint8_t attribute) {
  for (std::size_t i = 0; i < count; ++i) {
    video_store_cell(screen, address, byte_offset + 2 * static_cast<std::int64_t>(i), characters[i], attribute);
  }
}

std::uint32_t active_page_origin(const TextScreen& screen) {
  const std::uint32_t segment_start = screen.video_mode == 7 ? 0 : 0x8000;
  // Pages lie 4096 bytes apart although 80x25 cells fill only 4000. Page 2 in mode 3 starts at
  // 0x8000 + 0x2000 = 0xA000; the mask keeps the page within 0 to 7.
  return segment_start + static_cast<std::uint32_t>(screen.active_page & 7) * 4096;
}

std::uint8_t video_char_at(const TextScreen& screen, int column, int row) {
  const std::int64_t at = active_page_origin(screen) + static_cast<std::int64_t>(row) * kRowBytes + column * 2;
  // Outside the image the answer is 0, the same as a cell never drawn on.
  return at >= 0 && at + 1 < kMemorySize ? screen.memory[static_cast<std::size_t>(at)] : 0;
}

std::uint8_t video_attr_at(const TextScreen& screen, int column, int row) {
  const std::int64_t at = active_page_origin(screen) + static_cast<std::int64_t>(row) * kRowBytes + column * 2;
  return at >= 0 && at + 1 < kMemorySize ? screen.memory[static_cast<std::size_t>(at + 1)] : 0;
}

// --- video BIOS ---------------------------------------------------------


// --- console library ----------------------------------------------------

ConsoleInfo console_text_info(const TextScreen& screen) { return {screen.text_mode, screen.width, screen.height}; }

// The active page is kept across a mode switch so that direct writes, whose
// base was found at start, land on the page that is shown.
void console_set_text_mode(TextScreen& screen, std::uint8_t mode) {
  // text_mode keeps the mode asked for, while video_mode takes 3 for mode 64. Memory and cursors
  // are not touched, so going from 50 rows to 25 can leave the cursor below the screen.
  screen.text_mode = mode;
  screen.width = 80;
  screen.height = mode == 64 ? 50 : 25;
  // A monochrome adapter stays at B000 whatever colour mode is asked for.
  if (mode == 7 || screen.video_mode != 7) screen.video_mode = mode == 64 ? 3 : mode;
  console_changed(screen);
}

void console_clear_screen(TextScreen& screen) {
  for (int row = 0; row < screen.height; ++row) {
    for (int column = 0; column < screen.width; ++column) {
      store_linear(screen, console_cell(screen, column, row), ' ', screen.attribute);
    }
  }
  console_goto(screen, 0, 0);
  console_changed(screen);
}

// Blanks from the cursor's own cell to the last column; the cursor does not move.
void console_clear_to_eol(TextScreen& screen) {
  const int row = console_cursor_row(screen);
  for (int column = console_cursor_column(screen); column < screen.width; ++column) {
    store_linear(screen, console_cell(screen, column, row), ' ', screen.attribute);
  }
  console_changed(screen);
}

// Works on a local copy of the cursor and stores it once at the end, after any wrap or scroll has
// brought it back into range.
void console_put_char(TextScreen& screen, std::uint8_t character) {
  int column = console_cursor_column(screen);
  int row = console_cursor_row(screen);
  bool moved_down = false;
  switch (character) {
    case '\b':
      // Only moves: the character there is not erased, and column 0 does not wrap to the row
      // above.
      if (column > 0) --column;
      break;
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      moved_down = true;
      break;
    case '\a':
      break;
    default:
      // A cursor parked below the screen (hidden) writes on the last row.
      if (row >= screen.height) {
        // Scrolling first moves the old last row up, so the new character does not overwrite it.
        scroll_up(screen);
        row = screen.height - 1;
      }
      if (column >= screen.width) column = screen.width - 1;
      store_linear(screen, console_cell(screen, column, row), character, screen.attribute);
      // The wrap happens at once, not at the next character. Writing at column 79 of row 24 on a
      // 25-row screen scrolls immediately, so that character ends up on row 23 and the cursor at
      // column 0 of row 24.
      if (++column >= screen.width) {
        column = 0;
        ++row;
        moved_down = true;
      }
      break;
  }
  // Without the moved_down test, a '\r', '\b' or '\a' sent while the cursor is parked below the
  // screen would scroll it.
  if (moved_down && row >= screen.height) {
    scroll_up(screen);
    row = screen.height - 1;
  }
  console_goto(screen, column, row);
  console_changed(screen);
}

void console_write(TextScreen& screen, std::string_view text) {
  for (char c : text) console_put_char(screen, static_cast<std::uint8_t>(c));
}

int console_get_key(TextScreen& screen) {
  // Brings the display up to date before waiting, so a prompt held back by the draw interval is
  // visible.
  console_flush(screen);
  return screen.keys ? screen.keys() : -1;
}

void console_enter_full_screen(TextScreen& screen) {
  if (screen.full_screen) return;
  screen.full_screen = true;
  screen.overlay_rows = {};
  screen.overlay_dirty = false;
  if (screen.presenter.enter_full_screen) screen.presenter.enter_full_screen();
  // Draws without regard to the interval, so the model's present content appears on entry.
  draw_now(screen);
}

void console_leave_full_screen(TextScreen& screen) {
  if (!screen.full_screen) return;
  screen.full_screen = false;
  // Starts with no marks, so the overlay holds only rows written from here on. The memory itself
  // is kept.
  screen.overlay_rows = {};
  screen.overlay_dirty = false;
  if (screen.presenter.leave_full_screen) screen.presenter.leave_full_screen();
}

void console_report_warning(TextScreen& screen, std::string_view text) {
  if (screen.presenter.shows_screen || !screen.presenter.report_line) return;
  // Box texts are padded to fixed columns; a log line has no use for the blanks.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  screen.presenter.report_line(std::string(text));
}

void console_report_line(TextScreen& screen, std::string_view text) {
  if (!screen.quiet) console_report_warning(screen, text);
}

void console_report_progress_line(TextScreen& screen, std::string_view stage, std::string_view text) {
  if (screen.quiet || screen.presenter.shows_screen || !screen.presenter.report_line) return;
  const std::int64_t now = steady_ns();
  // A skipped line is dropped, not saved for later. A different stage reports at once, even one
  // reported earlier, because only the latest stage is remembered.
  if (stage == screen.progress_stage && now - screen.last_progress_ns < kProgressIntervalNs) return;
  screen.progress_stage.assign(stage);
  screen.last_progress_ns = now;
  console_report_line(screen, text);
}

void console_flush(TextScreen& screen) {
  if (screen.full_screen) {
    draw_now(screen);
    return;
  }
  if (!screen.overlay_dirty) return;
  if (screen.presenter.draw_overlay) screen.presenter.draw_overlay(screen);
  // Clearing the marks makes each overlay row print once; a second flush with no new writes prints
  // nothing.
  screen.overlay_rows = {};
  screen.overlay_dirty = false;
}

void console_draw_if_due(TextScreen& screen) {
  // With the last draw finished at 1000 ms, a check at 1049 ms does nothing and one at 1050 ms
  // draws.
  if (steady_ns() - screen.last_draw_ns >= kDrawIntervalNs) draw_now(screen);
}

// --- inspection ---------------------------------------------------------

std::string screen_row_text(const TextScreen& screen, int row) {
  std::string out;
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::uint8_t c = video_char_at(screen, column, row);
    append_utf8(out, c == 0 ? U' ' : cp437_to_unicode(c));
  }
  return out;
}

std::string screen_row_cp437(const TextScreen& screen, int row) {
  std::string out;
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::uint8_t c = video_char_at(screen, column, row);
    out += static_cast<char>(c == 0 ? ' ' : c);
  }
  return out;
}

std::vector<std::string> screen_text_lines(const TextScreen& screen) {
  std::vector<std::string> lines;
  for (int row = 0; row < screen.height; ++row) lines.push_back(screen_row_text(screen, row));
  return lines;
}
