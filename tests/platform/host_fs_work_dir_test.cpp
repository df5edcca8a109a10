// A node's work directory in the upload directory, made while another node
// sweeps the stale ones that killed runs left there: the sweep may take a
// directory in the moment between its making and its lock, and must never
// take one a run was handed.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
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

// Two nodes writing one export at once, each to the same temporary name:
// a node removes what has the name only when no run holds it, so the file
// each one writes keeps the name until that node renames it into place.
TEST(HostFsWorkDirectories, AFreshFileKeepsItsNameWhileItsRunWritesIt) {
  ScratchDir scratch;
  const std::string root = scratch.path().string() + "/";
  std::atomic<int> lost{0}, written{0};
  const auto node = [&](char letter) {
    FileSystem files = make_host_file_system("");
    FsOpenRequest request;
    request.access = FsAccess::write_only;
    request.fresh = true;
    request.lock = FsLock::exclusive;
    const std::string temp = root + ".ALLFILES.html.tmp";
    for (int i = 0; i < 1000; ++i) {
      const FsOpenResult file = files.open(temp, request);
      if (file.fd < 0) continue;  // the other node's, held: tried again later
      const std::string bytes(512, letter);
      files.write(file.fd, bytes.data(), bytes.size());
      struct stat own {}, named {};
      const bool ours = ::fstat(file.fd, &own) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
                        own.st_ino == named.st_ino && own.st_dev == named.st_dev;
      if (!ours) ++lost;
      if (ours && files.rename(temp, root + "ALLFILES.html")) ++written;
      files.close(file.fd);
    }
  };
  std::thread other(node, 'B');
  node('A');
  other.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_GT(written.load(), 0);
  const std::string page = read_text(scratch / "ALLFILES.html");
  EXPECT_TRUE(page == std::string(512, 'A') || page == std::string(512, 'B')) << "the page in place is not whole";
}

// The sweep asks again once it holds a directory's lock, and may use the
// file system then: a run that switched its folder in just before it let
// go of it has its folder kept.
TEST(HostFsWorkDirectories, TheSweepAsksAgainOnceItHoldsTheLock) {
  ScratchDir scratch;
  const std::string root = scratch.path().string() + "/";
  fs::create_directory(scratch / "NAME.1");
  fs::create_directory(scratch / "NAME.2");
  FileSystem files = make_host_file_system("");
  std::map<std::string, int> asked;
  files.remove_stale_directories(root, [&](const std::string& name) {
    std::string target;
    files.read_link(root + "NAME", &target);  // the file system is free to use here
    // NAME.1 looks stale when listed, and is found switched in once locked.
    return name.starts_with("NAME.") && ++asked[name] != (name == "NAME.1" ? 2 : 0);
  });
  EXPECT_TRUE(fs::exists(scratch / "NAME.1"));
  EXPECT_FALSE(fs::exists(scratch / "NAME.2"));
  EXPECT_EQ(asked["NAME.1"], 2);
}
