#include "listing/directory_workers.h"

#include <algorithm>
#include <system_error>

#include "listing/directory_pipeline.h"

void do_directory_task(DirectoryWorkers& workers, DirectoryScratch& scratch, const DirectoryTask& task,
                       std::unique_lock<std::mutex>& lock) {
  for (std::size_t i = 0; i < task.count; ++i) task.jobs[i]->started.store(true, std::memory_order_relaxed);
  lock.unlock();
  const DirectoryWork& work = task.pass->work;
  for (std::size_t i = 0; i < task.count; ++i) {
    DirectoryJob& job = *task.jobs[i];
    do_directory_job(work, scratch, job);
    // Marked done first, then the walk looked for: either the walk sees
    // the mark before it waits, or this thread sees it waiting (both are
    // sequentially consistent) and wakes it under the mutex.
    job.done.store(true);
    if (workers.awaited.load() == &job) {
      const std::lock_guard hold(workers.mutex);
      workers.job_done.notify_one();
    }
  }
  lock.lock();
}

namespace {

void worker_loop(DirectoryWorkers& workers, DirectoryScratch& scratch) {
  std::unique_lock lock(workers.mutex);
  for (;;) {
    if (workers.queue.empty() && !workers.stopping) {
      lock.unlock();
      ++workers.looking;
      comes_soon([&] { return workers.queued.load(std::memory_order_relaxed) != 0; });
      --workers.looking;
      lock.lock();
    }
    workers.task_queued.wait(lock, [&] { return workers.stopping || !workers.queue.empty(); });
    if (workers.stopping) return;
    const DirectoryTask task = workers.queue.front();
    workers.queue.pop_front();
    workers.queued.store(workers.queue.size(), std::memory_order_relaxed);
    DirectoryPipeline& pass = *task.pass;
    ++pass.busy;
    do_directory_task(workers, scratch, task, lock);
    if (--pass.busy == 0) workers.pass_idle.notify_all();
  }
}

// A worker's files are opened with one try; the walk's wait for a held one.
std::unique_ptr<DirectoryScratch> make_scratch(bool on_walk) {
  auto scratch = std::make_unique<DirectoryScratch>();
  scratch->reader.one_try = !on_walk;
  scratch->descriptions.one_try = !on_walk;
  scratch->on_walk = on_walk;
  return scratch;
}

}  // namespace

DirectoryWorkers::~DirectoryWorkers() { stop_directory_workers(*this); }

void start_directory_workers(DirectoryWorkers& workers, int threads) {
  if (workers.threads_asked == threads) return;
  stop_directory_workers(workers);
  workers.threads_asked = threads;
  workers.stopping = false;
  workers.scratch.clear();
  for (int i = 0; i < threads; ++i) workers.scratch.push_back(make_scratch(false));
  workers.scratch.push_back(make_scratch(true));  // the walk's own
  // A thread takes tens of microseconds to start: the first starts the
  // others while the walk goes on, and works as soon as it has.
  workers.started_by_first.clear();
  workers.started_by_first.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
  if (threads > 0) {
    try {
      workers.threads.emplace_back([&workers, threads] {
        for (int i = 1; i < threads; ++i) {
          try {
            DirectoryScratch& scratch = *workers.scratch[static_cast<std::size_t>(i)];
            workers.started_by_first.emplace_back([&workers, &scratch] { worker_loop(workers, scratch); });
          } catch (const std::system_error&) {
            break;  // fewer workers; the walk does what they do not
          }
        }
        worker_loop(workers, *workers.scratch.front());
      });
    } catch (const std::system_error&) {
      // None: the walk does every task.
    }
  }
  workers.scratch.back()->looks_for_stop = workers.threads.empty();
}

namespace {

// A pass whose walk has not begun (the listing while the top ten's scan
// walks) only works ahead of it.
bool walk_begun(const DirectoryPipeline& pass) { return pass.may_queue == static_cast<std::size_t>(-1); }

}  // namespace

void queue_directory_task(DirectoryWorkers& workers, const DirectoryTask& task) {
  {
    const std::lock_guard lock(workers.mutex);
    // The walk waits for its own pass's tasks: they go before those of a
    // pass that only works ahead.
    auto at = workers.queue.end();
    if (walk_begun(*task.pass)) {
      at = std::find_if(workers.queue.begin(), workers.queue.end(),
                        [](const DirectoryTask& queued) { return !walk_begun(*queued.pass); });
    }
    workers.queue.insert(at, task);
    workers.queued.store(workers.queue.size(), std::memory_order_relaxed);
  }
  // A worker still looking sees the queue under the mutex before it
  // sleeps; waking a sleeping one costs the walk's thread a system call.
  if (workers.looking.load() == 0) workers.task_queued.notify_one();
}

void stop_directory_workers(DirectoryWorkers& workers) {
  {
    const std::lock_guard lock(workers.mutex);
    workers.stopping = true;
    workers.queue.clear();
    workers.queued.store(0, std::memory_order_relaxed);
  }
  workers.task_queued.notify_all();
  // The first has started all the others it will before it works.
  for (std::thread& thread : workers.threads) thread.join();
  for (std::thread& thread : workers.started_by_first) thread.join();
  workers.threads.clear();
  workers.started_by_first.clear();
  workers.threads_asked = -1;
}
