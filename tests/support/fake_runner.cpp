/*
 * Replaces a platform's program lookup and child runner with closures sharing one FakeRunner,
 * which records the words looked up and the requests run. A run takes the next script entry,
 * performs its effect and returns its exit status with any captured output.
 */
#include "support/fake_runner.h"

#include <filesystem>
#include <fstream>
#include <iterator>

std::shared_ptr<FakeRunner> install_fake_runner(Platform& platform) {
  auto fake = std::make_shared<FakeRunner>();
  platform.children.find_program = [fake](const std::string& word) -> std::optional<std::string> {
    fake->looked_up.push_back(word);
    if (word.empty() || fake->missing.count(word) != 0) return std::nullopt;
    return "/fake/bin/" + word;
  };
  platform.children.run = [fake](const ChildRequest& request) {
    fake->runs.push_back(request);
    ChildResult result;
    // A missing program is recorded but uses up no script entry.
    if (!request.argv.empty() && fake->missing.count(request.argv[0]) != 0) {
      result.outcome = ChildOutcome::not_found;
      return result;
    }
    ScriptedRun next;
    // Once the script is empty, a run uses a default ScriptedRun.
    if (!fake->script.empty()) {
      next = fake->script.front();
      fake->script.pop_front();
    }
    // Must come before the capture file is read, since the effect may write it.
    if (next.effect) next.effect(request);
    // What the program printed comes back as the host runner gives it: read
    // from the capture file, which is then gone.
    if (!request.capture_path.empty()) {
      std::error_code error;
      if (std::filesystem::is_regular_file(request.capture_path, error)) {
        std::ifstream in(request.capture_path, std::ios::binary);
        result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(request.capture_path, error);
      }
    }
    result.outcome = ChildOutcome::exited;
    result.exit_status = next.exit_status;
    return result;
  };
  return fake;
}
