#include "listing/directory_pipeline.h"

#include <algorithm>

namespace {

void wait_for_directory_job(DirectoryPipeline& pipeline, DirectoryJob& job) {
  DirectoryWorkers& workers = pipeline.workers;
  if (job.done.load(std::memory_order_acquire)) return;
  // A job a worker has begun is most often done within moments.
  if (job.started.load(std::memory_order_relaxed) &&
      comes_soon([&] { return job.done.load(std::memory_order_acquire); })) {
    return;
  }
  std::unique_lock lock(workers.mutex);
  if (!job.started.load(std::memory_order_relaxed)) {
    // Every task before its own is taken: the walk would only wait, so it
    // does this one itself.
    DirectoryTask mine;
    mine.pass = &pipeline;
    mine.jobs[0] = &job;
    mine.count = 1;
    for (auto task = workers.queue.begin(); task != workers.queue.end(); ++task) {
      const auto jobs_end = task->jobs.begin() + static_cast<std::ptrdiff_t>(task->count);
      if (std::find(task->jobs.begin(), jobs_end, &job) != jobs_end) {
        mine = *task;
        workers.queue.erase(task);
        workers.queued.store(workers.queue.size(), std::memory_order_relaxed);
        break;
      }
    }
    do_directory_task(workers, *workers.scratch.back(), mine, lock);
    return;
  }
  // The rest of its task is done by then too, so the walk is woken once a task.
  const DirectoryJob& last = job.task_end != nullptr ? *job.task_end : job;
  workers.awaited.store(&last);
  workers.job_done.wait(lock, [&] { return last.done.load(); });
  workers.awaited.store(nullptr);
}

}  // namespace

void redo_directory_job_on_walk(DirectoryPipeline& pipeline, DirectoryJob& job) {
  const DirectoryRecord* dir = job.dir;
  const std::size_t number = job.number;
  const DirectoryJob* task_end = job.task_end;
  const std::int64_t expected = job.expected;
  reset_directory_job(job);
  job.dir = dir;
  job.number = number;
  job.task_end = task_end;
  job.expected = expected;
  do_directory_job(pipeline.work, *pipeline.workers.scratch.back(), job);
  job.started.store(true, std::memory_order_relaxed);
  job.done.store(true);
}

void end_directory_pass(DirectoryPipeline& pipeline) {
  DirectoryWorkers& workers = pipeline.workers;
  std::unique_lock lock(workers.mutex);
  std::erase_if(workers.queue, [&](const DirectoryTask& task) { return task.pass == &pipeline; });
  workers.queued.store(workers.queue.size(), std::memory_order_relaxed);
  workers.pass_idle.wait(lock, [&] { return pipeline.busy == 0; });
}

DirectoryPipeline::~DirectoryPipeline() {
  if (&workers == &own) {
    stop_directory_workers(workers);
    return;
  }
  end_directory_pass(*this);
  for (std::unique_ptr<DirectoryJob>& job : jobs) workers.spare_jobs.push_back(std::move(job));
}

void start_directory_pipeline(DirectoryPipeline& pipeline, const SectionScope& scope, const DirectoryWork& work,
                              int threads, const std::vector<int>* expected) {
  pipeline.dirs = scope.dirs;
  pipeline.snapshots = scope.snapshots;
  pipeline.order.clear();
  for (std::size_t d = 0; d < scope.dirs->num_dirs(); ++d) {
    if (directory_passes(scope, d)) pipeline.order.push_back(d);
  }
  pipeline.expected = expected;
  const std::size_t ring = std::min(DirectoryPipeline::kMostJobs, std::max<std::size_t>(pipeline.order.size(), 1));
  pipeline.jobs.clear();
  std::vector<std::unique_ptr<DirectoryJob>>& spare = pipeline.workers.spare_jobs;
  for (std::size_t i = 0; i < ring; ++i) {
    if (spare.empty()) {
      pipeline.jobs.push_back(std::make_unique<DirectoryJob>());
    } else {
      pipeline.jobs.push_back(std::move(spare.back()));
      spare.pop_back();
    }
  }
  pipeline.spare_buffers.clear();
  pipeline.spare_buffers.reserve(ring);  // never moved as it fills
  pipeline.spare_bytes = 0;
  pipeline.next_queued = 0;
  pipeline.next_taken = 0;
  pipeline.entries_on_their_way = 0;
  pipeline.entries_seen = 0;
  pipeline.dirs_seen = 0;
  pipeline.work = work;
  pipeline.may_queue = static_cast<std::size_t>(-1);
  start_directory_workers(pipeline.workers, threads);
}

