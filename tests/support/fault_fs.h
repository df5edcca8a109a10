// A file system that fails or "crashes" at a chosen call, for sweeping
// every point of a run: wrapped around a test platform whose files lie in
// one directory tree. Every call that changes the disk (a write, a cut, a
// rename or removal, a file or directory made, a sync, a reservation, a
// child program's run) is counted; at the chosen one
// - `enospc`: it and every later call that needs room fails, as on a full
//   disk;
// - `eio`: it alone fails;
// - `kill`: it does not happen (a write happens half) and the process is
//   dead: every later call fails and a stop is asked for; the disk keeps
//   what was written, as after kill -9;
// - `power`: the same, and then drop_unsynced() takes the tree back to
//   what had reached the disk: file contents as of their last sync, names
//   as of their directory's last sync, as after a power cut.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class FaultKind { none, enospc, eio, kill, power };

struct FaultFs {
  FaultKind kind = FaultKind::none;
  int fail_at = 0;  // 1-based count of the changing call; 0: never
  int calls = 0;    // changing calls made so far
  bool dead = false;
  bool fired = false;
  std::vector<std::string> trace;  // each changing call, named
  std::filesystem::path root;
  // What a power cut keeps: each name's file (by inode) and each file's
  // bytes as of its last sync.
  std::map<std::string, std::uint64_t> durable_names;
  std::map<std::uint64_t, std::string> synced_bytes;
};

// Wraps the platform's files and child runner; `root` is the tree whose
// durable state is followed (it is snapshotted now).
std::shared_ptr<FaultFs> install_fault_fs(Platform& platform, const std::filesystem::path& root, FaultKind kind,
                                          int fail_at);
// After a `power` crash: the tree as the disk had it.
void drop_unsynced(FaultFs& faults);
