#include "renditions/board_renditions.h"

#include <algorithm>
#include <vector>

#include "board/record_io.h"
#include "listing/text_format.h"
#include "renditions/atom_feed.h"
#include "renditions/files_bbs.h"
#include "renditions/from_listed_file.h"
#include "renditions/listed_file.h"
#include "renditions/packed_bytes.h"

namespace {

// One directory's files as the renditions take them: decoded once each,
// every record kept apart (the views point into them).
struct DirectoryFiles {
  std::vector<ListedFile> listed;
  std::vector<std::string> urls;
  std::vector<RenditionFile> files;
  RenditionArea area;
};

std::uint32_t upload_of(const DirectoryListing& listing, std::size_t i) {
  const std::uint8_t* entry = listing.entry(static_cast<int>(i));
  const std::string_view date(reinterpret_cast<const char*>(entry + dir_entry::kUploadDate),
                              dir_entry::kUploadDateSize);
  return static_cast<std::uint32_t>(upload_epoch(date, read_u32le(entry + dir_entry::kUploadTime)));
}

// A thread's records for the directory it formats, kept from one directory
// to the next: a directory of 1,000 files takes about 300 KB of them, memory
// the kernel would otherwise map and clear for every directory. Those of a
// very large directory are let go after it.
DirectoryFiles& scratch_files() {
  thread_local DirectoryFiles files;
  constexpr std::size_t kKeptRecords = 4096;
  if (files.listed.size() > kKeptRecords) files = DirectoryFiles{};
  return files;
}

// The directory's files, or (only) those of the given places in it; the
// area's newest upload is left for the caller that shows it.
void read_directory(DirectoryFiles& made, const DirectoryListing& listing, const FormatContext& context,
                    const std::vector<std::size_t>* only = nullptr) {
  const DirectoryStart& directory = listing.directory;
  const std::size_t count = directory.count > 0 ? static_cast<std::size_t>(directory.count) : 0;
  const std::size_t decoded = only ? only->size() : count;
  // The records are kept from one directory to the next (see scratch_files).
  if (made.listed.size() < decoded) made.listed.resize(decoded);
  if (made.urls.size() < decoded) made.urls.resize(decoded);
  made.files.clear();
  made.files.reserve(decoded);
  made.area = RenditionArea{};
  const std::string_view url_base = context.settings->url_base;
  const std::string_view base_name = directory.dir->base_name;
  for (std::size_t k = 0; k < decoded; ++k) {
    describe_listed_file(made.listed[k], listing, static_cast<int>(only ? (*only)[k] : k), context);
    made.files.push_back(rendition_file_of(made.listed[k], url_base, base_name, made.urls[k]));
  }
  made.area.name = directory.dir->dir_name;
  made.area.base_name = base_name;
  made.area.number = directory.number;
  made.area.files = count;
}

}  // namespace

void KeptBoard::keep(const ListingHeading& heading, const ListSettings& settings) {
  system_name = proper_case(heading.system_name);
  system_phone = heading.system_phone;
  net_info = heading.net_info;
  listing_name = settings.export_base;
  date_text = heading.date_text;
  url_base = settings.url_base;
  made_at = heading.made_at;
}

RenditionBoard KeptBoard::view() const {
  RenditionBoard board;
  board.system_name = system_name;
  board.system_phone = system_phone;
  board.net_info = net_info;
  board.listing_name = listing_name;
  board.date_text = date_text;
  board.url_base = url_base;
  board.made_at = made_at;
  return board;
}

std::string site_folder_name(const ListSettings& settings) { return settings.export_base; }
std::string files_bbs_folder_name(const ListSettings& settings) { return settings.export_base + "-filesbbs"; }

void SiteExport::section_start(const SectionStart& section) {
  std::vector<SiteTopFile> top_ten;
  std::vector<std::string> names;
  if (section.top_ten != nullptr) {
    names.reserve(section.top_ten->size());
    for (const TopDownload& slot : *section.top_ten) {
      if (!slot.is_file) continue;  // the listing's padding rows are no files
      names.push_back(normal_file_name(slot.file_name));
      top_ten.push_back({names.back(), slot.description, slot.num_bytes, slot.num_downloads});
    }
  }
  start_site_section(site, section.conference_name ? std::string_view(*section.conference_name) : "All directories",
                     top_ten);
}

void SiteExport::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                  std::string& out) const {
  DirectoryFiles& read = scratch_files();
  read_directory(read, listing, context);
  pack_site_directory(out, *context.platform, site.folder.dir, board.view(), read.area, read.files,
                      new_files_cutoff(board.made_at, settings.new_days));
}

void SiteExport::directory_done(const DirectoryStart& directory, std::string& bytes) {
  // A directory listed in an earlier section too gave its new files there.
  add_site_directory(site, bytes, first_time_listed(directory.number));
}

bool SiteExport::finish() { return finish_site(site, board.view(), settings.new_days); }

void AtomExport::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                  std::string& bytes) const {
  // Only the new files the feed may still take are decoded: none older
  // than its oldest entry so far, once it is full.
  const std::int64_t cutoff = new_files_cutoff(board.made_at, settings.new_days);
  const std::int64_t oldest = oldest_kept.load(std::memory_order_relaxed);
  std::vector<std::size_t> fresh;
  std::size_t found = 0;
  std::uint32_t newest = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(listing.directory.count, 0)); ++i) {
    const std::uint32_t uploaded = upload_of(listing, i);
    newest = std::max(newest, uploaded);
    if (uploaded == 0 || uploaded < cutoff) continue;
    ++found;
    if (uploaded >= oldest) fresh.push_back(i);
  }
  DirectoryFiles& read = scratch_files();
  read_directory(read, listing, context, &fresh);
  put_number(bytes, newest);
  std::vector<NewFile> files = new_files_of(read.area, read.files, cutoff);
  for (NewFile& file : files) file.position = fresh[file.position];
  keep_only_newest(files, kFeedEntries);
  put_number(bytes, found);
  put_new_files(bytes, files);
}

void AtomExport::directory_done(const DirectoryStart& directory, std::string& bytes) {
  Unpacker in{bytes};
  newest_upload = std::max(newest_upload, static_cast<std::uint32_t>(in.number()));
  const std::size_t found = in.number();
  if (first_time_listed(directory.number)) keep_packed_new_files(new_files, in, found);
  oldest_kept.store(oldest_kept_upload(new_files), std::memory_order_relaxed);
}

bool AtomExport::finish() {
  const std::vector<NewFile> newest = newest_first(std::move(new_files));
  new_files = feed_files();
  out.buffer += atom_feed(board.view(), newest, newest_upload);
  return finish_export(out);
}

void FilesBbsExport::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                      std::string& out) const {
  // Written here, on whichever thread formats the directory: only what
  // went wrong goes to the walk's thread.
  DirectoryFiles& read = scratch_files();
  read_directory(read, listing, context);
  out += write_file_into(*context.platform, folder.dir,
                         files_bbs_file_name(listing.directory.dir->base_name, listing.directory.number),
                         files_bbs_area(read.files));
}

std::string files_bbs_file_name(std::string_view base_name, std::size_t number) {
  std::string name;
  for (const char c : base_name) {
    const bool dos = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     std::string_view("_-$!#%&'()@^{}~").find(c) != std::string_view::npos;
    name += dos ? c : '_';
  }
  if (name.empty()) name = "AREA" + std::to_string(number);
  return name + ".BBS";
}

void FilesBbsExport::directory_done(const DirectoryStart&, std::string& why) {
  if (!why.empty()) fail_folder(folder, std::move(why));
}
