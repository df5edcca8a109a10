/*
 * Picks the directories a section covers, reads their NAME.DIR files record by record, and drives
 * the listing of each one. The totals must be in SectionCounts before write_directory_sections
 * starts, because its panel is opened with them; count_section can fill them from the headers
 * alone. The listing walk then takes one finished job per passing directory from a pipeline, and
 * list_directory moves the panel and hands the bytes to the sinks. Both walks and the read-ahead
 * choose directories through directory_passes, which keeps them in step. A DirFileReader gives
 * entries from an open file or from a copy held in DirSnapshots through the same calls.
 */
#include "listing/directory_section.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "board/board_format.h"
#include "board/file_list.h"
#include "board/record_io.h"
#include "listing/directory_pipeline.h"
#include "listing/list_panel.h"
#include "listing/listing_sink.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;
// Entries are read this many at a time: one system call per 256 KB (most
// directories in one), and never more than this held, however large the
// directory.
constexpr std::size_t kRecordsPerRead = 1820;

// The callback is optional: a platform without one never interrupts a walk.
bool was_interrupted(Platform& platform) { return platform.interrupted && platform.interrupted(); }

}  // namespace

bool directory_passes(const SectionScope& scope, std::size_t dir) {
  if (scope.dirs == nullptr || dir >= scope.dirs->num_dirs()) return false;
  // Compared as signed numbers, so a first_dir of zero or below lets every directory through; as
  // an unsigned value a negative one would become huge and shut them all out.
  if (static_cast<long>(dir) < static_cast<long>(scope.first_dir)) return false;
  if (scope.conferences != nullptr &&
      !dir_in_conference(*scope.conferences, scope.conference_index, static_cast<int>(dir))) {
    return false;
  }
  const DirectoryRecord& record = scope.dirs->records[dir];
  return !record.withheld && record.dsl <= scope.max_dsl;
}

DirFileReader::~DirFileReader() { close_dir_file(*this); }

bool open_dir_file(Platform& platform, const std::string& path, const BoardLayout& layout, DirFileReader& reader,
                   DirFileUse use) {
  // The previous file goes first, while reader.platform still names the platform that opened it.
  // The buffer and the caller's settings (one_try, identity_past, keep) are left alone, so one
  // reader can serve many directories.
  close_dir_file(reader);
  reader.platform = &platform;
  reader.count = 0;
  reader.given = 0;
  reader.position = 0;
  reader.length = 0;
  reader.file_length = 0;
  reader.read_failed = false;
  reader.identity_known = false;
  reader.handle = reader.one_try ? open_shared_once(platform, path, &reader.open_error)
                                 : open_shared_patient(platform, path, &reader.open_error);
  if (reader.handle < 0) return false;
  const std::int64_t file_length = handle_length(platform, reader.handle);
  reader.file_length = file_length;
  if (reader.identity_past >= 0 && file_length > reader.identity_past && platform.files.handle_identity) {
    reader.identity_known = platform.files.handle_identity(reader.handle, &reader.identity);
  }
  // Too short for a header still counts as opened: the handle stays open and count stays 0, so the
  // first request for an entry returns null.
  if (file_length < static_cast<std::int64_t>(kRecord)) return true;
  // Entries after the header, a partial record at the end dropped: 1500 bytes hold 10 whole
  // records of 144, hence 9 entries. The read below then asks for 10 records, 1440 bytes. A longer
  // file gets at most 1820 records at first, the header being one of them.
  const std::int64_t whole_records = file_length / static_cast<std::int64_t>(kRecord) - 1;
  // The header comes in with the first block of entries, in one read from
  // the start where the open left the file.
  const std::size_t wanted =
      use == DirFileUse::header_only
          ? kRecord
          : static_cast<std::size_t>(std::min<std::int64_t>(whole_records + 1, kRecordsPerRead)) * kRecord;
  // Grown only when too small and never shrunk, so a reader used again seldom allocates.
  if (reader.buffer_size < wanted) {
    reader.buffer_size = wanted;
    reader.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(reader.buffer_size);
  }
  const long got = read_handle(platform, reader.handle, reader.buffer.get(), wanted);
  if (got < 0) reader.read_failed = true;
  const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / kRecord : 0;
  // No whole record came in, so there is no header to take a count from. After a failed read this
  // returns false with the handle still open, which is why dir_file_unreadable looks at
  // read_failed before the handle.
  if (whole == 0) return !reader.read_failed;
  // For example, 1000 bytes are 6 whole records and a part: the file goes back to byte 864, and
  // the next refill starts with the seventh record whole.
  if (static_cast<std::size_t>(got) != whole * kRecord) {
    // A short read that split a record: go on at the record's start.
    seek_handle(platform, reader.handle, static_cast<std::int64_t>(whole * kRecord), kSeekStart);
  }
  reader.count = dir_file_entry_count(layout, reader.buffer.get(), file_length);
  reader.block = reader.buffer.get();
  // Steps over the header. With header_only this equals length, so the block holds no entry to
  // give.
  reader.position = kRecord;
  reader.length = whole * kRecord;
  return true;
}

