#include "platform/host_fs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_wildcard.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_of(const std::vector<FsDirEntry>& entries) {
  std::vector<std::string> names;
  for (const FsDirEntry& entry : entries) names.push_back(entry.name);
  return names;
}

FsOpenRequest request_of(FsAccess access, FsLock lock, bool create = false, bool truncate = false) {
  FsOpenRequest request;
  request.access = access;
  request.lock = lock;
  request.create = create;
  request.truncate = truncate;
  return request;
}

// Which of a file's pages the page cache holds.
std::vector<bool> resident_pages(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in_core((size + page - 1) / page);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  std::vector<bool> resident;
  if (mapped != MAP_FAILED && ::mincore(mapped, size, in_core.data()) == 0) {
    for (unsigned char c : in_core) resident.push_back((c & 1) != 0);
  }
  if (mapped != MAP_FAILED) ::munmap(mapped, size);
  ::close(fd);
  return resident;
}

// Drops the file's pages from the page cache; false where the file system
// keeps them (tmpfs: memory is where such a file lives).
bool evict(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  const std::vector<bool> resident = resident_pages(path);
  return !resident.empty() && std::none_of(resident.begin(), resident.end(), [](bool r) { return r; });
}

bool becomes_resident(const fs::path& path) {
  for (int i = 0; i < 200; ++i) {
    const std::vector<bool> resident = resident_pages(path);
    if (!resident.empty() && std::all_of(resident.begin(), resident.end(), [](bool r) { return r; })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

// A NAME.DIR read from the disk has its NAME.EXT asked for at once (it lies
// beside it, and is as cold); one read from memory does not, so a warm run
// pays no call for it. The first read of a file asks the page cache alone
// and reads the rest from the disk: its bytes are whole however much of the
// file was in memory.
TEST(HostRead, AFileFromTheDiskHasItsNeighbourReadAhead) {
  ScratchDir scratch;
  fs::create_directories(scratch / "data");
  std::string bytes(1024 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 23);
  for (const char* name : {"FILES.DIR", "FILES.EXT", "OTHER.EXT"}) {
    std::ofstream(scratch / "data" / name, std::ios::binary) << bytes;
  }
  if (!evict(scratch / "data/FILES.DIR")) GTEST_SKIP() << "this file system keeps its files in memory";
  ASSERT_TRUE(evict(scratch / "data/FILES.EXT"));
  ASSERT_TRUE(evict(scratch / "data/OTHER.EXT"));
  // The first page only in memory (read without read-ahead): the first read
  // finds part of the file cached, the rest on the disk.
  {
    const int raw = ::open((scratch / "data/FILES.DIR").c_str(), O_RDONLY);
    ::posix_fadvise(raw, 0, 0, POSIX_FADV_RANDOM);
    char page[4096];
    ASSERT_EQ(::pread(raw, page, sizeof page, 0), 4096);
    ::close(raw);
  }
  const std::vector<bool> cached = resident_pages(scratch / "data/FILES.DIR");
  if (std::all_of(cached.begin(), cached.end(), [](bool r) { return r; })) {
    GTEST_SKIP() << "one read brought the whole file into memory";
  }
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  ASSERT_TRUE(files.read_ahead_neighbour);

  FsOpenResult opened = files.open("DATA\\FILES.DIR", request_of(FsAccess::read_only, FsLock::shared));
  ASSERT_GE(opened.fd, 0);
  std::string got(bytes.size() + 100, '\0');
  EXPECT_EQ(files.read(opened.fd, got.data(), got.size()), static_cast<long>(bytes.size()));
  got.resize(bytes.size());
  EXPECT_EQ(got, bytes);
  files.close(opened.fd);
  files.read_ahead_neighbour("DATA\\FILES.EXT");
  EXPECT_TRUE(becomes_resident(scratch / "data/FILES.EXT"));

  // The same file again, now in memory: no hint.
  opened = files.open("DATA\\FILES.DIR", request_of(FsAccess::read_only, FsLock::shared));
  ASSERT_GE(opened.fd, 0);
  got.assign(bytes.size(), '\0');
  EXPECT_EQ(files.read(opened.fd, got.data(), got.size()), static_cast<long>(bytes.size()));
  EXPECT_EQ(got, bytes);
  files.close(opened.fd);
  files.read_ahead_neighbour("DATA\\OTHER.EXT");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<bool> other = resident_pages(scratch / "data/OTHER.EXT");
  EXPECT_TRUE(std::none_of(other.begin(), other.end(), [](bool r) { return r; }));
}

TEST(DosWildcard, MatchesAsDosSearchesDid) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "FOO.ZIP", true},
      {"*.*", "readme", true},  // no dot at all
      {"*.*", ".profile", true},
      {"*.ZIP", "palix.zip", true},
      {"*.ZIP", "palix.zipx", false},
      {"FOO*", "FOOBAR", true},
      {"FOO*", "FOO", true},
      {"FOO*", "FOO.TXT", false},  // no dot in the pattern: no extension
      {"FOO*.*", "FOO.TXT", true},
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "A.TXT", true},  // a trailing ? also stood for the blank padding
      {"A?.TXT", "ABC.TXT", false},
      {"?????.ZIP", "PALIX.ZIP", true},
      {"PALIX.ZIP", "palix.ZIP", true},  // no wildcards: equal ignoring case
      {"PALIX.ZIP", "palix.zip.bak", false},
      {"*", "file", true},
      {"*", "file.txt", false},
      {"*.T*", "a.b.txt", true},  // the extension is what follows the last dot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(HostPaths, TranslatesDrivesBackslashesAndCase) {
  ScratchDir scratch;
  fs::create_directories(scratch / "c/wwiv/data");
  fs::create_directories(scratch / "alcove/C:/WWIV/DLOADS/inbound");
  write_text(scratch / "c/wwiv/data/Dirs.Dat", "x");
  const std::string c = (scratch / "c").string();
  const std::string root = scratch.path().string();
  TestPlatform test = make_test_platform("c=" + c + "/ ; E=" + root);
  FileSystem& files = test.platform->files;

  struct Case {
    std::string board_path;
    std::string host_path;
  };
  const Case cases[] = {
      {"C:\\WWIV\\DATA\\DIRS.DAT", c + "/wwiv/data/Dirs.Dat"},
      {"c:\\wwiv\\data\\", c + "/wwiv/data/"},
      {"C:\\WWIV\\DATA\\NEW.BBS", c + "/wwiv/data/NEW.BBS"},  // a new name keeps its spelling
      {"C:\\NOPE\\DATA\\X", c + "/NOPE/DATA/X"},
      {"C:\\", c + "/"},
      {"E:\\ALCOVE\\C:\\WWIV\\", root + "/alcove/C:/WWIV/"},
      {root + "/alcove/C:/WWIV/DLOADS/INBOUND/", root + "/alcove/C:/WWIV/DLOADS/inbound/"},  // a drive later on is a name
      {"C\\WWIV\\DATA\\DIRS.DAT", "c/wwiv/data/Dirs.Dat"},  // relative stays relative
      {"c\\Wwiv\\", "c/wwiv/"},
  };
  for (const Case& t : cases) {
    std::string host;
    std::string error;
    ASSERT_TRUE(files.translate(t.board_path, &host, &error)) << t.board_path << ": " << error;
    EXPECT_EQ(host, t.host_path) << t.board_path;
  }

  std::string host = "unchanged";
  std::string error;
  EXPECT_FALSE(files.translate("D:\\FILES\\", &host, &error));
  EXPECT_EQ(error, "Drive D: is not mapped in PALIX_DRIVES (D:\\FILES\\)");
  EXPECT_EQ(files.open("D:\\FILES\\X.ZIP", FsOpenRequest{}).error, FsError::bad_path);
  EXPECT_TRUE(files.find_files("D:\\FILES\\*.*").empty());
}

