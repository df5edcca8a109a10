// The host's child programs: posix_spawn with the program found as execvp
// would find it (executable regular files only), the working directory set
// in the child alone, standard input from /dev/null, standard output and
// error to the capture file. The parent's stop-signal handlers are not
// inherited; the child starts with default dispositions and no blocked signals.
#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

constexpr std::size_t kOutputKept = 64 * 1024;

// The capture file is made anew: whatever has its name (a link planted in
// a directory that also receives what archives hold) is removed first.
int open_fresh_capture(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads what the program printed back through the descriptor that was
// handed to it (never by name again), then closes and removes the file.
void close_capture(int fd, const std::string& path, std::string* output) {
  if (fd < 0) return;
  if (output != nullptr) {
    output->resize(kOutputKept);
    std::size_t got = 0;
    while (got < kOutputKept) {
      const ssize_t n = ::pread(fd, output->data() + got, kOutputKept - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    output->resize(got);
  }
  struct stat by_fd {};
  struct stat by_name {};
  // Removed only while the name still leads to our file.
  if (::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
      by_fd.st_ino == by_name.st_ino) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

// A start with a bound on the files the program writes: posix_spawn cannot
// set a resource limit, so the child is forked and sets it itself, calling
// only what is safe between fork and exec. SIGXFSZ is ignored there, so a
// write past the bound fails and the program ends by itself.
int fork_limited(pid_t* pid, const std::string& program, const ChildRequest& request, int capture,
                 char* const* argv) {
  const char* working_dir = request.working_dir.empty() ? nullptr : request.working_dir.c_str();
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(request.max_file_bytes);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(signal_number, &fallback, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) error = errno;
    const int output = capture >= 0 ? capture : ::open("/dev/null", O_WRONLY);
    if (error == 0 && (output < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0)) {
      error = errno;
    }
    if (error == 0 && working_dir != nullptr && ::chdir(working_dir) != 0) error = errno;
    if (error == 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) error = errno;
    if (error == 0) {
      ::execve(program.c_str(), argv, environ);
      error = errno;
    }
    // The parent learns why the start failed from the pipe.
    [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error) && error != 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *pid = child;
  return 0;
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
  if (!request.capture_path.empty()) capture = open_fresh_capture(request.capture_path);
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
  int spawned;
  if (failed != 0) {
    spawned = EINVAL;
  } else if (request.max_file_bytes > 0) {
    spawned = fork_limited(&pid, program, request, capture, argv.data());
  } else {
    spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    close_capture(capture, request.capture_path, nullptr);
    return not_started(std::strerror(spawned));
  }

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
    if (stop_requested()) {
      if (stopping_ms < 0) ::kill(pid, SIGTERM);
      if (stopping_ms == kStopGraceMs) ::kill(pid, SIGKILL);
      stopping_ms = stopping_ms < 0 ? 0 : stopping_ms + kWaitStepMs;
    }
    ::usleep(kWaitStepMs * 1000);
  }
  if (waited != pid) {
    const int error = errno;
    close_capture(capture, request.capture_path, nullptr);
    return not_started(std::strerror(error));
  }

  ChildResult result;
  result.outcome = ChildOutcome::exited;
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_status = 128 + WTERMSIG(status);
    result.signalled = true;
  }
  close_capture(capture, request.capture_path, &result.output);
  return result;
}

}  // namespace

ChildRunner make_host_child_runner() {
  ChildRunner runner;
  runner.find_program = find_on_path;
  runner.run = run_child;
  return runner;
}
