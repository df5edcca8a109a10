// The listing file itself as a rendition: the code page 437 text with its
// boxes and CR LF line ends, written through the section's ListingOutput.
// A directory's lines are built straight from the raw entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_output.h"
#include "listing/listing_sink.h"
#include "renditions/taken_pieces.h"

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
  // Directories' lines as the formatters made them, taken over whole (the
  // job gets a spare buffer back) and written about a megabyte at a time in
  // one gathered write: the walk's thread never copies them.
  TakenPieces waiting;
  std::size_t waiting_bytes = 0;
  std::vector<std::string> spare;  // emptied buffers, handed back to the jobs
  std::vector<std::string_view> pieces;
  std::string boxes;  // a heading or box before its line ends are made CR LF
};
