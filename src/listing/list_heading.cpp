/*
 * Composes box lines as code page 437 bytes and writes whole boxes to the listing output. The
 * heading, the banner and the totals box put a top rule, text lines and a bottom rule together
 * from the same line helpers, 79 columns wide as long as the text fits. The two date functions
 * stand apart: they do calendar arithmetic in local time and leave it to epoch_of_local to settle
 * days outside the month.
 */
#include "listing/list_heading.h"

#include "listing/text_format.h"
#include "platform/clock.h"

namespace {

constexpr std::size_t kInnerWidth = 77;
// With the ten leading shade characters this makes up kInnerWidth: 10 + 67 = 77.
constexpr std::size_t kShadedWidth = 67;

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
  // The test keeps the unsigned subtraction from wrapping: a centred text of 50 bytes gets 27
  // blanks, one of 80 gets none.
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

void append_shaded_box_line(std::string& out, std::initializer_list<std::string_view> text) {
  out += box::kSide;
  out.append(10, box::kShade);
  std::size_t size = 0;
  for (std::string_view piece : text) {
    out += piece;
    size += piece.size();
  }
  // Bytes are counted over all pieces: pieces of 12 and 8 bytes leave 67 - 20 = 47 shade
  // characters. A text longer than 67 is not cut and pushes the side to the right.
  if (size < kShadedWidth) out.append(kShadedWidth - size, box::kShade);
  out += box::kSide;
  out += '\n';
}

std::uint32_t new_file_cutoff(std::int64_t now) {
  const LocalTime today = local_time_of(now);
  int year = today.year;
  int month = today.month - 1;
  // January gives month 0, which stands for December of the year before. The day is passed on
  // unchanged: 31 March 2023 asks for 31 February and becomes 3 March.
  if (month < 1) {
    month = 12;
    --year;
  }
  return static_cast<std::uint32_t>(epoch_of_local(year, month, today.day, 0, 0, 0));
}

std::uint32_t new_files_since(std::int64_t now, int days) {
  const LocalTime today = local_time_of(now);
  // The day may fall to zero or below: 5 March 2023 less 10 days is day -5 of March, which is 23
  // February.
  return static_cast<std::uint32_t>(epoch_of_local(today.year, today.month, today.day - days, 0, 0, 0));
}

void write_heading(ListingOutput& out, const ListingHeading& heading) {
  const std::string empty = empty_box_line();
  out.write(rule_line(box::kDoubleTopLeft, box::kDoubleRule, box::kDoubleTopRight));
  out.write(empty);
  out.write(text_box_line(heading.one_conference ? "Files Available for Download on" : "Master File Listing from"));
  out.write(empty);
  out.write(text_box_line(proper_case(heading.system_name)));
  out.write(empty);
  if (!heading.net_info.empty()) {
    out.write(text_box_line(heading.net_info));
    out.write(empty);
  }
  // "919-555-1212": the area code, then the number after its separator.
  const std::string_view phone = heading.system_phone;
  std::string number = "(";
  number.append(phone, 0, 3);
  number += ") ";
  // Skips the separator at index 3, so 919-555-1212 becomes (919) 555-1212. The size test is
  // needed because append throws when the start lies past the end of the text.
  if (phone.size() > 4) number.append(phone, 4, 8);
  out.write(text_box_line(number));
  out.write(empty);
  out.write(text_box_line("as of " + std::string(heading.date_text) + "."));
  out.write(empty);
  if (!heading.new_since.empty()) {
    out.write(text_box_line("New files since " + std::string(heading.new_since)));
    out.write(empty);
  }
  out.write(rule_line(box::kDoubleBottomLeft, box::kDoubleRule, box::kDoubleBottomRight));
  out.write("\n");
  out.write(center_80("(Files marked with '*' are less than 30 days old.)"));
  out.write("\n");
}

void write_conference_banner(ListingOutput& out, std::string_view conference_name) {
  out.write("\n");
  out.write(rule_line(box::kDoubleTopLeft, box::kDoubleRule, box::kDoubleTopRight));
  out.write(text_box_line(std::string(conference_name) + " Conference"));
  out.write(rule_line(box::kDoubleBottomLeft, box::kDoubleRule, box::kDoubleBottomRight));
}

void write_totals_box(ListingOutput& out, const std::string* conference_name, std::uint32_t files_listed,
                      std::uint16_t dirs_listed) {
  std::string text;
  // Gives "Main Conference contains 120 files in 8 directories" for a conference and "120 total
  // files in 8 directories" without one.
  if (conference_name != nullptr) text = *conference_name + " Conference contains ";
  text += std::to_string(files_listed);
  text += conference_name != nullptr ? " files in " : " total files in ";
  text += std::to_string(dirs_listed);
  text += " directories";
  out.write("\n");
  out.write(rule_line(box::kDoubleTopLeft, box::kDoubleRule, box::kDoubleTopRight));
  out.write(text_box_line(text));
  out.write(rule_line(box::kDoubleBottomLeft, box::kDoubleRule, box::kDoubleBottomRight));
  out.write("\n");
}
