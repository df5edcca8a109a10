/*
 * Keeps the top ten scan's findings from one run to the next as a single checksummed block of
 * bytes. A run loads the summary, where decoding accepts the whole file or none of it, and asks
 * look_up_summary for each path, which trusts an entry only while the file's identity still
 * matches. Entries are trimmed with keep_candidates_from, and the result is encoded and written
 * back. The encoder and decoder must agree on field order, widths and limits, since nothing in the
 * bytes names a field.
 */
#include "listing/download_summary.h"

#include <algorithm>
#include <cstring>

#include "board/board_format.h"
#include "board/record_io.h"
#include "board/shared_file.h"

// The file: the magic, the entry size and the number of entries; each
// entry its path, identity, count, floor and candidates; then a 64-bit
// FNV-1a hash of every byte before it. All numbers little-endian.
namespace {

constexpr char kMagic[8] = {'P', 'L', 'X', 'T', 'O', 'P', '0', '1'};
// Written into the header and compared on reading, so a file made with another entry size is
// refused instead of being cut at the wrong places.
constexpr std::size_t kRecord = dir_entry::kSize;
// Far past what any board gives (a table of 10,000 directories keeps well
// under a megabyte): a larger file is not read.
constexpr std::int64_t kMostFileBytes = std::int64_t{64} << 20;
// The encoder leaves out an entry past either of these limits, because the decoder would refuse
// the whole file for it. Staying under 65,536 also lets the path's length fit its 16-bit field.
constexpr std::size_t kMostPathBytes = 4096;
constexpr std::uint32_t kMostCandidates = 4096;

// Low byte first whatever the host's own order: 0x1234 goes out as 34 12. The wider writers are
// built on this one and so keep the same order.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  put_u32(out, static_cast<std::uint32_t>(value));
  put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

// Reads fields in order; a read past the end fails it and every later one.
struct FieldReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ok = true;

  const std::uint8_t* take(std::size_t n) {
    // Compared as what is left, not as at + n, which could wrap for a huge n. The subtraction
    // cannot wrap because at never passes the end.
    if (!ok || bytes.size() - at < n) {
      ok = false;
      return nullptr;
    }
    const std::uint8_t* start = bytes.data() + at;
    at += n;
    return start;
  }
  std::uint16_t u16() {
    const std::uint8_t* p = take(2);
    // A failed read gives 0, which is also a valid value, so callers may read a run of fields but
    // must check ok before they use them.
    return p != nullptr ? read_u16le(p) : 0;
  }
  std::uint32_t u32() {
    const std::uint8_t* p = take(4);
    return p != nullptr ? read_u32le(p) : 0;
  }
  std::uint64_t u64() {
    // The low half is read in its own statement, since the order of two reads within one
    // expression would not be fixed.
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }
};

}  // namespace

const SummaryEntry* look_up_summary(Platform& platform, const DownloadSummary* summary, const std::string& path,
                                    FileIdentity& identity) {
  if (summary == nullptr || !platform.files.identity) return nullptr;
  const auto found = summary->by_path.find(path);
  // The path is looked up first because taking an identity asks the file system. From here on,
  // identity holds the file's present state even when the entry turns out to be stale.
  if (found == summary->by_path.end() || !platform.files.identity(path, &identity)) return nullptr;
  // The pointer leads into the summary's map and holds only as long as that entry stays there.
  return found->second.identity == identity ? &found->second : nullptr;
}

void keep_candidates_from(SummaryEntry& entry, std::uint16_t floor) {
  std::vector<std::uint8_t>& candidates = entry.candidates;
  std::size_t kept = 0;
  // Closes the gaps in place, keeping the order. With downloads 5, 12, 9 and a floor of 9, the
  // first record is skipped, the second moves to offset 0 and the third to kRecord, and two
  // records remain.
  for (std::size_t at = 0; at + kRecord <= candidates.size(); at += kRecord) {
    if (read_u16le(candidates.data() + at + dir_entry::kNumDownloads) < floor) continue;
    if (kept != at) std::memmove(candidates.data() + kept, candidates.data() + at, kRecord);
    kept += kRecord;
  }
  candidates.resize(kept);
  // The floor only rises: candidates dropped under an earlier, higher floor are gone, so a lower
  // one would promise records that are not here.
  entry.floor = std::max(entry.floor, floor);
}

std::vector<std::uint8_t> encode_download_summary(const DownloadSummary& summary) {
  // In path order, so the same summary gives the same bytes.
  std::vector<const std::pair<const std::string, SummaryEntry>*> entries;
  entries.reserve(summary.by_path.size());
  for (const auto& entry : summary.by_path) {
    if (entry.second.count >= 0 && entry.first.size() <= kMostPathBytes &&
        entry.second.candidates.size() / kRecord <= kMostCandidates) {
      entries.push_back(&entry);
    }
  }
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  put_u32(out, static_cast<std::uint32_t>(kRecord));
  put_u32(out, static_cast<std::uint32_t>(entries.size()));
  for (const auto* entry : entries) {
    const std::string& path = entry->first;
    const SummaryEntry& e = entry->second;
    put_u16(out, static_cast<std::uint16_t>(path.size()));
    out.insert(out.end(), path.begin(), path.end());
    put_u64(out, e.identity.device);
    put_u64(out, e.identity.inode);
    put_u64(out, static_cast<std::uint64_t>(e.identity.size));
    put_u64(out, static_cast<std::uint64_t>(e.identity.modified_ns));
    put_u64(out, static_cast<std::uint64_t>(e.identity.changed_ns));
    put_u32(out, static_cast<std::uint32_t>(e.count));
    put_u16(out, e.floor);
    // Rounded down to whole records, so the number written always matches the bytes that follow
    // it.
    const std::size_t whole = e.candidates.size() / kRecord;
    put_u32(out, static_cast<std::uint32_t>(whole));
    out.insert(out.end(), e.candidates.begin(), e.candidates.begin() + static_cast<std::ptrdiff_t>(whole * kRecord));
  }
  // The hash is computed before put_u64 appends anything, so it does not cover itself.
  put_u64(out, fnv1a_64(out.data(), out.size()));
  return out;
}

