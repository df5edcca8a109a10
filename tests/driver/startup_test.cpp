// Start-up on built boards: every message, what goes to the sysop log, and
// the exit status, with the run stopped before any section (argument 0) so
// that only the start-up and the finish speak.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

#include "board/board_format.h"
#include "driver/run_state.h"
#include "driver/startup.h"
#include "driver_board.h"
#include "support/lock_holder.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

// One row of the start-up table. Rows are filled by position, so the order of the fields is part
// of the table's format, and a row that stops after the output text gets no held file. The
// reported and logged lists are compared whole and in order, so an extra message fails a case just
// as a lacking one does.
struct StartupCase {
  const char* name;
  std::function<void(const fs::path& root)> damage;  // applied to the built board
  // Takes the place of the test platform's whole environment instead of adding to it; entries have
  // the form NAME=value.
  std::vector<std::string> env;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> reported;
  std::vector<std::string> logged;
  // Expected output, compared exactly, except that the word "usage" is a marker: such a case only
  // needs output that begins with "Usage: palix".
  std::string out;
  const char* held = nullptr;  // a file another process holds through the run
  HeldLock lock = HeldLock::flock_exclusive;
};

// Writes the whole CONFIG.DAT anew from the small board's plan, so a built board keeps its other
// files and only this one changes.
void write_config_with_max_dirs(const fs::path& root, std::uint16_t max_dirs) {
  BoardPlan layout = small_board(0);
  layout.max_dirs = max_dirs;
  write_bytes(root / "CONFIG.DAT", build_config_dat(layout));
}

// The path as messages spell it, with a DOS separator. It is for expected text only; the cases
// reach the file itself through fs::path parts.
const std::string kStatusPath = "DATA\\STATUS.DAT";

}  // namespace

