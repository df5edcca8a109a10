#include "listing/description_reader.h"

#include <algorithm>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "listing/byte_scan.h"

namespace {

constexpr std::size_t kHeadSize = ext_record::kHeadSize;
constexpr std::size_t kNameSize = ext_record::kFileNameSize;
// Texts are read through a window of the file: the whole file when it is
// no larger than this (one read serves the index and every text), else a
// 64 KB window that follows the lookups.
constexpr std::size_t kWholeFileWindow = 256 * 1024;
constexpr std::size_t kWindowSize = 64 * 1024;
// Zeroed bytes after the window's end, so a name at its very end can be
// read a word at a time.
constexpr std::size_t kWindowPadding = 16;
// The index starts with room for the heads it may take, at least the
// first and at most the second of these, and grows past that only for a
// directory larger than that.
constexpr std::size_t kMinSlots = 64;
constexpr std::size_t kMaxFirstSlots = 8192;

// The key of a name of at most 13 bytes whose bytes from 8 to 12 are in
// `high` as loaded; length is where the name ends.
DescriptionKey make_key(std::uint64_t low, std::uint64_t high, std::size_t length) {
  DescriptionKey key;
  key.low = byte_scan::keep_first_bytes(low, length);
  key.high = length > 8 ? byte_scan::keep_first_bytes(high, length - 8) : 0;
  return key;
}

// The key of a 13-byte name field; 16 bytes must be readable at p.
DescriptionKey key_of_field(const std::uint8_t* p) {
  return make_key(byte_scan::load_word(p), byte_scan::load_word(p + 8), byte_scan::field_length(p, kNameSize));
}

// The key of the name a caller asks for, up to its zero byte; false for a
// name longer than any stored one, which nothing can equal.
bool key_of_name(std::string_view name, DescriptionKey& key) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (name.size() >= kNameSize) {
    // The common case, a whole field: read where it lies. (Words stored into
    // a buffer and loaded back at once would wait for the stores.)
    const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
    low = byte_scan::load_word(p);
    high = read_u32le(p + 8) | (std::uint64_t{p[12]} << 32);
  } else {
    std::uint8_t bytes[16] = {};
    if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
    low = byte_scan::load_word(bytes);
    high = byte_scan::load_word(bytes + 8);
  }
  const std::uint64_t low_zeros = byte_scan::zero_flags(low);
  const std::uint64_t high_zeros = byte_scan::keep_first_bytes(byte_scan::zero_flags(high), kNameSize - 8);
  const std::size_t length = low_zeros != 0    ? byte_scan::first_flagged(low_zeros)
                             : high_zeros != 0 ? 8 + byte_scan::first_flagged(high_zeros)
                                               : kNameSize;
  if (length == kNameSize && name.size() > kNameSize && name[kNameSize] != '\0') return false;
  key = make_key(low, high, length);
  return true;
}

