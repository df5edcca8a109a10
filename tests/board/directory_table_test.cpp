// DIRS.DAT: whole records of any file size and however the reads fall,
// the sample board's table, finding a directory by base name, and when a
// master list may use the start-up table.
#include "board/directory_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "board/board.h"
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

namespace {

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Reads that stop anywhere (a pipe, a network disk) still give every whole
// record once; the table stops at its limit and a cut last record is left.
TEST(ReadDirectoryRecords, RecordsCutAcrossReadsDecodeWhole) {
  ScratchDir scratch;
  std::vector<std::uint8_t> image = dirs_dat_of(1000);  // three blocks and more
  image.resize(image.size() + 70);                      // a cut record at the end
  write_file(scratch / "DIRS.DAT", image);
  struct Case {
    std::size_t most_per_read;
    std::size_t max_records;
    std::size_t dirs;
  } cases[] = {{SIZE_MAX, SIZE_MAX, 1000}, {100, SIZE_MAX, 1000}, {141, SIZE_MAX, 1000},
               {7000, 600, 600},           {SIZE_MAX, 464, 464},  {1, 3, 3}};
  for (const Case& c : cases) {
    TestPlatform test = make_test_platform();
    auto read = test.platform->files.read;
    test.platform->files.read = [read, c](int fd, void* buffer, std::size_t count) {
      return read(fd, buffer, std::min(count, c.most_per_read));
    };
    const Handle handle = open_shared(*test.platform, "DIRS.DAT", kOpenReadOnly | kOpenBinary);
    ASSERT_GE(handle, 0);
    DirectoryTable table;
    EXPECT_TRUE(read_directory_records(*test.platform, handle, c.max_records, table));
    close_handle(*test.platform, handle);
    ASSERT_EQ(table.num_dirs(), c.dirs) << c.most_per_read;
    for (std::size_t i = 0; i < table.num_dirs(); ++i) {
      ASSERT_EQ(table.records[i].base_name, "D" + std::to_string(i)) << c.most_per_read << " " << i;
      ASSERT_EQ(table.records[i].dir_name, "Directory " + std::to_string(i)) << c.most_per_read << " " << i;
    }
  }
}

// A master list uses the start-up table only while DIRS.DAT is the file
// it was read from; a rewritten file, or one the start-up read did not
// pin, is read again.
TEST(CurrentDirectoryTable, StartUpTableOnlyWhileTheFileIsUnchanged) {
  ScratchDir scratch;
  write_file(scratch / "DIRS.DAT", dirs_dat_of(5));
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  Board board;
  board.config.data_dir = "";
  board.dirs = decode_directory_table(dirs_dat_of(5).data(), 5 * 141);
  FileIdentity identity;
  ASSERT_TRUE(platform.files.identity("DIRS.DAT", &identity));

  DirectoryTable fresh;
  std::string error;
  // Not pinned at start-up: read afresh.
  EXPECT_NE(&current_directory_table(platform, board, 100, fresh, &error), &board.dirs);
  EXPECT_EQ(fresh.num_dirs(), 5u);
  board.dirs_file = identity;
  EXPECT_EQ(&current_directory_table(platform, board, 100, fresh, &error), &board.dirs);
  // More areas than the master list may take: read afresh, cut to the limit.
  EXPECT_EQ(current_directory_table(platform, board, 3, fresh, &error).num_dirs(), 3u);
  // Replaced by another file (the sysop's editor writes a new one).
  write_file(scratch / "DIRS.NEW", dirs_dat_of(6));
  std::filesystem::rename(scratch / "DIRS.NEW", scratch / "DIRS.DAT");
  const DirectoryTable& now = current_directory_table(platform, board, 100, fresh, &error);
  EXPECT_NE(&now, &board.dirs);
  EXPECT_EQ(now.num_dirs(), 6u);
  EXPECT_TRUE(error.empty()) << error;
}
