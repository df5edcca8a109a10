// What the walk over the board hands to each rendition of the listing. One
// walk reads every NAME.DIR and NAME.EXT once and reports the heading, each
// section's start (with its top ten), every directory, every file with its
// extended text, and each section's totals, in the order the listing shows
// them. Each rendition (the code page 437 listing file, and any export) is a
// sink that formats these events; adding one never touches the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/directory_table.h"
#include "listing/listed_file.h"
#include "listing/top_ten.h"

// The heading, once per run, before the first section.
struct ListingHeading {
  std::string_view system_name;   // as stored (the renditions proper-case it)
  std::string_view system_phone;  // "919-555-1212"
  std::string_view net_info;      // empty: no line
  bool one_conference = false;    // the first section lists one conference
  std::string_view date_text;     // "Tuesday, March 7, 1995"
  std::string_view new_since;     // the first day of a new-files list; empty: every file
  std::int64_t listed_from = 0;   // that day's midnight
  std::int64_t made_at = 0;       // the clock when the run began the listing
};

// One section: all directories, or one conference.
struct SectionStart {
  const std::string* conference_name = nullptr;  // null: all directories
  char conference_letter = 0;
  const TopTenTable* top_ten = nullptr;          // null: no top-ten box
  std::uint32_t new_file_cutoff = 0;             // files uploaded at or after it are marked new
};

// One listed directory. count is what its NAME.DIR holds (0 when it does
// not open); number is its place in DIRS.DAT.
struct DirectoryStart {
  const DirectoryRecord* dir = nullptr;
  std::size_t number = 0;
  int count = 0;
  bool opened = false;
};

struct FileEvent {
  const DirectoryRecord* dir = nullptr;
  const std::uint8_t* entry = nullptr;              // the 144-byte record
  std::optional<std::string_view> extended;         // the NAME.EXT text when one is listed
  const ListedFile* listed = nullptr;               // decoded for the sinks that want details
};

struct SectionTotals {
  const std::string* conference_name = nullptr;  // null: all directories
  std::uint32_t files_listed = 0;
  std::uint16_t dirs_listed = 0;
};

// What a worker makes of a directory for the sinks that take it in one
// piece (bits of ListingSink::directory_texts).
inline constexpr unsigned kListingLines = 1;  // the listing file's lines (CR LF)
inline constexpr unsigned kHtmlRows = 2;      // the web page's table rows
inline constexpr unsigned kJsonFiles = 4;     // the JSON file records, comma-separated
inline constexpr unsigned kNoTexts = 8;       // none: the sink takes only the directory's start and end

// A directory as a worker made it. The rows may be taken (moved from).
struct DirectoryTexts {
  DirectoryStart directory;
  std::string_view listing_lines;
  std::string* html_rows = nullptr;
  std::string* json_files = nullptr;
};

struct ListingSink;

// The renditions a run feeds besides the listing file: sinks of the walk,
// and a copy of every byte the listing file gets (the UTF-8 text is the
// same lines).
struct ListingRenditions {
  std::vector<ListingSink*> sinks;
  std::function<void(std::string_view)> listing_copy;
};

// A rendition. A sink whose failure must stop the listing (the listing
// file's own writes) says so through failed(); the walk then stops the
// section. An export keeps its own error and reports it when it finishes.
struct ListingSink {
  virtual ~ListingSink() = default;
  // True when file() needs ListedFile (the exports' feed decodes it then).
  virtual bool wants_file_details() const { return false; }
  // Every byte of the listing file as it is written (the UTF-8 text).
  virtual void listing_text(std::string_view) {}
  virtual void heading(const ListingHeading& heading) = 0;
  virtual void section_start(const SectionStart& section) = 0;
  virtual void directory_start(const DirectoryStart& directory) = 0;
  virtual void file(const FileEvent& file) = 0;
  virtual void directory_end(const DirectoryStart& directory) = 0;
  // What the sink takes of a directory made ahead of the walk on a worker
  // thread (formatted_directory, in place of directory_start, file and
  // directory_end), as bits above; 0: it is fed file by file (its texts
  // need the board's disk: DOS dates, links to files on disk).
  virtual unsigned directory_texts() const { return 0; }
  // The directory in one piece; what directory_start, file and
  // directory_end would have written is the same.
  virtual void formatted_directory(const DirectoryTexts&) {}
  // An export's rows of the directory, between its directory_start and
  // directory_end (through the exports' feed).
  virtual void directory_rows(std::string_view) {}
  virtual void totals(const SectionTotals& totals) = 0;
  // The section is done: pending text goes out.
  virtual void section_end() = 0;
  virtual bool failed() const = 0;
};