std::size_t slot_of(const DescriptionKey& key, std::size_t slot_count) {
  std::uint64_t h = (key.low ^ (key.high * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
  h ^= h >> 31;
  return static_cast<std::size_t>(h) & (slot_count - 1);
}

// The slot holding key, or the empty one where it would go.
std::size_t probe(const std::vector<DescriptionSlot>& slots, const DescriptionKey& key) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = slot_of(key, slots.size());
  while (slots[i].used && !(slots[i].key == key)) i = (i + 1) & mask;
  return i;
}

// The first head of a name stays: a later one with the same name is not taken.
void index_head(DirectoryDescriptions& d, const DescriptionKey& key, std::uint32_t offset) {
  if ((d.slots_used + 1) * 2 > d.slots.size()) {
    std::vector<DescriptionSlot> bigger(std::max(kMinSlots, d.slots.size() * 2));
    for (const DescriptionSlot& slot : d.slots) {
      if (slot.used) bigger[probe(bigger, slot.key)] = slot;
    }
    d.slots.swap(bigger);
  }
  DescriptionSlot& slot = d.slots[probe(d.slots, key)];
  if (slot.used) return;
  slot.key = key;
  slot.offset = offset;
  slot.used = true;
  ++d.slots_used;
}

std::size_t window_size_of(const DirectoryDescriptions& d) {
  return d.file_length <= kWholeFileWindow ? kWholeFileWindow : kWindowSize;
}

// The `count` bytes at `offset` when the window holds them all and they lie
// inside the file's length; null otherwise.
const std::uint8_t* held_bytes(const DirectoryDescriptions& d, std::uint64_t offset, std::size_t count) {
  if (offset >= d.window_start && offset + count <= d.window_start + d.window_length &&
      offset + count <= d.file_length) {
    return d.window.data() + (offset - d.window_start);
  }
  return nullptr;
}

// Reads count bytes at offset; -1 when the seek or the read fails (only a
// failed read counts as one). The file is sought only when it is not there
// already: a small file read whole from its start needs no seek at all.
long read_at(DirectoryDescriptions& d, std::uint64_t offset, void* buffer, std::size_t count) {
  const auto at = static_cast<std::int64_t>(offset);
  if (d.file_position != at) {
    d.file_position = -1;
    if (seek_handle(*d.platform, d.handle, at, kSeekStart) < 0) return -1;
    d.file_position = at;
  }
  const long got = read_handle(*d.platform, d.handle, buffer, count);
  if (got < 0) {
    d.read_failed = true;
    d.file_position = -1;
    return got;
  }
  d.file_position += got;
  return got;
}

// Reads the window so that it holds as much as it can of `count` bytes at
// `offset` (count no larger than the window) and returns how many it holds
// there: fewer at the end of the file, 0 when the offset is past it or a
// read fails.
std::size_t load_window(DirectoryDescriptions& d, std::uint64_t offset, std::size_t count) {
  if (offset >= d.file_length) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, d.file_length - offset));
  if (offset >= d.window_start && offset + count <= d.window_start + d.window_length) return count;
  const std::size_t window_size = window_size_of(d);
  // A small file is read whole, from its start, into room for itself
  // alone: the window is kept for the thread's later files, and the room a
  // resize adds is cleared page by page, each page a fault the first time.
  const bool whole_file = window_size == kWholeFileWindow;
  const std::size_t room = whole_file ? static_cast<std::size_t>(d.file_length) : window_size;
  if (d.window.size() < room + kWindowPadding) d.window.resize(room + kWindowPadding);
  d.window_start = whole_file ? 0 : offset;
  d.window_length = 0;
  const long got = read_at(d, d.window_start, d.window.data(), room);
  d.window_length = got > 0 ? static_cast<std::size_t>(got) : 0;
  // What a short read left of an earlier window must not pass for a name.
  std::memset(d.window.data() + d.window_length, 0, kWindowPadding);
  if (offset < d.window_start || offset >= d.window_start + d.window_length) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, d.window_start + d.window_length - offset));
}

// The head at offset: its name's key and its text length; false when fewer
// than 15 bytes are left there.
bool head_at(DirectoryDescriptions& d, std::uint64_t offset, DescriptionKey& key, std::uint32_t& length) {
  const std::uint8_t* head = held_bytes(d, offset, kHeadSize);
  if (head == nullptr) {
    if (load_window(d, offset, kHeadSize) != kHeadSize) return false;
    head = d.window.data() + (offset - d.window_start);
  }
  key = key_of_field(head + ext_record::kFileName);
  length = read_u16le(head + ext_record::kLength);
  return true;
}

void open_file(DirectoryDescriptions& d) {
  d.opened = true;
  if (d.entry_count <= 0) return;  // nothing to look up, as the board's index has it
  d.handle = d.one_try ? open_shared_once(*d.platform, d.ext_path, &d.open_error)
                       : open_shared_patient(*d.platform, d.ext_path, &d.open_error);
  if (d.handle < 0) return;
  d.file_position = 0;  // as the open leaves it
  const std::int64_t length = handle_length(*d.platform, d.handle);
  d.file_length = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  // The heads the index may take: no more than the directory's entries,
  // nor than the file has heads. The table's memory is kept from one
  // directory to the next.
  const std::uint64_t heads = std::min<std::uint64_t>(static_cast<std::uint64_t>(d.entry_count),
                                                      d.file_length / kHeadSize + 1);
  std::size_t slot_count = kMinSlots;
  while (slot_count < 2 * heads && slot_count < kMaxFirstSlots) slot_count *= 2;
  d.slots.assign(slot_count, DescriptionSlot{});
  d.slots_used = 0;
}

