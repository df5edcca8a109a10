// Publishing on built boards: the list archive made by the real zip, its
// entry in NAME.DIR and NAME.EXT, the count in STATUS.DAT and the log lines;
// and every way publishing can fail, each leaving the board as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "board/file_list.h"
#include "board/record_io.h"
#include "driver_board.h"
#include "support/fake_runner.h"
#include "support/lock_holder.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

const std::string kToday = "Tuesday, March 7, 1995";  // the test clock's day
const std::string kTop = "\x03" "2\xD5" + std::string(39, '\xCD') + "\xB8\r\n";
const std::string kBottom = "\x03" "2\xD4" + std::string(39, '\xCD') + "\xBE\r\n";

std::string box(int before, const std::string& text, int after) {
  return "\x03" "2\xB3" + std::string(static_cast<std::size_t>(before), ' ') + text +
         std::string(static_cast<std::size_t>(after), ' ') + "\xB3\r\n";
}

// The small board with last week's list archive listed between its two
// files, with an extended description; the root has a blank in its name.
struct PublishBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  fs::path root = scratch / "the board";
  fs::path archive = root / "FILES" / "UPLOADS" / "ALLFILES.ZIP";
  explicit PublishBoard(const std::string& ini_extra = "", bool old_listed = true) {
    BoardPlan layout = small_board(test.clock->now);
    layout.ini_text = "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\nTOPTEN=N\n" + ini_extra;
    BoardFilePlan old;
    old.name = "ALLFILES.ZIP";
    old.num_bytes = 3000;
    old.description = "Last week's listing";
    old.extended = "last week's box";
    std::vector<BoardFilePlan>& files = layout.dirs[1].files;
    if (old_listed) files.insert(files.begin() + 1, old);
    std::string error;
    if (!build_board(root, layout, &error)) ADD_FAILURE() << error;
  }
  fs::path data(const std::string& name) const { return root / "DATA" / name; }
};

// Every board file outside the log and temporary directories, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative.rfind("LOGS/", 0) == 0 || relative.rfind("TEMP", 0) == 0) continue;
    files[relative] = read_text(entry.path());
  }
  return files;
}

std::vector<std::string> archive_members(const fs::path& archive) {
  const fs::path out = archive.parent_path() / "members.out";
  const std::string command = "unzip -Z1 '" + archive.string() + "' >'" + out.string() + "'";
  std::vector<std::string> members;
  if (std::system(command.c_str()) == 0) {
    std::string text = read_text(out);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      members.push_back(text.substr(start, end - start));
    }
  }
  fs::remove(out);
  return members;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// A section's HEADER is the list archive's description in its directory,
// so two list archives of one board read differently; the archive's
// FILE_ID.DIZ keeps its own heading, and its box is the extended text.
TEST(Publish, HeaderIsTheEntrysDescription) {
  PublishBoard board("HEADER=Weekly list of new files, by the sysop\n");
  const RunResult run = run_palix(board.test, board.root, {});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  const std::string diz = archive_member(board.archive, "FILE_ID.DIZ");
  EXPECT_EQ(diz.rfind("Master listing as of " + kToday + ".\r\n" + kTop, 0), 0u) << diz;

  const std::vector<std::uint8_t> dir = read_bytes(board.data("UPLOADS.DIR"));
  ASSERT_GE(dir.size(), 2u * 144u);
  const FileEntry entry = decode_file_entry(dir.data() + 144);
  EXPECT_EQ(entry.file_name, "ALLFILES.ZIP");
  EXPECT_EQ(entry.description, "Weekly list of new files, by the sysop");
  EXPECT_EQ(entry.flags, 0x8000);
  const std::string ext = read_text(board.data("UPLOADS.EXT"));
  EXPECT_NE(ext.find(diz.substr(diz.find(kTop))), std::string::npos);
  EXPECT_EQ(ext.find("Master listing as of"), std::string::npos);
  EXPECT_TRUE(contains(run.new_log_lines, "# ALLFILES.ZIP Weekly list of new files, by the sysop"));
}

