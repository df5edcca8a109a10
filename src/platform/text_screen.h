// The emulated PC text screen: 64 KB of text video memory at segments B000
// and B800 (8 pages of 80x25 cells, 2 bytes a cell: character, attribute),
// a video-BIOS stand-in (mode, active page, a cursor per page) and a
// console-library stand-in (text mode, current attribute, cursor writes,
// keys). The program draws into this model only; a presenter shows the
// active page on a real terminal, or, without one, the program's messages
// become plain lines on standard error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VideoAddress {
  std::uint16_t segment = 0xB800;
  std::uint16_t offset = 0;
};

struct TextScreen;

// What shows the model to a person. A headless presenter draws nothing and
// writes report lines to standard error; tests use a recording one.
struct Presenter {
  std::function<void()> enter_full_screen;               // save the user's terminal
  std::function<void()> leave_full_screen;               // give it back
  std::function<void(const TextScreen&)> draw;           // show the active page now
  std::function<void(const TextScreen&)> draw_overlay;   // after leaving: print what was drawn over the user's screen
  std::function<void(const std::string& line)> report_line;  // headless record of a shown message
  bool shows_screen = false;                             // a terminal is attached
};

// Next key byte (0..255); an extended key is 0 then its scan code. -1 when
// no more keys can come (end of piped input, hang-up, Ctrl-C).
using KeySource = std::function<int()>;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct TextScreen {
  // Linear image from B000:0000; B800:0000 is byte 0x8000.
  std::array<std::uint8_t, 0x10000> memory{};

  // Video BIOS.
  std::uint8_t video_mode = 3;
  std::uint8_t active_page = 0;
  std::array<std::uint16_t, 8> page_cursor{};  // row << 8 | column

  // Console library.
  std::uint8_t text_mode = 3;
  std::uint8_t width = 80;
  std::uint8_t height = 25;
  std::uint8_t attribute = 0x07;

  // Where direct writes go: set once by locate_video_memory.
  VideoAddress video_base{};

  Presenter presenter;
  KeySource keys;
  bool full_screen = false;        // between enter and leave
  bool quiet = false;              // headless: report warnings and errors only
  bool overlay_dirty = false;      // drawn on since leaving full screen
  std::uint64_t draws_requested = 0;   // console_changed calls, all told
  std::uint32_t changes_since_draw = 0;
  std::int64_t last_draw_ns = 0;   // bounded redraw rate (steady clock)
  std::array<bool, kScreenRows> overlay_rows{};  // rows written after leaving
  // The last progress line reported headless: its stage and when.
  std::string progress_stage;
  std::int64_t last_progress_ns = 0;
};

// --- video memory -------------------------------------------------------
// Stores one cell `byte_offset` bytes past `address` (row * 160 + column * 2
// for direct writes); a cell outside the 64 KB is dropped, never written.
void video_store_cell(TextScreen& screen, VideoAddress address, std::int64_t byte_offset,
                      std::uint8_t character, std::uint8_t attribute);
// Where a run of `count` cells from `byte_offset` past `address` on can be
// stored directly: in full screen and wholly inside the 64 KB. Null when
// the cells must go one by one, each clipped on its own (and, after
// leaving full screen, its row marked for the overlay). Inline, since the
// status screen writes a few cells for every listed file.
inline std::uint8_t* video_run_start(TextScreen& screen, VideoAddress address, std::int64_t byte_offset,
                                     std::size_t count) {
  constexpr std::int64_t kMemorySize = 0x10000;
  const std::int64_t linear =
      static_cast<std::int64_t>(address.segment) * 16 + address.offset - 0xB0000 + byte_offset;
  if (!screen.full_screen || linear < 0 || count > static_cast<std::size_t>(kMemorySize) ||
      linear + 2 * static_cast<std::int64_t>(count) > kMemorySize) {
    return nullptr;
  }
  return screen.memory.data() + linear;
}
// The cells of a run one by one through video_store_cell.
void video_store_run_by_cell(TextScreen& screen, VideoAddress address, std::int64_t byte_offset,
                             const std::uint8_t* characters, std::size_t count, std::uint8_t attribute);
// Stores `count` cells, characters[i] with `attribute`, from `byte_offset`
// on, one after the other; each cell that falls outside the 64 KB is
// dropped as by video_store_cell, and the rest are kept.
inline void video_store_run(TextScreen& screen, VideoAddress address, std::int64_t byte_offset,
                            const std::uint8_t* characters, std::size_t count, std::uint8_t attribute) {
  std::uint8_t* cell = video_run_start(screen, address, byte_offset, count);
  if (cell == nullptr) {
    video_store_run_by_cell(screen, address, byte_offset, characters, count, attribute);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    cell[2 * i] = characters[i];
    cell[2 * i + 1] = attribute;
  }
}

