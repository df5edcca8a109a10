// The listing as one self-contained HTML5 page: inline style, no script,
// readable on a phone. The board's name and phone, a table of contents by
// conference and directory, each section's top ten, one table per
// directory (name, size, date, new mark, description and extended lines),
// the totals and the time it was made. Every text from the board is
// escaped, so a description holding markup shows as text. Files are linked
// only when the section gives a URL base, and only those that are on disk.
//
// The page is written as the walk goes. Its table of contents is known only
// at the end, so it follows the sections in the document and the page's
// style shows it right under the header.
#pragma once

#include <string>
#include <string_view>

#include "renditions/export_file.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct ListedFile;

// One file's row of a directory's table. A file on disk is linked when
// url_base is given (base_name: its directory's).
void append_html_file_row(std::string& out, const ListedFile& file, std::string_view url_base,
                          std::string_view base_name);

struct HtmlExport final : ListingSink {
  HtmlExport(Platform& platform, const ListSettings& settings);

  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  // The directory's heading and table.
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override;
  bool failed() const override { return false; }

  // Writes the contents and the footer (made_html: when the listing was
  // made, as markup) and renames the page into place. False when anything
  // could not be written.
  bool finish(const std::string& made_html);
  void start_document(const std::string& title);

  Platform& platform;
  const ListSettings& settings;
  ExportFile page;
  bool started = false;    // the document's head is written
  std::string contents;    // the table of contents
  std::size_t section_number = 0;
  bool section_named = false;
};
