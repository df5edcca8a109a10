#include "renditions/text_export.h"

#include "renditions/cp437_listing.h"
#include "renditions/export_text.h"
#include "renditions/list_heading.h"

void TextExport::heading(const ListingHeading& heading) {
  boxes.clear();
  append_heading(boxes, heading);
  append_utf8_text(out.buffer, boxes);
}

void TextExport::section_start(const SectionStart& section) {
  boxes.clear();
  if (section.top_ten != nullptr) {
    append_top_ten_box(boxes, *section.top_ten, section.conference_name);
  } else if (section.conference_name != nullptr) {
    append_conference_banner(boxes, *section.conference_name);
  }
  append_utf8_text(out.buffer, boxes);
}

void TextExport::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                  std::string& utf8) const {
  // The listing's lines first, in a buffer each thread keeps from one
  // directory to the next (a fresh one of a large directory's size was an
  // mmap and an munmap every time).
  thread_local std::string lines;
  lines.clear();
  append_directory_lines(lines, listing, context);
  utf8.reserve(utf8.size() + lines.size() + lines.size() / 4);
  append_utf8_text(utf8, lines);
}

void TextExport::directory_done(const DirectoryStart&, std::string& bytes) { write_export_bytes(out, bytes); }

void TextExport::totals(const SectionTotals& totals) {
  boxes.clear();
  append_totals_box(boxes, totals.conference_name, totals.files_listed, totals.dirs_listed);
  append_utf8_text(out.buffer, boxes);
  flush_export_if_large(out);
}
