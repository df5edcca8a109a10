// A WWIV 4.30 board as the board builder writes it (a 6228-byte CONFIG.DAT
// with blank archiver slots, ARCHIVER.DAT, entries flagged 0x0800, headers
// whose count is stale): listed and published the way that board reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver_board.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

BoardPlan wwiv43_board(std::int64_t today) {
  BoardPlan layout = small_board(today);
  layout.version = BoardVersion::wwiv43;
  layout.ini_text =
      "[PALIX-1]\n"
      "FILENAME=ALLFILES\n"
      "ARCNAME=ALLFILES\n"
      "UPLDDIR=UPLOADS\n"
      "EXTENDED=3\n"
      "TOPTEN=N\n";
  BoardDirPlan& uploads = layout.dirs[1];
  uploads.files[1].extended = "Told by the 4.3x bit.\r\nSecond line.";
  BoardFilePlan old_bit;
  old_bit.name = "GAMMA.ZIP";
  old_bit.num_bytes = 700;
  old_bit.description = "The third file";
  old_bit.extended = "Behind a bit that means nothing here.";
  old_bit.flags = 0x8000;
  uploads.files.push_back(old_bit);
  uploads.header_count = 1;  // stale: the board counts the records
  return layout;
}

}  // namespace

TEST(Wwiv43Board, BuiltBoardIsListedAndPublished) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const fs::path root = scratch / "board";
  std::string error;
  ASSERT_TRUE(build_board(root, wwiv43_board(test.clock->now), &error)) << error;
  ASSERT_EQ(fs::file_size(root / "CONFIG.DAT"), 6228u);
  const std::string status_before = read_text(root / "DATA/STATUS.DAT");
  const std::string dir_before = read_text(root / "DATA/UPLOADS.dir");

  const RunResult run = run_palix(test, root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  EXPECT_EQ(run.board_line, "WWIV 4.3x board (CONFIG.DAT, 6228 bytes)");
  EXPECT_TRUE(run.board_line_logged);

  // The archive came from ARCHIVER.DAT's commands and lies under its
  // lower-case name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "FILES/UPLOADS")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP", "allfiles.zip"}));
  const fs::path zip = root / "FILES/UPLOADS/allfiles.zip";
  const std::string listing = archive_member(zip, "ALLFILES.BBS");
  EXPECT_NE(listing.find("New Uploads \xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1 (3 files)"),
            std::string::npos);
  EXPECT_NE(listing.find("GAMMA.ZIP"), std::string::npos);
  EXPECT_NE(listing.find("| Told by the 4.3x bit.\r\n"), std::string::npos);
  EXPECT_EQ(listing.find("Behind a bit"), std::string::npos);

  // The entry: record 1, flagged 0x0800, the header counting the four records.
  const std::vector<std::uint8_t> dir = read_bytes(root / "DATA/UPLOADS.dir");
  ASSERT_EQ(dir.size(), dir_before.size() + 144);
  EXPECT_EQ(std::string(dir.begin() + 144, dir.begin() + 156), "ALLFILES.ZIP");
  EXPECT_EQ(dir[144 + 134] | (dir[144 + 135] << 8), 0x0800);
  EXPECT_EQ(dir[140], 4);
  EXPECT_EQ(std::string(dir.begin() + 288, dir.end()), dir_before.substr(144));

  // STATUS.DAT: uptoday and filechange[1] raised, nothing else; no allow.dat on 4.3x.
  std::string status = status_before;
  status[83] = static_cast<char>(status[83] + 1);
  status[63] = static_cast<char>(status[63] + 1);
  EXPECT_EQ(read_text(root / "DATA/STATUS.DAT"), status);
  EXPECT_FALSE(fs::exists(root / "DATA/allow.dat"));
}
