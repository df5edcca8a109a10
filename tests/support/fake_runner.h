// A recording stand-in for the child-program runner: every run's argument
// vector, working directory and capture file are kept, and each run answers
// from a script (an exit status, or a program that is not found) after an
// optional effect that plays the program's part, such as writing the archive.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ScriptedRun {
  int exit_status = 0;
  // Runs in place of the program, before the status is returned.
  std::function<void(const ChildRequest&)> effect;
};

struct FakeRunner {
  std::vector<ChildRequest> runs;       // in order
  std::set<std::string> missing;        // program words find_program does not find
  std::deque<ScriptedRun> script;       // one per run; when empty: status 0, no effect
  std::vector<std::string> looked_up;   // program words asked for
};

// Replaces the platform's runner; found programs are reported as "/fake/bin/<word>".
std::shared_ptr<FakeRunner> install_fake_runner(Platform& platform);
