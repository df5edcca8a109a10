// A run with the web site, the feed and the FILES.BBS lists on a built
// board: all three come from the one walk, the same with and without
// workers; a second run switches the site in whole and removes the old
// one; a site that cannot be written ends the run with 1 and the old one
// is served still.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "driver_board.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKeys =
    "EXTENDED=3\nEXPORTS=SITE, ATOM, FILESBBS\nEXPORTDIR=WEB\nURLBASE=http://files.example/\n";

struct RenditionBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  fs::path root = scratch / "board";
  fs::path web = root / "WEB";
  // With a top ten the listing's workers format areas while the top ten
  // is still found; `more_areas` copies of the upload area give them some.
  explicit RenditionBoard(bool top_ten = false, int more_areas = 0) {
    BoardPlan layout = small_board(test.clock->now);
    layout.dirs[1].files[0].extended = "Unpacks anywhere.\r\nNeeds DOS 3.3 & <a> mouse.";
    layout.dirs[1].files[1].description = "The second file, caf\x82 edition";
    layout.dirs[1].files[1].num_downloads = 7;
    for (int i = 0; i < more_areas; ++i) {
      BoardDirPlan area = layout.dirs[1];
      area.dir_name = "Area " + std::to_string(i);
      area.base_name = "AREA" + std::to_string(i);
      layout.dirs.push_back(area);
    }
    layout.ini_text = "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\nTOPTEN=" +
                      std::string(top_ten ? "Y" : "N") + "\n" + kKeys;
    std::string error;
    if (!build_board(root, layout, &error)) ADD_FAILURE() << error;
    fs::create_directories(web);
  }
  RunResult run() { return run_palix(test, root, {"1"}); }
  // The folders EXPORTDIR holds besides the links: "ALLFILES.20270102-...".
  std::vector<std::string> built_folders(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(web)) {
      const std::string file = entry.path().filename().string();
      if (!entry.is_symlink() && entry.is_directory() && file.starts_with(name + ".")) found.push_back(file);
    }
    return found;
  }
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every file under the export directory, by its path there, links followed.
std::map<std::string, std::string> outputs(const fs::path& web) {
  std::map<std::string, std::string> files;
  for (const char* top : {"ALLFILES", "ALLFILES-filesbbs"}) {
    for (const auto& entry : fs::directory_iterator(web / top)) {
      files[std::string(top) + "/" + entry.path().filename().string()] = read_text(entry.path());
    }
  }
  files["ALLFILES.atom"] = read_text(web / "ALLFILES.atom");
  return files;
}

}  // namespace

TEST(BoardRenditionsRun, SiteFeedAndFilesBbsFromOneRun) {
  RenditionBoard board;
  const RunResult run = board.run();
  ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.reported);
  for (const char* written : {"WEB\\ALLFILES\\", "WEB\\ALLFILES.atom", "WEB\\ALLFILES-filesbbs\\"}) {
    EXPECT_TRUE(contains(run.reported, std::string("Export written: ") + written)) << written;
  }

  const fs::path site = board.web / "ALLFILES";
  ASSERT_TRUE(fs::is_symlink(site));
  for (const char* page : {"index.html", "area-1.html", "new.html", "style.css", "search-index.js"}) {
    EXPECT_TRUE(fs::is_regular_file(site / page)) << page;
  }
  const std::string area = read_text(site / "area-1.html");
  EXPECT_NE(area.find("ALPHA.ZIP"), std::string::npos);
  EXPECT_NE(area.find("Needs DOS 3.3 &amp; &lt;a&gt; mouse."), std::string::npos);
  EXPECT_NE(area.find("caf\xc3\xa9 edition"), std::string::npos);  // CP437 in UTF-8
  EXPECT_NE(read_text(site / "index.html").find("area-1.html"), std::string::npos);
  EXPECT_NE(read_text(site / "new.html").find("BETA.ZIP"), std::string::npos);

  // Both files were uploaded today: both are in the feed.
  const std::string feed = read_text(board.web / "ALLFILES.atom");
  EXPECT_TRUE(feed.starts_with("<?xml"));
  EXPECT_NE(feed.find("<title>ALPHA.ZIP - The first file</title>"), std::string::npos) << feed;
  EXPECT_NE(feed.find("<title>BETA.ZIP - The second file, caf\xc3\xa9 edition</title>"), std::string::npos);
  EXPECT_NE(feed.find("href=\"http://files.example/UPLOADS/"), std::string::npos);

  EXPECT_EQ(read_text(board.web / "ALLFILES-filesbbs" / "UPLOADS.BBS"),
            "ALPHA.ZIP    The first file\r\n"
            "             Unpacks anywhere.\r\n"
            "             Needs DOS 3.3 & <a> mouse.\r\n"
            "BETA.ZIP     The second file, caf\x82 edition\r\n");
  EXPECT_TRUE(fs::exists(board.root / "FILES" / "UPLOADS" / "ALLFILES.ZIP"));  // the listing was published
}

