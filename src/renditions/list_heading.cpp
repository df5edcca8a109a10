/*
 * Builds the framed text blocks of the listing: the opening heading, a conference's banner, the
 * totals box and the top ten. Box lines come from a few helpers that fill the space between the
 * sides to one common width, so that sides and corners meet. The block builders append to the
 * caller's string and keep no state, so the caller decides their order. Lines end in a bare LF,
 * and board texts go in without escaping.
 */
#include "renditions/list_heading.h"

#include "listing/list_panel.h"
#include "listing/text_format.h"
#include "platform/clock.h"

namespace {

// With its two sides a box line is 79 bytes, before the LF.
constexpr std::size_t kInnerWidth = 77;
// The part of a shaded line after its 10 leading shade bytes: 10 + 67 = 77, which is kInnerWidth.
// Change them together.
constexpr std::size_t kShadedWidth = 67;
// With an 8-byte date the columns before the description take 37 bytes, and 42 more make 79, the
// width of a box line.
constexpr std::size_t kTopDescriptionWidth = 42;

}  // namespace

std::string rule_line(char left, char rule, char right) {
  std::string line;
  append_rule_line(line, left, rule, right);
  return line;
}

void append_rule_line(std::string& out, char left, char rule, char right) {
  out += left;
  out.append(kInnerWidth, rule);
  out += right;
  out += '\n';
}

std::string empty_box_line() {
  std::string line(1, box::kSide);
  line.append(kInnerWidth, ' ');
  line += box::kSide;
  line += '\n';
  return line;
}

std::string text_box_line(std::string_view text) {
  // The padding counts bytes, so a colour code (two bytes, no width) leaves
  // the closing side two columns further left; the board's own listings do so.
  const std::string centred = center_80(text);
  std::string line(1, box::kSide);
  line += centred;
  // Text of 70 bytes gets 7 spaces. Longer text is not cut but pushes the side to the right; the
  // test also keeps the unsigned subtraction from wrapping.
  if (centred.size() < kInnerWidth) line.append(kInnerWidth - centred.size(), ' ');
  line += box::kSide;
  line += '\n';
  return line;
}

std::string shaded_box_line(std::string_view text) {
  std::string line;
  append_shaded_box_line(line, {text});
  return line;
}

// Takes the text in pieces so that the caller need not join them; the fill is worked out from
// their summed size. " Top Ten Downloads! " has 20 bytes, so 47 shade bytes follow it.
void append_shaded_box_line(std::string& out, std::initializer_list<std::string_view> text) {
  out += box::kSide;
  out.append(10, box::kShade);
  std::size_t size = 0;
  for (std::string_view piece : text) {
    out += piece;
    size += piece.size();
  }
  if (size < kShadedWidth) out.append(kShadedWidth - size, box::kShade);
  out += box::kSide;
  out += '\n';
}

void append_heading(std::string& out, const ListingHeading& heading) {
  const std::string empty = empty_box_line();
  out += rule_line(box::kDoubleTopLeft, box::kDoubleRule, box::kDoubleTopRight);
  out += empty;
  out += text_box_line(heading.one_conference ? "Files Available for Download on" : "Master File Listing from");
  out += empty;
  out += text_box_line(proper_case(heading.system_name));
  out += empty;
  // Each optional line brings its own empty line, so leaving it out does not leave a double gap.
  if (!heading.net_info.empty()) {
    out += text_box_line(heading.net_info);
    out += empty;
  }
  // "919-555-1212": the area code, then the number after its separator.
  const std::string_view phone = heading.system_phone;
  std::string number = "(";
  number.append(phone, 0, 3);
  number += ") ";
  // Appending from index 4 of a shorter text would throw; "919" alone gives "(919) ".
  if (phone.size() > 4) number.append(phone, 4, 8);
  out += text_box_line(number);
  out += empty;
  out += text_box_line("as of " + std::string(heading.date_text) + ".");
  out += empty;
  if (!heading.new_since.empty()) {
    out += text_box_line("New files since " + std::string(heading.new_since));
    out += empty;
  }
  out += rule_line(box::kDoubleBottomLeft, box::kDoubleRule, box::kDoubleBottomRight);
  out += "\n";
  // Stands below the box, so it is centred without sides or fill.
  out += center_80("(Files marked with '*' are less than 30 days old.)");
  out += "\n";
}

void append_conference_banner(std::string& out, std::string_view conference_name) {
  out += "\n";
  out += rule_line(box::kDoubleTopLeft, box::kDoubleRule, box::kDoubleTopRight);
  out += text_box_line(std::string(conference_name) + " Conference");
  out += rule_line(box::kDoubleBottomLeft, box::kDoubleRule, box::kDoubleBottomRight);
}

// A null conference_name selects the wording "120 total files in 4 directories"; with a name it
// reads "Main Conference contains 120 files in 4 directories".
void append_totals_box(std::string& out, const std::string* conference_name, std::uint32_t files_listed,
                      std::uint16_t dirs_listed) {
  std::string text;
  if (conference_name != nullptr) text = *conference_name + " Conference contains ";
  text += std::to_string(files_listed);
  text += conference_name != nullptr ? " files in " : " total files in ";
  text += std::to_string(dirs_listed);
  text += " directories";
  out += "\n";
  out += rule_line(box::kDoubleTopLeft, box::kDoubleRule, box::kDoubleTopRight);
  out += text_box_line(text);
  out += rule_line(box::kDoubleBottomLeft, box::kDoubleRule, box::kDoubleBottomRight);
  out += "\n";
}

void append_top_ten_box(std::string& out, const TopTenTable& table, const std::string* conference_name) {
  const std::string title = conference_name != nullptr ? " Top Ten Downloads in " + *conference_name + " Conference "
                                                       : std::string(" Top Ten Downloads! ");
  out += "\n";
  out += rule_line(box::kTopLeft, box::kRule, box::kTopRight);
  out += shaded_box_line(title);
  out += rule_line(box::kBottomLeft, box::kRule, box::kBottomRight);
  // Every slot gets a row, padding slots too, unlike in the HTML and JSON forms. The rows stand
  // below the box, without sides.
  for (const TopDownload& slot : table) {
    std::string line = normal_file_name(slot.file_name);
    if (line.size() < 12) line.append(12 - line.size(), ' ');
    line += "  ";
    // The size is right-aligned in 6 bytes including its trailing space: "12K " is 4 bytes and
    // gets 2 spaces in front. A longer one is kept whole and moves the rest of the row.
    std::string size = std::to_string(size_in_k(slot.num_bytes)) + "K ";
    if (size.size() < 6) line.append(6 - size.size(), ' ');
    line += size;
    line += ' ';
    line += slot.date_text;
    line += "  [";
    line += right_aligned(slot.num_downloads, 3);
    line += "] ";
    line += slot.description.substr(0, kTopDescriptionWidth);
    line += '\n';
    out += line;
  }
}
