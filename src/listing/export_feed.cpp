/*
 * Carries the walk's listing events to the exports, each on a thread of its own where one can be
 * started. The ExportFeed methods run on the walk's thread and append an event, with its record,
 * to the current batch. A full batch is shared read-only through each export's bounded queue, and
 * the export's thread replays it as the same sink calls in the same order. The last export to let
 * go of a batch returns it to the pool. The walk must call finish() for the remaining events to
 * arrive; stop() and the destructor drop what is queued.
 */
#include "listing/export_feed.h"

#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/file_lines.h"
#include "listing/listed_file.h"
#include "listing/text_format.h"

namespace {

// Small batches: the few that are on their way at once stay in the
// processor's cache between the walk that writes them and the exports.
constexpr std::size_t kBatchFiles = 256;
// Checked after text is appended, so a batch may run past it; new_batch reserves room beyond it
// for that reason.
constexpr std::size_t kBatchBytes = 64 * 1024;
// Bounds the memory a slow export can hold back: the walk waits once this many are queued. It must
// not be below kWakeBatches, or a sleeping export would wait for more batches than the walk may
// queue, and both would wait forever.
constexpr std::size_t kQueuedBatches = 16;
// A waiting export is woken when this many batches are queued for it (or at
// the end of a section): each wake is a system call on both sides, and an
// export that keeps up with the walk would otherwise be woken for every
// batch.
constexpr std::size_t kWakeBatches = 8;

// Called before the record is pushed, so the present size is the index the new record will get.
std::uint32_t index_of(std::size_t size) { return static_cast<std::uint32_t>(size); }

// The entry goes into the batch past the walk's cache: the exports read it
// on other processors, and an ordinary store would first have to take each
// of its lines back from them (the batch memory is used over and over).
void copy_entry(std::uint8_t* to, const std::uint8_t* from) {
#if defined(__SSE2__)
  // A streaming store needs a 16-byte aligned target. The array starts aligned by operator new,
  // and an entry size that is a multiple of 16 keeps each later entry aligned. The source may lie
  // anywhere, hence the unaligned load.
  static_assert(dir_entry::kSize % 16 == 0 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);  // aligned stores
  for (std::size_t at = 0; at < dir_entry::kSize; at += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
  }
#else
  std::memcpy(to, from, dir_entry::kSize);
#endif
}

// Makes the streamed entries visible to the other threads before the batch
// is handed to them.
void publish_entries() {
#if defined(__SSE2__)
  // Streaming stores are weakly ordered: without the fence, the later store that unlocks a queue's
  // mutex could become visible before the entries do.
  _mm_sfence();
#endif
}

// An empty batch, from the pool when one is there; it goes back there when
// the last export lets go of it.
std::shared_ptr<ExportBatch> new_batch(const std::shared_ptr<BatchPool>& pool) {
  // Declared outside the block so that the clearing and allocating below happen without holding up
  // threads that return batches.
  std::unique_ptr<ExportBatch> batch;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (!pool->free.empty()) {
      batch = std::move(pool->free.back());
      pool->free.pop_back();
    }
  }
  if (batch) {
    // Clearing keeps the vectors' capacity, which is what makes reuse cheap. The entries need no
    // clearing: only the first files.size() of them count, and those are overwritten.
    batch->events.clear();
    batch->files.clear();
    batch->bytes.clear();
    batch->headings.clear();
    batch->sections.clear();
    batch->dirs.clear();
    batch->totals.clear();
    batch->texts.clear();
    batch->rows.clear();
    batch->rows_bytes = 0;
  } else {
    batch = std::make_unique<ExportBatch>();
    batch->events.reserve(kBatchFiles + 64);
    // Room for exactly kBatchFiles entries, left uninitialized. It never grows, so file() must
    // hand the batch over when that number is reached.
    batch->entries = std::make_unique_for_overwrite<std::uint8_t[]>(kBatchFiles * dir_entry::kSize);
    batch->files.reserve(kBatchFiles);
    batch->bytes.reserve(kBatchBytes + 64 * 1024);
  }
  // The deleter holds the pool itself, so a batch let go after the feed is gone still has
  // somewhere to return to. It may run on any export's thread, hence the lock.
  return std::shared_ptr<ExportBatch>(batch.release(), [pool](ExportBatch* done) {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->free.emplace_back(done);
  });
}

