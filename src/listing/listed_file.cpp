/*
 * Turns a raw directory entry and its optional extended text into the strings and numbers of a
 * ListedFile, and writes upload dates in ISO form. decode_listed_file copies the fixed-size fields
 * out of the record, then hands any extended text to split_extended. One ListedFile can serve many
 * entries: its strings are assigned in place, and extended_count, not the vector's size, tells
 * which lines belong to the current one. iso_upload_date stands apart and needs only the stored
 * date and time.
 */
#include "listing/listed_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/text_format.h"
#include "platform/clock.h"

namespace {

// A field ends at its first zero byte; one that fills all `size` bytes has no terminator and is
// taken whole.
void assign_field(std::string& out, const std::uint8_t* p, std::size_t size) {
  const void* zero = std::memchr(p, 0, size);
  out.assign(reinterpret_cast<const char*>(p),
             zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : size);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool needs_strip(std::string_view text) {
  return std::memchr(text.data(), 0x03, text.size()) != nullptr || std::memchr(text.data(), '\r', text.size()) != nullptr;
}

// The extended text as the listing takes it (up to a zero byte, trailing
// white space gone, at most 1000 characters, colour codes and carriage
// returns removed), split at its line feeds, at most `lines` lines.
void split_extended(ListedFile& file, std::string_view text, int lines) {
  file.extended_count = 0;
  if (lines <= 0 || text.empty()) return;
  if (const void* zero = std::memchr(text.data(), 0, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  // Stops at one character, so a text of nothing but white space still yields a line.
  std::size_t end = text.size();
  while (end > 1 && is_space(text[end - 1])) --end;
  // The cut follows the trim but precedes the stripping, so colour codes count towards the 1000.
  text = text.substr(0, std::min<std::size_t>(end, 1000));
  // Carriage returns go line by line below; only colour codes need a copy first.
  std::string stripped;
  if (std::memchr(text.data(), 0x03, text.size()) != nullptr) {
    // `text` views `stripped` from here on, so `stripped` must outlive the loop.
    stripped = strip_colour_codes(text);
    text = stripped;
  }
  std::size_t at = 0;
  while (file.extended_count < static_cast<std::size_t>(lines)) {
    const auto* start = text.data() + at;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', text.size() - at));
    const std::size_t length = feed != nullptr ? static_cast<std::size_t>(feed - start) : text.size() - at;
    // Strings left from earlier files are overwritten first; the vector grows only when they run
    // out.
    if (file.extended.size() <= file.extended_count) file.extended.emplace_back();
    std::string& line = file.extended[file.extended_count++];
    line.assign(start, length);
    if (std::memchr(start, '\r', length) != nullptr) std::erase(line, '\r');
    // A line feed at the very end opens no further line: "\n" alone gives one empty line, not two.
    if (feed == nullptr || at + length + 1 == text.size()) break;
    at += length + 1;
  }
}

}  // namespace

void decode_listed_file(ListedFile& file, const std::uint8_t* entry, std::optional<std::string_view> extended,
                        int extended_lines) {
  const std::uint8_t* name = entry + dir_entry::kFileName;
  assign_field(file.aligned_name, name, dir_entry::kFileNameSize);
  // The name on disk: the base and the extension without their padding.
  std::size_t base = std::min<std::size_t>(file.aligned_name.size(), 8);
  while (base > 0 && file.aligned_name[base - 1] == ' ') --base;
  file.name.assign(file.aligned_name, 0, base);
  // Position 8 is the dot's, so the extension starts at 9: "FOO     .ZIP" gives "FOO" and "ZIP". A
  // blank extension adds no dot.
  if (file.aligned_name.size() > 9) {
    std::size_t extension = std::min<std::size_t>(file.aligned_name.size() - 9, 3);
    while (extension > 0 && file.aligned_name[9 + extension - 1] == ' ') --extension;
    if (extension > 0) file.name.append(".").append(file.aligned_name, 9, extension);
  }
  assign_field(file.description, entry + dir_entry::kDescription, dir_entry::kDescriptionSize);
  if (needs_strip(file.description)) file.description = strip_colour_codes(file.description);
  assign_field(file.upload_date, entry + dir_entry::kUploadDate, dir_entry::kUploadDateSize);
  assign_field(file.uploader, entry + dir_entry::kUploader, dir_entry::kUploaderSize);
  file.num_bytes = read_u32le(entry + dir_entry::kNumBytes);
  file.upload_time = read_u32le(entry + dir_entry::kUploadTime);
  file.num_downloads = read_u16le(entry + dir_entry::kNumDownloads);
  // Without this, an entry with no extended text would keep the previous file's lines.
  file.extended_count = 0;
  if (extended) split_extended(file, *extended, extended_lines);
}

std::string iso_upload_date(std::string_view upload_date, std::uint32_t upload_time) {
  // The length test must come first, as it guards the indexing after it.
  if (upload_date.size() >= 8 && upload_date[2] == '/' && upload_date[5] == '/' && is_digit(upload_date[0]) &&
      is_digit(upload_date[1]) && is_digit(upload_date[3]) && is_digit(upload_date[4]) &&
      is_digit(upload_date[6]) && is_digit(upload_date[7])) {
    const int month = (upload_date[0] - '0') * 10 + (upload_date[1] - '0');
    const int day = (upload_date[3] - '0') * 10 + (upload_date[4] - '0');
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      // The tens digit decides: 79 becomes 2079, 80 becomes 1980.
      const bool this_century = upload_date[6] < '8';
      // The array has no terminating zero, so its size is passed along.
      char text[10] = {this_century ? '2' : '1', this_century ? '0' : '9', upload_date[6], upload_date[7], '-',
                       upload_date[0], upload_date[1], '-', upload_date[3], upload_date[4]};
      return std::string(text, sizeof text);
    }
  }
  if (upload_time == 0) return std::string();
  const LocalTime local = local_time_of(upload_time);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year % 10000, local.month % 100, local.day % 100);
  return text;
}
