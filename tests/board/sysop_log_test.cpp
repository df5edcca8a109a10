// The daily sysop log: its name, and lines added without losing a byte of
// what the log held.
#include "board/sysop_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_platform.h"

namespace fs = std::filesystem;

// Checks how a date becomes a log file name and how text is joined to a log that already exists.
// The fixture supplies a LOGS directory and a clock standing at 7 March 1995. Each fixture test
// then decides whether that day's file is there before calling the writer, since the writer adds
// to an existing log and does not make one.
TEST(SysopLogName, TwoDigitYearMonthAndDay) {
  struct Case {
    int year, month, day;
    const char* name;
  } cases[] = {{1995, 3, 5, "950305.LOG"}, {2009, 9, 9, "090909.LOG"}, {2026, 12, 22, "261222.LOG"},
               {2000, 1, 1, "000101.LOG"}, {1999, 12, 31, "991231.LOG"}};
  for (const Case& c : cases) {
    LocalTime day;
    day.year = c.year;
    day.month = c.month;
    day.day = c.day;
    EXPECT_EQ(sysop_log_name(day), c.name);
  }
}

class WriteSysopLogTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  TestPlatform test_ = make_test_platform();  // 7 March 1995
  SystemConfig config_;
  // Built from scratch_, so scratch_ must stay declared above it: members are initialised in
  // declaration order.
  fs::path log_ = scratch_ / "LOGS" / "950307.LOG";

  void SetUp() override {
    config_.log_dir = "LOGS\\";
    fs::create_directory(scratch_ / "LOGS");
  }
};

TEST_F(WriteSysopLogTest, AppendsWithoutLosingTheLogsText) {
  struct Case {
    const char* before;
    const char* text;
    const char* after;
  } cases[] = {
      {"Line one\r\n\x1a", "Added", "Line one\r\nAdded\r\n"},   // end mark written over
      {"Line one\r\n", "Added", "Line one\r\nAdded\r\n"},       // last LF kept
      {"No line end", "Added", "No line endAdded\r\n"},         // last character kept
      {"", "Added", "Added\r\n"},                               // empty log
      {"\x1a", "Added", "Added\r\n"},
      {"A\r\n\x1a", "First\r\nSecond", "A\r\nFirst\r\nSecond\r\n"},  // two lines in one call
  };
  for (const Case& c : cases) {
    // Every case starts from its own text, so nothing added by the case before it is left in the
    // log.
    write_text(log_, c.before);
    write_sysop_log(*test_.platform, config_, c.text);
    EXPECT_EQ(read_text(log_), c.after) << c.before;
  }
}

TEST_F(WriteSysopLogTest, WritesTodaysLogOnly) {
  write_text(log_, "");
  write_text(scratch_ / "LOGS" / "950306.LOG", "");
  // One day in seconds moves the log's name on to 950308.LOG, a file that does not exist, so
  // neither the 7 March log nor a new one may receive the text.
  test_.clock->now += 86400;  // 8 March
  write_sysop_log(*test_.platform, config_, "Tomorrow");
  EXPECT_EQ(read_text(log_), "");
  EXPECT_FALSE(fs::exists(scratch_ / "LOGS" / "950308.LOG"));
}

TEST_F(WriteSysopLogTest, MissingLogIsNotCreated) {
  write_sysop_log(*test_.platform, config_, "Nobody reads this");
  EXPECT_FALSE(fs::exists(log_));
  // An empty directory also rules out a file made under some other name.
  EXPECT_TRUE(fs::is_empty(scratch_ / "LOGS"));
}

TEST_F(WriteSysopLogTest, TextIsWrittenLiterally) {
  write_text(log_, "");
  // The percent sequences would be changed or read missing arguments if the text were ever used as
  // a format string.
  write_sysop_log(*test_.platform, config_, "100% done %s %d");
  EXPECT_EQ(read_text(log_), "100% done %s %d\r\n");
}
