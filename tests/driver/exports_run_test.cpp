// A run with exports on a built board: an export that cannot be written
// ends the run with 1 while the listing is still published and the
// previous export stays; a new-files list with nothing new is a success.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver_board.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct ExportBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  fs::path root = scratch / "board";
  explicit ExportBoard(const std::string& extra_keys, std::uint32_t uploaded = 0) {
    BoardPlan layout = small_board(test.clock->now);
    for (BoardFilePlan& f : layout.dirs[1].files) f.upload_time = uploaded;
    layout.ini_text = "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\nTOPTEN=N\n" + extra_keys;
    std::string error;
    if (!build_board(root, layout, &error)) ADD_FAILURE() << error;
  }
  bool published() const { return fs::exists(root / "FILES" / "UPLOADS" / "ALLFILES.ZIP"); }
};

}  // namespace

TEST(ExportsRun, ExportThatCannotBeWrittenKeepsThePreviousOneAndEndsWithOne) {
  ExportBoard board("EXPORTS=HTML, TXT\nEXPORTDIR=WEB\n");
  fs::create_directories(board.root / "WEB" / ".ALLFILES.html.tmp");  // the page cannot be made
  write_text(board.root / "WEB" / "ALLFILES.html", "yesterday's page");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  const std::string message = "PALIX! could not write WEB\\ALLFILES.html!";
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.reported, message));
  EXPECT_TRUE(contains(run.new_log_lines, message));
  EXPECT_EQ(read_text(board.root / "WEB" / "ALLFILES.html"), "yesterday's page");
  EXPECT_NE(read_text(board.root / "WEB" / "ALLFILES.txt").find("BETA.ZIP"), std::string::npos);
  EXPECT_TRUE(board.published());  // the listing itself was whole
  EXPECT_EQ(run.reported.back(), elapsed_zero());
}

TEST(ExportsRun, NewFilesListWithNothingNewIsPublished) {
  ExportBoard board("NEWDAYS=7\n", 788918400);  // both files uploaded on 1 January 1995
  const RunResult run = run_palix(board.test, board.root, {"1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(board.published());
  EXPECT_TRUE(fs::is_empty(board.root / "TEMP1"));
}
