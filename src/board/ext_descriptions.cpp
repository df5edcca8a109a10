#include "board/ext_descriptions.h"

#include <algorithm>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "board/shared_file.h"

namespace {

constexpr std::size_t kHeadSize = ext_record::kHeadSize;
// Heads are read through a buffer of this size, so indexing a directory's
// descriptions costs one read per 64 KB instead of one per record.
constexpr std::size_t kReadChunk = 64 * 1024;
// The length field is 16 bits wide; a longer text could not be found again.
constexpr std::size_t kMaxTextLength = 0xFFFF;

struct RecordHead {
  std::string name;
  std::uint32_t length = 0;
};

RecordHead decode_head(const std::uint8_t* bytes) {
  RecordHead head;
  head.name = read_text_field(bytes + ext_record::kFileName, ext_record::kFileNameSize);
  head.length = read_u16le(bytes + ext_record::kLength);
  return head;
}

// The wanted name as the board compares it: a zero-terminated text.
std::string_view wanted_name(std::string_view aligned_name) {
  std::size_t zero = aligned_name.find('\0');
  return zero == std::string_view::npos ? aligned_name : aligned_name.substr(0, zero);
}

// Reads record heads at increasing offsets through one buffer.
struct HeadReader {
  Platform& platform;
  Handle handle;
  std::vector<std::uint8_t> buffer;
  std::uint64_t buffer_start = 0;
  std::size_t buffer_length = 0;

  HeadReader(Platform& p, Handle h) : platform(p), handle(h) {}

