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

#include "listing/listing_sink.h"

// The texts are views into the entry and its extended text (or into the
// record's own copies, where colour codes had to be taken out): they stay
// valid while those do and until the next decode into the same record.
struct ListedFile {
  std::string_view aligned_name;  // "FOO     .ZIP", as stored
  std::string_view name;          // as on disk: "FOO.ZIP", "README"
  std::string_view description;   // colour codes removed, not cut
  std::string_view upload_date;   // the entry's MM/DD/YY as stored
  std::string_view uploader;
  std::uint32_t num_bytes = 0;
  std::uint32_t upload_time = 0;  // as stored; 0: unknown
  std::uint16_t num_downloads = 0;
  std::vector<std::string_view> extended;  // the listed extended lines, colour codes removed, uncut
  std::size_t extended_count = 0;          // lines of `extended` in use
  // Looked up by describe_listed_file on the board's disk and in the settings:
  std::string_view date_text;     // the listing's date column
  bool is_new = false;            // the listing's new mark
  bool on_disk = false;           // the file is in its directory (looked at only for links)
  std::string_view disk_name;     // its name as it lies there ("foo.zip"); empty where not looked at

  char name_buffer[13] = {};
  char date_buffer[8] = {};
  std::string disk_name_copy;
  std::string path;               // scratch for the lookup on disk
  std::string description_copy;
  std::string extended_copy;
};

// Fills `file` from the entry and, when one is listed, its extended text,
// of which at most extended_lines lines are taken.
void decode_listed_file(ListedFile& file, const std::uint8_t* entry, std::optional<std::string_view> extended,
                        int extended_lines);

// Fills `file` with the listed file `i` of the directory as the exports
// show it: decoded, with the listing's date column (DOSDATE: the file's
// own date) and new mark and, when the section links files (URLBASE),
// whether it is on disk and its name there.
void describe_listed_file(ListedFile& file, const DirectoryListing& listing, int i, const FormatContext& context);

// The upload date as ISO 8601 ("1995-03-07") from the entry's MM/DD/YY (a
// year below 80 is 20YY), else from its upload time; empty when neither
// gives a date.
std::string iso_upload_date(std::string_view upload_date, std::uint32_t upload_time);
