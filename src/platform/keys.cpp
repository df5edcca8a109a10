#include "platform/keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/stop_signal.h"

namespace {

constexpr int kPollMs = 200;

int read_byte(int fd) {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR && !stop_requested()) continue;
    return -1;
  }
}

}  // namespace

bool wait_readable(int fd) {
  for (;;) {
    if (stop_requested()) return false;
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (watch.revents & POLLIN) return true;
    return false;  // hang-up or error with nothing left to read
  }
}

KeySource make_stream_keys(int fd) {
  auto ended = std::make_shared<bool>(false);
  return [fd, ended]() -> int {
    if (*ended || !wait_readable(fd)) return -1;
    const int key = read_byte(fd);
    if (key < 0) *ended = true;
    return key;
  };
}

KeySource make_raw_terminal_keys(int fd) {
  return [fd]() -> int {
    termios saved{};
    const bool have_mode = ::tcgetattr(fd, &saved) == 0;
    if (have_mode) {
      termios raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
      raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(fd, TCSANOW, &raw);
    }
    int key = wait_readable(fd) ? read_byte(fd) : -1;
    if (have_mode) ::tcsetattr(fd, TCSANOW, &saved);
    if (key == 3 || key < 0) {
      request_stop();
      return -1;
    }
    return key;
  };
}