const std::uint8_t* next_dir_entry_refill(DirFileReader& reader) {
  // Reached when the block is used up, so the file stands at record given + 1, the header being
  // record 0. A reader on a kept copy also ends here, having all its entries in memory.
  if (reader.handle < 0 || reader.given >= reader.count) return nullptr;
  if (reader.position + kRecord > reader.length) {
    // Bounded by the entries still owed, so bytes beyond the board's count are not read.
    const auto wanted = std::min<std::size_t>(kRecordsPerRead, static_cast<std::size_t>(reader.count - reader.given));
    if (reader.buffer_size < wanted * kRecord) {
      reader.buffer_size = wanted * kRecord;
      reader.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(reader.buffer_size);
    }
    const long got = read_handle(*reader.platform, reader.handle, reader.buffer.get(), wanted * kRecord);
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / kRecord : 0;
    if (got < 0) reader.read_failed = true;
    if (whole == 0) {
      // Marks the reader as used up, so later calls return null without another read. Only
      // read_failed tells a failed read from a file that ended early.
      reader.given = reader.count;
      return nullptr;
    }
    if (static_cast<std::size_t>(got) != whole * kRecord) {
      // A short read that split a record: go on at the record's start.
      const auto next = static_cast<std::int64_t>((1 + static_cast<std::size_t>(reader.given) + whole) * kRecord);
      // given has not yet moved on for this block: with 5 entries given and 6 more read whole, the
      // next record is number 12, at byte 1728.
      seek_handle(*reader.platform, reader.handle, next, kSeekStart);
    }
    // Set again on each refill, since the buffer may just have been replaced and the old pointer
    // would dangle.
    reader.block = reader.buffer.get();
    reader.position = 0;
    reader.length = whole * kRecord;
    if (reader.keep != nullptr) reader.keep->insert(reader.keep->end(), reader.block, reader.block + reader.length);
  }
  const std::uint8_t* entry = reader.block + reader.position;
  reader.position += kRecord;
  ++reader.given;
  return entry;
}

// A reader never used has no platform and closes nothing. The zeroed position and length send
// next_dir_entry to the refill, so no entry is given from the old block; count is left as it was.
void close_dir_file(DirFileReader& reader) {
  if (reader.platform != nullptr) reader.handle = close_handle(*reader.platform, reader.handle);
  reader.position = 0;
  reader.length = 0;
}

bool take_kept_copy(DirSnapshots* snapshots, std::size_t dir, std::vector<std::uint8_t>& bytes, int& count) {
  if (snapshots == nullptr || dir >= snapshots->by_dir.size()) return false;
  DirSnapshots::Kept& kept = snapshots->by_dir[dir];
  if (!kept.held) return false;
  // Taken off before the move empties the vector. The min keeps the unsigned total from wrapping
  // below zero.
  snapshots->held_bytes -= std::min(snapshots->held_bytes, kept.bytes.size());
  bytes = std::move(kept.bytes);
  count = kept.count;
  // Clears held, so a second request for the same directory returns false and its caller has to
  // read the file.
  kept = DirSnapshots::Kept{};
  return true;
}

// The bytes must be complete by now: their size is added here, and take_kept_copy takes off the
// size it finds later.
void hold_kept_copy(DirSnapshots& snapshots, DirSnapshots::Kept& kept, int count) {
  kept.count = count;
  kept.held = true;
  snapshots.held_bytes += kept.bytes.size();
}

