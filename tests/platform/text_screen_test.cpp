// The emulated screen: clipped video memory, the console's cursor writes,
// the redraw rate, the report lines of a headless run, code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_presenter.h"
#include "platform/text_screen.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

// Counts the presenter callbacks a screen makes and keeps its report lines, so a test can check
// when the screen draws without a terminal.
struct Recorder {
  int draws = 0;
  int overlays = 0;
  int enters = 0;
  int leaves = 0;
  std::vector<std::string> lines;
};

// The lambdas hold r by reference, so the Recorder must outlive every screen given this presenter;
// the tests declare it before the screen for that reason. shows_screen decides whether report
// lines go out: with true, console_report_line leaves report_line uncalled.
Presenter recording_presenter(Recorder& r, bool shows_screen) {
  Presenter p;
  p.shows_screen = shows_screen;
  p.enter_full_screen = [&r] { ++r.enters; };
  p.leave_full_screen = [&r] { ++r.leaves; };
  p.draw = [&r](const TextScreen&) { ++r.draws; };
  p.draw_overlay = [&r](const TextScreen&) { ++r.overlays; };
  p.report_line = [&r](const std::string& line) { r.lines.push_back(line); };
  return p;
}

}  // namespace

TEST(VideoMemory, CellsOutsideTheSixtyFourKilobytesAreDropped) {
  TextScreen screen;
  // A fill that none of the stores below writes, so that any byte touched by mistake shows up in
  // the count at the end.
  screen.memory.fill(0xAA);
  // Last cell of the image, then one half past the end, then far past it.
  video_store_cell(screen, {0xB800, 0x7000}, 0x0FFE, 'A', 0x1F);
  // The image begins at segment 0xB000, so 0xB800:0x7000 plus 0x0FFE is 0x8000 + 0x7000 + 0x0FFE =
  // 0xFFFE, the last cell. One byte further the character would fit at 0xFFFF but its attribute
  // would not, and the whole cell must be dropped: a half store would replace the 0x1F checked
  // below.
  video_store_cell(screen, {0xB800, 0x7000}, 0x0FFF, 'B', 0x1F);
  video_store_cell(screen, {0xB800, 0x7000}, 0x1000, 'C', 0x1F);
  video_store_cell(screen, {0xFFFF, 0xFFFF}, 0, 'D', 0x1F);
  // These two lie before the image, by two bytes and by a whole 64 KB. The position has to be
  // worked out signed or wide enough that it can't wrap round to a valid index.
  video_store_cell(screen, {0xB000, 0}, -2, 'E', 0x1F);
  video_store_cell(screen, {0xA000, 0}, 0, 'F', 0x1F);
  EXPECT_EQ(screen.memory[0xFFFE], 'A');
  EXPECT_EQ(screen.memory[0xFFFF], 0x1F);
  std::size_t changed = 0;
  // Exactly two bytes may differ, the character and attribute of 'A'; this is what proves that the
  // five other stores wrote nothing anywhere.
  for (std::uint8_t byte : screen.memory) changed += byte != 0xAA;
  EXPECT_EQ(changed, 2u);
}

