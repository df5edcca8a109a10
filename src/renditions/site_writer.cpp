#include "renditions/site_writer.h"

#include <algorithm>

SiteDirectory format_site_directory(const RenditionBoard& board, const RenditionArea& area,
                                    std::span<const RenditionFile> files, std::int64_t new_cutoff) {
  SiteDirectory made;
  made.area_name = area.name;
  made.area_number = area.number;
  made.files = files.size();
  for (const RenditionFile& file : files) {
    made.bytes += file.num_bytes;
    made.newest_upload = std::max(made.newest_upload,
                                  static_cast<std::uint32_t>(upload_epoch(file.upload_date, file.upload_time)));
  }
  made.pages = site_area_pages(board, area, files);
  made.search_part = site_search_area(area, files);
  made.new_files = new_files_of(area, files, new_cutoff);
  return made;
}

bool begin_site(Platform& platform, SiteWriter& site, const std::string& export_dir, const std::string& name) {
  site.sections.clear();
  site.new_files = NewFiles{};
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

void add_site_directory(SiteWriter& site, SiteDirectory directory) {
  if (site.sections.empty()) start_site_section(site, "All directories", {});
  SiteWriter::Section& section = site.sections.back();
  section.areas.push_back({directory.area_name, directory.area_number, directory.files, directory.newest_upload});
  section.files += directory.files;
  section.bytes += directory.bytes;
  for (const SitePage& page : directory.pages) write_folder_file(site.folder, page.file_name, page.bytes);
  append_folder_file(site.folder, directory.search_part);
  keep_new_files(site.new_files, std::move(directory.new_files));
}

bool finish_site(SiteWriter& site, const RenditionBoard& board, int new_days) {
  append_folder_file(site.folder, kSearchIndexEnd);
  close_folder_file(site.folder);

  // The index is made from views of the summaries kept.
  std::vector<std::vector<RenditionArea>> areas(site.sections.size());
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
    sections.push_back({kept.title, areas[s], tops[s], kept.files, kept.bytes});
  }
  const std::size_t found = site.new_files.found;
  const std::vector<NewFile> newest = newest_first(std::move(site.new_files));
  site.new_files = NewFiles{};
  write_folder_file(site.folder, "index.html", site_index_page(board, sections, found));
  write_folder_file(site.folder, "new.html", site_new_page(board, newest, found, new_days));
  write_folder_file(site.folder, kSiteStylesheetName, site_stylesheet());
  return switch_folder(site.folder);
}
