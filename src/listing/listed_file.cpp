#include "listing/listed_file.h"

#include <cstdio>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/file_lines.h"
#include "listing/text_format.h"
#include "platform/clock.h"

namespace {

void assign_field(std::string& out, const std::uint8_t* p, std::size_t size) {
  const void* zero = std::memchr(p, 0, size);
  out.assign(reinterpret_cast<const char*>(p),
             zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) : size);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The extended text as the listing takes it (up to a zero byte, trailing
// white space gone, at most 1000 characters, colour codes and carriage
// returns removed), split at its line feeds, at most `lines` lines.
void split_extended(ListedFile& file, std::string_view text, int lines) {
  file.extended_count = 0;
  if (lines <= 0 || text.empty()) return;
  if (const void* zero = std::memchr(text.data(), 0, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  std::size_t end = text.size();
  while (end > 1 && is_space(text[end - 1])) --end;
  text = text.substr(0, std::min<std::size_t>(end, 1000));
  std::string clean = strip_colour_codes(text);
  std::size_t at = 0;
  while (at <= clean.size() && file.extended_count < static_cast<std::size_t>(lines)) {
    const std::size_t feed = clean.find('\n', at);
    const std::size_t stop = feed == std::string::npos ? clean.size() : feed;
    if (file.extended.size() <= file.extended_count) file.extended.emplace_back();
    file.extended[file.extended_count++].assign(clean, at, stop - at);
    if (feed == std::string::npos) break;
    at = feed + 1;
    if (at == clean.size()) break;
  }
}

}  // namespace

void decode_listed_file(ListedFile& file, Platform& platform, const DirectoryRecord& dir,
                        const std::uint8_t* entry, std::optional<std::string_view> extended, int extended_lines,
                        bool use_dos_date, std::uint32_t new_file_cutoff) {
  assign_field(file.aligned_name, entry + dir_entry::kFileName, dir_entry::kFileNameSize);
  file.name = normal_file_name(file.aligned_name);
  assign_field(file.description, entry + dir_entry::kDescription, dir_entry::kDescriptionSize);
  if (file.description.find_first_of("\x03\r") != std::string::npos) {
    file.description = strip_colour_codes(file.description);
  }
  assign_field(file.upload_date, entry + dir_entry::kUploadDate, dir_entry::kUploadDateSize);
  file.date_text = entry_date_text(platform, dir, file.aligned_name, file.upload_date, use_dos_date);
  assign_field(file.uploader, entry + dir_entry::kUploader, dir_entry::kUploaderSize);
  file.num_bytes = read_u32le(entry + dir_entry::kNumBytes);
  file.upload_time = read_u32le(entry + dir_entry::kUploadTime);
  file.num_downloads = read_u16le(entry + dir_entry::kNumDownloads);
  const std::uint32_t uploaded =
      file.upload_time != 0 ? file.upload_time : static_cast<std::uint32_t>(platform.clock.now());
  file.is_new = uploaded >= new_file_cutoff;
  file.extended_count = 0;
  if (extended) split_extended(file, *extended, extended_lines);
}

std::string iso_upload_date(std::string_view upload_date, std::uint32_t upload_time) {
  char text[16];
  if (upload_date.size() >= 8 && upload_date[2] == '/' && upload_date[5] == '/' && is_digit(upload_date[0]) &&
      is_digit(upload_date[1]) && is_digit(upload_date[3]) && is_digit(upload_date[4]) &&
      is_digit(upload_date[6]) && is_digit(upload_date[7])) {
    const int month = (upload_date[0] - '0') * 10 + (upload_date[1] - '0');
    const int day = (upload_date[3] - '0') * 10 + (upload_date[4] - '0');
    const int year = (upload_date[6] - '0') * 10 + (upload_date[7] - '0');
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year < 80 ? 2000 + year : 1900 + year, month, day);
      return text;
    }
  }
  if (upload_time == 0) return std::string();
  const LocalTime local = local_time_of(upload_time);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year % 10000, local.month, local.day);
  return text;
}