// A run is stored in one piece when it lies wholly inside the image in full
// screen; it must land exactly as its cells stored one by one would, at the
// ends of the 64 KB too, and mark the same overlay rows after leaving.
TEST(VideoMemory, RunsLandAsTheirCellsOneByOne) {
  struct Case {
    const char* name;
    VideoAddress address;
    std::int64_t offset;
    std::size_t count;
  };
  // Offsets count bytes and a cell takes two. With 49 cells from 0x0FFE - 96 the last one starts
  // at 0x0FFE and ends on byte 0xFFFF; a 50th would start at 0x10000. From -6, cells 0 to 2 fall
  // before the image and cells 3 and 4 land at 0 and 2. From 4092, two cells fall in the first
  // page's 4096 bytes and four in the next page.
  const Case cases[] = {
      {"ends on the last byte", {0xB800, 0x7000}, 0x0FFE - 2 * 48, 49},
      {"one cell past the end", {0xB800, 0x7000}, 0x0FFE - 2 * 48, 50},
      {"odd start, last cell half outside", {0xB800, 0x7001}, 0x0FFE - 2 * 48, 49},
      {"starts before the image", {0xB000, 0}, -6, 5},
      {"far past the end", {0xB800, 0}, 0x20000, 3},
      {"empty", {0xB800, 0}, 0, 0},
      {"a row on the shown page", {0xB800, 0}, 24 * 160, 80},
      {"across two pages", {0xB800, 0}, 4096 - 4, 6},
  };
  // Must hold at least as many characters as the largest count above, which is 80, since both ways
  // of storing read count entries from it.
  std::vector<std::uint8_t> characters(80);
  for (std::size_t i = 0; i < characters.size(); ++i) characters[i] = static_cast<std::uint8_t>('A' + i % 26);
  for (const bool full_screen : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (full_screen ? ", full screen" : ", after leaving"));
      TextScreen by_cell;
      TextScreen run;
      by_cell.memory.fill(0xAA);
      run.memory.fill(0xAA);
      // In full screen a store marks no overlay rows, after leaving it does, so both states are
      // run: the run store has to match the single cells in its marks as well as in memory.
      by_cell.full_screen = run.full_screen = full_screen;
      for (std::size_t i = 0; i < c.count; ++i) {
        video_store_cell(by_cell, c.address, c.offset + 2 * static_cast<std::int64_t>(i), characters[i], 0x1F);
      }
      video_store_run(run, c.address, c.offset, characters.data(), c.count, 0x1F);
      EXPECT_TRUE(run.memory == by_cell.memory);
      EXPECT_EQ(run.overlay_rows, by_cell.overlay_rows);
      EXPECT_EQ(run.overlay_dirty, by_cell.overlay_dirty);
    }
  }
}

TEST(VideoMemory, SegmentAndOffsetMeetInOneImage) {
  TextScreen screen;
  // The segment adds 0x8000 and the address offset 0x1000, the length of one page, so the cell
  // belongs to page 1. The remaining 164 is one row of 160 bytes plus two cells: column 2, row 1.
  video_store_cell(screen, {0xB800, 0x1000}, 160 + 4, 'x', 0x4E);
  EXPECT_EQ(screen.memory[0x8000 + 0x1000 + 164], 'x');
  screen.active_page = 1;
  EXPECT_EQ(video_char_at(screen, 2, 1), 'x');
  EXPECT_EQ(video_attr_at(screen, 2, 1), 0x4E);
  // In mode 7 the shown page is read from the start of the image, segment 0xB000, and not from
  // 0x8000 into it as in the colour modes.
  screen.video_mode = 7;
  screen.active_page = 0;
  video_store_cell(screen, {0xB000, 0}, 0, 'm', 0x07);
  EXPECT_EQ(screen.memory[0], 'm');
  EXPECT_EQ(video_char_at(screen, 0, 0), 'm');
}

TEST(Console, WritesAdvanceWrapScrollAndBackUp) {
  TextScreen screen;
  console_set_attribute(screen, 0x1E);
  // Two columns are left on the row, so 'a' and 'b' fill it and 'c' wraps to column 0 of the next
  // row, leaving the cursor at column 1 for the backspace below.
  console_goto(screen, 78, 0);
  console_write(screen, "abc");
  EXPECT_EQ(video_char_at(screen, 78, 0), 'a');
  EXPECT_EQ(video_char_at(screen, 79, 0), 'b');
  EXPECT_EQ(video_char_at(screen, 0, 1), 'c');
  EXPECT_EQ(video_attr_at(screen, 0, 1), 0x1E);
  console_write(screen, "\bZ\rQ");
  EXPECT_EQ(screen_row_text(screen, 1).substr(0, 3), "Q  ");  // Z overwrote c, Q overwrote Z
  EXPECT_EQ(console_cursor_column(screen), 1);

  // A line feed on the last row scrolls everything up one row.
  console_goto(screen, 0, 24);
  console_write(screen, "last\n");
  EXPECT_EQ(screen_row_text(screen, 23).substr(0, 4), "last");
  // The Q written on row 1 is now on row 0, which shows that the whole screen moved and not just
  // the bottom rows. The row that comes in at the bottom takes the current attribute.
  EXPECT_EQ(screen_row_text(screen, 0).substr(0, 3), "Q  ");
  EXPECT_EQ(console_cursor_row(screen), 24);
  EXPECT_EQ(video_attr_at(screen, 10, 24), 0x1E);
}

