// A file entry's fields decoded for the renditions that do not work on the
// raw 144-byte record (the web page, the JSON export): the same name, date
// column, new mark and description the listing file shows, and the fields
// it does not show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/directory_table.h"
#include "platform/platform.h"

struct ListedFile {
  std::string aligned_name;      // "FOO     .ZIP", as stored
  std::string name;              // the listing's name column, "FOO.ZIP"
  std::string description;       // colour codes removed, not cut
  std::string date_text;         // the listing's date column
  std::string upload_date;       // the entry's MM/DD/YY as stored
  std::string uploader;
  std::uint32_t num_bytes = 0;
  std::uint32_t upload_time = 0;  // as stored; 0: unknown
  std::uint16_t num_downloads = 0;
  bool is_new = false;
  std::vector<std::string> extended;  // the listed extended lines, colour codes removed, uncut
  std::size_t extended_count = 0;     // lines of `extended` in use (the rest keep their storage)
};

// Fills `file` (whose strings are reused from one file to the next) from the
// entry and, when one is listed, its extended text.
void decode_listed_file(ListedFile& file, Platform& platform, const DirectoryRecord& dir,
                        const std::uint8_t* entry, std::optional<std::string_view> extended, int extended_lines,
                        bool use_dos_date, std::uint32_t new_file_cutoff);

// The upload date as ISO 8601 ("1995-03-07") from the entry's MM/DD/YY (a
// year below 80 is 20YY), else from its upload time; empty when neither
// gives a date.
std::string iso_upload_date(std::string_view upload_date, std::uint32_t upload_time);
