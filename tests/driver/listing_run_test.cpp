// The listing run of a section on built boards: which section runs, the
// listing it leaves, and each way it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "driver_board.h"
#include "platform/text_screen.h"
#include "support/lock_holder.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool any_starts_with(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

struct BuiltBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  fs::path root = scratch / "board";
  explicit BuiltBoard(const std::function<void(BoardPlan&)>& adjust = nullptr) {
    BoardPlan layout = small_board(test.clock->now);
    if (adjust) adjust(layout);
    std::string error;
    if (!build_board(root, layout, &error)) ADD_FAILURE() << error;
  }
};

}  // namespace

// Without an argument PALIX-1 runs, with 3 PALIX-3; 0 and 10 run nothing.
// A run publishes its section's archive, and leaves nothing in the node's
// temporary directory.
TEST(ListingRun, SectionChosenFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string archive;  // empty: none
    std::string listing;
  };
  const std::vector<Case> cases = {
      {{}, "ALLFILES.ZIP", "ALLFILES.BBS"}, {{"1"}, "ALLFILES.ZIP", "ALLFILES.BBS"},
      {{"3"}, "THREE.ZIP", "THREE.BBS"},    {{"0"}, "", ""},
      {{"10"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    BuiltBoard board;
    const RunResult run = run_palix(board.test, board.root, c.args);
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.reported.empty());
    EXPECT_EQ(run.reported.back(), elapsed_zero());
    EXPECT_EQ(any_starts_with(run.reported, "Compressing"), !c.archive.empty());
    EXPECT_TRUE(fs::is_empty(board.root / "TEMP1"));
    std::vector<std::string> archives;
    for (const auto& entry : fs::directory_iterator(board.root / "FILES" / "UPLOADS")) {
      if (entry.path().extension() == ".ZIP" && entry.path().filename() != "ALPHA.ZIP" &&
          entry.path().filename() != "BETA.ZIP") {
        archives.push_back(entry.path().filename());
      }
    }
    EXPECT_EQ(archives, c.archive.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.archive});
    if (c.archive.empty()) continue;
    const std::string listing = archive_member(board.root / "FILES" / "UPLOADS" / c.archive, c.listing);
    EXPECT_NE(listing.find("ALPHA.ZIP"), std::string::npos);
    EXPECT_NE(listing.find("BETA.ZIP"), std::string::npos);
  }
}

