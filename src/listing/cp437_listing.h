// The listing file itself as a sink of the walk: the code page 437 text
// with its boxes, written through the section's ListingOutput. The file
// lines are built straight from the raw entries, as fast as the walk reads
// them.
#pragma once

#include <string>

#include "listing/listing_output.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct Cp437Listing final : ListingSink {
  Cp437Listing(Platform& platform, const ListSettings& settings, std::uint32_t new_file_cutoff, ListingOutput& out);

  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  void directory_start(const DirectoryStart& directory) override;
  void file(const FileEvent& file) override;
  void directory_end(const DirectoryStart& directory) override;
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
