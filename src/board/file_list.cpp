/*
 * Turns the 144-byte records of a NAME.DIR into FileEntry values and back, and builds the whole
 * new content of the file when an upload is published. Everything here works on bytes in memory;
 * reading, locking and writing the file are left to the caller. dir_file_with_upload ties the rest
 * together: it settles the header, asks dir_file_entry_count how many old records count, drops
 * those that names_match finds, and puts the encoded entry first.
 */
#include "board/file_list.h"

#include <algorithm>
#include <vector>

#include "board/record_io.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;

std::array<std::uint8_t, kRecord> marked_header(std::uint32_t updated_time, std::uint16_t count) {
  std::array<std::uint8_t, kRecord> header{};
  write_text_field(header.data() + dir_entry::kMarker, dir_entry::kMarkerSize, dir_entry::kMarkerText);
  write_u32le(header.data() + dir_entry::kUpdatedTime, updated_time);
  // The count fills 32 bits although only the low 16 are read back, so the upper half is written
  // as zero.
  write_u32le(header.data() + dir_entry::kEntryCount, count);
  return header;
}

}  // namespace

FileEntry decode_file_entry(const std::uint8_t* record) {
  FileEntry entry;
  // The caller must supply a full record. Keeping all its bytes lets encode_file_entry restore
  // those that no named field covers.
  std::copy(record, record + kRecord, entry.raw.begin());
  entry.file_name = read_text_field(record + dir_entry::kFileName, dir_entry::kFileNameSize);
  entry.description = read_text_field(record + dir_entry::kDescription, dir_entry::kDescriptionSize);
  entry.upload_date = read_text_field(record + dir_entry::kUploadDate, dir_entry::kUploadDateSize);
  entry.uploader = read_text_field(record + dir_entry::kUploader, dir_entry::kUploaderSize);
  entry.num_downloads = read_u16le(record + dir_entry::kNumDownloads);
  entry.owner_user = read_u16le(record + dir_entry::kOwnerUser);
  entry.flags = read_u16le(record + dir_entry::kFlags);
  entry.upload_time = read_u32le(record + dir_entry::kUploadTime);
  entry.num_bytes = read_u32le(record + dir_entry::kNumBytes);
  return entry;
}

void encode_file_entry(const FileEntry& entry, std::uint8_t* record) {
  // The raw bytes go first and the fields over them; the other way round, old values would
  // overwrite changed ones.
  std::copy(entry.raw.begin(), entry.raw.end(), record);
  write_text_field(record + dir_entry::kFileName, dir_entry::kFileNameSize, entry.file_name);
  write_text_field(record + dir_entry::kDescription, dir_entry::kDescriptionSize, entry.description);
  write_text_field(record + dir_entry::kUploadDate, dir_entry::kUploadDateSize, entry.upload_date);
  write_text_field(record + dir_entry::kUploader, dir_entry::kUploaderSize, entry.uploader);
  write_u16le(record + dir_entry::kNumDownloads, entry.num_downloads);
  write_u16le(record + dir_entry::kOwnerUser, entry.owner_user);
  write_u16le(record + dir_entry::kFlags, entry.flags);
  write_u32le(record + dir_entry::kUploadTime, entry.upload_time);
  write_u32le(record + dir_entry::kNumBytes, entry.num_bytes);
}

int header_entry_count(const std::uint8_t* header) {
  // Read as signed, so 0xFFFF is -1 and gives 0 entries.
  const std::int16_t count = read_i16le(header + dir_entry::kEntryCount);
  return count < 0 ? 0 : count;
}

int dir_file_entry_count(const BoardLayout& layout, const std::uint8_t* header, std::int64_t file_length) {
  // One record is taken off for the header: 500 bytes hold 3 whole records, so 2 entries, and the
  // last 68 bytes are ignored. An empty file gives -1, hence 0.
  const std::int64_t whole = file_length / static_cast<std::int64_t>(kRecord) - 1;
  if (whole <= 0) return 0;
  const std::int64_t counted = layout.count_from_length ? whole : std::min<std::int64_t>(header_entry_count(header), whole);
  return static_cast<int>(std::min<std::int64_t>(counted, INT32_MAX));
}

// Case counts, and a position past the end reads as a zero byte, so an unpadded name does not
// match its blank-padded form.
bool names_match(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < 12; ++i) {
    const char ca = i < a.size() ? a[i] : '\0';
    const char cb = i < b.size() ? b[i] : '\0';
    if (ca != cb && ca != '?' && cb != '?') return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> dir_file_with_upload(const BoardLayout& layout,
                                                              const std::vector<std::uint8_t>& old,
                                                              const FileEntry& entry, std::uint32_t time) {
  std::array<std::uint8_t, kRecord> header = marked_header(time, 0);
  int count = 0;
  if (old.size() >= kRecord) {
    std::copy(old.begin(), old.begin() + kRecord, header.begin());
    if (read_text_field(header.data() + dir_entry::kMarker, dir_entry::kMarkerSize) != dir_entry::kMarkerText) {
      // The old count is carried into the new header because dir_file_entry_count may read it just
      // below.
      header = marked_header(time, read_u16le(header.data() + dir_entry::kEntryCount));
    }
    count = dir_file_entry_count(layout, header.data(), static_cast<std::int64_t>(old.size()));
  }
  // Slot 0 waits for the header, which is copied in once the count is known; slot 1 takes the new
  // entry.
  std::vector<std::uint8_t> updated(kRecord * 2);
  updated.reserve(kRecord * (static_cast<std::size_t>(count) + 2));
  encode_file_entry(entry, updated.data() + kRecord);
  int kept = 0;
  // Record 0 is the header. The count never exceeds the whole records in the old bytes, so each
  // read stays inside them.
  for (int k = 1; k <= count; ++k) {
    const std::uint8_t* record = old.data() + static_cast<std::size_t>(k) * kRecord;
    if (names_match(entry.file_name, read_text_field(record + dir_entry::kFileName, dir_entry::kFileNameSize))) {
      continue;
    }
    updated.insert(updated.end(), record, record + kRecord);
    ++kept;
  }
  // 32767 is the largest count the signed 16-bit field holds; 32768 would read back as negative,
  // so as no entries.
  if (kept + 1 > 32767) return std::nullopt;
  // The header's time is the newest upload's: the board's new-file scan
  // skips an area whose time is older than the caller's last scan.
  const std::uint32_t newest =
      layout.count_from_length ? std::max(time, read_u32le(header.data() + dir_entry::kUpdatedTime)) : time;
  write_u32le(header.data() + dir_entry::kUpdatedTime, newest);
  write_u32le(header.data() + dir_entry::kEntryCount, static_cast<std::uint32_t>(kept + 1));
  std::copy(header.begin(), header.end(), updated.begin());
  // The old tail returns at its old offset: with 5 old records, 2 counted entries and one
  // replaced, the new list takes 432 bytes and old bytes 432 to 719 follow.
  if (!layout.count_from_length && old.size() > updated.size()) {
    updated.insert(updated.end(), old.begin() + static_cast<std::ptrdiff_t>(updated.size()), old.end());
  }
  return updated;
}

// Only A to Z are lowered, so bytes above 127 stay as they are. A path that ends in a separator
// gives an empty name.
std::string lower_plain_file_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  std::string plain;
  for (char c : name) {
    if (c == ' ') continue;
    plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return plain;
}
