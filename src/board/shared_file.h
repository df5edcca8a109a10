// File access that is safe beside a running board: every board file is
// opened with a share mode (another node waits, or we wait for it), and an
// open that another node refuses is retried for about half a second (a
// stream for about a second). Handle operations accept the handle -1 and do
// nothing with it, so a sequence after a failed open touches no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// Access flags, as the board's DOS programs spell them.
inline constexpr int kOpenReadOnly = 0x0001;
inline constexpr int kOpenWriteOnly = 0x0002;
inline constexpr int kOpenReadWrite = 0x0004;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenTruncate = 0x0200;
inline constexpr int kOpenBinary = 0x8000;
// A file of this program's own in a directory others may write to: what
// has the name is removed without following it and the file is made anew.
inline constexpr int kOpenFresh = 0x0400;
// The name must be the file itself, not a link to one.
inline constexpr int kOpenNoFollow = 0x0800;
// Permission for a created file.
inline constexpr int kPermRead = 0x0100;
inline constexpr int kPermWrite = 0x0080;

enum SeekOrigin { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Handle opens are binary: the board's records are never text-translated.
// Returns a handle, negative on failure; *why (when given) then says what
// stopped the last attempt.
Handle open_shared(Platform& platform, const std::string& path, int access, FsError* why = nullptr);
Handle open_shared_perm(Platform& platform, const std::string& path, int access, int permission,
                        FsError* why = nullptr);

// How long a batch step (the listing, where nobody waits at a prompt) waits
// for a board file that another program holds, past the usual retries.
inline constexpr int kPatientWaitMs = 15000;
// For a file that another program holds: shows "Waiting for NAME.EXT, held
// by another program..." and tries an open with the given lock every 100 ms
// for up to kPatientWaitMs (a writer waits for readers too). True once the
// file is no longer held (the caller opens it again itself); false when it
// stays held or a stop is requested.
bool wait_until_free(Platform& platform, const std::string& path, FsLock lock = FsLock::shared);
// The lock of FileSystem::lock_directory on a directory (a board path),
// waited for as long as a held board file is, with `waiting` on the status
// line meanwhile. kNoHandle when it could not be had: *held then says
// whether another run kept it past the wait (or a stop was asked for)
// rather than the directory not opening.
Handle lock_directory_patient(Platform& platform, const std::string& dir, const std::string& waiting, bool* held);
// A read-only binary open_shared that, when the file is still held after
// the usual retries, waits with wait_until_free and tries once more. Only a
// refusal waits; a missing file costs nothing more than open_shared.
Handle open_shared_patient(Platform& platform, const std::string& path, FsError* why = nullptr);
// One read-only binary open under the shared lock, with no retry and no
// wait: for a worker thread, which leaves a held file (access_denied) to
// the walk's thread and its patient wait.
Handle open_shared_once(Platform& platform, const std::string& path, FsError* why = nullptr);

// "PALIX! could not find X!", "PALIX! X is held by another program!", ...:
// what a sysop is told when the path would not open for that reason.
std::string open_failure_message(const std::string& path, FsError why);
// The last component of a board path ("DATA\\GAMES.DIR" gives "GAMES.DIR").
std::string board_file_name(const std::string& path);
// The directory part of a board path, with its separator ("DATA\\GAMES.DIR"
// gives "DATA\\"); empty for a bare name.
std::string board_directory_of(const std::string& path);

std::int64_t seek_handle(Platform& platform, Handle handle, std::int64_t offset, SeekOrigin origin);
long read_handle(Platform& platform, Handle handle, void* buffer, std::size_t count);
long write_handle(Platform& platform, Handle handle, const void* buffer, std::size_t count);
// The pieces one after the other: one gathered write where the file system
// has it, else a write a piece up to the first that falls short. The bytes
// written, -1 when none could be.
long write_handle_pieces(Platform& platform, Handle handle, const std::string_view* pieces, std::size_t count);
std::int64_t handle_length(Platform& platform, Handle handle);      // -1 for handle -1
bool truncate_handle(Platform& platform, Handle handle, std::int64_t length);
Handle close_handle(Platform& platform, Handle handle);             // always -1
// Waits until what was written through the handle is on the disk.
bool sync_handle(Platform& platform, Handle handle);
// Waits until the names in a directory (a board path) are on the disk.
bool sync_board_directory(Platform& platform, const std::string& dir);

// A buffered stream over a shared open. Without "b" in its mode it is in DOS
// text mode: LF is written as CR LF, CR LF reads as LF.
// A stream that is dropped without close_stream is still flushed and
// closed, so its locks never outlive it.
struct SharedStream {
  SharedStream() = default;
  SharedStream(const SharedStream&) = delete;
  SharedStream& operator=(const SharedStream&) = delete;
  ~SharedStream();