bool take_kept_dir_file(const SectionScope& scope, std::size_t dir, Platform& platform, DirFileReader& reader) {
  std::vector<std::uint8_t> bytes;
  int count = 0;
  if (!take_kept_copy(scope.snapshots, dir, bytes, count)) return false;
  use_kept_dir_file(platform, reader, std::move(bytes), count);
  return true;
}

void use_kept_dir_file(Platform& platform, DirFileReader& reader, std::vector<std::uint8_t>&& bytes, int count) {
  close_dir_file(reader);
  reader.platform = &platform;
  reader.read_failed = false;
  // With read_failed cleared and this set to ok, dir_file_unreadable reports no fault for a reader
  // that has no open file.
  reader.open_error = FsError::ok;
  reader.kept_file = std::move(bytes);
  reader.count = count;
  reader.given = 0;
  // Taken after the move, so it points into the vector the reader owns. The copy starts with the
  // header, which the position below steps over.
  reader.block = reader.kept_file.data();
  reader.position = kRecord;
  reader.length = reader.kept_file.size();
  reader.file_length = static_cast<std::int64_t>(reader.length);
}

bool dir_file_unreadable(const DirFileReader& reader, const std::string& path, std::string& message) {
  if (reader.read_failed) {
    message = "PALIX! could not read " + path + "!";
    return true;
  }
  // Past this line the open failed for a reason other than a missing file.
  if (reader.handle >= 0 || reader.open_error == FsError::not_found || reader.open_error == FsError::ok) return false;
  message = open_failure_message(path, reader.open_error);
  return true;
}

void read_ahead_of(Platform& platform, const SystemConfig& config, const SectionScope& scope, ReadAhead& ahead,
                   std::size_t current, bool dir_files, bool ext_files) {
  if (!platform.files.read_ahead) return;
  // The walk has caught up with the requests, or this is the first call: start again just after
  // current. Otherwise current was among those asked for and leaves the count, which is why this
  // must be called once for each passing directory.
  if (ahead.next <= current) {
    ahead.next = current + 1;
    ahead.asked = 0;
  } else if (ahead.asked > 0) {
    --ahead.asked;  // the current one was asked for
  }
  const std::size_t count = scope.dirs->num_dirs();
  // If all pass, a first call at directory 1 asks for 2 to 9; the call at 2 then asks only for 10.
  // Directories that do not pass are skipped without using up one of the eight, and a directory
  // counts once even when both its files are wanted.
  for (; ahead.next < count && ahead.asked < ReadAhead::kDirectoriesAhead; ++ahead.next) {
    if (!directory_passes(scope, ahead.next)) continue;
    const DirectoryRecord& dir = scope.dirs->records[ahead.next];
    if (dir_files) {
      assign_dir_file_path(ahead.path, config, dir, ".DIR");
      platform.files.read_ahead(ahead.path);
    }
    if (ext_files) {
      assign_dir_file_path(ahead.path, config, dir, ".EXT");
      platform.files.read_ahead(ahead.path);
    }
    ++ahead.asked;
  }
}

void assign_dir_file_path(std::string& path, const SystemConfig& config, const DirectoryRecord& dir,
                          const char* extension) {
  path.assign(config.data_dir).append(dir.base_name).append(extension);
  if (config.layout.lower_case_names) {
    // Only the extension just appended changes case; data_dir and base_name stay as configured.
    for (std::size_t i = path.size() - std::strlen(extension); i < path.size(); ++i) {
      if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
    }
  }
}

void note_dir_count(SectionCounts& counts, std::size_t dir, std::size_t num_dirs, int count) {
  // Grows to the whole table at once, so directories not noted read as 0.
  if (counts.dir_counts.size() < num_dirs) counts.dir_counts.resize(num_dirs);
  if (dir < counts.dir_counts.size()) counts.dir_counts[dir] = count;
}