namespace {

// What a directory is expected to hold: its count in the pass before, or
// else (none, or a negative one) what the directories so far held on average.
std::int64_t expected_entries(const DirectoryPipeline& pipeline, std::size_t dir) {
  if (pipeline.expected != nullptr) {
    const int known = dir < pipeline.expected->size() ? (*pipeline.expected)[dir] : 0;
    if (known >= 0) return known;
  }
  return pipeline.dirs_seen > 0 ? pipeline.entries_seen / pipeline.dirs_seen : 256;
}

std::size_t buffer_bytes(const DirectoryJob& job) {
  std::size_t bytes = job.candidates.capacity() + job.entries.capacity() +
                      job.extended.capacity() * sizeof(ExtendedText) + job.texts.capacity();
  for (const std::string& formatted : job.formatted) bytes += formatted.capacity();
  return bytes;
}

void swap_buffers(DirectoryJob& job, JobBuffers& buffers) {
  job.candidates.swap(buffers.candidates);
  job.entries.swap(buffers.entries);
  job.extended.swap(buffers.extended);
  job.texts.swap(buffers.texts);
  job.formatted.swap(buffers.formatted);
}

// A job the walk is done with: its buffers go to the next job queued while
// the spares hold no more than kKeptBytes, and are given back otherwise.
// A job queued keeps its own buffers when they are as large as the last
// spare, so small ones (the top ten's few candidates) would pile up: the
// spares are no more than the ring's slots, the room reserved for them.
void release_job(DirectoryPipeline& pipeline, std::size_t slot) {
  DirectoryJob& job = *pipeline.jobs[slot];
  const std::size_t bytes = buffer_bytes(job);
  if (bytes == 0) return;
  if (pipeline.spare_bytes + bytes > DirectoryPipeline::kKeptBytes ||
      pipeline.spare_buffers.size() == pipeline.jobs.size()) {
    std::vector<std::uint8_t>().swap(job.candidates);
    std::vector<std::uint8_t>().swap(job.entries);
    std::vector<ExtendedText>().swap(job.extended);
    std::string().swap(job.texts);
    for (std::string& formatted : job.formatted) std::string().swap(formatted);
    return;
  }
  JobBuffers& kept = pipeline.spare_buffers.emplace_back();
  swap_buffers(job, kept);
  kept.bytes = bytes;
  pipeline.spare_bytes += bytes;
}

// The job about to be queued takes the buffers let go last (the warmest)
// when it holds less itself (what it held goes).
void give_spare_buffers(DirectoryPipeline& pipeline, DirectoryJob& job) {
  if (pipeline.spare_buffers.empty()) return;
  JobBuffers& spare = pipeline.spare_buffers.back();
  if (buffer_bytes(job) >= spare.bytes) return;
  swap_buffers(job, spare);
  pipeline.spare_bytes -= spare.bytes;
  pipeline.spare_buffers.pop_back();
}

// The entries on their way: fewer when the renditions make more of each
// (and the entries themselves are kept), so the bytes held stay about the
// same whatever the exports.
std::int64_t entries_allowed(const DirectoryWork& work) {
  std::size_t bytes = 0;
  for (const ListingSink* rendition : work.renditions) bytes += rendition->bytes_per_entry();
  if (bytes <= ListingSink::kListingBytesPerEntry) return DirectoryPipeline::kEntriesOnTheirWay;
  return static_cast<std::int64_t>(DirectoryPipeline::kEntriesOnTheirWay * ListingSink::kListingBytesPerEntry / bytes);
}

DirectoryJobKind work_kind(const DirectoryPipeline& pipeline) { return pipeline.work.kind; }

void hint_read_ahead(DirectoryPipeline& pipeline, const DirectoryJob& job) {
  const DirectoryWork& work = pipeline.work;
  Platform& platform = *work.platform;
  if (!platform.files.read_ahead) return;
  // On a cold disk the kernel reads these while the workers are busy with
  // the ones before (the hint does nothing on a warm one).
  std::string& path = pipeline.workers.scratch.back()->path;
  assign_dir_file_path(path, *work.config, *job.dir, ".DIR");
  platform.files.read_ahead(path);
  if (work.kind == DirectoryJobKind::listing) {
    assign_dir_file_path(path, *work.config, *job.dir, ".EXT");
    platform.files.read_ahead(path);
  }
}

// Queues the next directories, a task of consecutive ones at a time, while
// the ring and the bound allow; the one the walk takes next is always queued.
void queue_ahead(DirectoryPipeline& pipeline) {
  const std::size_t ring = pipeline.jobs.size();
  // A free slot or two would make tasks of one directory each: the ring
  // fills again once a task's worth is free (or the walk needs the next).
  const std::size_t free_slots = pipeline.next_taken + ring - pipeline.next_queued;
  if (pipeline.next_queued > pipeline.next_taken && free_slots < std::min(ring, DirectoryTask::kMostJobs)) return;
  // The same for the entries' bound: with the ring held at it, each
  // directory taken back would free room for one more, and every task
  // would be one directory (855 tasks for 999 directories, each a lock and
  // a wake-up on the walk's thread).
  // (A sixteenth of the bound: with the exports the bound is a quarter as
  // large, and waiting for a whole task's worth would leave workers idle.)
  const std::int64_t allowed = entries_allowed(pipeline.work);
  const std::int64_t free_entries = allowed - pipeline.entries_on_their_way;
  if (pipeline.next_queued > pipeline.next_taken && free_entries < allowed / 16) return;
  const std::size_t queueable = std::min(pipeline.order.size(), pipeline.may_queue);
  while (pipeline.next_queued < queueable && pipeline.next_queued < pipeline.next_taken + ring) {
    DirectoryTask task;
    task.pass = &pipeline;
    std::int64_t task_entries = 0;
    while (task.count < DirectoryTask::kMostJobs && pipeline.next_queued < queueable &&
           pipeline.next_queued < pipeline.next_taken + ring) {
      const std::size_t dir = pipeline.order[pipeline.next_queued];
      const std::int64_t entries = expected_entries(pipeline, dir);
      const bool first_on_its_way = pipeline.next_queued == pipeline.next_taken;
      if (!first_on_its_way && pipeline.entries_on_their_way + entries > entries_allowed(pipeline.work)) break;
      if (task.count > 0 && task_entries + entries > DirectoryPipeline::kEntriesPerTask) break;
      const std::size_t slot = pipeline.next_queued % ring;
      DirectoryJob& job = *pipeline.jobs[slot];
      give_spare_buffers(pipeline, job);
      reset_directory_job(job);
      job.dir = &pipeline.dirs->records[dir];
      job.number = dir;
      job.expected = entries;
      pipeline.entries_on_their_way += entries;
      task_entries += entries;
      // The top ten's copy of a small NAME.DIR goes with the listing's job.
      if (work_kind(pipeline) != DirectoryJobKind::listing ||
          !take_kept_copy(pipeline.snapshots, dir, job.dir_file, job.dir_file_count)) {
        hint_read_ahead(pipeline, job);
      }
      task.jobs[task.count++] = &job;
      ++pipeline.next_queued;
    }
    if (task.count == 0) break;
    for (std::size_t i = 0; i < task.count; ++i) task.jobs[i]->task_end = task.jobs[task.count - 1];
    queue_directory_task(pipeline.workers, task);
  }
}

}  // namespace

