#include "renditions/file_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/byte_scan.h"
#include "listing/text_format.h"

namespace {

constexpr std::size_t kDescriptionWidth = 48;
constexpr std::size_t kExtendedTextLimit = 1000;
constexpr std::string_view kIndent = "                             | ";  // 29 blanks
constexpr char kBlanks[17] = "                ";
// kIndent and one byte more, for a copy of a whole 32.
constexpr std::size_t kIndentRoom = 32;
constexpr char kIndentBytes[kIndentRoom + 1] = "                             | ";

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

// The date column from the 9-byte upload date field. The board writes
// MM/DD/YY and a zero, which shows as itself with dashes once its numbers
// are in range; anything else goes the general way.
std::size_t upload_date_column(const std::uint8_t* field, char* out) {
  // Six digits around two slashes, tested on the word at once: a digit
  // keeps its high half 3 when 6 is added to it.
  static constexpr std::uint8_t kDigitBytes[8] = {0xF0, 0xF0, 0, 0xF0, 0xF0, 0, 0xF0, 0xF0};
  static constexpr std::uint8_t kSlashBytes[8] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
  const std::uint64_t digit_high = byte_scan::load_word(kDigitBytes);
  const std::uint64_t slash_mask = byte_scan::load_word(kSlashBytes);
  const std::uint64_t word = byte_scan::load_word(field);
  const std::uint64_t threes = byte_scan::kOnes * 0x30 & digit_high;
  if (field[8] == 0 && (word & slash_mask) == (byte_scan::kOnes * '/' & slash_mask) &&
      (word & digit_high) == threes && ((word + byte_scan::kOnes * 6) & digit_high) == threes) {
    const int month = (field[0] - '0') * 10 + (field[1] - '0');
    const int day = (field[3] - '0') * 10 + (field[4] - '0');
    const bool year_set = field[6] != '0' || field[7] != '0';
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year_set) {
      std::memcpy(out, field, 8);
      out[2] = '-';
      out[5] = '-';
      return 8;
    }
  }
  return format_upload_date(field_view(field, dir_entry::kUploadDateSize), out);
}

// The length of the 59-byte description field, and true when no colour
// code, carriage return or line feed comes before its end. Reads eight bytes at a
// time: the last word runs into the upload date, inside the entry. Most
// words hold no control character at all, and one test passes them.
bool plain_description(const std::uint8_t* field, std::size_t& length) {
  constexpr std::size_t kSize = dir_entry::kDescriptionSize;
  bool plain = true;
  for (std::size_t at = 0; at < kSize; at += 8) {
    const std::uint64_t word = byte_scan::load_word(field + at);
    const std::size_t in_field = std::min<std::size_t>(8, kSize - at);
    if (byte_scan::keep_first_bytes(byte_scan::below_flags(word, '\r' + 1), in_field) == 0) continue;
    const std::uint64_t zeros = byte_scan::keep_first_bytes(byte_scan::zero_flags(word), in_field);
    const std::size_t text_bytes = zeros != 0 ? byte_scan::first_flagged(zeros) : in_field;
    const std::uint64_t marks = byte_scan::equal_flags(word, 0x03) | byte_scan::equal_flags(word, '\r') |
                                byte_scan::equal_flags(word, '\n');
    if (byte_scan::keep_first_bytes(marks, text_bytes) != 0) plain = false;
    if (zeros != 0) {
      length = at + text_bytes;
      return plain;
    }
  }
  length = kSize;
  return plain;
}

// The file's DOS date when the settings ask for it and the directory is not
// on a CD-ROM; empty when it is not asked for or cannot be had.
std::string dos_date_text(Platform& platform, const DirectoryRecord& dir, std::string_view aligned_name,
                          bool use_dos_date) {
  if (!use_dos_date || dir.on_cdrom()) return std::string();
  return file_date_string(platform, dir.path + plain_file_name(aligned_name));
}

// True when one of the first n bytes of the line is a line feed. The line
// buffer has room for whole words past n.
bool holds_line_feed(const char* line, std::size_t n) {
  for (std::size_t at = 0; at < n; at += 8) {
    const std::uint64_t flags = byte_scan::equal_flags(byte_scan::load_word(line + at), '\n');
    if (byte_scan::keep_first_bytes(flags, std::min<std::size_t>(8, n - at)) != 0) return true;
  }
  return false;
}

// True when the name field's first `length` bytes hold a line feed. Reads
// two words: the name field lies at the entry's start, well inside it.
bool name_holds_line_feed(const std::uint8_t* name, std::size_t length) {
  const std::uint64_t low = byte_scan::equal_flags(byte_scan::load_word(name), '\n');
  const std::uint64_t high = byte_scan::equal_flags(byte_scan::load_word(name + 8), '\n');
  return byte_scan::keep_first_bytes(low, std::min<std::size_t>(length, 8)) != 0 ||
         (length > 8 && byte_scan::keep_first_bytes(high, length - 8) != 0);
}

