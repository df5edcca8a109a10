// WWIV.INI sections as the board and other programs write them: which
// section a text gives, which pairs its body holds, and the exact byte span
// of a body in CR LF and LF files.
#include "settings/ini_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_platform.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Writes small WWIV.INI files into a scratch directory and checks what the reader makes of them.
// ini_open_section loads a primary section and, if asked, a secondary one into IniTables and
// returns 0, or 1 when neither was found; ini_get then answers from those tables. ini_find_section
// and ini_section_text are checked for the exact bytes a body covers. The table of section texts
// is run with LF and, through with_crlf, with CR LF line ends. The text helpers trim and
// cut_at_char are tested without a file.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The texts passed in must have bare LF line ends, since a CR already there would be doubled.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct SectionCase {
  const char* what;
  std::string text;
  std::optional<Pairs> pairs;  // none: the section counts as missing
};

std::vector<SectionCase> section_cases() {
  const std::string long_value(100000, 'x');
  // The texts with a NUL byte give their length, 22 and 19, because a string built from the bare
  // literal would stop at the NUL; changing such a text means counting again. The 100 KB lines
  // make sure that no line length limit splits a line or loses the header after it.
  return {
      {"plain section", "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALL\n", Pairs{{"FILENAME", "ALLFILES"}, {"ARCNAME", "ALL"}}},
      {"lower-case header", "[palix-1]\nK=V\n", Pairs{{"K", "V"}}},
      {"header with trailing blanks", "[PALIX-1]   \t\nK=V\n", Pairs{{"K", "V"}}},
      {"indented header", "   [PALIX-1]\nK=V\n", Pairs{{"K", "V"}}},
      {"text after the bracket is no header", "[PALIX-1] x\nK=V\n", std::nullopt},
      {"such a line does not end a section", "[PALIX-1]\nA=1\n[OTHER] x\nB=2\n", Pairs{{"A", "1"}, {"B", "2"}}},
      {"PALIX-10 is another section", "[PALIX-10]\nK=V\n", std::nullopt},
      {"PALIX-1 found after PALIX-10", "[PALIX-10]\nK=ten\n[PALIX-1]\nK=one\n", Pairs{{"K", "one"}}},
      {"a line beginning with the header counts", "[PALIX-1][old]\nK=V\n", Pairs{{"K", "V"}}},
      {"header followed by a header", "[PALIX-1]\n[PALIX-2]\nK=V\n", std::nullopt},
      {"header last in the file", "[OTHER]\nK=V\n[PALIX-1]\n", std::nullopt},
      {"header last without a line end", "[OTHER]\nK=V\n[PALIX-1]", std::nullopt},
      {"section ends at the next header", "[PALIX-1]\nA=1\n[PALIX-2]\nB=2\n", Pairs{{"A", "1"}}},
      {"repeated header stays in the body", "[PALIX-1]\nA=1\n[PALIX-1]\nB=2\n[X]\nC=3\n", Pairs{{"A", "1"}, {"B", "2"}}},
      {"section in the middle of comments", "; top\n[WWIV]\nX=1\n; [PALIX-1]\n[PALIX-1]\n; note\nK = V\n\n[Z]\n",
       Pairs{{"K", "V"}}},
      {"comment after blank ends the value", "[PALIX-1]\nKEY = some text ; remark\n", Pairs{{"KEY", "some text"}}},
      {"comment after a TAB ends the value", "[PALIX-1]\nKEY=a\t;b\n", Pairs{{"KEY", "a"}}},
      {"semicolon inside a value stays", "[PALIX-1]\nKEY=a;b\n", Pairs{{"KEY", "a;b"}}},
      {"only a comment gives an empty value", "[PALIX-1]\nKEY= ;remark\n", Pairs{{"KEY", ""}}},
      {"empty value", "[PALIX-1]\nKEY=\n", Pairs{{"KEY", ""}}},
      {"blanks around key and value", "[PALIX-1]\n  KEY  =  value  \n", Pairs{{"KEY", "value"}}},
      {"equals sign inside a value", "[PALIX-1]\nKEY=a=b\n", Pairs{{"KEY", "a=b"}}},
      {"empty keys, lines without = and comments ignored",
       "[PALIX-1]\n=x\n  = y\nno equals here\n;K=commented\n\n\nK=V\n", Pairs{{"K", "V"}}},
      {"repeated keys kept in order", "[PALIX-1]\nK=first\nK=second\n", Pairs{{"K", "first"}, {"K", "second"}}},
      {"no line end at the end of the file", "[PALIX-1]\nK=V", Pairs{{"K", "V"}}},
      {"one-byte body counts as missing", "[PALIX-1]\nx", std::nullopt},
      {"empty file", "", std::nullopt},
      {"NUL ends the text of its line", std::string("[PALIX-1]\nA=x\0y=z\nB=2\n", 22), Pairs{{"A", "x"}, {"B", "2"}}},
      {"NUL after a header", std::string("[PALIX-1]\0junk\nK=V\n", 19), Pairs{{"K", "V"}}},
      {"100 KB line", "[PALIX-1]\nBIG=" + long_value + "\nK=V\n[NEXT]\n", Pairs{{"BIG", long_value}, {"K", "V"}}},
      {"100 KB line before the header", long_value + "\n[PALIX-1]\nK=V\n", Pairs{{"K", "V"}}},
  };
}

