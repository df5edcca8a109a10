// The pieces of a listing that are pure functions of their input: the date
// column, the extended lines, the new-file cutoff and the top-ten order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/file_lines.h"
#include "listing/list_heading.h"
#include "listing/top_ten.h"

namespace {

std::string ext(const std::string& text) { return std::string(29, ' ') + "| " + text + "\n"; }

// Days since 1970-01-01 of a civil date, worked out independently of the
// program's clock helpers.
std::int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

std::int64_t utc(int y, int m, int d, int hh = 0, int mm = 0) {
  return days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60;
}

}  // namespace

TEST(UploadDateText, DashesOrUnknown) {
  const std::pair<std::string, std::string> cases[] = {
      {"03/07/95", "03-07-95"}, {"3/7/95", "03-07-95"},   {" 3/ 7/95", "03-07-95"},
      {"13/01/95", "UNKNOWN "}, {"00/10/95", "UNKNOWN "}, {"01/32/95", "UNKNOWN "},
      {"01/01/00", "UNKNOWN "}, {"", "UNKNOWN "},         {"Jan 1 95", "UNKNOWN "},
      {"01-01-95", "UNKNOWN "}, {"01/01", "UNKNOWN "},    {"123/4/95", "UNKNOWN "},
      {"12/31/99", "12-31-99"}, {"-1/01/95", "UNKNOWN "},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(upload_date_text(input), expected) << input;
}

// The cutoff is midnight one calendar month back; a day the earlier month
// lacks rolls into the next month.
TEST(NewFileCutoff, OneCalendarMonthBack) {
  struct Case {
    std::int64_t now;
    std::int64_t cutoff;
  };
  const Case cases[] = {
      {utc(1995, 3, 7, 11, 30), utc(1995, 2, 7)},
      {utc(1995, 1, 15, 23, 59), utc(1994, 12, 15)},
      {utc(1995, 3, 31, 8), utc(1995, 3, 3)},
      {utc(1996, 3, 31, 8), utc(1996, 3, 2)},
      {utc(1995, 3, 30), utc(1995, 3, 2)},
      {utc(1996, 3, 30), utc(1996, 3, 1)},
      {utc(1995, 5, 31, 12), utc(1995, 5, 1)},
      {utc(1995, 12, 31), utc(1995, 12, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(new_file_cutoff(c.now), static_cast<std::uint32_t>(c.cutoff)) << c.now;
  }
}

TEST(ExtendedLines, Shapes) {
  const std::string sixty(60, 'x');
  struct Case {
    std::string name;
    std::string text;
    int lines;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"three lines, two shown", "one\r\ntwo\r\nthree", 2, ext("one") + ext("two")},
      {"LF only", "one\ntwo", 10, ext("one") + ext("two")},
      {"49 then 48", sixty + "\r\n" + sixty + "\r\n" + "end", 3,
       ext(std::string(49, 'x')) + ext(std::string(48, 'x')) + ext("end")},
      {"empty text line", "a\r\n\r\nb", 3, ext("a") + ext("") + ext("b")},
      {"blanks only", "    \r\n  ", 2, ext(" ")},
      {"trailing white space", "a\r\n\r\n \t", 5, ext("a")},
      {"colour codes", "\x03" "1Red\x03" "0 text", 1, ext("Red text")},
      {"cut at a zero byte", std::string("ab\0cd", 5), 1, ext("ab")},
      {"no text", "", 2, ""},
      {"limit 0 writes nothing", "text", 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_extended_lines(out, c.text, c.lines);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// Only the first 1000 characters are worked on, so a line past them is never shown.
TEST(ExtendedLines, TextCutAtOneThousand) {
  std::string text = std::string(999, 'a') + "\nlate";
  std::string out;
  append_extended_lines(out, text, 5);
  EXPECT_EQ(out, ext(std::string(49, 'a')));
}

TEST(TopTen, InsertKeepsTheOrder) {
  TopTenTable table;
  table.fill(top_ten_placeholder());
  auto offer = [&](const std::string& name, std::uint16_t downloads) {
    if (downloads <= table[9].num_downloads) return;  // as the scan tests
    table[9].file_name = name;
    table[9].num_downloads = downloads;
    insert_top_download(table);
  };
  offer("A", 50);
  offer("B", 30000);
  offer("C", 40000);  // above 32,767: still sorted as a count, not a negative number
  offer("D", 50);     // equal counts: the later one stands higher
  for (int i = 0; i < 6; ++i) offer("E" + std::to_string(i), 10);
  // The table is full; a count equal to the tenth does not enter, one more does.
  offer("F", 10);
  offer("G", 11);
  std::vector<std::string> names;
  for (const TopDownload& slot : table) names.push_back(slot.file_name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "D", "A", "G", "E5", "E4", "E3", "E2", "E1"}));
}