  // False when fewer than 15 bytes exist at `offset` (the end, or a cut head).
  bool head_at(std::uint64_t offset, RecordHead* head) {
    if (offset < buffer_start || offset + kHeadSize > buffer_start + buffer_length) {
      buffer.resize(kReadChunk);
      buffer_start = offset;
      buffer_length = 0;
      if (seek_handle(platform, handle, static_cast<std::int64_t>(offset), kSeekStart) < 0) return false;
      long got = read_handle(platform, handle, buffer.data(), buffer.size());
      if (got <= 0) return false;
      buffer_length = static_cast<std::size_t>(got);
      if (buffer_length < kHeadSize) return false;
    }
    *head = decode_head(buffer.data() + (offset - buffer_start));
    return true;
  }
};

// Reads up to `count` text bytes at `offset`: the bytes that exist.
std::string read_text(Platform& platform, Handle handle, std::uint64_t offset, std::size_t count) {
  std::string text(count, '\0');
  if (count == 0) return text;
  if (seek_handle(platform, handle, static_cast<std::int64_t>(offset), kSeekStart) < 0) return std::string();
  long got = read_handle(platform, handle, text.data(), count);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::optional<std::string> read_found(Platform& platform, Handle handle, std::uint64_t head_offset,
                                      const RecordHead& head, std::size_t limit) {
  std::size_t n = head.length;
  if (limit > 0 && limit < n) n = limit;
  std::string text = read_text(platform, handle, head_offset + kHeadSize, n);
  close_handle(platform, handle);
  return text;
}

Handle open_for_reading(Platform& platform, const std::string& path) {
  return open_shared(platform, path, kOpenReadOnly | kOpenBinary);
}

}  // namespace

void use_description_file(DescriptionStore& store, const std::string& ext_path, int entry_count) {
  set_description_file(store, ext_path, entry_count);
  reset_description_index(store);
}

void set_description_file(DescriptionStore& store, const std::string& ext_path, int entry_count) {
  store.ext_path = ext_path;
  store.entry_count = entry_count;
}

void reset_description_index(DescriptionStore& store) {
  store.index.clear();
  store.index.shrink_to_fit();
  store.state = IndexState::empty;
  store.source_path.clear();
}

void build_description_index(Platform& platform, DescriptionStore& store) {
  if (store.state != IndexState::empty && store.source_path == store.ext_path) return;
  reset_description_index(store);
  store.state = IndexState::complete;
  store.source_path = store.ext_path;
  if (store.entry_count <= 0) return;

  Handle handle = open_for_reading(platform, store.ext_path);
  if (handle < 0) return;
  std::int64_t length = handle_length(platform, handle);
  if (length <= 0) {
    close_handle(platform, handle);
    return;
  }
  const auto file_length = static_cast<std::uint64_t>(length);
  const auto capacity = static_cast<std::size_t>(store.entry_count);
  store.index.reserve(capacity);

  HeadReader reader(platform, handle);
  std::uint64_t position = 0;
  bool cut_head = false;
  while (position < file_length && store.index.size() < capacity && position <= UINT32_MAX) {
    RecordHead head;
    if (!reader.head_at(position, &head)) {
      cut_head = true;
      break;
    }
    store.index.push_back({std::move(head.name), static_cast<std::uint32_t>(position)});
    position += kHeadSize + head.length;
  }
  // Nothing can be read past a cut head, so a scan would find no more than
  // the index holds: the index then counts as complete.
  if (position < file_length && !cut_head) store.state = IndexState::partial;
  close_handle(platform, handle);
}

std::optional<std::string> read_description(Platform& platform, DescriptionStore& store,
                                            std::string_view aligned_name, std::size_t limit) {
  const std::string_view name = wanted_name(aligned_name);
  build_description_index(platform, store);

  auto pair = std::find_if(store.index.begin(), store.index.end(),
                           [&](const DescriptionIndexEntry& e) { return e.name == name; });
  if (pair != store.index.end()) {
    Handle handle = open_for_reading(platform, store.ext_path);
    if (handle < 0) return std::nullopt;
    const std::uint64_t offset = pair->offset;
    std::uint8_t bytes[kHeadSize];
    if (seek_handle(platform, handle, static_cast<std::int64_t>(offset), kSeekStart) >= 0 &&
        read_handle(platform, handle, bytes, kHeadSize) == static_cast<long>(kHeadSize)) {
      RecordHead head = decode_head(bytes);
      if (head.name == name) return read_found(platform, handle, offset, head, limit);
    }
    // The file changed under the index: drop it (which also sends this
    // lookup to the scan) and let the next lookup rebuild it.
    reset_description_index(store);
    close_handle(platform, handle);
  }
  if (store.state == IndexState::complete) return std::nullopt;

  Handle handle = open_for_reading(platform, store.ext_path);
  if (handle < 0) return std::nullopt;
  std::int64_t length = handle_length(platform, handle);
  const std::uint64_t file_length = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  HeadReader reader(platform, handle);
  std::uint64_t position = 0;
  RecordHead head;
  while (position < file_length && reader.head_at(position, &head)) {
    if (head.name == name) return read_found(platform, handle, position, head, limit);
    position += kHeadSize + head.length;
  }
  close_handle(platform, handle);
  return std::nullopt;
}

std::vector<std::uint8_t> ext_file_with_description(const std::vector<std::uint8_t>& old,
                                                    std::string_view aligned_name,
                                                    const std::optional<std::string>& text) {
  const std::string_view name = wanted_name(aligned_name);
  std::vector<std::uint8_t> updated;
  updated.reserve(old.size() + (text ? kHeadSize + text->size() : 0));
  std::size_t position = 0;
  while (position + kHeadSize <= old.size()) {
    const RecordHead head = decode_head(old.data() + position);
    const std::size_t end = position + kHeadSize + head.length;
    if (end > old.size()) break;
    if (head.name != name && !head.name.empty()) {
      updated.insert(updated.end(), old.begin() + static_cast<std::ptrdiff_t>(position),
                     old.begin() + static_cast<std::ptrdiff_t>(end));
    }
    position = end;
  }
  if (text) {
    const std::string_view kept = std::string_view(*text).substr(0, std::min(text->size(), kMaxTextLength));
    const std::size_t at = updated.size();
    updated.resize(at + kHeadSize + kept.size(), 0);
    write_text_field(updated.data() + at + ext_record::kFileName, ext_record::kFileNameSize, name);
    write_u16le(updated.data() + at + ext_record::kLength, static_cast<std::uint16_t>(kept.size()));
    if (!kept.empty()) std::memcpy(updated.data() + at + kHeadSize, kept.data(), kept.size());
  }
  return updated;
}

void pad_ext_file(std::vector<std::uint8_t>& bytes, std::size_t length) {
  while (bytes.size() < length) {
    // One blank record covers what is missing, up to what its length field
    // holds; a gap smaller than a record head grows the file a little.
    const std::size_t missing = length - bytes.size();
    const std::size_t text = missing > kHeadSize ? std::min(missing - kHeadSize, kMaxTextLength) : 0;
    const std::size_t at = bytes.size();
    bytes.resize(at + kHeadSize + text, 0);
    write_u16le(bytes.data() + at + ext_record::kLength, static_cast<std::uint16_t>(text));
  }
}