class IniTest : public ::testing::Test {
 protected:
  TestPlatform test = make_test_platform();
  // The files are written below this directory but opened by the bare name WWIV.INI, so that name
  // has to resolve to the same place.
  ScratchDir scratch;
  IniTables tables;

  Platform& platform() { return *test.platform; }
  void write_ini(const std::string& text) { write_text(scratch / "WWIV.INI", text); }
  // Runs even when an ASSERT has ended the test early. Some tests never open a section and one has
  // closed its tables already, so ini_close must accept both.
  void TearDown() override { ini_close(tables); }
};

TEST_F(IniTest, SectionsAndPairsInLfAndCrLfFiles) {
  for (const SectionCase& c : section_cases()) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR LF)" : " (LF)"));
      write_ini(crlf ? with_crlf(c.text) : c.text);
      const int missing = ini_open_section(platform(), tables, "WWIV.INI", "PALIX-1", nullptr);
      if (!c.pairs) {
        EXPECT_EQ(missing, 1);
        // The tables are used again without closing them between cases, so a failed open must also
        // drop the text of the section found before it.
        EXPECT_FALSE(tables.primary.has_text);
        continue;
      }
      ASSERT_EQ(missing, 0);
      Pairs got;
      // Keys and values are parallel lists, joined by index. Comparing the whole list checks order
      // and repeated keys as well.
      for (std::size_t i = 0; i < tables.primary.keys.size(); ++i) {
        got.emplace_back(tables.primary.keys[i], tables.primary.values[i]);
      }
      EXPECT_EQ(got, *c.pairs);
    }
  }
}

TEST_F(IniTest, BodySpanIsByteOffsetsInTheFile) {
  // The header [A] takes bytes 0 to 4, its body 5 to 9, [B] 10 to 14 and the last body 15 to 19,
  // for a file of 20 bytes.
  write_ini("[A]\r\nK=V\r\n[B]\r\nX=1\r\n");
  IniSectionSpan span = ini_find_section(platform(), "WWIV.INI", "a");
  EXPECT_EQ(span.start, 5);
  // The end is the last byte of the body, not one past it, so the length is end - start + 1, here
  // 5. A body of one byte has equal start and end.
  EXPECT_EQ(span.end, 9);  // the byte before "[B]"
  EXPECT_EQ(ini_section_text(platform(), "WWIV.INI", "A"), std::optional<std::string>("K=V\r\n"));

  span = ini_find_section(platform(), "WWIV.INI", "B");
  EXPECT_EQ(span.start, 15);
  EXPECT_EQ(span.end, 19);  // end of the file minus one
  EXPECT_EQ(ini_section_text(platform(), "WWIV.INI", "B"), std::optional<std::string>("X=1\r\n"));

  span = ini_find_section(platform(), "WWIV.INI", "C");
  EXPECT_EQ(span.start, -1);
  EXPECT_EQ(span.end, -1);
  EXPECT_EQ(ini_section_text(platform(), "WWIV.INI", ""), std::nullopt);
}

TEST_F(IniTest, MissingFileIsAMissingSection) {
  EXPECT_EQ(ini_find_section(platform(), "WWIV.INI", "PALIX-1").start, -1);
  // The result is the same 1 as for a section that is not there, so a caller cannot tell the two
  // apart by it.
  EXPECT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "PALIX-1", nullptr), 1);
  EXPECT_EQ(ini_get(tables, "FILENAME", -1, nullptr), std::nullopt);
}

