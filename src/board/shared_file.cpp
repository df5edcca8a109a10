// Shared opens with the retry windows that DOS programs gave a sharing
// violation, the handle operations that let a failed open run through, and
// the buffered streams. Handle opens are always binary, whatever the access
// flags say: the board's records must never be text-translated. DOS text
// mode (CR LF on disk) exists only in the streams.
#include "board/shared_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "screen/status_screen.h"

namespace {

constexpr int kRetryWaitMs = 10;
constexpr int kMaxRetries = 100;
constexpr std::size_t kStreamBufferSize = 64 * 1024;
// Written text goes to the file in pieces that end on a 64 KiB boundary of
// the file, about a megabyte at a time: the kernel then copies whole pages
// and a large listing costs a hundred writes, not thousands.
constexpr std::size_t kWritePiece = 64 * 1024;
constexpr std::size_t kWriteBatch = 16 * kWritePiece;
constexpr std::size_t kPage = 4096;
// Larger than any block the board's files could need; asking for more
// means a length was read from a damaged record.
constexpr std::size_t kMaxBlock = std::size_t{1} << 30;

FsAccess access_of(int access) {
  if (access & kOpenReadWrite) return FsAccess::read_write;
  if (access & kOpenWriteOnly) return FsAccess::write_only;
  return FsAccess::read_only;
}

constexpr int kPatientStepMs = 100;

// Only a file another node holds is worth waiting for: a missing one, an
// unmapped drive, a device or a refused permission will not change.
bool is_held(FsError error) { return error == FsError::access_denied; }

// The stream's file offset as the reader sees it (unread buffered bytes
// are still ahead of it).
std::int64_t read_position(const SharedStream& stream) {
  return stream.file_position - static_cast<std::int64_t>(stream.read_buffer.size() - stream.read_pos);
}

// Writes the first `count` pending bytes and keeps the rest at the front.
bool write_pending(SharedStream& stream, std::size_t count) {
  const long written = stream.platform->files.write(stream.handle, stream.write_buffer.data(), count);
  if (written > 0) stream.file_position += written;
  if (written != static_cast<long>(count)) {
    // What could not be written is lost either way; close_stream reports it.
    stream.failed = true;
    stream.write_size = 0;
    return false;
  }
  stream.write_size -= count;
  if (stream.write_size != 0) {
    std::memmove(stream.write_buffer.data(), stream.write_buffer.data() + count, stream.write_size);
  }
  return true;
}

bool flush_writes(SharedStream& stream) {
  if (stream.write_size == 0) return !stream.failed;
  write_pending(stream, stream.write_size);
  return !stream.failed;
}

// Writes the pending bytes up to the last 64 KiB boundary of the file they
// reach; the rest waits for more.
void flush_whole_pieces(SharedStream& stream) {
  const auto start = static_cast<std::uint64_t>(stream.file_position);
  const std::uint64_t end = (start + stream.write_size) / kWritePiece * kWritePiece;
  if (end > start) write_pending(stream, static_cast<std::size_t>(end - start));
}

// Appends text to the pending bytes, in text mode with each LF as CR LF.
// The runs between line feeds are copied whole.
void buffer_text(SharedStream& stream, std::string_view text, bool dos_line_ends) {
  // Room for the worst case, every byte a line feed; the buffer grows past
  // its usual size only for a text longer than it. It starts small and
  // doubles: a stream that writes little (or hands its bulk over in
  // pieces) never clears a megabyte it does not use.
  const std::size_t needed = stream.write_size + (dos_line_ends ? 2 : 1) * text.size();
  if (needed > stream.write_buffer.size()) {
    const std::size_t doubled = std::max<std::size_t>(kWritePiece, 2 * stream.write_buffer.size());
    stream.write_buffer.resize(std::max(needed, std::min(doubled, kWriteBatch + kWritePiece)));
  }
  char* out = stream.write_buffer.data() + stream.write_size;
  const char* in = text.data();
  const char* const end = in + text.size();
  if (!dos_line_ends) {
    if (in != end) std::memcpy(out, in, text.size());
    out += text.size();
  } else {
    while (in != end) {
      const auto* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<std::size_t>(end - in)));
      const char* run_end = lf != nullptr ? lf : end;
      std::memcpy(out, in, static_cast<std::size_t>(run_end - in));
      out += run_end - in;
      if (lf == nullptr) break;
      out[0] = '\r';
      out[1] = '\n';
      out += 2;
      in = lf + 1;
    }
  }
  stream.write_size = static_cast<std::size_t>(out - stream.write_buffer.data());
}