TEST(HostPaths, CreatedFilesKeepTheirSpellingAndAreFoundByAnyCase) {
  ScratchDir scratch;
  fs::create_directories(scratch / "data");
  write_text(scratch / "data/sysop.dir", "old");
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;

  // Existing names are opened whatever their case; no second file appears.
  FsOpenResult opened = files.open("DATA\\SYSOP.DIR", request_of(FsAccess::read_write, FsLock::exclusive, true));
  ASSERT_GE(opened.fd, 0);
  files.close(opened.fd);
  opened = files.open("DATA\\NEW.BBS", request_of(FsAccess::read_write, FsLock::exclusive, true));
  ASSERT_GE(opened.fd, 0);
  EXPECT_EQ(files.write(opened.fd, "hi", 2), 2);
  files.close(opened.fd);

  std::vector<std::string> on_disk;
  for (const auto& entry : fs::directory_iterator(scratch / "data")) on_disk.push_back(entry.path().filename());
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{"NEW.BBS", "sysop.dir"}));

  // The directory was listed before the create; the new name is found at once.
  std::int64_t modified = 0;
  EXPECT_TRUE(files.file_modified_time("data\\new.bbs", &modified));
  EXPECT_EQ(names_of(files.find_files("DATA\\*.*")), (std::vector<std::string>{"NEW.BBS", "SYSOP.DIR"}));

  EXPECT_TRUE(files.remove("DATA\\new.bbs"));
  EXPECT_FALSE(fs::exists(scratch / "data/NEW.BBS"));
  EXPECT_FALSE(files.file_modified_time("DATA\\NEW.BBS", &modified));
  EXPECT_EQ(files.open("DATA\\NEW.BBS", FsOpenRequest{}).error, FsError::not_found);
}

