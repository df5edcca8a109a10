// The real program, run as a nightly event runs it: in a built board's main
// directory, no terminal on standard input or output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>

#include "board/file_list.h"
#include "board/record_io.h"
#include "driver_board.h"
#include "support/lock_holder.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

struct Exit {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the binary in `dir` with stdin from /dev/null and both outputs in
// files, bounded by timeout(1) so a hang fails the test instead of stalling it.
Exit run_binary(const fs::path& dir, const std::string& args, const std::string& env = "",
                const std::string& input = "/dev/null") {
  const fs::path out = dir.parent_path() / "stdout.txt";
  const fs::path err = dir.parent_path() / "stderr.txt";
  const std::string command = "cd '" + dir.string() + "' && env -u WWIV_INSTANCE -u PALIX_DRIVES " + env +
                              " timeout 30 '" PALIX_BINARY "' " + args + " <'" + input + "' >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Exit result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_text(out);
  result.err = read_text(err);
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "PALIX! v2.2  Elapsed Time: N second." or "... N seconds." (a short run).
bool is_short_elapsed_line(const std::string& line) {
  const std::string head = "PALIX! v2.2  Elapsed Time: ";
  if (line.rfind(head, 0) != 0) return false;
  std::size_t i = head.size();
  const std::size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == digits) return false;
  const std::string rest = line.substr(i);
  return rest == " second." || rest == " seconds.";
}

std::string ini_value(const std::string& ini, const std::string& key) {
  const std::size_t at = ini.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 1;
  return ini.substr(start, ini.find_first_of("\r\n", start) - start);
}

}  // namespace

// The demo: make-board builds the board, palix 1 publishes the listing in
// the list archive of the upload directory, and stderr holds a readable
// record ending with the elapsed time.
TEST(Binary, DemoBoardRun) {
  ScratchDir scratch;
  const fs::path root = scratch / "demo-board";
  const std::string make = "'" PALIX_MAKE_BOARD "' demo '" + root.string() + "' >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const Exit run = run_binary(root, "1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = lines_of(run.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(is_short_elapsed_line(lines.back())) << lines.back();
  for (const std::string& line : lines) EXPECT_EQ(line.find('\x1b'), std::string::npos) << "escape codes headless";

  const BoardPlan layout = demo_board();
  std::string temp_dir = layout.temp_dirs.at(0);
  std::replace(temp_dir.begin(), temp_dir.end(), '\\', '/');
  std::string base = ini_value(layout.ini_text, "FILENAME");
  base = base.substr(0, base.find('.')).substr(0, 8);
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_FALSE(fs::exists(root / temp_dir / (base + ".BBS")));  // it went into the archive
  const fs::path archive = root / "FILES" / "UPLOADS" / (ini_value(layout.ini_text, "ARCNAME") + ".ZIP");
  ASSERT_TRUE(fs::exists(archive)) << archive;
  const fs::path listing = scratch / "listing.bbs";
  const std::string unzip = "unzip -p '" + archive.string() + "' " + base + ".BBS >'" + listing.string() + "'";
  ASSERT_EQ(std::system(unzip.c_str()), 0);
  const std::string text = read_text(listing);
  for (const BoardDirPlan& dir : layout.dirs) {
    for (const BoardFilePlan& file : dir.files) {
      if (dir.base_name == "SYSOP") continue;  // INCLUDESYS=N
      EXPECT_NE(text.find(file.name), std::string::npos) << file.name;
    }
  }
  EXPECT_NE(text.find("\r\n"), std::string::npos);  // the board's text files are CR LF
}

TEST(Binary, FatalErrorShownLoggedAndStatusOne) {
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  const std::int64_t today = std::time(nullptr);
  BoardPlan layout = small_board(today);
  layout.write_ini = false;
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;
  const std::string log_before = read_text(log_path(root, today));
  const Exit run = run_binary(root, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "WWIV 4.2x board (CONFIG.DAT, 5660 bytes)\nWWIV.INI not found!\n");
  const std::string log_after = read_text(log_path(root, today));
  EXPECT_NE(log_after.find("WWIV.INI not found!\r\n"), std::string::npos);
  EXPECT_GT(log_after.size(), log_before.size());
}

// A key wait with stdin at its end returns at once: a nightly event never hangs.
TEST(Binary, InvalidFileNameDoesNotHang) {
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  BoardPlan layout = small_board(std::time(nullptr));
  layout.ini_text = "[PALIX-1]\nFILENAME=MY+LIST\nARCNAME=ALLFILES\n";
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;
  const Exit run = run_binary(root, "", "WWIV_INSTANCE=2");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "WWIV 4.2x board (CONFIG.DAT, 5660 bytes)\nInvalid FILENAME \"MY+LIST.BBS\" in WWIV.INI!\n");
}

