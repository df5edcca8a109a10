/*
 * Shapes names, titles, dates and descriptions for the listing without changing the caller's text.
 * File names pass through one fixed form: align_file_name makes the 12-character layout, and
 * plain_file_name and normal_file_name cut it apart again by position. The case changes touch only
 * ASCII letters, so code page 437 bytes above 127 pass through unchanged.
 */
#include "listing/text_format.h"

#include <cstdio>

#include "screen/status_screen.h"

namespace {

char upper_az(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower_az(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_upper_az(char c) { return c >= 'A' && c <= 'Z'; }

// A name handed in from a record or a C-style buffer ends at its first zero byte.
std::string_view up_to_zero(std::string_view text) {
  std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string trim_trailing_blanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

// Indexed from 0 for Sunday, while kMonths is indexed by the month number less one.
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string align_file_name(std::string_view name) {
  name = up_to_zero(name);
  static constexpr std::string_view kBlankName = "        .   ";
  if (!name.empty() && name.front() == '.') return std::string(kBlankName);
  // A path separator, colon or other listed character gives the blank name rather than an error.
  if (name.find_first_of("\\/:<>|") != std::string_view::npos) return std::string(kBlankName);

  // The first dot divides the name and three characters are kept after it, so "A.TAR.GZ" becomes
  // "A       .TAR".
  std::size_t dot = name.find('.');
  std::string base(name.substr(0, dot));
  std::string ext;
  if (dot != std::string_view::npos) ext = std::string(name.substr(dot + 1, 3));

  // Pads a short base and cuts a long one, so the dot always lands at position 8.
  base.resize(8, ' ');
  bool blank_seen = false;
  bool star_seen = false;
  for (char& c : base) {
    if (c == '*') star_seen = true;
    if (c == ' ') blank_seen = true;
    if (star_seen) {
      c = '?';
    } else if (blank_seen) {
      c = ' ';
    }
  }

  ext.resize(3, ' ');
  star_seen = false;
  for (char& c : ext) {
    if (c == '*') star_seen = true;
    if (star_seen) c = '?';
  }

  std::string result = base + "." + ext;
  for (char& c : result) c = upper_az(c);
  return result;
}

std::string plain_file_name(std::string_view aligned) {
  std::string base = trim_trailing_blanks(aligned.substr(0, 8));
  // The size test keeps substr from throwing on a name shorter than nine characters.
  std::string ext = aligned.size() > 9 ? trim_trailing_blanks(aligned.substr(9, 3)) : std::string();
  if (ext.empty()) return base;
  return base + "." + ext;
}

std::string normal_file_name(std::string_view aligned) {
  std::string result = trim_trailing_blanks(aligned.substr(0, 8));
  if (aligned.size() > 8) result.append(aligned.substr(8, 4));
  return result;
}

// Capitals are made first and then lowered inside words. A character from space to slash starts a
// new word, except the apostrophe: "O'NEIL BBS" gives "O'neil Bbs". A digit doesn't use up the
// word start, so "3RD" gives "3Rd".
std::string proper_case(std::string_view text) {
  std::string result(text);
  bool word_start = true;
  for (char& c : result) {
    c = upper_az(c);
    if (word_start) {
      if (is_upper_az(c)) word_start = false;
    } else if (is_upper_az(c)) {
      c = lower_az(c);
    } else if (c >= 0x20 && c <= 0x2F && c != '\'') {
      word_start = true;
    }
  }
  return result;
}

std::string center_80(std::string_view text) { return center_in_columns(text, 80); }
std::string center_40(std::string_view text) { return center_in_columns(text, 40); }

std::string long_date_string(Platform& platform) { return long_date_of(platform.clock.now()); }

std::string long_date_of(std::int64_t time) {
  LocalTime today = local_time_of(time);
  // An out-of-range weekday or month prints as empty text instead of reading past the table.
  const char* weekday = (today.weekday >= 0 && today.weekday < 7) ? kWeekdays[today.weekday] : "";
  const char* month = (today.month >= 1 && today.month <= 12) ? kMonths[today.month - 1] : "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %s %d, %4d", weekday, month, today.day, today.year);
  return buffer;
}

std::string file_date_string(Platform& platform, const std::string& path) {
  // The cached directory listing gives the date without an open per file,
  // which matters when the listing asks for every file of a large board.
  std::int64_t modified = 0;
  // The hook may be unset; that and a failed lookup both give an empty date.
  if (!platform.files.file_modified_time || !platform.files.file_modified_time(path, &modified)) return "";
  LocalTime stamp = local_time_of(modified);
  char buffer[32];
  // 1995 shows as 95 and 2003 as 03; the second remainder keeps the result from 0 to 99 even for a
  // negative year.
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", stamp.month, stamp.day,
                ((stamp.year % 100) + 100) % 100);
  return buffer;
}

std::string strip_colour_codes(std::string_view text) {
  std::size_t end = text.find('\x1a');
  // Without a Ctrl-Z the whole text is cleaned and the append at the end adds nothing.
  if (end == std::string_view::npos) end = text.size();
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < end; ++i) {
    char c = text[i];
    if (c == '\x03') {
      // The code's digit is dropped with it, but a Ctrl-Z right after a lone
      // 0x03 is not a digit: it ends the text and stays.
      if (i + 1 < end) ++i;
      continue;
    }
    if (c == '\r') continue;
    result.push_back(c);
  }
  // The Ctrl-Z and everything after it are kept byte for byte, colour codes included.
  result.append(text.substr(end));
  return result;
}