// A missing section opens the setup dialogue; each of its outcomes is shown
// over the user's screen and logged, and no listing is built.
TEST(ListingRun, MissingSectionRunsTheSetup) {
  const std::string created = "Default settings for [PALIX-2] created in WWIV.INI!";
  const std::string aborted = "Aborted creating [PALIX-2] in WWIV.INI!";
  const std::string answers = std::string("y") + "TWO\r" "TWO\r" "1\r" "\r" "nnn" "\r" "\r" "\r";
  struct Case {
    const char* what;
    std::string keys;
    int status;
    std::string message;
    bool elapsed;  // the run reaches the finish
  };
  const std::vector<Case> cases = {
      {"answered", answers, 0, created, true},
      {"declined", "n", 0, aborted, true},
      {"no keyboard", "", 1, aborted, false},
      {"Ctrl-C", "y\x03", 1, aborted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltBoard board;
    const std::string before = read_text(board.root / "WWIV.INI");
    *board.test.keys = c.keys;
    const RunResult run = run_palix(board.test, board.root, {"2"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(contains(run.reported, c.message));
    EXPECT_EQ(run.new_log_lines, std::vector<std::string>{c.message});
    EXPECT_EQ(!run.reported.empty() && run.reported.back() == elapsed_zero(), c.elapsed);
    EXPECT_FALSE(board.test.platform->screen.full_screen);
    EXPECT_TRUE(fs::is_empty(board.root / "TEMP1"));
    const std::string after = read_text(board.root / "WWIV.INI");
    EXPECT_EQ(after == before, c.message == aborted);
  }
}

// The section the setup created is the one the next run lists with.
TEST(ListingRun, NextRunUsesTheCreatedSection) {
  BuiltBoard board;
  *board.test.keys = std::string("y") + "two.txt\r" "TWO\r" "1\r" "\r" "nnn" "\r" "WWIVnet @1234\r" "\r";
  ASSERT_EQ(run_palix(board.test, board.root, {"2"}).status, 0);
  board.test.reported->clear();
  const RunResult run = run_palix(board.test, board.root, {"2"});
  EXPECT_EQ(run.status, 0);
  const std::string listing = archive_member(board.root / "FILES" / "UPLOADS" / "TWO.ZIP", "TWO.BBS");
  EXPECT_NE(listing.find("ALPHA.ZIP"), std::string::npos);
  EXPECT_NE(listing.find("WWIVnet @1234"), std::string::npos);
}

// WWIV.INI held by another node when the answers are in: the setup cannot
// write the section, says so, and the run ends with status 1.
TEST(ListingRun, SetupWithoutAccessToTheFile) {
  BuiltBoard board;
  const std::string message = "Unable to modify defaults in WWIV.INI!";
  const std::string ini = (board.root / "WWIV.INI").string();
  const std::string before = read_text(ini);
  *board.test.keys = std::string("y") + "TWO\r" "TWO\r" "1\r" "\r" "nnn" "\r" "\r" "\r";
  int holder = -1;
  after_last_key(board.test, [&holder, ini] {
    holder = ::open(ini.c_str(), O_RDONLY | O_CLOEXEC);
    ::flock(holder, LOCK_EX);
  });
  const RunResult run = run_palix(board.test, board.root, {"2"});
  ::close(holder);
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back(), message);
  EXPECT_EQ(run.new_log_lines, std::vector<std::string>{message});
  EXPECT_EQ(read_text(ini), before);
}

// An invalid FILENAME is shown on the status screen and logged, a key is
// waited for, and only then is the user's screen given back.
TEST(ListingRun, InvalidFileNameWaitsForAKey) {
  BuiltBoard board([](BoardPlan& layout) { layout.ini_text = "[PALIX-1]\nFILENAME=MY LIST\nARCNAME=ALLFILES\n"; });
  *board.test.keys = "x";
  std::vector<bool> full_screen_at_key;
  auto keys = board.test.platform->screen.keys;
  TextScreen& screen = board.test.platform->screen;
  screen.keys = [&] {
    full_screen_at_key.push_back(screen.full_screen);
    return keys();
  };
  const RunResult run = run_palix(board.test, board.root, {});
  const std::string message = "Invalid FILENAME \"MY LIST.BBS\" in WWIV.INI!";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.reported, std::vector<std::string>{message});
  EXPECT_EQ(run.new_log_lines, std::vector<std::string>{message});
  EXPECT_TRUE(board.test.keys->empty());  // the scripted key was read
  EXPECT_EQ(full_screen_at_key, std::vector<bool>{true});
  EXPECT_FALSE(screen.full_screen);
  EXPECT_TRUE(fs::is_empty(board.root / "TEMP1"));
}

// Without a keyboard (end of piped input) the same path does not hang.
TEST(ListingRun, InvalidFileNameWithoutKeyboard) {
  BuiltBoard board([](BoardPlan& layout) { layout.ini_text = "[PALIX-1]\nFILENAME=.LST\nARCNAME=ALLFILES\n"; });
  const RunResult run = run_palix(board.test, board.root, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.reported, std::vector<std::string>{"Invalid FILENAME \".BBS\" in WWIV.INI!"});
}

// An upload directory on a CD-ROM: the listing is built, the refusal shown
// and logged with its advice, and the run still finishes with status 0.
TEST(ListingRun, UploadDirectoryOnCdrom) {
  BuiltBoard board([](BoardPlan& layout) { layout.dirs[1].mask = 0x0040; });
  const RunResult run = run_palix(board.test, board.root, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.reported, "Directory 1 points to a CDROM drive!"));
  EXPECT_FALSE(contains(run.reported, "Must be corrected for PALIX to work!"));
  EXPECT_EQ(run.reported.back(), elapsed_zero());
  ASSERT_GE(run.new_log_lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(run.new_log_lines.end() - 2, run.new_log_lines.end()),
            (std::vector<std::string>{"Directory 1 points to a CDROM drive!", "Must be corrected for PALIX to work!"}));
  EXPECT_TRUE(fs::exists(board.root / "TEMP1" / "ALLFILES.BBS"));
}

