// The web site as the walk builds it: each directory's pages are made and
// written wherever the directory is formatted (any thread,
// pack_site_directory), its part of the search index is appended on the
// walk's thread, in the walk's order, all into a folder switched in whole
// when the run is done (EXPORTDIR/NAME, see switched_folder.h). The index page and new.html,
// which need the whole board, are made at the end from small summaries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "renditions/new_files.h"
#include "renditions/rendition_file.h"
#include "renditions/site_pages.h"
#include "renditions/switched_folder.h"

// One directory of the site, on any thread while the site is built: its
// pages are written into the new folder `dir` there and then (pages are
// files of their own, and the largest part of the site), and what the
// walk's thread needs of it (the index's line, the search index's part,
// the new files, and what went wrong writing the pages) is packed (see
// packed_bytes.h) into `out`, the walk's bytes of the directory.
// new_cutoff: from new_files_cutoff(made_at, NEWDAYS).
void pack_site_directory(std::string& out, Platform& platform, const std::string& dir, const RenditionBoard& board,
                         const RenditionArea& area, std::span<const RenditionFile> files, std::int64_t new_cutoff);

struct SiteWriter {
  struct Area {
    std::string name;
    std::size_t number = 0;
    std::size_t files = 0;
    std::uint32_t newest_upload = 0;
  };
  struct Top {
    std::string name;
    std::string description;
    std::uint32_t num_bytes = 0;
    std::uint16_t downloads = 0;
  };
  struct Section {
    std::string title;
    std::vector<Area> areas;
    std::vector<Top> top_ten;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
  };
  SwitchedFolder folder;
  std::vector<Section> sections;
  NewFiles new_files;
};

// Starts the new folder and its search index. False (folder.why says why)
// when the folder cannot be made.
bool begin_site(Platform& platform, SiteWriter& site, const std::string& export_dir, const std::string& name);
// A section of the index (all directories, or one conference), with its top ten.
void start_site_section(SiteWriter& site, std::string_view title, std::span<const SiteTopFile> top_ten);
// The walk's thread, in the walk's order: takes in the directory (packed
// by pack_site_directory); with_new_files false leaves out its new files
// (a directory listed in an earlier section too).
void add_site_directory(SiteWriter& site, std::string_view packed, bool with_new_files = true);
// Writes the index, new.html, the stylesheet and the search index's end,
// and switches the site in. False when anything failed (site.folder.why);
// the old site is served still.
bool finish_site(SiteWriter& site, const RenditionBoard& board, int new_days);
