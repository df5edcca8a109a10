// The platform context: everything the program asks of the host. It is made
// once in main (or by a test) and passed down; nothing outside src/platform/
// calls POSIX, the terminal or child processes directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  // How many worker threads the listing may use to read and format
  // directories ahead of the walk; 0 keeps all of it on one thread (tests'
  // platforms leave it 0 unless they ask).
  int listing_workers = 0;
};

// The real host: file system with PALIX_DRIVES, system clock, the terminal
// presenter when standard output is a terminal (headless otherwise), keys
// from the terminal or standard input, child programs through posix_spawn,
// signal handling for a clean stop. A quiet run is headless on a terminal
// too and reports only warnings and errors.
std::unique_ptr<Platform> make_host_platform(bool quiet = false);

// The listing's worker count for a process that may run on `processors`
// processors, with `setting` the text of PALIX_WORKERS (null when unset).
// A plain decimal number (digits only) is taken as it is, up to 64;
// anything else is ignored, and the count is then one less than the
// processors, at most 8, and 0 on one or two processors.
int listing_workers_for(int processors, const char* setting);

// The process's own standard output and standard error, written at once:
// for what the program prints before there is a platform (--help,
// --version, a usage error, a board directory it cannot enter).
void write_standard_output(std::string_view text);
void write_standard_error(std::string_view text);
