/*
 * Checks how the board's files are opened, read and written while other processes hold locks on
 * them, and what bytes text and binary streams leave on disk. Tests work on real files in a
 * scratch directory through a Platform whose file functions can be swapped, which lets them count
 * calls, force failures or record where writes end. A test clock counts the sleeps, so retry
 * behaviour is checked by number as well as by elapsed time. Stream tests read the file back only
 * after the close, because written text may still be pending in the stream until then.
 */
#include "board/shared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/lock_holder.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

// Uses the steady clock, so a change of the system time during a wait cannot distort the result.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the opens that reach the file system.
std::shared_ptr<int> count_opens(Platform& platform) {
  // Shared ownership keeps the counter alive for both the test and the lambda stored in the
  // platform.
  auto opens = std::make_shared<int>(0);
  // The original function is copied out before the member is replaced; calling through the member
  // inside the lambda would recurse without end.
  auto real_open = platform.files.open;
  platform.files.open = [opens, real_open](const std::string& path, const FsOpenRequest& request) {
    ++*opens;
    return real_open(path, request);
  };
  return opens;
}

// Gives each lock test a fresh file, clock and open counter, so a test that makes no reset can
// still rely on counts starting at zero. Members are built in declaration order: the scratch
// directory exists before the platform and outlives it.
class SharedOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(scratch_ / "STATUS.DAT", "status bytes");
    // Sleeps must take real time here, because the lock holders let go by the real clock and the
    // tests measure elapsed seconds.
    test_.clock->real_sleep = true;
    opens_ = count_opens(*test_.platform);
  }
  Platform& platform() { return *test_.platform; }

  ScratchDir scratch_;
  TestPlatform test_ = make_test_platform();
  std::shared_ptr<int> opens_;
};

}  // namespace

TEST_F(SharedOpen, LockedFileFailsAfterTheRetryWindow) {
  // The lock kinds are tried one by one since flock, fcntl and open-file-description locks are
  // separate mechanisms on Linux, and an opener that heeded only one of them would get past the
  // others.
  for (HeldLock kind : {HeldLock::flock_exclusive, HeldLock::fcntl_write, HeldLock::ofd_write}) {
    SCOPED_TRACE(name_of(kind));
    LockHolder holder(scratch_ / "STATUS.DAT", kind, -1);
    ASSERT_TRUE(holder.locked());

    *opens_ = 0;
    test_.clock->sleeps = 0;
    auto start = std::chrono::steady_clock::now();
    // A refused handle open makes 101 tries, the first and 100 retries, but sleeps only 51 times,
    // so about half of the retries follow at once.
    EXPECT_LT(open_shared(platform(), "STATUS.DAT", kOpenReadWrite | kOpenBinary), 0);
    double elapsed = seconds_since(start);
    EXPECT_EQ(*opens_, 101);
    EXPECT_EQ(test_.clock->sleeps, 51);
    // The slept total is not reset between the lock kinds, so just its being a multiple of ten is
    // checked, not its value.
    EXPECT_EQ(test_.clock->slept_ms % 10, 0);
    EXPECT_GT(elapsed, 0.4);
    EXPECT_LT(elapsed, 3.0);

    *opens_ = 0;
    test_.clock->sleeps = 0;
    start = std::chrono::steady_clock::now();
    // A waiting "wt" must not empty the holder's file.
    EXPECT_EQ(fopen_shared(platform(), "STATUS.DAT", "wt"), nullptr);
    elapsed = seconds_since(start);
    // The stream open also tries 101 times but sleeps in each of the 100 gaps between tries, which
    // is why its lower time bound is twice that of the handle open.
    EXPECT_EQ(*opens_, 101);
    EXPECT_EQ(test_.clock->sleeps, 100);
    EXPECT_GT(elapsed, 0.8);
    EXPECT_LT(elapsed, 3.0);
    // The text from SetUp must survive all 101 refused tries: truncating at the open, before the
    // lock is won, would already have emptied the file.
    EXPECT_EQ(read_text(scratch_ / "STATUS.DAT"), "status bytes");
  }
}

