// FILES.BBS of a small directory, byte for byte: names in the first column,
// descriptions at column 14, extended lines as indented continuation lines,
// code page 437 kept, CR LF, and nothing a description holds can start a line.
#include <gtest/gtest.h>

#include "rendition_fixture.h"
#include "renditions/files_bbs.h"

using namespace rendition_test;

TEST(FilesBbs, AreaListIsByteForByteWhatImportersRead) {
  BoardDirPlan dir;
  dir.dir_name = "Games";
  dir.base_name = "GAMES";
  dir.files = {
      file_plan("DOOM.ZIP", "Doom shareware v1.9", 2400000, 0, "Episode one: Knee-Deep in the Dead\r\n\r\nid Software"),
      file_plan("CAFE.ARJ", "Caf\x82 \xC4\xC4 na\x8Bve", 1000),
      file_plan("README", "", 10),
      file_plan("CRLF.TXT", "split\r\nDOS.EXE fake\nline\x1A", 5),
      file_plan("LONGNAME.TXT", "  padded  ", 7, 0, "   indented art  "),
  };
  DecodedDirectory decoded;
  decode_directory(decoded, dir);
  const std::string expected =
      "DOOM.ZIP     Doom shareware v1.9\r\n"
      "             Episode one: Knee-Deep in the Dead\r\n"
      "             id Software\r\n"
      "CAFE.ARJ     Caf\x82 \xC4\xC4 na\x8Bve\r\n"
      "README\r\n"
      "CRLF.TXT     split DOS.EXE fake line\r\n"
      "LONGNAME.TXT padded\r\n"
      "             indented art\r\n";
  EXPECT_EQ(files_bbs_area(decoded.files), expected);
}

TEST(FilesBbs, EmptyAreaIsAnEmptyFile) { EXPECT_EQ(files_bbs_area({}), ""); }
