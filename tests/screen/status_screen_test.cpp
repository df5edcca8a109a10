// The status screen's layout, its messages (with the report lines of a
// headless run), the centring, and the progress bar step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_screen.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

// Collects in `lines` what the headless presenter reports. The callback captures `this`, so an
// instance has to stay where it was constructed; a copied one would go on appending to the
// original's `lines`.
struct HeadlessScreen {
  TextScreen screen;
  std::vector<std::string> lines;
  HeadlessScreen() {
    screen.presenter = make_headless_presenter([this](const std::string& line) { lines.push_back(line); });
  }
};

// The bar's 71 cells, columns 4 to 74 of row 20, as characters and attributes.
std::string bar_chars(const TextScreen& s) {
  // One raw CP437 byte per cell, not UTF-8 as screen_row_text gives, so index n in the result is
  // column 4 + n.
  std::string out;
  for (int column = 4; column <= 74; ++column) out += static_cast<char>(video_char_at(s, column, 20));
  return out;
}
std::string bar_attrs(const TextScreen& s) {
  std::string out;
  for (int column = 4; column <= 74; ++column) out += static_cast<char>(video_attr_at(s, column, 20));
  return out;
}

// The expected characters: `full` filled cells, one partial cell if `leading` is not 0, then cells
// not reached yet. Filled and unreached cells are both 0xFE, so the characters alone show just
// where the partial cell is; attrs() tells the two kinds apart.
std::string filled(int full, std::uint8_t leading, int total_cells = 71) {
  std::string out(static_cast<std::size_t>(full), '\xFE');
  if (leading != 0) out += static_cast<char>(leading);
  out.resize(static_cast<std::size_t>(total_cells), '\xFE');
  return out;
}

// `yellow` counts the partial cell too: 23 full cells and a half block go with attrs(24).
std::string attrs(int yellow) {
  std::string out(static_cast<std::size_t>(yellow), '\x1E');
  out.resize(71, '\x13');
  return out;
}

}  // namespace

TEST(TitleBand, BandsBackgroundAndAttributes) {
  TextScreen screen;
  draw_title_band(screen);
  const std::string title = screen_row_text(screen, 0);
  EXPECT_NE(title.find("PALIX"), std::string::npos) << title;
  EXPECT_NE(title.find("2.2"), std::string::npos) << title;
  // Ten shade characters, repeated eight times to make the 80 columns. Every row starts the
  // pattern at column 0, so there is no shift from row to row.
  const std::string pattern = "\u2591\u2591\u2592\u2593\u2592\u2591\u2591\u2592\u2593\u2592";
  std::string background;
  for (int i = 0; i < 8; ++i) background += pattern;
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen_row_text(screen, row), background) << row;
  EXPECT_NE(screen_row_text(screen, 24).find("master file listing"), std::string::npos);
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(video_attr_at(screen, column, 0), 0x71);
    EXPECT_EQ(video_attr_at(screen, column, 12), 0x6B);
    EXPECT_EQ(video_attr_at(screen, column, 24), 0x71);
  }
  EXPECT_EQ(screen.attribute, 0x71);
  // The high byte of the cursor position is its row; 26 lies below the 25 rows, which hides the
  // cursor.
  EXPECT_EQ(get_cursor_position(screen) >> 8, 26);
}

TEST(CountersBox, LabelsInTheirColumns) {
  TextScreen screen;
  draw_counters_box(screen);
  const std::string row9 = screen_row_text(screen, 9);
  const std::string row10 = screen_row_text(screen, 10);
  // Column 2 is the frame (3 bytes in UTF-8), so byte n + 2 is column n.
  EXPECT_EQ(row9.substr(4 + 2, 17), "Current Directory");
  EXPECT_EQ(row9.substr(29 + 2, 1), "/");
  EXPECT_EQ(row9.substr(40 + 2, 19), "Directories in List");
  EXPECT_EQ(row10.substr(4 + 2, 18), "Files in Directory");
  EXPECT_EQ(row10.substr(40 + 2, 19), "Total Files in List");
  EXPECT_EQ(video_attr_at(screen, 4, 9), 0x1E);
  EXPECT_EQ(video_attr_at(screen, 3, 9), 0x13);
  // The frame's top left and bottom right corners place the box at columns 2 to 77 and rows 7 to
  // 11.
  EXPECT_EQ(video_char_at(screen, 2, 7), 0xDA);
  EXPECT_EQ(video_char_at(screen, 77, 11), 0xD9);
}

