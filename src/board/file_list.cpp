#include "board/file_list.h"

#include <algorithm>
#include <vector>

#include "board/record_io.h"
#include "board/shared_file.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;
// Finds read this many records per read instead of one system call each.
constexpr std::size_t kRecordsPerRead = 455;  // just under 64 KB

std::string dir_file_path(const Board& board, int dir, const char* extension) {
  return board.config.data_dir + board.dirs.records[static_cast<std::size_t>(dir)].base_name + extension;
}

std::array<std::uint8_t, kRecord> marked_header(std::uint32_t updated_time, std::uint16_t count) {
  std::array<std::uint8_t, kRecord> header{};
  write_text_field(header.data() + dir_entry::kMarker, dir_entry::kMarkerSize, dir_entry::kMarkerText);
  write_u32le(header.data() + dir_entry::kUpdatedTime, updated_time);
  write_u32le(header.data() + dir_entry::kEntryCount, count);
  return header;
}

// The first record from `first` to the area's count whose name matches, or -1.
int scan_for_name(Platform& platform, const FileArea& area, std::string_view aligned_name, int first) {
  if (area.entry_count < 1 || first > area.entry_count) return -1;
  Handle handle = open_shared(platform, area.dir_path, kOpenReadOnly | kOpenBinary);
  if (handle < 0) return -1;
  std::vector<std::uint8_t> buffer(kRecordsPerRead * kRecord);
  int found = -1;
  int k = first;
  while (found < 0 && k <= area.entry_count) {
    const auto wanted = std::min<std::size_t>(kRecordsPerRead, static_cast<std::size_t>(area.entry_count - k + 1));
    if (seek_handle(platform, handle, static_cast<std::int64_t>(k) * static_cast<std::int64_t>(kRecord),
                    kSeekStart) < 0) {
      break;
    }
    long got = read_handle(platform, handle, buffer.data(), wanted * kRecord);
    // A count larger than the file stops at the last whole record.
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / kRecord : 0;
    if (whole == 0) break;
    for (std::size_t i = 0; i < whole; ++i) {
      const std::uint8_t* record = buffer.data() + i * kRecord;
      if (names_match(aligned_name, read_text_field(record + dir_entry::kFileName, dir_entry::kFileNameSize))) {
        found = k + static_cast<int>(i);
        break;
      }
    }
    k += static_cast<int>(whole);
  }
  close_handle(platform, handle);
  return found;
}

}  // namespace

FileEntry decode_file_entry(const std::uint8_t* record) {
  FileEntry entry;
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
  const std::int16_t count = read_i16le(header + dir_entry::kEntryCount);
  return count < 0 ? 0 : count;
}

void open_file_area(Platform& platform, const Board& board, FileArea& area,
                    DescriptionStore& descriptions, int dir) {
  area.entry_count = 0;
  if (dir < 0 || static_cast<std::size_t>(dir) >= board.dirs.num_dirs()) {
    // No such directory: nothing is current, so nothing is found or changed.
    area.dir_path.clear();
    set_description_file(descriptions, std::string(), 0);
    return;
  }
  area.dir_path = dir_file_path(board, dir, ".DIR");

  Handle handle = open_shared_perm(platform, area.dir_path, kOpenReadWrite | kOpenCreate | kOpenBinary,
                                   kPermRead | kPermWrite);
  if (handle >= 0) {
    const auto now = static_cast<std::uint32_t>(platform.clock.now());
    std::int64_t length = handle_length(platform, handle);
    std::array<std::uint8_t, kRecord> header{};
    if (length < static_cast<std::int64_t>(kRecord)) {
      header = marked_header(now, 0);
      seek_handle(platform, handle, 0, kSeekStart);
      write_handle(platform, handle, header.data(), header.size());
    } else if (seek_handle(platform, handle, 0, kSeekStart) == 0 &&
               read_handle(platform, handle, header.data(), header.size()) == static_cast<long>(kRecord)) {
      if (read_text_field(header.data() + dir_entry::kMarker, dir_entry::kMarkerSize) != dir_entry::kMarkerText) {
        // An older header: keep its count, give it the marker.
        header = marked_header(now, read_u16le(header.data() + dir_entry::kEntryCount));
        seek_handle(platform, handle, 0, kSeekStart);
        write_handle(platform, handle, header.data(), header.size());
      }
    } else {
      header.fill(0);
    }
    close_handle(platform, handle);
    area.entry_count = header_entry_count(header.data());
  }
  set_description_file(descriptions, dir_file_path(board, dir, ".EXT"), area.entry_count);
}

bool names_match(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < 12; ++i) {
    const char ca = i < a.size() ? a[i] : '\0';
    const char cb = i < b.size() ? b[i] : '\0';
    if (ca != cb && ca != '?' && cb != '?') return false;
  }
  return true;
}

int find_file_entry(Platform& platform, const FileArea& area, std::string_view aligned_name) {
  return scan_for_name(platform, area, aligned_name, 1);
}

int find_next_file_entry(Platform& platform, const FileArea& area, std::string_view aligned_name, int after) {
  if (area.entry_count < 1 || after >= area.entry_count) return -1;
  return scan_for_name(platform, area, aligned_name, std::max(after + 1, 1));
}