// Runs on the export's own thread, or on the walk's when no thread could be started. What must
// outlast a batch, such as the current directory, is kept in the consumer, because a directory may
// start in one batch and have files in the next.
void replay(FeedConsumer& c, const ExportBatch& b) {
  ListingSink& sink = *c.sink;
  const bool details = sink.wants_file_details();
  for (const FeedEvent& event : b.events) {
    switch (event.kind) {
      case FeedEvent::Kind::heading: {
        const FeedHeading& h = b.headings[event.index];
        ListingHeading heading;
        heading.system_name = h.system_name;
        heading.system_phone = h.system_phone;
        heading.net_info = h.net_info;
        heading.one_conference = h.one_conference;
        heading.date_text = h.date_text;
        heading.new_since = h.new_since;
        heading.listed_from = h.listed_from;
        heading.made_at = h.made_at;
        sink.heading(heading);
        break;
      }
      case FeedEvent::Kind::section_start: {
        const FeedSection& s = b.sections[event.index];
        SectionStart section;
        // The pointers handed to the sink lead into the batch, which is held only until its replay
        // ends.
        section.conference_name = s.conference_name ? &*s.conference_name : nullptr;
        section.conference_letter = s.conference_letter;
        section.top_ten = s.top_ten ? &*s.top_ten : nullptr;
        section.new_file_cutoff = s.new_file_cutoff;
        sink.section_start(section);
        break;
      }
      case FeedEvent::Kind::directory_start:
      case FeedEvent::Kind::directory_end: {
        const FeedDirectory& d = b.dirs[event.index];
        // Copied, since the batch with the start may be reused while later batches still bring
        // this directory's files. The end event relies on the copy made here.
        if (event.kind == FeedEvent::Kind::directory_start) c.current_dir = d.dir;
        DirectoryStart directory;
        directory.dir = &c.current_dir;
        directory.number = d.number;
        directory.count = d.count;
        directory.opened = d.opened;
        if (event.kind == FeedEvent::Kind::directory_start) {
          sink.directory_start(directory);
        } else {
          sink.directory_end(directory);
        }
        break;
      }
      case FeedEvent::Kind::file: {
        const FeedFile& f = b.files[event.index];
        FileEvent file;
        file.dir = &c.current_dir;
        // Entries lie in step with files: the record at index 2 has its entry at 2 * kSize.
        file.entry = b.entries.get() + static_cast<std::size_t>(&f - b.files.data()) * dir_entry::kSize;
        // A separate flag, because an extended text that is present but empty differs from none at
        // all.
        if (f.has_extended) file.extended = std::string_view(b.bytes).substr(f.text_offset, f.text_length);
        // An export that does not want details still gets the event, only without the decoded
        // fields.
        if (details) {
          decode_listed_file(c.listed, file.entry, file.extended, c.extended_lines);
          if (f.date_from_entry) {
            // Needs neither the disk nor the clock: taken here, off the walk's thread.
            char* date = c.date;
            // The text is a view of the consumer's own buffer, which the next file overwrites.
            c.listed.date_text =
                std::string_view(date, entry_date_column(*c.platform, c.current_dir, file.entry, false, date));
          } else {
            c.listed.date_text = std::string_view(f.date, f.date_length);
          }
          // These were settled on the walk's thread, which asked the clock and the disk, so every
          // export sees the same answers.
          c.listed.is_new = f.is_new;
          c.listed.on_disk = f.on_disk;
          c.listed.disk_name = std::string_view(f.disk_name, f.disk_name_length);
          file.listed = &c.listed;
        }
        sink.file(file);
        break;
      }
      case FeedEvent::Kind::rows: {
        const FeedRows& r = b.rows[event.index];
        // An export that takes both forms gets two calls, the HTML rows first.
        const unsigned taken = sink.directory_texts();
        if (taken & kHtmlRows) sink.directory_rows(r.html);
        if (taken & kJsonFiles) sink.directory_rows(r.json);
        break;
      }
      case FeedEvent::Kind::totals: {
        const FeedTotals& t = b.totals[event.index];
        SectionTotals totals;
        totals.conference_name = t.conference_name ? &*t.conference_name : nullptr;
        totals.files_listed = t.files_listed;
        totals.dirs_listed = t.dirs_listed;
        sink.totals(totals);
        break;
      }
      case FeedEvent::Kind::section_end:
        sink.section_end();
        break;
      case FeedEvent::Kind::text: {
        const FeedText& t = b.texts[event.index];
        sink.listing_text(std::string_view(b.bytes).substr(t.offset, t.length));
        break;
      }
    }
  }
}

