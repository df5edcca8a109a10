#include "listing/description_reader.h"

#include <algorithm>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"

namespace {

constexpr std::size_t kHeadSize = ext_record::kHeadSize;
// Texts are read through a window of the file: the whole file when it is
// no larger than this (one read serves the index and every text), else a
// 64 KB window that follows the lookups.
constexpr std::size_t kWholeFileWindow = 256 * 1024;
constexpr std::size_t kWindowSize = 64 * 1024;

// Copies up to `count` bytes at `offset` into `out` through the window;
// fewer at the end of the file.
std::size_t read_at(DirectoryDescriptions& d, std::uint64_t offset, std::size_t count, std::uint8_t* out) {
  if (offset >= d.file_length) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, d.file_length - offset));
  if (offset < d.window_start || offset + count > d.window_start + d.window_length) {
    const std::size_t window_size = d.file_length <= kWholeFileWindow ? kWholeFileWindow : kWindowSize;
    if (count > window_size) {
      // Longer than the window (a whole text asked for): read it directly.
      if (seek_handle(*d.platform, d.handle, static_cast<std::int64_t>(offset), kSeekStart) < 0) return 0;
      const long got = read_handle(*d.platform, d.handle, out, count);
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    if (d.window.size() < window_size) d.window.resize(window_size);
    // A small file is read whole, from its start.
    d.window_start = window_size == kWholeFileWindow ? 0 : offset;
    d.window_length = 0;
    if (seek_handle(*d.platform, d.handle, static_cast<std::int64_t>(d.window_start), kSeekStart) < 0) return 0;
    const long got = read_handle(*d.platform, d.handle, d.window.data(), window_size);
    d.window_length = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (offset < d.window_start || offset >= d.window_start + d.window_length) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, d.window_start + d.window_length - offset));
  }
  std::memcpy(out, d.window.data() + (offset - d.window_start), count);
  return count;
}

// The head at offset: its stored name and text length; false when fewer
// than 15 bytes are left there.
bool head_at(DirectoryDescriptions& d, std::uint64_t offset, std::string& name, std::uint32_t& length) {
  std::uint8_t head[kHeadSize];
  if (read_at(d, offset, kHeadSize, head) != kHeadSize) return false;
  name = read_text_field(head + ext_record::kFileName, ext_record::kFileNameSize);
  length = read_u16le(head + ext_record::kLength);
  return true;
}

void open_and_index(DirectoryDescriptions& d) {
  d.opened = true;
  if (d.entry_count <= 0) return;  // nothing to look up, as the board's index has it
  d.handle = open_shared(*d.platform, d.ext_path, kOpenReadOnly | kOpenBinary);
  if (d.handle < 0) return;
  const std::int64_t length = handle_length(*d.platform, d.handle);
  d.file_length = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  d.first_offsets.reserve(static_cast<std::size_t>(d.entry_count));
  std::uint64_t position = 0;
  int heads = 0;
  std::string name;
  std::uint32_t text_length = 0;
  bool cut_head = false;
  while (position < d.file_length && heads < d.entry_count && position <= UINT32_MAX) {
    if (!head_at(d, position, name, text_length)) {
      cut_head = true;
      break;
    }
    d.first_offsets.emplace(name, static_cast<std::uint32_t>(position));
    ++heads;
    position += kHeadSize + text_length;
  }
  d.indexed_end = position;
  d.partial = position < d.file_length && !cut_head;
}

std::string_view text_at(DirectoryDescriptions& d, std::uint64_t head_offset, std::uint32_t length,
                         std::size_t limit) {
  std::size_t n = length;
  if (limit > 0 && limit < n) n = limit;
  d.text.resize(n);
  d.text.resize(read_at(d, head_offset + kHeadSize, n, reinterpret_cast<std::uint8_t*>(d.text.data())));
  return d.text;
}

}  // namespace

DirectoryDescriptions::~DirectoryDescriptions() { close_directory_descriptions(*this); }

void use_directory_descriptions(Platform& platform, DirectoryDescriptions& descriptions,
                                const std::string& ext_path, int entry_count) {
  close_directory_descriptions(descriptions);
  descriptions.platform = &platform;
  descriptions.ext_path = ext_path;
  descriptions.entry_count = entry_count;
}

std::optional<std::string_view> find_directory_description(DirectoryDescriptions& d, std::string_view aligned_name,
                                                      std::size_t limit) {
  if (d.platform == nullptr) return std::nullopt;
  if (!d.opened) open_and_index(d);
  if (d.handle < 0) return std::nullopt;
  const std::string_view wanted = aligned_name.substr(0, aligned_name.find('\0'));
  std::string& name = d.name;
  std::uint32_t length = 0;
  name.assign(wanted);
  if (auto found = d.first_offsets.find(name); found != d.first_offsets.end()) {
    if (!head_at(d, found->second, name, length)) return std::nullopt;
    return text_at(d, found->second, length, limit);
  }
  if (!d.partial) return std::nullopt;
  // More records than the directory has entries: the rest is searched.
  for (std::uint64_t position = d.indexed_end; position < d.file_length; position += kHeadSize + length) {
    if (!head_at(d, position, name, length)) break;
    if (name == wanted) return text_at(d, position, length, limit);
  }
  return std::nullopt;
}

void close_directory_descriptions(DirectoryDescriptions& d) {
  if (d.platform != nullptr) d.handle = close_handle(*d.platform, d.handle);
  d.opened = false;
  d.first_offsets = {};
  d.indexed_end = 0;
  d.partial = false;
  d.file_length = 0;
  d.window_start = 0;
  d.window_length = 0;
}
