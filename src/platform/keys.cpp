/*
 * Waits on a descriptor and reads single bytes from it, and builds two key sources on that. Both
 * sources poll before they read, so a stop request is noticed while no key comes. The stream
 * source hands bytes on unchanged, while the raw terminal source feeds them through
 * read_byte_within to decoder_next_key. Their state sits behind a shared_ptr, because copies of a
 * std::function must go on from the same point.
 */
#include "platform/keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/key_decoder.h"
#include "platform/stop_signal.h"

namespace {

// Bounds how long a stop goes unseen when its signal lands between the flag check and poll, where
// it interrupts nothing.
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

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int wait_readable_within(int fd, int wait_ms) {
  const std::int64_t deadline = wait_ms < 0 ? -1 : now_ms() + wait_ms;
  for (;;) {
    if (stop_requested()) return -1;
    int slice = kPollMs;
    // A 500 ms wait polls for 200, 200 and about 100 ms. With nothing left, poll still looks once,
    // so a wait of 0 finds input that is already there.
    if (deadline >= 0) {
      const std::int64_t left = deadline - now_ms();
      if (left <= 0) slice = 0;
      else if (left < slice) slice = static_cast<int>(left);
    }
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, slice);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready > 0) return (watch.revents & POLLIN) ? 1 : -1;  // hang-up or error with nothing left to read
    if (deadline >= 0 && now_ms() >= deadline) return 0;
  }
}

bool wait_readable(int fd) { return wait_readable_within(fd, -1) == 1; }

int read_byte_within(int fd, int wait_ms) {
  const int ready = wait_readable_within(fd, wait_ms);
  if (ready == 0) return kByteTimedOut;
  if (ready < 0) return kByteEnded;
  const int byte = read_byte(fd);
  return byte < 0 ? kByteEnded : byte;
}

bool locale_is_utf8() {
  // The first variable that is set and not empty decides alone: LC_ALL=C gives false even with
  // LANG=en_US.UTF-8.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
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
  auto decoder = std::make_shared<KeyDecoder>();
  decoder->utf8 = locale_is_utf8();
  return [fd, decoder]() -> int {
    termios saved{};
    const bool have_mode = ::tcgetattr(fd, &saved) == 0;
    if (have_mode) {
      termios raw = saved;
      // Without ISIG, Ctrl-C arrives as byte 3, which is tested below.
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
      raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(fd, TCSANOW, &raw);
    }
    const int key = decoder_next_key(*decoder, [fd](int wait_ms) { return read_byte_within(fd, wait_ms); });
    if (have_mode) ::tcsetattr(fd, TCSANOW, &saved);
    if (key == 3 || key < 0) {
      request_stop();
      return -1;
    }
    return key;
  };
}