// Leaves reading: the file offset goes back to the first unread byte.
void drop_read_buffer(SharedStream& stream) {
  if (stream.read_buffer.size() > stream.read_pos) {
    const std::int64_t position = read_position(stream);
    stream.platform->files.seek(stream.handle, position, kSeekStart);
    stream.file_position = position;
  }
  stream.read_buffer.clear();
  stream.read_pos = 0;
  stream.at_end = false;
}

// True when at least `count` unread bytes are buffered.
bool buffered(SharedStream& stream, std::size_t count) {
  while (stream.read_buffer.size() - stream.read_pos < count && !stream.at_end) {
    stream.read_buffer.erase(stream.read_buffer.begin(),
                             stream.read_buffer.begin() + static_cast<std::ptrdiff_t>(stream.read_pos));
    stream.read_pos = 0;
    const std::size_t kept = stream.read_buffer.size();
    stream.read_buffer.resize(kept + kStreamBufferSize);
    const long n = stream.platform->files.read(stream.handle, stream.read_buffer.data() + kept, kStreamBufferSize);
    stream.read_buffer.resize(kept + static_cast<std::size_t>(std::max(n, 0L)));
    if (n <= 0) stream.at_end = true;
    else stream.file_position += n;
  }
  return stream.read_buffer.size() - stream.read_pos >= count;
}

}  // namespace

// A rewritten file loses what is left of its old bytes past the new ones.
bool cut_rewritten(SharedStream& stream) {
  return !stream.cut_at_close || stream.platform->files.truncate(stream.handle, stream.file_position);
}

SharedStream::~SharedStream() {
  if (platform == nullptr || handle < 0) return;
  flush_writes(*this);
  cut_rewritten(*this);
  platform->files.close(handle);
}

Handle open_shared(Platform& platform, const std::string& path, int access, FsError* why) {
  int permission = 0;
  if (access & (kOpenReadWrite | kOpenWriteOnly)) permission |= kPermWrite;
  if (access & (kOpenReadWrite | kOpenReadOnly)) permission |= kPermRead;
  return open_shared_perm(platform, path, access, permission, why);
}

Handle open_shared_perm(Platform& platform, const std::string& path, int access, int permission, FsError* why) {
  FsOpenRequest request;
  request.access = access_of(access);
  request.create = (access & kOpenCreate) != 0;
  request.truncate = (access & kOpenTruncate) != 0;
  request.fresh = (access & kOpenFresh) != 0;
  request.no_follow = (access & kOpenNoFollow) != 0;
  const bool writer = request.access != FsAccess::read_only || (permission & kPermWrite) != 0;
  request.lock = writer ? FsLock::exclusive : FsLock::shared;

  FsOpenResult result = platform.files.open(path, request);
  if (why) *why = result.error;
  if (result.fd >= 0 || !is_held(result.error)) return result.fd;
  platform.clock.sleep_ms(kRetryWaitMs);
  result = platform.files.open(path, request);
  // Odd retries wait, even ones only give the time slice back: 101 opens
  // and 51 waits, about half a second against a file that stays locked.
  for (int attempt = 1; result.fd < 0 && result.error == FsError::access_denied && attempt < kMaxRetries;
       ++attempt) {
    if (attempt % 2 == 1) platform.clock.sleep_ms(kRetryWaitMs);
    else release_time_slice();
    result = platform.files.open(path, request);
  }
  if (why) *why = result.error;
  return result.fd;
}

bool wait_until_free(Platform& platform, const std::string& path, FsLock lock) {
  std::string waiting = "Waiting for " + path + ", held by another program...";
  show_status(platform.screen, waiting);
  const FsAccess access = lock == FsLock::exclusive ? FsAccess::read_write : FsAccess::read_only;
  const FsOpenRequest probe{access, false, false, lock};
  for (int waited = 0; waited < kPatientWaitMs; waited += kPatientStepMs) {
    if (platform.interrupted && platform.interrupted()) return false;
    platform.clock.sleep_ms(kPatientStepMs);
    const FsOpenResult result = platform.files.open(path, probe);
    if (result.fd >= 0) {
      platform.files.close(result.fd);
      return true;
    }
    if (result.error != FsError::access_denied) return true;  // the caller's open says what it is
  }
  return false;
}