TEST(Publish, ListArchiveEntryCountAndLogWithRealZip) {
  PublishBoard board;
  const std::vector<std::uint8_t> dir_before = read_bytes(board.data("UPLOADS.DIR"));
  const std::vector<std::uint8_t> status_before = read_bytes(board.data("STATUS.DAT"));

  // A first run whose archiver fails keeps the listing it made: the
  // bytes the archive must hold after the real run.
  Platform& platform = *board.test.platform;
  auto fake = install_fake_runner(platform);
  fake->script.push_back(ScriptedRun{9, nullptr});
  ASSERT_EQ(run_palix(board.test, board.root, {}).status, 1);
  const std::string listing = read_text(board.root / "TEMP1" / "ALLFILES.BBS");
  ASSERT_NE(listing.find("BETA.ZIP"), std::string::npos);

  board.test.reported->clear();
  platform.children = make_host_child_runner();
  const RunResult run = run_palix(board.test, board.root, {});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());

  // The archive: the listing and FILE_ID.DIZ, nothing else left behind.
  EXPECT_EQ(archive_members(board.archive), (std::vector<std::string>{"ALLFILES.BBS", "FILE_ID.DIZ"}));
  EXPECT_EQ(archive_member(board.archive, "ALLFILES.BBS"), listing);
  const std::string heading = "Master listing as of " + kToday + ".";
  const std::string box_lines = kTop + box(5, "PALIX! v2.2 File Listing from", 5) + box(12, "THE FILE CELLAR", 12) +
                                box(13, "(919) 555-1212", 12) + box(7, "3 files in 1 directories.", 7) +
                                box(4, "Created " + kToday + ".", 4) + kBottom + "\r\n\x03" "0";
  EXPECT_EQ(archive_member(board.archive, "FILE_ID.DIZ"), heading + "\r\n" + box_lines);
  EXPECT_TRUE(fs::is_empty(board.root / "TEMP1"));
  std::set<std::string> upload_dir;
  for (const auto& entry : fs::directory_iterator(board.archive.parent_path())) upload_dir.insert(entry.path().filename());
  EXPECT_EQ(upload_dir, (std::set<std::string>{"ALPHA.ZIP", "ALLFILES.ZIP", "BETA.ZIP"}));

  // NAME.DIR: the old entry gone, the new one first, the others after it.
  const std::vector<std::uint8_t> dir = read_bytes(board.data("UPLOADS.DIR"));
  ASSERT_GE(dir.size(), 4u * 144u);
  const auto now = static_cast<std::uint32_t>(board.test.clock->now);
  EXPECT_EQ(read_text_field(dir.data(), 13), "|MARKER|");
  EXPECT_EQ(read_u32le(dir.data() + 136), now);
  EXPECT_EQ(read_u32le(dir.data() + 140), 3u);
  const FileEntry entry = decode_file_entry(dir.data() + 144);
  EXPECT_EQ(entry.file_name, "ALLFILES.ZIP");
  EXPECT_EQ(entry.description, heading);
  EXPECT_EQ(entry.upload_date, "03/07/95");
  EXPECT_EQ(entry.uploader, "THE SYSOP");
  EXPECT_EQ(entry.num_downloads, 0);
  EXPECT_EQ(entry.owner_user, 1);
  EXPECT_EQ(entry.flags, 0x8000);
  EXPECT_EQ(entry.upload_time, now);
  EXPECT_EQ(entry.num_bytes, fs::file_size(board.archive));
  const std::vector<std::uint8_t> unused(dir.data() + 144 + 118, dir.data() + 144 + 128);
  EXPECT_EQ(unused, std::vector<std::uint8_t>(10, 0));
  EXPECT_TRUE(std::equal(dir.begin() + 2 * 144, dir.begin() + 3 * 144, dir_before.begin() + 144));      // ALPHA
  EXPECT_TRUE(std::equal(dir.begin() + 3 * 144, dir.begin() + 4 * 144, dir_before.begin() + 3 * 144));  // BETA

  // NAME.EXT: last week's text gone, the box lines of FILE_ID.DIZ in its place.
  BoardDirPlan expected_ext;
  BoardFilePlan described;
  described.name = "ALLFILES.ZIP";
  described.extended = box_lines;
  expected_ext.files = {described};
  EXPECT_EQ(read_bytes(board.data("UPLOADS.EXT")), build_ext_file(expected_ext));

  // STATUS.DAT counts one upload and keeps every other byte.
  std::vector<std::uint8_t> status_expected = status_before;
  write_u16le(status_expected.data() + 83, static_cast<std::uint16_t>(read_u16le(status_before.data() + 83) + 1));
  EXPECT_EQ(read_bytes(board.data("STATUS.DAT")), status_expected);

  ASSERT_GE(run.new_log_lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(run.new_log_lines.end() - 2, run.new_log_lines.end()),
            (std::vector<std::string>{"# ALLFILES.ZIP " + heading, "    Uploaded on New Uploads"}));
  EXPECT_TRUE(contains(run.reported, "Uploading ALLFILES.ZIP to New Uploads"));
  EXPECT_TRUE(contains(run.reported, "Upload of ALLFILES.ZIP to New Uploads successful!"));
  EXPECT_EQ(run.reported.back(), elapsed_zero());
}