TEST(Messages, StatusAndErrorCutTheCallersTextAndReportIt) {
  struct Case {
    // Takes the string by reference: both functions shorten the caller's own text, so a caller
    // that needs the whole message afterwards must keep a copy.
    void (*show)(TextScreen&, std::string&);
    std::uint8_t box;
    std::uint8_t text;
  };
  // A status has its text in another colour than its frame, while an error uses one attribute for
  // both.
  for (const Case& c : {Case{show_status, 0x13, 0x1F}, Case{show_error, 0x4E, 0x4E}}) {
    HeadlessScreen h;
    // 75 characters in all, five more than fit. The 70 that stay fill columns 6 to 75, and column
    // 76 remains blank before the frame.
    std::string message(70, 'm');
    message += "TAIL5";
    c.show(h.screen, message);
    EXPECT_EQ(message, std::string(70, 'm'));
    // The box holds 70 characters; the line a headless run prints has all.
    EXPECT_EQ(h.lines, std::vector<std::string>{std::string(70, 'm') + "TAIL5"});
    EXPECT_EQ(video_char_at(h.screen, 6, 15), 'm');
    EXPECT_EQ(video_char_at(h.screen, 75, 15), 'm');
    EXPECT_EQ(video_char_at(h.screen, 76, 15), ' ');
    EXPECT_EQ(video_attr_at(h.screen, 6, 15), c.text);
    EXPECT_EQ(video_attr_at(h.screen, 2, 14), c.box);
    EXPECT_EQ(video_char_at(h.screen, 2, 14), 0xDA);
    // The corner of the shadow, one column right of the frame and one row below it.
    EXPECT_EQ(video_attr_at(h.screen, 78, 17), 0x07);

    std::string shorter = "Compiling list of files in Uploads";
    c.show(h.screen, shorter);
    EXPECT_EQ(shorter, "Compiling list of files in Uploads");
    EXPECT_EQ(h.lines.back(), shorter);
    // The new text has 34 characters, so column 40 is the first cell after it and would still hold
    // an 'm' if the box were not filled again.
    EXPECT_EQ(video_char_at(h.screen, 6 + 34, 15), ' ');  // the box erased the long text
  }
}

TEST(PromptBox, AnEmptySecondLineHidesTheThird) {
  struct Case {
    const char* line2;
    const char* line3;
    bool row6;
    bool row7;
  };
  // Both later lines begin with 't', so a blank row 6 in the second case also proves that the
  // third line is not moved up into the empty place.
  for (const Case& c : {Case{"two", "three", true, true}, Case{"", "three", false, false},
                        Case{"two", "", true, false}}) {
    TextScreen screen;
    show_prompt_box(screen, "one", c.line2, c.line3);
    EXPECT_EQ(video_char_at(screen, 6, 5), 'o');
    EXPECT_EQ(video_attr_at(screen, 6, 5), 0x1B);
    EXPECT_EQ(video_char_at(screen, 6, 6), c.row6 ? 't' : ' ') << c.line2 << "/" << c.line3;
    EXPECT_EQ(video_char_at(screen, 6, 7), c.row7 ? 't' : ' ') << c.line2 << "/" << c.line3;
    EXPECT_EQ(video_attr_at(screen, 2, 4), 0x13);
    EXPECT_EQ(video_char_at(screen, 77, 8), 0xD9);
  }
}

TEST(InputPrompt, CursorOneCellPastThePrompt) {
  TextScreen screen;
  show_input_prompt(screen, "Create it? ");
  EXPECT_EQ(console_cursor_row(screen), 13);
  // The prompt is 11 characters with its trailing blank and covers columns 6 to 16; column 17
  // stays free and input starts at 18.
  EXPECT_EQ(console_cursor_column(screen), 18);
  EXPECT_EQ(video_char_at(screen, 6, 13), 'C');
  EXPECT_EQ(video_attr_at(screen, 6, 13), 0x4E);
  EXPECT_EQ(video_attr_at(screen, 2, 12), 0x4E);
  EXPECT_EQ(video_char_at(screen, 77, 14), 0xD9);
}

