/*
 * Checks the helpers that shape file names, titles, sizes and dates for listings. Most tests walk
 * a table of inputs and exact results, passing the input to the failure message where it helps.
 * The two date tests instead build a test platform, whose clock they can set and whose file system
 * looks in the scratch directory.
 */
#include "listing/text_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_platform.h"

namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(AlignFileName, GivesTheBoardsTwelveCharacterForm) {
  // The name is cut or padded to eight characters and the extension to three, split at the first
  // dot, so "a.b.c" has the extension "B.C". A star fills the rest of its part with question
  // marks. Literals such as "\x81" "bc.zip" are split because a hex escape would swallow the
  // letters b and c. The explicit length 5 keeps the bytes after the NUL in the input.
  const TextCase cases[] = {
      {"foo.zip", "FOO     .ZIP"},
      {"readme", "README  .   "},
      {"a*.t*", "A???????.T??"},
      {"*.*", "????????.???"},
      {"my file.txt", "MY      .TXT"},
      {"averylongname.text", "AVERYLON.TEX"},
      {"a.b.c", "A       .B.C"},
      {".profile", "        .   "},
      {"c:x.zip", "        .   "},
      {"dir\\x.zip", "        .   "},
      {"a/b", "        .   "},
      {"a<b", "        .   "},
      {"a>b", "        .   "},
      {"a|b", "        .   "},
      {"", "        .   "},
      {"x.zipfile", "X       .ZIP"},
      {"abc*def.txt", "ABC?????.TXT"},
      {"a b*c.t", "A  ?????.T  "},  // the question mark wins over the spread blank
      {"x.a*b", "X       .A??"},
      {"x.a b", "X       .A B"},  // blanks are not spread in the extension
      {"\x81" "bc.zip", "\x81" "BC     .ZIP"},
      {std::string("ab\0cd", 5), "AB      .   "},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(align_file_name(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(StoredFileNames, PlainAndNormalForms) {
  struct Case {
    std::string aligned, plain, normal;
  };
  // The plain form drops the padding and a bare dot; the normal form drops only the blanks before
  // the dot, so "X       .A  " becomes "X.A  ".
  const Case cases[] = {
      {"FOO     .ZIP", "FOO.ZIP", "FOO.ZIP"},
      {"README  .   ", "README", "README.   "},
      {"AVERYLON.TEX", "AVERYLON.TEX", "AVERYLON.TEX"},
      {"A       .B.C", "A.B.C", "A.B.C"},
      {"X       .A  ", "X.A", "X.A  "},
      {"        .   ", "", ".   "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_file_name(c.aligned), c.plain) << c.aligned;
    EXPECT_EQ(normal_file_name(c.aligned), c.normal) << c.aligned;
  }
}

TEST(ProperCase, CapitalisesWordStarts) {
  // A leading digit or apostrophe does not use up the capital, hence "3Rd" but "A3rd".
  const TextCase cases[] = {
      {"THE FILE CELLAR", "The File Cellar"},
      {"o'neil", "O'neil"},
      {"mc-donald", "Mc-Donald"},
      {"r&d", "R&D"},
      {"3rd", "3Rd"},
      {"a3rd", "A3rd"},
      {"foo:bar", "Foo:bar"},
      {"", ""},
      {"'TIS", "'Tis"},
      {"  two  blanks", "  Two  Blanks"},
      {"caf\x82 bar", "Caf\x82 Bar"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(proper_case(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Centring, CountsColourCodesAsZeroWidth) {
  struct Case {
    std::string text;
    int width;
    std::size_t blanks;
  };
  // Each code is two bytes, so 16 of the 20 show and (80 - 16) / 2 gives 32 blanks.
  const std::string two_codes = std::string("\x03") + "1abcdefgh" + "\x03" + "2ijklmnop";  // 20 bytes
  ASSERT_EQ(two_codes.size(), 20u);
  const Case cases[] = {
      {std::string(24, 'x'), 80, 28},
      {std::string(25, 'x'), 80, 27},
      {std::string(80, 'x'), 80, 0},
      {std::string(95, 'x'), 80, 0},
      {two_codes, 80, 32},
      {"", 80, 40},
      {std::string(41, 'x'), 40, 0},
      {std::string(39, 'x'), 40, 0},
      {std::string(38, 'x'), 40, 1},
  };
  for (const Case& c : cases) {
    std::string result = c.width == 80 ? center_80(c.text) : center_40(c.text);
    EXPECT_EQ(result, std::string(c.blanks, ' ') + c.text) << c.text.size() << " in " << c.width;
  }
}

TEST(SizeInK, RoundsUpWithoutWrapping) {
  struct Case {
    std::uint32_t bytes, k;
  };
  // Adding 1023 in 32 bits before dividing would wrap for 0xFFFFFFFF and give 0; 0xFFFFFC00 is the
  // last exact multiple of 1024.
  const Case cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {0xFFFFFC00u, 4194303u}, {0xFFFFFFFFu, 4194304u}};
  for (const Case& c : cases) EXPECT_EQ(size_in_k(c.bytes), c.k) << c.bytes;
}

TEST(StripColourCodes, RemovesCodesAndReturnsUpToCtrlZ) {
  // A code is \x03 with the character after it, but a Ctrl-Z there is kept. From Ctrl-Z on, codes
  // and carriage returns stay.
  const TextCase cases[] = {
      {"\x03" "1Hello\x03" "0 world", "Hello world"},
      {"line\r\nnext", "line\nnext"},
      {"end\x03", "end"},
      {"ab\x03" "1\x1a" "\x03" "2cd\r", "ab\x1a\x03" "2cd\r"},
      {"ab\x03\x1a" "rest", "ab\x1a" "rest"},
      {"\x1a\x03" "1", "\x1a\x03" "1"},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(strip_colour_codes(c.input), c.expected);
  }
}

TEST(LongDateString, NamesTheClocksToday) {
  TestPlatform test = make_test_platform();
  EXPECT_EQ(long_date_string(*test.platform), "Tuesday, March 7, 1995");
  // This is midnight UTC, so a local zone west of it would give December 1.
  test.clock->now = 975715200;  // Saturday, December 2, 2000
  EXPECT_EQ(long_date_string(*test.platform), "Saturday, December 2, 2000");
}

TEST(FileDateString, GivesTheLastWriteDateOrNothing) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  write_text(scratch / "LIST.ZIP", "x");
  auto stamp = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(974721600)));  // 20 November 2000 12:00 UTC
  // Set after the write, which would otherwise leave the current time on the file.
  std::filesystem::last_write_time(scratch / "LIST.ZIP", stamp);
  std::filesystem::create_directory(scratch / "SUBDIR");

  EXPECT_EQ(file_date_string(*test.platform, "LIST.ZIP"), "11/20/00");
  EXPECT_EQ(file_date_string(*test.platform, "list.zip"), "11/20/00");
  EXPECT_EQ(file_date_string(*test.platform, "MISSING.ZIP"), "");
  EXPECT_EQ(file_date_string(*test.platform, "SUBDIR"), "");
}

}  // namespace
