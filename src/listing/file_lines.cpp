#include "listing/file_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/text_format.h"

namespace {

constexpr std::size_t kDescriptionWidth = 48;
constexpr std::size_t kExtendedTextLimit = 1000;
constexpr std::string_view kIndent = "                             | ";  // 29 blanks

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_c_digit(char c) { return c >= '0' && c <= '9'; }
bool is_c_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One "%02d" conversion as the C library reads it: white space skipped,
// then at most two characters of an optional sign and digits.
bool scan_two_digit_number(std::string_view text, std::size_t& at, int& value) {
  while (at < text.size() && is_c_space(text[at])) ++at;
  std::size_t width = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
    ++width;
  }
  int digits = 0;
  int number = 0;
  while (at < text.size() && width < 2 && is_c_digit(text[at])) {
    number = number * 10 + (text[at] - '0');
    ++at;
    ++width;
    ++digits;
  }
  if (digits == 0) return false;
  value = negative ? -number : number;
  return true;
}

// A text field of a record as a view: up to its zero byte or its end.
std::string_view field_view(const std::uint8_t* p, std::size_t field_size) {
  const auto* text = reinterpret_cast<const char*>(p);
  const void* zero = std::memchr(text, 0, field_size);
  return std::string_view(text, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                                                : field_size);
}

// The upload date MM/DD/YY as MM-DD-YY, or "UNKNOWN " when it does not read
// as three numbers in range; 8 bytes into out.
std::size_t format_upload_date(std::string_view upload_date, char* out) {
  int month = 0;
  int day = 0;
  int year = 0;
  std::size_t at = 0;
  const auto two_digits = [&](std::size_t i) {
    return is_c_digit(upload_date[i]) && is_c_digit(upload_date[i + 1]);
  };
  if (upload_date.size() == 8 && upload_date[2] == '/' && upload_date[5] == '/' && two_digits(0) &&
      two_digits(3) && two_digits(6)) {
    // The form the board writes, read without the general scan.
    month = (upload_date[0] - '0') * 10 + (upload_date[1] - '0');
    day = (upload_date[3] - '0') * 10 + (upload_date[4] - '0');
    year = (upload_date[6] - '0') * 10 + (upload_date[7] - '0');
  } else if (!(!upload_date.empty() && !is_c_letter(upload_date.front()) &&
               scan_two_digit_number(upload_date, at, month) && at < upload_date.size() &&
               upload_date[at++] == '/' && scan_two_digit_number(upload_date, at, day) &&
               at < upload_date.size() && upload_date[at++] == '/' &&
               scan_two_digit_number(upload_date, at, year))) {
    month = 0;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1) {
    std::memcpy(out, "UNKNOWN ", 8);
    return 8;
  }
  const int parts[3] = {month, day, year};
  for (int i = 0; i < 3; ++i) {
    out[i * 3] = static_cast<char>('0' + parts[i] / 10);
    out[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
    if (i < 2) out[i * 3 + 2] = '-';
  }
  return 8;
}

}  // namespace

std::string upload_date_text(std::string_view upload_date) {
  char text[8];
  return std::string(text, format_upload_date(upload_date, text));
}

std::string entry_date_text(Platform& platform, const DirectoryRecord& dir, std::string_view aligned_name,
                            std::string_view upload_date, bool use_dos_date) {
  if (use_dos_date && !dir.on_cdrom()) {
    std::string dos_date = file_date_string(platform, dir.path + plain_file_name(aligned_name));
    if (!dos_date.empty()) return dos_date;
  }
  return upload_date_text(upload_date);
}

