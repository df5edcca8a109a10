/*
 * Writes the site in two stages that meet in a packed summary. pack_site_directory writes the
 * pages of one directory and packs what the index needs, without touching a SiteWriter. On one
 * SiteWriter, begin_site, start_site_section, add_site_directory and finish_site then run in that
 * order: the search index grows directory by directory, and the index page waits until the
 * summaries are all in. The fields of a summary are read in the order they were put, so the
 * packing and unpacking functions must change together.
 */
#include "renditions/site_writer.h"

#include <algorithm>

#include "renditions/packed_bytes.h"

void pack_site_directory(std::string& out, Platform& platform, const std::string& dir, const RenditionBoard& board,
                         const RenditionArea& area, std::span<const RenditionFile> files, std::int64_t new_cutoff) {
  std::uint64_t bytes = 0;
  std::uint32_t newest_upload = 0;
  for (const RenditionFile& file : files) {
    bytes += file.num_bytes;
    newest_upload = std::max(newest_upload, static_cast<std::uint32_t>(upload_epoch(file.upload_date, file.upload_time)));
  }
  // Each thread keeps its page's buffer from one page to the next: fresh
  // memory costs the kernel a cleared page for every 4 KB.
  thread_local std::string page_bytes;
  std::string why;
  // Stops at the first page that can't be written. The reason then goes out as the first field of
  // the summary.
  for (std::size_t page = 0, pages = site_area_page_count(files.size()); page < pages && why.empty(); ++page) {
    page_bytes.clear();
    append_site_area_page(page_bytes, board, area, files, page);
    why = write_file_into(platform, dir, site_area_page_name(area.number, page), page_bytes);
  }
  // One huge area should not keep its memory for the life of the thread. Above 4 MB the buffer is
  // swapped away, since clear() alone would keep the capacity.
  if (page_bytes.capacity() > (std::size_t{4} << 20)) std::string().swap(page_bytes);
  // The summary is packed in full even after a failure, so the reader can take the same fields in
  // either case.
  put_text(out, why);
  put_text(out, area.name);
  put_number(out, area.number);
  put_number(out, files.size());
  put_number(out, bytes);
  put_number(out, newest_upload);
  const std::size_t start = begin_text(out);
  append_site_search_area(out, area, files);
  end_text(out, start);
  std::vector<NewFile> new_files = new_files_of(area, files, new_cutoff);
  // This count comes before the list and is read back as found.
  put_number(out, keep_only_newest(new_files, kNewPageFiles));
  put_new_files(out, new_files);
}

bool begin_site(Platform& platform, SiteWriter& site, const std::string& export_dir, const std::string& name) {
  site.sections.clear();
  site.new_files = NewFiles{};
  // The search index file is left open with its first line written, and add_site_directory appends
  // to it until finish_site closes it.
  return begin_folder(platform, site.folder, export_dir, name) &&
         open_folder_file(site.folder, kSiteSearchIndexName) && append_folder_file(site.folder, kSearchIndexStart);
}

void start_site_section(SiteWriter& site, std::string_view title, std::span<const SiteTopFile> top_ten) {
  SiteWriter::Section& section = site.sections.emplace_back();
  section.title = title;
  for (const SiteTopFile& top : top_ten) {
    section.top_ten.push_back({std::string(top.name), std::string(top.description), top.num_bytes, top.downloads});
  }
}

void add_site_directory(SiteWriter& site, std::string_view packed, bool with_new_files) {
  // Without a call to start_site_section, the directories go in one section of their own with no
  // top ten.
  if (site.sections.empty()) start_site_section(site, "All directories", {});
  SiteWriter::Section& section = site.sections.back();
  Unpacker in{packed};
  // The failure is noted on the folder and reading goes on, because the fields after it are there
  // all the same.
  if (const std::string_view why = in.view(); !why.empty()) fail_folder(site.folder, std::string(why));
  SiteWriter::Area& area = section.areas.emplace_back();
  area.name = in.text();
  area.number = in.number();
  area.files = in.number();
  section.files += area.files;
  section.bytes += in.number();
  area.newest_upload = static_cast<std::uint32_t>(in.number());
  // A directory listed in an earlier section too is in the search index already.
  const std::string_view search_part = in.view();
  // The part is read above even when it is not wanted, because the fields after it can be reached
  // only by stepping over it.
  if (with_new_files) append_folder_file(site.folder, search_part);
  const std::size_t found = in.number();
  if (with_new_files) keep_packed_new_files(site.new_files, in, found);
}

bool finish_site(SiteWriter& site, const RenditionBoard& board, int new_days) {
  append_folder_file(site.folder, kSearchIndexEnd);
  close_folder_file(site.folder);

  // The index is made from views of the summaries kept.
  std::vector<std::vector<RenditionArea>> areas(site.sections.size());
  // Backing store for the spans in sections, one list per section, so it has to outlive the call
  // to site_index_page.
  std::vector<std::vector<SiteTopFile>> tops(site.sections.size());
  std::vector<SiteSection> sections;
  for (std::size_t s = 0; s < site.sections.size(); ++s) {
    const SiteWriter::Section& kept = site.sections[s];
    for (const SiteWriter::Area& area : kept.areas) {
      RenditionArea& view = areas[s].emplace_back();
      view.name = area.name;
      view.number = area.number;
      view.files = area.files;
      view.newest_upload = area.newest_upload;
    }
    for (const SiteWriter::Top& top : kept.top_ten) tops[s].push_back({top.name, top.description, top.num_bytes, top.downloads});
    // The spans are taken only once both lists of this section are complete; adding to them later
    // could leave the spans pointing at freed memory.
    sections.push_back({kept.title, areas[s], tops[s], kept.files, kept.bytes});
  }
  // Read before the move below, which may leave the count without a meaning.
  const std::size_t found = site.new_files.found;
  const std::vector<NewFile> newest = newest_first(std::move(site.new_files));
  site.new_files = NewFiles{};
  write_folder_file(site.folder, "index.html", site_index_page(board, sections, found));
  write_folder_file(site.folder, "new.html", site_new_page(board, newest, found, new_days));
  write_folder_file(site.folder, kSiteStylesheetName, site_stylesheet());
  // Comes last, after the index page, the new files page and the stylesheet are written, and its
  // result is what the caller gets.
  return switch_folder(site.folder);
}
