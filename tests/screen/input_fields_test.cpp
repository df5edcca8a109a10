// The setup's input operations driven by key scripts: what they return and
// what they leave on the emulated screen.
#include "screen/input_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "screen/screen_primitives.h"

namespace {

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
const std::string kLeft = ext(0x4B), kRight = ext(0x4D), kHome = ext(0x47), kEnd = ext(0x4F), kIns = ext(0x52),
                  kDel = ext(0x53), kCtrlLeft = ext(0x73), kCtrlRight = ext(0x74), kCtrlEnd = ext(0x75),
                  kCtrlHome = ext(0x77), kF1 = ext(0x3B);
constexpr char kEsc = '\x1b';
constexpr char kBs = '\x08';
constexpr char kShade = '\xB1';

// A screen whose keys come from a script; `on_key` sees the screen each
// time a key is read.
struct KeyedScreen {
  TextScreen screen;
  std::string keys;
  int reads = 0;
  std::function<void(const TextScreen&)> on_key;
  explicit KeyedScreen(std::string script) : keys(std::move(script)) {
    screen.keys = [this]() -> int {
      if (on_key) on_key(screen);
      ++reads;
      if (keys.empty()) return -1;
      const int key = static_cast<unsigned char>(keys.front());
      keys.erase(keys.begin());
      return key;
    };
  }
};

std::string cells(const TextScreen& screen, int column, int row, int count) {
  return screen_row_cp437(screen, row).substr(static_cast<std::size_t>(column), static_cast<std::size_t>(count));
}

constexpr int kFieldColumn = 18;
constexpr int kFieldRow = 13;

}  // namespace