// The previous listing is written over, not kept: a run leaves the same
// bytes as on a clean board, and one that writes no section (its only
// conference does not exist) or stops at its settings leaves neither the
// old listing nor its spare.
TEST(ListingRun, OldListingNeverOutlivesTheRun) {
  const std::string cdrom_upload = "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\n";
  struct Case {
    const char* name;
    std::string ini;
    bool listed;
  };
  const Case cases[] = {
      {"listed", cdrom_upload, true},
      {"no section written", cdrom_upload + "CONFS=Z\n", false},
      {"settings refused", "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=.BAD\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltBoard board([&](BoardPlan& layout) {
      layout.dirs[1].mask = 0x0040;
      layout.ini_text = c.ini;
    });
    const fs::path listing = board.root / "TEMP1" / "ALLFILES.BBS";
    run_palix(board.test, board.root, {});
    const std::string fresh = fs::exists(listing) ? read_text(listing) : std::string();
    EXPECT_EQ(!fresh.empty(), c.listed);
    write_text(listing, fresh + std::string(200000, 'x'));
    run_palix(board.test, board.root, {});
    EXPECT_EQ(fs::exists(listing), c.listed);
    if (c.listed) {
      EXPECT_TRUE(read_text(listing) == fresh);
    }
    EXPECT_FALSE(fs::exists(board.root / "TEMP1" / "ALLFILES.BBS.OLD"));
  }
}

// Conference letters make one pass each into the same listing file.
TEST(ListingRun, ConferencePassesShareOneListing) {
  BuiltBoard board([](BoardPlan& layout) {
    layout.ini_text = "[PALIX-1]\nFILENAME=CONFS\nARCNAME=CONFS\nUPLDDIR=UPLOADS\nTOPTEN=N\nCONFS=AB\n";
    BoardDirPlan other;
    other.dir_name = "Other Files";
    other.base_name = "OTHER";
    BoardFilePlan g;
    g.name = "GAMMA.ZIP";
    g.num_bytes = 1000;
    g.description = "In conference B";
    other.files = {g};
    layout.dirs.push_back(other);
    layout.conferences = {{'A', "Alpha Conference", {1}}, {'B', "Beta Conference", {2}}};
  });
  const RunResult run = run_palix(board.test, board.root, {});
  EXPECT_EQ(run.status, 0);
  const std::string listing = archive_member(board.root / "FILES" / "UPLOADS" / "CONFS.ZIP", "CONFS.BBS");
  const std::size_t alpha = listing.find("ALPHA.ZIP");
  const std::size_t gamma = listing.find("GAMMA.ZIP");
  ASSERT_NE(alpha, std::string::npos);
  ASSERT_NE(gamma, std::string::npos);
  EXPECT_LT(alpha, gamma);
}