std::uint8_t video_char_at(const TextScreen& screen, int column, int row);  // active page
std::uint8_t video_attr_at(const TextScreen& screen, int column, int row);
// Byte offset in `memory` of the first cell of the active page.
std::uint32_t active_page_origin(const TextScreen& screen);

// --- video BIOS ---------------------------------------------------------
struct VideoModeInfo {
  std::uint8_t mode;
  std::uint8_t page;
};
inline VideoModeInfo bios_get_video_mode(const TextScreen& screen) { return {screen.video_mode, screen.active_page}; }
inline void bios_set_cursor(TextScreen& screen, std::uint8_t page, std::uint8_t row, std::uint8_t column) {
  screen.page_cursor[page & 7] = static_cast<std::uint16_t>((row << 8) | column);
}
inline std::uint16_t bios_get_cursor(const TextScreen& screen, std::uint8_t page) {
  return screen.page_cursor[page & 7];
}

// --- console library ----------------------------------------------------
struct ConsoleInfo {
  std::uint8_t text_mode;
  std::uint8_t width;
  std::uint8_t height;
};
ConsoleInfo console_text_info(const TextScreen& screen);
// Mode 3 (and any colour mode) means 80x25, 7 means monochrome 80x25,
// 64 (C4350) means 80x50.
void console_set_text_mode(TextScreen& screen, std::uint8_t mode);
inline void console_set_attribute(TextScreen& screen, std::uint8_t attribute) { screen.attribute = attribute; }
void console_clear_screen(TextScreen& screen);        // current attribute, cursor home
void console_clear_to_eol(TextScreen& screen);
// 0-based.
inline void console_goto(TextScreen& screen, int column, int row) {
  screen.page_cursor[screen.active_page & 7] = static_cast<std::uint16_t>(((row & 0xFF) << 8) | (column & 0xFF));
}
inline int console_cursor_column(const TextScreen& screen) { return screen.page_cursor[screen.active_page & 7] & 0xFF; }
inline int console_cursor_row(const TextScreen& screen) { return screen.page_cursor[screen.active_page & 7] >> 8; }
// Writes at the cursor in the current attribute and advances; '\b' moves one
// cell left, '\r' to column 0, '\n' one row down; the screen scrolls at the bottom.
void console_put_char(TextScreen& screen, std::uint8_t character);
void console_write(TextScreen& screen, std::string_view text);
int console_get_key(TextScreen& screen);               // draws first; -1 as KeySource
void console_enter_full_screen(TextScreen& screen);
void console_leave_full_screen(TextScreen& screen);
// A message the program shows: one plain line on stderr when headless,
// unless the run is quiet.
void console_report_line(TextScreen& screen, std::string_view text);
// A warning or an error the program shows: reported headless as
// console_report_line does, quiet or not.
void console_report_warning(TextScreen& screen, std::string_view text);
// A progress message (one of many of the same stage, such as a line per
// directory): reported headless as console_report_line does, but for each
// stage only its first line and then one a second, so a board of ten
// thousand directories leaves a readable record.
void console_report_progress_line(TextScreen& screen, std::string_view stage, std::string_view text);
// Redraws now (before key reads and at the end).
void console_flush(TextScreen& screen);
// Redraws when the bounded interval has passed since the last draw.
void console_draw_if_due(TextScreen& screen);
// Called by every write: redraws when the bounded interval has passed. The
// clock is read only on the first change after a draw and then on every
// 16th, which keeps a write that costs a few nanoseconds that cheap.
inline void console_changed(TextScreen& screen) {
  ++screen.draws_requested;
  if (!screen.full_screen || !screen.presenter.draw) return;
  const std::uint32_t changes = ++screen.changes_since_draw;
  if (changes == 1 || changes % 16 == 0) console_draw_if_due(screen);
}


// --- presenters ---------------------------------------------------------
// The ncursesw presenter and its keys: make_terminal_session (terminal_presenter.h).
// No terminal: nothing drawn, report lines go to `sink` (stderr when null).
Presenter make_headless_presenter(std::function<void(const std::string&)> sink = nullptr);

// --- inspection ---------------------------------------------------------
// The active page as `height` lines of 80 characters, code page 437 shown as
// UTF-8 (a zero cell shows as a blank, as on the PC).
std::vector<std::string> screen_text_lines(const TextScreen& screen);
// One row as UTF-8. A frame or block character takes 2-3 bytes there, so
// byte positions are columns only on rows of plain ASCII; find columns with
// screen_row_cp437.
std::string screen_row_text(const TextScreen& screen, int row);
// One row as its 80 code page 437 bytes: byte n is column n (a zero cell is
// a blank).
std::string screen_row_cp437(const TextScreen& screen, int row);