// Appends the n bytes of a file line and its line end. A line feed that a
// board text brought in (a name or a description may hold any byte) goes
// out as a DOS text stream writes it; `plain` says the texts were seen to
// hold none, so the line need not be searched (read back at once, the
// bytes just stored into it would stall the loads).
void end_file_line(std::string& out, char* line, std::size_t n, LineEnd end, bool plain) {
  if (end == LineEnd::lf) {
    line[n++] = '\n';
    out.append(line, n);
  } else if (plain || !holds_line_feed(line, n)) {
    line[n++] = '\r';
    line[n++] = '\n';
    out.append(line, n);
  } else {
    append_dos_lines(out, std::string_view(line, n));
    out += "\r\n";
  }
}

}  // namespace

std::size_t entry_date_column(Platform& platform, const DirectoryRecord& dir, const std::uint8_t* entry,
                              bool use_dos_date, char* out) {
  if (use_dos_date) {
    const std::uint8_t* name = entry + dir_entry::kFileName;
    const std::string dos_date = dos_date_text(
        platform, dir,
        std::string_view(reinterpret_cast<const char*>(name), byte_scan::field_length(name, dir_entry::kFileNameSize)),
        true);
    if (!dos_date.empty() && dos_date.size() <= 8) {
      std::memcpy(out, dos_date.data(), dos_date.size());
      return dos_date.size();
    }
  }
  return upload_date_column(entry + dir_entry::kUploadDate, out);
}

std::string upload_date_text(std::string_view upload_date) {
  char text[8];
  return std::string(text, format_upload_date(upload_date, text));
}

std::string entry_date_text(Platform& platform, const DirectoryRecord& dir, std::string_view aligned_name,
                            std::string_view upload_date, bool use_dos_date) {
  std::string dos_date = dos_date_text(platform, dir, aligned_name, use_dos_date);
  return dos_date.empty() ? upload_date_text(upload_date) : dos_date;
}

void append_dos_lines(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    if (lf == nullptr) {
      out.append(text);
      return;
    }
    out.append(text.data(), static_cast<std::size_t>(lf - text.data()));
    out += "\r\n";
    text.remove_prefix(static_cast<std::size_t>(lf - text.data()) + 1);
  }
}

namespace {

// The file line with the DOS date given (empty: the upload date).
void append_line_with_date(std::string& out, const std::uint8_t* entry, std::string_view dos_date, std::uint32_t now,
                           std::uint32_t new_file_cutoff, LineEnd end) {
  // Built in a local buffer and appended once: this runs for every file of
  // the board. The widest line is 12 + 1 + 11 + 2 + 8 + 2 + 48 + 1 bytes.
  // The fields are read in fixed-size pieces that may run past a field's
  // text into the next field; every piece lies inside the 144-byte entry.
  char line[128];
  std::uint32_t uploaded = read_u32le(entry + dir_entry::kUploadTime);
  if (uploaded == 0) uploaded = now;

  // Name: the base without its padding, then the four characters from position 8.
  const std::uint8_t* name = entry + dir_entry::kFileName;
  const std::size_t name_length = byte_scan::field_length(name, dir_entry::kFileNameSize);
  std::size_t base = std::min<std::size_t>(name_length, 8);
  while (base > 0 && name[base - 1] == ' ') --base;
  std::memcpy(line, name, 8);
  std::memcpy(line + base, name + 8, 4);
  std::size_t n = base + (name_length > 8 ? std::min<std::size_t>(name_length - 8, 4) : 0);
  std::memcpy(line + n, kBlanks, 16);  // the name padded to 12, and the blank after it
  n = 13;

  // The size in K, right-aligned in 6 columns (wider when longer). The
  // usual six are built in a word and stored at once: digits stored one by
  // one and read back as a piece would wait on every store.
  std::uint32_t k = size_in_k(read_u32le(entry + dir_entry::kNumBytes));
  if (k < 100000) {
    std::uint64_t column = byte_scan::right_aligned_decimal(k, 5);
    column ^= std::uint64_t{' ' ^ 'K'} << 40;  // byte 5
    byte_scan::store_word(line + n, column);  // its last two blanks are written over next
    n += 6;
  } else {
    char size[16];
    char* size_end = std::to_chars(size, size + sizeof size - 1, k).ptr;
    *size_end++ = 'K';
    const auto size_length = static_cast<std::size_t>(size_end - size);
    std::memcpy(line + n, size, size_length);
    n += size_length;
  }
  line[n++] = uploaded >= new_file_cutoff ? '*' : ' ';
  line[n++] = ' ';

  if (!dos_date.empty() && dos_date.size() <= 8) {
    std::memcpy(line + n, dos_date.data(), dos_date.size());
    n += dos_date.size();
  } else {
    n += upload_date_column(entry + dir_entry::kUploadDate, line + n);
  }
  line[n++] = ' ';
  line[n++] = ' ';

  // The description without colour codes, cut to 48; most have none, and
  // are copied straight.
  const std::uint8_t* description = entry + dir_entry::kDescription;
  std::size_t description_length = 0;
  const bool plain = plain_description(description, description_length) && !name_holds_line_feed(name, name_length);
  if (plain) {
    std::memcpy(line + n, description, kDescriptionWidth);
    n += std::min(description_length, kDescriptionWidth);
  } else {
    const std::string_view text(reinterpret_cast<const char*>(description), description_length);
    const std::string stripped = strip_colour_codes(text);
    const std::size_t kept = std::min(stripped.size(), kDescriptionWidth);
    std::memcpy(line + n, stripped.data(), kept);
    n += kept;
  }
  end_file_line(out, line, n, end, plain);
}

}  // namespace