TEST(Console, ClearsUseTheCurrentAttributeOnTheActivePage) {
  TextScreen screen;
  screen.active_page = 2;
  console_set_attribute(screen, 0x10);
  console_clear_screen(screen);
  EXPECT_EQ(screen.page_cursor[2], 0);
  EXPECT_EQ(screen.memory[0x8000 + 2 * 4096 + 1], 0x10);
  // A screen takes 80 * 25 * 2 = 4000 bytes of a 4096-byte page: 3999 is the last cell's
  // attribute, and 4001 is the first attribute beyond what the clear may touch.
  EXPECT_EQ(screen.memory[0x8000 + 2 * 4096 + 3999], 0x10);
  EXPECT_EQ(screen.memory[0x8000 + 2 * 4096 + 4001], 0x00);  // the next page is untouched
  EXPECT_EQ(screen.memory[0x8001], 0x00);
  console_goto(screen, 40, 3);
  console_set_attribute(screen, 0x71);
  // Clears from the cursor's own column to column 79. Column 39 and the next row keep the 0x10 of
  // the earlier clear, so the edges are checked on both sides.
  console_clear_to_eol(screen);
  EXPECT_EQ(video_attr_at(screen, 39, 3), 0x10);
  EXPECT_EQ(video_attr_at(screen, 40, 3), 0x71);
  EXPECT_EQ(video_attr_at(screen, 79, 3), 0x71);
  EXPECT_EQ(video_attr_at(screen, 0, 4), 0x10);
}

TEST(Console, TextModesGiveTheirGeometry) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t height;
    std::uint8_t video_mode;
  };
  // Mode 64 is the case where the two answers part: the console reports 64 with 50 rows, while the
  // BIOS call still reports video mode 3.
  for (const Case& c : {Case{3, 25, 3}, Case{1, 25, 1}, Case{64, 50, 3}, Case{7, 25, 7}}) {
    TextScreen screen;
    console_set_text_mode(screen, c.mode);
    EXPECT_EQ(console_text_info(screen).text_mode, c.mode);
    EXPECT_EQ(console_text_info(screen).width, 80);
    EXPECT_EQ(console_text_info(screen).height, c.height);
    EXPECT_EQ(bios_get_video_mode(screen).mode, c.video_mode);
  }
}

TEST(Console, KeysDrawFirstAndEndWithMinusOne) {
  Recorder r;
  TextScreen screen;
  screen.presenter = recording_presenter(r, true);
  console_enter_full_screen(screen);
  const int draws_after_enter = r.draws;
  // The length is given because the text holds a zero byte. Zero is a key like any other here, and
  // only -1 means the end, which is why the script below returns its bytes as unsigned.
  std::string script("y\0K", 3);
  screen.keys = [&script]() -> int {
    if (script.empty()) return -1;
    const int key = static_cast<unsigned char>(script.front());
    script.erase(script.begin());
    return key;
  };
  EXPECT_EQ(console_get_key(screen), 'y');
  // Waiting for a key brings the screen up to date first, so that a prompt is visible before the
  // program blocks on its answer.
  EXPECT_EQ(r.draws, draws_after_enter + 1);
  EXPECT_EQ(console_get_key(screen), 0);
  EXPECT_EQ(console_get_key(screen), 'K');
  EXPECT_EQ(console_get_key(screen), -1);
  // With no key source at all the answer is the same -1, so callers need only one test for the end
  // of input.
  screen.keys = nullptr;
  EXPECT_EQ(console_get_key(screen), -1);
}