bool count_section(Platform& platform, const SystemConfig& config, const SectionScope& scope,
                   SectionCounts& counts) {
  draw_box(platform.screen, 2, 19, 78, 22, 0x46);
  put_text_at(platform.screen, 6, 20, center_72("Getting totals... please wait!"), 0x4E);
  counts.dirs_to_list = 0;
  counts.files_to_list = 0;
  std::string path;
  ReadAhead ahead;
  for (std::size_t d = 0; d < scope.dirs->num_dirs(); ++d) {
    if (!directory_passes(scope, d)) continue;
    // Leaves counts.unreadable untouched, so a caller that cleared it beforehand can tell an
    // interruption from a file that could not be read.
    if (was_interrupted(platform)) return false;
    ++counts.dirs_to_list;
    read_ahead_of(platform, config, scope, ahead, d, true, false);
    DirFileReader reader;
    assign_dir_file_path(path, config, scope.dirs->records[d], ".DIR");
    // A missing file adds no entries and the walk goes on, though its directory has already been
    // counted. The reader lives for one turn of the loop, so its handle is closed before the next
    // file opens.
    if (open_dir_file(platform, path, config.layout, reader, DirFileUse::header_only)) {
      counts.files_to_list += static_cast<std::uint32_t>(reader.count);
      note_dir_count(counts, d, scope.dirs->num_dirs(), reader.count);
    } else if (dir_file_unreadable(reader, path, counts.unreadable)) {
      return false;
    }
  }
  return true;
}

namespace {

// One section's walk: what every directory of it shares.
struct SectionWalk {
  // Apart from the bar and the status text, the walk borrows what it works on, so it must not
  // outlive the call that made it.
  Platform& platform;
  const SectionScope& scope;
  std::uint16_t run_dirs;
  std::uint32_t run_files;
  SectionCounts& counts;
  std::span<ListingSink* const> sinks;
  bool new_files_only;
  ProgressBar bar;
  std::string status;  // kept from one directory to the next
};

void show_compiling(SectionWalk& walk, const DirectoryRecord& dir) {
  // The name cut or padded to 30.
  constexpr std::string_view kCompiling = "Compiling list of files in ";
  walk.status.assign(kCompiling).append(std::string_view(dir.dir_name).substr(0, 30));
  // Gives 57 characters for every directory, 27 of prefix and 30 of name, so a short name covers a
  // longer one before it.
  walk.status.resize(kCompiling.size() + 30, ' ');
  show_progress(walk.platform.screen, kCompiling, walk.status);
}

// A directory read and formatted (on a worker or on the walk's thread):
// the panel moves to its end, and every sink takes its bytes.
SectionEnd list_directory(SectionWalk& walk, DirectoryJob& job) {
  TextScreen& screen = walk.platform.screen;
  SectionCounts& counts = walk.counts;
  const bool new_only = walk.new_files_only;
  const DirectoryRecord& dir = *job.dir;
  // A full listing counts a directory on arrival, even an empty one. A new-files list cannot know
  // until the job's result is seen, so it counts further down, and only when something was listed.
  if (!new_only) {
    ++counts.dirs_listed;
    show_current_directory(screen, counts.dirs_listed);
  }
  show_compiling(walk, dir);
  // Both early returns come before any sink is called, so the output stops after the last whole
  // directory.
  if (job.interrupted) return SectionEnd::interrupted;
  if (!job.unreadable.empty()) {
    counts.unreadable = job.unreadable;
    return SectionEnd::unreadable;
  }
  if (job.opened) {
    show_directory_files(screen, job.count);
    // Moves by the files read, not those listed, so the bar also advances through directories with
    // nothing new.
    if (job.files_read > 0) show_files_done(screen, walk.bar, walk.bar.done, job.files_read);
  }
  if (new_only && job.listed > 0) {
    ++counts.dirs_listed;
    show_current_directory(screen, counts.dirs_listed);
  }
  counts.files_listed += static_cast<std::uint32_t>(job.listed);
  if (!new_only || job.listed > 0) {
    DirectoryStart directory;
    directory.dir = &dir;
    directory.number = job.number;
    directory.count = job.listed;
    directory.opened = job.opened;
    // The job's formatted texts are matched to the sinks by position, so the pass must have been
    // set up with the same sinks in the same order.
    for (std::size_t i = 0; i < walk.sinks.size(); ++i) walk.sinks[i]->directory_done(directory, job.formatted[i]);
  }
  show_run_totals(screen, static_cast<std::uint32_t>(walk.run_dirs) + counts.dirs_listed,
                  walk.run_files + counts.files_listed);
  return SectionEnd::finished;
}

}  // namespace

