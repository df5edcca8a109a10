// The counters box while listing: a value shorter than the one before it
// leaves no digit of it behind, and no value reaches the box's edge.
#include "listing/list_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_platform.h"

namespace {

std::string cells(const TextScreen& screen, int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) {
    const std::uint8_t ch = video_char_at(screen, c, row);
    text += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return text;
}

}  // namespace

TEST(ListPanel, CountersClearTheirRoomAndKeepTheBox) {
  struct Case {
    const char* name;
    std::function<void(TextScreen&)> draw;
    int column;
    int row;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"files in directory after a larger count",
       [](TextScreen& s) {
         show_directory_files(s, 12340);
         show_directory_files(s, 9536);
       },
       31, 10, "9536    "},
      {"file number after one past 9999",
       [](TextScreen& s) {
         show_long_file_number(s, 12345);
         show_directory_files(s, 3);
         FileNumber number;
         ProgressBar bar;
         show_file_progress(s, bar, number);
       },
       24, 10, "   1 / 3"},
      {"directory totals of ten digits",
       [](TextScreen& s) { show_run_totals(s, 4000000000u, 4000000000u); }, 65, 9, "4000000000  \xB3"},
      {"file totals after a longer one",
       [](TextScreen& s) {
         show_run_totals(s, 1, 1234567);
         show_run_totals(s, 1, 99);
       },
       65, 10, "    99      \xB3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform test = make_test_platform();
    TextScreen& screen = test.platform->screen;
    ProgressBar bar;
    begin_list_panel(screen, nullptr, 2, 10, bar);
    c.draw(screen);
    EXPECT_EQ(cells(screen, c.column, c.row, static_cast<int>(c.expected.size())), c.expected);
  }
}
