// A run with exports on a built board: an export that cannot be written
// ends the run with 1 while the listing is still published and the
// previous export stays; a new-files list with nothing new is a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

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
  const std::string message = "PALIX! could not write WEB\\ALLFILES.html: WEB\\.ALLFILES.html.tmp is not a plain file!";
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.reported, message));
  EXPECT_TRUE(contains(run.new_log_lines, message));
  EXPECT_EQ(read_text(board.root / "WEB" / "ALLFILES.html"), "yesterday's page");
  EXPECT_NE(read_text(board.root / "WEB" / "ALLFILES.txt").find("BETA.ZIP"), std::string::npos);
  // The one that was written is named.
  EXPECT_TRUE(contains(run.reported, "Export written: WEB\\ALLFILES.txt"));
  EXPECT_TRUE(contains(run.new_log_lines, "Export written: WEB\\ALLFILES.txt"));
  EXPECT_TRUE(board.published());  // the listing itself was whole
  EXPECT_EQ(run.reported.back(), elapsed_zero());
}

// A failed export says why, in words the sysop can act on.
TEST(ExportsRun, FailedExportSaysWhy) {
  struct Case {
    const char* name;
    const char* why;
    std::function<void(ExportBoard&)> arrange;
  };
  const std::vector<Case> cases = {
      {"directory missing", "the directory does not exist", [](ExportBoard&) {}},
      {"disk full", "the disk is full",
       [](ExportBoard& board) {
         fs::create_directories(board.root / "WEB");
         FileSystem& files = board.test.platform->files;
         auto export_fd = std::make_shared<int>(-1);
         files.open = [open = files.open, export_fd](const std::string& path, const FsOpenRequest& request) {
           FsOpenResult result = open(path, request);
           // A descriptor number is used again once closed.
           if (path.find(".ALLFILES.txt.tmp") != std::string::npos) *export_fd = result.fd;
           else if (result.fd == *export_fd) *export_fd = -1;
           return result;
         };
         files.write_pieces = nullptr;
         files.write = [write = files.write, export_fd](int fd, const void* bytes, std::size_t count) -> long {
           if (fd != *export_fd) return write(fd, bytes, count);
           errno = ENOSPC;
           return -1;
         };
       }},
      // As a directory the account may not write to gives it (root may write anywhere).
      {"no permission", "no permission",
       [](ExportBoard& board) {
         fs::create_directories(board.root / "WEB");
         FileSystem& files = board.test.platform->files;
         files.open = [open = files.open](const std::string& path, const FsOpenRequest& request) {
           if (path.find(".ALLFILES.txt.tmp") != std::string::npos) return FsOpenResult{-1, FsError::no_permission};
           return open(path, request);
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportBoard board("EXPORTS=TXT\nEXPORTDIR=WEB\n");
    c.arrange(board);
    const RunResult run = run_palix(board.test, board.root, {"1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.new_log_lines, std::string("PALIX! could not write WEB\\ALLFILES.txt: ") + c.why + "!"))
        << ::testing::PrintToString(run.new_log_lines);
  }
}

TEST(ExportsRun, NewFilesListWithNothingNewIsPublished) {
  ExportBoard board("NEWDAYS=7\n", 788918400);  // both files uploaded on 1 January 1995
  const RunResult run = run_palix(board.test, board.root, {"1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(board.published());
  EXPECT_TRUE(fs::is_empty(board.root / "TEMP1"));
}