// The name a file has on disk, for links a web server resolves: found
// however the board spells it; a directory or a missing name is none.
TEST(HostPaths, NameOnDisk) {
  ScratchDir scratch;
  fs::create_directories(scratch / "dloads/misc/sub.zip");
  write_text(scratch / "dloads/misc/public.zip", "1");
  write_text(scratch / "dloads/misc/Mixed.Txt", "2");
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  std::string name;
  EXPECT_TRUE(files.name_on_disk("DLOADS\\MISC\\PUBLIC.ZIP", &name));
  EXPECT_EQ(name, "public.zip");
  EXPECT_TRUE(files.name_on_disk("dloads/misc/MIXED.TXT", &name));
  EXPECT_EQ(name, "Mixed.Txt");
  EXPECT_FALSE(files.name_on_disk("dloads/misc/SUB.ZIP", &name));
  EXPECT_FALSE(files.name_on_disk("dloads/misc/NONE.ZIP", &name));
  EXPECT_FALSE(files.name_on_disk("dloads/other/PUBLIC.ZIP", &name));
}

// Several spellings of one name in a directory (a board copied from DOS
// and added to on Linux): the one spelled as asked, else the first in
// byte order, whatever order the directory lists them in. A directory of
// many files, made while it is listed, finds every one under any case.
TEST(HostPaths, AmongSpellingsTheExactOneThenTheFirstInByteOrder) {
  ScratchDir scratch;
  fs::create_directories(scratch / "data");
  for (const char* spelling : {"file.txt", "File.Txt", "FILE.TXT", "fiLe.txt"}) write_text(scratch / "data" / spelling, spelling);
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {{"DATA\\file.txt", "file.txt"}, {"DATA\\FILE.TXT", "FILE.TXT"}, {"DATA\\fiLe.txt", "fiLe.txt"},
               {"DATA\\File.txt", "FILE.TXT"}, {"DATA\\FILE.txt", "FILE.TXT"}, {"data/FiLe.TxT", "FILE.TXT"}};
  for (const Case& c : cases) {
    std::string name;
    EXPECT_TRUE(files.name_on_disk(c.asked, &name)) << c.asked;
    EXPECT_EQ(name, c.found) << c.asked;
  }

  for (int i = 0; i < 300; ++i) {
    const std::string path = "DATA\\NEW" + std::to_string(i) + ".DIR";
    const FsOpenResult made = files.open(path, request_of(FsAccess::read_write, FsLock::exclusive, true));
    ASSERT_GE(made.fd, 0) << path;
    files.close(made.fd);
  }
  for (int i = 0; i < 300; ++i) {
    std::string name;
    EXPECT_TRUE(files.name_on_disk("data/new" + std::to_string(i) + ".dir", &name)) << i;
    EXPECT_EQ(name, "NEW" + std::to_string(i) + ".DIR");
  }
}

