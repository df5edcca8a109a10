// The listing as UTF-8 text: the listing file's own lines, byte for byte as
// the code page 437 rendition makes them, with code page 437 turned into
// Unicode (box drawing included), the board's colour codes left out and
// plain line feeds.
#pragma once

#include <string>

#include "listing/listing_sink.h"
#include "renditions/export_file.h"

struct TextExport final : ListingSink {
  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override {}
  bool failed() const override { return false; }

  ExportFile out;
  std::string boxes;  // a heading or box in code page 437
};
