// A second process that holds one of the locks another node may hold on a
// board file (a WWIV flock, a DOS emulator's lock on byte 2^32), until it is
// told to let go or for a fixed time.
#pragma once

#include <sys/types.h>

#include <filesystem>

enum class HeldLock { flock_exclusive, fcntl_write, ofd_write, flock_shared_ofd_read };

const char* name_of(HeldLock kind);

class LockHolder {
 public:
  // hold_ms < 0: hold until release() or the destructor.
  LockHolder(const std::filesystem::path& file, HeldLock kind, int hold_ms);
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool locked() const { return locked_; }
  void release();

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool locked_ = false;
};