// Each failure before the archive is in place leaves every board file and
// the old archive byte for byte as they were, removes the working archive,
// keeps the listing, shows and logs why, and ends with status 1.
TEST(Publish, FailuresLeaveTheBoardAsItWas) {
  const std::string working = "ALLFILES.ZIP";  // built under its own name in a working directory
  auto write_working = [](const ChildRequest& request) { write_text(request.argv.at(2), "half an archive"); };
  struct Case {
    const char* name;
    std::string ini_extra;
    std::vector<ScriptedRun> script;  // empty: the real programs
    const char* held;  // a file a downloading node holds, under the board's root
    std::string message;
    const char* unwritable = nullptr;  // a board file this account may only read
  };
  // Ctrl-C typed or a signal while the archiver runs (the stop may end it).
  auto stopped = std::make_shared<bool>(false);
  auto write_and_stop = [write_working, stopped](const ChildRequest& request) {
    write_working(request);
    *stopped = true;
  };
  const std::vector<Case> cases = {
      {"stopped while adding", "", {ScriptedRun{0, write_and_stop}}, nullptr, "PALIX! interrupted, run stopped!"},
      {"stopped and ended", "", {ScriptedRun{143, write_and_stop}}, nullptr, "PALIX! interrupted, run stopped!"},
      {"stopped while adding the description", "", {ScriptedRun{0, write_working}, ScriptedRun{0, write_and_stop}},
       nullptr, "PALIX! interrupted, run stopped!"},
      {"add fails", "", {ScriptedRun{12, write_working}}, nullptr, "Archiver zip failed with exit status 12!"},
      {"no archive made", "", {ScriptedRun{0, nullptr}}, nullptr, "Archiver zip left no archive FILES\\UPLOADS\\" + working + "!"},
      {"description add fails", "", {ScriptedRun{0, write_working}, ScriptedRun{3, nullptr}}, nullptr,
       "Archiver zip failed with exit status 3!"},
      {"archiver not found", "ARCHIVE=pkzip-not-here -a %1 %2\n", {}, nullptr,
       "Archiver program pkzip-not-here not found!"},

      {"extractor not found", "UNARCHIVE=pkunzip-not-here %1 %2\n", {}, nullptr,
       "Archiver program pkunzip-not-here not found!"},
      {"old archive in use", "", {}, "FILES/UPLOADS/ALLFILES.ZIP",
       "PALIX! FILES\\UPLOADS\\ALLFILES.ZIP is in use on another node; kept as it was!"},
      // Read by a node past the wait: the old archive must not go while its
      // entry cannot be changed.
      {"directory list in use", "", {}, "DATA/UPLOADS.DIR",
       "PALIX! DATA\\UPLOADS.DIR is in use on another node; kept as it was!"},
      // Found before anything is built: the new entry would otherwise show
      // the old archive's extended description.
      {"descriptions not writable", "", {}, nullptr, "PALIX! no permission to write DATA\\UPLOADS.EXT; nothing was changed!",
       "UPLOADS.EXT"},
      {"list not writable", "", {}, nullptr, "PALIX! no permission to write DATA\\UPLOADS.DIR; nothing was changed!",
       "UPLOADS.DIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublishBoard board(c.ini_extra);
    *stopped = false;
    board.test.platform->interrupted = [stopped] { return *stopped; };
    if (!c.script.empty()) {
      auto fake = install_fake_runner(*board.test.platform);
      fake->script.assign(c.script.begin(), c.script.end());
    }
    if (c.unwritable != nullptr) {
      // As for a file of mode 444 under an ordinary account (the tests may run as root).
      FileSystem& files = board.test.platform->files;
      files.open = [open = files.open, name = std::string(c.unwritable)](const std::string& path,
                                                                         const FsOpenRequest& request) -> FsOpenResult {
        const bool writes = request.access != FsAccess::read_only || request.lock == FsLock::exclusive;
        if (writes && path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) {
          return {-1, FsError::no_permission};
        }
        return open(path, request);
      };
    }
    std::unique_ptr<LockHolder> downloader;
    if (c.held != nullptr) downloader = std::make_unique<LockHolder>(board.root / c.held, HeldLock::flock_shared_ofd_read, -1);
    const auto before = snapshot(board.root);
    const RunResult run = run_palix(board.test, board.root, {});
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.reported.empty());
    EXPECT_EQ(run.reported.back(), c.message);
    EXPECT_TRUE(contains(run.new_log_lines, c.message));
    EXPECT_FALSE(contains(run.reported, "Upload of ALLFILES.ZIP to New Uploads successful!"));
    EXPECT_EQ(snapshot(board.root), before);
    // A failed publish keeps the listing for another try; a stopped run does not.
    EXPECT_EQ(fs::exists(board.root / "TEMP1" / "ALLFILES.BBS"), c.message != "PALIX! interrupted, run stopped!");
    EXPECT_FALSE(fs::exists(board.root / "TEMP1" / "PKZIP.TMP"));
    EXPECT_FALSE(fs::exists(board.root / "TEMP1" / "FILE_ID.DIZ"));
  }
}