TEST_F(IniTest, BinaryJunkDoesNotHideALaterSection) {
  std::string junk;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // The fixed seed gives the same junk on each run, and the unsigned product may wrap. The top
    // byte is taken because the low bits of such a generator repeat after a short period.
    seed = seed * 1103515245u + 12345u;
    junk += static_cast<char>(seed >> 24);
  }
  // The line end after the junk puts the header at the start of a line, without which it would not
  // count as one.
  write_ini(junk + "\r\n[PALIX-1]\r\nK=V\r\n");
  ASSERT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "PALIX-1", nullptr), 0);
  EXPECT_EQ(ini_get(tables, "K", -1, nullptr), std::optional<std::string>("V"));

  write_ini(junk);
  // The results are not checked: junk alone only has to be read and searched without a crash.
  ini_open_section(platform(), tables, "WWIV.INI", "PALIX-1", nullptr);
  ini_get(tables, "K", -1, nullptr);
}

TEST_F(IniTest, LookupsIgnoreCaseAndFindTheFirstPair) {
  write_ini("[PALIX-1]\r\nfilename=lower\r\nFILENAME=upper\r\nCOLOR[3]=three\r\nOPTS[FSED]=fsed\r\n");
  ASSERT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "PALIX-1", nullptr), 0);
  // Two keys differ in case alone, so either spelling matches both and the earlier pair wins, even
  // where the later one is spelled exactly as asked.
  EXPECT_EQ(ini_get(tables, "FILENAME", -1, nullptr), std::optional<std::string>("lower"));
  EXPECT_EQ(ini_get(tables, "FileName", -1, nullptr), std::optional<std::string>("lower"));
  // A number from 0 up or a text is looked up as a subscript, COLOR[3] or OPTS[FSED]; -1 with a
  // null pointer asks for the bare name.
  EXPECT_EQ(ini_get(tables, "COLOR", 3, nullptr), std::optional<std::string>("three"));
  EXPECT_EQ(ini_get(tables, "COLOR", 4, nullptr), std::nullopt);
  const std::string fsed = "fsed";
  EXPECT_EQ(ini_get(tables, "OPTS", -1, &fsed), std::optional<std::string>("fsed"));
  // The bare name does not match a key that has a subscript.
  EXPECT_EQ(ini_get(tables, "OPTS", -1, nullptr), std::nullopt);
  EXPECT_EQ(ini_get(tables, "", -1, nullptr), std::nullopt);
  EXPECT_EQ(ini_get(tables, "MISSING", -1, nullptr), std::nullopt);

  ini_close(tables);
  EXPECT_FALSE(tables.primary.has_text);
  EXPECT_EQ(ini_get(tables, "FILENAME", -1, nullptr), std::nullopt);
}

TEST_F(IniTest, WantedNamesKeepEightyCharacters) {
  const std::string key80(80, 'K');
  write_ini("[PALIX-1]\r\n" + key80 + "=eighty\r\n");
  ASSERT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "PALIX-1", nullptr), 0);
  EXPECT_EQ(ini_get(tables, key80, -1, nullptr), std::optional<std::string>("eighty"));
  // The 84 characters asked for are cut to 80 before the search and so match the key of 80.
  EXPECT_EQ(ini_get(tables, key80 + "KKKK", -1, nullptr), std::optional<std::string>("eighty"));
}

TEST_F(IniTest, SecondarySectionAnswersWhatThePrimaryLacks) {
  write_ini("[MAIN]\r\nA=main\r\n[EXTRA]\r\nA=extra\r\nB=extra\r\n[EMPTY]\r\n");
  const std::string extra = "EXTRA";
  ASSERT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "MAIN", &extra), 0);
  // A stands in both sections, and the primary's value hides the other.
  EXPECT_EQ(ini_get(tables, "A", -1, nullptr), std::optional<std::string>("main"));
  EXPECT_EQ(ini_get(tables, "B", -1, nullptr), std::optional<std::string>("extra"));

  // A missing primary takes the secondary's place.
  ASSERT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "NONE", &extra), 0);
  // The section must not be loaded in both places: with it as the primary, the secondary is left
  // empty.
  EXPECT_FALSE(tables.secondary.has_text);
  EXPECT_EQ(ini_get(tables, "A", -1, nullptr), std::optional<std::string>("extra"));

  const std::string empty = "EMPTY";
  // EMPTY has a header but no body, which counts as missing, so both sections fail.
  EXPECT_EQ(ini_open_section(platform(), tables, "WWIV.INI", "NONE", &empty), 1);
}

