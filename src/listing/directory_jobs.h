// Directories read ahead of the walk on worker threads. The walk over a
// section goes through its directories in the listing's order; with
// workers, each directory is a job that a worker does while the walk is
// still busy with the ones before it: the top ten's scan reads the
// NAME.DIR and keeps the entries that could enter the table, the listing
// reads the NAME.DIR, looks up the NAME.EXT texts and runs every
// rendition's formatter on them. The walk takes the jobs back strictly in order, hands them
// to the sinks and moves the status panel, so the listing is the same
// bytes whatever the number of workers. With none, the walk does every job
// itself, the same way. The listing's pass starts while the top ten's scan
// still walks and follows it on the same workers: the lines after the box
// are made while the box's files are still being found, and the workers
// take the tasks of the pass the walk waits for first.
//
// A worker never waits for a file another node holds and never draws: it
// opens each file with one try, and a held file sends the directory back
// to the walk's thread, which does it the usual way (with its "Waiting
// for ..." line), and then formats it the same way. Neither does a worker ask the board's clock: the walk
// gives it the time. The jobs on their way are bounded in number and in
// the entries they are expected to hold, whatever the board's size.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/system_records.h"
#include "listing/description_reader.h"
#include "listing/directory_section.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"

struct DownloadSummary;
struct SummaryEntry;

struct DirectoryJob {
  // Set by the walk.
  const DirectoryRecord* dir = nullptr;
  std::size_t number = 0;

  // What the job found.
  bool on_walk_thread = false;  // a file was held (or the work failed): the walk does this directory itself
  bool interrupted = false;     // done on the walk's thread, which was told to stop
  bool opened = false;          // the NAME.DIR opened
  int count = 0;                // its entries by the board's rule
  int files_read = 0;           // entries gone through, for the panel
  std::string unreadable;       // a board file that exists but did not read whole: the message
  // The top ten's scan: every entry, in order, that enters a table of this
  // directory alone. The section's table holds at least this directory's
  // most downloaded files at any point, so an entry that enters it enters
  // this one too: offered only these, in order, the section's table ends
  // as it would after every entry (ties included).
  std::vector<std::uint8_t> candidates;
  // The NAME.DIR's identity, taken before it was read (known: the file
  // system gave it), and whether the count and the candidates came from
  // the last run's summary instead, which left out those below the floor.
  FileIdentity identity;
  bool identity_known = false;
  bool from_summary = false;
  std::uint16_t summary_floor = 0;
  // A small NAME.DIR whole (header and entries): the top ten's scan keeps
  // it for the listing, which the walk hands it to in place of an open.
  std::vector<std::uint8_t> dir_file;
  int dir_file_count = 0;
  // The listing: the entries listed (a new-files list: the new ones).
  int listed = 0;
  std::vector<std::uint8_t> entries;   // the listed entries, in order
  std::vector<ExtendedText> extended;  // by listed entry
  std::string texts;
  std::vector<std::string> formatted;  // each rendition's bytes of the directory, by rendition

  // The walk's bookkeeping: what it expected the directory to hold, and
  // the last job of its task (the walk waits for that one: a worker's task
  // of small directories wakes it once).
  std::int64_t expected = 0;
  const DirectoryJob* task_end = nullptr;
  // The workers' bookkeeping: started set under their mutex (a waiting
  // walk also looks at it without); done set by the
  // thread that did the job once its results are all in place, so the walk
  // takes a finished job without the mutex.
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
};

// A directory whose download counts keep climbing would make every entry a
// candidate: past this many the walk scans it against the section's table
// itself instead of holding them all.
inline constexpr std::size_t kMostCandidateBytes = 512 * dir_entry::kSize;

// A directory's own top ten by download counts alone: an entry enters it
// when it has more than the tenth (the empty slots hold 0). Whatever enters
// a section's table enters its directory's table first.
struct DirectoryTopCounts {
  std::array<std::uint16_t, 10> most{};
  bool enters(std::uint16_t downloads) {
    if (downloads <= most[9]) return false;
    std::size_t place = 9;
    while (place > 0 && most[place - 1] < downloads) {
      most[place] = most[place - 1];
      --place;
    }
    most[place] = downloads;
    return true;
  }
};

// The top ten's look at a NAME.DIR before it is read: the last run's
// summary entry when the file is unchanged since (its identity in
// *identity); otherwise null, the reader readied to take the identity of
// a file too large for the scan's copy (a small one is read anyway, and
// its copy spares the listing an open). The caller clears identity_past
// after its open.
const SummaryEntry* summary_entry_or_ready(Platform& platform, const DownloadSummary* summary,
                                           const std::string& path, DirFileReader& reader, FileIdentity& identity);

// A job's buffers, moved from a job taken back to one about to be queued.
struct JobBuffers {
  std::vector<std::uint8_t> candidates;
  std::vector<std::uint8_t> entries;
  std::vector<ExtendedText> extended;
  std::string texts;
  std::vector<std::string> formatted;
  std::size_t bytes = 0;  // their capacity
};

enum class DirectoryJobKind { top_ten_scan, listing };

// What every job of one pass does.
struct DirectoryWork {
  DirectoryJobKind kind = DirectoryJobKind::listing;
  Platform* platform = nullptr;
  const SystemConfig* config = nullptr;
  // The top ten's scan only: whether each NAME.DIR's identity is taken
  // (for the summary the scan leaves), and the last run's summary (may be null).
  bool takes_identity = false;
  const DownloadSummary* known_downloads = nullptr;
  // The listing that follows looks up NAME.EXT texts: a NAME.DIR that came
  // from the disk has its NAME.EXT asked for too, to be read meanwhile.
  bool extended_read_later = false;
  // The listing only.
  int extended_lines = 0;
  bool new_files_only = false;
  std::uint32_t listed_from = 0;
  FormatContext context;
  std::vector<const ListingSink*> renditions;  // whose formatters every directory goes through
};

// What one thread keeps from one job to the next.
struct DirectoryScratch {
  DirFileReader reader;
  DirectoryDescriptions descriptions;
  std::string path;
  // The walk's own: files another program holds are waited for.
  bool on_walk = false;
  // With no workers, a stop is looked for within a large directory too (with
  // them, the walk looks for one between directories only, as it takes them).
  bool looks_for_stop = false;
};

// Does the job on the calling thread.
void do_directory_job(const DirectoryWork& work, DirectoryScratch& scratch, DirectoryJob& job);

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
