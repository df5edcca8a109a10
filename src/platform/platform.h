// The platform context: everything the program asks of the host. It is made
// once in main (or by a test) and passed down; nothing outside src/platform/
// calls POSIX, the terminal or child processes directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/host_fs.h"
#include "platform/text_screen.h"

struct Platform {
  FileSystem files;
  Clock clock;
  TextScreen screen;
  ChildRunner children;
  std::function<std::optional<std::string>(const std::string& name)> getenv;
  // True once Ctrl-C, a hang-up or a termination signal arrived.
  std::function<bool()> interrupted;
};

// The real host: file system with PALIX_DRIVES, system clock, the terminal
// presenter when standard output is a terminal (headless otherwise), keys
// from the terminal or standard input, child programs through posix_spawn,
// signal handling for a clean stop.
std::unique_ptr<Platform> make_host_platform();