  Platform* platform = nullptr;
  Handle handle = kNoHandle;
  bool text = true;
  bool append = false;             // "a": every write goes to the end of the file
  bool failed = false;             // a write or flush went wrong
  bool cut_at_close = false;       // a rewritten file ends where the writing ended
  std::int64_t file_position = 0;  // byte offset in the file of the next read or write
  // The bytes waiting to be written are the first write_size of
  // write_buffer; its size is the room it has, so a write only copies.
  std::vector<char> write_buffer;
  std::size_t write_size = 0;
  std::vector<char> read_buffer;
  std::size_t read_pos = 0;
  bool at_end = false;
};
using StreamPtr = std::unique_ptr<SharedStream>;

// Mode letters "rt", "wt", "at", "a+t" (and "b" forms). None on failure.
// "w" makes the file anew (what had the name is removed, a link as the
// link itself); "a" and "+" refuse a link in the file's place.
StreamPtr fopen_shared(Platform& platform, const std::string& path, const char* mode, FsError* why = nullptr);
// Moves a file that is about to be made anew out of the way under `spare`
// (in the same directory) instead of deleting it: fopen_rewrite then writes
// the new file over its disk pages, which costs a third of what fresh pages
// do. The name is free at once, as after a delete; a file that cannot be
// moved is deleted.
void retire_file(Platform& platform, const std::string& path, const std::string& spare);
// As fopen_shared with "wt" (or "wb"), but a retired file under `spare`
// becomes the new file: written over from its start and cut, when the
// stream closes, where the writing ended. None on failure.
StreamPtr fopen_rewrite(Platform& platform, const std::string& path, const std::string& spare, const char* mode);

// Reads one line as fgets does: at most max_chars characters, the line feed
// kept when it fits. False at the end of the file.
bool stream_read_line(SharedStream& stream, std::string& line, std::size_t max_chars);
// File offset of the next byte to be read or written.
std::int64_t stream_tell(const SharedStream& stream);
bool stream_rewind(SharedStream& stream);
// Writes bytes literally (text mode turns each LF into CR LF); false once a write failed.
bool stream_write(SharedStream& stream, std::string_view text);
// The same whatever the stream's mode: each LF written as CR LF (lines), or
// every byte as it stands (bytes).
bool stream_write_lines(SharedStream& stream, std::string_view text);
bool stream_write_bytes(SharedStream& stream, std::string_view text);
// Bytes as stream_write_bytes writes them, given in pieces: what is pending
// and the pieces go out together in one gathered write, none of them
// copied. False once a write failed.
bool stream_write_pieces(SharedStream& stream, const std::string_view* pieces, std::size_t count);
// Flushes, releases the locks and closes; 0, or -1 when any write failed.
int close_stream(StreamPtr& stream);

// The bytes start..end of the file (end included) into *bytes, fewer when
// the file ends first; false when it does not open (*why says why), a read
// fails or the range is reversed.
bool read_file_range(Platform& platform, const std::string& path, std::int64_t start,
                     std::int64_t end, std::string* bytes, FsError* why = nullptr);

// Whether n bytes are a size a board file may have in memory; otherwise
// shows "Ran out of memory, needed %ld bytes!" with n and returns false.
bool size_fits_or_report(Platform& platform, std::uint64_t n);

// 1 when at least one file matches the path (DOS wildcards allowed).
int file_exists(Platform& platform, const std::string& path);
bool delete_file(Platform& platform, const std::string& path);

// The current directory as a board path with trailing separator when asked.
std::string get_current_dir(Platform& platform, bool add_backslash);
void change_to_dir(Platform& platform, const std::string& path);

void release_time_slice();
char upper_ascii(char c);
