/*
 * Checks how the text of DIRS.CNF becomes conference records, and the token helpers such parsing
 * needs. Most tests write a small file into a scratch DATA directory, load it through the fixture
 * and compare a one-line summary per record. In that text a ~ line opens a conference, a ! line
 * sets its access fields and an @ line lists its directories and completes the record. The table
 * is replaced on each load, so the tests can reuse one table for several texts.
 */
#include "board/conferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_platform.h"

namespace {

// Eleven tokens, the fewest the loader accepts for an attribute line; the two dashes are masks
// without letters.
const char* const kAttributes = "!0 0 255 0 255 0 255 0 2 - -\r\n";

// "A|General Files|0,1,2" per record; an empty record shows as "-".
std::vector<std::string> summary(const ConferenceTable& table) {
  std::vector<std::string> lines;
  for (const ConferenceRecord& record : table.records) {
    // A zero letter marks a slot that was allotted but not filled. Showing it as a dash lets the
    // expected lists check the number of slots as well as their content.
    if (record.letter == 0) {
      lines.push_back("-");
      continue;
    }
    std::string line = std::string(1, record.letter) + "|" + record.name + "|";
    for (std::size_t i = 0; i < record.dir_numbers.size(); ++i) {
      if (i > 0) line += ",";
      line += std::to_string(record.dir_numbers[i]);
    }
    lines.push_back(line);
  }
  return lines;
}

class Conferences : public ::testing::Test {
 protected:
  // Declared before test, so the scratch directory exists when the platform is made and is removed
  // after the platform is gone.
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  SystemConfig config;
  ConferenceTable table;

  void SetUp() override {
    std::filesystem::create_directory(scratch / "DATA");
    config.data_dir = "DATA\\";
  }
  std::vector<std::string> load(const std::string& text) {
    write_text(scratch / "DATA" / "DIRS.CNF", text);
    load_conferences(*test.platform, config, table);
    return summary(table);
  }
};

// The table gets one slot for each ~ line, but records fill it from the front, so a skipped or
// overwritten conference leaves an empty slot at the end. The name is taken from the fourth
// character of the line on, whatever the letter token's length: ~AB Name and a doubled blank both
// leave a leading blank in the name. In a line starting with a lone @ the numbers after the blank
// are not read.
TEST_F(Conferences, LinesOfTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::string att = kAttributes;
  const Case cases[] = {
      {"plain conference", "/* header */\r\n\r\n~A General Files\r\n" + att + "@0 1 2 5\r\n",
       {"A|General Files|0,1,2,5"}},
      {"letter token longer than two", "~AB Name\r\n" + att + "@1\r\n", {"A| Name|1"}},
      {"two blanks after the letter", "~A  Files\r\n" + att + "@1\r\n", {"A| Files|1"}},
      {"single-token line ignored with its lines", "~A\r\n" + att + "@1 2\r\n~B Second\r\n" + att + "@3\r\n",
       {"B|Second|3", "-"}},
      {"at sign alone", "~A Empty\r\n" + att + "@ 4 5\r\n", {"A|Empty|"}},
      {"one directory", "~A One\r\n" + att + "@3\r\n", {"A|One|3"}},
      {"tabs and runs of blanks", "~A Tabs\r\n" + att + "@7\t 8  \t9\r\n", {"A|Tabs|7,8,9"}},
      {"directory line before any conference", "@1 2\r\n~A Later\r\n" + att + "@4\r\n", {"A|Later|4"}},
      {"name cut to 60", "~A " + std::string(70, 'n') + "\r\n" + att + "@1\r\n", {"A|" + std::string(60, 'n') + "|1"}},
      {"second conference line overwrites", "~A First\r\n~B Second\r\n" + att + "@2\r\n", {"B|Second|2", "-"}},
      {"no conference line", "/* nothing */\r\n" + att + "@1 2 3\r\n", {}},
      {"unix line ends", "~C Unix\n" + att + "@9 10\n", {"C|Unix|9,10"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.text), c.expected) << c.what;
  }
}

// Tokens 2 to 7 and token 9 fill the seven access bytes, while token 8 is the signed word. A byte
// keeps the low 8 bits, so 300 becomes 44. In a mask A is bit 0 and P bit 15: ABCPQz gives 0x8007,
// since Q and lower-case letters add nothing.
TEST_F(Conferences, AttributeLineNeedsElevenTokensAndMasksTakeAToP) {
  load("~A Name\r\n!12 1 2 3 4 5 300 -2 9 ABCPQz AaP\r\n@1\r\n");
  ASSERT_EQ(table.records.size(), 1u);
  const ConferenceRecord& record = table.records[0];
  EXPECT_EQ(record.access_number, 12);
  EXPECT_EQ(record.access_bytes, (std::array<std::uint8_t, 7>{1, 2, 3, 4, 5, 44, 9}));
  EXPECT_EQ(record.access_word, -2);
  EXPECT_EQ(record.access_mask_1, 0x8007);
  EXPECT_EQ(record.access_mask_2, 0x8001);

  // Ten tokens, one short: the whole attribute line is ignored and the fields keep their zeros,
  // but the conference and its directory line still load.
  load("~A Name\r\n!12 1 2 3 4 5 6 7 8 A\r\n@1\r\n");
  EXPECT_EQ(table.records[0].access_number, 0);
  EXPECT_EQ(table.records[0].dir_numbers.size(), 1u);
}

// All 30 lines get a slot, yet filling stops after the 26th, so Conf 25 at index 25 is the last
// one stored and the remaining four stay empty.
TEST_F(Conferences, AtMostTwentySixConferences) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "~" + std::string(1, static_cast<char>('A' + i)) + " Conf " + std::to_string(i) + "\r\n";
    text += std::string(kAttributes) + "@" + std::to_string(i) + "\r\n";
  }
  std::vector<std::string> lines = load(text);
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[25], "Z|Conf 25|25");
  EXPECT_EQ(lines[26], "-");
  EXPECT_EQ(lines[29], "-");
}