// Takes batches until told to end. After done it still empties the queue before returning; after
// stopping it returns at once, leaving whatever is queued.
void consume(FeedConsumer& c) {
  for (;;) {
    std::shared_ptr<const ExportBatch> next;
    {
      std::unique_lock<std::mutex> lock(c.mutex);
      if (c.queue.empty() && !c.done && !c.stopping) {
        c.idle = true;
        // Sleeps only on an empty queue, then lets batches gather: the first seven leave it asleep
        // and the eighth wakes it, unless a flush or the end comes sooner. Once awake it works
        // through the queue without waiting.
        c.changed.wait(lock, [&] {
          return c.stopping || c.done || c.queue.size() >= kWakeBatches || (c.flush && !c.queue.empty());
        });
        c.idle = false;
        c.flush = false;
      }
      // An empty queue here means done was set and nothing is left.
      if (c.stopping || c.queue.empty()) return;
      next = std::move(c.queue.front());
      c.queue.pop_front();
    }
    // The same condition serves both directions: the walk may be waiting on it for room in the
    // queue.
    c.changed.notify_all();
    // Outside the lock, so the walk can go on queuing while the export writes.
    replay(c, *next);
  }
}

}  // namespace

ExportFeed::ExportFeed(Platform& platform_, const ListSettings& settings_, const std::vector<ListingSink*>& exports)
    : platform(platform_), settings(settings_), pool(std::make_shared<BatchPool>()), batch(new_batch(pool)) {
  bool every_export_takes_texts = true;
  for (ListingSink* sink : exports) {
    auto consumer = std::make_unique<FeedConsumer>();
    consumer->sink = sink;
    consumer->extended_lines = settings.extended_lines;
    consumer->platform = &platform;
    // One export that wants details is enough to have files recorded, and one that does not is
    // enough to have the listing's text recorded.
    wants_details = wants_details || sink->wants_file_details();
    wants_text = wants_text || !sink->wants_file_details();
    const unsigned taken = sink->directory_texts();
    every_export_takes_texts = every_export_takes_texts && taken != 0;
    texts_taken |= taken;
    // The thread gets the object's address, which stays the same when the owning pointer moves
    // into the vector.
    FeedConsumer* c = consumer.get();
    try {
      c->thread = std::thread([c] { consume(*c); });
      c->threaded = true;
    } catch (const std::system_error&) {
      c->threaded = false;  // fed in step with the walk
    }
    consumers.push_back(std::move(consumer));
  }
  // The batches are shared, so one export that takes no formatted texts turns them off for all.
  // With one taking HTML rows and one taking JSON, both bits stay set.
  if (!every_export_takes_texts) texts_taken = 0;
}

// Without an earlier finish(), queued batches are lost; after it, no threads are left to stop.
ExportFeed::~ExportFeed() { stop(); }