// The listing's area table is DIRS.DAT as it is when the list is made.
// The start-up table stands for it only while the file is the one read
// then, and settled by then: a table rewritten after start-up is read
// again; an unchanged one is not (DIRS.DAT opened once in the run).
TEST(ListingRun, AreaTableRewrittenAfterStartUpIsReadAgain) {
  struct Case {
    const char* name;
    bool settled;    // the board's files changed well before the run
    bool rewritten;  // a new DIRS.DAT put in place after start-up read it
    int opens;
    const char* listed;
  } cases[] = {
      {"unchanged", true, false, 1, "New Uploads"},
      {"rewritten", true, true, 2, "Fresh Uploads"},
      {"changed just before the run", false, false, 2, "New Uploads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    test.clock->now = static_cast<std::int64_t>(std::time(nullptr)) + (c.settled ? 2 * kSettledSeconds : 0);
    const fs::path root = scratch / "board";
    BoardPlan layout = small_board(test.clock->now);
    std::string error;
    ASSERT_TRUE(build_board(root, layout, &error)) << error;
    layout.dirs[1].dir_name = "Fresh Uploads";
    const std::vector<std::uint8_t> fresh_table = build_dirs_dat(layout);

    auto opens = std::make_shared<int>(0);
    Platform& platform = *test.platform;
    const auto open = platform.files.open;
    platform.files.open = [open, opens, root, c, fresh_table](const std::string& path, const FsOpenRequest& request) {
      if (path.size() >= 8 && path.compare(path.size() - 8, 8, "DIRS.DAT") == 0 && ++*opens == 1 && c.rewritten) {
        // The sysop's editor, once start-up has the file open: a new file renamed over it.
        const FsOpenResult opened = open(path, request);
        write_bytes(root / "DATA" / "DIRS.NEW", fresh_table);
        fs::rename(root / "DATA" / "DIRS.NEW", root / "DATA" / "DIRS.DAT");
        return opened;
      }
      return open(path, request);
    };
    const RunResult run = run_palix(test, root, {});
    platform.files.open = open;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(*opens, c.opens);
    const std::string listing = archive_member(root / "FILES" / "UPLOADS" / "ALLFILES.ZIP", "ALLFILES.BBS");
    EXPECT_NE(listing.find(c.listed), std::string::npos);
  }
}

// A listing that cannot be written ends the run with status 1 and the
// message over the user's screen.
TEST(ListingRun, ListingErrorEndsTheRun) {
  BuiltBoard board;
  fs::remove_all(board.root / "TEMP1");
  const RunResult run = run_palix(board.test, board.root, {});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back().rfind("PALIX! could not write ", 0), 0u) << run.reported.back();
  // Headless, the message is one line, not one from the list builder and one from the driver.
  EXPECT_EQ(std::count(run.reported.begin(), run.reported.end(), run.reported.back()), 1);
  EXPECT_FALSE(any_starts_with(run.reported, "PALIX! v2.2  Elapsed"));
  EXPECT_FALSE(board.test.platform->screen.full_screen);
}

// Ctrl-C while the listing is written (here: as the first file list is
// opened): no half listing left, the user's screen back, status 1.
TEST(ListingRun, InterruptWhileListing) {
  BuiltBoard board;
  Platform& platform = *board.test.platform;
  auto stop = std::make_shared<bool>(false);
  auto open = platform.files.open;
  platform.files.open = [open, stop](const std::string& path, const FsOpenRequest& request) {
    if (path.find(".DIR") != std::string::npos) *stop = true;
    return open(path, request);
  };
  platform.interrupted = [stop] { return *stop; };
  const RunResult run = run_palix(board.test, board.root, {});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back(), "PALIX! interrupted, listing not finished!");
  EXPECT_FALSE(any_starts_with(run.reported, "PALIX! v2.2  Elapsed"));
  EXPECT_FALSE(fs::exists(board.root / "TEMP1" / "ALLFILES.BBS"));
  EXPECT_FALSE(platform.screen.full_screen);
}