TEST(Startup, MessagesLogLinesAndExitStatus) {
  // Status 1 marks damage that ends start-up, status 0 damage it reports or logs and then passes.
  // An instance of 0, 1000 or abc is out of range and the run goes on, while 7 is in range but has
  // no record and ends it. With CONFIG.DAT cut to 100 bytes, the next message names DIRS.DAT
  // without its DATA directory.
  const std::vector<StartupCase> cases = {
      {"complete board", nullptr, {}, {"0"}, 0, {no_section("0"), elapsed_zero()}, {}, ""},
      {"no CONFIG.DAT", [](const fs::path& r) { fs::remove(r / "CONFIG.DAT"); }, {}, {"0"}, 1,
       {"PALIX! could not find CONFIG.DAT!"}, {}, ""},
      {"no CONFIG.OVR", [](const fs::path& r) { fs::remove(r / "CONFIG.OVR"); }, {}, {"0"}, 1,
       {"PALIX! could not find CONFIG.OVR!"}, {"PALIX! could not find CONFIG.OVR!"}, ""},
      {"no DIRS.DAT", [](const fs::path& r) { fs::remove(r / "DATA" / "DIRS.DAT"); }, {}, {"0"}, 1,
       {"PALIX! could not find DATA\\DIRS.DAT!"}, {"PALIX! could not find DATA\\DIRS.DAT!"}, ""},
      {"no STATUS.DAT", [](const fs::path& r) { fs::remove(r / "DATA" / "STATUS.DAT"); }, {}, {"0"}, 0,
       {"PALIX! could not find DATA\\STATUS.DAT!", no_section("0"), elapsed_zero()},
       {"PALIX! could not find DATA\\STATUS.DAT!"}, ""},
      {"STATUS.DAT of 150 bytes", [](const fs::path& r) { fs::resize_file(r / "DATA" / "STATUS.DAT", 150); }, {},
       {"0"}, 0, {no_section("0"), elapsed_zero()}, {kStatusPath + " shorter than stock (150<151)... continuing."}, ""},
      {"STATUS.DAT of 152 bytes", [](const fs::path& r) { fs::resize_file(r / "DATA" / "STATUS.DAT", 152); }, {},
       {"0"}, 0, {no_section("0"), elapsed_zero()}, {kStatusPath + " longer than stock (152>151)... continuing."}, ""},
      {"no WWIV.INI", [](const fs::path& r) { fs::remove(r / "WWIV.INI"); }, {}, {"0"}, 1,
       {"WWIV.INI not found!"}, {"WWIV.INI not found!"}, ""},
      {"WWIV_INSTANCE 0", nullptr, {"WWIV_INSTANCE=0"}, {"0"}, 0,
       {"WWIV_INSTANCE can only be 1..999!", no_section("0"), elapsed_zero()}, {}, ""},
      {"WWIV_INSTANCE 1000", nullptr, {"WWIV_INSTANCE=1000"}, {"0"}, 0,
       {"WWIV_INSTANCE can only be 1..999!", no_section("0"), elapsed_zero()}, {}, ""},
      {"WWIV_INSTANCE abc", nullptr, {"WWIV_INSTANCE=abc"}, {"0"}, 0,
       {"WWIV_INSTANCE can only be 1..999!", no_section("0"), elapsed_zero()}, {}, ""},
      {"WWIV_INSTANCE past CONFIG.OVR's end", nullptr, {"WWIV_INSTANCE=7"}, {"0"}, 1,
       {"PALIX! CONFIG.OVR holds no record for instance 7!"},
       {"PALIX! CONFIG.OVR holds no record for instance 7!"}, ""},
      {"CONFIG.DAT held by another node", nullptr, {}, {"0"}, 1, {"PALIX! CONFIG.DAT is held by another program!"},
       {}, "", "CONFIG.DAT"},
      {"DIRS.DAT held by a DOS emulator", nullptr, {}, {"0"}, 1,
       {"PALIX! DATA\\DIRS.DAT is held by another program!"}, {"PALIX! DATA\\DIRS.DAT is held by another program!"},
       "", "DATA/DIRS.DAT", HeldLock::fcntl_write},
      {"DIRS.DAT read by another node", nullptr, {}, {"0"}, 0, {no_section("0"), elapsed_zero()}, {}, "", "DATA/DIRS.DAT",
       HeldLock::flock_shared_ofd_read},
      {"STATUS.DAT read by another node", nullptr, {}, {"0"}, 0, {no_section("0"), elapsed_zero()}, {}, "", "DATA/STATUS.DAT",
       HeldLock::flock_shared_ofd_read},
      {"CONFIG.DAT of 100 bytes", [](const fs::path& r) { fs::resize_file(r / "CONFIG.DAT", 100); }, {}, {"0"}, 1,
       {"CONFIG.DAT shorter than stock (100<5660)... continuing.", "PALIX! could not find DIRS.DAT!"}, {}, ""},
      {"CONFIG.DAT of 5700 bytes", [](const fs::path& r) { fs::resize_file(r / "CONFIG.DAT", 5700); }, {}, {"0"}, 0,
       {"CONFIG.DAT longer than stock (5700>5660)... continuing.", no_section("0"), elapsed_zero()},
       {"CONFIG.DAT longer than stock (5700>5660)... continuing."}, ""},
      {"max_dirs 0", [](const fs::path& r) { write_config_with_max_dirs(r, 0); }, {}, {"0"}, 1,
       {"PALIX! CONFIG.DAT allows no file directories (max_dirs 0)!"},
       {"PALIX! CONFIG.DAT allows no file directories (max_dirs 0)!"}, ""},
      {"DIRS.DAT empty", [](const fs::path& r) { fs::resize_file(r / "DATA" / "DIRS.DAT", 0); }, {}, {"0"}, 1,
       {"PALIX! DATA\\DIRS.DAT holds no file directory!"}, {"PALIX! DATA\\DIRS.DAT holds no file directory!"}, ""},
      {"WWIV.INI a FIFO",
       [](const fs::path& r) {
         // The built file has to go first, because mkfifo fails on a name that exists. A FIFO is a
         // hard case for a reader: a plain blocking open for reading waits until some writer opens
         // the other end.
         fs::remove(r / "WWIV.INI");
         // A failed assertion here leaves only the lambda, so the failure is recorded but the case
         // still runs.
         ASSERT_EQ(::mkfifo((r / "WWIV.INI").c_str(), 0644), 0);
       },
       {}, {"0"}, 1, {"PALIX! WWIV.INI is not a regular file!"}, {"PALIX! WWIV.INI is not a regular file!"}, ""},
      {"WWIV.INI a link to /dev/zero",
       [](const fs::path& r) {
         // The link can only be made once the name is free. Its target never reaches an end of
         // file, so reading it whole would not finish; the file type that counts is that of the
         // target, not of the link.
         fs::remove(r / "WWIV.INI");
         fs::create_symlink("/dev/zero", r / "WWIV.INI");
       },
       {}, {"0"}, 1, {"PALIX! WWIV.INI is not a regular file!"}, {"PALIX! WWIV.INI is not a regular file!"}, ""},
      {"argument 10", nullptr, {}, {"10"}, 0, {no_section("10"), elapsed_zero()}, {}, ""},
      {"argument x", nullptr, {}, {"x"}, 0, {no_section("0"), elapsed_zero()}, {}, ""},
      {"--help", [](const fs::path& r) { fs::remove(r / "CONFIG.DAT"); }, {}, {"--help"}, 0, {}, {}, "usage"},
      {"-h", [](const fs::path& r) { fs::remove(r / "CONFIG.DAT"); }, {}, {"-h", "1"}, 0, {}, {}, "usage"},
      {"--version", [](const fs::path& r) { fs::remove(r / "CONFIG.DAT"); }, {}, {"--version"}, 0, {}, {},
       "PALIX v2.2\n"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    *test.env = c.env;
    // The board lies one level below the scratch directory, so a run that stayed in the board's
    // directory would fail the last check of the loop.
    const fs::path root = scratch / "board";
    std::string error;
    ASSERT_TRUE(build_board(root, small_board(test.clock->now), &error)) << error;
    // Damage goes onto a finished board and before the lock, so a held file is already in its
    // final state. A nullptr in the table makes an empty function, which tests false here.
    if (c.damage) c.damage(root);
    // Declared outside the if so that the lock lasts through the run and is dropped at the end of
    // this round.
    std::optional<LockHolder> holder;
    if (c.held) {
      holder.emplace(root / c.held, c.lock, -1);
      // Needed above all for the shared-read cases: they expect a normal run, so without the lock
      // they would pass and prove nothing.
      ASSERT_TRUE(holder->locked());
    }
    const RunResult run = run_palix(test, root, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.reported, c.reported);
    EXPECT_EQ(run.new_log_lines, c.logged);
    if (c.out == "usage") {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(run.out.rfind("Usage: palix", 0), 0u) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    // The run always ends where it started.
    EXPECT_EQ(fs::current_path(), scratch.path());
  }
}

// There is no board here at all, so a status of 0 also shows that both options are answered
// without one. palix_main is called directly to look at the screen state afterwards.
TEST(Startup, HelpAndVersionLeaveTheScreenAlone) {
  for (const char* arg : {"--help", "--version"}) {
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    std::string out;
    EXPECT_EQ(palix_main(*test.platform, {arg}, out), 0);
    EXPECT_FALSE(test.platform->screen.full_screen);
    EXPECT_EQ(test.platform->screen.draws_requested, 0u);
    EXPECT_EQ(screen_row_text(test.platform->screen, 0).find("PALIX"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(scratch.path()));
  }
}

// The node's record of CONFIG.OVR is found at (n - 1) * 512, also far into
// the file; a node whose record lies past the end reads an empty record.
TEST(Startup, InstanceRecordOfConfigOvr) {
  // A null env leaves WWIV_INSTANCE unset; temp_dir tells which record was really read.
  struct Case {
    const char* env;
    int instance;
    std::string temp_dir;
  };
  // Leading blanks and a plus sign are accepted, so "  +2" is node 2, while 1000 falls back to
  // node 1. Node 999 is read at 998 * 512 = 510,976, well past what a 16-bit offset can hold.
  const std::vector<Case> cases = {
      {nullptr, 1, "TEMP1\\"}, {"3", 3, "TEMP3\\"},   {"  +2", 2, "TEMP2\\"},
      {"999", 999, "TEMP999\\"}, {"1000", 1, "TEMP1\\"}, {"5", 5, ""},
  };
  ScratchDir scratch;
  BoardPlan layout = small_board(0);
  // Every record first gets the same filler name, so a read from a wrong offset shows up as TEMPX.
  // The named ones follow at index n - 1.
  layout.temp_dirs.assign(999, "TEMPX\\");
  layout.temp_dirs[0] = "TEMP1\\";
  layout.temp_dirs[1] = "TEMP2\\";
  layout.temp_dirs[2] = "TEMP3\\";
  layout.temp_dirs[998] = "TEMP999\\";
  std::string error;
  ASSERT_TRUE(build_board(scratch.path(), layout, &error)) << error;
  std::vector<std::uint8_t> ovr = read_bytes(scratch / "CONFIG.OVR");
  // Guards the fill below, which writes bytes 2048 to 2559 and would run outside a shorter buffer.
  ASSERT_EQ(ovr.size(), 999u * config_ovr::kSize);
  // Instance 5's record blanked out: only a real read from its offset sees it.
  std::fill(ovr.begin() + 4 * 512, ovr.begin() + 5 * 512, std::uint8_t{0});
  write_bytes(scratch / "CONFIG.OVR", ovr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    TestPlatform test = make_test_platform();
    if (c.env) test.env->push_back(std::string("WWIV_INSTANCE=") + c.env);
    RunState state;
    // The state holds a plain pointer to the platform, so the TestPlatform is declared first and
    // outlives it. The pointer is set before begin_run, and load_board comes after both.
    state.platform = test.platform.get();
    begin_run(state);
    EXPECT_EQ(load_board(state), std::nullopt);
    EXPECT_EQ(state.board.instance_number, c.instance);
    EXPECT_EQ(state.board.instance.temp_dir, c.temp_dir);
  }
}

// DIRS.DAT is read whole: a table past 65,535 bytes loads every record, and
// a trailing partial record is left out.
TEST(Startup, DirectoryTableLoadsWhole) {
  // The table on disk is dirs whole records plus extra_bytes; expected is the number of records
  // that should load.
  struct Case {
    std::size_t dirs;
    std::size_t extra_bytes;
    std::size_t expected;
  };
  for (const Case& c : std::vector<Case>{{600, 0, 600}, {7, 13, 7}}) {
    SCOPED_TRACE(c.dirs);
    ScratchDir scratch;
    BoardPlan layout = small_board(0);
    layout.dirs.clear();
    // Numbered names make each record distinct, so the last one loaded proves where the table
    // ended.
    for (std::size_t i = 0; i < c.dirs; ++i) {
      BoardDirPlan dir;
      dir.dir_name = "Directory " + std::to_string(i);
      dir.base_name = "DIR" + std::to_string(i);
      layout.dirs.push_back(dir);
    }
    std::string error;
    ASSERT_TRUE(build_board(scratch.path(), layout, &error)) << error;
    const fs::path table = scratch / "DATA" / "DIRS.DAT";
    // Growing a file this way appends zero bytes. Seven records and 13 bytes must still load as
    // seven.
    fs::resize_file(table, c.dirs * dirs_dat::kSize + c.extra_bytes);
    TestPlatform test = make_test_platform();
    RunState state;
    state.platform = test.platform.get();
    begin_run(state);
    EXPECT_EQ(load_board(state), std::nullopt);
    // Stops the test on a wrong count, since back() on an empty table would be undefined. With 600
    // records the last base name is DIR599, with seven it is DIR6.
    ASSERT_EQ(state.board.dirs.num_dirs(), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(state.board.dirs.records.back().base_name, "DIR" + std::to_string(c.expected - 1));
    }
  }
}

// STATUS.DAT is kept for writing back only when it has its stock length.
TEST(Startup, StatusWritableOnlyAtStockLength) {
  // One byte under, exactly at and one byte over the stock length: the first cuts off the last
  // byte, the last adds a zero.
  for (std::size_t size : {std::size_t{150}, std::size_t{151}, std::size_t{152}}) {
    SCOPED_TRACE(size);
    ScratchDir scratch;
    std::string error;
    ASSERT_TRUE(build_board(scratch.path(), small_board(0), &error)) << error;
    fs::resize_file(scratch / "DATA" / "STATUS.DAT", size);
    TestPlatform test = make_test_platform();
    RunState state;
    state.platform = test.platform.get();
    begin_run(state);
    EXPECT_EQ(load_board(state), std::nullopt);
    EXPECT_EQ(state.board.status_writable, size == 151);
    // The count of 41 comes from the small board's plan and survives the cut.
    EXPECT_EQ(state.board.status.upload_count(), 41);  // read in every case
  }
}

// A board directory on a drive PALIX_DRIVES does not map is named before the
// open that then fails.
TEST(Startup, UnmappedDriveIsNamed) {
  ScratchDir scratch;
  // Drive C is the only one mapped, which leaves Q unknown.
  TestPlatform test = make_test_platform("C=" + scratch.path().string());
  const fs::path root = scratch / "board";
  BoardPlan layout = small_board(test.clock->now);
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;
  // Only CONFIG.DAT is rewritten with the moved path; the data files stay where the first plan put
  // them.
  BoardPlan moved = layout;
  moved.data_dir = "Q:\\BBS\\DATA\\";
  write_bytes(root / "CONFIG.DAT", build_config_dat(moved));
  const RunResult run = run_palix(test, root, {"0"});
  EXPECT_EQ(run.status, 1);
  // Both entries are indexed below, so a different count has to end the test here.
  ASSERT_EQ(run.reported.size(), 2u);
  EXPECT_NE(run.reported[0].find("Q"), std::string::npos) << run.reported[0];
  EXPECT_NE(run.reported[0].find("PALIX_DRIVES"), std::string::npos) << run.reported[0];
  EXPECT_EQ(run.reported[1], "PALIX! could not find Q:\\BBS\\DATA\\DIRS.DAT!");
  // The drive notice is only reported; the log gets the failed open alone.
  EXPECT_EQ(run.new_log_lines, std::vector<std::string>{"PALIX! could not find Q:\\BBS\\DATA\\DIRS.DAT!"});
}

// Ctrl-C or a hang-up during start-up: the screen back, the stop said, nothing run, status 1.
TEST(Startup, InterruptStopsTheRun) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  std::string error;
  ASSERT_TRUE(build_board(scratch / "board", small_board(test.clock->now), &error)) << error;
  // Set after the board is built and true from the first poll, so the run is stopped at its
  // earliest check.
  test.platform->interrupted = [] { return true; };
  const RunResult run = run_palix(test, scratch / "board", {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.reported, std::vector<std::string>{"PALIX! interrupted, run stopped!"});
  // The listing's work file would exist had the section begun.
  EXPECT_FALSE(fs::exists(scratch / "board" / "TEMP1" / "ALLFILES.BBS"));
  EXPECT_FALSE(test.platform->screen.full_screen);
}