void append_file_line(std::string& out, Platform& platform, const DirectoryRecord& dir,
                      const std::uint8_t* entry, bool use_dos_date, std::uint32_t new_file_cutoff, LineEnd end) {
  // The clock only for an upload time of 0.
  const std::uint32_t now =
      read_u32le(entry + dir_entry::kUploadTime) == 0 ? static_cast<std::uint32_t>(platform.clock.now()) : 0;
  append_file_line_at(out, platform, dir, entry, use_dos_date, now, new_file_cutoff, end);
}

void append_file_line_at(std::string& out, Platform& platform, const DirectoryRecord& dir, const std::uint8_t* entry,
                         bool use_dos_date, std::uint32_t now, std::uint32_t new_file_cutoff, LineEnd end) {
  if (!use_dos_date) {
    append_line_with_date(out, entry, {}, now, new_file_cutoff, end);
    return;
  }
  const std::uint8_t* name = entry + dir_entry::kFileName;
  const std::string dos_date = dos_date_text(
      platform, dir,
      std::string_view(reinterpret_cast<const char*>(name), byte_scan::field_length(name, dir_entry::kFileNameSize)),
      true);
  append_line_with_date(out, entry, dos_date, now, new_file_cutoff, end);
}

std::size_t extended_lines_room(std::size_t text_bytes, int extended_lines) {
  if (extended_lines <= 0 || text_bytes == 0) return 0;
  // Each line is the indent, at most 49 bytes of the text and CR LF; the
  // bytes shown come from the text.
  const auto lines = static_cast<std::size_t>(extended_lines);
  const std::size_t per_line = kIndent.size() + 2;
  return std::min(lines * (per_line + 49), std::min(text_bytes, kExtendedTextLimit) + lines * per_line);
}

void append_extended_lines(std::string& out, std::string_view text, int extended_lines, LineEnd line_ends) {
  if (extended_lines <= 0 || text.empty()) return;
  // The board treats the text as ending at a zero byte.
  if (const void* zero = std::memchr(text.data(), 0, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  std::size_t end = text.size();
  while (end > 1 && is_c_space(text[end - 1])) --end;
  end = std::min(end, kExtendedTextLimit);
  // Carriage returns are skipped below, so only colour codes need the copy.
  text = text.substr(0, end);
  const bool coloured = std::memchr(text.data(), '\x03', text.size()) != nullptr;
  const std::string stripped = coloured ? strip_colour_codes(text) : std::string();
  const std::string_view clean = coloured ? std::string_view(stripped) : text;

  // 49 characters of the first text line, 48 of every later one; the rest
  // of a text line is dropped. Carriage returns do not count.
  std::size_t limit = 49;
  int lines = 0;
  std::size_t at = 0;
  // The indent, then room for a whole line piece of 64 bytes: a line with
  // that much text after its start is copied in one fixed-size move.
  char kept[kIndentRoom + 64];
  std::memcpy(kept, kIndentBytes, kIndentRoom);
  while (at < clean.size()) {
    const char* start = clean.data() + at;
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', clean.size() - at));
    const std::size_t length = line_feed != nullptr ? static_cast<std::size_t>(line_feed - start) : clean.size() - at;
    // Most lines end in the carriage return before the line feed and have
    // no other; the shown part is then a plain cut of the line.
    std::size_t visible = length;
    if (visible > 0 && start[visible - 1] == '\r') --visible;
    std::size_t count = std::min(visible, limit);
    char* shown = kept + kIndent.size();
    if (std::memchr(start, '\r', count) == nullptr) {
      if (clean.size() - at >= 64) {
        std::memcpy(shown, start, 64);
      } else {
        std::memcpy(shown, start, count);
      }
    } else {
      count = 0;
      for (std::size_t i = 0; i < length && count < limit; ++i) {
        if (start[i] != '\r') shown[count++] = start[i];
      }
    }
    if (line_feed == nullptr && count == 0) break;  // only carriage returns were left
    // The text's own line feeds end its lines, so none is left inside one.
    std::size_t line_end = count;
    if (line_ends == LineEnd::crlf) shown[line_end++] = '\r';
    shown[line_end++] = '\n';
    out.append(kept, kIndent.size() + line_end);
    if (line_feed == nullptr || ++lines >= extended_lines) break;
    at += length + 1;
    limit = 48;
  }
}
