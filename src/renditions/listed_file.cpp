/*
 * Turns a raw directory record into a ListedFile. decode_listed_file cuts the fixed fields into
 * views, rebuilds the plain name and splits the extended text into lines. describe_listed_file
 * runs that first, then adds the date column, the new mark and, where links are wanted, the result
 * of a lookup on disk. Texts that need cleaning go into the record's own strings and the views are
 * pointed there, so decoding into the same record again replaces what earlier views showed.
 * iso_upload_date stands apart and works from the two stored upload values.
 */
#include "renditions/listed_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/text_format.h"
#include "platform/clock.h"
#include "renditions/file_lines.h"

namespace {

// A field filled to its last byte holds no zero, so the search is bounded by size and the whole
// field is then the text.
std::string_view field_view(const std::uint8_t* p, std::size_t size) {
  const void* zero = std::memchr(p, 0, size);
  return std::string_view(reinterpret_cast<const char*>(p),
                          zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p)
                                          : size);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool has(std::string_view text, char c) { return std::memchr(text.data(), c, text.size()) != nullptr; }

// The extended text as the listing takes it (up to a zero byte, trailing
// white space gone, at most 1000 characters, colour codes and carriage
// returns removed), split at its line feeds, at most `lines` lines.
void split_extended(ListedFile& file, std::string_view text, int lines) {
  file.extended_count = 0;
  if (lines <= 0 || text.empty()) return;
  if (const void* zero = std::memchr(text.data(), 0, text.size())) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  // One character stays even when it is white space. The cut at 1000 comes before the cleaning, so
  // bytes taken out later still count towards it.
  std::size_t end = text.size();
  while (end > 1 && is_space(text[end - 1])) --end;
  text = text.substr(0, std::min<std::size_t>(end, 1000));
  // Most texts end their lines in CR LF and hold nothing else to take out:
  // their lines are views of the text. Others are cleaned into a copy.
  bool plain = !has(text, 0x03);
  // A carriage return before a line feed needs no copy, since the loop below drops it from the
  // line's end. A lone one, or one left last by the cut at 1000, sends the text through the copy.
  for (std::size_t cr = text.find('\r'); plain && cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    plain = cr + 1 < text.size() && text[cr + 1] == '\n';
  }
  if (!plain) {
    file.extended_copy = strip_colour_codes(text);
    std::erase(file.extended_copy, '\r');
    text = file.extended_copy;
  }
  std::size_t at = 0;
  while (file.extended_count < static_cast<std::size_t>(lines)) {
    const char* start = text.data() + at;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', text.size() - at));
    const std::size_t length = feed != nullptr ? static_cast<std::size_t>(feed - start) : text.size() - at;
    std::string_view line(start, length);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Entries of earlier decodes are overwritten and the vector is not shrunk, so readers must
    // stop at extended_count, not at its size.
    if (file.extended.size() <= file.extended_count) file.extended.emplace_back();
    file.extended[file.extended_count++] = line;
    // The cut at 1000 can fall just behind a line feed; that feed ends its line without opening an
    // empty one. An empty line in the middle is kept.
    if (feed == nullptr || at + length + 1 == text.size()) break;
    at += length + 1;
  }
}

}  // namespace