Handle lock_directory_patient(Platform& platform, const std::string& dir, const std::string& waiting, bool* held) {
  *held = false;
  const std::string path = dir.empty() ? std::string(".") : dir;
  FsOpenResult result = platform.files.lock_directory(path);
  if (result.fd >= 0 || result.error != FsError::access_denied) return result.fd;
  std::string shown = waiting;
  show_status(platform.screen, shown);
  *held = true;
  for (int waited = 0; waited < kPatientWaitMs; waited += kPatientStepMs) {
    if (platform.interrupted && platform.interrupted()) return kNoHandle;
    platform.clock.sleep_ms(kPatientStepMs);
    result = platform.files.lock_directory(path);
    if (result.fd >= 0) return result.fd;
    if (result.error != FsError::access_denied) break;
  }
  return kNoHandle;
}

Handle open_shared_patient(Platform& platform, const std::string& path, FsError* why) {
  FsError error = FsError::ok;
  Handle handle = open_shared(platform, path, kOpenReadOnly | kOpenBinary, &error);
  if (handle < 0 && error == FsError::access_denied && wait_until_free(platform, path)) {
    handle = open_shared(platform, path, kOpenReadOnly | kOpenBinary, &error);
  }
  if (why) *why = handle >= 0 ? FsError::ok : error;
  return handle;
}

Handle open_shared_once(Platform& platform, const std::string& path, FsError* why) {
  const FsOpenRequest request{FsAccess::read_only, false, false, FsLock::shared};
  const FsOpenResult result = platform.files.open(path, request);
  if (why) *why = result.error;
  return result.fd;
}

std::string board_directory_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string board_file_name(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string open_failure_message(const std::string& path, FsError why) {
  switch (why) {
    case FsError::access_denied: return "PALIX! " + path + " is held by another program!";
    case FsError::no_permission: return "PALIX! no permission to open " + path + "!";
    case FsError::not_regular: return "PALIX! " + path + " is not a regular file!";
    case FsError::other: return "PALIX! could not open " + path + "!";
    case FsError::ok:
    case FsError::not_found:
    case FsError::bad_path: break;
  }
  return "PALIX! could not find " + path + "!";
}

std::int64_t seek_handle(Platform& platform, Handle handle, std::int64_t offset, SeekOrigin origin) {
  if (handle < 0) return -1;
  return platform.files.seek(handle, offset, origin);
}

long read_handle(Platform& platform, Handle handle, void* buffer, std::size_t count) {
  if (handle < 0) return -1;
  return platform.files.read(handle, buffer, count);
}

long write_handle(Platform& platform, Handle handle, const void* buffer, std::size_t count) {
  if (handle < 0) return -1;
  return platform.files.write(handle, buffer, count);
}

long write_handle_pieces(Platform& platform, Handle handle, const std::string_view* pieces, std::size_t count) {
  if (handle < 0) return -1;
  if (platform.files.write_pieces) return platform.files.write_pieces(handle, pieces, count);
  long written = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (pieces[i].empty()) continue;
    const long n = platform.files.write(handle, pieces[i].data(), pieces[i].size());
    if (n > 0) written += n;
    if (n != static_cast<long>(pieces[i].size())) return written > 0 ? written : -1;
  }
  return written;
}

std::int64_t handle_length(Platform& platform, Handle handle) {
  if (handle < 0) return -1;
  return platform.files.length(handle);
}

bool truncate_handle(Platform& platform, Handle handle, std::int64_t length) {
  if (handle < 0) return false;
  return platform.files.truncate(handle, length);
}

Handle close_handle(Platform& platform, Handle handle) {
  if (handle >= 0) platform.files.close(handle);
  return kNoHandle;
}

bool sync_handle(Platform& platform, Handle handle) {
  if (handle < 0) return false;
  return !platform.files.sync || platform.files.sync(handle);
}

bool sync_board_directory(Platform& platform, const std::string& dir) {
  return !platform.files.sync_directory || platform.files.sync_directory(dir.empty() ? std::string(".") : dir);
}

