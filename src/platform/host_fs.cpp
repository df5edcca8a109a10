// The host file system behind FileSystem. Opens take both share-lock
// conventions that other nodes use: a whole-file flock() (WWIV on Linux)
// and an open-file-description lock on the byte at 2^32 (DOS emulators
// that emulate SHARE on host files). Both are taken without blocking; a
// refusal is reported as access_denied for the caller's retry loop.
//
// Threads: the listing's workers open, read, size and close board files
// while the main thread goes on with everything else. One mutex guards the
// directory cache and the per-descriptor maps; it is held for the lookups
// in the cache (which may list a directory) and the map work, never across
// the open, locks, reads or close of a file, so one thread's slow read or
// open does not hold up the others. The members that
// only the main thread calls (remove, rename, searches, the current
// directory, translate) take it for their whole body. The mutex is not
// recursive: the lambdas and the fine-grained operations below take it,
// the helpers they call never do.
#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/board_paths.h"
#include "platform/dir_cache.h"
#include "platform/dos_wildcard.h"

static_assert(sizeof(off_t) >= 8, "the share lock lies at byte 2^32 and needs 64-bit file offsets");

namespace {

// A read that takes longer than this waited for the disk (one served from
// memory takes microseconds; a busy machine may stall one for a few
// hundred).
constexpr std::int64_t kSlowReadNs = 1'000'000;
constexpr int kFastReadsUntilWarm = 64;

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What is noted of each open descriptor below this number needs no mutex:
// the workers that read a board's files open, measure and close thousands
// of them at once.
constexpr int kNotedFds = 4096;

struct FdNote {
  // The length a reader's open found, for its first length call: a reader
  // shuts writers out, so the file has not changed since. -1: none.
  std::atomic<std::int64_t> opened_length{-1};
  std::atomic<bool> writer{false};  // its name is in `writers`
  // A reader's length at its open, until its first read: that read tries
  // the page cache alone (see read_noting_misses). -1: none, or read once.
  std::atomic<std::int64_t> first_read_length{-1};
};

struct FsState {
  DriveMap drives;  // set once when the file system is made, then only read
  // Guards cache, writers and opened_lengths. Lookups that find all they
  // need in the cache share it (resolve_cached_host_path).
  std::shared_mutex mutex;
  DirCache cache;
  // Files open for writing: their cached last-write time goes stale.
  std::unordered_map<int, std::pair<std::string, std::string>> writers;
  // Descriptors from kNotedFds up: as FdNote::opened_length.
  std::unordered_map<int, std::int64_t> opened_lengths;
  std::unique_ptr<FdNote[]> notes = std::make_unique<FdNote[]>(kNotedFds);
  // Reads that had to wait for the disk, lately: the cache is cold, and
  // read_ahead hints are worth their system calls. A run of reads served
  // from memory turns them off; a cold run has them on from its first read.
  // Only a hint, so relaxed: no other data is published through it.
  std::atomic<int> reads_since_slow{kFastReadsUntilWarm};
};

// Whether a read of this thread since its last open found bytes that were
// not in memory: a file of the same directory, made beside it, most likely
// is not either (read_ahead_neighbour).
thread_local bool read_missed_since_open = false;

// Called with the mutex held.
void forget_mtime(FsState& state, const std::string& dir, const std::string& name) {
  if (CachedEntry* entry = cached_entry(state.cache, dir, name)) entry->mtime_known = false;
}

bool is_refusal(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// Takes both locks on an open descriptor; ok, access_denied or other.
FsError take_share_locks(int fd, bool exclusive) {
  int result;
  do {
    result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return is_refusal(errno) ? FsError::access_denied : FsError::other;

  struct flock range {};
  range.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(kShareLockOffset);
  range.l_len = 1;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return is_refusal(errno) ? FsError::access_denied : FsError::other;
  return FsError::ok;
}

FsError open_error_of(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return FsError::not_found;
    case EACCES: case EPERM: case EROFS: return FsError::no_permission;
    case EISDIR: case ENXIO: case ENODEV: return FsError::not_regular;
    default: return FsError::other;
  }
}

bool same_file(const std::string& path, int fd) {
  struct stat by_path {};
  struct stat by_fd {};
  return ::stat(path.c_str(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0 && by_path.st_dev == by_fd.st_dev &&
         by_path.st_ino == by_fd.st_ino;
}

// What has a fresh file's name goes, unless a live run holds it: a file a
// run left (taken by its lock, and removed only while the name still
// leads to it) or anything else, a link as the link itself. ok when the
// name may be taken again; access_denied while another run holds it.
FsError remove_what_has_the_name(const std::string& path) {
  const int old = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old < 0) {
    if (errno == ENOENT) return FsError::ok;
    if (errno == EISDIR) return FsError::not_regular;
  } else {
    struct stat info {};
    if (::fstat(old, &info) == 0 && S_ISREG(info.st_mode) && take_share_locks(old, true) == FsError::access_denied) {
      ::close(old);
      return FsError::access_denied;
    }
    struct stat by_name {};
    const bool same = ::lstat(path.c_str(), &by_name) == 0 && by_name.st_dev == info.st_dev && by_name.st_ino == info.st_ino;
    if (!same) {
      ::close(old);
      return FsError::ok;  // replaced meanwhile: looked at again
    }
  }
  const int removed = ::unlink(path.c_str());
  const int error = errno;
  if (old >= 0) ::close(old);
  if (removed != 0 && error != ENOENT) return error == EISDIR || error == EPERM ? FsError::not_regular : open_error_of(error);
  return FsError::ok;
}

// A fresh file made under a name of this process's own beside its name,
// locked, and only then renamed to its name (never over what has it), so
// that no other run ever finds it there unlocked and removes it as one a
// crashed run left, or writes into it. nullopt where the file system
// cannot rename without replacing (an older kernel, a network disk): the
// caller makes it the usual way, which meets any other trouble (no room,
// no permission) itself.
std::optional<FsOpenResult> make_fresh_renamed(const std::string& path, bool exclusive) {
  static std::atomic<unsigned> made{0};
  std::string own;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    own = path + "." + std::to_string(::getpid()) + "-" + std::to_string(made++);
    fd = ::open(own.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::nullopt;
  }
  if (fd < 0) return std::nullopt;
  const auto let_go = [&] {
    ::unlink(own.c_str());
    ::close(fd);
  };
  if (take_share_locks(fd, exclusive) != FsError::ok) {
    let_go();
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (::renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      return FsOpenResult{fd, FsError::ok};
    }
    if (errno != EEXIST) {
      let_go();
      return std::nullopt;
    }
    const FsError in_the_way = remove_what_has_the_name(path);
    if (in_the_way != FsError::ok) {
      let_go();
      return FsOpenResult{-1, in_the_way};
    }
  }
  let_go();
  return FsOpenResult{-1, FsError::access_denied};
}

// Takes the mutex for the lookup and for recording the descriptor; the
// open, the checks and the locks run without it.
// The path resolved under the shared lock when the cache holds all it
// needs, else under the mutex (reading what it lacks; look_again: a name
// missing from the cached listing is looked for in a fresh one).
ResolvedPath resolve_shared_first(FsState& state, const std::string& host_text, bool look_again) {
  ResolvedPath resolved;
  {
    std::shared_lock share(state.mutex);
    if (resolve_cached_host_path(state.cache, host_text, resolved)) return resolved;
  }
  std::lock_guard hold(state.mutex);
  return resolve_host_path(state.cache, host_text, look_again);
}

FsOpenResult open_once(FsState& state, const std::string& host_text, const FsOpenRequest& request,
                       bool* replaced) {
  *replaced = false;
  read_missed_since_open = false;
  // A name that is not in the cached listing is looked for once more in a
  // fresh one before a file is made under it (another program may have
  // made it in another letter case). A file made fresh needs no second
  // look: it is this program's own, made under the name as written, and
  // many of them go into one directory (an export's folder).
  const ResolvedPath resolved = resolve_shared_first(state, host_text, request.create && !request.fresh);
  const std::string path = resolved.full();
  const bool exclusive = request.lock == FsLock::exclusive;
  const bool writer = exclusive || request.access != FsAccess::read_only;
  // A writer's OFD lock needs a descriptor open for writing.
  int flags = O_CLOEXEC | (writer ? O_RDWR : O_RDONLY);
  if (request.create || request.fresh) flags |= O_CREAT;
  std::optional<FsOpenResult> named;
  if (request.fresh && !request.in_own_folder) named = make_fresh_renamed(path, exclusive);
  if (named && named->fd < 0) {
    std::lock_guard hold(state.mutex);
    drop_dir(state.cache, resolved.dir);  // what is there now is not known
    return *named;
  }
  if (request.fresh && request.in_own_folder) {
    flags |= O_EXCL | O_NOFOLLOW;
  } else if (request.fresh && !named) {
    // Where a file cannot be renamed without replacing: what has the name
    // goes first (unless another node holds it: the caller retries), and
    // the new file is made by this open, or the open fails.
    if (const FsError in_the_way = remove_what_has_the_name(path); in_the_way != FsError::ok) return {-1, in_the_way};
    flags |= O_EXCL | O_NOFOLLOW;
  }
  if (request.no_follow) flags |= O_NOFOLLOW;
  // Without blocking: a FIFO would wait in open() for a writer that never
  // comes. What opened is checked to be a plain file before a byte is read.
  int fd = named ? named->fd : -1;
  while (!named && (fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666)) < 0 && errno == EINTR) {
  }
  const int open_error = errno;
  if ((request.create && !resolved.found) || request.fresh) {
    std::lock_guard hold(state.mutex);
    if (fd >= 0) {
      note_created(state.cache, resolved.dir, resolved.name);
    } else {
      drop_dir(state.cache, resolved.dir);  // what is there now is not known
    }
  }
  if (fd < 0) {
    // A link where none may be (O_NOFOLLOW), or a name taken again between
    // the removal and the open: never written through.
    if (open_error == ELOOP || open_error == EMLINK || open_error == EEXIST) return {-1, FsError::not_regular};
    return {-1, open_error_of(open_error)};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (request.no_follow && writer && info.st_nlink > 1)) {
    ::close(fd);
    return {-1, FsError::not_regular};
  }
  // O_NONBLOCK stays: it changes nothing for reads and writes of a plain
  // file, and clearing it would cost a system call per open.
  const FsError locked = request.fresh && request.in_own_folder ? FsError::ok : take_share_locks(fd, exclusive);
  if (locked != FsError::ok) {
    ::close(fd);  // drops whichever lock was taken
    return {-1, locked};
  }
  if (request.truncate) {
    // Emptied only now that we hold the file, and only when the name still
    // leads to the file we locked (another node may have replaced it).
    if (!same_file(path, fd)) {
      ::close(fd);
      *replaced = true;
      return {-1, FsError::other};
    }
    // A file that is already empty is left alone: emptying it again makes
    // some file systems write out everything later written to it at close.
    struct stat held {};
    if (::fstat(fd, &held) != 0 || (held.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
      ::close(fd);
      return {-1, FsError::other};
    }
  }
  // Recorded only now that the open has succeeded: a descriptor closed on
  // the way out above leaves nothing behind for the next one of its number.
  const bool noted = fd < kNotedFds;
  const bool reader = (flags & O_ACCMODE) == O_RDONLY;
  const bool writing = exclusive || request.access != FsAccess::read_only;
  if (reader && noted) {
    state.notes[fd].opened_length.store(static_cast<std::int64_t>(info.st_size));
    state.notes[fd].first_read_length.store(static_cast<std::int64_t>(info.st_size));
  }
  if ((reader && !noted) || writing) {
    std::lock_guard hold(state.mutex);
    if (reader && !noted) state.opened_lengths[fd] = static_cast<std::int64_t>(info.st_size);
    if (writing) {
      forget_mtime(state, resolved.dir, resolved.name);
      state.writers[fd] = {resolved.dir, resolved.name};
      if (noted) state.notes[fd].writer.store(true);
    }
  }
  return {fd, FsError::ok};
}

FsOpenResult open_file(FsState& state, const std::string& board_path, const FsOpenRequest& request) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return {-1, FsError::bad_path};
  bool replaced = false;
  FsOpenResult result = open_once(state, *host_text, request, &replaced);
  if (replaced) result = open_once(state, *host_text, request, &replaced);
  return result;
}

long read_fd(int fd, void* buffer, std::size_t count);

// The first read of a file opened for reading asks the page cache alone
// (RWF_NOWAIT): whether its bytes were in memory is then known for certain,
// with no call more than a plain read when they were. What the cache did
// not hold is read the usual way. `length` is the file's at its open.
long read_noting_misses(int fd, void* buffer, std::size_t count, std::int64_t length) {
  iovec piece{buffer, count};
  ssize_t n;
  do {
    n = ::preadv2(fd, &piece, 1, -1, RWF_NOWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // EAGAIN: not in memory; anything else (a file system that cannot
    // tell): the plain read says what is wrong, if anything is.
    if (errno == EAGAIN) read_missed_since_open = true;
    return read_fd(fd, buffer, count);
  }
  const auto whole = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
  if (n == 0 || static_cast<std::size_t>(n) == count || static_cast<std::size_t>(n) >= whole) return n;
  // The first part was in memory, the rest was not.
  read_missed_since_open = true;
  const long rest = read_fd(fd, static_cast<char*>(buffer) + n, count - static_cast<std::size_t>(n));
  return rest < 0 ? static_cast<long>(n) : static_cast<long>(n) + rest;
}

// A read, noting whether it had to wait for the disk.
long timed_read(FsState& state, int fd, void* buffer, std::size_t count) {
  const std::int64_t start = steady_now_ns();
  const std::int64_t first_length =
      fd >= 0 && fd < kNotedFds && count > 0 ? state.notes[fd].first_read_length.exchange(-1) : -1;
  const long n = first_length >= 0 ? read_noting_misses(fd, buffer, count, first_length) : read_fd(fd, buffer, count);
  const std::int64_t took = steady_now_ns() - start;
  if (took > kSlowReadNs) {
    state.reads_since_slow.store(0, std::memory_order_relaxed);
    return n;
  }
  // Counted up to the mark and no further; once warm this is one load, so
  // the workers' reads do not contend for the counter.
  int seen = state.reads_since_slow.load(std::memory_order_relaxed);
  while (seen < kFastReadsUntilWarm &&
         !state.reads_since_slow.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
  }
  return n;
}

// Asks the kernel to start reading a whole file into the page cache.
void start_reading(FsState& state, const std::string& board_path) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return;
  ResolvedPath resolved;
  {
    std::lock_guard hold(state.mutex);
    resolved = resolve_host_path(state.cache, *host_text, false);
  }
  if (!resolved.found) return;
  // Only a hint: no lock is taken and nothing is read here. Opened without
  // blocking, a FIFO or a device does no harm; the hint means nothing to it.
  const int fd = ::open(resolved.full().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  ::close(fd);
}

// The same while reads wait for the disk; from memory the hint would only
// cost its calls. Warm, it returns before the mutex is taken.
void read_ahead(FsState& state, const std::string& board_path) {
  if (state.reads_since_slow.load(std::memory_order_relaxed) >= kFastReadsUntilWarm) return;
  start_reading(state, board_path);
}

long read_fd(int fd, void* buffer, std::size_t count) {
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long write_fd(int fd, const void* buffer, std::size_t count) {
  if (fd < 0) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<long>(done) : -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long write_pieces_fd(int fd, const std::string_view* pieces, std::size_t count) {
  if (fd < 0) return -1;
  // At most this many pieces a call (IOV_MAX is 1024 on Linux).
  constexpr std::size_t kMostPerCall = 1024;
  iovec vectors[kMostPerCall];
  long done = 0;
  std::size_t next = 0;        // the first piece not yet handed over
  std::size_t into_next = 0;   // bytes of it already written
  while (next < count) {
    std::size_t n = 0;
    for (std::size_t i = next; i < count && n < kMostPerCall; ++i) {
      const std::size_t skip = i == next ? into_next : 0;
      if (pieces[i].size() == skip) continue;
      vectors[n].iov_base = const_cast<char*>(pieces[i].data() + skip);
      vectors[n].iov_len = pieces[i].size() - skip;
      ++n;
    }
    if (n == 0) break;
    const ssize_t wrote = ::writev(fd, vectors, static_cast<int>(n));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return done > 0 ? done : -1;
    done += static_cast<long>(wrote);
    // Past the pieces (and the part of one) that went out.
    auto left = static_cast<std::size_t>(wrote);
    while (next < count && left >= pieces[next].size() - into_next) {
      left -= pieces[next].size() - into_next;
      into_next = 0;
      ++next;
    }
    into_next += left;
  }
  return done;
}

std::int64_t seek_fd(int fd, std::int64_t offset, int origin) {
  if (fd < 0) return -1;
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
  }
  return static_cast<std::int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
}

// The descriptor leaves the maps before it is closed: once closed, its
// number may come back at once from another thread's open, whose entries
// must not be the ones erased here.
int close_fd(FsState& state, int fd) {
  if (fd < 0) return -1;
  const bool noted = fd < kNotedFds;
  if (noted) {
    state.notes[fd].opened_length.store(-1);
    state.notes[fd].first_read_length.store(-1);
  }
  if (!noted || state.notes[fd].writer.exchange(false)) {
    std::lock_guard hold(state.mutex);
    state.opened_lengths.erase(fd);
    if (auto hit = state.writers.find(fd); hit != state.writers.end()) {
      forget_mtime(state, hit->second.first, hit->second.second);
      state.writers.erase(hit);
    }
  }
  return ::close(fd) == 0 ? 0 : -1;
}

std::int64_t length_of(FsState& state, int fd) {
  if (fd >= 0 && fd < kNotedFds) {
    if (const std::int64_t known = state.notes[fd].opened_length.exchange(-1); known >= 0) return known;
  } else {
    std::lock_guard hold(state.mutex);
    if (auto known = state.opened_lengths.find(fd); known != state.opened_lengths.end()) {
      const std::int64_t length = known->second;
      state.opened_lengths.erase(known);
      return length;
    }
  }
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// The members below run with the mutex held by their lambda.

bool remove_file(FsState& state, const std::string& board_path) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return false;
  const ResolvedPath resolved = resolve_host_path(state.cache, *host_text, false);
  const bool removed = !resolved.name.empty() && ::unlink(resolved.full().c_str()) == 0;
  drop_dir(state.cache, resolved.dir);
  return removed;
}

bool rename_file(FsState& state, const std::string& from_path, const std::string& to_path) {
  const auto from_text = host_path_text(state.drives, from_path, nullptr);
  const auto to_text = host_path_text(state.drives, to_path, nullptr);
  if (!from_text || !to_text) return false;
  const ResolvedPath from = resolve_host_path(state.cache, *from_text, true);
  const ResolvedPath to = resolve_host_path(state.cache, *to_text, true);
  const bool renamed = from.found && !from.name.empty() && !to.name.empty() &&
                       ::rename(from.full().c_str(), to.full().c_str()) == 0;
  drop_dir(state.cache, from.dir);
  drop_dir(state.cache, to.dir);
  return renamed;
}

// A name whose last component is taken as written (a link is never
// followed or looked up in another letter case): its directory as on disk
// and its full host path.
struct LinkPath {
  std::string dir;
  std::string full;
};

std::optional<LinkPath> host_link_path(FsState& state, const std::string& board_path) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return std::nullopt;
  const std::size_t slash = host_text->rfind('/');
  const std::string last = slash == std::string::npos ? *host_text : host_text->substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  const ResolvedPath resolved = resolve_host_path(state.cache, *host_text, false);
  return LinkPath{resolved.dir, (resolved.dir == "/" ? "/" : resolved.dir + "/") + last};
}

bool make_link(FsState& state, const std::string& board_link, const std::string& target) {
  const auto link = host_link_path(state, board_link);
  if (!link || target.empty()) return false;
  const bool made = ::symlink(target.c_str(), link->full.c_str()) == 0;
  drop_dir(state.cache, link->dir);
  return made;
}

bool read_link(FsState& state, const std::string& board_link, std::string* target) {
  const auto link = host_link_path(state, board_link);
  if (!link) return false;
  char buffer[4096];
  const ssize_t n = ::readlink(link->full.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  target->assign(buffer, static_cast<std::size_t>(n));
  return true;
}

bool replace_link(FsState& state, const std::string& from_link, const std::string& to_path) {
  const auto from = host_link_path(state, from_link);
  const auto to = host_link_path(state, to_path);
  if (!from || !to) return false;
  struct stat info {};
  if (::lstat(from->full.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  if (::lstat(to->full.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) return false;
  const bool renamed = ::rename(from->full.c_str(), to->full.c_str()) == 0;
  drop_dir(state.cache, from->dir);
  drop_dir(state.cache, to->dir);
  return renamed;
}

bool same_inode(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool rename_exact_file(FsState& state, const std::string& from_path, const std::string& to_path) {
  const auto from_text = host_path_text(state.drives, from_path, nullptr);
  const auto to_text = host_path_text(state.drives, to_path, nullptr);
  if (!from_text || !to_text) return false;
  const std::size_t slash = to_text->rfind('/');
  const std::string exact = slash == std::string::npos ? *to_text : to_text->substr(slash + 1);
  const ResolvedPath from = resolve_host_path(state.cache, *from_text, true);
  ResolvedPath to = resolve_host_path(state.cache, *to_text, true);
  if (!from.found || from.name.empty() || exact.empty() || exact == "." || exact == "..") return false;
  to.name = exact;
  const std::string target = to.full();
  const bool renamed = ::rename(from.full().c_str(), target.c_str()) == 0;
  drop_dir(state.cache, from.dir);
  drop_dir(state.cache, to.dir);
  if (!renamed) return false;
  // The new file is in place: other spellings of its name are stale copies
  // (on a file system that ignores case they are the new file itself).
  std::vector<std::string> stale;
  for (const CachedEntry& entry : listing_of(state.cache, to.dir, true).entries) {
    if (entry.name != exact && equal_ignoring_ascii_case(entry.name, exact)) stale.push_back(entry.name);
  }
  for (const std::string& name : stale) {
    ResolvedPath other = to;
    other.name = name;
    const std::string path = other.full();
    if (!same_inode(path, target)) ::unlink(path.c_str());
  }
  drop_dir(state.cache, to.dir);
  return true;
}

bool file_mtime(FsState& state, const std::string& board_path, std::int64_t* modified) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return false;
  const ResolvedPath resolved = resolve_host_path(state.cache, *host_text, false);
  if (resolved.name.empty()) return false;
  CachedEntry* entry = resolved.found ? cached_entry(state.cache, resolved.dir, resolved.name) : nullptr;
  if (entry && entry->mtime_known) {
    if (modified) *modified = entry->mtime;
    return true;
  }
  struct stat info {};
  if (::stat(resolved.full().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto seconds = static_cast<std::int64_t>(info.st_mtime);
  if (entry) {
    entry->mtime = seconds;
    entry->mtime_known = true;
  }
  if (modified) *modified = seconds;
  return true;
}

bool identity_from_stat(const struct stat& info, FileIdentity* identity) {
  if (!S_ISREG(info.st_mode)) return false;
  constexpr std::int64_t kNs = 1000000000;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  identity->size = static_cast<std::int64_t>(info.st_size);
  identity->modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNs + info.st_mtim.tv_nsec;
  identity->changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNs + info.st_ctim.tv_nsec;
  return true;
}

bool identity_of(FsState& state, const std::string& board_path, FileIdentity* identity) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return false;
  const ResolvedPath resolved = resolve_shared_first(state, *host_text, false);
  if (resolved.name.empty()) return false;
  struct stat info {};
  return ::stat(resolved.full().c_str(), &info) == 0 && identity_from_stat(info, identity);
}

bool is_regular_entry(const std::string& dir, const CachedEntry& entry) {
  if (entry.type == DT_REG) return true;
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  struct stat info {};
  const std::string path = dir == "/" ? "/" + entry.name : dir + "/" + entry.name;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool disk_name_of(FsState& state, const std::string& board_path, std::string* disk_name) {
  const auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return false;
  const ResolvedPath resolved = resolve_host_path(state.cache, *host_text, false);
  if (!resolved.found || resolved.name.empty()) return false;
  const CachedEntry* entry = cached_entry(state.cache, resolved.dir, resolved.name);
  if (entry == nullptr || !is_regular_entry(resolved.dir, *entry)) return false;
  if (disk_name) *disk_name = resolved.name;
  return true;
}

std::vector<FsDirEntry> find(FsState& state, const std::string& board_pattern) {
  std::vector<FsDirEntry> found;
  const auto host_text = host_path_text(state.drives, board_pattern, nullptr);
  if (!host_text) return found;
  const std::size_t slash = host_text->rfind('/');
  const std::string pattern = slash == std::string::npos ? *host_text : host_text->substr(slash + 1);
  if (pattern.empty()) return found;
  const std::string dir_text = slash == std::string::npos ? "./" : host_text->substr(0, slash + 1);
  const std::string dir = resolve_host_path(state.cache, dir_text, false).dir;
  // A search always reads the directory afresh: it is how the program
  // learns of files that other programs (an archiver) have just made.
  const CachedDir& listing = listing_of(state.cache, dir, true);
  for (const CachedEntry& entry : listing.entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (!dos_wildcard_match(pattern, entry.name) || !is_regular_entry(dir, entry)) continue;
    FsDirEntry reported;
    reported.name = entry.name;
    for (char& c : reported.name) c = fold_ascii(c);
    found.push_back(std::move(reported));
  }
  std::sort(found.begin(), found.end(), [](const FsDirEntry& a, const FsDirEntry& b) { return a.name < b.name; });
  return found;
}

bool make_directories(FsState& state, const std::string& board_path, std::string* error) {
  const auto host_text = host_path_text(state.drives, board_path, error);
  if (!host_text) return false;
  std::string wanted = *host_text;
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  if (wanted.empty()) return true;
  // The parts that exist as spelled on disk, the rest as written.
  const std::string full = resolve_host_path(state.cache, absolute_host_path(state.cache, wanted), false).full();
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = full.find('/', at + 1);
    const std::string part = full.substr(0, at);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0777) == 0) {
      const std::size_t slash = part.rfind('/');
      drop_dir(state.cache, slash == 0 ? "/" : part.substr(0, slash));
      continue;
    }
    const int why = errno;
    struct stat info {};
    if (why == EEXIST && ::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    if (error) *error = std::strerror(why == EEXIST ? ENOTDIR : why);
    return false;
  }
  return true;
}

std::string cwd_text(FsState& state) {
  std::string cwd = absolute_host_path(state.cache, "");
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd;
}

bool change_directory(FsState& state, const std::string& board_path) {
  auto host_text = host_path_text(state.drives, board_path, nullptr);
  if (!host_text) return false;
  if (host_text->empty() || host_text->back() != '/') *host_text += '/';
  const std::string dir = resolve_host_path(state.cache, *host_text, false).dir;
  const bool changed = ::chdir(dir.c_str()) == 0;
  // Back into the directory we are in (the run returns to its start
  // directory more than once): the listings stay, or the data directory
  // of a large board would be read and sorted again.
  const bool same = changed && !state.cache.cwd.empty() && state.cache.cwd == (dir == "/" ? dir : dir + "/");
  if (!same) drop_all(state.cache);
  return changed;
}

bool translate_path(FsState& state, const std::string& board_path, std::string* host_path, std::string* error) {
  const auto host_text = host_path_text(state.drives, board_path, error);
  if (!host_text) return false;
  const bool names_dir = !host_text->empty() && host_text->back() == '/';
  std::string full = resolve_host_path(state.cache, *host_text, false).full();
  if (names_dir && full.back() != '/') full += '/';
  if (host_text->empty() || (*host_text)[0] != '/') {
    // A relative path stays relative, as the board wrote it.
    const std::string cwd = cwd_text(state);
    if (full.compare(0, cwd.size(), cwd) == 0) full.erase(0, cwd.size());
    if (full.empty()) full = "./";
    if (full.size() + 1 == cwd.size() && cwd.compare(0, full.size(), full) == 0) full = ".";
  }
  if (host_path) *host_path = full;
  return true;
}

bool sync_fd(int fd) {
  if (fd < 0) return false;
  int result;
  do {
    result = ::fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool reserve_fd(int fd, std::int64_t offset, std::int64_t length) {
  if (fd < 0 || offset < 0 || length < 0) return false;
  if (length == 0) return true;
  int result;
  do {
    result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  // A file system that cannot reserve space still takes the writes.
  return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// The host directory a board path names (its trailing separator optional).
std::optional<std::string> host_dir_of(FsState& state, const std::string& board_dir) {
  auto host_text = host_path_text(state.drives, board_dir, nullptr);
  if (!host_text) return std::nullopt;
  if (host_text->empty() || host_text->back() != '/') *host_text += '/';
  return resolve_host_path(state.cache, *host_text, false).dir;
}

bool sync_directory(FsState& state, const std::string& board_dir) {
  std::optional<std::string> dir;
  {
    std::lock_guard hold(state.mutex);
    dir = host_dir_of(state, board_dir);
  }
  if (!dir) return false;
  const int fd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  ::close(fd);
  return result == 0;
}

bool make_directory(FsState& state, const std::string& board_dir) {
  const std::optional<std::string> dir = host_dir_of(state, board_dir);
  if (!dir) return false;
  const bool made = ::mkdir(dir->c_str(), 0777) == 0;
  const std::size_t slash = dir->rfind('/');
  drop_dir(state.cache, slash == 0 ? "/" : dir->substr(0, slash));
  if (made) return true;
  struct stat info {};
  return ::lstat(dir->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes what a directory holds through a descriptor of it, so nothing
// below is reached through a link.
bool clear_at(int dir_fd) {
  DIR* listing = ::fdopendir(dir_fd);
  if (listing == nullptr) {
    ::close(dir_fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  bool cleared = true;
  for (const std::string& name : names) {
    if (::unlinkat(dirfd(listing), name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) {
      cleared = false;
      continue;
    }
    const int below = ::openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0 || !clear_at(below) || ::unlinkat(dirfd(listing), name.c_str(), AT_REMOVEDIR) != 0) cleared = false;
  }
  ::closedir(listing);
  return cleared;
}

bool clear_directory(FsState& state, const std::string& board_dir) {
  const std::optional<std::string> dir = host_dir_of(state, board_dir);
  if (!dir) return false;
  const int fd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  drop_dir(state.cache, *dir);
  if (fd < 0) return false;
  return clear_at(fd);
}

bool remove_directory(FsState& state, const std::string& board_dir) {
  const std::optional<std::string> dir = host_dir_of(state, board_dir);
  if (!dir) return false;
  const bool removed = ::rmdir(dir->c_str()) == 0;
  const std::size_t slash = dir->rfind('/');
  drop_dir(state.cache, slash == 0 ? "/" : dir->substr(0, slash));
  drop_dir(state.cache, *dir);
  return removed;
}

// An open directory with an exclusive flock, taken without waiting.
FsOpenResult lock_dir_fd(const std::string& host_dir) {
  int fd;
  do {
    fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, errno == ELOOP || errno == ENOTDIR ? FsError::not_regular : open_error_of(errno)};
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    return {-1, is_refusal(error) ? FsError::access_denied : FsError::other};
  }
  // Another run may have removed the directory between the open and the
  // lock (a sweep of stale ones locks, clears and removes): a lock on a
  // directory that is gone holds nothing.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_nlink == 0) {
    ::close(fd);
    return {-1, FsError::not_found};
  }
  return {fd, FsError::ok};
}

FsOpenResult lock_directory(FsState& state, const std::string& board_dir) {
  std::optional<std::string> dir;
  {
    std::lock_guard hold(state.mutex);
    dir = host_dir_of(state, board_dir);
  }
  if (!dir) return {-1, FsError::bad_path};
  return lock_dir_fd(*dir);
}

// A sweep runs once a publish, so a run loses its new directory to one a
// few times at the most; the bound only ends a loop that cannot succeed.
constexpr int kMostWorkDirectoryTries = 64;

FsOpenResult make_work_directory(FsState& state, const std::string& board_dir, const std::string& prefix,
                                 std::string* made) {
  const std::optional<std::string> dir = host_dir_of(state, board_dir);
  if (!dir) return {-1, FsError::bad_path};
  const std::string base = (*dir == "/" ? std::string() : *dir) + "/" + prefix + "XXXXXX";
  std::string pattern;
  FsOpenResult locked{-1, FsError::other};
  // Another node sweeping its stale work directories may take this one in
  // the moment between its making and its lock: it then holds the lock, or
  // has removed the directory. A fresh name is made then; the sweep listed
  // its names before.
  for (int attempt = 0; attempt < kMostWorkDirectoryTries && locked.fd < 0; ++attempt) {
    pattern = base;
    if (::mkdtemp(pattern.data()) == nullptr) return {-1, open_error_of(errno)};
    drop_dir(state.cache, *dir);
    locked = lock_dir_fd(pattern);
    if (locked.fd < 0) {
      ::rmdir(pattern.c_str());
      if (locked.error != FsError::access_denied && locked.error != FsError::not_found) return locked;
    }
  }
  if (locked.fd < 0) return locked;
  if (made) {
    std::string name = pattern.substr(pattern.rfind('/') + 1);
    *made = board_dir;
    if (!made->empty() && made->back() != '\\' && made->back() != '/') *made += '\\';
    *made += name + "\\";
  }
  return locked;
}

void remove_stale_directories(FsState& state, const std::string& board_dir,
                              const std::function<bool(const std::string&)>& stale) {
  std::optional<std::string> dir;
  {
    std::lock_guard hold(state.mutex);
    dir = host_dir_of(state, board_dir);
  }
  if (!dir) return;
  const int dir_fd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* listing = ::fdopendir(dir_fd);
  if (listing == nullptr) {
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && stale(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    const int below = ::openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    if (::flock(below, LOCK_EX | LOCK_NB) != 0 || !stale(name)) {
      ::close(below);  // a live run's, or no longer stale
      continue;
    }
    // Cleared through a second descriptor; the lock on the first is held
    // until the directory is gone, so no run can start using it meanwhile.
    const int contents = ::dup(below);
    if (contents >= 0 && clear_at(contents)) ::unlinkat(dirfd(listing), name.c_str(), AT_REMOVEDIR);
    ::close(below);
  }
  ::closedir(listing);
  std::lock_guard hold(state.mutex);
  drop_dir(state.cache, *dir);
}

}  // namespace

FileSystem make_host_file_system(const std::string& drives) {
  auto state = std::make_shared<FsState>();
  state->drives = parse_drive_map(drives);
  FileSystem fs;
  // Open, read, read_ahead, close and length may be called from any thread;
  // each takes the mutex itself, around its cache and map work only.
  fs.open = [state](const std::string& path, const FsOpenRequest& request) {
    return open_file(*state, path, request);
  };
  fs.read = [state](int fd, void* buffer, std::size_t count) { return timed_read(*state, fd, buffer, count); };
  fs.read_ahead = [state](const std::string& path) { read_ahead(*state, path); };
  fs.read_ahead_neighbour = [state](const std::string& path) {
    if (read_missed_since_open) start_reading(*state, path);
  };
  fs.write = write_fd;
  fs.write_pieces = write_pieces_fd;
  fs.start_writeback = [](int fd, std::int64_t offset, std::int64_t length) {
    if (fd >= 0 && offset >= 0 && length > 0) {
      ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    }
  };
  fs.drop_cached = [](int fd) {
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  };
  fs.seek = seek_fd;
  fs.close = [state](int fd) { return close_fd(*state, fd); };
  fs.length = [state](int fd) { return length_of(*state, fd); };
  fs.truncate = [](int fd, std::int64_t length) {
    return fd >= 0 && length >= 0 && ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  };
  fs.sync = sync_fd;
  fs.reserve = reserve_fd;
  fs.sync_directory = [state](const std::string& dir) { return sync_directory(*state, dir); };
  // The rest hold the mutex throughout.
  fs.make_directory = [state](const std::string& dir) {
    std::lock_guard hold(state->mutex);
    return make_directory(*state, dir);
  };
  fs.clear_directory = [state](const std::string& dir) {
    std::lock_guard hold(state->mutex);
    return clear_directory(*state, dir);
  };
  fs.remove_directory = [state](const std::string& dir) {
    std::lock_guard hold(state->mutex);
    return remove_directory(*state, dir);
  };
  fs.lock_directory = [state](const std::string& dir) { return lock_directory(*state, dir); };
  fs.make_work_directory = [state](const std::string& dir, const std::string& prefix, std::string* made) {
    std::lock_guard hold(state->mutex);
    return make_work_directory(*state, dir, prefix, made);
  };
  fs.remove_stale_directories = [state](const std::string& dir, const std::function<bool(const std::string&)>& stale) {
    remove_stale_directories(*state, dir, stale);  // takes the mutex itself, not while it asks `stale`
  };
  fs.remove = [state](const std::string& path) {
    std::lock_guard hold(state->mutex);
    return remove_file(*state, path);
  };
  fs.make_link = [state](const std::string& link, const std::string& target) {
    std::lock_guard hold(state->mutex);
    return make_link(*state, link, target);
  };
  fs.read_link = [state](const std::string& link, std::string* target) {
    std::lock_guard hold(state->mutex);
    return read_link(*state, link, target);
  };
  fs.replace_link = [state](const std::string& from, const std::string& to) {
    std::lock_guard hold(state->mutex);
    return replace_link(*state, from, to);
  };
  fs.rename = [state](const std::string& from, const std::string& to) {
    std::lock_guard hold(state->mutex);
    return rename_file(*state, from, to);
  };
  fs.rename_exact = [state](const std::string& from, const std::string& to) {
    std::lock_guard hold(state->mutex);
    return rename_exact_file(*state, from, to);
  };
  fs.identity = [state](const std::string& path, FileIdentity* identity) {
    return identity_of(*state, path, identity);
  };
  fs.handle_identity = [](int fd, FileIdentity* identity) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 && identity_from_stat(info, identity);
  };
  fs.file_modified_time = [state](const std::string& path, std::int64_t* modified) {
    std::lock_guard hold(state->mutex);
    return file_mtime(*state, path, modified);
  };
  fs.name_on_disk = [state](const std::string& path, std::string* disk_name) {
    std::lock_guard hold(state->mutex);
    return disk_name_of(*state, path, disk_name);
  };
  fs.find_files = [state](const std::string& pattern) {
    std::lock_guard hold(state->mutex);
    return find(*state, pattern);
  };
  fs.make_directories = [state](const std::string& path, std::string* error) {
    std::lock_guard hold(state->mutex);
    return make_directories(*state, path, error);
  };
  fs.current_dir = [state] {
    std::lock_guard hold(state->mutex);
    return cwd_text(*state);
  };
  fs.change_dir = [state](const std::string& path) {
    std::lock_guard hold(state->mutex);
    return change_directory(*state, path);
  };
  fs.translate = [state](const std::string& path, std::string* host_path, std::string* error) {
    std::lock_guard hold(state->mutex);
    return translate_path(*state, path, host_path, error);
  };
  return fs;
}

bool enter_host_directory(const std::string& dir, std::string* error) {
  if (::chdir(dir.c_str()) == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}