TEST(Presenter, ThousandsOfWritesCostABoundedNumberOfDraws) {
  Recorder r;
  TextScreen screen;
  screen.presenter = recording_presenter(r, true);
  console_enter_full_screen(screen);
  for (int i = 0; i < 200000; ++i) {
    console_goto(screen, i % 70, 5);
    console_put_char(screen, static_cast<std::uint8_t>('0' + i % 10));
  }
  // 200,000 changes in well under a second: a few draws at the 50 ms rate.
  EXPECT_GE(r.draws, 1);
  // At one draw per 50 ms, 60 draws stand for about three seconds, which leaves room for a slow
  // machine while still failing if draws followed the number of writes.
  EXPECT_LT(r.draws, 60);
  const int before = r.draws;
  // A flush draws at once, whatever the rate limit says; otherwise the last changes before a pause
  // could stay unseen.
  console_flush(screen);
  EXPECT_EQ(r.draws, before + 1);
}

TEST(Presenter, WritesAfterLeavingArePrintedOverTheUserScreen) {
  Recorder r;
  TextScreen screen;
  screen.presenter = recording_presenter(r, true);
  console_enter_full_screen(screen);
  video_store_cell(screen, {0xB800, 0}, 3 * 160, 'a', 0x1F);
  EXPECT_FALSE(screen.overlay_dirty);
  console_leave_full_screen(screen);
  EXPECT_EQ(r.enters, 1);
  EXPECT_EQ(r.leaves, 1);
  console_leave_full_screen(screen);  // a second leave is no second give-back
  EXPECT_EQ(r.leaves, 1);

  const int draws = r.draws;
  // 13 * 160 + 12 is row 13, column 6. The store after it, at 4800, is past the 4096 bytes of page
  // 0, so it must mark no row: there is no row 30 to mark, and the cell belongs to another page.
  video_store_cell(screen, {0xB800, 0}, 13 * 160 + 12, 'E', 0x4E);
  video_store_cell(screen, {0xB800, 0}, 30 * 160, 'x', 0x4E);  // off the shown page
  EXPECT_TRUE(screen.overlay_dirty);
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(screen.overlay_rows[static_cast<std::size_t>(row)], row == 13) << row;
  }
  console_changed(screen);
  EXPECT_EQ(r.draws, draws);  // no full-screen draws once left
  // After leaving, a flush is what prints the overlay, and it clears the dirty flag as it does so.
  // The second flush therefore prints nothing; without that the same boxes would appear twice on
  // the user's screen.
  console_flush(screen);
  EXPECT_EQ(r.overlays, 1);
  EXPECT_FALSE(screen.overlay_dirty);
  console_flush(screen);
  EXPECT_EQ(r.overlays, 1);
}

TEST(Presenter, OverlayRowsPrintInColourUpToTheLastDrawnCell) {
  TextScreen screen;
  const std::uint32_t row = 0x8000 + 13 * 160;
  screen.memory[row + 4] = 0xDA;
  screen.memory[row + 5] = 0x4E;
  screen.memory[row + 6] = 'O';
  screen.memory[row + 7] = 0x4E;
  // Only the attribute is set and the character stays zero, yet the cell counts as drawn and
  // prints as a coloured space. The cells after it are wholly zero and end the line.
  screen.memory[row + 9] = 0x07;  // a shadow over a blank cell
  // The two untouched cells at the left print as plain spaces, and neighbours with the same
  // attribute share one colour sequence. Without UTF-8 the corner glyph falls back to '+'.
  EXPECT_EQ(overlay_row_text(screen, 13, true), "  \x1b[0;93;41m\xE2\x94\x8CO\x1b[0;37;40m \x1b[0m\r\n");
  EXPECT_EQ(overlay_row_text(screen, 13, false), "  \x1b[0;93;41m+O\x1b[0;37;40m \x1b[0m\r\n");
  EXPECT_EQ(overlay_row_text(screen, 12, true), "\r\n");
  // The low four bits are the text colour and the next ones the background, and the PC numbers
  // blue 1 and red 4 where ANSI has them the other way round. So 0x1F gives bright white, 97, on
  // blue, 44; 0x6B gives bright cyan, 96, on brown, 43.
  EXPECT_EQ(ansi_colour_of(0x1F), "\x1b[0;97;44m");
  EXPECT_EQ(ansi_colour_of(0x6B), "\x1b[0;96;43m");
}

