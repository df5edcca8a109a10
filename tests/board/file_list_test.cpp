#include "board/file_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board/board_layout.h"
#include "board_builder/board_builder.h"
#include "support/test_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // Low byte first: 0x00050007 is stored as 07 00 05 00.
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(const Bytes& bytes, std::size_t at) {
  // The bytes are widened to unsigned 32 bits before shifting, because a top byte of 0x80 or more
  // would otherwise be shifted into the sign bit of an int.
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Everything but the marker, the time at 136 and the count at 140 is zero, so comparing a whole
// header also shows that no junk was left in it.
Bytes marked_header(std::uint32_t time, std::uint32_t count) {
  Bytes header(144, 0);
  const std::string marker = "|MARKER|";
  std::copy(marker.begin(), marker.end(), header.begin());
  put_u32(header, 136, time);
  put_u32(header, 140, count);
  return header;
}

BoardDirPlan dir_of(const std::vector<std::string>& names) {
  BoardDirPlan dir;
  dir.dir_name = "Files";
  dir.base_name = "FILES";
  for (const std::string& name : names) {
    BoardFilePlan file;
    file.name = name;
    file.num_bytes = 1000;
    // The description repeats the name, so a record pieced together from two others would not
    // match the expected image.
    file.description = "about " + name;
    dir.files.push_back(file);
  }
  return dir;
}

TEST(HeaderEntryCount, LowSixteenBitsSignedNegativeAsZero) {
  struct Case {
    std::uint32_t stored;
    int count;
  };
  // 0x7FFF is the largest usable count. 0x8000 would be -32768 as a signed 16-bit number and gives
  // 0, and in 0x00050007 the upper half is dropped.
  const Case cases[] = {{0, 0}, {7, 7}, {0x00050007, 7}, {0x7FFF, 32767}, {0x8000, 0}, {0xFFFF, 0}, {0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    Bytes header = marked_header(0, c.stored);
    EXPECT_EQ(header_entry_count(header.data()), c.count) << c.stored;
  }
}

TEST(NamesMatch, QuestionMarksOnEitherSideMatchAnyCharacter) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  const Case cases[] = {
      {"LIST    .ZIP", "L?ST    .ZIP", true},
      {"L?ST    .ZIP", "LIST    .ZIP", true},
      {"LIST    .ZIP", "LIST    .ARJ", false},
      {"????????.???", "ANYTHING.EXE", true},
      {"LIST    .ZIP", "list    .zip", false},
      {"LIST    .ZIPX", "LIST    .ZIPY", true},  // only 12 positions count
  };
  for (const Case& c : cases) EXPECT_EQ(names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
}

TEST(FileEntryRecord, DecodeBoundsTextsAndEncodeKeepsUnusedBytes) {
  Bytes record(144, 0);
  // Filling the record with letters leaves no terminating zero in a text field, so decoding has to
  // stop at the field's width.
  for (std::size_t i = 0; i < 144; ++i) record[i] = static_cast<std::uint8_t>('a' + i % 26);
  FileEntry entry = decode_file_entry(record.data());
  EXPECT_EQ(entry.file_name.size(), 13u);
  EXPECT_EQ(entry.description.size(), 59u);
  EXPECT_EQ(entry.upload_date.size(), 9u);
  EXPECT_EQ(entry.uploader.size(), 37u);
  EXPECT_EQ(entry.num_bytes, get_u32(record, 140));

  Bytes image = build_dir_file(dir_of({"LIST.ZIP"}), 0);
  Bytes stored(image.begin() + 144, image.end());
  stored[118] = 0x77;  // reserved bytes survive a round trip
  stored[130] = 0x66;
  entry = decode_file_entry(stored.data());
  EXPECT_EQ(entry.file_name, "LIST    .ZIP");
  EXPECT_EQ(entry.description, "about LIST.ZIP");
  EXPECT_EQ(entry.num_bytes, 1000u);
  // The target starts as zeros, so 0x77 and 0x66 can reappear only if the decoded entry carried
  // them along.
  Bytes encoded(144, 0);
  encode_file_entry(entry, encoded.data());
  EXPECT_EQ(encoded, stored);

  // 513 is 0x0201, stored as 1 and then 2.
  entry.num_downloads = 513;
  entry.flags = 0x8000;
  // 80 characters are more than the 59-byte field takes. The field begins at 13, so its last byte
  // is 71, checked below as 13 + 58.
  entry.description = std::string(80, 'd');
  encode_file_entry(entry, encoded.data());
  EXPECT_EQ(encoded[128], 1);
  EXPECT_EQ(encoded[129], 2);
  EXPECT_EQ(encoded[135], 0x80);
  EXPECT_EQ(encoded[13 + 58], 0);  // the description field still ends with its zero
  EXPECT_EQ(encoded[118], 0x77);
  EXPECT_TRUE(decode_file_entry(encoded.data()).has_description());
}

// The entry a list of one file gets from the builder: a second writing of the format.
FileEntry built_entry(const std::string& name) {
  const Bytes image = build_dir_file(dir_of({name}), 0);
  // The single record starts right after the 144-byte header.
  return decode_file_entry(image.data() + 144);
}

std::vector<std::string> names_from(const std::string& first, const std::vector<std::string>& rest) {
  std::vector<std::string> names = {first};
  names.insert(names.end(), rest.begin(), rest.end());
  return names;
}

BoardLayout layout_of(BoardGeneration generation) { return layout_for(generation, "test"); }

// The new entry becomes record 1 and the others follow in their order,
// whatever the list's size; a missing file gets its marked header.
TEST(DirFileWithUpload, PutsTheEntryFirstAndTheOthersAfterIt) {
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back("F" + std::to_string(i) + ".ZIP");
  const std::vector<std::vector<std::string>> lists = {{}, {"A.ZIP", "B.ZIP", "C.ZIP"}, many};
  for (const auto& names : lists) {
    SCOPED_TRACE(names.size());
    const auto updated = dir_file_with_upload(layout_of(BoardGeneration::wwiv42), build_dir_file(dir_of(names), 1000),
                                              built_entry("NEW.ZIP"), 5555);
    ASSERT_TRUE(updated);
    EXPECT_EQ(*updated, build_dir_file(dir_of(names_from("NEW.ZIP", names)), 5555));
  }
  const auto from_nothing = dir_file_with_upload(layout_of(BoardGeneration::wwiv42), {}, built_entry("NEW.ZIP"), 5555);
  ASSERT_TRUE(from_nothing);
  EXPECT_EQ(*from_nothing, build_dir_file(dir_of({"NEW.ZIP"}), 5555));
}

// Every entry of the name goes, wherever it stands; the other records stay
// byte for byte. A 4.2x list keeps its length (the bytes past the count
// are not the board's); a 4.3x/5.x list, which counts every record, ends
// after its last one, and its header's time never goes back.
TEST(DirFileWithUpload, RemovesEveryEntryOfTheName) {
  BoardDirPlan dir = dir_of({"A.ZIP", "LIST.ZIP", "B.ZIP", "C.ZIP", "LIST.ZIP", "D.ZIP"});
  dir.files[2].num_downloads = 7;
  const Bytes before = build_dir_file(dir, 9000);
  BoardDirPlan left = dir_of({"LIST.ZIP", "A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"});
  left.files[2].num_downloads = 7;

  const auto old_board = dir_file_with_upload(layout_of(BoardGeneration::wwiv42), before, built_entry("LIST.ZIP"), 5555);
  ASSERT_TRUE(old_board);
  Bytes expected = build_dir_file(left, 5555);
  expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(expected.size()), before.end());
  EXPECT_EQ(*old_board, expected);

  const auto new_board = dir_file_with_upload(layout_of(BoardGeneration::wwiv5_json), before, built_entry("LIST.ZIP"), 5555);
  ASSERT_TRUE(new_board);
  EXPECT_EQ(*new_board, build_dir_file(left, 9000));
}

// Headers the board may have: an old one without the marker gets it and
// keeps its count, a count past the file's end stops at its last whole
// record, a negative one counts nothing; a full list takes no more.
TEST(DirFileWithUpload, OddHeadersAndAFullList) {
  const BoardLayout layout = layout_of(BoardGeneration::wwiv42);
  Bytes old_style = build_dir_file(dir_of({"A.ZIP", "B.ZIP"}), 1000);
  std::fill(old_style.begin(), old_style.begin() + 136, 0);
  EXPECT_EQ(*dir_file_with_upload(layout, old_style, built_entry("NEW.ZIP"), 5555),
            build_dir_file(dir_of({"NEW.ZIP", "A.ZIP", "B.ZIP"}), 5555));

  Bytes too_many = build_dir_file(dir_of({"A.ZIP", "B.ZIP", "C.ZIP"}), 1000);
  put_u32(too_many, 140, 10);
  too_many.resize(too_many.size() + 100, 0x20);  // part of a fourth record
  EXPECT_EQ(*dir_file_with_upload(layout, too_many, built_entry("NEW.ZIP"), 5555),
            build_dir_file(dir_of({"NEW.ZIP", "A.ZIP", "B.ZIP", "C.ZIP"}), 5555));

  Bytes negative = build_dir_file(dir_of({"A.ZIP"}), 1000);
  put_u32(negative, 140, 0xFFFF);
  EXPECT_EQ(*dir_file_with_upload(layout, negative, built_entry("NEW.ZIP"), 5555),
            build_dir_file(dir_of({"NEW.ZIP"}), 5555));

  std::vector<std::string> full;
  for (int i = 0; i < 32767; ++i) full.push_back("F" + std::to_string(i) + ".ZIP");
  EXPECT_FALSE(dir_file_with_upload(layout, build_dir_file(dir_of(full), 1000), built_entry("NEW.ZIP"), 5555));
}

}  // namespace