TEST(Center72, PadsByVisibleWidth) {
  struct Case {
    std::string text;
    std::size_t blanks;
  };
  // The indent is half of what is left of 72, rounded down: 30 characters leave 42, so 21 blanks,
  // while 71 leave 1, so none. Longer text gets no indent and is not cut. The colour codes take up
  // four bytes but no width, so ten letters get 31 blanks and not 29. Their literals are split
  // because a hex escape would otherwise swallow the digit after it.
  const Case cases[] = {
      {std::string(30, 'x'), 21},
      {std::string(71, 'x'), 0},
      {std::string(72, 'x'), 0},
      {std::string(73, 'x'), 0},
      {std::string(100, 'x'), 0},
      {"abcde\x03" "1fghij\x03" "2", 31},  // 10 letters, two colour codes
      {"", 36},
  };
  for (const Case& c : cases) {
    const std::string out = center_72(c.text);
    EXPECT_EQ(out, std::string(c.blanks, ' ') + c.text) << c.text;
  }
}

TEST(ProgressBar, ThreeFilesFillInThreeSteps) {
  TextScreen screen;
  ProgressBar bar;
  bar.total = 3;
  // The call with nothing done yet draws the frame and the empty bar, which the later calls then
  // fill in.
  update_progress_bar(screen, bar);
  EXPECT_EQ(bar_chars(screen), std::string(71, '\xFE'));
  EXPECT_EQ(bar_attrs(screen), std::string(71, '\x13'));
  EXPECT_EQ(video_char_at(screen, 2, 19), 0xDA);
  EXPECT_EQ(video_char_at(screen, 75, 20), ' ');
  EXPECT_EQ(get_cursor_position(screen) >> 8, 26);

  // The bar has 71 cells of 5 steps, 355 positions. One file of three gives 118.33, cut to 118: 23
  // full cells and step 3, the upper half block.
  bar.done = 1;
  update_progress_bar(screen, bar);
  EXPECT_EQ(bar_chars(screen), filled(23, 0xDF));  // upper half block at column 27
  EXPECT_EQ(bar_attrs(screen), attrs(24));
  EXPECT_EQ(bar.cells_drawn, 23u);

  // Two of three give 236.67, cut to 236: 47 full cells and step 1, the lower half block. The bar
  // jumps 24 cells at once, so the half block left at column 27 has to become a full cell as well.
  bar.done = 2;
  update_progress_bar(screen, bar);
  EXPECT_EQ(bar_chars(screen), filled(47, 0xDC));  // lower half block at column 51
  EXPECT_EQ(bar_attrs(screen), attrs(48));
  EXPECT_EQ(video_char_at(screen, 51, 20), 0xDC);

  // Taken before the last file to show that a count landing on step 0 changes neither the bar's
  // state nor the number of requested draws. A finished run can therefore end with a bar that is
  // not full.
  const std::uint32_t before = bar.cells_drawn;
  const auto draws = screen.draws_requested;
  bar.done = 3;
  update_progress_bar(screen, bar);  // position 355, step 0: nothing drawn
  EXPECT_EQ(bar_chars(screen), filled(47, 0xDC));
  EXPECT_EQ(bar.cells_drawn, before);
  EXPECT_EQ(screen.draws_requested, draws);
  EXPECT_EQ(get_cursor_position(screen) >> 8, 26);
}

TEST(ProgressBar, SinglePrecisionDecidesAtCellBoundaries) {
  TextScreen screen;
  ProgressBar bar;
  // With 355 files each file is worth exactly one position, so the rounding of single precision
  // decides whether the cut value is the file's number or one less. Doing the sum in double
  // precision or in integers would change the steps expected below.
  bar.total = 355;
  update_progress_bar(screen, bar);
  // What the bar shows after each further file; a row equal to the one before means that the file
  // drew nothing new.
  struct Step {
    std::string chars;
    int yellow;
  };
  const Step expected[] = {
      {filled(0, 0), 0},        // 0.99999994: step 0
      {filled(0, 0), 0},        // 1.9999999: step 1, the shown step already
      {filled(0, 0xDF), 1},     // 3.0000002: upper half block at column 4
      {filled(0, 0xDF), 1},     // 3.9999998: step 3 again
      {filled(0, 0xDF), 1},     // exactly 5: step 0
      {filled(1, 0xDC), 2},     // 6.0000005: a full cell, then the lower half block
  };
  for (const Step& step : expected) {
    ++bar.done;
    update_progress_bar(screen, bar);
    EXPECT_EQ(bar_chars(screen), step.chars) << bar.done;
    EXPECT_EQ(bar_attrs(screen), attrs(step.yellow)) << bar.done;
  }
}