// The work holds pointers to platform, config and settings, not copies: they must stay alive and
// unchanged until the pass's last job is done.
DirectoryWork listing_work(Platform& platform, const SystemConfig& config, const ListSettings& settings,
                           const SectionFilter& filter, std::span<ListingSink* const> sinks,
                           std::size_t section_number) {
  DirectoryWork work;
  work.kind = DirectoryJobKind::listing;
  work.platform = &platform;
  work.config = &config;
  work.extended_lines = settings.extended_lines;
  work.new_files_only = filter.new_files_only;
  work.listed_from = filter.listed_from;
  work.context.platform = &platform;
  work.context.settings = &settings;
  work.context.new_file_cutoff = filter.new_file_cutoff;
  // Read once, so every job of the pass measures against the same moment.
  work.context.now = static_cast<std::uint32_t>(platform.clock.now());
  work.context.section_number = section_number;
  work.renditions.assign(sinks.begin(), sinks.end());
  return work;
}

SectionEnd write_directory_sections(Platform& platform, const SystemConfig& config, const ListSettings& settings,
                                    const SectionScope& scope, const std::string* conference_name,
                                    std::uint16_t run_dirs, std::uint32_t run_files, SectionCounts& counts,
                                    std::span<ListingSink* const> sinks, const SectionFilter& filter,
                                    std::size_t section_number) {
  SectionWalk walk{platform, scope, run_dirs, run_files, counts, sinks, filter.new_files_only, {}, {}};
  begin_list_panel(platform.screen, conference_name, counts.dirs_to_list, counts.files_to_list, walk.bar);
  counts.dirs_listed = 0;
  counts.files_listed = 0;
  // Asked after each directory, once all the sinks have had its bytes.
  const auto any_failed = [&] {
    for (const ListingSink* sink : sinks) {
      if (sink->failed()) return true;
    }
    return false;
  };

  // With no workers the walk does every job itself as it takes it.
  std::optional<DirectoryPipeline> own;
  DirectoryPipeline* pipeline = scope.listing_ahead;
  if (pipeline != nullptr) {
    // The largest size_t is the value walk_begun looks for in may_queue: from then on this pass's
    // tasks are queued ahead of those of passes that only work ahead.
    let_pipeline_queue(*pipeline, static_cast<std::size_t>(-1));
  } else {
    own.emplace(scope.workers);
    pipeline = &*own;
    // The counts noted earlier go along as what each directory is expected to hold.
    start_directory_pipeline(*pipeline, scope, listing_work(platform, config, settings, filter, sinks, section_number),
                             platform.listing_workers, &counts.dir_counts);
  }
  for (std::size_t d = 0; d < scope.dirs->num_dirs(); ++d) {
    if (!directory_passes(scope, d)) continue;
    if (was_interrupted(platform)) return SectionEnd::interrupted;
    // Exactly one job is taken per passing directory, so a pass started ahead must cover the same
    // scope in the same order. The job, not d, says which directory is listed.
    DirectoryJob& job = take_directory_job(*pipeline);
    // A file a worker found held: the walk waits for it and does the directory the same way.
    if (job.on_walk_thread) redo_directory_job_on_walk(*pipeline, job);
    // Still marked after the second attempt and without a reason: a message is supplied so that
    // list_directory ends the section as unreadable instead of passing on an incomplete directory.
    if (job.on_walk_thread && job.unreadable.empty()) {
      // The status text serves as a path buffer here; show_compiling overwrites it before it is
      // shown.
      assign_dir_file_path(walk.status, config, *job.dir, ".DIR");
      job.unreadable = "PALIX! could not list " + walk.status + "!";
    }
    const SectionEnd end = list_directory(walk, job);
    if (end != SectionEnd::finished) return end;
    if (any_failed()) return SectionEnd::write_failed;
  }
  return SectionEnd::finished;
}

bool upload_is_from(const std::uint8_t* entry, std::uint32_t listed_from, std::uint32_t now) {
  std::uint32_t uploaded = read_u32le(entry + dir_entry::kUploadTime);
  // With listed_from 1000 and now 5000, a stored time of 0 becomes 5000 and passes, 1000 passes
  // and 999 does not.
  if (uploaded == 0) uploaded = now;
  return uploaded >= listed_from;
}

std::size_t extended_text_limit(int extended_lines) {
  // Allows 40 characters a line and one line beyond those asked for: 10 lines give 440. Zero or a
  // negative number gives 0, which also keeps a negative value from turning into a huge size.
  return extended_lines > 0 ? static_cast<std::size_t>(extended_lines + 1) * 40 : 0;
}