// A board file the listing should hold but another node keeps locked past
// the long wait: named on the screen and in the log, the run ends with
// status 1 and no listing is left, whichever lock convention holds it. A
// reader's shared lock on DIRS.DAT stops nothing, and a holder that lets go
// during the wait lets the run finish.
TEST(ListingRun, LockedBoardFilesWhileListing) {
  struct Case {
    const char* held;
    HeldLock lock;
    int hold_ms;  // < 0: for the whole run
    const char* ini_extra;
    int status;
    std::string message;
    std::string waiting;
  };
  const std::vector<Case> cases = {
      {"DATA/UPLOADS.DIR", HeldLock::flock_exclusive, -1, "", 1,
       "PALIX! DATA\\UPLOADS.DIR is held by another program!", "Waiting for DATA\\UPLOADS.DIR, held by another program..."},
      {"DATA/UPLOADS.DIR", HeldLock::fcntl_write, -1, "", 1, "PALIX! DATA\\UPLOADS.DIR is held by another program!",
       "Waiting for DATA\\UPLOADS.DIR, held by another program..."},
      {"DATA/UPLOADS.EXT", HeldLock::flock_exclusive, -1, "", 1,
       "PALIX! DATA\\UPLOADS.EXT is held by another program!", "Waiting for DATA\\UPLOADS.EXT, held by another program..."},
      {"DATA/UPLOADS.DIR", HeldLock::ofd_write, -1, "TOPTEN=Y\n", 1,
       "PALIX! DATA\\UPLOADS.DIR is held by another program!", "Waiting for DATA\\UPLOADS.DIR, held by another program..."},
      {"DATA/DIRS.CNF", HeldLock::flock_exclusive, -1, "CONFS=AB\n", 1,
       "PALIX! DATA\\DIRS.CNF is held by another program!", "Waiting for DATA\\DIRS.CNF, held by another program..."},
      {"DATA/DIRS.DAT", HeldLock::flock_shared_ofd_read, -1, "", 0, "", ""},
      {"DATA/UPLOADS.DIR", HeldLock::flock_exclusive, 1500, "", 0, "",
       "Waiting for DATA\\UPLOADS.DIR, held by another program..."},
      {"DATA/UPLOADS.DIR", HeldLock::fcntl_write, 1500, "TOPTEN=Y\n", 0, "",
       "Waiting for DATA\\UPLOADS.DIR, held by another program..."},
      {"DATA/UPLOADS.EXT", HeldLock::flock_exclusive, 1500, "", 0, "",
       "Waiting for DATA\\UPLOADS.EXT, held by another program..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " " + name_of(c.lock) + " " + std::to_string(c.hold_ms));
    BuiltBoard board([&c](BoardPlan& layout) {
      layout.ini_text = std::string("[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\nTOPTEN=N\n") +
                        c.ini_extra;
      layout.dirs[1].files[0].extended = "An extended description";
      layout.conferences = {{'A', "Alpha Conference", {1}}, {'B', "Beta Conference", {1}}};
    });
    const fs::path old_archive = board.root / "FILES" / "UPLOADS" / "ALLFILES.ZIP";
    write_text(old_archive, "the archive of an earlier run");
    // A holder that lets go midway is waited for in real time.
    board.test.clock->real_sleep = c.hold_ms >= 0;
    LockHolder holder(board.root / c.held, c.lock, c.hold_ms);
    ASSERT_TRUE(holder.locked());
    const RunResult run = run_palix(board.test, board.root, {});
    EXPECT_EQ(run.status, c.status);
    if (!c.waiting.empty()) {
      EXPECT_TRUE(contains(run.reported, c.waiting));
    }
    if (c.status != 0) {
      EXPECT_EQ(std::count(run.reported.begin(), run.reported.end(), c.message), 1);
      EXPECT_TRUE(contains(run.new_log_lines, c.message));
      EXPECT_FALSE(fs::exists(board.root / "TEMP1" / "ALLFILES.BBS"));
      EXPECT_FALSE(any_starts_with(run.reported, "PALIX! v2.2  Elapsed"));
      EXPECT_EQ(read_text(old_archive), "the archive of an earlier run");
    } else {
      EXPECT_EQ(run.reported.back(), elapsed_zero());
      const std::string listing = archive_member(old_archive, "ALLFILES.BBS");
      EXPECT_NE(listing.find("ALPHA.ZIP"), std::string::npos);
      EXPECT_NE(listing.find("An extended description"), std::string::npos);
    }
    EXPECT_FALSE(board.test.platform->screen.full_screen);
  }
}

// A NAME.DIR that does not exist is an empty directory; a section that
// lists no directory at all, or a DIRS.CNF that holds no conference, ends
// with status 1 and says why.
TEST(ListingRun, NothingToListIsAnError) {
  struct Case {
    const char* name;
    std::function<void(BoardPlan&)> adjust;
    int status;
  };
  const std::string nothing = "PALIX! [PALIX-1] lists no directory: check CONFS, DSL and INCLUDESYS!";
  const std::vector<Case> cases = {
      {"no UPLOADS.DIR", [](BoardPlan& l) { l.dirs[1].write_dir_file = false; }, 0},
      {"DSL below every directory", [](BoardPlan& l) { l.ini_text += "DSL=5\n"; }, 1},
      {"conference not in DIRS.CNF",
       [](BoardPlan& l) {
         l.ini_text += "CONFS=Z\n";
         l.conferences = {{'A', "Alpha Conference", {1}}};
       },
       1},
      {"empty DIRS.CNF",
       [](BoardPlan& l) {
         l.ini_text += "CONFS=AB\n";
         l.conferences = {{'A', "Alpha Conference", {1}}};
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltBoard board([&c](BoardPlan& layout) {
      layout.ini_text = "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\nTOPTEN=N\n";
      c.adjust(layout);
    });
    if (std::string(c.name) == "empty DIRS.CNF") fs::resize_file(board.root / "DATA" / "DIRS.CNF", 0);
    const RunResult run = run_palix(board.test, board.root, {});
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      const std::string listing = archive_member(board.root / "FILES" / "UPLOADS" / "ALLFILES.ZIP", "ALLFILES.BBS");
      EXPECT_NE(listing.find("No Files in Directory"), std::string::npos);
    } else {
      ASSERT_FALSE(run.reported.empty());
      EXPECT_EQ(run.reported.back(), nothing);
      EXPECT_TRUE(contains(run.new_log_lines, nothing));
      EXPECT_FALSE(fs::exists(board.root / "TEMP1" / "ALLFILES.BBS"));
    }
  }
}

// A NAME.DIR or NAME.EXT whose read fails (a disk error): named on the
// screen and in the log, status 1, nothing published.
TEST(ListingRun, ReadErrorOfABoardFile) {
  for (const std::string file : {"UPLOADS.DIR", "UPLOADS.EXT"}) {
    SCOPED_TRACE(file);
    BuiltBoard board([](BoardPlan& layout) { layout.dirs[1].files[0].extended = "An extended description"; });
    Platform& platform = *board.test.platform;
    auto failing_fd = std::make_shared<int>(-1);
    auto open = platform.files.open;
    platform.files.open = [open, failing_fd, file](const std::string& path, const FsOpenRequest& request) {
      FsOpenResult result = open(path, request);
      if (path.size() >= file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0) {
        *failing_fd = result.fd;
      }
      return result;
    };
    auto read = platform.files.read;
    platform.files.read = [read, failing_fd](int fd, void* buffer, std::size_t count) -> long {
      if (fd == *failing_fd) return -1;
      return read(fd, buffer, count);
    };
    const RunResult run = run_palix(board.test, board.root, {});
    const std::string message = "PALIX! could not read DATA\\" + file + "!";
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.reported, message));
    EXPECT_TRUE(contains(run.new_log_lines, message));
    EXPECT_FALSE(fs::exists(board.root / "FILES" / "UPLOADS" / "ALLFILES.ZIP"));
  }
}