TEST_F(SharedOpen, SucceedsWhenTheHolderLetsGoMidway) {
  for (HeldLock kind : {HeldLock::flock_exclusive, HeldLock::fcntl_write}) {
    SCOPED_TRACE(name_of(kind));
    // The holder lets go after 200 ms, well inside the retry window of about half a second.
    LockHolder holder(scratch_ / "STATUS.DAT", kind, 200);
    ASSERT_TRUE(holder.locked());
    test_.clock->sleeps = 0;
    Handle handle = open_shared(platform(), "STATUS.DAT", kOpenReadWrite | kOpenBinary);
    EXPECT_GE(handle, 0);
    // More than one sleep shows that the open really waited for the holder; fewer than 51 shows
    // that it won the file before the window ran out.
    EXPECT_GT(test_.clock->sleeps, 1);
    EXPECT_LT(test_.clock->sleeps, 51);
    // Closed inside the loop, so the next kind's holder does not meet a handle still open on the
    // file.
    close_handle(platform(), handle);
  }
  // The stream open has the longer window, so 300 ms still falls within it. Once the lock is free,
  // "wt" does empty the file: the old status text is gone and only the new line remains.
  LockHolder holder(scratch_ / "STATUS.DAT", HeldLock::ofd_write, 300);
  ASSERT_TRUE(holder.locked());
  StreamPtr stream = fopen_shared(platform(), "STATUS.DAT", "wt");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream_write(*stream, "new\n"));
  EXPECT_EQ(close_stream(stream), 0);
  EXPECT_EQ(read_text(scratch_ / "STATUS.DAT"), "new\r\n");
}

TEST_F(SharedOpen, ReadersShareAndKeepWritersOut) {
  // A shared holder stands for another reader: opens for reading get in at once, with no sleep.
  LockHolder holder(scratch_ / "STATUS.DAT", HeldLock::flock_shared_ofd_read, -1);
  ASSERT_TRUE(holder.locked());
  Handle handle = open_shared(platform(), "STATUS.DAT", kOpenReadOnly | kOpenBinary);
  EXPECT_GE(handle, 0);
  close_handle(platform(), handle);
  StreamPtr stream = fopen_shared(platform(), "STATUS.DAT", "rt");
  EXPECT_NE(stream, nullptr);
  close_stream(stream);
  EXPECT_EQ(test_.clock->sleeps, 0);

  // Asking for write permission makes even a read-only open a writer.
  EXPECT_LT(open_shared_perm(platform(), "STATUS.DAT", kOpenReadOnly | kOpenBinary, kPermRead | kPermWrite), 0);
  // The two reads before left the count at zero, so all 51 sleeps belong to this refused open,
  // which used up its whole window.
  EXPECT_EQ(test_.clock->sleeps, 51);
}

TEST_F(SharedOpen, MissingFileCostsNoWait) {
  EXPECT_LT(open_shared(platform(), "NOSUCH.DAT", kOpenReadWrite | kOpenBinary), 0);
  EXPECT_EQ(fopen_shared(platform(), "NOSUCH.DAT", "rt"), nullptr);
  EXPECT_EQ(fopen_shared(platform(), "Q:\\UNMAPPED.DAT", "wt"), nullptr);
  // Three calls make three opens: a missing file or an unmapped drive is given up after one try,
  // since waiting helps only against a lock.
  EXPECT_EQ(*opens_, 3);
  EXPECT_EQ(test_.clock->sleeps, 0);
  // Opening for reading and writing without the create flag must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(scratch_ / "NOSUCH.DAT"));
}