namespace {

// The printed lines of an overlay without their colour sequences.
std::vector<std::string> visible_lines(const std::string& overlay) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < overlay.size(); ++i) {
    if (overlay[i] == '\x1b') {
      // Leaves i on the closing 'm' and lets the loop step past it, which relies on each escape
      // sequence in an overlay being a colour sequence.
      i = overlay.find('m', i);
      continue;
    }
    if (overlay[i] == '\r') continue;
    if (overlay[i] == '\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += overlay[i];
  }
  return lines;
}

}  // namespace

// The closing boxes printed over the user's screen fit a narrow window: the
// margins, frame lines and padding give way, the text and the corners stay;
// a text wider than the window is printed plainly rather than wrapped.
TEST(Presenter, OverlayFitsTheWindow) {
  TextScreen screen;
  const std::string line = "PALIX! v2.2  Elapsed Time: 3 seconds.";
  draw_box(screen, 2, 12, 78, 15, 0x4E);
  put_text_at(screen, 6, 13, center_72(line), 0x4E);
  // The screen starts outside full screen, the state in which stores mark overlay rows.
  ASSERT_FALSE(screen.full_screen);

  const std::vector<std::string> wide = visible_lines(overlay_text(screen, 80, false));
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[1].size(), 79u);  // column 78 holds the shadow
  // The text is 37 characters long, so a window of 45 still has 8 columns for the frame and its
  // padding, while the 30 tried further down can't hold even the text.
  for (const int window : {60, 45}) {
    SCOPED_TRACE(window);
    const std::vector<std::string> narrow = visible_lines(overlay_text(screen, window, false));
    ASSERT_EQ(narrow.size(), 4u);
    for (const std::string& row : narrow) EXPECT_LE(row.size(), static_cast<std::size_t>(window)) << row;
    EXPECT_EQ(narrow[0].back(), '+');
    EXPECT_NE(narrow[0].find("+-"), std::string::npos);
    EXPECT_NE(narrow[1].find("| "), std::string::npos);
    EXPECT_NE(narrow[1].find(line), std::string::npos) << narrow[1];
    // At least one space must stay between the text and the right frame line, as the check for "|
    // " asks on the left.
    EXPECT_EQ(narrow[1][narrow[1].find_last_of('|') - 1], ' ') << narrow[1];
  }
  const std::vector<std::string> tiny = visible_lines(overlay_text(screen, 30, false));
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_EQ(tiny[0], line);
}

TEST(Presenter, SmallWindowNotice) {
  EXPECT_EQ(small_window_notice(60, 20), "PALIX needs 80x25 (window is 60x20); the run goes on.");
  // The notice is cut at the window's width, here 20 characters, so that it can't wrap in the very
  // window it complains about.
  EXPECT_EQ(small_window_notice(20, 5), "PALIX needs 80x25 (w");
}

TEST(Presenter, ReportLinesOnlyWithoutATerminalAndWithoutPadding) {
  std::vector<std::string> lines;
  TextScreen screen;
  screen.presenter = make_headless_presenter([&lines](const std::string& line) { lines.push_back(line); });
  console_report_line(screen, "Compiling list of files in Games     ");
  EXPECT_EQ(lines, std::vector<std::string>{"Compiling list of files in Games"});

  Recorder r;
  screen.presenter = recording_presenter(r, true);
  console_report_line(screen, "not a line on a terminal");
  EXPECT_TRUE(r.lines.empty());
}

// A directory a line would flood a nightly log: each stage reports its
// first progress line and then at most one a second, while every other
// message still comes through whole.
TEST(Presenter, ProgressLinesAtABoundedRate) {
  std::vector<std::string> lines;
  TextScreen screen;
  screen.presenter = make_headless_presenter([&lines](const std::string& line) { lines.push_back(line); });
  // The loop has to finish within a second for a single line to come out; the Compiling loop then
  // reports at once because each stage has its own limit.
  for (int i = 0; i < 10000; ++i) {
    console_report_progress_line(screen, "Searching", "Searching for top downloads in Area " + std::to_string(i));
  }
  console_report_line(screen, "PALIX! could not read DATA\\AREA7.DIR!");
  for (int i = 0; i < 10000; ++i) {
    console_report_progress_line(screen, "Compiling", "Compiling list of files in Area " + std::to_string(i) + "   ");
  }
  const std::vector<std::string> expected = {"Searching for top downloads in Area 0",
                                             "PALIX! could not read DATA\\AREA7.DIR!",
                                             "Compiling list of files in Area 0"};
  EXPECT_EQ(lines, expected);
}