// A missing section with keys piped in: the setup reads them byte by byte
// and writes the dialogue to stderr; at the end of the keys it gives up at
// once with status 1 and a log line, leaving WWIV.INI as it was.
TEST(Binary, MissingSectionWithPipedKeys) {
  struct Case {
    std::string keys;
    int status;
    std::string outcome;
  };
  const Case cases[] = {
      {"", 1, "Aborted creating [PALIX-2] in WWIV.INI!"},
      {"y\rTW", 1, "Aborted creating [PALIX-2] in WWIV.INI!"},
      {"y" "two\r" "\r" "1\r" "\r" "nnn" "\r" "\r" "\r", 0, "Default settings for [PALIX-2] created in WWIV.INI!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir scratch;
    const fs::path root = scratch / "board";
    const std::int64_t today = std::time(nullptr);
    std::string error;
    ASSERT_TRUE(build_board(root, small_board(today), &error)) << error;
    const std::string ini_before = read_text(root / "WWIV.INI");
    write_text(scratch / "keys", c.keys);
    const Exit run = run_binary(root, "2", "", (scratch / "keys").string());
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<std::string> lines = lines_of(run.err);
    auto shown = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(shown("Configuration for [PALIX-2] not found in WWIV.INI!")) << run.err;
    EXPECT_TRUE(shown(c.outcome)) << run.err;
    EXPECT_NE(read_text(log_path(root, today)).find(c.outcome + "\r\n"), std::string::npos);
    const std::string ini_after = read_text(root / "WWIV.INI");
    if (c.status == 0) {
      EXPECT_TRUE(shown("Create it? Yes")) << run.err;
      EXPECT_TRUE(shown("File List Name: two")) << run.err;
      EXPECT_NE(ini_after.find("[PALIX-2]\r\nFILENAME                = TWO\r\n"), std::string::npos) << ini_after;
      EXPECT_TRUE(is_short_elapsed_line(lines.back())) << lines.back();
    } else {
      EXPECT_EQ(ini_after, ini_before);
      EXPECT_EQ(lines.back(), c.outcome);
    }
  }
}

// --board DIR runs the board in DIR from anywhere, a relative DIR too, and
// the list archive lands in that board's upload directory.
TEST(Binary, BoardOptionStartsInTheBoard) {
  ScratchDir scratch;
  const fs::path root = scratch / "demo-board";
  const std::string make = "'" PALIX_MAKE_BOARD "' demo '" + root.string() + "' >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const fs::path archive = root / "FILES" / "UPLOADS" / "ALLFILES.ZIP";
  const fs::path elsewhere = scratch / "elsewhere";
  fs::create_directory(elsewhere);
  for (const std::string& dir : {root.string(), std::string("../demo-board")}) {
    fs::remove(archive);
    const Exit run = run_binary(elsewhere, "--board '" + dir + "' 1");
    EXPECT_EQ(run.status, 0) << dir << ": " << run.err;
    EXPECT_TRUE(fs::exists(archive)) << dir;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A board directory that cannot be entered ends the run with status 1 and
// a message that names it, before anything is drawn or written.
TEST(Binary, UnusableBoardDirectory) {
  ScratchDir scratch;
  const fs::path dir = scratch / "here";
  fs::create_directory(dir);
  write_text(scratch / "plain-file", "x");
  struct Case {
    std::string args;
    std::string err;
  };
  const Case cases[] = {
      {"--board ../missing", "palix: cannot start in board directory ../missing: No such file or directory\n"},
      {"--board ../plain-file 1", "palix: cannot start in board directory ../plain-file: Not a directory\n"},
      {"1 --board", "palix: --board needs the board's directory\nTry 'palix --help' or 'man palix'.\n"},
  };
  for (const Case& c : cases) {
    const Exit run = run_binary(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(Binary, VersionAndHelpTouchNothing) {
  ScratchDir scratch;
  const fs::path dir = scratch / "empty";
  fs::create_directory(dir);
  const Exit version = run_binary(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "PALIX v2.2\n");
  EXPECT_EQ(version.err, "");
  const Exit help = run_binary(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: palix", 0), 0u);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(fs::is_empty(dir));
}

// make-board --help: status 0, the text on stdout, and every option of the
// usage lines explained on a line of its own below them.
TEST(Binary, MakeBoardHelpExplainsEveryOption) {
  ScratchDir scratch;
  const fs::path out = scratch / "help.txt";
  const std::string command = "'" PALIX_MAKE_BOARD "' --help 2>/dev/null >'" + out.string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::vector<std::string> lines = lines_of(read_text(out));
  std::vector<std::string> options;
  std::size_t body = 0;
  while (body < lines.size() && !lines[body].empty()) {
    std::istringstream words(lines[body++]);
    for (std::string word; words >> word;) {
      word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return c == '[' || c == ']'; }), word.end());
      if (word.rfind("--", 0) == 0 && word != "--help") options.push_back(word);
    }
  }
  ASSERT_GE(options.size(), 5u) << "the usage names --wwiv43, --dirs, --files, --no-disk, --publish";
  for (const std::string& option : options) {
    const bool explained = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(body), lines.end(),
                                       [&](const std::string& line) {
                                         const std::size_t at = line.find_first_not_of(' ');
                                         return at != std::string::npos && line.compare(at, option.size(), option) == 0 &&
                                                line.size() > at + option.size() + 4;
                                       });
    EXPECT_TRUE(explained) << option;
  }
}

// A FIFO or a device where a board file belongs: refused at once, named,
// status 1 (a FIFO used to block the open, /dev/zero to spin forever).
TEST(Binary, OddBoardFilesEndTheRunAtOnce) {
  struct Case {
    const char* name;
    const char* file;
    bool fifo;  // else a link to /dev/zero
    const char* ini_extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"FIFO as NAME.DIR", "DATA/UPLOADS.DIR", true, "", "PALIX! DATA\\UPLOADS.DIR is not a regular file!"},
      {"FIFO as DIRS.CNF", "DATA/DIRS.CNF", true, "CONFS=A\n", "PALIX! DATA\\DIRS.CNF is not a regular file!"},
      {"/dev/zero as WWIV.INI", "WWIV.INI", false, "", "PALIX! WWIV.INI is not a regular file!"},
      {"/dev/zero as NAME.EXT", "DATA/UPLOADS.EXT", false, "", "PALIX! DATA\\UPLOADS.EXT is not a regular file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path root = scratch / "board";
    BoardPlan layout = small_board(std::time(nullptr));
    layout.ini_text = std::string("[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=UPLOADS\n") + c.ini_extra;
    layout.dirs[1].files[0].extended = "An extended description";
    layout.conferences = {{'A', "Alpha Conference", {1}}};
    std::string error;
    ASSERT_TRUE(build_board(root, layout, &error)) << error;
    fs::remove(root / c.file);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((root / c.file).c_str(), 0644), 0);
    } else {
      fs::create_symlink("/dev/zero", root / c.file);
    }
    const auto start = std::chrono::steady_clock::now();
    const Exit run = run_binary(root, "1");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root / "TEMP1" / "ALLFILES.BBS"));
  }
}