// Follows one text through writing, reading, rewinding, binary reading and truncation. In text
// mode a line feed becomes CR LF on disk and comes back as a line feed, while a CR standing alone
// is kept.
TEST(SharedStreamText, WritesCrLfAndReadsLf) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;

  StreamPtr out = fopen_shared(platform, "LIST.BBS", "wt");  // creates
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(stream_write(*out, "one\ntwo\n"));
  // The position counts bytes of the file, not characters given: "one" and "two" take 3 + 2 bytes
  // each, which makes 10.
  EXPECT_EQ(stream_tell(*out), 10);
  EXPECT_TRUE(stream_write(*out, "lone\rcr\n"));
  EXPECT_EQ(close_stream(out), 0);
  // Closing also clears the caller's pointer, so a closed stream cannot be used by mistake.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(read_text(scratch / "LIST.BBS"), "one\r\ntwo\r\nlone\rcr\r\n");

  // The lower-case name must find the file created in upper case, as DOS names ignore case.
  StreamPtr in = fopen_shared(platform, "list.bbs", "rt");
  ASSERT_NE(in, nullptr);
  std::string line;
  const struct {
    const char* line;
    // File position after the line, line ends counted as two bytes: the last line takes 4 + 1 + 2
    // + 2 = 9 bytes, from 10 to 19.
    std::int64_t tell_after;
  } expected[] = {{"one\n", 5}, {"two\n", 10}, {"lone\rcr\n", 19}};
  for (const auto& e : expected) {
    ASSERT_TRUE(stream_read_line(*in, line, 200));
    EXPECT_EQ(line, e.line);
    EXPECT_EQ(stream_tell(*in), e.tell_after);
  }
  EXPECT_FALSE(stream_read_line(*in, line, 200));
  ASSERT_TRUE(stream_rewind(*in));
  EXPECT_EQ(stream_tell(*in), 0);
  // A line longer than asked for comes in pieces; the LF stays with the last.
  ASSERT_TRUE(stream_read_line(*in, line, 2));
  EXPECT_EQ(line, "on");
  ASSERT_TRUE(stream_read_line(*in, line, 2));
  // The limit counts translated characters: "e" and the line feed fill the two places, though they
  // took three bytes of the file.
  EXPECT_EQ(line, "e\n");
  close_stream(in);

  StreamPtr binary = fopen_shared(platform, "LIST.BBS", "rb");
  ASSERT_NE(binary, nullptr);
  ASSERT_TRUE(stream_read_line(*binary, line, 200));
  // Binary mode translates nothing, so the CR stays in the line.
  EXPECT_EQ(line, "one\r\n");
  close_stream(binary);

  // Opening with "wt" and closing without a write is enough to empty the file.
  StreamPtr truncated = fopen_shared(platform, "LIST.BBS", "wt");
  ASSERT_NE(truncated, nullptr);
  EXPECT_EQ(close_stream(truncated), 0);
  EXPECT_EQ(read_text(scratch / "LIST.BBS"), "");
}

TEST(SharedStreamText, AppendsAtTheEndAndNeverCreatesForReading) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  write_text(scratch / "WWIV.INI", "[PALIX-1]\r\n");

  StreamPtr ini = fopen_shared(platform, "WWIV.INI", "a+t");
  ASSERT_NE(ini, nullptr);
  // An append stream starts at the end: 9 characters and a CR LF make 11.
  EXPECT_EQ(stream_tell(*ini), 11);
  ASSERT_TRUE(stream_rewind(*ini));
  std::string line;
  ASSERT_TRUE(stream_read_line(*ini, line, 80));
  EXPECT_EQ(line, "[PALIX-1]\n");
  EXPECT_TRUE(stream_write(*ini, "FILENAME=LIST\n"));  // still at the end after reading
  EXPECT_EQ(close_stream(ini), 0);
  // Again the name differs in case; the final text shows that the line went into the same file and
  // not into a second one.
  StreamPtr again = fopen_shared(platform, "wwiv.ini", "at");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(stream_write(*again, "X=1\n"));
  EXPECT_EQ(close_stream(again), 0);
  EXPECT_EQ(read_text(scratch / "WWIV.INI"), "[PALIX-1]\r\nFILENAME=LIST\r\nX=1\r\n");

  // Reading never creates the file, appending does.
  EXPECT_EQ(fopen_shared(platform, "NEW.INI", "rt"), nullptr);
  EXPECT_FALSE(fs::exists(scratch / "NEW.INI"));
  StreamPtr created = fopen_shared(platform, "NEW.INI", "at");
  ASSERT_NE(created, nullptr);
  close_stream(created);
  EXPECT_TRUE(fs::exists(scratch / "NEW.INI"));
}

