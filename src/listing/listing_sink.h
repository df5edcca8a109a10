// What the walk over the board hands to each rendition of the listing. One
// walk reads every NAME.DIR and NAME.EXT once and reports the heading, each
// section's start (with its top ten), every directory, every file with its
// extended text, and each section's totals, in the order the listing shows
// them. Each rendition (the code page 437 listing file, and any export) is a
// sink that formats these events; adding one never touches the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/directory_table.h"
#include "listing/top_ten.h"

// The heading, once per run, before the first section.
struct ListingHeading {
  std::string_view system_name;   // as stored (the renditions proper-case it)
  std::string_view system_phone;  // "919-555-1212"
  std::string_view net_info;      // empty: no line
  bool one_conference = false;    // the first section lists one conference
  std::string_view date_text;     // "Tuesday, March 7, 1995"
  std::int64_t made_at = 0;       // the clock when the run began the listing
};

// One section: all directories, or one conference.
struct SectionStart {
  const std::string* conference_name = nullptr;  // null: all directories
  char conference_letter = 0;
  const TopTenTable* top_ten = nullptr;          // null: no top-ten box
};

// One listed directory. count is what its NAME.DIR holds (0 when it does
// not open); number is its place in DIRS.DAT.
struct DirectoryStart {
  const DirectoryRecord* dir = nullptr;
  std::size_t number = 0;
  int count = 0;
  bool opened = false;
};

// A file's fields decoded for the renditions that do not work on the raw
// record. Filled only when some sink asks for them; the texts are code page
// 437 and stay valid until the next file.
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
  std::vector<std::string> extended;  // the extended lines as listed, uncut
};

struct FileEvent {
  const DirectoryRecord* dir = nullptr;
  const std::uint8_t* entry = nullptr;              // the 144-byte record
  std::optional<std::string_view> extended;         // the NAME.EXT text when one is listed
  const ListedFile* listed = nullptr;               // null unless a sink wants details
};

struct SectionTotals {
  const std::string* conference_name = nullptr;  // null: all directories
  std::uint32_t files_listed = 0;
  std::uint16_t dirs_listed = 0;
};

// A rendition. A sink that fails (a write that did not go through) says so
// through failed(); the walk then stops the section.
struct ListingSink {
  virtual ~ListingSink() = default;
  // True when file() needs ListedFile; the walk decodes it only then.
  virtual bool wants_file_details() const { return false; }
  virtual void heading(const ListingHeading& heading) = 0;
  virtual void section_start(const SectionStart& section) = 0;
  virtual void directory_start(const DirectoryStart& directory) = 0;
  virtual void file(const FileEvent& file) = 0;
  virtual void directory_end(const DirectoryStart& directory) = 0;
  virtual void totals(const SectionTotals& totals) = 0;
  // The section is done: pending text goes out.
  virtual void section_end() = 0;
  virtual bool failed() const = 0;
};
