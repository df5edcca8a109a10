// The host's child programs: posix_spawn with the program found as execvp
// would find it (executable regular files only), the working directory set
// in the child alone, standard input from /dev/null, standard output and
// error to the capture file. The parent's stop-signal handlers are not
// inherited; the child starts with default dispositions and no blocked signals.
#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/stop_signal.h"

extern char** environ;

namespace {

constexpr int kWaitStepMs = 10;
constexpr int kStopGraceMs = 500;

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The child changes its directory before the program starts, so a program
// found relative to ours is handed over absolute.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
  std::string dir = buffer;
  if (dir.back() != '/') dir += '/';
  return dir + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

std::optional<std::string> find_on_path(const std::string& word) {
  if (word.empty()) return std::nullopt;
  if (word.find('/') != std::string::npos) {
    if (is_executable_file(word)) return absolute(word);
    return std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  // The search list execvp uses when PATH is not set.
  const std::string path = path_env != nullptr ? path_env : "/bin:/usr/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry is the current directory, as the shell takes it.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + word;
    if (is_executable_file(candidate)) return absolute(candidate);
    start = end + 1;
  }
  return std::nullopt;
}

ChildResult not_started(const std::string& why) {
  ChildResult result;
  result.outcome = ChildOutcome::not_started;
  result.error = why;
  return result;
}

ChildResult run_child(const ChildRequest& request) {
  if (request.argv.empty()) {
    ChildResult result;
    result.outcome = ChildOutcome::not_found;
    return result;
  }
  std::string program = request.program;
  if (program.empty()) {
    std::optional<std::string> found = find_on_path(request.argv[0]);
    if (!found) {
      ChildResult result;
      result.outcome = ChildOutcome::not_found;
      return result;
    }
    program = *found;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return not_started("no memory for the start");
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return not_started("no memory for the start");
  }
  // A capture file that cannot be made leaves the program running with its
  // output going nowhere. A link in its place is not followed: the node's
  // temporary directory also receives what archives hold.
  int capture = -1;
  if (!request.capture_path.empty()) {
    do {
      capture = ::open(request.capture_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (capture < 0 && errno == EINTR);
  }
  int failed = 0;
  failed |= posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (capture >= 0) {
    failed |= posix_spawn_file_actions_adddup2(&actions, capture, STDOUT_FILENO);
  } else {
    failed |= posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  failed |= posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (!request.working_dir.empty()) {
    failed |= posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
  }
  sigset_t defaults;
  sigset_t none;
  sigemptyset(&defaults);
  sigemptyset(&none);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, signal_number);
  failed |= posix_spawnattr_setsigdefault(&attributes, &defaults);
  failed |= posix_spawnattr_setsigmask(&attributes, &none);
  failed |= posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const std::string& word : request.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned =
      failed != 0 ? EINVAL : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (capture >= 0) ::close(capture);
  if (spawned != 0) return not_started(std::strerror(spawned));

  // Signals restart a blocking wait, so a stop request would wait for the
  // child to end by itself: the wait looks at the request (and at keys typed
  // at a raw terminal, where Ctrl-C raises no signal) every 10 ms and ends
  // the child (politely, then for good half a second later).
  int status = 0;
  pid_t waited;
  int stopping_ms = -1;
  for (;;) {
    waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid || (waited < 0 && errno != EINTR)) break;
    check_stop_keys();
    if (request.while_waiting) request.while_waiting();
    if (stop_requested()) {
      if (stopping_ms < 0) ::kill(pid, SIGTERM);
      if (stopping_ms == kStopGraceMs) ::kill(pid, SIGKILL);
      stopping_ms = stopping_ms < 0 ? 0 : stopping_ms + kWaitStepMs;
    }
    ::usleep(kWaitStepMs * 1000);
  }
  if (waited != pid) return not_started(std::strerror(errno));

  ChildResult result;
  result.outcome = ChildOutcome::exited;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_status = 128 + WTERMSIG(status);
  return result;
}

}  // namespace

ChildRunner make_host_child_runner() {
  ChildRunner runner;
  runner.find_program = find_on_path;
  runner.run = run_child;
  return runner;
}
