// The listing file itself as a rendition: the code page 437 text with its
// boxes and CR LF line ends, written through the section's ListingOutput.
// A directory's lines are built straight from the raw entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "listing/listing_output.h"
#include "listing/listing_sink.h"

// The blank line and the box with the directory's name and count, CR LF.
void append_directory_banner(std::string& out, const DirectoryRecord& dir, int count);
// A directory's bytes in the listing file: its banner, then a line per file
// and its extended lines, or the line of a directory that lists no file.
void append_directory_lines(std::string& out, const DirectoryListing& listing, const FormatContext& context);

struct Cp437Listing final : ListingSink {
  explicit Cp437Listing(ListingOutput& out);

  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override;
  bool failed() const override { return out.failed; }

  ListingOutput& out;
  // Directories' lines are gathered here and handed to the file in pieces
  // of about 32 KB rather than one write per directory.
  std::string text;
  std::string boxes;  // a heading or box before its line ends are made CR LF
};