StreamPtr fopen_shared(Platform& platform, const std::string& path, const char* mode, FsError* why) {
  const std::string letters = mode ? mode : "";
  auto contains = [&letters](char c) { return letters.find(c) != std::string::npos; };
  FsOpenRequest request;
  if (contains('w')) {
    request = {FsAccess::read_write, false, false, FsLock::exclusive};
    request.fresh = true;
  } else if (contains('a')) {
    request = {FsAccess::read_write, true, false, FsLock::exclusive};
    request.no_follow = true;
  } else if (contains('+')) {
    request = {FsAccess::read_write, false, false, FsLock::exclusive};
    request.no_follow = true;
  } else {
    request = {FsAccess::read_only, false, false, FsLock::shared};
  }

  FsOpenResult result = platform.files.open(path, request);
  if (result.fd < 0 && is_held(result.error)) {
    // Every retry waits: at most 100 waits, about a second.
    platform.clock.sleep_ms(kRetryWaitMs);
    result = platform.files.open(path, request);
    for (int attempt = 1; result.fd < 0 && result.error == FsError::access_denied && attempt < kMaxRetries;
         ++attempt) {
      platform.clock.sleep_ms(kRetryWaitMs);
      result = platform.files.open(path, request);
    }
  }
  if (why) *why = result.error;
  // Descriptor 0 is a real file here (standard input may be closed), not
  // DOS's console handle, so only a negative one means failure.
  if (result.fd < 0) return nullptr;

  auto stream = std::make_unique<SharedStream>();
  stream->platform = &platform;
  stream->handle = result.fd;
  stream->text = !contains('b');
  stream->append = contains('a');
  if (stream->append) {
    const std::int64_t end = platform.files.seek(result.fd, 0, kSeekEnd);
    if (end < 0) {
      close_stream(stream);
      return nullptr;
    }
    stream->file_position = end;
  }
  return stream;
}

void retire_file(Platform& platform, const std::string& path, const std::string& spare) {
  if (!file_exists(platform, path)) return;
  if (spare.empty() || !platform.files.rename(path, spare)) delete_file(platform, path);
}

StreamPtr fopen_rewrite(Platform& platform, const std::string& path, const std::string& spare, const char* mode) {
  const bool binary = mode != nullptr && std::strchr(mode, 'b') != nullptr;
  if (!spare.empty() && platform.files.rename(spare, path)) {
    if (StreamPtr stream = fopen_shared(platform, path, binary ? "r+b" : "r+t")) {
      stream->cut_at_close = true;
      return stream;
    }
  }
  return fopen_shared(platform, path, mode);
}

bool stream_read_line(SharedStream& stream, std::string& line, std::size_t max_chars) {
  line.clear();
  if (stream.handle < 0 || max_chars == 0) return false;
  if (stream.write_size != 0) flush_writes(stream);
  while (line.size() < max_chars && buffered(stream, 1)) {
    const char c = stream.read_buffer[stream.read_pos];
    if (c == '\r' && stream.text && buffered(stream, 2) && stream.read_buffer[stream.read_pos + 1] == '\n') {
      stream.read_pos += 2;
      line += '\n';
      break;
    }
    ++stream.read_pos;
    line += c;
    if (c == '\n') break;
  }
  return !line.empty();
}

std::int64_t stream_tell(const SharedStream& stream) {
  if (stream.handle < 0) return -1;
  if (stream.write_size != 0) {
    return stream.file_position + static_cast<std::int64_t>(stream.write_size);
  }
  return read_position(stream);
}

bool stream_rewind(SharedStream& stream) {
  if (stream.handle < 0) return false;
  flush_writes(stream);
  stream.read_buffer.clear();
  stream.read_pos = 0;
  stream.at_end = false;
  const std::int64_t position = stream.platform->files.seek(stream.handle, 0, kSeekStart);
  if (position < 0) return false;
  stream.file_position = 0;
  return true;
}

namespace {

bool write_to_stream(SharedStream& stream, std::string_view text, bool dos_line_ends) {
  if (stream.handle < 0 || stream.failed) return false;
  if (!stream.read_buffer.empty()) drop_read_buffer(stream);
  if (stream.append && stream.write_size == 0) {
    // Appended text goes to the end, wherever the stream was reading.
    const std::int64_t end = stream.platform->files.seek(stream.handle, 0, kSeekEnd);
    if (end < 0) {
      stream.failed = true;
      return false;
    }
    stream.file_position = end;
  }
  buffer_text(stream, text, dos_line_ends);
  if (stream.write_size >= kWriteBatch) flush_whole_pieces(stream);
  return !stream.failed;
}

}  // namespace

bool stream_write(SharedStream& stream, std::string_view text) { return write_to_stream(stream, text, stream.text); }

bool stream_write_lines(SharedStream& stream, std::string_view text) { return write_to_stream(stream, text, true); }

bool stream_write_bytes(SharedStream& stream, std::string_view text) { return write_to_stream(stream, text, false); }

