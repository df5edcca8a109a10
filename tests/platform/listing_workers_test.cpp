#include <gtest/gtest.h>

#include "platform/platform.h"

// PALIX_WORKERS overrides the count when it is a plain decimal number;
// otherwise it is one less than the processors, at most 8, none on two.
TEST(ListingWorkers, FromProcessorsAndSetting) {
  struct Case {
    int processors;
    const char* setting;  // null: unset
    int workers;
  };
  const Case cases[] = {
      {16, nullptr, 8},
      {9, nullptr, 8},
      {4, nullptr, 3},
      {3, nullptr, 2},
      {2, nullptr, 0},  // a worker and the walk would only take turns
      {1, nullptr, 0},
      {0, nullptr, 0},
      {4, "0", 0},  // one thread, even with processors to spare
      {1, "12", 12},
      {4, "64", 64},
      {4, "65", 64},
      {4, "99999999999999999999999", 64},  // no overflow
      {4, "007", 7},
      {4, "", 3},
      {4, "-1", 3},
      {4, "+2", 3},
      {4, " 2", 3},
      {4, "2 ", 3},
      {4, "2x", 3},
      {4, "1.5", 3},
      {4, "two", 3},
      {16, "0x10", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listing_workers_for(c.processors, c.setting), c.workers)
        << c.processors << " processors, PALIX_WORKERS=" << (c.setting ? c.setting : "(unset)");
  }
}
