// Direct writes, boxes with their shadow, the cursor, and saving and
// restoring the user's screen, checked cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_screen.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::uint8_t cell_char(const TextScreen& s, std::uint32_t linear) { return s.memory[linear]; }

struct Recorder {
  int enters = 0;
  int leaves = 0;
};

Presenter counting(Recorder& r) {
  Presenter p;
  p.shows_screen = true;
  p.enter_full_screen = [&r] { ++r.enters; };
  p.leave_full_screen = [&r] { ++r.leaves; };
  return p;
}

}  // namespace

TEST(PutTextAt, WrapsPastColumn79AndKeepsEveryByte) {
  TextScreen screen;
  put_text_at(screen, 78, 0, "abc", 0x1F);
  EXPECT_EQ(video_char_at(screen, 78, 0), 'a');
  EXPECT_EQ(video_char_at(screen, 79, 0), 'b');
  EXPECT_EQ(video_char_at(screen, 0, 1), 'c');
  EXPECT_EQ(video_attr_at(screen, 0, 1), 0x1F);
  // Line characters and control bytes are stored as they are.
  put_text_at(screen, 10, 5, "\xC4\x03" "1", 0x1F);
  EXPECT_EQ(video_char_at(screen, 10, 5), 0xC4);
  EXPECT_EQ(video_attr_at(screen, 10, 5), 0x1F);
  EXPECT_EQ(video_char_at(screen, 11, 5), 0x03);
  EXPECT_EQ(video_char_at(screen, 12, 5), '1');
  EXPECT_EQ(screen.page_cursor[0], 0);  // direct writes leave the cursor alone
}

TEST(PutTextAt, NothingLandsOutsideVideoMemory) {
  TextScreen screen;
  screen.active_page = 7;
  screen.video_base = locate_video_memory(screen);
  ASSERT_EQ(screen.video_base.offset, 0x7000);
  // Row 24, column 79 of page 7 is the last cell but 49 of the 64 KB.
  put_text_at(screen, 79, 24, std::string(60, 'W'), 0x2F);
  EXPECT_EQ(cell_char(screen, 0xFF9E), 'W');
  EXPECT_EQ(cell_char(screen, 0xFFFE), 'W');
  EXPECT_EQ(screen.memory[0xFFFF], 0x2F);
  EXPECT_EQ(cell_char(screen, 0xFF9C), 0);

  TextScreen far;
  far.video_base = {0xB800, 0x7000};
  put_text_at(far, 0, 1000, "far past the end", 0x1F);
  for (std::uint8_t byte : far.memory) ASSERT_EQ(byte, 0);
  // Before B000:0000 nothing either; the text's tail that reaches the
  // memory is kept.
  far.video_base = {0xB000, 0};
  put_text_at(far, -3, 0, "abcd", 0x1F);
  EXPECT_EQ(far.memory[0], 'd');
  EXPECT_EQ(far.memory[1], 0x1F);
  EXPECT_EQ(far.memory[2], 0);
}