// The old archive file deleted by hand while its entry stayed: the stale
// entry goes, so nothing describes the new file with last week's text.
TEST(Publish, AStaleEntryWithoutItsFileIsReplaced) {
  PublishBoard board;
  fs::remove(board.archive);
  const RunResult run = run_palix(board.test, board.root, {});
  ASSERT_EQ(run.status, 0);
  const std::vector<std::uint8_t> dir = read_bytes(board.data("UPLOADS.DIR"));
  EXPECT_EQ(read_u32le(dir.data() + 140), 3u);
  for (int k = 1; k <= 3; ++k) {
    const FileEntry entry = decode_file_entry(dir.data() + 144 * k);
    EXPECT_NE(entry.description, "Last week's listing");
  }
  EXPECT_EQ(read_text(board.data("UPLOADS.EXT")).find("last week's box"), std::string::npos);
}

// A disk too full for the new NAME.DIR: found before the archive is
// replaced, so the board stays as it was and nothing is counted or logged
// as uploaded.
TEST(Publish, ADiskFullForTheListLeavesTheBoardAsItWas) {
  PublishBoard board;
  Platform& platform = *board.test.platform;
  platform.files.reserve = [](int, std::int64_t, std::int64_t) { return false; };
  const auto before = snapshot(board.root);
  const RunResult run = run_palix(board.test, board.root, {});
  const std::string message = "PALIX! no room on the disk for DATA\\UPLOADS.DIR; nothing was changed!";
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back(), message);
  EXPECT_TRUE(contains(run.new_log_lines, message));
  for (const std::string& line : run.new_log_lines) EXPECT_NE(line.rfind("# ", 0), 0u) << line;
  EXPECT_EQ(snapshot(board.root), before);
}

