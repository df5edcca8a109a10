#include "listing/directory_jobs.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <string_view>
#include <system_error>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/download_summary.h"
#include "listing/list_panel.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;

void reset_job(DirectoryJob& job) {
  job.on_walk_thread = false;
  job.interrupted = false;
  job.opened = false;
  job.count = 0;
  job.files_read = 0;
  job.unreadable.clear();
  job.candidates.clear();
  job.identity_known = false;
  job.from_summary = false;
  job.summary_floor = 0;
  job.listed = 0;
  job.entries.clear();
  job.extended.clear();
  job.texts.clear();
  for (std::string& bytes : job.formatted) bytes.clear();
  job.dir_file.clear();
  job.dir_file_count = 0;
  job.started.store(false, std::memory_order_relaxed);
  job.done.store(false, std::memory_order_relaxed);
}

}  // namespace

const SummaryEntry* summary_entry_or_ready(Platform& platform, const DownloadSummary* summary,
                                           const std::string& path, DirFileReader& reader, FileIdentity& identity) {
  if (const SummaryEntry* known = look_up_summary(platform, summary, path, identity)) return known;
  reader.identity_past = static_cast<std::int64_t>(DirSnapshots::kLargestKept);
  return nullptr;
}

namespace {

// Opens the job's NAME.DIR. False when there is nothing more to do: held
// (the walk's thread takes it), unreadable (the message is kept), or
// missing (an empty directory).
bool open_job_dir_file(const DirectoryWork& work, DirectoryScratch& scratch, DirectoryJob& job) {
  assign_dir_file_path(scratch.path, *work.config, *job.dir, ".DIR");
  if (work.kind == DirectoryJobKind::listing && !job.dir_file.empty()) {
    use_kept_dir_file(*work.platform, scratch.reader, std::move(job.dir_file), job.dir_file_count);
    job.opened = true;
    job.count = scratch.reader.count;
    return true;
  }
  if (open_dir_file(*work.platform, scratch.path, work.config->layout, scratch.reader)) {
    job.opened = true;
    job.count = scratch.reader.count;
    return true;
  }
  if (scratch.reader.one_try && scratch.reader.open_error == FsError::access_denied) {
    job.on_walk_thread = true;
  } else {
    dir_file_unreadable(scratch.reader, scratch.path, job.unreadable);
  }
  return false;
}

void scan_for_top_ten(const DirectoryWork& work, DirectoryScratch& scratch, DirectoryJob& job) {
  DirFileReader& reader = scratch.reader;
  reader.identity_past = -1;
  if (work.takes_identity) {
    assign_dir_file_path(scratch.path, *work.config, *job.dir, ".DIR");
    if (const SummaryEntry* known =
            summary_entry_or_ready(*work.platform, work.known_downloads, scratch.path, reader, job.identity)) {
      job.identity_known = true;
      job.opened = true;
      job.count = known->count;
      job.files_read = known->count;
      job.candidates = known->candidates;
      job.from_summary = true;
      job.summary_floor = known->floor;
      return;
    }
  }
  if (!open_job_dir_file(work, scratch, job)) return;
  job.identity = reader.identity;
  job.identity_known = reader.identity_known;
  reader.identity_past = -1;
  if (reader.file_length <= static_cast<std::int64_t>(DirSnapshots::kLargestKept)) {
    // The first block is in; the rest is kept as it is read.
    job.dir_file.assign(reader.block, reader.block + reader.length);
    reader.keep = &job.dir_file;
  }
  DirectoryTopCounts most;
  int files = 0;
  while (const std::uint8_t* entry = next_dir_entry(reader)) {
    ++files;
    if (!most.enters(read_u16le(entry + dir_entry::kNumDownloads))) continue;
    if (job.candidates.size() >= kMostCandidateBytes) {
      reader.keep = nullptr;
      close_dir_file(reader);
      job.dir_file.clear();
      job.on_walk_thread = true;
      return;
    }
    job.candidates.insert(job.candidates.end(), entry, entry + kRecord);
  }
  job.files_read = files;
  reader.keep = nullptr;
  if (reader.given == reader.count) {
    job.dir_file_count = reader.count;
  } else {
    job.dir_file.clear();
  }
  dir_file_unreadable(reader, scratch.path, job.unreadable);
  close_dir_file(reader);
  // On a cold disk the listing would otherwise wait for the texts after
  // the scan, where the two files of a directory are read together by a
  // program that lists without a top ten.
  Platform& platform = *work.platform;
  if (work.extended_read_later && job.unreadable.empty() && platform.files.read_ahead_neighbour) {
    assign_dir_file_path(scratch.path, *work.config, *job.dir, ".EXT");
    platform.files.read_ahead_neighbour(scratch.path);
  }
}

// One listed file: its extended text looked up (the entry is kept by the caller).
void look_up_extended(const DirectoryWork& work, DirectoryScratch& scratch, DirectoryJob& job,
                      const std::uint8_t* entry) {
  ExtendedText text;
  if (work.extended_lines > 0 && (read_u16le(entry + dir_entry::kFlags) & work.config->layout.ext_flag) != 0) {
    // The whole name field: the lookup ends the name at its zero byte.
    const std::string_view aligned(reinterpret_cast<const char*>(entry + dir_entry::kFileName),
                                   dir_entry::kFileNameSize);
    if (const std::optional<std::string_view> found = find_directory_description(
            scratch.descriptions, aligned, extended_text_limit(work.extended_lines))) {
      text.present = true;
      text.offset = static_cast<std::uint32_t>(job.texts.size());
      text.length = static_cast<std::uint32_t>(found->size());
      job.texts.append(*found);
    }
  }
  job.extended.push_back(text);
}

// Every rendition's bytes of the directory, whose entries lie at `entries`.
void format_directory(const DirectoryWork& work, DirectoryJob& job, const std::uint8_t* entries) {
  DirectoryListing listing;
  listing.directory.dir = job.dir;
  listing.directory.number = job.number;
  listing.directory.count = job.listed;
  listing.directory.opened = job.opened;
  listing.entries = entries;
  listing.extended = job.extended.data();
  listing.texts = job.texts;
  job.formatted.resize(work.renditions.size());
  for (std::size_t i = 0; i < work.renditions.size(); ++i) {
    work.renditions[i]->format_directory(listing, work.context, job.formatted[i]);
  }
}

void list_directory(const DirectoryWork& work, DirectoryScratch& scratch, DirectoryJob& job) {
  const bool new_only = work.new_files_only;
  if (!open_job_dir_file(work, scratch, job)) {
    if (job.on_walk_thread || !job.unreadable.empty() || new_only) return;
    format_directory(work, job, job.entries.data());
    return;
  }
  DirFileReader& reader = scratch.reader;
  const int count = reader.count;
  assign_dir_file_path(scratch.path, *work.config, *job.dir, ".EXT");
  use_directory_descriptions(*work.platform, scratch.descriptions, scratch.path, count);
  // Most directories come in with their header in one read: their entries
  // are formatted where the reader holds them, not copied (the reader's
  // buffer stays this thread's until the next directory).
  const bool in_one_block = !new_only && reader.position == kRecord &&
                            reader.length >= (static_cast<std::size_t>(count) + 1) * kRecord;
  const std::uint8_t* entries = in_one_block ? reader.block + kRecord : nullptr;
  if (!new_only) {
    if (!in_one_block) job.entries.reserve(static_cast<std::size_t>(count) * kRecord);
    job.extended.reserve(static_cast<std::size_t>(count));
  }
  Platform& platform = *work.platform;
  int files_done = 0;
  for (int i = 1; i <= count; ++i) {
    if (scratch.looks_for_stop && panel_moves_at(i) && platform.interrupted && platform.interrupted()) {
      job.interrupted = true;
      close_dir_file(reader);
      close_directory_descriptions(scratch.descriptions);
      return;
    }
    files_done = i;
    const std::uint8_t* entry = next_dir_entry(reader);
    if (entry == nullptr) break;
    if (new_only && !upload_is_from(entry, work.listed_from, work.context.now)) continue;
    if (!in_one_block) job.entries.insert(job.entries.end(), entry, entry + kRecord);
    look_up_extended(work, scratch, job, entry);
  }
  job.files_read = files_done;
  assign_dir_file_path(scratch.path, *work.config, *job.dir, ".DIR");
  if (dir_file_unreadable(reader, scratch.path, job.unreadable)) {
    close_dir_file(reader);
    close_directory_descriptions(scratch.descriptions);
    return;
  }
  job.listed = new_only ? static_cast<int>(job.entries.size() / kRecord) : count;
  // The NAME.DIR stays held while its texts are looked up, as it always was.
  close_dir_file(reader);
  if (scratch.descriptions.one_try && scratch.descriptions.open_error == FsError::access_denied) {
    job.on_walk_thread = true;
  } else {
    directory_descriptions_unreadable(scratch.descriptions, job.unreadable);
  }
  close_directory_descriptions(scratch.descriptions);
  if (job.on_walk_thread || !job.unreadable.empty()) return;
  if (!new_only || job.listed > 0) format_directory(work, job, in_one_block ? entries : job.entries.data());
}

// Does a task's jobs in order, marking each done as it ends.
void do_task(DirectoryWorkers& workers, DirectoryScratch& scratch, const DirectoryTask& task,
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

// A worker or the walk that runs out of work looks again for this long
// before it sleeps: the next task (or job) most often comes within it, and
// then no one has to be woken with a system call.
constexpr auto kLookAgainFor = std::chrono::microseconds(50);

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
    do_task(workers, scratch, task, lock);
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

void do_directory_job(const DirectoryWork& work, DirectoryScratch& scratch, DirectoryJob& job) {
  try {
    if (work.kind == DirectoryJobKind::top_ten_scan) {
      scan_for_top_ten(work, scratch, job);
    } else {
      list_directory(work, scratch, job);
    }
  } catch (...) {
    scratch.reader.keep = nullptr;
    // Out of memory, most likely: the walk's thread does the directory
    // again the usual way, and meets the fault there if it lasts.
    close_dir_file(scratch.reader);
    close_directory_descriptions(scratch.descriptions);
    job.on_walk_thread = true;
  }
}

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
    do_task(workers, *workers.scratch.back(), mine, lock);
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
  reset_job(job);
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
      reset_job(job);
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
