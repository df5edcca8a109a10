// The worker threads that do the walk's jobs ahead of it, a task of
// consecutive directories at a time. Two passes (the top ten's scan and
// the listing after it) may share them: the walk waits for the tasks of
// its own pass, which go first.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "listing/directory_job.h"

// Consecutive directories that one worker does in a row: a small
// directory is done in microseconds, less than handing it over costs.
struct DirectoryPipeline;
struct DirectoryTask {
  static constexpr std::size_t kMostJobs = 16;
  DirectoryPipeline* pass = nullptr;  // whose jobs these are (two passes may share the workers)
  std::array<DirectoryJob*, kMostJobs> jobs{};
  std::size_t count = 0;
};

struct DirectoryWorkers {
  DirectoryWorkers() = default;
  DirectoryWorkers(const DirectoryWorkers&) = delete;
  DirectoryWorkers& operator=(const DirectoryWorkers&) = delete;
  ~DirectoryWorkers();  // drops the queued tasks and ends the threads

  std::mutex mutex;
  std::condition_variable task_queued;
  std::condition_variable job_done;
  std::condition_variable pass_idle;  // a pass's last busy worker left it
  std::deque<DirectoryTask> queue;
  std::atomic<std::size_t> queued{0};  // the queue's length, for a look without the mutex
  // Workers looking for a task before they sleep: one of them takes a task
  // just queued, so no sleeping one need be woken for it.
  std::atomic<int> looking{0};
  // The job the walk waits for (set under the mutex): its end wakes the walk.
  std::atomic<const DirectoryJob*> awaited{nullptr};
  bool stopping = false;
  int threads_asked = -1;   // what the running threads were started for; -1: none started
  std::vector<std::thread> threads;  // the first worker, or none
  std::vector<std::thread> started_by_first;  // the others: the first worker's to fill
  std::vector<std::unique_ptr<DirectoryScratch>> scratch;  // one per thread; the last is the walk's
  // The jobs of the pass before, with their buffers, for the next one.
  std::vector<std::unique_ptr<DirectoryJob>> spare_jobs;
};

// Readies `threads` workers (fewer when the system refuses more; none is
// still a working pool: the walk then does every task). Workers already
// running for the same number stay: the top ten's scan and the listing
// share the threads, and their tasks may be queued side by side.
void start_directory_workers(DirectoryWorkers& workers, int threads);
void queue_directory_task(DirectoryWorkers& workers, const DirectoryTask& task);
// Drops the tasks no worker has started and waits for the others.
void stop_directory_workers(DirectoryWorkers& workers);

// Does a task's jobs in order on the calling thread, marking each done as
// it ends; called and left with the workers' mutex held.
void do_directory_task(DirectoryWorkers& workers, DirectoryScratch& scratch, const DirectoryTask& task,
                       std::unique_lock<std::mutex>& lock);

// A worker or the walk that runs out of work looks again for this long
// before it sleeps: the next task (or job) most often comes within it, and
// then no one has to be woken with a system call.
inline constexpr auto kLookAgainFor = std::chrono::microseconds(50);

template <typename Ready>
bool comes_soon(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kLookAgainFor;
  do {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}