TEST(SharedStreamText, LargeTextCrossesTheBuffersIntact) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  // 65535 bytes of 'x' and a line end: the CR is the last byte of the first
  // buffer fill and its LF the first of the next.
  std::string first(65535, 'x');
  first += '\n';
  StreamPtr out = fopen_shared(platform, "BIG.TXT", "wt");
  ASSERT_NE(out, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(stream_write(*out, i == 0 ? first : "a line of text\n"));
  EXPECT_EQ(close_stream(out), 0);
  // The first line takes 65535 + 2 bytes, and the other 39 take 14 + 2 each.
  EXPECT_EQ(fs::file_size(scratch / "BIG.TXT"), 65537u + 39u * 16u);

  StreamPtr in = fopen_shared(platform, "BIG.TXT", "rt");
  ASSERT_NE(in, nullptr);
  std::string line;
  // The limit lies above the first line's 65536 characters, so the line must come in one piece.
  ASSERT_TRUE(stream_read_line(*in, line, 70000));
  EXPECT_EQ(line, first);
  // One more than the line's length, because the CR that was dropped at the buffer boundary still
  // counts in the position.
  EXPECT_EQ(stream_tell(*in), 65537);
  int lines = 1;
  while (stream_read_line(*in, line, 70000)) {
    EXPECT_EQ(line, "a line of text\n");
    ++lines;
  }
  EXPECT_EQ(lines, 40);
  close_stream(in);
}

// The stream keeps room for a text's worst case (every byte a line feed);
// texts larger than that room, all line feeds or none, must arrive whole in
// both modes.
TEST(SharedStreamText, TextsOfAnySizeArriveWhole) {
  // The 70000 line feeds double to 140000 bytes in text mode, while the 200000 letters stay as
  // they are; the empty text must change nothing.
  const std::vector<std::string> texts = {
      "a\n",
      std::string(70000, '\n'),
      "no line end",
      std::string(200000, 'y'),
      "",
      "\n\nz\n",
  };
  for (const char* mode : {"wt", "wb"}) {
    SCOPED_TRACE(mode);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    StreamPtr out = fopen_shared(*test.platform, "LIST.BBS", mode);
    ASSERT_NE(out, nullptr);
    std::string expected;
    for (const std::string& text : texts) {
      ASSERT_TRUE(stream_write(*out, text));
      for (char c : text) {
        // The second letter of the mode tells text from binary, so the expected bytes are built
        // independently of the stream.
        if (c == '\n' && mode[1] == 't') expected += '\r';
        expected += c;
      }
      // The position must include bytes that are still pending, since nothing has been closed yet.
      EXPECT_EQ(stream_tell(*out), static_cast<std::int64_t>(expected.size()));
    }
    EXPECT_EQ(close_stream(out), 0);
    // Compared as a plain truth value, so that a mismatch does not print several hundred thousand
    // characters.
    EXPECT_TRUE(read_text(scratch / "LIST.BBS") == expected);
  }
}