TEST(BoardRenditionsRun, WorkersGiveTheSameBytes) {
  struct Shape {
    bool top_ten;
    int more_areas;
    std::size_t files;  // written into the site, the FILES.BBS lists and the feed
  };
  // Five site files, one AREA.BBS, the feed; then 40 areas more, with the
  // top ten: the listing's tasks are queued while the scan still walks.
  for (const Shape shape : {Shape{false, 0, 7}, Shape{true, 40, 87}}) {
    SCOPED_TRACE(shape.more_areas);
    std::map<std::string, std::string> by_workers[2];
    const int workers[2] = {0, 3};
    for (int i = 0; i < 2; ++i) {
      RenditionBoard board(shape.top_ten, shape.more_areas);
      board.test.platform->listing_workers = workers[i];
      // The top ten's look at the last area waits a little: the areas
      // before it are formatted meanwhile.
      FileSystem& files = board.test.platform->files;
      auto first_look = std::make_shared<std::once_flag>();
      files.open = [open = files.open, first_look](const std::string& path, const FsOpenRequest& request) {
        if (path.ends_with("AREA39.DIR")) {
          std::call_once(*first_look, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
        }
        return open(path, request);
      };
      ASSERT_EQ(board.run().status, 0);
      by_workers[i] = outputs(board.web);
    }
    EXPECT_EQ(by_workers[0].size(), shape.files);
    EXPECT_EQ(by_workers[0], by_workers[1]);
    // The board's name is in every area's page, also those formatted first.
    for (const auto& [name, bytes] : by_workers[1]) {
      if (name.starts_with("ALLFILES/area-")) {
        EXPECT_NE(bytes.find(" - The File Cellar</title>"), std::string::npos) << name;
      }
    }
  }
}

TEST(BoardRenditionsRun, SecondRunSwitchesTheSiteInWhole) {
  RenditionBoard board;
  ASSERT_EQ(board.run().status, 0);
  const std::vector<std::string> first = board.built_folders("ALLFILES");
  ASSERT_EQ(first.size(), 1u);
  board.test.clock->now += 3600;
  ASSERT_EQ(board.run().status, 0);
  const std::vector<std::string> second = board.built_folders("ALLFILES");
  ASSERT_EQ(second.size(), 1u);  // the old folder is gone
  EXPECT_NE(second[0], first[0]);
  EXPECT_EQ(fs::read_symlink(board.web / "ALLFILES").string(), second[0] + "/");
  EXPECT_TRUE(fs::is_regular_file(board.web / "ALLFILES" / "index.html"));
  EXPECT_EQ(board.built_folders("ALLFILES-filesbbs").size(), 1u);
}

TEST(BoardRenditionsRun, SiteThatCannotBeWrittenKeepsTheOldOneAndEndsWithOne) {
  RenditionBoard board;
  ASSERT_EQ(board.run().status, 0);
  const fs::path served = fs::read_symlink(board.web / "ALLFILES");
  const std::string index = read_text(board.web / "ALLFILES" / "index.html");
  // The export directory refuses new folders (as one the account may not write to).
  FileSystem& files = board.test.platform->files;
  files.make_directory = [make = files.make_directory](const std::string& dir) {
    if (dir.find("WEB") != std::string::npos) {
      errno = EACCES;
      return false;
    }
    return make(dir);
  };
  board.test.clock->now += 3600;
  const RunResult run = board.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(std::any_of(run.new_log_lines.begin(), run.new_log_lines.end(), [](const std::string& line) {
    return line.starts_with("PALIX! could not write WEB\\ALLFILES\\: ");
  })) << ::testing::PrintToString(run.new_log_lines);
  EXPECT_EQ(fs::read_symlink(board.web / "ALLFILES"), served);
  EXPECT_EQ(read_text(board.web / "ALLFILES" / "index.html"), index);
  EXPECT_TRUE(fs::exists(board.root / "FILES" / "UPLOADS" / "ALLFILES.ZIP"));
}

// The area pages and the FILES.BBS lists are written by the workers that
// format their directories: a disk that fills up under one of them fails
// that export the same way (status 1, its old folder served, no new one
// left); the other export is switched in.
TEST(BoardRenditionsRun, FileThatAWorkerCannotWriteKeepsTheOldFolders) {
  for (const std::string folder : {"ALLFILES", "ALLFILES-filesbbs"}) {
    const std::string refused = folder == "ALLFILES" ? "area-1.html" : "UPLOADS.BBS";
    RenditionBoard board;
    board.test.platform->listing_workers = 3;
    ASSERT_EQ(board.run().status, 0);
    const fs::path served = fs::read_symlink(board.web / folder);
    FileSystem& files = board.test.platform->files;
    auto refused_fds = std::make_shared<std::pair<std::mutex, std::set<int>>>();
    files.open = [open = files.open, refused_fds, refused](const std::string& path, const FsOpenRequest& request) {
      const FsOpenResult opened = open(path, request);
      if (opened.fd >= 0 && path.ends_with(refused)) {
        std::lock_guard hold(refused_fds->first);
        refused_fds->second.insert(opened.fd);
      }
      return opened;
    };
    files.write = [write = files.write, refused_fds](int fd, const void* buffer, std::size_t count) -> long {
      {
        std::lock_guard hold(refused_fds->first);
        if (refused_fds->second.count(fd) != 0) {
          errno = ENOSPC;
          return -1;
        }
      }
      return write(fd, buffer, count);
    };
    files.close = [close = files.close, refused_fds](int fd) {
      {
        std::lock_guard hold(refused_fds->first);
        refused_fds->second.erase(fd);
      }
      return close(fd);
    };
    board.test.clock->now += 3600;
    const RunResult run = board.run();
    EXPECT_EQ(run.status, 1) << refused;
    EXPECT_TRUE(std::any_of(run.new_log_lines.begin(), run.new_log_lines.end(), [&](const std::string& line) {
      return line.find(refused + " could not be written: ") != std::string::npos;
    })) << ::testing::PrintToString(run.new_log_lines);
    EXPECT_EQ(fs::read_symlink(board.web / folder), served);
    const std::string other = folder == "ALLFILES" ? "ALLFILES-filesbbs" : "ALLFILES";
    EXPECT_NE(fs::read_symlink(board.web / other).string().find("19950307-123000"), std::string::npos);
    EXPECT_EQ(board.built_folders("ALLFILES").size(), 1u) << refused;
    EXPECT_EQ(board.built_folders("ALLFILES-filesbbs").size(), 1u) << refused;
  }
}