// A node's temp dir made as the board makes it: the parents it lacks too,
// an existing parent found in any letter case, an existing directory is
// success, a file in the way is refused with the system's reason, and the
// new directory is seen at once by the cached lookups.
TEST(HostPaths, MakeDirectories) {
  ScratchDir scratch;
  fs::create_directories(scratch / "E/1/temp");
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  std::string error;
  std::int64_t modified = 0;
  EXPECT_FALSE(files.file_modified_time("e/12/temp/LIST.BBS", &modified));  // lists E/
  ASSERT_TRUE(files.make_directories("e/12/temp/", &error)) << error;
  EXPECT_TRUE(fs::is_directory(scratch / "E/12/temp"));
  EXPECT_FALSE(fs::exists(scratch / "e"));
  write_text(scratch / "E/12/temp/list.bbs", "x");
  EXPECT_TRUE(files.file_modified_time("e/12/temp/LIST.BBS", &modified));
  EXPECT_TRUE(files.make_directories("e/1/TEMP", &error));
  EXPECT_FALSE(fs::exists(scratch / "E/1/TEMP"));

  write_text(scratch / "E/13", "a file");
  EXPECT_FALSE(files.make_directories("e/13/temp/", &error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_FALSE(files.make_directories("Q:\\TEMP\\", &error));
  EXPECT_NE(error.find("PALIX_DRIVES"), std::string::npos) << error;
}

// The listing cache: a file made by another program in a directory already
// listed is seen when spelled as on disk; under another spelling only after
// the cache is dropped (change_dir) or by a directory search, which always
// reads afresh.
TEST(HostPaths, FilesMadeBehindTheCachesBack) {
  ScratchDir scratch;
  fs::create_directories(scratch / "dl");
  write_text(scratch / "dl/first.zip", "1");
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  std::int64_t modified = 0;
  ASSERT_TRUE(files.file_modified_time("DL\\FIRST.ZIP", &modified));  // lists dl/

  write_text(scratch / "dl/later.zip", "2");
  EXPECT_TRUE(files.file_modified_time("DL\\later.zip", &modified));
  EXPECT_FALSE(files.file_modified_time("DL\\LATER.ZIP", &modified));
  EXPECT_EQ(names_of(files.find_files("DL\\LATER.ZIP")), (std::vector<std::string>{"LATER.ZIP"}));
  EXPECT_TRUE(files.file_modified_time("DL\\LATER.ZIP", &modified));

  write_text(scratch / "dl/third.zip", "3");
  EXPECT_FALSE(files.file_modified_time("DL\\THIRD.ZIP", &modified));
  ASSERT_TRUE(files.change_dir("DL"));
  EXPECT_TRUE(files.file_modified_time("THIRD.ZIP", &modified));
}

// A rename onto an exact name: the file ends up spelled as asked, an old
// file of the name in another case goes only once the new one is there,
// and a rename that fails keeps the old file.
TEST(HostPaths, ExactRenameLeavesOneFileSpelledAsAsked) {
  struct Case {
    const char* label;
    std::vector<std::string> before;  // names in dl/ besides the new file
    bool new_file_exists;
    bool renamed;
    std::vector<std::string> after;
    const char* lower_text;  // what allfiles.zip holds afterwards
  };
  const Case cases[] = {
      {"old upper case", {"ALLFILES.ZIP"}, true, true, {"allfiles.zip"}, "new"},
      {"old mixed and upper case", {"ALLFILES.ZIP", "AllFiles.Zip"}, true, true, {"allfiles.zip"}, "new"},
      {"old exact", {"allfiles.zip"}, true, true, {"allfiles.zip"}, "new"},
      {"none before", {}, true, true, {"allfiles.zip"}, "new"},
      {"no new file", {"ALLFILES.ZIP"}, false, false, {"ALLFILES.ZIP"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    fs::create_directories(scratch / "dl");
    for (const std::string& name : c.before) write_text(scratch / "dl" / name, "old");
    if (c.new_file_exists) write_text(scratch / "dl/~PLX001.ZIP", "new");
    TestPlatform test = make_test_platform();
    FileSystem& files = test.platform->files;
    std::int64_t modified = 0;
    files.file_modified_time("DL\\ALLFILES.ZIP", &modified);  // lists dl/ first

    EXPECT_EQ(files.rename_exact("DL\\~PLX001.ZIP", "DL\\allfiles.zip"), c.renamed);
    std::vector<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(scratch / "dl")) on_disk.push_back(entry.path().filename());
    std::sort(on_disk.begin(), on_disk.end());
    EXPECT_EQ(on_disk, c.after);
    if (c.lower_text != nullptr) {
      EXPECT_EQ(read_text(scratch / "dl/allfiles.zip"), c.lower_text);
    }
    // The cache knows the new spelling at once.
    EXPECT_EQ(names_of(files.find_files("DL\\*.ZIP")), (std::vector<std::string>{"ALLFILES.ZIP"}));
  }
}

TEST(HostPaths, ModifiedTimeAndSearchSeeRegularFilesOnly) {
  ScratchDir scratch;
  fs::create_directories(scratch / "files/SUBDIR.ZIP");
  write_text(scratch / "files/a.zip", "a");
  write_text(scratch / "files/.hidden.zip", "h");
  write_text(scratch / "files/b.txt", "b");
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(scratch / "files/a.zip", stamp);
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;

  EXPECT_EQ(names_of(files.find_files("FILES\\*.ZIP")), (std::vector<std::string>{".HIDDEN.ZIP", "A.ZIP"}));
  EXPECT_TRUE(files.find_files("FILES\\SUBDIR.ZIP").empty());
  EXPECT_TRUE(files.find_files("FILES\\").empty());

  std::int64_t modified = 0;
  ASSERT_TRUE(files.file_modified_time("FILES\\A.ZIP", &modified));
  struct stat info {};
  ASSERT_EQ(::stat((scratch / "files/a.zip").c_str(), &info), 0);
  EXPECT_EQ(modified, static_cast<std::int64_t>(info.st_mtime));
  EXPECT_LT(modified, static_cast<std::int64_t>(::time(nullptr)) - 300 * 86400);
  EXPECT_FALSE(files.file_modified_time("FILES\\SUBDIR.ZIP", &modified));
  EXPECT_FALSE(files.file_modified_time("FILES\\NONE.ZIP", &modified));
}

TEST(HostOpen, LocksWithinTheProcessConflictLikeAnotherNode) {
  ScratchDir scratch;
  write_text(scratch / "STATUS.DAT", "keep these bytes");
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  const FsOpenRequest reader = request_of(FsAccess::read_only, FsLock::shared);
  const FsOpenRequest writer = request_of(FsAccess::read_write, FsLock::exclusive);
  const FsOpenRequest truncating = request_of(FsAccess::read_write, FsLock::exclusive, true, true);

  const FsOpenResult first = files.open("status.dat", reader);
  const FsOpenResult second = files.open("STATUS.DAT", reader);
  ASSERT_GE(first.fd, 0);
  ASSERT_GE(second.fd, 0);
  EXPECT_EQ(files.open("STATUS.DAT", writer).error, FsError::access_denied);
  EXPECT_EQ(files.open("STATUS.DAT", truncating).error, FsError::access_denied);
  files.close(first.fd);
  files.close(second.fd);

  const FsOpenResult held = files.open("STATUS.DAT", writer);
  ASSERT_GE(held.fd, 0);
  EXPECT_EQ(files.open("STATUS.DAT", reader).error, FsError::access_denied);
  EXPECT_EQ(files.open("STATUS.DAT", truncating).error, FsError::access_denied);
  EXPECT_EQ(read_text(scratch / "STATUS.DAT"), "keep these bytes");
  files.close(held.fd);

  const FsOpenResult emptied = files.open("STATUS.DAT", truncating);
  ASSERT_GE(emptied.fd, 0);
  EXPECT_EQ(files.length(emptied.fd), 0);
  files.close(emptied.fd);

  EXPECT_EQ(files.open("MISSING.DAT", writer).error, FsError::not_found);
  EXPECT_FALSE(fs::exists(scratch / "MISSING.DAT"));
}

// Board files are plain files: a directory, a FIFO (which would block the
// open until a writer comes) or a device such as /dev/zero (endless bytes)
// is refused at once, for readers and writers alike, and left as it was.
TEST(HostOpen, OnlyPlainFilesOpen) {
  ScratchDir scratch;
  fs::create_directories(scratch / "files/SUBDIR.ZIP");
  ASSERT_EQ(::mkfifo((scratch / "files/PIPE.DIR").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", scratch / "files/ZERO.INI");
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  const FsOpenRequest requests[] = {
      request_of(FsAccess::read_only, FsLock::shared),
      request_of(FsAccess::read_only, FsLock::exclusive),
      request_of(FsAccess::read_write, FsLock::exclusive),
      request_of(FsAccess::write_only, FsLock::exclusive, true, true),
  };
  const auto start = std::chrono::steady_clock::now();
  for (const char* name : {"FILES\\SUBDIR.ZIP", "FILES\\PIPE.DIR", "FILES\\ZERO.INI"}) {
    for (const FsOpenRequest& request : requests) {
      SCOPED_TRACE(name);
      const FsOpenResult opened = files.open(name, request);
      EXPECT_LT(opened.fd, 0);
      EXPECT_EQ(opened.error, FsError::not_regular);
    }
  }
  // A read-ahead hint for them, or for no file at all, does nothing and
  // never waits (a FIFO would, opened to be read).
  for (const char* name : {"FILES\\SUBDIR.ZIP", "FILES\\PIPE.DIR", "FILES\\ZERO.INI", "FILES\\NONE.DIR"}) {
    files.read_ahead(name);
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
  EXPECT_FALSE(fs::exists(scratch / "files/NONE.DIR"));
  EXPECT_TRUE(fs::is_directory(scratch / "files/SUBDIR.ZIP"));
  EXPECT_TRUE(fs::is_fifo(scratch / "files/PIPE.DIR"));
}

TEST(HostOpen, CurrentAndChangedDirectory) {
  ScratchDir scratch;
  fs::create_directories(scratch / "bbs/temp");
  TestPlatform test = make_test_platform("C=" + (scratch / "bbs").string());
  FileSystem& files = test.platform->files;
  const std::string base = fs::current_path().string();

  EXPECT_EQ(files.current_dir(), base + "/");
  EXPECT_TRUE(files.change_dir("C:\\TEMP"));
  EXPECT_EQ(files.current_dir(), base + "/bbs/temp/");
  EXPECT_FALSE(files.change_dir("C:\\NOWHERE"));
  EXPECT_FALSE(files.change_dir("Q:\\"));
  EXPECT_EQ(files.current_dir(), base + "/bbs/temp/");
  EXPECT_TRUE(files.change_dir("/"));
  EXPECT_EQ(files.current_dir(), "/");
}

// More directories than the cache keeps: lookups stay right when listings
// are let go and read again.
TEST(HostPaths, MoreDirectoriesThanTheCacheHolds) {
  ScratchDir scratch;
  for (int i = 0; i < 80; ++i) write_text(scratch / ("dir" + std::to_string(i)) / "file.zip", std::to_string(i));
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 80; ++i) {
      const std::string path = "DIR" + std::to_string(i) + "\\FILE.ZIP";
      std::int64_t modified = 0;
      EXPECT_TRUE(files.file_modified_time(path, &modified)) << path;
      const FsOpenResult opened = files.open(path, FsOpenRequest{});
      ASSERT_GE(opened.fd, 0) << path;
      char buffer[8] = {};
      const long n = files.read(opened.fd, buffer, sizeof buffer);
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), std::to_string(i));
      files.close(opened.fd);
    }
  }
}

// The listing's workers open, size, read and close board files while the
// main thread looks up, renames and removes other files in the same
// directories, so the listings the workers' lookups go through are dropped
// and read again under them. Between reads, each worker opens a file of its
// own for writing (no length kept at open), often under a descriptor number
// that another thread's reader has just closed without asking its length:
// the length must be the writer's file's, never the one that reader's open
// kept. Every read must see the file's own bytes and length.
TEST(HostFsThreads, WorkersReadWhileTheMainThreadRenamesAndRemoves) {
  constexpr int kWorkers = 6;
  constexpr int kAreas = 3;
  constexpr int kFilesPerArea = 30;
  constexpr int kRounds = 4;
  ScratchDir scratch;
  const auto area_dir = [&](int area) { return scratch / ("Files/Area" + std::to_string(area)); };
  const auto board_path = [](int area, const std::string& name) {
    return "FILES\\AREA" + std::to_string(area) + "\\" + name;
  };
  // Lengths from 0 to a few KB, so that some files take several reads.
  const auto contents_of = [](const std::string& tag, int n) {
    std::string text;
    for (int i = 0; i < (n * 37) % 140; ++i) text += tag + " line " + std::to_string(i) + "\r\n";
    return text;
  };
  std::vector<std::string> shared_texts;
  for (int area = 0; area < kAreas; ++area) {
    for (int i = 0; i < kFilesPerArea; ++i) {
      shared_texts.push_back(contents_of("area " + std::to_string(area) + " file " + std::to_string(i), i));
      write_text(area_dir(area) / ("Name_" + std::to_string(i) + ".Dir"), shared_texts.back());
    }
  }
  for (int t = 0; t < kWorkers; ++t) {
    write_text(area_dir(t % kAreas) / ("Own_" + std::to_string(t) + ".Dat"),
               contents_of("worker " + std::to_string(t), t + 5));
  }
  TestPlatform test = make_test_platform();
  FileSystem& files = test.platform->files;

  // What a descriptor reads from start to end, or why it could not.
  const auto read_whole = [&](int fd, std::string* text) {
    text->clear();
    char buffer[509];
    for (;;) {
      const long n = files.read(fd, buffer, sizeof buffer);
      if (n < 0) return false;
      if (n == 0) return true;
      text->append(buffer, static_cast<std::size_t>(n));
    }
  };

  std::latch start(kWorkers + 1);
  std::atomic<int> finished{0};
  std::vector<std::vector<std::string>> faults(kWorkers);
  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t) {
    workers.emplace_back([&, t] {
      std::vector<std::string>& fault = faults[t];
      const std::string own_path = board_path(t % kAreas, "OWN_" + std::to_string(t) + ".DAT");
      const std::string own_text = contents_of("worker " + std::to_string(t), t + 5);
      const FsOpenRequest writer = request_of(FsAccess::read_write, FsLock::exclusive);
      start.arrive_and_wait();
      const int total = kAreas * kFilesPerArea;
      for (int step = 0; step < kRounds * total; ++step) {
        const int index = (step + t * 7) % total;  // each worker in its own order
        const std::string path =
            board_path(index / kFilesPerArea, "NAME_" + std::to_string(index % kFilesPerArea) + ".DIR");
        const std::string& expected = shared_texts[index];
        files.read_ahead(path);
        const FsOpenResult opened = files.open(path, FsOpenRequest{});
        if (opened.fd < 0) {
          fault.push_back(path + ": open failed");
          continue;
        }
        // Every other reader closes without asking the length, so that what
        // its open recorded is still there at its close.
        const auto size = static_cast<std::int64_t>(expected.size());
        const bool sized = step % 2 == 0;
        const std::int64_t length = sized ? files.length(opened.fd) : size;
        std::string text;
        const bool read = read_whole(opened.fd, &text);
        const std::int64_t again = sized ? files.length(opened.fd) : size;
        files.close(opened.fd);
        if (length != size || again != size) {
          fault.push_back(path + ": length " + std::to_string(length) + ", then " + std::to_string(again) +
                          ", not " + std::to_string(size));
        }
        if (!read || text != expected) fault.push_back(path + ": wrong bytes");

        if (sized) continue;
        const FsOpenResult own = files.open(own_path, writer);
        if (own.fd < 0) {
          fault.push_back(own_path + ": open for writing failed");
          continue;
        }
        const std::int64_t own_length = files.length(own.fd);
        std::string own_read;
        const bool own_ok = read_whole(own.fd, &own_read);
        files.close(own.fd);
        if (own_length != static_cast<std::int64_t>(own_text.size()) || !own_ok || own_read != own_text) {
          fault.push_back(own_path + ": length " + std::to_string(own_length) + ", not " +
                          std::to_string(own_text.size()) + (own_ok && own_read == own_text ? "" : "; wrong bytes"));
        }
      }
      finished.fetch_add(1);
    });
  }

  // The main thread, until every worker is done (and at least a few times
  // round): a file made behind the cache's back is looked up, renamed
  // within its directory, looked up under its new name and removed, and
  // the directory is searched.
  start.arrive_and_wait();
  std::vector<std::string> main_faults;
  int made = 0;
  while (finished.load() < kWorkers || made < 3 * kAreas) {
    const int area = made % kAreas;
    const std::string name = "Scratch_" + std::to_string(made) + ".Tmp";
    const std::string moved = "MOVED_" + std::to_string(made) + ".TMP";
    write_text(area_dir(area) / name, "made " + std::to_string(made));
    std::int64_t modified = 0;
    if (!files.file_modified_time(board_path(area, name), &modified) || modified <= 0) {
      main_faults.push_back(name + ": no modified time");
    }
    if (!files.rename(board_path(area, "SCRATCH_" + std::to_string(made) + ".TMP"), board_path(area, moved))) {
      main_faults.push_back(name + ": not renamed");
    }
    if (!files.file_modified_time(board_path(area, "moved_" + std::to_string(made) + ".tmp"), &modified)) {
      main_faults.push_back(moved + ": not found after the rename");
    }
    if (files.find_files(board_path(area, "NAME_*.DIR")).size() != kFilesPerArea) {
      main_faults.push_back("area " + std::to_string(area) + ": search missed files");
    }
    if (!files.remove(board_path(area, moved))) main_faults.push_back(moved + ": not removed");
    if (files.file_modified_time(board_path(area, moved), &modified)) {
      main_faults.push_back(moved + ": still there after the remove");
    }
    ++made;
  }
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(main_faults, std::vector<std::string>{});
  for (int t = 0; t < kWorkers; ++t) {
    EXPECT_EQ(faults[t], std::vector<std::string>{}) << "worker " << t;
  }
  for (int area = 0; area < kAreas; ++area) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(area_dir(area))) {
      const std::string name = entry.path().filename();
      if (name.rfind("Name_", 0) != 0 && name.rfind("Own_", 0) != 0) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "area " << area;
  }
}
