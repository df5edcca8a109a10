// Child programs: the board's archivers run with an argument vector and no
// shell, in a chosen working directory, their standard output and error
// written to a capture file, and waited for. Finding the program is a call
// of its own, so "not found" is told apart from "ran and failed".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ChildRequest {
  std::vector<std::string> argv;  // argv[0] is the program word as the template gave it
  std::string program;            // host path from find_program (empty: look argv[0] up)
  std::string working_dir;        // host directory; empty: the current one
  // Host file for the program's output, made anew (a link or file in its
  // place is removed, never written through), read back through its own
  // descriptor into ChildResult::output and removed. Empty: output discarded.
  std::string capture_path;
  // When not 0, no file the program writes may grow past this many bytes
  // (its writes beyond fail): what an archive unpacks stays bounded.
  std::int64_t max_file_bytes = 0;
};

enum class ChildOutcome {
  exited,        // ran to its end; exit_status holds its status
  not_found,     // no executable file of that name
  not_started,   // found, but the start failed (error says why)
};

struct ChildResult {
  ChildOutcome outcome = ChildOutcome::not_started;
  int exit_status = -1;  // 0..255; 128 + the signal number when a signal ended it
  bool signalled = false;  // a signal ended it (it did not finish its work)
  std::string error;     // for not_started
  std::string output;    // the first 64 KB of what it printed to the capture file
};

// The seam: make_host_child_runner() fills both members; tests replace them
// with a recording runner.
struct ChildRunner {
  // The host path of an executable regular file for the program word, found
  // as Linux finds programs: a word with a '/' as given (relative to the
  // current directory), any other along PATH. None when there is none.
  std::function<std::optional<std::string>(const std::string& program_word)> find_program;
  // Runs the program and waits for it to end.
  std::function<ChildResult(const ChildRequest& request)> run;
};

ChildRunner make_host_child_runner();