namespace {

// Queues the batch for every export; `flush`: wake them even with fewer
// than kWakeBatches queued (a section or the listing ends).
void hand_over(std::vector<std::unique_ptr<FeedConsumer>>& consumers, std::shared_ptr<ExportBatch>& batch,
               const std::shared_ptr<BatchPool>& pool, bool flush = false) {
  // Nothing to send, so the batch stays in use and no export is woken.
  if (batch->events.empty()) return;
  publish_entries();
  std::shared_ptr<const ExportBatch> full = std::move(batch);
  batch = new_batch(pool);
  for (auto& c : consumers) {
    if (!c->threaded) {
      // Without a thread, the export does its work here, and the walk waits for it.
      replay(*c, *full);
      continue;
    }
    std::unique_lock<std::mutex> lock(c->mutex);
    // The walk is held to the pace of the slowest export.
    c->changed.wait(lock, [&] { return c->stopping || c->queue.size() < kQueuedBatches; });
    if (c->stopping) continue;
    c->queue.push_back(full);
    if (flush) c->flush = true;
    // Decided under the mutex, where idle can be relied on, but notified after unlocking so the
    // woken thread does not run straight into a held lock.
    const bool wake = c->idle && (flush || c->queue.size() >= kWakeBatches);
    lock.unlock();
    if (wake) c->changed.notify_all();
  }
}

// A directory's start or end: both carry the same record.
void add_directory(ExportBatch& b, FeedEvent::Kind kind, const DirectoryStart& directory) {
  // The directory is copied into the record, since the walk will have moved on by the time it is
  // replayed.
  b.events.push_back({kind, index_of(b.dirs.size())});
  b.dirs.push_back({*directory.dir, directory.number, directory.count, directory.opened});
}

}  // namespace

void ExportFeed::heading(const ListingHeading& heading) {
  FeedHeading h;
  h.system_name = heading.system_name;
  h.system_phone = heading.system_phone;
  h.net_info = heading.net_info;
  h.date_text = heading.date_text;
  h.new_since = heading.new_since;
  h.one_conference = heading.one_conference;
  h.made_at = heading.made_at;
  h.listed_from = heading.listed_from;
  batch->events.push_back({FeedEvent::Kind::heading, index_of(batch->headings.size())});
  batch->headings.push_back(std::move(h));
}

void ExportFeed::section_start(const SectionStart& section) {
  FeedSection s;
  if (section.conference_name != nullptr) s.conference_name = *section.conference_name;
  s.conference_letter = section.conference_letter;
  if (section.top_ten != nullptr) s.top_ten = *section.top_ten;
  s.new_file_cutoff = section.new_file_cutoff;
  // Also kept here for file(), which compares upload times on the walk's thread; a section must
  // therefore start before its files come.
  new_file_cutoff = section.new_file_cutoff;
  batch->events.push_back({FeedEvent::Kind::section_start, index_of(batch->sections.size())});
  batch->sections.push_back(std::move(s));
}

void ExportFeed::directory_start(const DirectoryStart& directory) {
  add_directory(*batch, FeedEvent::Kind::directory_start, directory);
}

void ExportFeed::file(const FileEvent& event) {
  if (!wants_details) return;
  ExportBatch& b = *batch;
  FeedFile f;
  // Written at files.size() before the record is pushed, which keeps entries and files in step.
  copy_entry(b.entries.get() + b.files.size() * dir_entry::kSize, event.entry);
  if (event.extended) {
    f.has_extended = true;
    // An offset, not a view: bytes may move to other memory as later texts are appended.
    f.text_offset = static_cast<std::uint32_t>(b.bytes.size());
    f.text_length = static_cast<std::uint32_t>(event.extended->size());
    b.bytes.append(*event.extended);
  }
  // The DOS date is taken here on the walk's thread; otherwise the date is left for each export to
  // work out from the entry.
  if (settings.use_dos_date) {
    f.date_length = static_cast<std::uint8_t>(entry_date_column(platform, *event.dir, event.entry, true, f.date));
  } else {
    f.date_from_entry = true;
  }
  std::uint32_t uploaded = read_u32le(event.entry + dir_entry::kUploadTime);
  // An upload time of 0 counts as now: with a clock at 1000 and a cutoff of 900, such a file is
  // new.
  if (uploaded == 0) uploaded = static_cast<std::uint32_t>(platform.clock.now());
  f.is_new = uploaded >= new_file_cutoff;
  // The disk is asked for the name's real spelling only when links have a base to go on.
  if (!settings.url_base.empty() && platform.files.name_on_disk) {
    scratch = plain_file_name(read_text_field(event.entry + dir_entry::kFileName, dir_entry::kFileNameSize));
    scratch.insert(0, event.dir->path);
    // Only the letter case tells the two names apart, so it fits.
    f.on_disk = platform.files.name_on_disk(scratch, &disk_name) && disk_name.size() <= sizeof f.disk_name;
    if (f.on_disk) {
      std::memcpy(f.disk_name, disk_name.data(), disk_name.size());
      f.disk_name_length = static_cast<std::uint8_t>(disk_name.size());
    }
  }
  b.events.push_back({FeedEvent::Kind::file, index_of(b.files.size())});
  b.files.push_back(f);
  // Must come last: it replaces the batch, and the one b refers to may already be on its way back
  // to the pool.
  if (b.files.size() >= kBatchFiles || b.bytes.size() >= kBatchBytes) hand_over(consumers, batch, pool);
}

