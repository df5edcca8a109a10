// One directory's work for the walk over a section: the top ten's scan
// reads the NAME.DIR and keeps the entries that could enter the table; the
// listing reads the NAME.DIR, looks up the NAME.EXT texts and runs every
// rendition's formatter on them. A job runs on a worker
// (listing/directory_workers.h) or on the walk's own thread, the same way.
//
// A worker never waits for a file another node holds and never draws: it
// opens each file with one try, and a held file sends the directory back
// to the walk's thread, which does it the usual way (with its "Waiting
// for ..." line), and then formats it the same way. Neither does a worker
// ask the board's clock: the walk gives it the time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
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

// A job as the walk readies it to be queued again: what it found is
// cleared, its buffers kept.
void reset_directory_job(DirectoryJob& job);
