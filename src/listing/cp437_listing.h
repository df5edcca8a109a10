// The listing file itself as a sink of the walk: the code page 437 text
// with its boxes, written through the section's ListingOutput. The file
// lines are built straight from the raw entries, as fast as the walk reads
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "listing/listing_output.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

// How a directory's lines are made away from the walk (on a worker
// thread), where neither the board's disk nor its clock is asked: the date
// column is the upload date (no DOSDATE), and an upload time of 0 counts
// as `now`.
struct DirectoryLineFormat {
  int extended_lines = 0;
  std::uint32_t new_file_cutoff = 0;
  std::uint32_t now = 0;
};
// The blank line and the box with the directory's name and count; scratch
// is kept by the caller from one directory to the next.
void append_directory_banner(std::string& out, std::string& scratch, const DirectoryRecord& dir, int count);
// A file's line and its extended lines.
void append_listed_file(std::string& out, const std::uint8_t* entry, std::optional<std::string_view> extended,
                        const DirectoryLineFormat& format);
// The line of a directory that lists no file.
void append_empty_directory_line(std::string& out);

struct Cp437Listing final : ListingSink {
  Cp437Listing(Platform& platform, const ListSettings& settings, std::uint32_t new_file_cutoff, ListingOutput& out);

  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  void directory_start(const DirectoryStart& directory) override;
  void file(const FileEvent& file) override;
  void directory_end(const DirectoryStart& directory) override;
  // With DOSDATE the date column needs the board's disk, so the lines are
  // made here, file by file.
  unsigned directory_texts() const override { return settings.use_dos_date ? 0 : kListingLines; }
  void formatted_directory(const DirectoryTexts& texts) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override;
  bool failed() const override { return out.failed; }

  Platform& platform;
  const ListSettings& settings;
  std::uint32_t new_file_cutoff;
  ListingOutput& out;
  // The section's lines are gathered here, already with their CR LF line
  // ends, and handed to the file in pieces of about 32 KB rather than one
  // write per file.
  std::string text;
  std::string banner;  // a directory's box before its line ends are made CR LF
};
