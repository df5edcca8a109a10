// The host file system as the board's files see it: board paths (DOS drives,
// backslashes, any letter case) translated to host paths, opens that take the
// two share-lock conventions of other nodes, and the small set of file calls
// the board code needs. All POSIX file access of the program lives behind this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class FsError {
  ok,
  not_found,      // no such file (never retried by callers)
  access_denied,  // another node holds a lock; callers retry
  bad_path,       // a drive that PALIX_DRIVES does not map
  no_permission,  // the account may not open the file this way
  not_regular,    // a directory, device, FIFO or socket: never a board file
  other,
};

enum class FsAccess { read_only, write_only, read_write };
enum class FsLock { shared, exclusive };

struct FsOpenRequest {
  FsAccess access = FsAccess::read_only;
  bool create = false;
  bool truncate = false;  // applied only after both locks are held
  FsLock lock = FsLock::shared;
  // A file of this program's own (a temporary or working file, in a
  // directory others may write to): whatever has the name is removed
  // without following it, unless another run holds it, and the file is
  // made anew (O_CREAT|O_EXCL|O_NOFOLLOW), so a link planted there is never
  // written through. It gets its name only once it is locked, so no other
  // run takes it for one a crashed run left.
  bool fresh = false;
  // The name must be the file itself: a symbolic link at the last
  // component, or (for a writer) a file with a second hard link, is
  // refused as not_regular.
  bool no_follow = false;
  // With fresh: a new file in a folder this run has just made and holds,
  // that no other program opens before the run is done with it (a site
  // being built). Its name is known to be free, so nothing is removed
  // first and no share locks are taken; the open still fails on anything
  // that has the name.
  bool in_own_folder = false;
};


struct FsOpenResult {
  int fd = -1;
  FsError error = FsError::ok;
};

// What says a file is the one seen before, unchanged: any write to it
// changes its change time, and a file put in its place has another inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file changed less than this long before it was read may change again
// within its time stamp's step (two seconds on a FAT disk, more across a
// network): what was read from it is not taken as its contents later.
inline constexpr std::int64_t kSettledSeconds = 60;
// Whether the identity, taken before a read that started at
// `read_started_epoch`, pins what was read: an identity found the same
// later means no write came in between.
inline bool identity_is_settled(const FileIdentity& identity, std::int64_t read_started_epoch) {
  constexpr std::int64_t kNs = 1000000000;
  const std::int64_t last = std::max(identity.modified_ns, identity.changed_ns) / kNs;
  return last < read_started_epoch - kSettledSeconds;
}

// One entry of a directory search.
struct FsDirEntry {
  std::string name;  // upper case, as the board expects names reported
  bool is_directory = false;
};