void append_file_line(std::string& out, Platform& platform, const DirectoryRecord& dir,
                      const std::uint8_t* entry, bool use_dos_date, std::uint32_t new_file_cutoff) {
  // Built in a local buffer and appended once: this runs for every file of
  // the board. The widest line is 12 + 1 + 11 + 2 + 8 + 2 + 48 + 1 bytes.
  char line[128];
  std::size_t n = 0;
  const std::string_view aligned = field_view(entry + dir_entry::kFileName, dir_entry::kFileNameSize);
  std::uint32_t uploaded = read_u32le(entry + dir_entry::kUploadTime);
  if (uploaded == 0) uploaded = static_cast<std::uint32_t>(platform.clock.now());

  // Name: the base without its padding, then the four characters from position 8.
  std::size_t base = std::min<std::size_t>(aligned.size(), 8);
  while (base > 0 && aligned[base - 1] == ' ') --base;
  std::memcpy(line, aligned.data(), base);
  n = base;
  if (aligned.size() > 8) {
    const std::size_t tail = std::min<std::size_t>(aligned.size() - 8, 4);
    std::memcpy(line + n, aligned.data() + 8, tail);
    n += tail;
  }
  while (n < 12) line[n++] = ' ';
  line[n++] = ' ';

  char size[16];
  char* size_end = std::to_chars(size, size + sizeof size - 1, size_in_k(read_u32le(entry + dir_entry::kNumBytes))).ptr;
  *size_end++ = 'K';
  const auto size_length = static_cast<std::size_t>(size_end - size);
  for (std::size_t pad = size_length; pad < 6; ++pad) line[n++] = ' ';
  std::memcpy(line + n, size, size_length);
  n += size_length;
  line[n++] = uploaded >= new_file_cutoff ? '*' : ' ';
  line[n++] = ' ';

  bool dated = false;
  if (use_dos_date && !dir.on_cdrom()) {
    const std::string dos_date = file_date_string(platform, dir.path + plain_file_name(aligned));
    if (!dos_date.empty() && dos_date.size() <= 8) {
      std::memcpy(line + n, dos_date.data(), dos_date.size());
      n += dos_date.size();
      dated = true;
    }
  }
  if (!dated) n += format_upload_date(field_view(entry + dir_entry::kUploadDate, dir_entry::kUploadDateSize), line + n);
  line[n++] = ' ';
  line[n++] = ' ';

  // The description without colour codes, cut to 48; most have none, and
  // are copied straight.
  const std::string_view description = field_view(entry + dir_entry::kDescription, dir_entry::kDescriptionSize);
  const bool plain = std::memchr(description.data(), '\x03', description.size()) == nullptr &&
                     std::memchr(description.data(), '\r', description.size()) == nullptr;
  if (plain) {
    const std::size_t taken = std::min(description.size(), kDescriptionWidth);
    std::memcpy(line + n, description.data(), taken);
    n += taken;
    line[n++] = '\n';
    out.append(line, n);
    return;
  }
  out.append(line, n);
  out.append(std::string_view(strip_colour_codes(description)).substr(0, kDescriptionWidth));
  out += '\n';
}

void append_extended_lines(std::string& out, std::string_view text, int extended_lines) {
  if (extended_lines <= 0) return;
  // The board treats the text as ending at a zero byte.
  text = text.substr(0, text.find('\0'));
  std::size_t end = text.size();
  while (end > 1 && is_c_space(text[end - 1])) --end;
  end = std::min(end, kExtendedTextLimit);
  // Carriage returns are skipped below, so only colour codes need the copy.
  text = text.substr(0, end);
  const bool coloured = text.find('\x03') != std::string_view::npos;
  const std::string stripped = coloured ? strip_colour_codes(text) : std::string();
  const std::string_view clean = coloured ? std::string_view(stripped) : text;

  // 49 characters of the first text line, 48 of every later one; the rest
  // of a text line is dropped. Carriage returns do not count.
  std::size_t limit = 49;
  int lines = 0;
  std::size_t at = 0;
  while (at < clean.size()) {
    const std::size_t line_feed = clean.find('\n', at);
    const std::string_view line = clean.substr(at, line_feed == std::string_view::npos ? std::string_view::npos
                                                                                        : line_feed - at);
    char kept[64];
    std::size_t count = 0;
    std::string_view shown;
    if (line.find('\r') >= line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0)) {
      // No carriage return but perhaps the one before the line feed.
      shown = line.substr(0, line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0));
      shown = shown.substr(0, limit);
    } else {
      for (char c : line) {
        if (c == '\r') continue;
        if (count == limit) break;
        kept[count++] = c;
      }
      shown = std::string_view(kept, count);
    }
    if (line_feed == std::string_view::npos && shown.empty()) break;  // only carriage returns were left
    out.append(kIndent);
    out.append(shown);
    out += '\n';
    if (line_feed == std::string_view::npos || ++lines >= extended_lines) break;
    at = line_feed + 1;
    limit = 48;
  }
}

