// The listing's reader of one directory's NAME.EXT: the same texts as the
// board's lookup gives, from one open and one index per directory.
#include "listing/description_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/record_io.h"
#include "support/test_platform.h"

namespace {

// One NAME.EXT record: 13-byte name field, 16-bit length, the text.
std::string record(const std::string& name, const std::string& text, int length = -1) {
  // The zero fill ends a short name: a 12-character name leaves byte 12 as its terminator, while a
  // 13-character one such as "ABCDEFGHIJKLM" fills the field with none. A longer name would run
  // into the length bytes, so callers keep to 13.
  std::string bytes(15, '\0');
  bytes.replace(0, name.size(), name);
  // A negative length stands for the text's real size. Passing one lets a head claim more than
  // follows it, as with 100 for the five bytes of "abcde".
  const auto n = static_cast<std::uint16_t>(length < 0 ? text.size() : static_cast<std::size_t>(length));
  // The low byte goes first: a length of 300 is stored as 0x2C, 0x01.
  bytes[13] = static_cast<char>(n & 0xFF);
  bytes[14] = static_cast<char>(n >> 8);
  return bytes + text;
}

const std::string kA = "A       .ZIP";
const std::string kB = "B       .ZIP";
const std::string kC = "C       .ZIP";

}  // namespace

TEST(DirectoryDescriptions, FindsWhatTheBoardFinds) {
  // The entry count is set apart from the records really in the file, so a case can claim fewer. A
  // limit of 0 leaves the text uncut.
  struct Case {
    std::string name;
    std::string file;  // NAME.EXT contents; "-" for no file
    int entry_count;
    std::string wanted;
    std::size_t limit;
    std::optional<std::string> expected;
  };
  // Names holding a zero byte are built with an explicit size, since a plain literal would end at
  // that zero and the bytes after it would never reach the reader.
  const std::vector<Case> cases = {
      {"first record of a name", record(kA, "one") + record(kB, "bee") + record(kA, "two"), 3, kA, 0, "one"},
      {"a later record", record(kA, "one") + record(kB, "bee"), 2, kB, 0, "bee"},
      {"limit cuts the text", record(kA, "abcdefgh"), 1, kA, 3, "abc"},
      {"not there", record(kA, "one"), 1, kC, 0, std::nullopt},
      {"beyond the index: searched", record(kA, "one") + record(kB, "bee") + record(kC, "sea"), 1, kC, 0,
       "sea"},
      {"text past the end of the file", record(kA, "one") + record(kB, "abcde", 100), 2, kB, 0, "abcde"},
      {"cut head at the end", record(kA, "one") + std::string("B  ", 3), 2, kA, 0, "one"},
      {"entry count 0 finds nothing", record(kA, "one"), 0, kA, 0, std::nullopt},
      {"no file", "-", 3, kA, 0, std::nullopt},
      {"name compared exactly", record(kA, "one"), 1, "a       .zip", 0, std::nullopt},
      {"stored name ends at its zero", record(std::string("A.ZIP\0GARBAGE", 13), "one"), 1, "A.ZIP", 0, "one"},
      {"wanted name ends at its zero", record("A.ZIP", "one"), 1, std::string("A.ZIP\0XY", 8), 0, "one"},
      {"a longer wanted name", record("ABCDEFGHIJKLM", "one"), 1, "ABCDEFGHIJKLMN", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    if (c.file != "-") write_text(scratch / "TEST.EXT", c.file);
    DirectoryDescriptions descriptions;
    use_directory_descriptions(*test.platform, descriptions, "TEST.EXT", c.entry_count);
    const std::optional<std::string_view> found = find_directory_description(descriptions, c.wanted, c.limit);
    // An ASSERT leaves the test at once, so the expected text below is read only when there is
    // one.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(std::string(*found), *c.expected);
    }
  }
}

