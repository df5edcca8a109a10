// The pieces of a listing that are pure functions of their input: the date
// column, the extended lines, the new-file cutoff and the top-ten order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_format.h"
#include "board/record_io.h"
#include "renditions/file_lines.h"
#include "listing/section_dates.h"
#include "renditions/list_heading.h"
#include "listing/top_ten.h"
#include "support/test_platform.h"

namespace {

std::string ext(const std::string& text) { return std::string(29, ' ') + "| " + text + "\n"; }

// Text as a DOS text stream writes it: each LF as CR LF.
std::string dos_lines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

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

// The fields are read a word at a time, up to their zero bytes or their
// ends: names and descriptions that fill their fields, control bytes on
// either side of a description's end, sizes of every width, dates close to
// the board's form.
TEST(FileLine, FieldsAtTheirLimits) {
  struct Case {
    std::string name;         // the field's bytes; 13 of them leave no zero
    std::string description;  // likewise for 59
    std::string date;         // 9 bytes leave no zero
    std::uint32_t bytes;
    std::string expected;
  };
  const std::string x59(59, 'x');
  const std::vector<Case> cases = {
      {"FOO     .ZIP", "Plain", "03/07/95", 1025, "FOO.ZIP          2K* 03-07-95  Plain\n"},
      {"ABCDEFGH.ZIPX", "Full name field", "03/07/95", 0, "ABCDEFGH.ZIP     0K* 03-07-95  Full name field\n"},
      {"A       .Z  ", "Short", "03/07/95", 1, "A.Z              1K* 03-07-95  Short\n"},
      {"README", "No extension", "03/07/95", 1, "README           1K* 03-07-95  No extension\n"},
      {"T.TXT", "Tab\there, kept", "03/07/95", 1, "T.TXT            1K* 03-07-95  Tab\there, kept\n"},
      {"T.TXT", "Line\rone", "03/07/95", 1, "T.TXT            1K* 03-07-95  Lineone\n"},
      {"T.TXT", std::string("Ends\0\x03" "1\r", 8), "03/07/95", 1, "T.TXT            1K* 03-07-95  Ends\n"},
      {"T.TXT", x59, "03/07/95", 1, "T.TXT            1K* 03-07-95  " + std::string(48, 'x') + "\n"},
      {"T.TXT", std::string(56, 'y') + "\x03" "2z", "03/07/95", 1,
       "T.TXT            1K* 03-07-95  " + std::string(48, 'y') + "\n"},
      {"T.TXT", "\x03" "1" + std::string(50, 'c'), "03/07/95", 1,
       "T.TXT            1K* 03-07-95  " + std::string(48, 'c') + "\n"},
      {"S.ZIP", "", "03/07/95", 10u * 1024, "S.ZIP           10K* 03-07-95  \n"},
      {"S.ZIP", "", "03/07/95", 100u * 1024, "S.ZIP          100K* 03-07-95  \n"},
      {"S.ZIP", "", "03/07/95", 1000u * 1024, "S.ZIP         1000K* 03-07-95  \n"},
      {"S.ZIP", "", "03/07/95", 10203u * 1024, "S.ZIP        10203K* 03-07-95  \n"},
      {"S.ZIP", "", "03/07/95", 99999u * 1024, "S.ZIP        99999K* 03-07-95  \n"},
      {"S.ZIP", "", "03/07/95", 100000u * 1024, "S.ZIP        100000K* 03-07-95  \n"},
      {"S.ZIP", "", "03/07/95", 0xFFFFFFFFu, "S.ZIP        4194304K* 03-07-95  \n"},
      {"D.ZIP", "", "12/31/99X", 1, "D.ZIP            1K* 12-31-99  \n"},
      {"D.ZIP", "", "1/2/95", 1, "D.ZIP            1K* 01-02-95  \n"},
      {"D.ZIP", "", "1:/01/95", 1, "D.ZIP            1K* UNKNOWN   \n"},
      {"D.ZIP", "", "12-31-99", 1, "D.ZIP            1K* UNKNOWN   \n"},
      {"D.ZIP", "", "13/01/95", 1, "D.ZIP            1K* UNKNOWN   \n"},
      {"D.ZIP", "", "01/01/00", 1, "D.ZIP            1K* UNKNOWN   \n"},
      {"T.TXT", "two\nparts", "03/07/95", 1, "T.TXT            1K* 03-07-95  two\nparts\n"},
      {"T.TXT", "\x03" "1a\nb", "03/07/95", 1, "T.TXT            1K* 03-07-95  a\nb\n"},
      {"N\nX.TXT", "d", "03/07/95", 1, "N\nX.TXT          1K* 03-07-95  d\n"},
  };
  TestPlatform test = make_test_platform();
  const DirectoryRecord dir;
  for (const Case& c : cases) {
    std::uint8_t entry[dir_entry::kSize] = {};
    std::memcpy(entry + dir_entry::kFileName, c.name.data(), c.name.size());
    std::memcpy(entry + dir_entry::kDescription, c.description.data(), c.description.size());
    std::memcpy(entry + dir_entry::kUploadDate, c.date.data(), c.date.size());
    write_u32le(entry + dir_entry::kNumBytes, c.bytes);
    write_u32le(entry + dir_entry::kUploadTime, 2000);
    std::string out = "before|";
    append_file_line(out, *test.platform, dir, entry, false, 1000);
    EXPECT_EQ(out, "before|" + c.expected) << c.name << " " << c.description;
    // The listing file's form: every LF, a board text's own too, as CR LF.
    std::string dos = "before|";
    append_file_line(dos, *test.platform, dir, entry, false, 1000, LineEnd::crlf);
    EXPECT_EQ(dos, "before|" + dos_lines(c.expected)) << c.name << " " << c.description;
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
      {"short lines", "a\nb\nc\nd\ne", 4, ext("a") + ext("b") + ext("c") + ext("d")},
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
    std::string dos;
    append_extended_lines(dos, c.text, c.lines, LineEnd::crlf);
    EXPECT_EQ(dos, dos_lines(c.expected)) << c.name;
    // The room a listing reserves for the text is enough.
    EXPECT_LE(dos.size(), extended_lines_room(c.text.size(), c.lines)) << c.name;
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
