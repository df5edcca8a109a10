// Directories read ahead of the walk on worker threads. The walk over a
// section goes through its directories in the listing's order; with
// workers, each directory is a job (listing/directory_job.h) that a worker
// does while the walk is still busy with the ones before it. The walk
// takes the jobs back strictly in order, hands them to the sinks and moves
// the status panel, so the listing is the same bytes whatever the number
// of workers. With none, the walk does every job itself, the same way. The
// listing's pass starts while the top ten's scan still walks and follows
// it on the same workers: the lines after the box are made while the
// box's files are still being found. The jobs on their way are bounded in
// number and in the entries they are expected to hold, whatever the
// board's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "listing/directory_job.h"
#include "listing/directory_workers.h"

// A job's buffers, moved from a job taken back to one about to be queued.
struct JobBuffers {
  std::vector<std::uint8_t> candidates;
  std::vector<std::uint8_t> entries;
  std::vector<ExtendedText> extended;
  std::string texts;
  std::vector<std::string> formatted;
  std::size_t bytes = 0;  // their capacity
};

// A pass's directories as jobs, in the walk's order, with a bounded number
// on their way.
struct DirectoryPipeline {
  static constexpr std::size_t kMostJobs = 256;
  // What the jobs on their way may be expected to hold: about 4.6 MB of
  // NAME.DIR and 3.5 MB of lines, room for eight workers on a board of
  // large directories and still far from the 32 MB a run may take.
  static constexpr std::int64_t kEntriesOnTheirWay = 32000;
  // A task holds directories up to about this many entries.
  static constexpr std::int64_t kEntriesPerTask = 2048;
  // The buffers that jobs taken back keep for later directories (fresh
  // memory costs the kernel a cleared page for every 4 KB).
  static constexpr std::size_t kKeptBytes = std::size_t{2} << 20;

  // With `shared`, the pass runs on those workers and leaves them running
  // (and its jobs with them) for the next; without, on its own.
  explicit DirectoryPipeline(DirectoryWorkers* shared = nullptr) : workers(shared != nullptr ? *shared : own) {}
  DirectoryPipeline(const DirectoryPipeline&) = delete;
  DirectoryPipeline& operator=(const DirectoryPipeline&) = delete;
  // The workers are done before the jobs they may still be doing go: a
  // walk that stops early (a stop, an unreadable file) drops the rest.
  ~DirectoryPipeline();

  DirectoryWorkers own;
  DirectoryWorkers& workers;
  DirectoryWork work;
  int busy = 0;  // workers inside one of its tasks (under the workers' mutex)
  // How many of `order` may be queued: a listing started while the top
  // ten's scan still walks follows it, each directory queued once the scan
  // has taken it back (its count known, its small NAME.DIR's copy kept).
  std::size_t may_queue = static_cast<std::size_t>(-1);
  const DirectoryTable* dirs = nullptr;
  DirSnapshots* snapshots = nullptr;       // the top ten's copies, handed to the listing's jobs
  std::vector<std::size_t> order;              // the directories the walk will take
  const std::vector<int>* expected = nullptr;  // entries by directory, from the pass before (may be null)
  std::vector<std::unique_ptr<DirectoryJob>> jobs;  // a ring: order[k] is jobs[k % size]
  // Buffers of jobs taken back, for the next jobs queued (a ring slot is
  // queued again only a whole ring later, long after its buffers would
  // have been let go), at most kKeptBytes of them. The walk's thread alone
  // touches them.
  std::vector<JobBuffers> spare_buffers;
  std::size_t spare_bytes = 0;
  std::size_t next_queued = 0;
  std::size_t next_taken = 0;
  std::int64_t entries_on_their_way = 0;
  // What the directories taken back held, for a guess at the next ones'
  // size when the pass before did not count them.
  std::int64_t entries_seen = 0;
  std::int64_t dirs_seen = 0;
};

// Lists the section's directories and starts the workers.
void start_directory_pipeline(DirectoryPipeline& pipeline, const SectionScope& scope, const DirectoryWork& work,
                              int threads, const std::vector<int>* expected);
// Lets the pass queue its first `count` directories in order (never fewer
// than before; a pass started with may_queue 0 queues none until then)
// and queues them once a task's worth is waiting. With all of them let
// (-1), the walk's takes queue the rest as usual.
void let_pipeline_queue(DirectoryPipeline& pipeline, std::size_t count);
// Drops the pass's tasks no worker has started and waits for its others;
// the threads stay for the next pass.
void end_directory_pass(DirectoryPipeline& pipeline);
// The job of the next directory in order, once it is done; when no worker
// has started its task yet, the walk's thread does the task at once.
DirectoryJob& take_directory_job(DirectoryPipeline& pipeline);
// Does the job again on the walk's thread, after a worker left it there.
void redo_directory_job_on_walk(DirectoryPipeline& pipeline, DirectoryJob& job);
