/*
 * Turns directories into the listing file's bytes and writes them in the order they are handed in.
 * format_directory fills the caller's string and changes nothing in the object; directory_done
 * then takes that string over, and section_end writes all that waits in one call. Headings and
 * boxes skip this queue and are written at once, so waiting directories must go out before any box
 * that follows them: totals sees to that itself, while heading and section_start rely on an
 * earlier section_end.
 */
#include "renditions/cp437_listing.h"

#include <charconv>

#include "renditions/file_lines.h"
#include "renditions/list_heading.h"
#include "renditions/taken_pieces.h"

namespace {

// Written when this much is waiting, or this many directories.
constexpr std::size_t kWaitingBytes = 256 * 1024;
constexpr std::size_t kMostWaiting = 32;
constexpr std::size_t kMostSpare = 8;
constexpr std::string_view kNoFiles = "   No Files in Directory\r\n";
// A file line: name, size, new mark, date and a 48-column description, CR LF.
constexpr std::size_t kFileLineRoom = 96;

}  // namespace

void append_directory_banner(std::string& out, const DirectoryRecord& dir, int count) {
  static constexpr char kShades[] = "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1";
  char digits[16];
  // A 32-bit int takes at most 11 characters with its sign, so the 16 are enough.
  const char* digits_end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  std::string banner(1, '\n');
  append_rule_line(banner, box::kTopLeft, box::kRule, box::kTopRight);
  // The 15 is the length of kShades and must change with it.
  append_shaded_box_line(banner, {" ", dir.dir_name, " ", std::string_view(kShades, 15), " (",
                                  std::string_view(digits, static_cast<std::size_t>(digits_end - digits)), " files) "});
  append_rule_line(banner, box::kBottomLeft, box::kRule, box::kBottomRight);
  // The banner is built with bare newlines and gets its CR LF here; the file lines ask for theirs
  // with LineEnd::crlf.
  append_dos_lines(out, banner);
}

void append_directory_lines(std::string& out, const DirectoryListing& listing, const FormatContext& context) {
  const ListSettings& settings = *context.settings;
  const DirectoryRecord& dir = *listing.directory.dir;
  const int count = listing.directory.count;
  // Room for every line at once: a string that outgrows its room is copied
  // into one twice the size, and each fresh page costs the kernel a fault.
  std::size_t room = out.size() + static_cast<std::size_t>(count) * kFileLineRoom + 1024;
  if (settings.extended_lines > 0) {
    for (int i = 0; i < count; ++i) {
      if (listing.extended[i].present) room += extended_lines_room(listing.extended[i].length, settings.extended_lines);
    }
  }
  // Ten files without extended text reserve 10 * 96 + 1024 = 1,984 bytes beyond what out already
  // holds.
  out.reserve(room);
  append_directory_banner(out, dir, count);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = listing.entry(i);
    append_file_line_at(out, *context.platform, dir, entry, settings.use_dos_date, context.now,
                        context.new_file_cutoff, LineEnd::crlf);
    if (const std::optional<std::string_view> extended = listing.extended_text(i)) {
      append_extended_lines(out, *extended, settings.extended_lines, LineEnd::crlf);
    }
  }
  if (count == 0) out += kNoFiles;
}

Cp437Listing::Cp437Listing(ListingOutput& out_) : out(out_) {
  waiting.reserve(kMostWaiting);
  pieces.reserve(kMostWaiting);
}

void Cp437Listing::heading(const ListingHeading& heading) {
  boxes.clear();
  append_heading(boxes, heading);
  out.write(boxes);
}

void Cp437Listing::section_start(const SectionStart& section) {
  boxes.clear();
  // The top ten box is given the conference's name, so the banner is only for a conference without
  // a top ten.
  if (section.top_ten != nullptr) {
    append_top_ten_box(boxes, *section.top_ten, section.conference_name);
  } else if (section.conference_name != nullptr) {
    append_conference_banner(boxes, *section.conference_name);
  }
  out.write(boxes);
}

void Cp437Listing::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                    std::string& bytes) const {
  append_directory_lines(bytes, listing, context);
}

void Cp437Listing::directory_done(const DirectoryStart&, std::string& lines) {
  waiting_bytes += take_piece(waiting, lines, spare);
  // Whichever limit comes first: 32 tiny directories go out though they are far below 262,144
  // bytes.
  if (waiting_bytes >= kWaitingBytes || waiting.size() >= kMostWaiting) section_end();
}

void Cp437Listing::totals(const SectionTotals& totals) {
  // The waiting directories go first, or the box would land ahead of them in the file.
  section_end();
  boxes.clear();
  append_totals_box(boxes, totals.conference_name, totals.files_listed, totals.dirs_listed);
  out.write(boxes);
}

void Cp437Listing::section_end() {
  if (waiting.empty()) return;
  pieces.clear();
  for (const std::string& lines : waiting) pieces.emplace_back(lines);
  // These lines already end in CR LF, unlike the boxes, which go through write.
  out.write_dos_pieces(pieces.data(), pieces.size());
  // Only after the write: the pieces are views into the strings in waiting.
  keep_spares(spare, waiting, kMostSpare);
  waiting_bytes = 0;
}
