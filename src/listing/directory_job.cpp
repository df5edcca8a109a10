#include "listing/directory_job.h"

#include <algorithm>
#include <string_view>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/download_summary.h"
#include "listing/list_panel.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;

}  // namespace

void reset_directory_job(DirectoryJob& job) {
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
