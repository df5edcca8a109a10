/*
 * Turns a publish journal into bytes and back and keeps its progress mark current on the disk. The
 * layout is mark place 0 at byte 0, mark place 1 at byte 64 and the payload from byte 128.
 * write_journal comes first: it leaves the payload's length and hash, the open handle and the
 * sequence in the JournalFile, and mark_journal builds each later mark from them. After a restart
 * read_journal restores that same state from the file, so marking can go on where it stopped.
 * remove_journal ends the cycle.
 */
#include "archive/publish_journal.h"

#include <array>
#include <cstring>

#include "board/record_io.h"

namespace {

// read_journal takes a block for a mark only when it begins with these eight bytes, so a place
// still filled with zeros is passed over.
constexpr char kMagic[8] = {'P', 'L', 'X', 'J', 'N', 'L', '0', '1'};
constexpr std::size_t kMarkSize = 64;
constexpr std::size_t kMarkChecked = 56;  // the mark's hash covers the bytes before it
// Two places for the mark, written in turn: a mark torn by a crash leaves
// the one before it whole in the other place.
constexpr std::size_t kMarks = 2;
// 2 * 64 = 128, so a file shorter than 128 bytes has no room for both places.
constexpr std::size_t kPayloadAt = kMarks * kMarkSize;
// Larger than any journal a board's lists could give; a length past it was
// read from a damaged file.
constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 32;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // The place is kept as an offset because resize may move the buffer; the pointer is taken only
  // afterwards.
  const std::size_t at = out.size();
  out.resize(at + 4);
  write_u32le(out.data() + at, value);
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  put_u32(out, static_cast<std::uint32_t>(value));
  put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

// The length goes first as eight bytes, so empty fields and fields with zero bytes in them
// survive: "ab" takes ten bytes, 2 as a 64-bit number and then the two letters.
void put_bytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t size) {
  put_u64(out, size);
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  out.insert(out.end(), from, from + size);
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) { put_bytes(out, text.data(), text.size()); }

// Reads the payload's fields in order; any read past its end fails them all.
struct PayloadReader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool ok = true;

  std::uint32_t u32() {
    // at never passes bytes.size(), so the subtraction cannot wrap. Once ok is false it stays
    // false and later reads give 0, which lets decode_payload check once at the end.
    if (!ok || bytes.size() - at < 4) {
      ok = false;
      return 0;
    }
    const std::uint32_t value = read_u32le(bytes.data() + at);
    at += 4;
    return value;
  }
  std::uint64_t u64() {
    // Two statements fix the order of the reads: the low half comes first, as put_u64 wrote it.
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }
  template <typename Container>
  void bytes_into(Container& into) {
    const std::uint64_t size = u64();
    // The size is compared with what is left rather than added to at, since a damaged 64-bit
    // length could overflow the sum.
    if (!ok || size > bytes.size() - at) {
      ok = false;
      return;
    }
    into.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += static_cast<std::size_t>(size);
  }
};

// The fields carry no tags, so their order here is the format: decode_payload must read the same
// fields in the same order, and a change to one needs the same change in the other.
std::vector<std::uint8_t> encode_payload(const PublishJournal& journal) {
  std::vector<std::uint8_t> out;
  out.reserve(journal.dir_before.size() + journal.ext_before.size() + journal.text.size() + 1024);
  put_text(out, journal.archive_path);
  put_text(out, journal.working_path);
  put_u64(out, static_cast<std::uint64_t>(journal.archive.size));
  put_u64(out, journal.archive.hash);
  put_text(out, journal.dir_path);
  put_text(out, journal.ext_path);
  put_text(out, journal.dir_name);
  put_text(out, journal.archive_name);
  put_text(out, journal.log_path);
  put_text(out, journal.log_text);
  put_bytes(out, journal.entry.data(), journal.entry.size());
  put_u32(out, journal.time);
  // Bit 0 is has_text and bit 1 is count_upload, so an entry with both gives 3.
  put_u32(out, (journal.has_text ? 1u : 0u) | (journal.count_upload ? 2u : 0u));
  put_text(out, journal.text);
  put_bytes(out, journal.dir_before.data(), journal.dir_before.size());
  put_bytes(out, journal.ext_before.data(), journal.ext_before.size());
  return out;
}