// SIGTERM while the run waits for a NAME.DIR another node holds: the run
// ends within about a second, says so, and keeps no listing.
TEST(Binary, SignalEndsAWaitingRun) {
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  std::string error;
  ASSERT_TRUE(build_board(root, small_board(std::time(nullptr)), &error)) << error;
  LockHolder holder(root / "DATA" / "UPLOADS.DIR", HeldLock::flock_exclusive, -1);
  ASSERT_TRUE(holder.locked());
  const fs::path err = scratch / "stderr.txt";
  const fs::path result = scratch / "result.txt";
  // The run is started, given time to reach the wait, then signalled; the
  // shell reports its status and the milliseconds from signal to exit.
  const fs::path script = scratch / "signal.sh";
  write_text(script, "cd '" + root.string() + "' || exit 2\n"
                     "env -u WWIV_INSTANCE -u PALIX_DRIVES '" PALIX_BINARY "' 1 </dev/null >/dev/null 2>'" +
                         err.string() + "' &\n"
                     "pid=$!\n"
                     "sleep 2\n"
                     "start=$(date +%s%N)\n"
                     "kill -TERM $pid\n"
                     "wait $pid\n"
                     "rc=$?\n"
                     "end=$(date +%s%N)\n"
                     "echo \"$rc $(( (end - start) / 1000000 ))\" >'" + result.string() + "'\n");
  ASSERT_EQ(std::system(("bash '" + script.string() + "'").c_str()), 0);
  int status = -1;
  long milliseconds = -1;
  std::istringstream(read_text(result)) >> status >> milliseconds;
  const std::string text = read_text(err);
  EXPECT_NE(text.find("Waiting for UPLOADS.DIR, held by another program...\n"), std::string::npos) << text;
  EXPECT_EQ(status, 1) << text;
  EXPECT_GE(milliseconds, 0);
  EXPECT_LT(milliseconds, 2000);  // about a second, with room for a loaded machine
  EXPECT_NE(text.find("PALIX! interrupted, listing not finished!\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(root / "TEMP1" / "ALLFILES.BBS"));
}

// Two nodes publishing their own sections into one directory at the same
// moment, three times over: both archives stay listed once each, the
// directory's other entries stay, and STATUS.DAT counts every upload.
TEST(Binary, TwoNodesPublishIntoOneDirectoryAtOnce) {
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  BoardPlan layout = small_board(std::time(nullptr));
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;
  const std::uint16_t count_before = read_u16le(read_bytes(root / "DATA" / "STATUS.DAT").data() + 83);
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    int status[2] = {-1, -1};
    auto node = [&](int index, const char* instance, const char* section) {
      const fs::path err = scratch / ("node" + std::to_string(index) + ".err");
      const std::string command = "cd '" + root.string() + "' && env -u PALIX_DRIVES WWIV_INSTANCE=" + instance +
                                  " timeout 60 '" PALIX_BINARY "' " + section + " </dev/null >/dev/null 2>'" +
                                  err.string() + "'";
      const int raw = std::system(command.c_str());
      status[index] = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    std::thread first(node, 0, "1", "1");
    std::thread second(node, 1, "2", "3");
    first.join();
    second.join();
    EXPECT_EQ(status[0], 0) << read_text(scratch / "node0.err");
    EXPECT_EQ(status[1], 0) << read_text(scratch / "node1.err");
  }
  const std::vector<std::uint8_t> dir = read_bytes(root / "DATA" / "UPLOADS.DIR");
  ASSERT_GE(dir.size(), 144u);
  const std::uint32_t count = read_u32le(dir.data() + 140);
  std::vector<std::string> names;
  for (std::uint32_t k = 1; k <= count && (k + 1) * 144 <= dir.size(); ++k) {
    names.push_back(decode_file_entry(dir.data() + 144 * k).file_name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALLFILES.ZIP", "ALPHA   .ZIP", "BETA    .ZIP", "THREE   .ZIP"}));
  EXPECT_EQ(read_u16le(read_bytes(root / "DATA" / "STATUS.DAT").data() + 83), count_before + 2 * kRounds);
}