// STATUS.DAT held by another node from the archiver run on, past the
// retries: the upload is in place, the count that could not be saved is
// said and logged and the run ends with 1; the next run (here one that
// lists nothing) counts it, once.
TEST(Publish, AnUploadCountThatCannotBeSavedIsCountedByTheNextRun) {
  PublishBoard board("", false);
  const std::vector<std::uint8_t> status_before = read_bytes(board.data("STATUS.DAT"));
  std::shared_ptr<LockHolder> other_node;
  const fs::path status = board.data("STATUS.DAT");
  auto build_and_hold = [&other_node, status](const ChildRequest& request) {
    write_text(request.argv.at(2), "an archive");
    if (!other_node) other_node = std::make_shared<LockHolder>(status, HeldLock::flock_exclusive, -1);
  };
  auto fake = install_fake_runner(*board.test.platform);
  fake->script = {ScriptedRun{0, build_and_hold}, ScriptedRun{0, nullptr}};
  const RunResult run = run_palix(board.test, board.root, {});
  other_node.reset();
  const std::string message = "PALIX! could not count the upload in STATUS.DAT; the next run will!";
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.reported, message));
  EXPECT_TRUE(contains(run.new_log_lines, message));
  EXPECT_EQ(read_bytes(board.data("STATUS.DAT")), status_before);
  const std::vector<std::uint8_t> dir = read_bytes(board.data("UPLOADS.DIR"));
  EXPECT_EQ(decode_file_entry(dir.data() + 144).file_name, "ALLFILES.ZIP");
  for (const std::string& line : run.new_log_lines) EXPECT_NE(line.rfind("# ", 0), 0u) << line;

  for (int next = 0; next < 2; ++next) {
    const RunResult later = run_palix(board.test, board.root, {"0"});
    EXPECT_EQ(later.status, 0);
    std::vector<std::uint8_t> counted = status_before;
    write_u16le(counted.data() + 83, static_cast<std::uint16_t>(read_u16le(status_before.data() + 83) + 1));
    EXPECT_EQ(read_bytes(board.data("STATUS.DAT")), counted);
    EXPECT_EQ(contains(later.new_log_lines, "# ALLFILES.ZIP Master Files Listing of THE FILE CELLAR"), next == 0);
  }
  EXPECT_EQ(read_bytes(board.data("UPLOADS.DIR")), dir);
}

// A second run on the same node (a manual run during the nightly event)
// waits for the first, and when it keeps the node's temporary directory
// past the wait, ends without touching the listing or the board.
TEST(Publish, ASecondRunOnTheNodeWaitsThenGivesUp) {
  PublishBoard board;
  write_text(board.root / "TEMP1" / "ALLFILES.BBS", "the other run's listing, half written");
  const auto before = snapshot(board.root);
  LockHolder other_run(board.root / "TEMP1", HeldLock::flock_exclusive, -1);
  const RunResult run = run_palix(board.test, board.root, {});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_TRUE(contains(run.reported, "Waiting for the other run on this node..."));
  EXPECT_EQ(run.reported.back(), "PALIX! another run of PALIX keeps TEMP1\\ busy!");
  EXPECT_EQ(snapshot(board.root), before);
  EXPECT_EQ(read_text(board.root / "TEMP1" / "ALLFILES.BBS"), "the other run's listing, half written");
}

// Without a STATUS.DAT that read whole at start-up the board's rule is that
// the upload is neither counted nor logged: the entry is in place, but the
// run does not end as a success.
TEST(Publish, AnUploadThatCannotBeCountedIsNotASuccess) {
  PublishBoard board;
  fs::remove(board.data("STATUS.DAT"));
  const RunResult run = run_palix(board.test, board.root, {});
  const std::string message = "PALIX! upload not counted or logged: STATUS.DAT was not readable!";
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back(), message);
  EXPECT_TRUE(contains(run.new_log_lines, message));
  const std::vector<std::uint8_t> dir = read_bytes(board.data("UPLOADS.DIR"));
  EXPECT_EQ(decode_file_entry(dir.data() + 144).file_name, "ALLFILES.ZIP");
  for (const std::string& line : run.new_log_lines) EXPECT_NE(line.rfind("# ", 0), 0u) << line;
}

// The listing's workers start with the run and are gone before the archiver
// starts: no thread of the walk's is alive while a child program runs.
TEST(Publish, TheArchiverRunsWithNoListingWorkerAlive) {
  const auto threads_now = [] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
  };
  PublishBoard board;
  Platform& platform = *board.test.platform;
  platform.listing_workers = 3;
  auto fake = install_fake_runner(platform);
  std::size_t during_archiver = 0;
  fake->script.push_back(ScriptedRun{9, [&](const ChildRequest&) { during_archiver = threads_now(); }});
  // A sanitizer's runtime starts a thread of its own with the process's
  // first: one started and ended here brings it up before the count.
  std::thread([] {}).join();
  const std::size_t before = threads_now();
  run_palix(board.test, board.root, {});
  ASSERT_EQ(fake->runs.size(), 1u);
  EXPECT_EQ(during_archiver, before);
  EXPECT_EQ(threads_now(), before);
}
