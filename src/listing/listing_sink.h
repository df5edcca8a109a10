// What the walk over the board hands to each rendition of the listing. One
// walk reads every NAME.DIR and NAME.EXT once and reports the heading, each
// section's start (with its top ten), every directory with its entries and
// extended texts, and each section's totals, in the order the listing shows
// them. Each rendition (the code page 437 listing file, and any export) is a
// sink that formats these; adding one never touches the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_format.h"
#include "board/directory_table.h"
#include "listing/top_ten.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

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
  std::size_t number = 1;                        // the run's sections so far, this one included
  const std::string* conference_name = nullptr;  // null: all directories
  char conference_letter = 0;
  const TopTenTable* top_ten = nullptr;          // null: no top-ten box
  std::uint32_t new_file_cutoff = 0;             // files uploaded at or after it are marked new
};

// One listed directory. count is the files it lists (what its NAME.DIR
// holds, 0 when it does not open; a new-files list: the new ones); number
// is its place in DIRS.DAT.
struct DirectoryStart {
  const DirectoryRecord* dir = nullptr;
  std::size_t number = 0;
  int count = 0;
  bool opened = false;
};

struct SectionTotals {
  const std::string* conference_name = nullptr;  // null: all directories
  std::uint32_t files_listed = 0;
  std::uint16_t dirs_listed = 0;
};

// The renditions a run feeds besides the listing file.
struct ListingSink;
struct ListingRenditions {
  std::vector<ListingSink*> sinks;
};

// Where a listed file's extended text lies in its directory's `texts`.
struct ExtendedText {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool present = false;
};

// A directory as the walk read it: its listed entries (144 bytes each, in
// order) and the extended text of each that has one listed.
struct DirectoryListing {
  DirectoryStart directory;
  const std::uint8_t* entries = nullptr;
  const ExtendedText* extended = nullptr;
  std::string_view texts;

  const std::uint8_t* entry(int i) const { return entries + static_cast<std::size_t>(i) * dir_entry::kSize; }
  std::optional<std::string_view> extended_text(int i) const {
    const ExtendedText& text = extended[i];
    if (!text.present) return std::nullopt;
    return texts.substr(text.offset, text.length);
  }
};

// What a formatter may look at besides the directory: the section's
// settings, and the board's disk through the host file system (a file's DOS
// date, its name on disk), which any thread may ask. The clock is read once
// by the walk: an upload time of 0 counts as `now`.
struct FormatContext {
  Platform* platform = nullptr;
  const ListSettings* settings = nullptr;
  std::uint32_t new_file_cutoff = 0;
  std::uint32_t now = 0;
  std::size_t section_number = 1;  // the run's sections so far, this one included
};

// A rendition. A sink whose failure must stop the listing (the listing
// file's own writes) says so through failed(); the walk then stops the
// section. An export keeps its own error and reports it when it finishes.
struct ListingSink {
  virtual ~ListingSink() = default;
  virtual void heading(const ListingHeading& heading) = 0;
  virtual void section_start(const SectionStart& section) = 0;
  // The rendition's bytes of one directory, appended to `out`. It may run
  // on any thread, for several directories at once, after the heading
  // but before its section's section_start (while the top ten is still
  // being found): it reads only the directory, the context and what the
  // sink was made with or the heading gave it, never its other state.
  virtual void format_directory(const DirectoryListing& listing, const FormatContext& context,
                                std::string& out) const = 0;
  // About how many bytes format_directory makes of one entry, held until
  // the walk takes them: the directories on their way to the walk are
  // bounded by what all the renditions hold (a listing line is about 128).
  virtual std::size_t bytes_per_entry() const { return kListingBytesPerEntry; }
  static constexpr std::size_t kListingBytesPerEntry = 128;
  // The directory's bytes as format_directory made them, on the walk's
  // thread in the listing's order; they may be taken (moved from).
  virtual void directory_done(const DirectoryStart& directory, std::string& bytes) = 0;
  virtual void totals(const SectionTotals& totals) = 0;
  // The section is done: pending text goes out.
  virtual void section_end() = 0;
  virtual bool failed() const = 0;
};