// Each script ends with Enter; the field shows the text and shade after it,
// and the cursor stays where the last key left it.
TEST(EditLine, KeyScripts) {
  struct Case {
    const char* what;
    int length;
    std::string keys;
    std::string text;
    int cursor;
  };
  const std::vector<Case> cases = {
      {"ninth key of eight ignored", 8, "ABCDEFGHI", "ABCDEFGH", 8},
      {"full text: insert ignored", 8, "ABCDEFGH" + kHome + "X", "ABCDEFGH", 0},
      {"overwrite replaces", 8, "ABCDEFGH" + kHome + kIns + "X", "XBCDEFGH", 1},
      {"Ctrl+Left onto the blank", 5, "ab cd" + kCtrlLeft, "ab cd", 2},
      {"Ctrl+Left twice to 0", 5, "ab cd" + kCtrlLeft + kCtrlLeft, "ab cd", 0},
      {"Ctrl+Right onto the blank", 5, "ab cd" + kHome + kCtrlRight, "ab cd", 2},
      {"Ctrl+Right twice to the end", 5, "ab cd" + kHome + kCtrlRight + kCtrlRight, "ab cd", 5},
      {"Ctrl+Right over blanks", 10, "a   bc d" + kHome + kRight + kCtrlRight, "a   bc d", 6},
      {"Ctrl+Left over blanks", 10, "ab   cd" + kLeft + kLeft + kCtrlLeft, "ab   cd", 0},
      {"Esc clears, next key first", 8, "abc" + std::string(1, kEsc) + "x", "x", 1},
      {"Esc on empty does nothing", 8, std::string(1, kEsc) + "q", "q", 1},
      {"two of three", 2, "abc", "ab", 2},
      {"Enter on empty", 8, "", "", 0},
      {"Backspace at the end", 8, "abc" + std::string(1, kBs), "ab", 2},
      {"Backspace inside", 8, "abcd" + kLeft + kLeft + kBs, "acd", 1},
      {"Backspace at 0", 8, "ab" + kHome + kBs, "ab", 0},
      {"Delete under the cursor", 8, "abcd" + kHome + kDel, "bcd", 0},
      {"Delete at the end", 8, "abcd" + kDel, "abcd", 4},
      {"Ctrl+End cuts", 8, "abcd" + kLeft + kLeft + kCtrlEnd, "ab", 2},
      {"Ctrl+Home keeps the rest", 8, "abcd" + kLeft + kCtrlHome, "d", 0},
      {"insert inside", 8, "acd" + kHome + kRight + "b", "abcd", 2},
      {"Right stops at the end", 8, "ab" + kRight + kRight + "c", "abc", 3},
      {"Left stops at 0", 8, "ab" + kHome + kLeft + "x", "xab", 1},
      {"End after Home", 8, "abc" + kHome + kEnd + "d", "abcd", 4},
      {"unknown extended key", 8, "a" + kF1 + "b", "ab", 2},
      {"control bytes typed", 8, "a\tb", "a\tb", 3},
      {"overwrite past the end appends", 8, "ab" + kIns + "cd", "abcd", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyedScreen keyed(c.keys + "\r");
    int cursor_at_enter = -1;
    keyed.on_key = [&](const TextScreen& s) { cursor_at_enter = console_cursor_column(s) - kFieldColumn; };
    console_goto(keyed.screen, kFieldColumn, kFieldRow);
    std::string text = "old";
    EXPECT_EQ(edit_line(keyed.screen, text, c.length, 14, 4), static_cast<int>(c.text.size()));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(cursor_at_enter, c.cursor);
    EXPECT_EQ(console_cursor_column(keyed.screen), kFieldColumn + c.cursor);
    std::string field = c.text;
    field.resize(static_cast<std::size_t>(c.length), kShade);
    EXPECT_EQ(cells(keyed.screen, kFieldColumn, kFieldRow, c.length), field);
    for (int i = 0; i < c.length; ++i) EXPECT_EQ(video_attr_at(keyed.screen, kFieldColumn + i, kFieldRow), 0x4E);
    // Nothing is drawn past the field.
    EXPECT_EQ(video_char_at(keyed.screen, kFieldColumn + c.length, kFieldRow), 0);
  }
}

// The keys ending, or Ctrl-C, abandons the field.
TEST(EditLine, EndOfKeysAndCtrlCAbort) {
  for (const std::string& keys : {std::string("abc"), std::string("ab\x03" "cd\r"), std::string("a\0", 2)}) {
    KeyedScreen keyed(keys);
    std::string text;
    EXPECT_EQ(edit_line(keyed.screen, text, 8, 14, 4), kInputAborted);
    EXPECT_EQ(text, "");
  }
}

TEST(AskYesNo, AnswersAndWhatIsWritten) {
  struct Case {
    std::string keys;
    int result;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"\r", 0, "No "}, {"y", 1, "Yes"}, {"Y", 1, "Yes"}, {"n", 0, "No "}, {"x1" + kLeft + "N", 0, "No "},
      {"", kInputAborted, "   "}, {"q\x03y", kInputAborted, "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    KeyedScreen keyed(c.keys);
    console_goto(keyed.screen, 17, 13);
    console_set_attribute(keyed.screen, 0x4E);
    EXPECT_EQ(ask_yes_no(keyed.screen), c.result);
    EXPECT_EQ(cells(keyed.screen, 17, 13, 3), c.shown);
    if (c.result != kInputAborted) {
      EXPECT_EQ(video_attr_at(keyed.screen, 17, 13), 0x4E);
    }
  }
}

TEST(ReadKeyFromSet, TakesOnlyKeysOfTheSet) {
  struct Case {
    std::string set;
    std::string keys;
    int result;
    std::size_t left;  // keys not read
  };
  const std::vector<Case> cases = {
      {"AB*", "bz", 'B', 1},
      {"AB*", "1a", 'A', 0},
      {"H*\r", ext(0x48), 'H', 0},           // Up: the 0 is ignored, its scan code is H
      {std::string("A\0", 2), std::string("\0a", 2), 'A', 0},  // a zero byte is never taken
      {"AB*\r", "\r", '\r', 0},
      {"AB", "c", kInputAborted, 0},
      {"AB", "\x03" "a", kInputAborted, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    KeyedScreen keyed(c.keys);
    EXPECT_EQ(read_key_from_set(keyed.screen, c.set), c.result);
    EXPECT_EQ(keyed.keys.size(), c.left);
  }
}

// 130 directories: three pages, 0-59, 60-119 and 120-129, a key after each.
TEST(DirectoryList, ThreePagesOfSixty) {
  std::vector<std::string> names;
  for (int i = 0; i < 130; ++i) names.push_back("Directory Name Number " + std::to_string(i));
  KeyedScreen keyed("abc");
  std::vector<std::vector<std::string>> pages;
  keyed.on_key = [&](const TextScreen& s) {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) rows.push_back(screen_row_cp437(s, row));
    pages.push_back(rows);
  };
  ASSERT_TRUE(show_directory_list(keyed.screen, names));
  EXPECT_EQ(keyed.keys, "");
  ASSERT_EQ(pages.size(), 3u);
  // First page: three columns of 20 at columns 4, 26 and 48, each entry 27
  // wide, so the next column covers the last five cells of the one before.
  EXPECT_EQ(pages[0][2].substr(4, 27), "   0. Directory Name N  20.");
  EXPECT_EQ(pages[0][2].substr(26, 22), "  20. Directory Name N");
  EXPECT_EQ(pages[0][21].substr(48, 27), "  59. Directory Name Numbe ");
  EXPECT_EQ(pages[1][2].substr(4, 6), "  60. ");
  EXPECT_EQ(pages[1][21].substr(48, 6), " 119. ");
  EXPECT_EQ(pages[2][2].substr(4, 6), " 120. ");
  EXPECT_EQ(pages[2][11].substr(4, 6), " 129. ");
  // The last page's box was drawn anew: nothing of the page before is left.
  EXPECT_EQ(pages[2][12].substr(3, 74), std::string(74, ' '));
  EXPECT_EQ(pages[2][2].substr(31, 46), std::string(46, ' '));
  // The box in yellow on blue, frame at rows 1 and 22.
  EXPECT_EQ(pages[0][1][2], '\xDA');
  EXPECT_EQ(pages[0][22][77], '\xD9');
  // Afterwards the screen is the title band and background again.
  EXPECT_NE(screen_row_text(keyed.screen, 0).find("PALIX"), std::string::npos);
  EXPECT_EQ(video_attr_at(keyed.screen, 4, 2), 0x6B);
}

// A board whose area names run long: one column of whole names for up to
// 20 areas, two columns for up to 40, and the usual three beyond.
TEST(DirectoryList, LongNamesWhereTheScreenHasRoom) {
  const std::string name = "Utilities & Archivers for Every Platform, Sorted by Year";  // 56
  struct Case {
    std::size_t count;
    int column;        // where entry 0 and, for two columns, entry 20 stand
    std::size_t width; // name cells shown (three columns overlap, as ever)
  };
  for (const Case& c : {Case{20, 0, 56}, Case{40, 37, 29}, Case{41, 22, 16}}) {
    SCOPED_TRACE(c.count);
    std::vector<std::string> names(c.count, name);
    KeyedScreen keyed("x");
    std::vector<std::string> rows;
    keyed.on_key = [&](const TextScreen& s) {
      for (int row = 0; row < 25; ++row) rows.push_back(screen_row_cp437(s, row));
    };
    ASSERT_TRUE(show_directory_list(keyed.screen, names, true));
    EXPECT_EQ(rows[2].substr(4, 6 + c.width), "   0. " + name.substr(0, c.width));
    if (c.count > 20) {
      EXPECT_EQ(rows[2].substr(4 + static_cast<std::size_t>(c.column), 6), "  20. ");
    }
    EXPECT_EQ(rows[2][77], '\xB3');  // the frame stays
  }
}

TEST(DirectoryList, AWaitTakesAWholeExtendedKeyAndTheEndAborts) {
  std::vector<std::string> names(61, "Files");
  {
    KeyedScreen keyed(kRight + "x" + "rest");
    ASSERT_TRUE(show_directory_list(keyed.screen, names));
    EXPECT_EQ(keyed.keys, "rest");
  }
  {
    KeyedScreen keyed("x");  // a second page, but no key for its wait
    EXPECT_FALSE(show_directory_list(keyed.screen, names));
  }
  {
    KeyedScreen keyed("\x03xy");
    EXPECT_FALSE(show_directory_list(keyed.screen, names));
  }
}
