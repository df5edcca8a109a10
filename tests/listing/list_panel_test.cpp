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
         ProgressBar bar;
         show_files_done(s, bar, 0, 12345);
         show_directory_files(s, 3);
         show_files_done(s, bar, 0, 1);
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

// Moving the panel only every few dozen files and at a directory's end
// leaves the screen exactly as moving it at every file does, also when a
// directory holds more files than the bar was counted for.
TEST(ListPanel, StridedProgressEndsWhereEveryFileWould) {
  for (const std::uint32_t total : {100u, 250u, 50u}) {
    SCOPED_TRACE(total);
    TestPlatform every = make_test_platform();
    TestPlatform strided = make_test_platform();
    ProgressBar every_bar;
    ProgressBar strided_bar;
    begin_list_panel(every.platform->screen, nullptr, 3, total, every_bar);
    begin_list_panel(strided.platform->screen, nullptr, 3, total, strided_bar);
    for (const int files : {100, 7, 33}) {
      const std::uint32_t every_start = every_bar.done;
      const std::uint32_t strided_start = strided_bar.done;
      for (int i = 1; i <= files; ++i) {
        show_files_done(every.platform->screen, every_bar, every_start, i);
        if (panel_moves_at(i)) show_files_done(strided.platform->screen, strided_bar, strided_start, i);
      }
      show_files_done(strided.platform->screen, strided_bar, strided_start, files);
      EXPECT_EQ(strided_bar.done, every_bar.done);
      EXPECT_TRUE(every.platform->screen.memory == strided.platform->screen.memory) << files;
    }
  }
}
