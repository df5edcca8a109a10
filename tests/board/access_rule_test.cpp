// The access expressions of 5.6+ areas: the plain form gives a level the
// section's DSL is compared with; everything else keeps the area out.
#include "board/access_rule.h"

#include <gtest/gtest.h>

TEST(AccessRule, PlainExpressionsAndTheRest) {
  struct Case {
    const char* expression;
    bool readable;
    int level;
  } cases[] = {
      {"", true, 0},
      {"   ", true, 0},
      {"user.sl >= 10", true, 10},
      {"user.dsl >= 100", true, 100},
      {"user.dsl>=20", true, 20},
      {"user.sl >= 10 && user.dsl >= 50", true, 50},
      {"user.dsl >= 300", true, 300},
      // Everything else may keep callers out in ways a level cannot say.
      {"user.sl >= 10 || user.dsl >= 50", false, 0},
      {"user.ar & A", false, 0},
      {"user.age >= 18", false, 0},
      {"user.dsl > 10", false, 0},
      {"user.dsl == 10", false, 0},
      {"user.dsl >= ", false, 0},
      {"user.dsl >= -5", false, 0},
      {"user.dsl >= 10x", false, 0},
      {"user.dslx >= 10", false, 0},
      {"user.sl >= 10 &&", false, 0},
      {"(user.sl >= 10)", false, 0},
      {"!(user.sl >= 10)", false, 0},
      {"user.registered", false, 0},
      {"USER.SL >= 10", false, 0},
  };
  for (const Case& c : cases) {
    const AccessLevel access = access_level_of(c.expression);
    EXPECT_EQ(access.readable, c.readable) << c.expression;
    if (c.readable) {
      EXPECT_EQ(access.level, c.level) << c.expression;
    }
  }
}

TEST(AccessRule, ComparedWithTheSectionsDsl) {
  EXPECT_TRUE(access_allows(access_level_of(""), 0));
  EXPECT_TRUE(access_allows(access_level_of("user.dsl >= 100"), 100));
  EXPECT_FALSE(access_allows(access_level_of("user.dsl >= 100"), 99));
  EXPECT_FALSE(access_allows(access_level_of("user.sl >= 10 && user.dsl >= 101"), 100));
  EXPECT_FALSE(access_allows(access_level_of("user.dsl >= 300"), 255));
  EXPECT_FALSE(access_allows(access_level_of("user.ar & A"), 255));
}