TEST(SharedStreamText, FailedWriteIsReportedAtClose) {
  struct Case {
    const char* name;
    long (*write)(std::size_t count);
  };
  const Case cases[] = {
      {"write error", [](std::size_t) { return -1L; }},
      {"disk full after part", [](std::size_t count) { return static_cast<long>(count / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    Platform& platform = *test.platform;
    auto failing = c.write;
    platform.files.write = [failing](int, const void*, std::size_t count) { return failing(count); };
    StreamPtr out = fopen_shared(platform, "LIST.BBS", "wt");
    ASSERT_NE(out, nullptr);
    // The result is not checked: the short line may merely be buffered, and the failure is then
    // met only when the close writes it out.
    stream_write(*out, "a listing line\n");
    EXPECT_EQ(close_stream(out), -1);
  }
}

// Large texts reach the file in pieces that end on 64 KiB boundaries of
// the file, from a fresh file and from an append that starts mid-way.
TEST(SharedStreamText, WritesEndOnWholePiecesOfTheFile) {
  // From 1000 the first write has to be 64536 bytes long to end on the boundary; counting pieces
  // from the stream's own start would miss it.
  for (const std::size_t start : {std::size_t{0}, std::size_t{1000}}) {
    SCOPED_TRACE(start);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    Platform& platform = *test.platform;
    write_text(scratch / "LIST.BBS", std::string(start, 'o'));
    auto ends = std::make_shared<std::vector<std::int64_t>>();
    auto write = platform.files.write;
    platform.files.write = [write, ends](int fd, const void* buffer, std::size_t count) {
      const long n = write(fd, buffer, count);
      // Seeking by zero from the current position moves nothing and returns where the write ended.
      ends->push_back(::lseek(fd, 0, SEEK_CUR));
      return n;
    };
    StreamPtr out = fopen_shared(platform, "LIST.BBS", "a+t");
    ASSERT_NE(out, nullptr);
    std::string expected(start, 'o');
    const std::string line = "a line of the listing, about as long as one\n";
    // Each line takes 45 bytes on disk, so 80000 of them make 3,600,000 bytes, enough for many
    // whole pieces.
    for (int i = 0; i < 80000; ++i) {
      ASSERT_TRUE(stream_write(*out, line));
      expected += line.substr(0, line.size() - 1) + "\r\n";
    }
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_TRUE(read_text(scratch / "LIST.BBS") == expected);
    ASSERT_GE(ends->size(), 3u);
    // The last write is left out because it carries whatever remains at the close and may end
    // anywhere.
    for (std::size_t i = 0; i + 1 < ends->size(); ++i) EXPECT_EQ((*ends)[i] % 65536, 0) << i;
  }
}

// A file made anew over a retired one: the new bytes and nothing of the old
// ones, whether the old file was longer or shorter, and no spare left.
TEST(SharedStreamText, RewriteOverARetiredFileKeepsOnlyTheNewBytes) {
  // Size 0 stands for no old file at all, so retiring and rewriting must both cope with a missing
  // one. The new text is 14 bytes, which puts 10 below it and 300000 above.
  for (const std::size_t old_size : {std::size_t{0}, std::size_t{10}, std::size_t{300000}}) {
    SCOPED_TRACE(old_size);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    Platform& platform = *test.platform;
    if (old_size > 0) write_text(scratch / "LIST.BBS", std::string(old_size, 'o'));
    retire_file(platform, "LIST.BBS", "LIST.BBS.OLD");
    EXPECT_FALSE(fs::exists(scratch / "LIST.BBS"));
    EXPECT_EQ(fs::exists(scratch / "LIST.BBS.OLD"), old_size > 0);
    StreamPtr out = fopen_rewrite(platform, "LIST.BBS", "LIST.BBS.OLD", "wt");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(stream_write(*out, "new\nlisting\n"));
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(read_text(scratch / "LIST.BBS"), "new\r\nlisting\r\n");
    // Looked for after the close, when the rewrite is complete and the spare must be gone.
    EXPECT_FALSE(fs::exists(scratch / "LIST.BBS.OLD"));
  }
}

TEST(SharedFile, HandleMinusOneTouchesNothing) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  char buffer[4] = {};
  EXPECT_EQ(seek_handle(platform, kNoHandle, 0, kSeekEnd), -1);
  EXPECT_EQ(read_handle(platform, kNoHandle, buffer, sizeof buffer), -1);
  EXPECT_EQ(write_handle(platform, kNoHandle, buffer, sizeof buffer), -1);
  EXPECT_EQ(handle_length(platform, kNoHandle), -1);
  EXPECT_FALSE(truncate_handle(platform, kNoHandle, 0));
  EXPECT_EQ(close_handle(platform, kNoHandle), -1);

  Handle handle = open_shared(platform, "REC.DAT", kOpenReadWrite | kOpenCreate | kOpenBinary);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(write_handle(platform, handle, "a\nb", 3), 3);  // binary, whatever the flags
  // The close returns -1 for an open handle as well, so the value is no sign of failure.
  EXPECT_EQ(close_handle(platform, handle), -1);
  EXPECT_EQ(read_text(scratch / "REC.DAT"), "a\nb");
}

TEST(SharedFile, ReadFileRange) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  std::string content;
  for (int i = 0; i < 70000; ++i) content += static_cast<char>('A' + i % 26);
  write_text(scratch / "SYSOP.EXT", content);

  std::string bytes;
  // Both ends of the range are included: 10 to 19 is ten bytes.
  ASSERT_TRUE(read_file_range(platform, "SYSOP.EXT", 10, 19, &bytes));
  EXPECT_EQ(bytes, content.substr(10, 10));
  ASSERT_TRUE(read_file_range(platform, "SYSOP.EXT", 0, 69999, &bytes));  // past 16 bits
  EXPECT_EQ(bytes, content);
  // An end past the file is cut to what exists, here the last ten bytes, but an end before the
  // start is refused.
  ASSERT_TRUE(read_file_range(platform, "SYSOP.EXT", 69990, 2000000000, &bytes));
  EXPECT_EQ(bytes, content.substr(69990));
  EXPECT_FALSE(read_file_range(platform, "SYSOP.EXT", 20, 10, &bytes));
  FsError why = FsError::ok;
  EXPECT_FALSE(read_file_range(platform, "NONE.EXT", 0, 9, &bytes, &why));
  EXPECT_EQ(why, FsError::not_found);
  {
    // The holder lives only in this block; if it lasted longer, the next read would fail for the
    // lock instead of the forced error.
    LockHolder holder(scratch / "SYSOP.EXT", HeldLock::flock_exclusive, -1);
    ASSERT_TRUE(holder.locked());
    EXPECT_FALSE(read_file_range(platform, "SYSOP.EXT", 0, 9, &bytes, &why));
    EXPECT_EQ(why, FsError::access_denied);
  }
  // A read that fails half way is no range: the bytes before it are not
  // handed on as if the file ended there.
  int reads = 0;
  auto real_read = platform.files.read;
  platform.files.read = [&reads, real_read](int fd, void* buffer, std::size_t count) -> long {
    // The first read delivers at most 100 bytes and the second fails, so the error comes after
    // part of the range has been read.
    return ++reads == 1 ? real_read(fd, buffer, std::min<std::size_t>(count, 100)) : -1;
  };
  EXPECT_FALSE(read_file_range(platform, "SYSOP.EXT", 0, 69999, &bytes, &why));
  EXPECT_EQ(why, FsError::other);
  EXPECT_TRUE(bytes.empty());
}

TEST(SharedFile, SizeFitsOrReportRefusesAbsurdSizes) {
  TestPlatform test = make_test_platform();
  ASSERT_TRUE(size_fits_or_report(*test.platform, 1000));
  EXPECT_TRUE(test.reported->empty());

  // The shift is done in 64 bits, as an int could not hold 2 to the power of 40, the 1099511627776
  // in the message.
  EXPECT_FALSE(size_fits_or_report(*test.platform, std::uint64_t{1} << 40));
  // Must stop the test when nothing was reported, because back() on an empty vector is undefined.
  ASSERT_FALSE(test.reported->empty());
  EXPECT_NE(test.reported->back().find("Ran out of memory, needed 1099511627776 bytes!"), std::string::npos);
}

TEST(SharedFile, DirectoriesAndExistence) {
  ScratchDir scratch;
  fs::create_directories(scratch / "bbs/temp");
  write_text(scratch / "bbs/temp/list.bbs", "x");
  // Drive C is mapped to the bbs directory, so C:\TEMP is bbs/temp on the host and the upper-case
  // name has to find the lower-case file.
  TestPlatform test = make_test_platform("C=" + (scratch / "bbs").string());
  Platform& platform = *test.platform;
  const std::string base = fs::current_path().string();

  EXPECT_EQ(get_current_dir(platform, true), base + "/");
  EXPECT_EQ(get_current_dir(platform, false), base);
  EXPECT_EQ(file_exists(platform, "C:\\TEMP\\LIST.BBS"), 1);
  EXPECT_EQ(file_exists(platform, "C:\\TEMP\\*.*"), 1);
  EXPECT_EQ(file_exists(platform, "C:\\TEMP\\*.ZIP"), 0);

  change_to_dir(platform, "C:\\TEMP\\");
  EXPECT_EQ(get_current_dir(platform, true), base + "/bbs/temp/");
  // The bare name is resolved against the directory changed to just before.
  EXPECT_TRUE(delete_file(platform, "LIST.BBS"));
  EXPECT_EQ(file_exists(platform, "LIST.BBS"), 0);
  change_to_dir(platform, "C:\\");
  EXPECT_EQ(get_current_dir(platform, false), base + "/bbs");
  change_to_dir(platform, "C:\\NOWHERE\\");  // ignored
  EXPECT_EQ(get_current_dir(platform, false), base + "/bbs");
  // A backslash without a drive leads to the host's root, not to drive C's. There both forms give
  // a single slash, neither doubled nor empty.
  change_to_dir(platform, "\\");
  EXPECT_EQ(get_current_dir(platform, true), "/");
  EXPECT_EQ(get_current_dir(platform, false), "/");
}

TEST(SharedFile, UpperAsciiTouchesOnlyLetters) {
  const struct {
    char in;
    char out;
  } cases[] = {{'z', 'Z'}, {'a', 'A'}, {'Q', 'Q'}, {'{', '{'}, {'`', '`'}, {'\xE1', '\xE1'}, {'1', '1'}};
  for (const auto& c : cases) EXPECT_EQ(upper_ascii(c.in), c.out) << c.in;
}

// Pieces go out after what is pending, joined as one write would put them,
// through a gathered write (more pieces than one call takes, empty ones
// among them) or one write a piece; a short write fails the stream.
TEST(SharedStreamPieces, ReachTheFileInOrderAfterThePendingText) {
  for (const bool gathered : {true, false}) {
    SCOPED_TRACE(gathered ? "gathered" : "a write a piece");
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    Platform& platform = *test.platform;
    // Without a gathered write function the stream must fall back to one write for each piece.
    if (!gathered) platform.files.write_pieces = nullptr;
    write_text(scratch / "LIST.BBS", "old");
    StreamPtr out = fopen_shared(platform, "LIST.BBS", "a+b");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(stream_write_bytes(*out, "pending;"));
    std::vector<std::string> texts;
    for (int i = 0; i < 2500; ++i) texts.push_back(i % 7 == 0 ? std::string() : "piece " + std::to_string(i) + ";");
    // The views point into texts, which must stay unchanged until the pieces are written.
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    ASSERT_TRUE(stream_write_pieces(*out, pieces.data(), pieces.size()));
    ASSERT_TRUE(stream_write_bytes(*out, "after"));
    EXPECT_EQ(close_stream(out), 0);
    std::string expected = "oldpending;";
    for (const std::string& text : texts) expected += text;
    EXPECT_TRUE(read_text(scratch / "LIST.BBS") == expected + "after");
  }
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  // Claims three bytes whatever is asked, which makes each gathered write a short one.
  platform.files.write_pieces = [](int, const std::string_view*, std::size_t) -> long { return 3; };
  StreamPtr out = fopen_shared(platform, "LIST.BBS", "wb");
  ASSERT_NE(out, nullptr);
  // More than a 4096-byte page, so that a write is due at once; a smaller text could simply stay
  // pending and the call would succeed.
  const std::string page_and_more(5000, 'x');
  const std::string_view pieces[] = {page_and_more, "another"};
  EXPECT_FALSE(stream_write_pieces(*out, pieces, 2));
  EXPECT_EQ(close_stream(out), -1);
}

// A gathered write ends on a page boundary of the file (a write ending
// inside a page the cache does not hold waits for the disk to read it);
// the rest goes with the next write, or at the close.
TEST(SharedStreamPieces, GatheredWritesEndOnPageBoundaries) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  auto ends = std::make_shared<std::vector<std::uint64_t>>();
  auto reached = std::make_shared<std::uint64_t>(0);
  // The capture copies the real function before the assignment replaces it. Adding up the results
  // gives file positions, since the "r+b" stream starts at offset 0.
  platform.files.write_pieces = [write = platform.files.write_pieces, ends, reached](
                                    int fd, const std::string_view* pieces, std::size_t count) -> long {
    const long written = write(fd, pieces, count);
    *reached += static_cast<std::uint64_t>(written);
    ends->push_back(*reached);
    return written;
  };
  write_text(scratch / "LIST.BBS", std::string(20000, '-'));
  StreamPtr out = fopen_shared(platform, "LIST.BBS", "r+b");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(stream_write_bytes(*out, "head;"));
  std::string expected = "head;";
  for (const std::size_t size : {std::size_t{10}, std::size_t{6000}, std::size_t{4091}, std::size_t{1}, std::size_t{9000}}) {
    // This text dies at the end of the pass, so whatever the stream holds back has to be its own
    // copy and not the view.
    const std::string text(size, static_cast<char>('a' + size % 26));
    const std::string_view piece = text;
    ASSERT_TRUE(stream_write_pieces(*out, &piece, 1));
    expected += text;
  }
  EXPECT_EQ(close_stream(out), 0);
  // The totals after the five pieces are 15, 6015, 10106, 10107 and 19107. The first and fourth
  // cross no new page boundary and cause no gathered write; the others end at the last boundary
  // below them. The remaining 2723 bytes go out at the close by another way, as no fourth end is
  // recorded.
  EXPECT_EQ(*ends, (std::vector<std::uint64_t>{4096, 8192, 16384}));
  // "r+b" does not truncate, so the 893 old bytes past the new text remain.
  EXPECT_EQ(read_text(scratch / "LIST.BBS"), expected + std::string(20000 - expected.size(), '-'));
}