// Stands for a whole directory, start to end, in place of separate calls for its files. The
// strings passed in are emptied of their content by the move.
void ExportFeed::formatted_directory(const DirectoryTexts& texts) {
  ExportBatch& b = *batch;
  add_directory(b, FeedEvent::Kind::directory_start, texts.directory);
  if (texts.html_rows != nullptr || texts.json_files != nullptr) {
    FeedRows rows;
    // Taken, not copied: they are most of the exports' bytes.
    if (texts.html_rows != nullptr) rows.html = std::move(*texts.html_rows);
    if (texts.json_files != nullptr) rows.json = std::move(*texts.json_files);
    // Counted separately because the rows are strings of their own and add nothing to bytes.
    b.rows_bytes += rows.html.size() + rows.json.size();
    b.events.push_back({FeedEvent::Kind::rows, index_of(b.rows.size())});
    b.rows.push_back(std::move(rows));
  }
  add_directory(b, FeedEvent::Kind::directory_end, texts.directory);
  // The event limit catches runs of small directories: at three events each, the 86th brings a
  // fresh batch to 258 and sends it off.
  if (b.rows_bytes >= kBatchBytes || b.events.size() >= kBatchFiles) hand_over(consumers, batch, pool);
}

void ExportFeed::directory_end(const DirectoryStart& directory) {
  add_directory(*batch, FeedEvent::Kind::directory_end, directory);
}

void ExportFeed::totals(const SectionTotals& totals) {
  FeedTotals t;
  if (totals.conference_name != nullptr) t.conference_name = *totals.conference_name;
  t.files_listed = totals.files_listed;
  t.dirs_listed = totals.dirs_listed;
  batch->events.push_back({FeedEvent::Kind::totals, index_of(batch->totals.size())});
  batch->totals.push_back(std::move(t));
}

void ExportFeed::section_end() {
  // This event has no record, so its index is unused.
  batch->events.push_back({FeedEvent::Kind::section_end, 0});
  // Flushed so that the last few batches of a section do not sit in a sleeping export's queue
  // until the next section fills it.
  hand_over(consumers, batch, pool, true);
}

void ExportFeed::listing_text(std::string_view text) {
  if (!wants_text) return;
  ExportBatch& b = *batch;
  b.events.push_back({FeedEvent::Kind::text, index_of(b.texts.size())});
  // Shares bytes with the extended texts, so the offset is taken before the append.
  b.texts.push_back({b.bytes.size(), text.size()});
  b.bytes.append(text);
  if (b.bytes.size() >= kBatchBytes) hand_over(consumers, batch, pool);
}

void ExportFeed::finish() {
  hand_over(consumers, batch, pool, true);
  for (auto& c : consumers) {
    if (!c->threaded) continue;
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      // Set under the mutex: otherwise an export that had just checked its condition could fall
      // asleep after the notification and never wake.
      c->done = true;
    }
    c->changed.notify_all();
    // Returns only once the export has replayed all of its queue.
    c->thread.join();
    // Keeps a later stop() or the destructor from joining the same thread twice.
    c->threaded = false;
  }
}

// Ends the exports early: a batch already being replayed is finished, the queued ones are dropped,
// and the current batch is not handed over.
void ExportFeed::stop() {
  for (auto& c : consumers) {
    if (!c->threaded) continue;
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->stopping = true;
      // Dropping the last hold on a batch takes the pool's mutex while this one is held, so code
      // holding the pool's mutex must not take a consumer's.
      c->queue.clear();
    }
    c->changed.notify_all();
    c->thread.join();
    c->threaded = false;
  }
}