// In full screen text and boxes are stored a run at a time; at the ends of
// video memory they must clip, and text stop at a zero byte, exactly as
// the cell-by-cell writes after leaving full screen do.
TEST(PutTextAt, FullScreenRunsClipAsCellByCell) {
  struct Case {
    const char* name;
    VideoAddress base;
    int column;
    int row;
    std::string text;
  };
  const Case cases[] = {
      {"fits to the last byte", {0xB800, 0x7000}, 79, 24, std::string(49, 'W')},
      {"crosses the end", {0xB800, 0x7000}, 79, 24, std::string(50, 'W')},
      {"zero byte before the end", {0xB800, 0x7000}, 79, 24, "ab" + std::string(1, '\0') + std::string(60, 'c')},
      {"zero byte in a run inside", {0xB800, 0}, 10, 5, "ab" + std::string(1, '\0') + "cd"},
      {"before B000:0000", {0xB000, 0}, -3, 0, "abcd"},
      {"odd base", {0xB800, 0x7001}, 79, 24, std::string(49, 'o')},
      {"wraps past column 79", {0xB800, 0}, 78, 3, "wrap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen by_cell;
    TextScreen run;
    by_cell.video_base = run.video_base = c.base;
    run.full_screen = true;
    put_text_at(by_cell, c.column, c.row, c.text, 0x2F);
    put_text_at(run, c.column, c.row, c.text, 0x2F);
    EXPECT_TRUE(run.memory == by_cell.memory);
  }
  // Boxes over the end of the image, the shadow included.
  const VideoAddress ends[] = {{0xB800, 0x7000}, {0xB800, 0x7001}, {0xB000, 0}};
  for (const VideoAddress& base : ends) {
    TextScreen by_cell;
    TextScreen run;
    by_cell.video_base = run.video_base = base;
    run.full_screen = true;
    put_text_at(by_cell, 0, 24, std::string(80, 's'), 0x1F);
    put_text_at(run, 0, 24, std::string(80, 's'), 0x1F);
    draw_box(by_cell, 60, 22, 82, 26, 0x4E);
    draw_box(run, 60, 22, 82, 26, 0x4E);
    draw_box(by_cell, -2, -1, 5, 2, 0x4E);
    draw_box(run, -2, -1, 5, 2, 0x4E);
    EXPECT_TRUE(run.memory == by_cell.memory) << base.segment << ":" << base.offset;
  }
}

TEST(DrawBox, FramesFillsAndShadowsKeepingCharacters) {
  TextScreen screen;
  put_text_at(screen, 40, 15, "L", 0x1F);   // under the shadow row
  put_text_at(screen, 78, 14, "R", 0x1F);   // under the shadow column
  put_text_at(screen, 10, 13, "inside", 0x6B);
  draw_box(screen, 2, 12, 78, 15, 0x4E);

  EXPECT_EQ(screen_row_text(screen, 12), "  \u250C" + repeat("\u2500", 74) + "\u2510  ");
  EXPECT_EQ(screen_row_text(screen, 13), "  \u2502" + std::string(74, ' ') + "\u2502  ");
  EXPECT_EQ(screen_row_text(screen, 14), "  \u2514" + repeat("\u2500", 74) + "\u2518R ");
  EXPECT_EQ(screen_row_text(screen, 15), std::string(40, ' ') + "L" + std::string(39, ' '));
  for (int column = 2; column <= 77; ++column) {
    for (int row = 12; row <= 14; ++row) ASSERT_EQ(video_attr_at(screen, column, row), 0x4E);
  }
  // The shadow: column 78 of rows 13 to 15, row 15 from column 3 to 78.
  for (int row = 13; row <= 15; ++row) EXPECT_EQ(video_attr_at(screen, 78, row), 0x07) << row;
  for (int column = 3; column <= 78; ++column) EXPECT_EQ(video_attr_at(screen, column, 15), 0x07) << column;
  EXPECT_EQ(video_char_at(screen, 78, 14), 'R');
  EXPECT_EQ(video_char_at(screen, 40, 15), 'L');
  // Untouched around it.
  EXPECT_EQ(video_attr_at(screen, 78, 12), 0);
  EXPECT_EQ(video_attr_at(screen, 2, 15), 0);
  EXPECT_EQ(video_attr_at(screen, 79, 13), 0);
  for (int column = 0; column < 80; ++column) EXPECT_EQ(video_attr_at(screen, column, 16), 0);
}

// A box wider than the screen (its rows built off the stack) wraps as text
// does: its bottom-right corner lands 20 cells into the next row.
TEST(DrawBox, WiderThanTheScreenWrapsLikeText) {
  TextScreen screen;
  screen.full_screen = true;
  draw_box(screen, 0, 2, 100, 5, 0x4E);
  EXPECT_EQ(video_char_at(screen, 0, 4), 0xC0);
  EXPECT_EQ(video_char_at(screen, 79, 4), 0xC4);
  EXPECT_EQ(video_char_at(screen, 19, 5), 0xD9);
  EXPECT_EQ(video_attr_at(screen, 19, 5), 0x07);  // under the shadow row
  EXPECT_EQ(video_attr_at(screen, 19, 6), 0x07);
  EXPECT_EQ(video_attr_at(screen, 20, 6), 0x07);  // the shadow column's foot
  EXPECT_EQ(video_attr_at(screen, 21, 6), 0);
}

TEST(Cursor, HiddenBelowTheScreenOnTheActivePage) {
  TextScreen screen;
  screen.active_page = 1;
  hide_cursor(screen);
  EXPECT_EQ(screen.page_cursor[1], 0x1A00);
  EXPECT_EQ(get_cursor_position(screen), 0x1A00);
  set_cursor_position(screen, 0x0C05);  // always page 0
  EXPECT_EQ(screen.page_cursor[0], 0x0C05);
  EXPECT_EQ(get_cursor_position(screen), 0x1A00);
}

TEST(SaveScreen, MonochromeWritesGoToB000) {
  TextScreen screen;
  console_set_text_mode(screen, 7);
  SavedScreen saved;
  save_screen(screen, saved);
  EXPECT_EQ(screen.video_base.segment, 0xB000);
  put_text_at(screen, 1, 0, "m", 0x07);
  EXPECT_EQ(screen.memory[2], 'm');
  EXPECT_EQ(screen.memory[0x8002], 0);
}

TEST(SaveScreen, PageOneKeepsItsOffsetAfterModeThree) {
  TextScreen screen;
  screen.active_page = 1;
  SavedScreen saved;
  save_screen(screen, saved);
  EXPECT_EQ(screen.video_base.segment, 0xB800);
  EXPECT_EQ(screen.video_base.offset, 4096);
  EXPECT_EQ(console_text_info(screen).text_mode, 3);
  put_text_at(screen, 0, 0, "p", 0x1F);
  EXPECT_EQ(screen.memory[0x8000 + 4096], 'p');
  EXPECT_EQ(video_char_at(screen, 0, 0), 'p');  // the shown page
}

TEST(SaveScreen, FiftyRowsSavedAndRestoredInTheirMode) {
  Recorder r;
  TextScreen screen;
  screen.presenter = counting(r);
  console_set_text_mode(screen, 64);
  for (std::uint32_t i = 0; i < 8200; ++i) screen.memory[0x8000 + i] = static_cast<std::uint8_t>(i * 7 + 1);
  bios_set_cursor(screen, 0, 40, 12);
  SavedScreen saved;
  save_screen(screen, saved);
  EXPECT_EQ(saved.text_mode, 64);
  EXPECT_EQ(saved.height, 50);
  EXPECT_EQ(saved.size, 8000);
  EXPECT_EQ(saved.cursor, (40 << 8) | 12);
  EXPECT_EQ(console_text_info(screen).height, 25);
  EXPECT_TRUE(screen.full_screen);
  EXPECT_EQ(r.enters, 1);

  draw_title_band(screen);
  for (std::uint32_t i = 0; i < 8200; ++i) screen.memory[0x8000 + i] = 0xEE;
  restore_screen(screen, saved);
  EXPECT_EQ(console_text_info(screen).text_mode, 64);
  EXPECT_EQ(console_text_info(screen).height, 50);
  for (std::uint32_t i = 0; i < 8000; ++i) ASSERT_EQ(screen.memory[0x8000 + i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
  EXPECT_EQ(screen.memory[0x8000 + 8000], 0xEE);
  EXPECT_EQ(screen.page_cursor[0], (40 << 8) | 12);
  EXPECT_FALSE(screen.full_screen);
  EXPECT_EQ(r.leaves, 1);

  // A second restore gives the same screen back once more.
  put_text_at(screen, 0, 0, "over", 0x4E);
  restore_screen(screen, saved);
  EXPECT_EQ(screen.memory[0x8000], 1);
  EXPECT_EQ(r.leaves, 1);
  EXPECT_FALSE(screen.overlay_dirty);
}

TEST(RestoreScreen, WithoutACopyClearsInTheSavedMode) {
  TextScreen screen;
  screen.memory.fill(0x55);
  SavedScreen saved;
  saved.text_mode = 64;
  saved.height = 50;
  saved.has_copy = false;
  console_set_attribute(screen, 0x07);
  restore_screen(screen, saved);
  EXPECT_EQ(console_text_info(screen).height, 50);
  for (int row = 0; row < 50; ++row) {
    for (int column = 0; column < 80; ++column) {
      const std::uint32_t at = 0x8000 + static_cast<std::uint32_t>(row * 160 + column * 2);
      ASSERT_EQ(screen.memory[at], ' ');
      ASSERT_EQ(screen.memory[at + 1], 0x07);
    }
  }
  EXPECT_EQ(screen.page_cursor[0], 0);
}

TEST(RestoreScreen, BoxesDrawnAfterwardsLieOverTheUserScreen) {
  TextScreen screen;
  SavedScreen saved;
  save_screen(screen, saved);
  draw_title_band(screen);
  restore_screen(screen, saved);
  std::string message = "Closing";
  show_error(screen, message);
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(screen.overlay_rows[static_cast<std::size_t>(row)], row >= 14 && row <= 17) << row;
  }
  EXPECT_EQ(screen_row_text(screen, 0), std::string(80, ' '));
}
