// A node's work directory in the upload directory, made while another node
// sweeps the stale ones that killed runs left there: the sweep may take a
// directory in the moment between its making and its lock, and must never
// take one a run was handed.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/host_fs.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

TEST(HostFsWorkDirectories, ASweepingNodeNeverTakesOneMade) {
  ScratchDir scratch;
  const std::string root = scratch.path().string() + "/";
  // Two nodes: each its own file system, as two processes have.
  FileSystem maker = make_host_file_system("");
  FileSystem sweeper = make_host_file_system("");
  std::atomic<bool> done{false};
  std::thread sweeping([&] {
    while (!done.load()) sweeper.remove_stale_directories(root, [](const std::string& name) { return name[0] == 'N'; });
  });
  int failures = 0, unlocked = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string made;
    const FsOpenResult work = maker.make_work_directory(root, "N001-", &made);
    if (work.fd < 0) {
      ++failures;
      continue;
    }
    // Handed out: it is there, and no one else can lock it.
    const std::string host = root + made.substr(root.size(), made.size() - root.size() - 1);
    const int other = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (other < 0 || ::flock(other, LOCK_EX | LOCK_NB) == 0) ++unlocked;
    if (other >= 0) ::close(other);
    ::close(work.fd);
    ::rmdir(host.c_str());
  }
  done = true;
  sweeping.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(unlocked, 0);
}