DirectoryJob& take_directory_job(DirectoryPipeline& pipeline) {
  const std::size_t ring = pipeline.jobs.size();
  if (pipeline.next_taken > 0) {
    const std::size_t last = pipeline.next_taken - 1;
    const DirectoryJob& done = *pipeline.jobs[last % ring];
    pipeline.entries_on_their_way -= done.expected;
    pipeline.entries_seen += done.count;
    ++pipeline.dirs_seen;
    release_job(pipeline, last % ring);
  }
  queue_ahead(pipeline);
  DirectoryJob& job = *pipeline.jobs[pipeline.next_taken % ring];
  wait_for_directory_job(pipeline, job);
  ++pipeline.next_taken;
  return job;
}

void let_pipeline_queue(DirectoryPipeline& pipeline, std::size_t count) {
  if (count <= pipeline.may_queue) return;
  pipeline.may_queue = count;
  // A directory at a time would make tasks of one directory each: the
  // queue waits for a task's worth (or the last of the section).
  const std::size_t queueable = std::min(pipeline.order.size(), pipeline.may_queue);
  std::int64_t entries = 0;
  std::size_t waiting = 0;
  for (std::size_t k = pipeline.next_queued; k < queueable && waiting < DirectoryTask::kMostJobs; ++k, ++waiting) {
    entries += expected_entries(pipeline, pipeline.order[k]);
  }
  if (waiting < DirectoryTask::kMostJobs && entries < DirectoryPipeline::kEntriesPerTask &&
      queueable < pipeline.order.size()) {
    return;
  }
  queue_ahead(pipeline);
}