bool decode_payload(const std::vector<std::uint8_t>& bytes, PublishJournal* journal) {
  PayloadReader in{bytes};
  in.bytes_into(journal->archive_path);
  in.bytes_into(journal->working_path);
  journal->archive.size = static_cast<std::int64_t>(in.u64());
  journal->archive.hash = in.u64();
  in.bytes_into(journal->dir_path);
  in.bytes_into(journal->ext_path);
  in.bytes_into(journal->dir_name);
  in.bytes_into(journal->archive_name);
  in.bytes_into(journal->log_path);
  in.bytes_into(journal->log_text);
  in.bytes_into(journal->entry);
  journal->time = in.u32();
  const std::uint32_t flags = in.u32();
  journal->has_text = (flags & 1u) != 0;
  journal->count_upload = (flags & 2u) != 0;
  in.bytes_into(journal->text);
  in.bytes_into(journal->dir_before);
  in.bytes_into(journal->ext_before);
  // Bytes left over mean the fields were not read as they were written, so they fail the payload
  // just as a short one does.
  return in.ok && in.at == bytes.size() && journal->entry.size() == 144;
}

// Offsets in the block: magic 0, step 8, sequence 12, the two status hashes 16 and 24, log_at 32,
// payload length 40, payload hash 48, check 56. read_journal uses the same numbers. The check is
// put in last because it covers everything before it.
std::array<std::uint8_t, kMarkSize> encode_mark(const JournalMark& mark, std::uint32_t sequence,
                                                std::uint64_t payload_length, std::uint64_t payload_hash) {
  std::array<std::uint8_t, kMarkSize> block{};
  std::memcpy(block.data(), kMagic, sizeof kMagic);
  write_u32le(block.data() + 8, static_cast<std::uint32_t>(mark.step));
  write_u32le(block.data() + 12, sequence);
  auto put64 = [&block](std::size_t at, std::uint64_t value) {
    write_u32le(block.data() + at, static_cast<std::uint32_t>(value));
    write_u32le(block.data() + at + 4, static_cast<std::uint32_t>(value >> 32));
  };
  put64(16, mark.status_before);
  put64(24, mark.status_after);
  put64(32, static_cast<std::uint64_t>(mark.log_at));
  put64(40, payload_length);
  put64(48, payload_hash);
  put64(56, journal_hash(block.data(), kMarkChecked));
  return block;
}

std::uint64_t get64(const std::uint8_t* at) {
  return read_u32le(at) | (static_cast<std::uint64_t>(read_u32le(at + 4)) << 32);
}

}  // namespace

std::uint64_t journal_hash(const std::uint8_t* bytes, std::size_t size) { return fnv1a_64(bytes, size); }

// identity is filled only after the end of the file is reached, so a failed seek or read returns
// it with size -1. For content of eight bytes or more the hash differs from journal_hash of the
// same bytes; compare it only with another result of this function.
ContentIdentity content_identity(Platform& platform, Handle handle) {
  ContentIdentity identity;
  if (seek_handle(platform, handle, 0, kSeekStart) != 0) return identity;
  std::vector<std::uint8_t> buffer(1 << 20);
  std::uint64_t hash = 14695981039346656037ull;
  std::int64_t size = 0;
  for (;;) {
    const long got = read_handle(platform, handle, buffer.data(), buffer.size());
    if (got < 0) return identity;
    if (got == 0) break;
    // Eight bytes at a time: a check of what was written, fast on a large archive.
    const auto n = static_cast<std::size_t>(got);
    std::size_t i = 0;
    // Whole words first, then the rest byte by byte: 21 bytes make two words and five single
    // bytes.
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer.data() + i, 8);
      hash = (hash ^ word) * 1099511628211ull;
    }
    for (; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    size += got;
  }
  identity.size = size;
  identity.hash = hash;
  return identity;
}

bool write_journal(Platform& platform, JournalFile& file, const PublishJournal& journal) {
  const std::vector<std::uint8_t> payload = encode_payload(journal);
  file.payload_length = payload.size();
  file.payload_hash = journal_hash(payload.data(), payload.size());
  file.sequence = 1;
  const auto mark = encode_mark(JournalMark{}, file.sequence, file.payload_length, file.payload_hash);
  // The second place starts as zeros, and mark and payload are joined into one buffer so that they
  // go out in one write.
  std::vector<std::uint8_t> bytes(kPayloadAt, 0);
  std::copy(mark.begin(), mark.end(), bytes.begin());
  bytes.insert(bytes.end(), payload.begin(), payload.end());

  file.handle = open_shared_perm(platform, file.path, kOpenReadWrite | kOpenFresh | kOpenBinary, kPermRead | kPermWrite);
  if (file.handle < 0) return false;
  // The content is synced before the directory, and both must succeed before the caller may touch
  // the board; otherwise a crash could leave a changed board without its journal.
  const bool written = write_handle(platform, file.handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()) &&
                       sync_handle(platform, file.handle) && sync_board_directory(platform, board_directory_of(file.path));
  if (!written) remove_journal(platform, file);
  return written;
}

