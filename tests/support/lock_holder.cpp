/*
 * Forks a child that takes the chosen lock and reports the outcome over one pipe, then holds it
 * until the other pipe closes or its time is up. A separate process is needed because fcntl locks
 * do not conflict within one process. The constructor returns after the report, so locked() is
 * settled by then.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host_fs.h"

const char* name_of(HeldLock kind) {
  switch (kind) {
    case HeldLock::flock_exclusive: return "flock LOCK_EX";
    case HeldLock::fcntl_write: return "fcntl F_SETLK write lock at 2^32";
    case HeldLock::ofd_write: return "OFD write lock at 2^32";
    case HeldLock::flock_shared_ofd_read: return "reader's LOCK_SH + OFD read lock";
  }
  return "";
}

LockHolder::LockHolder(const std::filesystem::path& file, HeldLock kind, int hold_ms) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    // A directory (a run's lock on it) opens for reading only.
    const int fd = ::open(file.c_str(), std::filesystem::is_directory(file) ? O_RDONLY : O_RDWR);
    bool locked = fd >= 0;
    struct flock range {};
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(kShareLockOffset);
    range.l_len = 1;
    // The fcntl requests fail at once if the range is taken, but flock waits here, and the
    // constructor waits with it.
    switch (kind) {
      case HeldLock::flock_exclusive: locked = locked && ::flock(fd, LOCK_EX) == 0; break;
      case HeldLock::fcntl_write:
        range.l_type = F_WRLCK;
        locked = locked && ::fcntl(fd, F_SETLK, &range) == 0;
        break;
      case HeldLock::ofd_write:
        range.l_type = F_WRLCK;
        locked = locked && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
        break;
      case HeldLock::flock_shared_ofd_read:
        range.l_type = F_RDLCK;
        locked = locked && ::flock(fd, LOCK_SH) == 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
        break;
    }
    const char byte = locked ? '1' : '0';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
    if (hold_ms >= 0) {
      ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
    } else {
      char ignored;
      // Nothing is sent on this pipe: read returns 0 once the write end closes, which also happens
      // if the parent dies.
      while (::read(release[0], &ignored, 1) > 0) {
      }
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  char byte = '0';
  // A child that dies before reporting ends the read with 0 bytes, leaving locked_ false.
  locked_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == '1';
  ::close(ready[0]);
}

void LockHolder::release() {
  if (release_fd_ >= 0) ::close(release_fd_);
  release_fd_ = -1;
  // With a fixed hold time the child ignores the pipe, so this waits out the remainder.
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
