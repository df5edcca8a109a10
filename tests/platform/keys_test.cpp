// Keys piped in on standard input: byte by byte, -1 at the end and after a
// stop request, so a nightly run never waits for a key.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/keys.h"
#include "platform/stop_signal.h"

namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void write_and_close(const std::string& bytes) {
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    fds[1] = -1;
  }
};

}  // namespace

TEST(StreamKeys, BytesThenEndForGood) {
  clear_stop_request();
  Pipe pipe;
  pipe.write_and_close(std::string("y\0\xFF", 3));
  KeySource keys = make_stream_keys(pipe.fds[0]);
  EXPECT_EQ(keys(), 'y');
  EXPECT_EQ(keys(), 0);
  EXPECT_EQ(keys(), 0xFF);
  EXPECT_EQ(keys(), -1);
  EXPECT_EQ(keys(), -1);
}

TEST(StreamKeys, AStopRequestEndsAWait) {
  clear_stop_request();
  Pipe pipe;  // the writer stays open: without the stop this would wait
  KeySource keys = make_stream_keys(pipe.fds[0]);
  request_stop();
  EXPECT_EQ(keys(), -1);
  EXPECT_TRUE(stop_requested());
  clear_stop_request();
  EXPECT_FALSE(stop_requested());
}
