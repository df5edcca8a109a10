// Boards and runs for the driver tests: a small board built with the board
// builder, palix_main run on it with the test platform, and what the run
// showed and logged.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/sysop_log.h"
#include "board_builder/board_builder.h"
#include "driver/palix_main.h"
#include "platform/clock.h"
#include "support/test_platform.h"

namespace driver_test {

inline const char* kIni =
    "[PALIX-1]\n"
    "FILENAME=ALLFILES\n"
    "ARCNAME=ALLFILES\n"
    "UPLDDIR=UPLOADS\n"
    "TOPTEN=N\n"
    "\n"
    "[PALIX-3]\n"
    "FILENAME=THREE\n"
    "ARCNAME=THREE\n"
    "UPLDDIR=UPLOADS\n"
    "TOPTEN=N\n";

// Two directories: the sysop's and UPLOADS with two files. The sysop log is
// dated by the test clock's day.
inline BoardPlan small_board(std::int64_t today) {
  BoardPlan layout;
  layout.ini_text = kIni;
  layout.log_day = today;
  BoardDirPlan sysop;
  sysop.dir_name = "Sysop";
  sysop.base_name = "SYSOP";
  sysop.dsl = 255;
  BoardDirPlan uploads;
  uploads.dir_name = "New Uploads";
  uploads.base_name = "UPLOADS";
  BoardFilePlan a;
  a.name = "ALPHA.ZIP";
  a.num_bytes = 2048;
  a.description = "The first file";
  BoardFilePlan b;
  b.name = "BETA.ZIP";
  b.num_bytes = 5000;
  b.description = "The second file";
  uploads.files = {a, b};
  layout.dirs = {sysop, uploads};
  return layout;
}

// One member of a zip archive, taken out with unzip -p; empty when it fails.
inline std::string archive_member(const std::filesystem::path& archive, const std::string& member) {
  const std::filesystem::path out = archive.parent_path() / ("member-" + member + ".out");
  const std::string command = "unzip -p '" + archive.string() + "' '" + member + "' >'" + out.string() + "' 2>/dev/null";
  const bool ok = std::system(command.c_str()) == 0;
  std::string bytes = ok ? read_text(out) : "";
  std::filesystem::remove(out);
  return bytes;
}

inline std::string elapsed_zero() { return "PALIX! v2.2  Elapsed Time: 0 second."; }

// What a run whose argument names no section says.
inline std::string no_section(const std::string& number) {
  return "no section PALIX-" + number + ": nothing listed; sections are 1 to 9";
}

// The log the builder wrote for the test clock's day.
inline std::filesystem::path log_path(const std::filesystem::path& root, std::int64_t today) {
  return root / "LOGS" / sysop_log_name(local_time_of(today));
}

inline std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct RunResult {
  int status = -1;
  // The start-up line naming the board's generation ("WWIV 4.2x board
  // (CONFIG.DAT, 5660 bytes)"), taken out of `reported` and
  // `new_log_lines` so that tests of other messages need not repeat it.
  std::string board_line;
  bool board_line_logged = false;
  std::vector<std::string> reported;
  std::vector<std::string> new_log_lines;
  std::string out;
};

// Runs palix_main in `root` (made current for the run) and collects what a
// headless run shows and what it added to today's log.
inline RunResult run_palix(TestPlatform& test, const std::filesystem::path& root,
                           const std::vector<std::string>& args) {
  const auto log = log_path(root, test.clock->now);
  const std::string before = std::filesystem::exists(log) ? read_text(log) : "";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root);
  std::string out;
  RunResult result;
  result.status = palix_main(*test.platform, args, out);
  std::filesystem::current_path(previous);
  result.out = out;
  result.reported = *test.reported;
  const std::string after = std::filesystem::exists(log) ? read_text(log) : "";
  if (after.size() >= before.size() && after.compare(0, before.size(), before) == 0) {
    result.new_log_lines = split_crlf(after.substr(before.size()));
  } else {
    // The writer replaces a trailing end mark; compare from the common prefix.
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common]) ++common;
    result.new_log_lines = split_crlf(after.substr(common));
  }
  const auto is_board_line = [](const std::string& line) {
    return line.rfind("WWIV ", 0) == 0 && line.find(" board (") != std::string::npos && line.back() == ')';
  };
  for (auto it = result.reported.begin(); it != result.reported.end(); ++it) {
    if (is_board_line(*it)) {
      result.board_line = *it;
      result.reported.erase(it);
      break;
    }
  }
  for (auto it = result.new_log_lines.begin(); it != result.new_log_lines.end(); ++it) {
    if (is_board_line(*it)) {
      result.board_line_logged = *it == result.board_line;
      result.new_log_lines.erase(it);
      break;
    }
  }
  return result;
}

}  // namespace driver_test