bool stream_write_pieces(SharedStream& stream, const std::string_view* pieces, std::size_t count) {
  if (!write_to_stream(stream, {}, false)) return false;
  std::size_t total = stream.write_size;
  for (std::size_t i = 0; i < count; ++i) total += pieces[i].size();
  if (total == 0) return true;
  // A write that ends inside a page the page cache does not hold makes the
  // kernel read that page from the disk first (a listing rewritten in
  // place, cold: one wait a write): what runs past the last page boundary
  // waits for the next write.
  const std::size_t held = static_cast<std::size_t>((static_cast<std::uint64_t>(stream.file_position) + total) % kPage);
  if (held >= total) {
    for (std::size_t i = 0; i < count; ++i) buffer_text(stream, pieces[i], false);
    return true;
  }
  std::vector<std::string_view> all;
  all.reserve(count + 1);
  all.emplace_back(stream.write_buffer.data(), stream.write_size);
  all.insert(all.end(), pieces, pieces + count);
  // The held bytes are copied out before the buffer they may lie in is written.
  std::array<char, kPage> tail;
  for (std::size_t left = held; left > 0;) {
    std::string_view& last = all.back();
    const std::size_t cut = std::min(left, last.size());
    std::memcpy(tail.data() + (left - cut), last.data() + last.size() - cut, cut);
    last.remove_suffix(cut);
    if (last.empty()) all.pop_back();
    left -= cut;
  }
  const long written = write_handle_pieces(*stream.platform, stream.handle, all.data(), all.size());
  if (written > 0) stream.file_position += written;
  stream.write_size = 0;
  // What could not be written is lost either way; close_stream reports it.
  if (written != static_cast<long>(total - held)) {
    stream.failed = true;
    return false;
  }
  buffer_text(stream, std::string_view(tail.data(), held), false);
  return true;
}

int close_stream(StreamPtr& stream) {
  if (!stream) return -1;
  int result = 0;
  if (stream->handle >= 0) {
    flush_writes(*stream);
    if (!cut_rewritten(*stream)) result = -1;
    if (stream->platform->files.close(stream->handle) != 0) result = -1;
    stream->handle = kNoHandle;
  }
  if (stream->failed) result = -1;
  stream.reset();
  return result;
}

bool read_file_range(Platform& platform, const std::string& path, std::int64_t start, std::int64_t end,
                     std::string* bytes, FsError* why) {
  if (bytes) bytes->clear();
  if (why) *why = FsError::ok;
  if (start < 0 || end < start - 1) return false;
  Handle handle = open_shared(platform, path, kOpenReadOnly | kOpenBinary, why);
  if (handle < 0) return false;
  // A range past the end of the file is cut at the end: a damaged index
  // must not make us ask for gigabytes.
  const std::int64_t length = handle_length(platform, handle);
  const std::int64_t count = std::min(end - start + 1, std::max<std::int64_t>(length - start, 0));
  std::string block;
  try {
    block.resize(static_cast<std::size_t>(count));
  } catch (const std::exception&) {
    close_handle(platform, handle);
    return false;
  }
  std::size_t done = 0;
  // Only the file's end makes the bytes fewer: a failed read is no range.
  bool failed = length < 0 || (count > 0 && seek_handle(platform, handle, start, kSeekStart) != start);
  while (!failed && done < block.size()) {
    const long n = read_handle(platform, handle, block.data() + done, block.size() - done);
    if (n < 0) failed = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  block.resize(done);
  close_handle(platform, handle);
  if (failed) {
    if (why) *why = FsError::other;
    return false;
  }
  if (bytes) *bytes = std::move(block);
  return true;
}

bool size_fits_or_report(Platform& platform, std::uint64_t n) {
  if (n < kMaxBlock) return true;
  std::string message = "Ran out of memory, needed " + std::to_string(n) + " bytes!";
  show_error(platform.screen, message);
  return false;
}

int file_exists(Platform& platform, const std::string& path) {
  return platform.files.find_files(path).empty() ? 0 : 1;
}

bool delete_file(Platform& platform, const std::string& path) { return platform.files.remove(path); }

std::string get_current_dir(Platform& platform, bool add_backslash) {
  std::string dir = platform.files.current_dir();
  if (dir.empty() || dir.back() != '/') dir += '/';
  if (!add_backslash && dir.size() > 1) dir.pop_back();
  return dir;
}

void change_to_dir(Platform& platform, const std::string& path) {
  // The whole path is kept: host paths run well past DOS's 80 characters.
  std::string dir = path;
  const bool lone_separator = dir.size() == 1;
  const bool drive_root = dir.size() == 3 && dir[1] == ':';
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/') && !lone_separator && !drive_root) dir.pop_back();
  platform.files.change_dir(dir);
}

void release_time_slice() {}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