bool decode_download_summary(std::span<const std::uint8_t> bytes, DownloadSummary* summary) {
  // Cleared before any check, so each return of false leaves no entries behind.
  summary->by_path.clear();
  // The 16 bytes besides the magic are the entry size (4), the number of entries (4) and the hash
  // (8). With fewer, the subtraction below could wrap.
  if (bytes.size() < sizeof kMagic + 16 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const std::size_t body = bytes.size() - 8;
  FieldReader check{bytes.subspan(body)};
  if (check.u64() != fnv1a_64(bytes.data(), body)) return false;
  FieldReader in{bytes.first(body), sizeof kMagic};
  if (in.u32() != kRecord) return false;
  const std::uint32_t count = in.u32();
  DownloadSummary read;
  // The count comes from the file, so no more than 65,536 places are reserved ahead of reading; a
  // larger table simply grows.
  read.by_path.reserve(std::min<std::uint32_t>(count, 1u << 16));
  for (std::uint32_t i = 0; i < count && in.ok; ++i) {
    const std::uint16_t path_size = in.u16();
    const std::uint8_t* path = in.take(path_size);
    SummaryEntry entry;
    entry.identity.device = in.u64();
    entry.identity.inode = in.u64();
    entry.identity.size = static_cast<std::int64_t>(in.u64());
    entry.identity.modified_ns = static_cast<std::int64_t>(in.u64());
    entry.identity.changed_ns = static_cast<std::int64_t>(in.u64());
    const std::uint32_t entries = in.u32();
    entry.floor = in.u16();
    const std::uint32_t candidates = in.u32();
    // The count must fit an int: a larger one would turn negative, which marks an entry as not
    // kept.
    if (!in.ok || path_size == 0 || path_size > kMostPathBytes || entries > 0x7FFFFFFF ||
        candidates > kMostCandidates) {
      return false;
    }
    const std::uint8_t* records = in.take(static_cast<std::size_t>(candidates) * kRecord);
    if (!in.ok) return false;
    entry.count = static_cast<int>(entries);
    entry.candidates.assign(records, records + static_cast<std::size_t>(candidates) * kRecord);
    read.by_path[std::string(reinterpret_cast<const char*>(path), path_size)] = std::move(entry);
  }
  // Bytes left over between the last entry and the hash also make the file invalid.
  if (!in.ok || in.at != body) return false;
  *summary = std::move(read);
  return true;
}

DownloadSummary load_download_summary(Platform& platform, const std::string& path) {
  DownloadSummary summary;
  std::string bytes;
  if (read_file_range(platform, path, 0, kMostFileBytes, &bytes) && bytes.size() <= static_cast<std::size_t>(kMostFileBytes)) {
    const std::span whole(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Set after decoding, because a successful decode replaces the whole summary, this flag
    // included.
    summary.from_file = decode_download_summary(whole, &summary);
  }
  return summary;
}

bool same_entries(const DownloadSummary& a, const DownloadSummary& b) {
  const auto kept = [](const auto& entry) { return entry.second.count >= 0; };
  // With equal numbers of kept entries, finding each of a's in b is enough: b has no room for one
  // more. An entry marked -1 in b still fails, as its count differs.
  if (std::count_if(a.by_path.begin(), a.by_path.end(), kept) !=
      std::count_if(b.by_path.begin(), b.by_path.end(), kept)) {
    return false;
  }
  for (const auto& [path, entry] : a.by_path) {
    if (entry.count < 0) continue;
    const auto other = b.by_path.find(path);
    if (other == b.by_path.end()) return false;
    const SummaryEntry& o = other->second;
    if (o.identity != entry.identity || o.count != entry.count || o.floor != entry.floor ||
        o.candidates != entry.candidates) {
      return false;
    }
  }
  return true;
}

bool save_download_summary(Platform& platform, const std::string& path, const DownloadSummary& summary) {
  const std::vector<std::uint8_t> bytes = encode_download_summary(summary);
  // Made fresh over the old one, not renamed over it: a rename over a file
  // makes the file system start writing the new one out at once (a
  // millisecond of the run), and a summary cut short by a crash is only
  // one the next run does not read.
  StreamPtr stream = fopen_shared(platform, path, "wb");
  if (stream == nullptr) return false;
  const bool written = stream_write_bytes(*stream, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                    bytes.size()));
  // The close comes first in the condition so that it runs even after a failed write; it can
  // itself fail when buffered bytes are flushed. A partial file is then deleted.
  if (close_stream(stream) != 0 || !written) {
    delete_file(platform, path);
    return false;
  }
  return true;
}
