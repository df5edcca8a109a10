// The host's child programs, run for real: the argument vector reaches the
// program word for word, output and errors land in the capture file, the
// working directory and exit status are the program's own, and lookup finds
// executable files only.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "platform/stop_signal.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

TEST(ChildProcess, RunsTheArgumentVectorWithCaptureDirectoryAndStatus) {
  ScratchDir scratch;
  fs::create_directory(scratch / "work dir");
  const ChildRunner runner = make_host_child_runner();
  ChildRequest request;
  // A value with blanks stays one argument, and a ; or $ is only text.
  request.argv = {"sh", "-c", "printf '[%s]' \"$@\"; pwd; echo oops >&2; exit 7", "sh", "a b", "; rm x", "$HOME"};
  request.working_dir = (scratch / "work dir").string();
  request.capture_path = (scratch / "CAPTURE.TMP").string();
  const ChildResult result = runner.run(request);
  ASSERT_EQ(result.outcome, ChildOutcome::exited) << result.error;
  EXPECT_EQ(result.exit_status, 7);
  EXPECT_EQ(result.output, "[a b][; rm x][$HOME]" + fs::canonical(scratch / "work dir").string() + "\noops\n");
  EXPECT_FALSE(fs::exists(scratch / "CAPTURE.TMP"));
  EXPECT_EQ(fs::current_path(), scratch.path());  // only the child changed its directory
}

// A capture file is made anew: a symbolic link standing in its place (a
// file an archive extracted into the node's directory may be) is removed,
// never written through, and the output is read back from the file PALIX
// made. Without a directory for it the program runs with its output going
// nowhere.
TEST(ChildProcess, TheCaptureFileIsMadeAnewAndReadBackThroughItsOwnDescriptor) {
  ScratchDir scratch;
  write_text(scratch / "STATUS.DAT", "the board's record\n");
  fs::create_symlink(scratch / "STATUS.DAT", scratch / "LINK.TMP");
  fs::create_symlink(scratch / "nowhere" / "NEW.TMP", scratch / "DANGLING.TMP");
  const ChildRunner runner = make_host_child_runner();
  struct Case {
    fs::path capture;
    std::string output;
  };
  const std::vector<Case> cases = {
      {scratch / "no such dir" / "CAPTURE.TMP", ""},
      {scratch / "LINK.TMP", "hi\n"},
      {scratch / "DANGLING.TMP", "hi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture.string());
    ChildRequest request;
    request.argv = {"sh", "-c", "echo hi; exit 0"};
    request.capture_path = c.capture.string();
    const ChildResult result = runner.run(request);
    EXPECT_EQ(result.outcome, ChildOutcome::exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.capture)));
  }
  EXPECT_EQ(read_text(scratch / "STATUS.DAT"), "the board's record\n");
  EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

// A bound on what the program writes: a file stops growing at it, the
// program is not killed for it (its write fails, it ends by itself), and a
// program ended by a signal is told apart from one that exited.
TEST(ChildProcess, FileSizeBoundAndSignals) {
  ScratchDir scratch;
  const ChildRunner runner = make_host_child_runner();
  ChildRequest request;
  request.argv = {"sh", "-c", "head -c 1000000 /dev/zero > big; echo $?"};
  request.working_dir = scratch.path().string();
  request.capture_path = (scratch / "CAPTURE.TMP").string();
  request.max_file_bytes = 4096;
  ChildResult result = runner.run(request);
  ASSERT_EQ(result.outcome, ChildOutcome::exited) << result.error;
  EXPECT_FALSE(result.signalled);
  EXPECT_EQ(fs::file_size(scratch / "big"), 4096u);
  EXPECT_NE(result.output.find('1'), std::string::npos) << result.output;  // head's write failed

  request.argv = {"sh", "-c", "kill -KILL $$"};
  request.max_file_bytes = 0;
  result = runner.run(request);
  EXPECT_TRUE(result.signalled);
  EXPECT_EQ(result.exit_status, 128 + 9);
}

TEST(ChildProcess, LooksProgramsUpAsLinuxDoes) {
  ScratchDir scratch;
  write_text(scratch / "tool.sh", "#!/bin/sh\nexit 0\n");
  fs::permissions(scratch / "tool.sh", fs::perms::owner_all);
  write_text(scratch / "plain.txt", "not a program");
  fs::create_directory(scratch / "adir");
  const ChildRunner runner = make_host_child_runner();

  struct Case {
    std::string word;
    bool found;
  };
  const std::vector<Case> cases = {
      {"sh", true},                    // along PATH
      {"./tool.sh", true},             // with a slash: as given
      {"tool.sh", false},              // no slash: PATH only, not the current directory
      {"./plain.txt", false},          // not executable
      {"./adir", false},               // a directory
      {"no-such-program-here", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::optional<std::string> found = runner.find_program(c.word);
    EXPECT_EQ(found.has_value(), c.found);
    if (found) {
      EXPECT_EQ(found->front(), '/');  // absolute, whatever the child's directory
    }
  }

  ChildRequest missing;
  missing.argv = {"no-such-program-here"};
  EXPECT_EQ(runner.run(missing).outcome, ChildOutcome::not_found);
}

// A stop requested while a child runs (Ctrl-C, a termination signal) ends
// the child at once instead of waiting for it to finish by itself.
TEST(ChildProcess, AStopEndsTheChild) {
  ScratchDir scratch;
  const ChildRunner runner = make_host_child_runner();
  ChildRequest request;
  request.argv = {"sleep", "30"};
  request_stop();
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = runner.run(request);
  clear_stop_request();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_EQ(result.outcome, ChildOutcome::exited);
  EXPECT_EQ(result.exit_status, 128 + SIGTERM);
}