TEST_F(IniTest, ParseSectionTakesTheBlock) {
  IniSection table;
  // The block mixes CR LF and LF and has an empty line. The pairs come out trimmed and without the
  // remark, while text keeps the block unchanged.
  ini_parse_section("A=1\r\n\r\nB = 2 ; two\n", table);
  EXPECT_TRUE(table.has_text);
  EXPECT_EQ(table.text, "A=1\r\n\r\nB = 2 ; two\n");
  EXPECT_EQ(table.keys, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(table.values, (std::vector<std::string>{"1", "2"}));

  ini_parse_section("; nothing here\r\n", table);
  // The second parse replaces the pairs of the first instead of adding to them. has_text tells
  // that a block was loaded, not that it held any pairs.
  EXPECT_TRUE(table.has_text);
  EXPECT_TRUE(table.keys.empty());
}

TEST(IniText, TrimRemovesOnlyBlanksCrLfAndTab) {
  // Vertical tab and form feed stay, so a test such as isspace could not replace the reader's own
  // set of characters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  a b  ", "a b"}, {"\t\r\nvalue\r\n", "value"}, {"     ", ""}, {"", ""}, {"\vv\f", "\vv\f"}, {"x", "x"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    EXPECT_EQ(trim(text), out);
    // trim changes its argument as well as returning the result, and both are checked.
    EXPECT_EQ(text, out);
  }
}

TEST(IniText, CutAtCharUsesTheFirstDelimiterAndKeepsEightyCharacters) {
  EXPECT_EQ(cut_at_char(".", "LIST.TXT"), "LIST");
  EXPECT_EQ(cut_at_char(".", "A.B.C"), "A");
  EXPECT_EQ(cut_at_char(".", "NODOT"), "NODOT");
  EXPECT_EQ(cut_at_char(".", ".LST"), "");
  // Only the first character of the delimiter text counts: cutting at the full stop too would give
  // A.
  EXPECT_EQ(cut_at_char(";.", "A.B;C"), "A.B");
  EXPECT_EQ(cut_at_char("", "LIST.TXT"), "LIST.TXT");
  // The limit of 80 applies to the part before the delimiter, here 100 characters long.
  EXPECT_EQ(cut_at_char(".", std::string(100, 'n') + ".TXT"), std::string(80, 'n'));
}

TEST_F(IniTest, RealBoardIni) {
  // Has to come before the sample is opened, so that a machine without the samples skips the test
  // instead of failing it.
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv-board");
  const std::string path = PALIX_SAMPLES_DIR "/wwiv-board/wwiv.ini";
  ASSERT_EQ(ini_open_section(platform(), tables, path, "WWIV", nullptr), 0);
  EXPECT_EQ(ini_get(tables, "NUCOLOR", 3, nullptr), std::optional<std::string>("13"));
  EXPECT_EQ(ini_get(tables, "topcolor", -1, nullptr), std::optional<std::string>("14"));
  EXPECT_EQ(ini_get(tables, "ATTACH_DIR", -1, nullptr), std::optional<std::string>("ATTACH"));
  EXPECT_EQ(ini_get(tables, "COMP_TYPE", 1, nullptr), std::nullopt);  // belongs to [CTYPES]

  ASSERT_EQ(ini_open_section(platform(), tables, path, "CTYPES", nullptr), 0);
  EXPECT_EQ(ini_get(tables, "COMP_TYPE", 1, nullptr), std::optional<std::string>("IBM AT (80286/80386)"));
  EXPECT_EQ(ini_get(tables, "COMP_TYPE", 14, nullptr), std::optional<std::string>("Others"));
  // TOPCOLOR was found in the section opened before, so a hit here would mean that its pairs had
  // survived the second open.
  EXPECT_EQ(ini_get(tables, "TOPCOLOR", -1, nullptr), std::nullopt);

  EXPECT_EQ(ini_open_section(platform(), tables, path, "PALIX-1", nullptr), 1);
  EXPECT_EQ(ini_find_section(platform(), path, "PALIX-1").start, -1);
}

}  // namespace