void decode_listed_file(ListedFile& file, const std::uint8_t* entry, std::optional<std::string_view> extended,
                        int extended_lines) {
  file.aligned_name = field_view(entry + dir_entry::kFileName, dir_entry::kFileNameSize);
  // The name on disk: the base and the extension without their padding.
  const std::string_view aligned = file.aligned_name;
  // In "FOO     .ZIP" bytes 0 to 7 are the base, byte 8 is the dot and is skipped, and 9 to 11 are
  // the extension. The base shrinks from 8 to 3, giving "FOO.ZIP". The longest result, 8 + 1 + 3 =
  // 12 bytes, fits name_buffer.
  std::size_t base = std::min<std::size_t>(aligned.size(), 8);
  while (base > 0 && aligned[base - 1] == ' ') --base;
  std::size_t extension = aligned.size() > 9 ? std::min<std::size_t>(aligned.size() - 9, 3) : 0;
  while (extension > 0 && aligned[9 + extension - 1] == ' ') --extension;
  std::memcpy(file.name_buffer, aligned.data(), base);
  std::size_t length = base;
  if (extension > 0) {
    file.name_buffer[length++] = '.';
    std::memcpy(file.name_buffer + length, aligned.data() + 9, extension);
    length += extension;
  }
  // The view points into this record's own buffer, so a copied ListedFile would still refer to the
  // name in the original.
  file.name = std::string_view(file.name_buffer, length);
  file.disk_name = {};
  file.description = field_view(entry + dir_entry::kDescription, dir_entry::kDescriptionSize);
  if (has(file.description, 0x03) || has(file.description, '\r')) {
    file.description_copy = strip_colour_codes(file.description);
    file.description = file.description_copy;
  }
  file.upload_date = field_view(entry + dir_entry::kUploadDate, dir_entry::kUploadDateSize);
  file.uploader = field_view(entry + dir_entry::kUploader, dir_entry::kUploaderSize);
  file.num_bytes = read_u32le(entry + dir_entry::kNumBytes);
  file.upload_time = read_u32le(entry + dir_entry::kUploadTime);
  file.num_downloads = read_u16le(entry + dir_entry::kNumDownloads);
  file.extended_count = 0;
  if (extended) split_extended(file, *extended, extended_lines);
}

// The stored date wins. One of the wrong shape, or with its month or day out of range, falls
// through to the upload time.
std::string iso_upload_date(std::string_view upload_date, std::uint32_t upload_time) {
  if (upload_date.size() >= 8 && upload_date[2] == '/' && upload_date[5] == '/' && is_digit(upload_date[0]) &&
      is_digit(upload_date[1]) && is_digit(upload_date[3]) && is_digit(upload_date[4]) &&
      is_digit(upload_date[6]) && is_digit(upload_date[7])) {
    const int month = (upload_date[0] - '0') * 10 + (upload_date[1] - '0');
    const int day = (upload_date[3] - '0') * 10 + (upload_date[4] - '0');
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      // The tens digit of the year decides: "03/07/95" becomes "1995-03-07", "03/07/05" becomes
      // "2005-03-07".
      const bool this_century = upload_date[6] < '8';
      char text[10] = {this_century ? '2' : '1', this_century ? '0' : '9', upload_date[6], upload_date[7], '-',
                       upload_date[0], upload_date[1], '-', upload_date[3], upload_date[4]};
      // The array has no closing zero, so its size must be passed along.
      return std::string(text, sizeof text);
    }
  }
  if (upload_time == 0) return std::string();
  const LocalTime local = local_time_of(upload_time);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year % 10000, local.month % 100, local.day % 100);
  return text;
}

void describe_listed_file(ListedFile& file, const DirectoryListing& listing, int i, const FormatContext& context) {
  const ListSettings& settings = *context.settings;
  Platform& platform = *context.platform;
  const DirectoryRecord& dir = *listing.directory.dir;
  const std::uint8_t* entry = listing.entry(i);
  decode_listed_file(file, entry, listing.extended_text(i), settings.extended_lines);
  // The call fills date_buffer and its result is the length of the view.
  file.date_text = std::string_view(
      file.date_buffer, entry_date_column(platform, dir, entry, settings.use_dos_date, file.date_buffer));
  std::uint32_t uploaded = read_u32le(entry + dir_entry::kUploadTime);
  // An entry without an upload time is taken as uploaded now, which makes it new unless the cutoff
  // lies later than now.
  if (uploaded == 0) uploaded = context.now;
  file.is_new = uploaded >= context.new_file_cutoff;
  file.on_disk = false;
  file.disk_name = {};
  // Without a URL base or a lookup function the disk is not asked, so on_disk false can also mean
  // "not looked at".
  if (!settings.url_base.empty() && platform.files.name_on_disk) {
    file.path = dir.path + plain_file_name(read_text_field(entry + dir_entry::kFileName, dir_entry::kFileNameSize));
    // Only the letter case tells the two names apart, so it fits in 8.3.
    file.on_disk = platform.files.name_on_disk(file.path, &file.disk_name_copy) && file.disk_name_copy.size() <= 12;
    if (file.on_disk) file.disk_name = file.disk_name_copy;
  }
}
