// The pages of the web site, each a pure function of what the walk found:
// index.html (the board, the search box, each section's areas, top ten and
// totals), one or more pages per area (kSitePageFiles files each), new.html
// and the one stylesheet, plus the search index the index page's script
// reads. No framework and no request outside the site: the pages work from
// a file:// path and from any static server, and without the script (the
// index then has no search box).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "renditions/new_files.h"
#include "renditions/rendition_file.h"

inline constexpr std::size_t kSitePageFiles = 1000;

// A file of the top ten.
struct SiteTopFile {
  std::string_view name;
  std::string_view description;
  std::uint32_t num_bytes = 0;
  std::uint16_t downloads = 0;
};

// One section of the index: all directories, or one conference.
struct SiteSection {
  std::string_view title;  // "All directories" or the conference's name
  std::span<const RenditionArea> areas;
  std::span<const SiteTopFile> top_ten;  // empty: no top ten
  std::uint64_t files = 0;               // the section's totals
  std::uint64_t bytes = 0;
};

// "area-3.html" for the first page of area 3, "area-3-p2.html" for the second.
std::string site_area_page_name(std::size_t area_number, std::size_t page);
// The page (and its row's anchor) of an area's file: "area-3-p2.html#f1234".
std::string site_file_href(std::size_t area_number, std::size_t position);

// The area's pages: every file with its size, date, new mark, description,
// extended text and download link; one page when it has no files.
std::size_t site_area_page_count(std::size_t files);
// Page `page` (from 0) of the area, appended to html.
void append_site_area_page(std::string& html, const RenditionBoard& board, const RenditionArea& area,
                           std::span<const RenditionFile> files, std::size_t page);

// found: how many files are new in all; files: the newest of them, newest first.
std::string site_new_page(const RenditionBoard& board, std::span<const NewFile> files, std::size_t found,
                          int new_days);

std::string site_index_page(const RenditionBoard& board, std::span<const SiteSection> sections,
                            std::size_t new_found);

// The search index: a script that sets PALIX_SEARCH to one array per area
// (its name, its page's stem, then name and description of each file in
// turn). Made of the areas' parts, each a pure function of its directory.
void append_site_search_area(std::string& out, const RenditionArea& area, std::span<const RenditionFile> files);
inline constexpr std::string_view kSearchIndexStart = "var PALIX_SEARCH=[\n";
inline constexpr std::string_view kSearchIndexEnd = "];\n";

inline constexpr std::string_view kSiteStylesheetName = "style.css";
inline constexpr std::string_view kSiteSearchIndexName = "search-index.js";
std::string_view site_stylesheet();
