// Test seams: a platform over the real file system in a scratch directory,
// with a clock that tests set and advance, keys fed from a script, and a
// headless screen whose shown messages are recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

struct FakeClock {
  std::int64_t now = 794575800;  // Tuesday, March 7, 1995 11:30:00 UTC
  std::uint32_t ticks = 0;
  int sleeps = 0;
  int slept_ms = 0;
  bool real_sleep = false;       // sleep for real (lock tests against another process)
};

struct TestPlatform {
  std::unique_ptr<Platform> platform;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<std::vector<std::string>> reported;  // lines the headless screen reported
  std::shared_ptr<std::string> keys;                   // bytes still to be read; -1 after
  std::shared_ptr<std::vector<std::string>> env;       // NAME=value pairs seen by getenv
};

// Drives: PALIX_DRIVES text for the file system (empty: none).
TestPlatform make_test_platform(const std::string& drives = "");

// Calls `after` once, when the last scripted key is read (before the program
// gets it): for what another node does while a key is awaited.
void after_last_key(TestPlatform& test, std::function<void()> after);

// A scratch directory that is removed afterwards; the constructor makes it
// current, the destructor restores the previous current directory.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The real boards' files beside the project (../shared/samples, see the
// README). A clone without them skips the tests that read them, with one
// line saying why; CI has them and runs those tests.
bool samples_present(const char* board);
#define PALIX_SKIP_WITHOUT_SAMPLES(board)                                                   \
  if (!samples_present(board))                                                              \
  GTEST_SKIP() << "no sample board " << PALIX_SAMPLES_DIR "/" board                         \
               << " (../shared/samples holds real boards' files; this clone has none)"

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::string read_text(const std::filesystem::path& file);
void write_text(const std::filesystem::path& file, const std::string& text);
