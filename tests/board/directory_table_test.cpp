// DIRS.DAT: whole records of any file size, the sample board's table, and
// finding a directory by base name.
#include "board/directory_table.h"

#include <gtest/gtest.h>

#include <string>

#include "board_builder/board_builder.h"
#include "support/test_platform.h"

namespace {

// Builds a table image with numbered names, so a test can tell from a decoded record which
// position it came from.
std::vector<std::uint8_t> dirs_dat_of(std::size_t dirs) {
  BoardPlan layout;
  for (std::size_t i = 0; i < dirs; ++i) {
    BoardDirPlan dir;
    dir.dir_name = "Directory " + std::to_string(i);
    dir.base_name = "D" + std::to_string(i);
    layout.dirs.push_back(dir);
  }
  return build_dirs_dat(layout);
}

}  // namespace

// The length decides, not the content: 1000 bytes hold 7 records of 141 and 13 bytes left over,
// which are dropped. One byte less than two records, 281, gives one.
TEST(DecodeDirectoryTable, CountsWholeRecordsOnly) {
  const std::vector<std::uint8_t> image = dirs_dat_of(8);
  struct Case {
    std::size_t length;
    std::size_t dirs;
  } cases[] = {{1000, 7}, {282, 2}, {281, 1}, {141, 1}, {140, 0}, {0, 0}};
  for (const Case& c : cases) {
    const DirectoryTable table = decode_directory_table(image.data(), c.length);
    EXPECT_EQ(table.num_dirs(), c.dirs) << c.length;
    // An empty table has no last record to look at, and c.dirs - 1 would wrap around.
    if (c.dirs > 0) {
      EXPECT_EQ(table.records.back().base_name, "D" + std::to_string(c.dirs - 1));
    }
  }
}

// 600 records of 141 bytes exceed 65535, so a 16-bit size or offset would lose the later ones. The
// optional last argument caps the number of records decoded, here at 64.
TEST(DecodeDirectoryTable, ReadsPastSixtyFourKilobytes) {
  const std::vector<std::uint8_t> image = dirs_dat_of(600);  // 84,600 bytes
  const DirectoryTable table = decode_directory_table(image.data(), image.size());
  ASSERT_EQ(table.num_dirs(), 600u);
  EXPECT_EQ(table.records[599].dir_name, "Directory 599");
  EXPECT_EQ(decode_directory_table(image.data(), image.size(), 64).num_dirs(), 64u);
}

// No field has a terminating zero here, so each text must end at its field's width of 41, 9 or 81
// characters. A reader that searched for the zero would run on into the next field.
TEST(DecodeDirectoryTable, TextsStopAtTheirFields) {
  std::vector<std::uint8_t> image(141, 'x');
  const DirectoryTable table = decode_directory_table(image.data(), image.size());
  ASSERT_EQ(table.num_dirs(), 1u);
  EXPECT_EQ(table.records[0].dir_name, std::string(41, 'x'));
  EXPECT_EQ(table.records[0].base_name, std::string(9, 'x'));
  EXPECT_EQ(table.records[0].path, std::string(81, 'x'));
}

// The paths come back exactly as stored, with mixed case, forward slashes and a drive in the
// middle; decoding does not normalise them. The upload area is found by its base name at index 37.
TEST(DecodeDirectoryTable, SampleBoardLoadsAsThatBoardHasIt) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv-board");
  const std::vector<std::uint8_t> bytes = read_bytes(PALIX_SAMPLES_DIR "/wwiv-board/dirs.dat");
  ASSERT_EQ(bytes.size(), 42u * 141);
  const DirectoryTable table = decode_directory_table(bytes.data(), bytes.size());
  ASSERT_EQ(table.num_dirs(), 42u);
  struct Case {
    std::size_t dir;
    const char* name;
    const char* base;
    const char* path;
    int dsl;
    int mask;
  } cases[] = {
      {0, "Inbound", "inbound", "/home/xenos/alcove/C:/WWIV/DLOADS/inbound/", 10, 0},
      {3, "Linux Files", "LINUX", "/home/xenos/alcove/C:/WWIV/DLOADS/", 10, 0},
      {4, "Sysop", "SYSOP", "DLOADS/SYSOP/", 100, 0},
      {5, "WWIV v4 BBS Software and Utilities", "WWIVSTUF", "DLOADS/WWIV/", 10, 0},
      {6, "Miscellaneous", "MISC", "DLOADS/MISC/", 10, 0x0004},
      {41, "xenos' Black Hole: The Void", "xenos", "/home/xenos/alcove/C:/WWIV/DLOADS/xenos/", 10, 0},
  };
  for (const Case& c : cases) {
    const DirectoryRecord& record = table.records[c.dir];
    EXPECT_EQ(record.dir_name, c.name) << c.dir;
    EXPECT_EQ(record.base_name, c.base) << c.dir;
    EXPECT_EQ(record.path, c.path) << c.dir;
    EXPECT_EQ(record.dsl, c.dsl) << c.dir;
    EXPECT_EQ(record.mask, c.mask) << c.dir;
    EXPECT_FALSE(record.on_cdrom()) << c.dir;
  }
  EXPECT_EQ(find_directory_by_base_name(table, "UPLOADS"), 37);
}

// SYSOP stands at 0 and, in lower case, at 2, so any spelling of it gives 2. The whole name must
// match: GAME does not find GAMES, nor UPLOADSX UPLOADS. An unknown name, an empty name and an
// empty table all give -1, which callers must check before indexing.
TEST(FindDirectoryByBaseName, IgnoresCaseAndTakesTheLastMatch) {
  DirectoryTable table;
  for (const char* base : {"SYSOP", "UPLOADS", "sysop", "GAMES"}) {
    DirectoryRecord record;
    record.base_name = base;
    table.records.push_back(record);
  }
  struct Case {
    const char* name;
    int dir;
  } cases[] = {{"sysop", 2}, {"SYSOP", 2}, {"uploads", 1}, {"Games", 3}, {"GAME", -1}, {"", -1}, {"UPLOADSX", -1}};
  for (const Case& c : cases) EXPECT_EQ(find_directory_by_base_name(table, c.name), c.dir) << c.name;
  EXPECT_EQ(find_directory_by_base_name(DirectoryTable{}, "SYSOP"), -1);
}
