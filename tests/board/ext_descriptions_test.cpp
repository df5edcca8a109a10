#include "board/ext_descriptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Names have the padded form that records hold: eight characters, a dot and three more, 12 in all.
// Lookups compare them as they stand, blanks included.
const std::string kA = "A       .ZIP";
const std::string kB = "B       .ZIP";
const std::string kC = "C       .ZIP";

// One NAME.EXT record as the board writes it: 13-byte name, 16-bit length, text.
Bytes ext_record(const std::string& name, const std::string& text, std::size_t declared_length = SIZE_MAX) {
  Bytes bytes(15, 0);
  // Stopping at 12 characters leaves byte 12 zero, so the 13-byte name field stays terminated even
  // for a longer name.
  for (std::size_t i = 0; i < name.size() && i < 12; ++i) bytes[i] = static_cast<std::uint8_t>(name[i]);
  // SIZE_MAX stands for the real text size. Another value makes a head that lies about its text,
  // such as 100 declared for 10 bytes present.
  std::size_t length = declared_length == SIZE_MAX ? text.size() : declared_length;
  // The length is stored low byte first: 12000 is 0x2EE0 and becomes E0 2E.
  bytes[13] = static_cast<std::uint8_t>(length & 0xFF);
  bytes[14] = static_cast<std::uint8_t>(length >> 8);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class ExtDescriptions : public ::testing::Test {
 protected:
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  DescriptionStore store;

  // The same store is used again when a test calls this twice, so no entry of the earlier image
  // may answer for the new one.
  void write_ext(const Bytes& bytes, int entry_count) {
    write_bytes(scratch / "FILES.EXT", bytes);
    use_description_file(store, "FILES.EXT", entry_count);
  }
  // A limit of 0 asks for the whole text, and nullopt means that no record was found.
  std::optional<std::string> read(const std::string& name, std::size_t limit = 0) {
    return read_description(platform, store, name, limit);
  }
};

TEST_F(ExtDescriptions, IndexCoversTheFileAndLookupsHonourTheLimit) {
  write_ext(concat({ext_record(kA, "first\r\nline two"), ext_record(kB, "bee"), ext_record(kA, "shadowed")}), 3);
  EXPECT_EQ(read(kA), "first\r\nline two");
  ASSERT_EQ(store.state, IndexState::complete);
  ASSERT_EQ(store.index.size(), 3u);
  EXPECT_EQ(store.index[1].name, kB);
  // Each offset is that of a record's head: 15 + 15 text bytes put B at 30, and 15 + 3 more put
  // the second A at 48. That duplicate has its own index slot, though lookups return the first.
  EXPECT_EQ(store.index[1].offset, 30u);
  EXPECT_EQ(store.index[2].offset, 48u);

  EXPECT_EQ(read(kA, 5), "first");
  EXPECT_EQ(read(kA, 100), "first\r\nline two");
  EXPECT_EQ(read(kB), "bee");
  EXPECT_EQ(read(kC), std::nullopt);
  EXPECT_EQ(read("a       .zip"), std::nullopt);  // names compare case-sensitively
}

TEST_F(ExtDescriptions, IndexAndScanReadHeadsAcrossBufferBoundaries) {
  // Texts of varying length put record heads across every 64 KB boundary.
  Bytes file;
  std::vector<std::string> names, texts;
  for (int i = 0; i < 300; ++i) {
    // Pads the part before the dot to eight characters: 42 gives "F42", five blanks and ".ZIP".
    names.push_back("F" + std::to_string(i) + std::string(7 - std::to_string(i).size(), ' ') + ".ZIP");
    // Lengths run from 500 to 1399 and the letter changes with each record, so text taken from a
    // neighbouring record would not compare equal.
    texts.push_back(std::string(static_cast<std::size_t>(500 + (i * 37) % 900), static_cast<char>('a' + i % 26)));
    Bytes record = ext_record(names.back(), texts.back());
    file.insert(file.end(), record.begin(), record.end());
  }
  ASSERT_GT(file.size(), 3u * 65536u);
  // A count of 300 indexes every record; 10 leaves the other 290 to the scan.
  for (int entry_count : {300, 10}) {
    write_ext(file, entry_count);
    for (std::size_t i = 0; i < names.size(); i += 7) {
      EXPECT_EQ(read(names[i]), texts[i]) << names[i] << " with " << entry_count;
    }
    // Steps of seven end at 294, so the last record, 299, is checked by itself.
    EXPECT_EQ(read(names.back()), texts.back());
  }
  EXPECT_EQ(store.state, IndexState::partial);
}

TEST_F(ExtDescriptions, PartialIndexFallsBackToTheScan) {
  write_ext(concat({ext_record(kA, "aa"), ext_record(kB, "bb"), ext_record(kC, "cc")}), 1);
  EXPECT_EQ(read(kC), "cc");
  EXPECT_EQ(store.state, IndexState::partial);
  // What the scan finds is not added to the index, which keeps its one entry.
  EXPECT_EQ(store.index.size(), 1u);
  EXPECT_EQ(read("D       .ZIP"), std::nullopt);
}

TEST_F(ExtDescriptions, EntryCountZeroFindsNothing) {
  write_ext(ext_record(kA, "aa"), 0);
  EXPECT_EQ(read(kA), std::nullopt);
  // With nothing to index, the empty index counts as complete, so a miss is final although the
  // file does hold the record.
  EXPECT_EQ(store.state, IndexState::complete);
}

TEST_F(ExtDescriptions, MissingFileFindsNothing) {
  use_description_file(store, "NONE.EXT", 5);
  EXPECT_EQ(read(kA), std::nullopt);
}

TEST_F(ExtDescriptions, FileChangedUnderTheIndexIsScanned) {
  write_ext(concat({ext_record(kA, "aa"), ext_record(kB, "bb")}), 2);
  ASSERT_EQ(read(kB), "bb");
  // Another node rewrote the file: B no longer lies where the index says.
  write_bytes(scratch / "FILES.EXT", concat({ext_record(kB, "new b"), ext_record(kA, "new a")}));
  // The old index has B at 17, which now lies inside the new B's text at bytes 15 to 19, so the
  // name there cannot match.
  EXPECT_EQ(read(kB), "new b");
  EXPECT_EQ(read(kA), "new a");
  EXPECT_EQ(store.index.size(), 2u);  // rebuilt from the changed file
  EXPECT_EQ(store.index[0].name, kB);
}

TEST_F(ExtDescriptions, IndexOfAnotherFileIsRebuiltAfterSetDescriptionFile) {
  write_ext(ext_record(kA, "from files"), 1);
  ASSERT_EQ(read(kA), "from files");
  write_bytes(scratch / "OTHER.EXT", ext_record(kA, "from other"));
  // Changing the file this way leaves the index standing; source_path is what tells the next
  // lookup that it belongs to another file.
  set_description_file(store, "OTHER.EXT", 1);
  EXPECT_EQ(store.state, IndexState::complete);  // kept until the next lookup
  EXPECT_EQ(read(kA), "from other");
  EXPECT_EQ(store.source_path, "OTHER.EXT");
}

TEST_F(ExtDescriptions, TruncatedFilesKeepWhatCanBeRead) {
  // Head cut: the records before it stay usable, with or without an index.
  Bytes cut_head = concat({ext_record(kA, "aa"), ext_record(kB, "bb")});
  Bytes partial_head = ext_record(kC, "cc");
  cut_head.insert(cut_head.end(), partial_head.begin(), partial_head.begin() + 7);
  // A count of 1 leaves B to the scan, while 5 makes the index build itself run into the
  // seven-byte head.
  for (int entry_count : {1, 5}) {
    write_ext(cut_head, entry_count);
    EXPECT_EQ(read(kB), "bb") << entry_count;
    EXPECT_EQ(read(kC), std::nullopt) << entry_count;
  }
  // Text cut: the record says 100 bytes, 10 exist.
  write_ext(concat({ext_record(kA, "aa"), ext_record(kB, "0123456789", 100)}), 2);
  EXPECT_EQ(read(kB), "0123456789");
  EXPECT_EQ(read(kB, 4), "0123");
}

// A description replaced: every record of the name goes, every other one
// stays byte for byte (long ones too), a broken tail is cut, and the new
// text (cut to what the length field holds) comes last.
TEST(ExtFileWithDescription, ReplacesTheNamesRecordsAndKeepsTheOthers) {
  const Bytes intact = concat({ext_record(kA, "aa"), ext_record(kB, "bb")});
  struct Case {
    const char* name;
    Bytes old;
    std::optional<std::string> text;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"appended", ext_record(kA, "aa"), "new\r\ntext", concat({ext_record(kA, "aa"), ext_record(kC, "new\r\ntext")})},
      {"made from nothing", {}, "first", ext_record(kC, "first")},
      {"nothing to add", intact, std::nullopt, intact},
      {"every record of the name", concat({ext_record(kC, "c one"), ext_record(kB, "bee"), ext_record(kC, "c two"),
                                           ext_record(kA, std::string(12000, 'a'))}),
       "c three", concat({ext_record(kB, "bee"), ext_record(kA, std::string(12000, 'a')), ext_record(kC, "c three")})},
      {"a text cut short", concat({intact, ext_record(kC, "0123", 50)}), std::nullopt, intact},
      {"a head cut short", concat({intact, Bytes{'C', ' ', ' '}}), "c", concat({intact, ext_record(kC, "c")})},
      {"the length field's limit", {}, std::string(70000, 'x'), ext_record(kC, std::string(65535, 'x'), 65535)},
      {"blank records dropped", concat({ext_record(kA, "aa"), ext_record("", std::string(40, '\0'))}), "c",
       concat({ext_record(kA, "aa"), ext_record(kC, "c")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ext_file_with_description(c.old, kC, c.text), c.expected);
  }
}

// A file that got shorter keeps its length with blank records, which no
// name finds: one where the gap is large enough, and a little more where it
// is smaller than a record's head.
TEST(PadExtFile, BlankRecordsMakeUpTheLength) {
  Bytes bytes = ext_record(kA, "aa");
  pad_ext_file(bytes, bytes.size());
  EXPECT_EQ(bytes, ext_record(kA, "aa"));
  pad_ext_file(bytes, 17 + 100);
  EXPECT_EQ(bytes, concat({ext_record(kA, "aa"), ext_record("", std::string(85, '\0'))}));
  Bytes small = ext_record(kA, "aa");
  pad_ext_file(small, 17 + 3);
  EXPECT_EQ(small, concat({ext_record(kA, "aa"), ext_record("", "")}));
  EXPECT_EQ(ext_file_with_description(small, kA, std::nullopt), Bytes{});
}

}  // namespace
