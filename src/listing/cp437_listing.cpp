/*
 * Turns the walk's events into listing text, gathering directory boxes and file lines in one
 * buffer that goes to the output in large pieces. Headings, section banners and totals bypass that
 * buffer, so it must be emptied before them or the listing comes out of order. Directories arrive
 * either file by file or as ready-made text, and the free functions build the same pieces without
 * a sink.
 */
#include "listing/cp437_listing.h"

#include <charconv>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/file_lines.h"
#include "listing/list_heading.h"

namespace {

constexpr std::size_t kSectionChunk = 32 * 1024;
constexpr std::string_view kNoFiles = "   No Files in Directory\r\n";

}  // namespace

void append_directory_banner(std::string& out, std::string& banner, const DirectoryRecord& dir, int count) {
  static constexpr char kShades[] = "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1";
  char digits[16];
  // to_chars writes no zero byte, so the end pointer bounds the digits; 16 bytes hold any int,
  // sign included.
  const char* digits_end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  // Replaces the last directory's box but keeps its memory.
  banner.assign(1, '\n');
  append_rule_line(banner, box::kTopLeft, box::kRule, box::kTopRight);
  append_shaded_box_line(banner, {" ", dir.dir_name, " ", std::string_view(kShades, 15), " (",
                                  std::string_view(digits, static_cast<std::size_t>(digits_end - digits)), " files) "});
  append_rule_line(banner, box::kBottomLeft, box::kRule, box::kBottomRight);
  append_dos_lines(out, banner);
}

void append_listed_file(std::string& out, const std::uint8_t* entry, std::optional<std::string_view> extended,
                        const DirectoryLineFormat& format) {
  append_upload_file_line(out, entry, format.now, format.new_file_cutoff, LineEnd::crlf);
  if (extended) append_extended_lines(out, *extended, format.extended_lines, LineEnd::crlf);
}

void append_empty_directory_line(std::string& out) { out += kNoFiles; }

Cp437Listing::Cp437Listing(Platform& platform_, const ListSettings& settings_, std::uint32_t new_file_cutoff_,
                           ListingOutput& out_)
    : platform(platform_), settings(settings_), new_file_cutoff(new_file_cutoff_), out(out_) {
  // The spare 4096 bytes let the line that crosses the 32 KB mark usually fit without a
  // reallocation.
  text.reserve(kSectionChunk + 4096);
}

void Cp437Listing::heading(const ListingHeading& heading) { write_heading(out, heading); }

void Cp437Listing::section_start(const SectionStart& section) {
  // A top ten takes precedence and gets the conference name, which may be null; with neither,
  // nothing is written.
  if (section.top_ten != nullptr) {
    write_top_ten(out, *section.top_ten, section.conference_name);
  } else if (section.conference_name != nullptr) {
    write_conference_banner(out, *section.conference_name);
  }
}

void Cp437Listing::directory_start(const DirectoryStart& directory) {
  append_directory_banner(text, banner, *directory.dir, directory.count);
}

void Cp437Listing::file(const FileEvent& file) {
  append_file_line(text, platform, *file.dir, file.entry, settings.use_dos_date, new_file_cutoff, LineEnd::crlf);
  if (file.extended) append_extended_lines(text, *file.extended, settings.extended_lines, LineEnd::crlf);
  // Checked only after a whole file, so its extended lines stay in the same piece as its own line.
  if (text.size() >= kSectionChunk) {
    out.write_dos_lines(text);
    text.clear();
  }
}

void Cp437Listing::directory_end(const DirectoryStart& directory) {
  if (directory.count == 0) append_empty_directory_line(text);
}

void Cp437Listing::formatted_directory(const DirectoryTexts& texts) {
  const std::string_view lines = texts.listing_lines;
  // With 20 KB gathered, a 15 KB directory makes 35 KB and is written at once; one of 40 KB skips
  // the copy, after the gathered lines that precede it.
  if (lines.size() < kSectionChunk) {
    text += lines;
    if (text.size() >= kSectionChunk) section_end();
    return;
  }
  section_end();
  out.write_dos_lines(lines);
}

void Cp437Listing::totals(const SectionTotals& totals) {
  // The last directories' lines must reach the output before the box that counts them.
  section_end();
  write_totals_box(out, totals.conference_name, totals.files_listed, totals.dirs_listed);
}

void Cp437Listing::section_end() {
  out.write_dos_lines(text);
  text.clear();
}