// The seam: every member is set by make_host_file_system(); a test may wrap
// one member to inject a failure (a locked file, a full disk).
//
// Threads: open, read, read_ahead, read_ahead_neighbour, seek, length, close, write, truncate,
// sync, reserve, start_writeback, drop_cached and the identities may be called from any
// thread, at the same time as each other and as the other members; those
// others (remove, the renames, file_modified_time, name_on_disk,
// find_files, make_directories, current_dir, change_dir, translate) are
// called from the main thread only. A descriptor is used by one thread at
// a time.
struct FileSystem {
  std::function<FsOpenResult(const std::string& board_path, const FsOpenRequest&)> open;
  std::function<long(int fd, void* buffer, std::size_t count)> read;         // -1 on error
  // A hint that the file will be read soon: while reads have lately waited
  // for the disk, the kernel is asked to start reading it; otherwise
  // nothing is done. Never fails, never blocks.
  std::function<void(const std::string& board_path)> read_ahead;
  // The same hint for a file that lies beside the one this thread opened
  // last (the other file of a directory): given when a read of that file
  // found bytes that were not in memory, however quick the disk; otherwise
  // nothing is done. Never fails, never blocks; may be left unset.
  std::function<void(const std::string& board_path)> read_ahead_neighbour;
  std::function<long(int fd, const void* buffer, std::size_t count)> write;  // -1 on error
  // The pieces one after the other, as one write of all their bytes would
  // put them (a gathered write: nothing is copied to join them). The bytes
  // written, -1 when none could be. May be left unset: each piece then
  // goes through write.
  std::function<long(int fd, const std::string_view* pieces, std::size_t count)> write_pieces;
  // A hint that the bytes just written to a file that is written once from
  // start to end go out to the disk now, without waiting for them: a large
  // file renamed over an older one is then not written out during the
  // rename. Never fails; like write, it may be called from any thread. May
  // be left unset.
  std::function<void(int fd, std::int64_t offset, std::int64_t length)> start_writeback;
  // A hint that the cached pages of an open file are not needed again (a
  // file about to be replaced): those already on the disk are let go now,
  // not when the file is replaced. Never fails; may be called from any
  // thread. May be left unset.
  std::function<void(int fd)> drop_cached;
  std::function<std::int64_t(int fd, std::int64_t offset, int origin)> seek; // origin SEEK_SET/CUR/END values 0/1/2; -1 on error
  std::function<int(int fd)> close;                                          // releases the locks
  std::function<std::int64_t(int fd)> length;                                // -1 on error
  std::function<bool(int fd, std::int64_t length)> truncate;
  // Waits until what was written to the file is on the disk (fdatasync).
  std::function<bool(int fd)> sync;
  // Waits until the names in a directory (files made, renamed or removed
  // there) are on the disk. The board path names the directory itself.
  std::function<bool(const std::string& board_dir)> sync_directory;
  // Makes sure the disk has room for the file's bytes up to offset +
  // length without changing its length, so later writes there cannot fail
  // for want of space. True also where the file system cannot reserve.
  std::function<bool(int fd, std::int64_t offset, std::int64_t length)> reserve;
  // Makes a directory of this program's own (no error when it is there as
  // a real directory; a link in its place is refused).
  std::function<bool(const std::string& board_dir)> make_directory;
  // Removes everything inside a directory of this program's own, without
  // following links; the directory stays. True when it is empty after.
  std::function<bool(const std::string& board_dir)> clear_directory;
  // Removes an empty directory; false when it is not there or not empty.
  std::function<bool(const std::string& board_dir)> remove_directory;
  // An exclusive lock on a directory itself (flock on the directory; no
  // file is made and no board program locks directories), taken without
  // waiting: access_denied while another run holds it. Held until the
  // descriptor is closed with close.
  std::function<FsOpenResult(const std::string& board_dir)> lock_directory;
  // Makes a new directory of this run's own inside board_dir, its name the
  // prefix and six random characters, and holds the lock of lock_directory
  // on it until the descriptor is closed, so that another run's clean-up
  // leaves it alone. *made is its board path with a trailing separator.
  std::function<FsOpenResult(const std::string& board_dir, const std::string& prefix, std::string* made)>
      make_work_directory;
  // Removes every directory inside board_dir whose name (as on disk)
  // `stale` accepts and whose lock no run holds (a run that ended without
  // cleaning up), with all it holds, following no link. `stale` is asked
  // again once the sweep holds a directory's lock, and may use the file
  // system: what a run does before it lets go of its lock (a site's
  // switch) is seen then.
  std::function<void(const std::string& board_dir, const std::function<bool(const std::string& name)>& stale)>
      remove_stale_directories;
  // Symbolic links of a site switched in whole (main thread only): makes
  // a link at board_link whose target is `target` as written (a name
  // relative to the link's directory); false when anything has the name.
  std::function<bool(const std::string& board_link, const std::string& target)> make_link;
  // The target of a symbolic link as written; false when the name is not a link.
  std::function<bool(const std::string& board_link, std::string* target)> read_link;
  // Renames a link over another name in one step: a reader sees the old
  // target or the new one. The name replaced must be a link or nothing;
  // a real file or directory there is left alone (false).
  std::function<bool(const std::string& from_board_link, const std::string& to_board_path)> replace_link;
  std::function<bool(const std::string& board_path)> remove;
  // Renames a file within one file system, replacing the target. A target
  // that exists under another letter case is replaced under its own spelling.
  std::function<bool(const std::string& from_board_path, const std::string& to_board_path)> rename;
  // The same, but the file ends up under the target's last name exactly as
  // written (for a board that looks files up by their exact lower-case
  // name). Files of that name in another letter case in the target's
  // directory are removed only once the new one is in place; a failed
  // rename leaves them as they were.
  std::function<bool(const std::string& from_board_path, const std::string& to_board_path)> rename_exact;
  // Last-write time of a file found through the cached directory listing:
  // no open, and one directory read per directory however many files it holds.
  // False when no such file exists (directories do not count).
  std::function<bool(const std::string& board_path, std::int64_t* modified_epoch)> file_modified_time;
  // The identity of a plain file as it is now (a link is followed, as an
  // open follows it); false when there is none. May be called from any
  // thread; may be left unset.
  std::function<bool(const std::string& board_path, FileIdentity* identity)> identity;
  // The same for an open file (taken before it is read, it holds for what
  // is read after). May be left unset.
  std::function<bool(int fd, FileIdentity* identity)> handle_identity;
  // Whether a file (not a directory) exists, found through the same cached
  // listing, and its last name as spelled on disk ("foo.zip" for
  // "FILES\\FOO.ZIP") in *disk_name. No open, and no stat where the
  // listing tells the entry's type.
  std::function<bool(const std::string& board_path, std::string* disk_name)> name_on_disk;
  // Files (not directories; hidden ones too) whose names match the last
  // component of the pattern, DOS wildcards * and ? allowed, case ignored,
  // in name order. The directory is read afresh on every call, so files
  // that another program has just made (an archiver) are seen.
  std::function<std::vector<FsDirEntry>(const std::string& board_pattern)> find_files;
  // Makes a directory and the parents it lacks, each with mode 0777 less
  // the umask, as the board makes a node's directories; a directory that
  // is there already (in any letter case) is success. False with the
  // system's reason ("Permission denied") or the drive message in *error.
  // Main thread only.
  std::function<bool(const std::string& board_path, std::string* error)> make_directories;
  std::function<std::string()> current_dir;  // host directory with a trailing '/'
  std::function<bool(const std::string& board_path)> change_dir;
  // Host path for a board path; on an unmapped drive returns false and sets
  // *error to a message that names the drive and PALIX_DRIVES.
  std::function<bool(const std::string& board_path, std::string* host_path, std::string* error)> translate;
};

// The real file system. `drives` is the PALIX_DRIVES text ("C=/srv/dos/c;D=/mnt/cdrom").
FileSystem make_host_file_system(const std::string& drives);

// Makes the host directory `dir` current as the user wrote it (no drive
// letters, letter case kept), before any file system is made. False with
// the system's reason in *error when it cannot be entered.
bool enter_host_directory(const std::string& dir, std::string* error);

// Byte offset of the DOSBox-X style share lock: fcntl locks on [2^32, 2^32+1).
inline constexpr std::int64_t kShareLockOffset = std::int64_t{1} << 32;
