// The ten most downloaded files among a section's directories: a small
// table kept sorted while the section's NAME.DIR files are scanned once
// (the same scan counts what the section will list), for the box that
// opens the section.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/system_records.h"
#include "listing/directory_section.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct TopDownload {
  std::string file_name;     // aligned, as stored
  std::string description;   // colour codes removed
  std::string date_text;     // as shown
  std::string upload_date;   // the entry's MM/DD/YY as stored
  std::uint32_t upload_time = 0;
  std::uint32_t num_bytes = 0;
  std::uint16_t num_downloads = 0;  // unsigned: 40,000 sorts above 30,000
  // False for the placeholder that fills the listing's empty slots: the
  // web page and the JSON file show files only.
  bool is_file = false;
};

// Ten slots, most downloads first; the last slot takes the candidate.
using TopTenTable = std::array<TopDownload, 10>;

TopDownload top_ten_placeholder();
// Moves the candidate in the last slot to its place: below every slot with
// more downloads, above the ones with as many.
void insert_top_download(TopTenTable& table);

// Fills the table from the section's directories and sets dirs_to_list and
// files_to_list. False when interrupted or when a NAME.DIR could not be
// read (counts.unreadable says which).
bool find_top_downloads(Platform& platform, const SystemConfig& config, const ListSettings& settings,
                        const SectionScope& scope, TopTenTable& table, SectionCounts& counts);
