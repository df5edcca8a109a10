// The symbolic-link members of the host file system that a folder switched
// in whole needs: a link made as written, read back, and renamed over a
// link in one step, never over a real file or directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host_fs.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

TEST(HostFsLinks, MadeReadAndRenamedOverLinksOnly) {
  ScratchDir scratch;
  FileSystem files = make_host_file_system("");
  const std::string dir = scratch.path().string() + "/";
  fs::create_directory(scratch / "site.1");
  fs::create_directory(scratch / "site.2");

  ASSERT_TRUE(files.make_link(dir + ".site.link", "site.1/"));
  EXPECT_FALSE(files.make_link(dir + ".site.link", "site.2/")) << "a name in use is not replaced";
  std::string target;
  ASSERT_TRUE(files.read_link(dir + ".site.link", &target));
  EXPECT_EQ(target, "site.1/");
  EXPECT_FALSE(files.read_link(dir + "site.1", &target)) << "a directory is not a link";

  // Nothing there yet, then a link there: both are replaced in one rename.
  ASSERT_TRUE(files.replace_link(dir + ".site.link", dir + "site"));
  EXPECT_EQ(fs::read_symlink(scratch / "site"), "site.1/");
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / ".site.link")));
  ASSERT_TRUE(files.make_link(dir + ".site.link", "site.2/"));
  ASSERT_TRUE(files.replace_link(dir + ".site.link", dir + "site"));
  EXPECT_EQ(fs::read_symlink(scratch / "site"), "site.2/");

  // A real directory or file in the way, or a source that is not a link, stays as it is.
  ASSERT_TRUE(files.make_link(dir + ".site.link", "site.1/"));
  EXPECT_FALSE(files.replace_link(dir + ".site.link", dir + "site.2"));
  write_text(scratch / "plain", "kept");
  EXPECT_FALSE(files.replace_link(dir + ".site.link", dir + "plain"));
  EXPECT_EQ(read_text(scratch / "plain"), "kept");
  EXPECT_FALSE(files.replace_link(dir + "plain", dir + "site"));
  EXPECT_EQ(fs::read_symlink(scratch / "site"), "site.2/");
}