TEST(ProgressBar, MoreDoneThanTotalStaysInsideTheBar) {
  // A total of 0 is included, so the update must also cope with having nothing to divide by.
  for (std::uint32_t total : {0u, 1u, 3u, 7u}) {
    TextScreen screen;
    ProgressBar bar;
    bar.total = total;
    update_progress_bar(screen, bar);
    // Runs well past the total: up to 24 files for a total of 7, and up to 3 for a total of 0.
    for (std::uint32_t done = 1; done <= 3 * total + 3; ++done) {
      bar.done = done;
      update_progress_bar(screen, bar);
      ASSERT_LE(bar.cells_drawn, 71u) << total << " " << done;
      // Column 75 is the blank between the bar's last cell and the frame at column 77, so it is
      // the first to be overwritten if the bar runs too far.
      EXPECT_EQ(video_char_at(screen, 75, 20), ' ') << total << " " << done;
      EXPECT_EQ(video_attr_at(screen, 75, 20), 0x13) << total << " " << done;
      EXPECT_EQ(video_char_at(screen, 77, 20), 0xB3);
    }
  }
}

// Files whose count leaves the bar where it was skip its arithmetic; the
// bar must move exactly as when every count is worked out afresh, over long
// runs, past the total, and when the total or the width changes midway.
TEST(ProgressBar, SkippedArithmeticDrawsAsWorkedOut) {
  struct Case {
    std::uint32_t total;
    std::uint32_t files;
    std::int16_t steps;
    std::int16_t width;
  };
  // At 100000 files a position lasts about 282 files, so nearly all counts can skip the
  // arithmetic; with totals of 1 or 3 a single file moves the bar by many positions.
  const Case cases[] = {
      {1, 3, 5, 72}, {3, 5, 5, 72}, {355, 400, 5, 72}, {100000, 100050, 5, 72}, {7919, 9000, 3, 40}, {0, 4, 5, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    TextScreen skipped;
    TextScreen fresh;
    ProgressBar a;
    a.total = c.total;
    a.steps = c.steps;
    a.width = c.width;
    // Copied before the first update, so both bars start from the same state and differ later just
    // in what `same` remembers.
    ProgressBar b = a;
    update_progress_bar(skipped, a);
    update_progress_bar(fresh, b);
    for (std::uint32_t done = 1; done <= c.files; ++done) {
      // The total changes while `a` still remembers results for the old one; reusing them here
      // would make the two bars drift apart.
      if (done == c.files / 2) {
        a.total = b.total = c.total + 17;  // the run found more files
      }
      a.done = b.done = done;
      // Emptying `same` makes `b` work out every count afresh, while `a` keeps what it remembered
      // from the call before.
      b.same = {};
      update_progress_bar(skipped, a);
      update_progress_bar(fresh, b);
      ASSERT_EQ(a.cells_drawn, b.cells_drawn) << done;
      ASSERT_EQ(a.last_step, b.last_step) << done;
      // Equal draw counts show that skipping neither loses a redraw nor asks for an extra one,
      // which comparing the cells alone would not reveal.
      ASSERT_EQ(skipped.draws_requested, fresh.draws_requested) << done;
      // The state is compared after every file, the cells themselves at every 97th and once more
      // after the last.
      if (done % 97 == 0) {
        ASSERT_EQ(bar_chars(skipped), bar_chars(fresh)) << done;
      }
    }
    EXPECT_EQ(bar_chars(skipped), bar_chars(fresh));
    EXPECT_EQ(bar_attrs(skipped), bar_attrs(fresh));
  }
}
