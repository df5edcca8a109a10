// The listing as one self-contained HTML5 page: inline style, no script,
// readable on a phone. The board's name and phone, a table of contents by
// conference and directory, each section's top ten, one table per
// directory (name, size, date, new mark, description and extended lines),
// the totals and the time it was made. Every text from the board is
// escaped, so a description holding markup shows as text. Files are linked
// only when the section gives a URL base, and only those that are on disk.
//
// The page is written while the walk goes on, but its table of contents
// comes first and is known only at the end: the body goes to a temporary
// file of its own and is copied in behind the contents when the page is
// finished.
#pragma once

#include <string>

#include "listing/export_file.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct HtmlExport final : ListingSink {
  HtmlExport(Platform& platform, const ListSettings& settings);

  bool wants_file_details() const override { return true; }
  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  void directory_start(const DirectoryStart& directory) override;
  void file(const FileEvent& file) override;
  void directory_end(const DirectoryStart& directory) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override;
  bool failed() const override { return false; }

  // Opens the body's temporary file; false when it cannot be made.
  bool begin(const std::string& path);
  // Writes the page: head, contents, the body, the footer; renames it into
  // place. False when anything could not be written.
  bool finish(const std::string& made_text);

  Platform& platform;
  const ListSettings& settings;
  std::string page_path;
  ExportFile body;
  std::string title;       // the board's name, escaped
  std::string header;      // the page's header block
  std::string contents;    // the table of contents
  int section_number = 0;
  bool section_named = false;
  std::string scratch;     // the file name on disk, for a link
  std::string run_totals;  // the last section's totals line
};