TEST(Cp437, ShowsThePcGlyphs) {
  EXPECT_EQ(cp437_to_utf8("A\x01\x0F\x7F"), "A\u263A\u263C\u2302");
  EXPECT_EQ(cp437_to_utf8("\x80\x9B\xB0\xC4\xDA\xDB\xE1\xFE\xFF"), "\u00C7\u00A2\u2591\u2500\u250C\u2588\u00DF\u25A0\u00A0");
  // Runs of plain ASCII between other bytes: as each byte's glyph.
  std::string all;
  std::string one_by_one;
  // The second round puts 0xFF directly before 0x00, a join a single pass would not contain.
  for (int round = 0; round < 2; ++round) {
    for (int byte = 0; byte < 256; ++byte) {
      all += static_cast<char>(byte);
      append_utf8(one_by_one, cp437_to_unicode(static_cast<std::uint8_t>(byte)));
    }
  }
  EXPECT_EQ(cp437_to_utf8(all), one_by_one);
  EXPECT_EQ(cp437_to_utf8(std::string_view("x\0y", 3)), std::string("x\0y", 3));
  std::string four;
  // No code page 437 glyph needs four bytes in UTF-8, so that length is checked here on its own.
  append_utf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
  // Every byte has its own glyph.
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      ASSERT_NE(cp437_to_unicode(static_cast<std::uint8_t>(a)), cp437_to_unicode(static_cast<std::uint8_t>(b)));
    }
  }
}

// Board texts that should be UTF-8 but hold raw code page 437 bytes: the
// valid sequences stay, each stray byte becomes its glyph, and back to code
// page 437 the bytes are what they were.
TEST(Cp437, MixedTextReadsAsUtf8AndBack) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"ascii", "Games & Fun", "Games & Fun", "Games & Fun"},
      {"valid utf-8", "Caf\xC3\xA9 \xE2\x94\x80", "Caf\u00E9 \u2500", "Caf\x82 \xC4"},
      {"raw cp437", "Spiele f\x81r \x84lle \xDB", "Spiele f\u00FCr \u00E4lle \u2588", "Spiele f\x81r \x84lle \xDB"},
      {"both in one", "\xC3\xA9\x82", "\u00E9\u00E9", "\x82\x82"},
      {"sequence cut short", "a\xE2\x94", "a\u0393\u00F6", "a\xE2\x94"},
      {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80", "\u2514\u00BB\u03C6\u00E1\u00C7", "\xC0\xAF\xED\xA0\x80"},
      {"not in the code page", "\xE2\x82\xAC 5", "\u20AC 5", "? 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(utf8_from_mixed_cp437(c.bytes), c.utf8);
    // Not always the input again: in "both in one" the two-byte é and the raw 0x82 both come back
    // as 0x82, and a character without a byte in the code page becomes '?'.
    EXPECT_EQ(utf8_to_cp437(utf8_from_mixed_cp437(c.bytes)), c.cp437);
  }
  // Called directly, utf8_to_cp437 expects UTF-8, so a stray byte is lost as '?'. Mixed text has
  // to pass through utf8_from_mixed_cp437 first.
  EXPECT_EQ(utf8_to_cp437("\xFF"), "?");
}

TEST(Inspection, RowsDumpTheActivePageAsUtf8) {
  TextScreen screen;
  screen.memory[0x8000 + 160] = 0xC4;
  screen.memory[0x8000 + 162] = 'k';
  const std::vector<std::string> lines = screen_text_lines(screen);
  ASSERT_EQ(lines.size(), 25u);
  // 80 columns but 82 bytes, as the line glyph takes three in UTF-8. Cells never written hold zero
  // and are dumped as spaces, so each row keeps its full width.
  EXPECT_EQ(lines[1], "\u2500k" + std::string(78, ' '));
  EXPECT_EQ(lines[0], std::string(80, ' '));
  EXPECT_EQ(screen_row_cp437(screen, 1), "\xC4k" + std::string(78, ' '));
}
