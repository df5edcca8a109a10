#include "board/file_list.h"

#include <algorithm>
#include <vector>

#include "board/record_io.h"
#include "board/shared_file.h"

namespace {

constexpr std::size_t kRecord = dir_entry::kSize;
// Finds read this many records per read instead of one system call each.
constexpr std::size_t kRecordsPerRead = 455;  // just under 64 KB

std::string dir_file_path(const Board& board, int dir, bool descriptions) {
  return board.config.data_dir + board.dirs.records[static_cast<std::size_t>(dir)].base_name +
         area_file_extension(board.config.layout, descriptions);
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

int dir_file_entry_count(const BoardLayout& layout, const std::uint8_t* header, std::int64_t file_length) {
  const std::int64_t whole = file_length / static_cast<std::int64_t>(kRecord) - 1;
  if (whole <= 0) return 0;
  const std::int64_t counted = layout.count_from_length ? whole : std::min<std::int64_t>(header_entry_count(header), whole);
  return static_cast<int>(std::min<std::int64_t>(counted, INT32_MAX));
}

void open_file_area(Platform& platform, const Board& board, FileArea& area,
                    DescriptionStore& descriptions, int dir) {
  area.entry_count = 0;
  area.layout = board.config.layout;
  if (dir < 0 || static_cast<std::size_t>(dir) >= board.dirs.num_dirs()) {
    // No such directory: nothing is current, so nothing is found or changed.
    area.dir_path.clear();
    set_description_file(descriptions, std::string(), 0);
    return;
  }
  area.dir_path = dir_file_path(board, dir, false);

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
    area.entry_count = board.config.layout.count_from_length
                           ? dir_file_entry_count(board.config.layout, header.data(), std::max<std::int64_t>(length, kRecord))
                           : header_entry_count(header.data());
  }
  set_description_file(descriptions, dir_file_path(board, dir, true), area.entry_count);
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

namespace {

// Reads the header under an open writer's lock; a file without a whole
// header (emptied since the area was opened) gets a fresh one. The number
// of entries is capped by the records the file holds; *file_length (when
// given) is the file's length as found.
bool read_header_locked(Platform& platform, Handle handle, const BoardLayout& layout, std::uint32_t now,
                        std::array<std::uint8_t, kRecord>& header, int& count, std::int64_t* file_length = nullptr) {
  const std::int64_t length = handle_length(platform, handle);
  if (file_length) *file_length = length;
  if (length < 0) return false;
  if (length < static_cast<std::int64_t>(kRecord)) {
    header = marked_header(now, 0);
    count = 0;
    return true;
  }
  if (seek_handle(platform, handle, 0, kSeekStart) != 0 ||
      read_handle(platform, handle, header.data(), header.size()) != static_cast<long>(kRecord)) {
    return false;
  }
  if (read_text_field(header.data() + dir_entry::kMarker, dir_entry::kMarkerSize) != dir_entry::kMarkerText) {
    header = marked_header(now, read_u16le(header.data() + dir_entry::kEntryCount));
  }
  count = dir_file_entry_count(layout, header.data(), length);
  return true;
}

bool read_records(Platform& platform, Handle handle, int first, std::size_t records, std::uint8_t* into) {
  const auto offset = static_cast<std::int64_t>(first) * static_cast<std::int64_t>(kRecord);
  const std::size_t bytes = records * kRecord;
  return seek_handle(platform, handle, offset, kSeekStart) == offset &&
         read_handle(platform, handle, into, bytes) == static_cast<long>(bytes);
}

bool write_records(Platform& platform, Handle handle, int first, std::size_t records, const std::uint8_t* from) {
  const auto offset = static_cast<std::int64_t>(first) * static_cast<std::int64_t>(kRecord);
  const std::size_t bytes = records * kRecord;
  return seek_handle(platform, handle, offset, kSeekStart) == offset &&
         write_handle(platform, handle, from, bytes) == static_cast<long>(bytes);
}

bool write_header(Platform& platform, Handle handle, std::array<std::uint8_t, kRecord>& header, int count) {
  write_u32le(header.data() + dir_entry::kEntryCount, static_cast<std::uint32_t>(count));
  return write_records(platform, handle, 0, 1, header.data());
}

}  // namespace

bool insert_file_entry(Platform& platform, FileArea& area, const FileEntry& entry, std::uint32_t time) {
  if (area.dir_path.empty()) return false;
  Handle handle = open_shared_perm(platform, area.dir_path, kOpenReadWrite | kOpenCreate | kOpenBinary,
                                   kPermRead | kPermWrite);
  if (handle < 0) return false;
  std::array<std::uint8_t, kRecord> header{};
  int count = 0;
  std::int64_t length = 0;
  bool ok = read_header_locked(platform, handle, area.layout, time, header, count, &length) && count < 32767;
  if (ok && count > 0) {
    // The one write that grows the file comes first and alone: the last
    // entry copied one place on. When the disk is full it fails before any
    // entry has moved, and the file is cut back to its length.
    std::array<std::uint8_t, kRecord> last{};
    ok = read_records(platform, handle, count, 1, last.data());
    if (ok && !write_records(platform, handle, count + 1, 1, last.data())) {
      truncate_handle(platform, handle, length);
      ok = false;
    }
    // The others within the file, last ones first, a block at a time, so
    // nothing is overwritten before it has been copied.
    std::vector<std::uint8_t> buffer(kRecordsPerRead * kRecord);
    for (int end = count - 1; ok && end >= 1;) {
      const int first = std::max(1, end - static_cast<int>(kRecordsPerRead) + 1);
      const auto records = static_cast<std::size_t>(end - first + 1);
      ok = read_records(platform, handle, first, records, buffer.data()) &&
           write_records(platform, handle, first + 1, records, buffer.data());
      end = first - 1;
    }
  }
  if (ok) {
    std::array<std::uint8_t, kRecord> record{};
    encode_file_entry(entry, record.data());
    ok = write_records(platform, handle, 1, 1, record.data());
    if (!ok && count == 0) truncate_handle(platform, handle, length);
  }
  if (ok) {
    // The header's time is the newest upload's: the board's new-file scan
    // skips an area whose time is older than the caller's last scan.
    const std::uint32_t newest = area.layout.count_from_length
                                     ? std::max(time, read_u32le(header.data() + dir_entry::kUpdatedTime))
                                     : time;
    write_u32le(header.data() + dir_entry::kUpdatedTime, newest);
    ok = write_header(platform, handle, header, count + 1);
  }
  close_handle(platform, handle);
  if (ok) area.entry_count = count + 1;
  return ok;
}

int remove_file_entries(Platform& platform, const Board& board, FileArea& area, DescriptionStore& descriptions,
                        int dir, std::string_view aligned_name) {
  open_file_area(platform, board, area, descriptions, dir);
  if (area.dir_path.empty()) return -1;
  Handle handle = open_shared_perm(platform, area.dir_path, kOpenReadWrite | kOpenBinary, kPermRead | kPermWrite);
  if (handle < 0) return -1;
  std::array<std::uint8_t, kRecord> header{};
  int count = 0;
  bool ok = read_header_locked(platform, handle, area.layout, static_cast<std::uint32_t>(platform.clock.now()), header,
                               count);
  std::vector<std::string> described;  // names whose extended description goes too
  int kept = 0;
  if (ok) {
    // One pass: each block is read whole before its kept records are
    // written back, never past where the next unread block starts.
    std::vector<std::uint8_t> buffer(kRecordsPerRead * kRecord);
    for (int first = 1; ok && first <= count;) {
      const auto records = std::min<std::size_t>(kRecordsPerRead, static_cast<std::size_t>(count - first + 1));
      ok = read_records(platform, handle, first, records, buffer.data());
      std::size_t kept_here = 0;
      for (std::size_t i = 0; ok && i < records; ++i) {
        const std::uint8_t* record = buffer.data() + i * kRecord;
        const std::string name = read_text_field(record + dir_entry::kFileName, dir_entry::kFileNameSize);
        if (names_match(aligned_name, name)) {
          if (read_u16le(record + dir_entry::kFlags) & area.layout.ext_flag) described.push_back(name);
          continue;
        }
        if (kept_here != i) std::copy(record, record + kRecord, buffer.data() + kept_here * kRecord);
        ++kept_here;
      }
      const bool moved = kept + 1 != first || kept_here != records;
      if (ok && kept_here > 0 && moved) ok = write_records(platform, handle, kept + 1, kept_here, buffer.data());
      kept += static_cast<int>(kept_here);
      first += static_cast<int>(records);
    }
  }
  const int removed = count - kept;
  if (ok && removed > 0) ok = write_header(platform, handle, header, kept);
  // Where the board counts the records the file holds, a copy left behind
  // the new end would be listed again.
  if (ok && removed > 0 && area.layout.count_from_length) {
    ok = truncate_handle(platform, handle, static_cast<std::int64_t>(kept + 1) * static_cast<std::int64_t>(kRecord));
  }
  close_handle(platform, handle);
  if (!ok) return -1;
  area.entry_count = kept;
  set_description_file(descriptions, descriptions.ext_path, kept);
  for (const std::string& name : described) delete_description(platform, descriptions, name);
  return removed;
}

std::optional<std::vector<std::uint8_t>> dir_file_with_upload(const BoardLayout& layout,
                                                              const std::vector<std::uint8_t>& old,
                                                              const FileEntry& entry, std::uint32_t time) {
  std::array<std::uint8_t, kRecord> header = marked_header(time, 0);
  int count = 0;
  if (old.size() >= kRecord) {
    std::copy(old.begin(), old.begin() + kRecord, header.begin());
    if (read_text_field(header.data() + dir_entry::kMarker, dir_entry::kMarkerSize) != dir_entry::kMarkerText) {
      header = marked_header(time, read_u16le(header.data() + dir_entry::kEntryCount));
    }
    count = dir_file_entry_count(layout, header.data(), static_cast<std::int64_t>(old.size()));
  }
  std::vector<std::uint8_t> updated(kRecord * 2);
  updated.reserve(kRecord * (static_cast<std::size_t>(count) + 2));
  encode_file_entry(entry, updated.data() + kRecord);
  int kept = 0;
  for (int k = 1; k <= count; ++k) {
    const std::uint8_t* record = old.data() + static_cast<std::size_t>(k) * kRecord;
    if (names_match(entry.file_name, read_text_field(record + dir_entry::kFileName, dir_entry::kFileNameSize))) {
      continue;
    }
    updated.insert(updated.end(), record, record + kRecord);
    ++kept;
  }
  if (kept + 1 > 32767) return std::nullopt;
  // The header's time is the newest upload's: the board's new-file scan
  // skips an area whose time is older than the caller's last scan.
  const std::uint32_t newest =
      layout.count_from_length ? std::max(time, read_u32le(header.data() + dir_entry::kUpdatedTime)) : time;
  write_u32le(header.data() + dir_entry::kUpdatedTime, newest);
  write_u32le(header.data() + dir_entry::kEntryCount, static_cast<std::uint32_t>(kept + 1));
  std::copy(header.begin(), header.end(), updated.begin());
  if (!layout.count_from_length && old.size() > updated.size()) {
    updated.insert(updated.end(), old.begin() + static_cast<std::ptrdiff_t>(updated.size()), old.end());
  }
  return updated;
}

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
