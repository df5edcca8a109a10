// The FILES.BBS folder's file names stay inside the folder whatever
// DIRS.DAT holds.
#include <gtest/gtest.h>

#include "renditions/board_renditions.h"

TEST(FilesBbsFileName, OnlyDosNameCharactersPass) {
  struct Case {
    const char* base_name;
    const char* file_name;
  };
  const Case cases[] = {
      {"GAMES", "GAMES.BBS"},
      {"misc", "misc.BBS"},
      {"../../ETC", "______ETC.BBS"},
      {"A\\B", "A_B.BBS"},
      {"", "AREA7.BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(files_bbs_file_name(c.base_name, 7), c.file_name) << c.base_name;
}
