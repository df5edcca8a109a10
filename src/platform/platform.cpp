// The host platform, assembled once in main.
#include "platform/platform.h"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/stop_signal.h"
#include "platform/terminal_presenter.h"

namespace {

constexpr int kMaxDefaultWorkers = 8;
constexpr int kMaxWorkers = 64;

// The processors this process may run on (its affinity mask, which a
// container or taskset narrows), at least 1.
int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A machine of more processors than cpu_set_t holds: the online count.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(std::min(online, 65536L)) : 1;
}

}  // namespace

int listing_workers_for(int processors, const char* setting) {
  if (setting != nullptr && *setting != '\0') {
    int value = 0;
    const char* c = setting;
    for (; *c >= '0' && *c <= '9'; ++c) {
      // Held at the cap as digits come, so a long number cannot overflow.
      value = std::min(kMaxWorkers, value * 10 + (*c - '0'));
    }
    if (*c == '\0') return value;
  }
  // On two processors a worker and the walk only take turns (measured
  // slower than one thread); from three on the workers pay.
  if (processors <= 2) return 0;
  return std::min(processors - 1, kMaxDefaultWorkers);
}

std::unique_ptr<Platform> make_host_platform(bool quiet) {
  install_stop_signals();
  // The heaps grow (and keep, when memory is freed) 2 MB at a time: the
  // workers' heaps otherwise grew a page at a time, one mprotect each under
  // the lock that every page fault of every thread waits for, 4,000 of
  // them on a board of 10,000 directories. 4 MB was faster still but kept
  // more memory than a run of a million files with its exports may take.
  ::mallopt(M_TOP_PAD, 2 << 20);
  auto platform = std::make_unique<Platform>();
  Platform& p = *platform;

  const char* drives = std::getenv("PALIX_DRIVES");
  p.files = make_host_file_system(drives != nullptr ? drives : "");
  p.clock = make_system_clock();
  p.children = make_host_child_runner();

  const bool input_is_terminal = ::isatty(STDIN_FILENO) == 1;
  p.screen.quiet = quiet;
  if (!quiet && terminal_usable()) {
    TerminalSession session = make_terminal_session(input_is_terminal);
    p.screen.presenter = std::move(session.presenter);
    p.screen.keys = input_is_terminal ? std::move(session.keys) : make_stream_keys(STDIN_FILENO);
  } else {
    p.screen.presenter = make_headless_presenter();
    p.screen.keys = input_is_terminal ? make_raw_terminal_keys(STDIN_FILENO) : make_stream_keys(STDIN_FILENO);
  }

  // A wait (lock retries, pauses) shows what was drawn before it, since the
  // redraw rate may have held the last change back.
  TextScreen* screen = &p.screen;
  p.clock.sleep_ms = [screen, sleep = p.clock.sleep_ms](int milliseconds) {
    console_flush(*screen);
    sleep(milliseconds);
  };

  p.getenv = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  p.interrupted = [] { return stop_requested(); };
  p.listing_workers = listing_workers_for(usable_processors(), std::getenv("PALIX_WORKERS"));
  return platform;
}

namespace {

void write_stream(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void write_standard_output(std::string_view text) { write_stream(stdout, text); }
void write_standard_error(std::string_view text) { write_stream(stderr, text); }