// A file larger than one read window: texts all through it are found, and
// the file is opened once for all of them.
TEST(DirectoryDescriptions, LargeFileOneOpen) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  std::string file;
  // Each record takes 15 + 120 = 135 bytes, so 3000 of them make 405,000, well above the 262,144
  // checked below.
  const int count = 3000;
  auto name_of = [](int i) {
    std::string n = "F" + std::to_string(i);
    n.resize(8, ' ');
    return n + ".ZIP";
  };
  for (int i = 0; i < count; ++i) file += record(name_of(i), std::string(120, static_cast<char>('a' + i % 26)));
  write_text(scratch / "BIG.EXT", file);
  ASSERT_GT(file.size(), 256u * 1024u);
  int opens = 0;
  // The original opener is copied before it is replaced, since the wrapper calls it. The wrapper
  // is in place before the reader is set up, so an open made at that point counts too.
  auto open = test.platform->files.open;
  test.platform->files.open = [&](const std::string& path, const FsOpenRequest& request) {
    ++opens;
    return open(path, request);
  };
  DirectoryDescriptions descriptions;
  use_directory_descriptions(*test.platform, descriptions, "BIG.EXT", count);
  // The order jumps from the last record back to the first and then around the middle. These five
  // entries have different letters (j, a, s, t, z), so a text taken from another of them would
  // show.
  for (int i : {2999, 0, 1500, 1501, 77}) {
    const auto found = find_directory_description(descriptions, name_of(i), 0);
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(std::string(*found), std::string(120, static_cast<char>('a' + i % 26))) << i;
  }
  EXPECT_EQ(opens, 1);
}

// Lookups in any order find the first record of each name, whether the
// index has passed it already or not, across window boundaries, with
// names stored twice and with fewer entries than records.
TEST(DirectoryDescriptions, AnyOrderFirstRecordWins) {
  auto name_of = [](int i) {
    std::string n = "N" + std::to_string(i);
    n.resize(8, ' ');
    return n + ".EXT";
  };
  const int names = 2000;
  std::string file;
  std::vector<std::string> first_text(names);
  for (int i = 0; i < names; ++i) {
    // Lengths that do not divide the window, so heads straddle its ends.
    first_text[i] = std::string(100 + i % 37, static_cast<char>('a' + i % 26));
    file += record(name_of(i), first_text[i]);
    // Entry 3 stores name 1 again and entry 10 stores name 5. As i / 2 is below i, the copy always
    // follows the record whose text is expected.
    if (i % 7 == 3) file += record(name_of(i / 2), "later copy " + std::to_string(i));
  }
  ScratchDir scratch;
  write_text(scratch / "ANY.EXT", file);
  ASSERT_GT(file.size(), 256u * 1024u);

  std::vector<int> forward(names);
  for (int i = 0; i < names; ++i) forward[i] = i;
  std::vector<int> backward(forward.rbegin(), forward.rend());
  std::vector<int> strided;
  // Takes 0, 5, 10 up to 1995, then starts again at 1, so each name is asked for once and every
  // new pass jumps back to the front.
  for (int start = 0; start < 5; ++start) {
    for (int i = start; i < names; i += 5) strided.push_back(i);
  }
  struct Case {
    const char* name;
    int entry_count;
    const std::vector<int>* order;
  };
  // The 286 later copies bring the file to 2286 records, so even a count of 2000 stops short:
  // names from 1750 on lie past it. With a count of 200, that holds from name 175 on.
  const Case cases[] = {
      {"forward", names, &forward},
      {"backward", names, &backward},
      {"strided", names, &strided},
      {"index of a tenth, rest searched", names / 10, &strided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform test = make_test_platform();
    DirectoryDescriptions descriptions;
    // One reader serves the whole order, so each lookup meets whatever state the earlier ones
    // left.
    use_directory_descriptions(*test.platform, descriptions, "ANY.EXT", c.entry_count);
    for (int i : *c.order) {
      const auto found = find_directory_description(descriptions, name_of(i), 0);
      ASSERT_TRUE(found) << i;
      ASSERT_EQ(std::string(*found), first_text[i]) << i;
    }
    // N2000 is one past the last stored name, so it must still be missing after all the lookups.
    EXPECT_FALSE(find_directory_description(descriptions, name_of(names), 0));
  }
}
