/*
 * Builds a platform whose clock, keys, environment and screen a test controls, while files and
 * child programs stay those of the host. The platform's functions and the TestPlatform share their
 * state through shared pointers, so what a test changes later is seen at the next call. ScratchDir
 * supplies a temporary working directory, and the helpers at the end move whole files in and out
 * of it.
 */
#include "support/test_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

TestPlatform make_test_platform(const std::string& drives) {
  TestPlatform test;
  test.platform = std::make_unique<Platform>();
  test.clock = std::make_shared<FakeClock>();
  test.reported = std::make_shared<std::vector<std::string>>();
  test.keys = std::make_shared<std::string>();
  test.env = std::make_shared<std::vector<std::string>>();

  Platform& p = *test.platform;
  p.files = make_host_file_system(drives);
  // One thread unless PALIX_TEST_WORKERS asks for workers: CI runs the
  // suite both ways, so every listing test covers the worker walk too.
  if (const char* workers = std::getenv("PALIX_TEST_WORKERS")) p.listing_workers = std::atoi(workers);

  auto clock = test.clock;
  p.clock.now = [clock] { return clock->now; };
  p.clock.ticks = [clock] { return clock->ticks; };
  p.clock.sleep_ms = [clock](int ms) {
    ++clock->sleeps;
    clock->slept_ms += ms;
    // Sleeps are normally just counted; real_sleep is for tests that wait on something outside the
    // fake clock, such as another process.
    if (clock->real_sleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };

  auto reported = test.reported;
  p.screen.presenter = make_headless_presenter([reported](const std::string& line) { reported->push_back(line); });
  auto keys = test.keys;
  p.screen.keys = [keys]() -> int {
    if (keys->empty()) return -1;
    // The cast keeps bytes above 127 positive, so 0xFF gives 255 and not the -1 that means no key.
    int key = static_cast<unsigned char>(keys->front());
    keys->erase(keys->begin());
    return key;
  };

  auto env = test.env;
  p.getenv = [env](const std::string& name) -> std::optional<std::string> {
    for (const std::string& pair : *env) {
      // The size check guards the index that follows, and the '=' check keeps PATH from matching
      // PATHEXT=x. The first matching pair wins.
      if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=') {
        return pair.substr(name.size() + 1);
      }
    }
    return std::nullopt;
  };
  p.interrupted = [] { return false; };
  p.children = make_host_child_runner();
  return test;
}

// Wraps the present key source. When one key is left, after runs just before that key is handed
// out, and it is then cleared so that keys added later do not run it again. With no keys at all it
// does not run.
void after_last_key(TestPlatform& test, std::function<void()> after) {
  KeySource keys = test.platform->screen.keys;
  auto script = test.keys;
  auto pending = std::make_shared<std::function<void()>>(std::move(after));
  test.platform->screen.keys = [keys, script, pending]() -> int {
    if (script->size() == 1 && *pending) {
      (*pending)();
      *pending = nullptr;
    }
    return keys();
  };
}

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("palix-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    // create_directory() returns false when the name already exists, so another random name is
    // tried and no existing directory is taken over.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      // The current directory belongs to the whole process, so tests using this must not run on
      // parallel threads.
      std::filesystem::current_path(path_);
      return;
    }
  }
  throw std::runtime_error("no scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The old directory is restored before the scratch one is removed. Errors go to ignored because
  // a destructor must not throw.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool samples_present(const char* board) {
  return std::filesystem::is_directory(std::filesystem::path(PALIX_SAMPLES_DIR) / board);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps line endings exactly as given.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}
