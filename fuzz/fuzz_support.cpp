/*
 * Gives the harnesses one platform per process and puts their inputs on disk. The first
 * fuzz_platform call creates the scratch directory, makes it current and registers its removal at
 * exit. write_input resolves relative paths against the current directory, so fuzz_platform has to
 * be called before it.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <system_error>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::filesystem::path& scratch_dir() {
  static std::filesystem::path dir;
  return dir;
}

void remove_scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_dir(), ignored);
}

}  // namespace

Platform& fuzz_platform() {
  static std::unique_ptr<Platform> platform = [] {
    char pattern[] = "/tmp/palix-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    scratch_dir() = pattern;
    // Registered after scratch_dir() has constructed its static path; exit undoes these in reverse
    // order, so the handler still finds the path alive.
    std::atexit(remove_scratch_dir);
    std::filesystem::current_path(pattern);
    auto made = std::make_unique<Platform>();
    made->files = make_host_file_system("");
    // A constant time keeps dates in the output the same from one run to the next.
    made->clock.now = [] { return std::int64_t{794575800}; };
    made->clock.ticks = [] { return std::uint32_t{0}; };
    made->clock.sleep_ms = [](int) {};
    made->screen.presenter = make_headless_presenter([](const std::string&) {});
    made->screen.keys = [] { return -1; };
    made->getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    made->interrupted = [] { return false; };
    return made;
  }();
  return *platform;
}

void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