bool mark_journal(Platform& platform, JournalFile& file, const JournalMark& mark) {
  ++file.sequence;
  const auto block = encode_mark(mark, file.sequence, file.payload_length, file.payload_hash);
  // Sequence 1 was written at 0, so 2 goes to 64, 3 to 0 and 4 to 64: the latest mark is not the
  // one overwritten.
  const auto at = static_cast<std::int64_t>((file.sequence - 1) % kMarks * kMarkSize);
  return seek_handle(platform, file.handle, at, kSeekStart) == at &&
         write_handle(platform, file.handle, block.data(), block.size()) == static_cast<long>(block.size()) &&
         sync_handle(platform, file.handle);
}

// *mark is set only when the result is whole; *journal may be partly filled when it is cut.
JournalRead read_journal(Platform& platform, JournalFile& file, PublishJournal* journal, JournalMark* mark) {
  file.handle = close_handle(platform, file.handle);
  FsError why = FsError::ok;
  Handle handle = open_shared_perm(platform, file.path, kOpenReadWrite | kOpenNoFollow | kOpenBinary,
                                   kPermRead | kPermWrite, &why);
  if (handle < 0) {
    // Only a missing file counts as no journal. A denied open is reported as held, and other
    // errors as unreadable.
    if (why == FsError::not_found) return JournalRead::none;
    return why == FsError::access_denied ? JournalRead::held : JournalRead::unreadable;
  }
  const std::int64_t length = handle_length(platform, handle);
  std::vector<std::uint8_t> bytes;
  bool read = length >= static_cast<std::int64_t>(kPayloadAt) &&
              static_cast<std::uint64_t>(length) <= kMaxPayload + kPayloadAt;
  if (read) {
    bytes.resize(static_cast<std::size_t>(length));
    read = seek_handle(platform, handle, 0, kSeekStart) == 0 &&
           read_handle(platform, handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  }
  // Stored before the returns below, so the caller can still close or remove a journal that turns
  // out cut or unreadable.
  file.handle = handle;
  // A file of 128 bytes or more that is over the limit or fails to read is unreadable, while one
  // of 100 bytes is cut.
  if (length >= 0 && !read && length >= static_cast<std::int64_t>(kPayloadAt)) return JournalRead::unreadable;
  if (!read) return JournalRead::cut;

  const std::vector<std::uint8_t> payload(bytes.begin() + kPayloadAt, bytes.end());
  file.payload_length = payload.size();
  file.payload_hash = journal_hash(payload.data(), payload.size());
  // The latest whole mark that belongs to this payload.
  const std::uint8_t* latest = nullptr;
  for (std::size_t slot = 0; slot < kMarks; ++slot) {
    const std::uint8_t* block = bytes.data() + slot * kMarkSize;
    // The payload's length and hash tie the mark to these very bytes, and the range of the step
    // makes the cast to JournalStep below valid.
    const bool whole = std::memcmp(block, kMagic, sizeof kMagic) == 0 &&
                       get64(block + 56) == journal_hash(block, kMarkChecked) &&
                       get64(block + 40) == file.payload_length && get64(block + 48) == file.payload_hash &&
                       read_u32le(block + 8) >= 1 && read_u32le(block + 8) <= 4;
    // With marks 3 and 2 in the places, 3 wins; if 3 is torn, 2 is taken.
    if (whole && (latest == nullptr || read_u32le(block + 12) > read_u32le(latest + 12))) latest = block;
  }
  // Without one the journal was not written whole (the first mark goes
  // with the payload in one write).
  if (latest == nullptr || !decode_payload(payload, journal)) return JournalRead::cut;
  mark->step = static_cast<JournalStep>(read_u32le(latest + 8));
  // Carrying on from the mark in use keeps the turns right: after 2 the next is 3, which goes over
  // the torn one at 0.
  file.sequence = read_u32le(latest + 12);
  mark->status_before = get64(latest + 16);
  mark->status_after = get64(latest + 24);
  mark->log_at = static_cast<std::int64_t>(get64(latest + 32));
  return JournalRead::whole;
}

bool remove_journal(Platform& platform, JournalFile& file) {
  file.handle = close_handle(platform, file.handle);
  // A failed delete still counts as removed when the file proves to be gone, so removing twice
  // does no harm.
  if (!delete_file(platform, file.path) && journal_present(platform, file.path)) return false;
  return sync_board_directory(platform, board_directory_of(file.path));
}

bool journal_present(Platform& platform, const std::string& path) {
  // Opened, not looked for in a directory listing: a listing that fails
  // would make a journal look absent.
  FsError why = FsError::ok;
  Handle handle = open_shared_perm(platform, path, kOpenReadOnly | kOpenNoFollow | kOpenBinary, kPermRead, &why);
  close_handle(platform, handle);
  // An open that fails for another reason leaves doubt, and doubt counts as present, so
  // remove_journal does not report success.
  return handle >= 0 || why != FsError::not_found;
}
