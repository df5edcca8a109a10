/*
 * Checks the conversion between epoch seconds and local time in both directions, then the running
 * system clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

// Tests run with TZ=UTC.
TEST(SystemClock, LocalTimeAndBack) {
  const LocalTime t = local_time_of(794575800);
  EXPECT_EQ(t.year, 1995);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 11);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.weekday, 2);  // Tuesday
  EXPECT_EQ(epoch_of_local(1995, 3, 7, 11, 30, 0), 794575800);
  // Out-of-range days roll over: 31 February 1995 is 3 March.
  EXPECT_EQ(epoch_of_local(1995, 2, 31, 0, 0, 0), epoch_of_local(1995, 3, 3, 0, 0, 0));
  EXPECT_EQ(epoch_of_local(2000, 11, 20, 0, 0, 0), 974678400);
}

TEST(SystemClock, TicksCountFromTheStart) {
  Clock clock = make_system_clock();
  const std::uint32_t first = clock.ticks();
  // The count begins near zero for a new clock, with one tick allowed for delay.
  EXPECT_LE(first, 1u);
  clock.sleep_ms(300);  // 5.46 ticks
  const std::uint32_t later = clock.ticks();
  // Only a lower bound, since a sleep may overrun on a busy machine.
  EXPECT_GE(later - first, 5u);
  EXPECT_GT(clock.now(), 1700000000);
}
