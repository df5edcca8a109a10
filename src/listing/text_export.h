// The listing as UTF-8 text: the listing file's own lines, byte for byte
// as they are written, with code page 437 turned into Unicode (box drawing
// included), the board's colour codes left out and plain line feeds.
#pragma once

#include <string>

#include "listing/export_file.h"
#include "listing/listing_sink.h"

struct TextExport final : ListingSink {
  void heading(const ListingHeading&) override {}
  void section_start(const SectionStart&) override {}
  void directory_start(const DirectoryStart&) override {}
  void file(const FileEvent&) override {}
  void directory_end(const DirectoryStart&) override {}
  void totals(const SectionTotals&) override {}
  void section_end() override {}
  void listing_text(std::string_view text) override;
  // Its text is the listing file's, which comes through listing_text.
  unsigned directory_texts() const override { return kNoTexts; }
  bool failed() const override { return false; }

  ExportFile out;
};