std::string_view as_text(const std::uint8_t* bytes, std::size_t count) {
  return std::string_view(reinterpret_cast<const char*>(bytes), count);
}

// The text at a head, at most limit bytes (0: all): a view of the window,
// or of `text` for one longer than the window; the bytes that exist.
std::string_view text_at(DirectoryDescriptions& d, std::uint64_t head_offset, std::uint32_t length,
                         std::size_t limit) {
  std::size_t n = length;
  if (limit > 0 && limit < n) n = limit;
  const std::uint64_t offset = head_offset + kHeadSize;
  if (offset >= d.file_length) return {};
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, d.file_length - offset));
  if (const std::uint8_t* bytes = held_bytes(d, offset, n)) return as_text(bytes, n);
  if (n <= window_size_of(d)) {
    const std::size_t held = load_window(d, offset, n);
    if (held == 0) return {};
    return as_text(d.window.data() + (offset - d.window_start), held);
  }
  d.text.resize(n);
  const long got = read_at(d, offset, d.text.data(), n);
  d.text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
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
  if (!d.opened) open_file(d);
  if (d.handle < 0) return std::nullopt;
  DescriptionKey wanted;
  if (!key_of_name(aligned_name, wanted)) return std::nullopt;
  DescriptionKey key;
  std::uint32_t length = 0;
  if (const DescriptionSlot& slot = d.slots[probe(d.slots, wanted)]; slot.used) {
    const std::uint32_t offset = slot.offset;
    if (!head_at(d, offset, key, length)) return std::nullopt;
    return text_at(d, offset, length, limit);
  }
  // Not among the heads indexed so far: the walk goes on, most often one
  // head, to the wanted one.
  while (!d.walk_done) {
    const std::uint64_t position = d.walk_position;
    // Every head is taken, not only as many as the directory has entries: a
    // file with more records than that would otherwise be searched from the
    // last indexed head for every name it lacks, once per entry.
    const bool may_take = position < d.file_length && position <= UINT32_MAX;
    if (may_take && head_at(d, position, key, length)) {
      index_head(d, key, static_cast<std::uint32_t>(position));
      ++d.heads_indexed;
      d.walk_position = position + kHeadSize + length;
      if (key == wanted) return text_at(d, position, length, limit);
      continue;
    }
    // The end, a cut head, or an offset past what the index can hold.
    d.walk_done = true;
    d.indexed_end = position;
    d.partial = !may_take && position < d.file_length;
  }
  if (!d.partial) return std::nullopt;
  // More records than the directory has entries: the rest is searched.
  for (std::uint64_t position = d.indexed_end; position < d.file_length; position += kHeadSize + length) {
    if (!head_at(d, position, key, length)) break;
    if (key == wanted) return text_at(d, position, length, limit);
  }
  return std::nullopt;
}

bool directory_descriptions_unreadable(const DirectoryDescriptions& d, std::string& message) {
  if (d.read_failed) {
    message = "PALIX! could not read " + d.ext_path + "!";
    return true;
  }
  if (!d.opened || d.handle >= 0 || d.open_error == FsError::ok || d.open_error == FsError::not_found) return false;
  message = open_failure_message(d.ext_path, d.open_error);
  return true;
}

void close_directory_descriptions(DirectoryDescriptions& d) {
  if (d.platform != nullptr) d.handle = close_handle(*d.platform, d.handle);
  d.opened = false;
  d.open_error = FsError::ok;
  d.read_failed = false;
  d.slots_used = 0;
  d.walk_position = 0;
  d.heads_indexed = 0;
  d.walk_done = false;
  d.indexed_end = 0;
  d.partial = false;
  d.file_length = 0;
  d.file_position = -1;
  d.window_start = 0;
  d.window_length = 0;
}