TEST_F(Conferences, MissingFileGivesAnEmptyTableAndReplacesTheOldOne) {
  load("~A General\r\n" + std::string(kAttributes) + "@0\r\n");
  ASSERT_EQ(table.records.size(), 1u);
  // The earlier load left one record, so an empty table afterwards shows that a missing file
  // clears old data instead of keeping it.
  std::filesystem::remove(scratch / "DATA" / "DIRS.CNF");
  load_conferences(*test.platform, config, table);
  EXPECT_TRUE(table.records.empty());
}

// The second argument is the conference's index in the table, not its letter, and the third must
// be in that conference's list. Directory 3 lies between listed numbers and is still refused, as
// the list is not a range.
TEST_F(Conferences, DirInConference) {
  load("~A One\r\n" + std::string(kAttributes) + "@0 1 2 5\r\n~B None\r\n" + kAttributes + "@\r\n");
  EXPECT_TRUE(dir_in_conference(table, 0, 5));
  EXPECT_TRUE(dir_in_conference(table, 0, 0));
  EXPECT_FALSE(dir_in_conference(table, 0, 3));
  for (int dir : {0, 1, 5}) EXPECT_FALSE(dir_in_conference(table, 1, dir));
  free_conferences(table);
  EXPECT_TRUE(table.records.empty());
}

TEST(ConferenceSample, RealBoardHasOneConferenceWithDirectoriesZeroTo44) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv-board");
  TestPlatform test = make_test_platform();
  SystemConfig config;
  config.data_dir = PALIX_SAMPLES_DIR "/wwiv-board/";
  ConferenceTable table;
  load_conferences(*test.platform, config, table);
  ASSERT_EQ(table.records.size(), 1u);
  const ConferenceRecord& record = table.records[0];
  EXPECT_EQ(record.letter, 'A');
  EXPECT_EQ(record.name, "General");
  // The sample board's DIRS.DAT holds 42 records, fewer than the 45 numbers listed here. The
  // loader keeps numbers past the end of the directory table, so code that uses them as an index
  // has to check the range.
  ASSERT_EQ(record.dir_numbers.size(), 45u);
  for (std::uint16_t i = 0; i < 45; ++i) EXPECT_EQ(record.dir_numbers[i], i);
  EXPECT_EQ(record.access_bytes, (std::array<std::uint8_t, 7>{0, 255, 0, 255, 0, 255, 2}));
}

// Tokens are counted from 1, and both 0 and a number past the last token give an empty string.
// Runs of delimiters, also at either end, produce no empty tokens. The order of letters in a mask
// does not matter: all of A to P gives 0xFFFF.
TEST(Tokens, CountNthAndMask) {
  const std::string delimiters = " \t\r\n";
  EXPECT_EQ(count_tokens("  one\ttwo  three\r\n", delimiters), 3);
  EXPECT_EQ(count_tokens(" \t\r\n", delimiters), 0);
  EXPECT_EQ(nth_token(2, "  one\ttwo  three\r\n", delimiters), "two");
  EXPECT_EQ(nth_token(3, "  one\ttwo  three\r\n", delimiters), "three");
  EXPECT_EQ(nth_token(4, "one two", delimiters), "");
  EXPECT_EQ(nth_token(0, "one two", delimiters), "");
  EXPECT_EQ(letters_to_mask("PONMLKJIHGFEDCBA"), 0xFFFF);
  EXPECT_EQ(letters_to_mask("abcQRZ-"), 0);
}

}  // namespace
