// The program in a real pseudo-terminal (a tmux pane of 80x25): what a
// sysop sees while it runs and after it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "driver_board.h"
#include "support/lock_holder.h"
#include "support/shell_command.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One private tmux server; killed when the test ends, whatever happens.
class TmuxPane {
 public:
  TmuxPane(const fs::path& dir, const std::string& shell)
      : socket_("palix-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr))) {
    const std::string command =
        tmux() + " -f /dev/null new-session -d -x 80 -y 25 -c " + shell_quote(dir.string()) + " " + shell_quote(shell);
    started_ = std::system(command.c_str()) == 0;
  }
  ~TmuxPane() { std::system((tmux() + " kill-server >/dev/null 2>&1").c_str()); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }
  void type_line(const std::string& text) {
    std::system((tmux() + " send-keys -t 0 -l " + shell_quote(text)).c_str());
    std::system((tmux() + " send-keys -t 0 Enter").c_str());
  }
  void press(const std::string& key) { std::system((tmux() + " send-keys -t 0 -l " + shell_quote(key)).c_str()); }
  // Keys by tmux's names (Left, C-Home, BSpace, ...), one write each as a
  // terminal sends them, with literal text between them.
  void keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name.size() > 1 && name[0] == '"') {
        press(name.substr(1));
      } else {
        std::system((tmux() + " send-keys -t 0 " + shell_quote(name)).c_str());
      }
    }
  }
  std::string screen() { return run_command(tmux() + " capture-pane -p -t 0"); }
  // Everything the pane's program writes to the terminal from now on is
  // appended to `file`.
  void pipe_output(const fs::path& file) {
    std::system((tmux() + " pipe-pane -o -t 0 " + shell_quote("cat >>" + shell_quote(file.string()))).c_str());
  }
  void resize(int columns, int rows) {
    std::system((tmux() + " resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows)).c_str());
  }

  // Polls the pane (up to about ten seconds) until `ready` holds.
  template <typename Ready>
  std::string wait_for(Ready ready) {
    std::string text;
    for (int i = 0; i < 100; ++i) {
      text = screen();
      if (ready(text)) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return text;
  }

 private:
  std::string tmux() const { return "tmux -L " + socket_; }
  std::string socket_;
  bool started_ = false;
};

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "DONE-" and the exit status, as echoed after the run (the typed command
// line itself shows "DONE-$?").
bool run_done(const std::string& text) { return has(text, "DONE-0") || has(text, "DONE-1"); }

// The run started after `clear; echo marker` has ended: the marker stands on a
// line of its own (not only in the typed command) and the status is echoed.
// Until the clear, the pane still shows the previous run's "DONE-".
auto run_done_after(std::string marker) {
  return [marker](const std::string& text) {
    return (text.compare(0, marker.size() + 1, marker + "\n") == 0 || has(text, "\n" + marker + "\n")) &&
           run_done(text);
  };
}

// The small board, its archiver a script that sleeps `seconds` before zip
// does the work.
bool build_slow_archiver_board(const fs::path& root, int seconds, std::string* error) {
  BoardPlan layout = small_board(std::time(nullptr));
  layout.archiver_add = "./slow-zip %1 %2";
  if (!build_board(root, layout, error)) return false;
  write_text(root / "slow-zip", "#!/bin/sh\nsleep " + std::to_string(seconds) + "\nexec zip -jq \"$@\"\n");
  fs::permissions(root / "slow-zip", fs::perms::owner_all);
  return true;
}

}  // namespace

TEST(Terminal, StatusScreenWhileRunningUserScreenAfter) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  BoardPlan layout = small_board(std::time(nullptr));
  layout.ini_text = std::string(kIni) + "\n[PALIX-2]\nFILENAME=BAD NAME\nARCNAME=BAD\n";
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;

  TmuxPane pane(root, "env -u WWIV_INSTANCE -u PALIX_DRIVES TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(pane.started());
  pane.wait_for([](const std::string& s) { return has(s, "$"); });

  // A run that stops at the key wait of an invalid FILENAME holds the status screen.
  pane.type_line("clear; echo MARKER-ONE; '" PALIX_BINARY "' 2; echo DONE-$?");
  std::string text = pane.wait_for([](const std::string& s) {
    return has(first_line(s), "PALIX") && has(s, "Invalid FILENAME") && !has(s, "MARKER-ONE");
  });
  EXPECT_TRUE(has(first_line(text), "PALIX")) << text;
  EXPECT_TRUE(has(first_line(text), "2.2")) << text;
  EXPECT_TRUE(has(text, "Invalid FILENAME \"BAD NAME.BBS\" in WWIV.INI!")) << text;
  EXPECT_FALSE(has(text, "MARKER-ONE")) << text;

  pane.press("x");
  text = pane.wait_for(run_done);
  EXPECT_TRUE(has(text, "DONE-1")) << text;
  EXPECT_TRUE(has(text, "MARKER-ONE")) << text;
  EXPECT_FALSE(has(first_line(text), "2.2")) << text;

  // A run that reaches the finish gives the user's screen back with the
  // elapsed-time box drawn over it.
  pane.type_line("clear; echo MARKER-TWO; '" PALIX_BINARY "' 1; echo DONE-$?");
  text = pane.wait_for(run_done_after("MARKER-TWO"));
  EXPECT_TRUE(has(text, "DONE-0")) << text;
  EXPECT_TRUE(has(text, "MARKER-TWO")) << text;
  EXPECT_TRUE(has(text, "PALIX! v2.2  Elapsed Time:")) << text;
  EXPECT_TRUE(fs::exists(root / "FILES" / "UPLOADS" / "ALLFILES.ZIP"));

  // A fatal start-up error leaves its box over the user's screen.
  fs::rename(root / "WWIV.INI", root / "WWIV.OLD");
  pane.type_line("clear; echo MARKER-THREE; '" PALIX_BINARY "'; echo DONE-$?");
  text = pane.wait_for(run_done_after("MARKER-THREE"));
  EXPECT_TRUE(has(text, "DONE-1")) << text;
  EXPECT_TRUE(has(text, "MARKER-THREE")) << text;
  EXPECT_TRUE(has(text, "WWIV.INI not found!")) << text;
  EXPECT_FALSE(has(text, "Elapsed Time")) << text;
}

// Ctrl-C typed at the keyboard mid-run (here while the listing waits for a
// NAME.DIR another node holds): the terminal is raw, so no signal comes;
// the key itself stops the run, the stop is shown over the user's screen
// and logged, and the status is 1 long before the wait would have ended.
TEST(Terminal, CtrlCTypedMidRunStopsIt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  const std::int64_t today = std::time(nullptr);
  std::string error;
  ASSERT_TRUE(build_board(root, small_board(today), &error)) << error;
  LockHolder holder(root / "DATA" / "UPLOADS.DIR", HeldLock::flock_exclusive, -1);
  ASSERT_TRUE(holder.locked());

  TmuxPane pane(root, "env -u WWIV_INSTANCE -u PALIX_DRIVES TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(pane.started());
  pane.wait_for([](const std::string& s) { return has(s, "$"); });
  pane.type_line("clear; echo MARKER-STOP; '" PALIX_BINARY "' 1; echo DONE-$?");
  std::string text = pane.wait_for([](const std::string& s) { return has(s, "Waiting for DATA\\UPLOADS.DIR"); });
  ASSERT_TRUE(has(text, "Waiting for DATA\\UPLOADS.DIR, held by another program...")) << text;
  const auto typed = std::chrono::steady_clock::now();
  pane.press("\x03");
  text = pane.wait_for(run_done_after("MARKER-STOP"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
  EXPECT_TRUE(has(text, "DONE-1")) << text;
  EXPECT_LT(seconds, 5.0);
  EXPECT_TRUE(has(text, "PALIX! interrupted, listing not finished!")) << text;
  EXPECT_FALSE(has(text, "Elapsed Time")) << text;
  EXPECT_NE(read_text(log_path(root, today)).find("PALIX! interrupted, listing not finished!\r\n"),
            std::string::npos) << read_text(log_path(root, today)) << text;
  EXPECT_FALSE(fs::exists(root / "TEMP1" / "ALLFILES.BBS"));
}

// A sysop answering the setup dialogue on a real terminal, editing the
// answers with the cursor and editing keys; then one who breaks it off.
TEST(Terminal, SetupDialogueWithEditingKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  BoardPlan layout = small_board(std::time(nullptr));
  layout.conferences = {{'A', "All Files", {0, 1}}};
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;
  const std::string before = read_text(root / "WWIV.INI");

  TmuxPane pane(root, "env -u WWIV_INSTANCE -u PALIX_DRIVES TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(pane.started());
  pane.wait_for([](const std::string& s) { return has(s, "$"); });

  pane.type_line("clear; echo MARKER-SETUP; '" PALIX_BINARY "' 4; echo DONE-$?");
  std::string text = pane.wait_for([](const std::string& s) { return has(s, "Create it?"); });
  ASSERT_TRUE(has(text, "Configuration for [PALIX-4] not found in WWIV.INI!")) << text;
  pane.keys({"\"y",
             // FILENAME: "lst", back two, insert "i", to the end, ".txt": list.txt gives LIST.
             "\"lst", "Left", "Left", "\"i", "End", "\".txt", "Enter",
             // ARCNAME: cleared by Esc, retyped, first letter overwritten, last one rubbed out.
             "\"junk", "Escape", "\"archive", "Home", "IC", "\"A", "End", "BSpace", "Enter",
             // UPLDDIR: Enter shows the directory list, a key ends it, then 1.
             "Enter", "\"x", "\"1", "Enter",
             // EXTENDED: 5 rubbed out, 3.
             "\"5", "BSpace", "\"3", "Enter",
             "\"n", "\"y", "Enter",
             // DSL: 300 is refused, a key, then 200.
             "\"300", "Enter"});
  text = pane.wait_for([](const std::string& s) { return has(s, "The DSL must be between 0 and 255!"); });
  EXPECT_TRUE(has(text, "The DSL must be between 0 and 255!")) << text;
  pane.keys({"\"x", "\"200", "Enter",
             // The picker: the only conference, so the picker ends by itself.
             "\"a",
             // NETINFO: words cut with Ctrl+Left, Ctrl+End, Ctrl+Home, Delete; one letter overwritten.
             "\"alpha beta gamma", "C-Left", "C-End", "C-Left", "C-Home", "Home", "DC", "End", "\" net", "C-Left",
             "Right", "IC", "\"N", "Enter",
             // HEADER: a letter put in after the first word.
             "\"my list", "Home", "C-Right", "\"X", "Enter"});
  text = pane.wait_for(run_done_after("MARKER-SETUP"));
  EXPECT_TRUE(has(text, "DONE-0")) << text;
  EXPECT_TRUE(has(text, "Default settings for [PALIX-4] created in WWIV.INI!")) << text;
  auto line = [](std::string key, const std::string& value) {
    key.resize(24, ' ');
    return key + "= " + value + "\r\n";
  };
  EXPECT_EQ(read_text(root / "WWIV.INI"),
            before + "\r\n[PALIX-4]\r\n" + line("FILENAME", "LIST") + line("ARCNAME", "ARCHIV") +
                line("UPLDDIR", "UPLOADS") + line("EXTENDED", "3") + line("TOPTEN", "N") + line("INCLUDESYS", "Y") +
                line("DOSDATE", "N") + line("DSL", "200") + line("CONFS", "A") + line("NETINFO", "beta Net") +
                line("HEADER", "myX list"));

  // Ctrl-C, or Ctrl-Break (a NUL on a terminal in raw mode), at a question:
  // the terminal back, nothing written, status 1.
  const std::string created = read_text(root / "WWIV.INI");
  for (const std::string key : {"C-c", "C-@"}) {
    SCOPED_TRACE(key);
    pane.type_line("clear; echo MARKER-ABORT; '" PALIX_BINARY "' 5; echo DONE-$?");
    pane.wait_for([](const std::string& s) { return has(s, "Create it?"); });
    pane.keys({"\"y", "\"half"});
    pane.wait_for([](const std::string& s) { return has(s, "half"); });
    pane.keys({key});
    text = pane.wait_for(run_done_after("MARKER-ABORT"));
    EXPECT_TRUE(has(text, "DONE-1")) << text;
    EXPECT_TRUE(has(text, "Aborted creating [PALIX-5] in WWIV.INI!")) << text;
    EXPECT_FALSE(has(first_line(text), "2.2")) << text;
    EXPECT_EQ(read_text(root / "WWIV.INI"), created);
  }
}

// An archiver that takes its time: everything said before it started is on
// the screen while it runs, the status line counts its seconds, and the
// count costs the terminal a few bytes a second, not a redraw.
TEST(Terminal, SlowArchiverShowsItsSeconds) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  std::string error;
  ASSERT_TRUE(build_slow_archiver_board(root, 4, &error)) << error;

  TmuxPane pane(root, "env -u WWIV_INSTANCE -u PALIX_DRIVES TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(pane.started());
  pane.wait_for([](const std::string& s) { return has(s, "$"); });
  const fs::path output = scratch / "pane-output";
  write_text(output, "");
  pane.pipe_output(output);
  pane.type_line("clear; echo MARKER-SLOW; '" PALIX_BINARY "' 1; echo DONE-$?");
  std::string text = pane.wait_for([](const std::string& s) { return has(s, " 1 s "); });
  EXPECT_TRUE(has(text, "Finishing up... please wait!")) << text;
  EXPECT_TRUE(has(text, "Compressing ALLFILES.ZIP containing ALLFILES.BBS (")) << text;
  const auto bytes_at_one = fs::file_size(output);
  const auto one = std::chrono::steady_clock::now();
  text = pane.wait_for([](const std::string& s) { return has(s, " 3 s "); });
  ASSERT_TRUE(has(text, " 3 s ")) << text;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - one).count();
  const auto bytes = fs::file_size(output) - bytes_at_one;
  EXPECT_LT(static_cast<double>(bytes), 300.0 * seconds) << bytes << " bytes in " << seconds << " s";
  text = pane.wait_for(run_done_after("MARKER-SLOW"));
  EXPECT_TRUE(has(text, "DONE-0")) << text;
  EXPECT_TRUE(fs::exists(root / "FILES" / "UPLOADS" / "ALLFILES.ZIP"));
}

// A window made smaller than 80x25 mid-run shows one line saying so instead
// of a cropped screen, and the full screen again once it is large enough;
// the elapsed-time box at the end fits the narrow window.
TEST(Terminal, WindowResizedMidRun) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir scratch;
  const fs::path root = scratch / "board";
  std::string error;
  ASSERT_TRUE(build_slow_archiver_board(root, 5, &error)) << error;

  TmuxPane pane(root, "env -u WWIV_INSTANCE -u PALIX_DRIVES TERM=screen PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(pane.started());
  pane.wait_for([](const std::string& s) { return has(s, "$"); });
  pane.type_line("clear; echo MARKER-SIZE; '" PALIX_BINARY "' 1; echo DONE-$?");
  std::string text = pane.wait_for([](const std::string& s) { return has(s, " 1 s "); });
  ASSERT_TRUE(has(text, "Compressing ALLFILES.ZIP")) << text;

  pane.resize(60, 20);
  text = pane.wait_for([](const std::string& s) { return has(s, "PALIX needs 80x25"); });
  EXPECT_EQ(first_line(text), "PALIX needs 80x25 (window is 60x20); the run goes on.") << text;
  EXPECT_FALSE(has(text, "Compressing")) << text;

  pane.resize(80, 25);
  text = pane.wait_for([](const std::string& s) { return has(s, "Compressing") && has(s, "Publishing"); });
  EXPECT_FALSE(has(text, "PALIX needs 80x25")) << text;
  EXPECT_TRUE(has(first_line(text), "PALIX v2.2")) << text;
  EXPECT_TRUE(has(text, "Compressing ALLFILES.ZIP containing ALLFILES.BBS (")) << text;
  EXPECT_TRUE(has(text, "Finishing up... please wait!")) << text;
  // Every row is whole again: the right-hand background and the box's corner.
  EXPECT_TRUE(has(text, "\u2510\u2593\u2592\n")) << text;

  pane.resize(60, 20);
  text = pane.wait_for(run_done_after("MARKER-SIZE"));
  if (!run_done(text)) text = pane.wait_for(run_done_after("MARKER-SIZE"));
  EXPECT_TRUE(has(text, "DONE-0")) << text;
  std::size_t at = 0;
  bool boxed = false;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (has(line, "PALIX! v2.2  Elapsed Time:") && has(line, "\u2502")) boxed = true;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  EXPECT_TRUE(boxed) << text;
}
