// The closing elapsed-time line and its box over the user's screen.
#include <gtest/gtest.h>

#include "driver/finish.h"
#include "driver_board.h"
#include "platform/text_screen.h"

using namespace driver_test;

TEST(Finish, ElapsedTimeText) {
  struct Case {
    std::uint32_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {18, "PALIX! v2.2  Elapsed Time: 0 second."},
      {19, "PALIX! v2.2  Elapsed Time: 1 second."},
      {1091, "PALIX! v2.2  Elapsed Time: 59 seconds."},
      {1092, "PALIX! v2.2  Elapsed Time: 1 minute."},
      {1111, "PALIX! v2.2  Elapsed Time: 1 minute, 1 second."},
      {2275, "PALIX! v2.2  Elapsed Time: 2 minutes, 5 seconds."},
      // Past 65,535 ticks (about an hour) the whole count still counts.
      {67340, "PALIX! v2.2  Elapsed Time: 61 minutes, 40 seconds."},
      {65536, "PALIX! v2.2  Elapsed Time: 60 minutes."},
      {1820u * 36000u, "PALIX! v2.2  Elapsed Time: 60000 minutes."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(elapsed_time_text(c.ticks), c.text) << c.ticks;
  }
}

// The finish restores the user's screen and draws the box on top of it.
TEST(Finish, ElapsedBoxOverTheRestoredScreen) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  std::string error;
  ASSERT_TRUE(build_board(scratch / "board", small_board(test.clock->now), &error)) << error;
  TextScreen& screen = test.platform->screen;
  // The user's screen: a line of text at row 2.
  for (int column = 0; column < 6; ++column) {
    const std::uint32_t cell = 0x8000 + 2 * 160 + static_cast<std::uint32_t>(column) * 2;
    screen.memory[cell] = static_cast<std::uint8_t>("MARKER"[column]);
    screen.memory[cell + 1] = 0x07;
  }
  test.clock->ticks = 2275;
  const RunResult run = run_palix(test, scratch / "board", {"0"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.reported,
            (std::vector<std::string>{no_section("0"), "PALIX! v2.2  Elapsed Time: 2 minutes, 5 seconds."}));
  EXPECT_EQ(screen_row_text(screen, 2).substr(0, 6), "MARKER");
  EXPECT_EQ(screen_row_text(screen, 0).find("PALIX"), std::string::npos);  // title band gone
  std::string row13;
  for (int column = 0; column < 80; ++column) row13 += static_cast<char>(video_char_at(screen, column, 13));
  const std::string line = "PALIX! v2.2  Elapsed Time: 2 minutes, 5 seconds.";
  const std::size_t pad = (72 - line.size()) / 2;
  EXPECT_EQ(row13.find(line), 6 + pad) << screen_row_text(screen, 13);
  EXPECT_EQ(video_attr_at(screen, 6, 13), 0x4E);
  EXPECT_EQ(video_char_at(screen, 2, 12), 0xDA);
  EXPECT_EQ(video_char_at(screen, 77, 14), 0xD9);
}
