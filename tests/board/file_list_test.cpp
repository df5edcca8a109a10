/*
 * Tests a directory's list file, a 144-byte header followed by 144-byte records: opening and
 * re-marking it, coding records, searching, inserting and removing. open_file_area fills a
 * FileArea with the path and entry count that the searches rely on, and points a DescriptionStore
 * at the .EXT file beside it. Insertion and removal change the file itself and then bring the
 * area's count into line. Expected images come mostly from the board builder, so most results are
 * compared byte for byte with a separate writer of the same format.
 */
#include "board/file_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board/ext_descriptions.h"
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

class FileList : public ::testing::Test {
 protected:
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  Board board;
  FileArea area;
  DescriptionStore descriptions;

  void SetUp() override {
    std::filesystem::create_directory(scratch / "DATA");
    board.config.data_dir = "DATA\\";
    DirectoryRecord sysop;
    sysop.base_name = "SYSOP";
    DirectoryRecord files;
    files.base_name = "FILES";
    // Tests open directory 1, so taking record 0 by mistake would lead to SYSOP's files instead.
    board.dirs.records = {sysop, files};
  }
  std::filesystem::path dir_file() const { return scratch / "DATA" / "FILES.DIR"; }
};

TEST_F(FileList, MissingDirFileIsCreatedWithAMarkedHeader) {
  // The store starts with a finished index of some other file, to show that opening an area
  // changes its path and count but leaves the index alone.
  descriptions.state = IndexState::complete;
  descriptions.source_path = "DATA\\OTHER.EXT";
  open_file_area(platform, board, area, descriptions, 1);
  EXPECT_EQ(read_bytes(dir_file()), marked_header(794575800, 0));
  EXPECT_EQ(area.entry_count, 0);
  EXPECT_EQ(area.dir_path, "DATA\\FILES.DIR");
  EXPECT_EQ(descriptions.ext_path, "DATA\\FILES.EXT");
  EXPECT_EQ(descriptions.entry_count, 0);
  EXPECT_EQ(descriptions.state, IndexState::complete);  // the index is left for the next lookup to judge
}

TEST_F(FileList, OldStyleHeaderIsRemarkedKeepingItsRecords) {
  Bytes image = build_dir_file(dir_of({"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP", "G.ZIP"}), 1000);
  std::fill(image.begin(), image.begin() + 144, 0x41);  // no marker, junk everywhere
  put_u32(image, 140, 0x00050007);                       // only the low 16 bits are the count
  write_bytes(dir_file(), image);

  open_file_area(platform, board, area, descriptions, 1);
  Bytes after = read_bytes(dir_file());
  ASSERT_EQ(after.size(), image.size());
  // The count is cut to 7 and the 0x41 filler is gone. The time is the one a new file's header
  // gets, not the 1000 the image was built with.
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 144), marked_header(794575800, 7));
  EXPECT_EQ(Bytes(after.begin() + 144, after.end()), Bytes(image.begin() + 144, image.end()));
  EXPECT_EQ(area.entry_count, 7);
  EXPECT_EQ(descriptions.entry_count, 7);
}

TEST_F(FileList, MarkedHeaderIsNotRewritten) {
  Bytes image = build_dir_file(dir_of({"A.ZIP", "B.ZIP"}), 1000);
  image[20] = 0x5A;  // a reserved byte another program set
  write_bytes(dir_file(), image);
  open_file_area(platform, board, area, descriptions, 1);
  // Writing a fresh header would have cleared byte 20, so an equal image proves that the marked
  // one was left alone.
  EXPECT_EQ(read_bytes(dir_file()), image);
  EXPECT_EQ(area.entry_count, 2);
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

TEST_F(FileList, FindAndFindNextWalkTheCountedRecords) {
  write_bytes(dir_file(), build_dir_file(dir_of({"A.ZIP", "B.ZIP", "A.ZIP", "C.ARJ"}), 1000));
  open_file_area(platform, board, area, descriptions, 1);
  // Positions start at 1, because record 0 of the file is the header. A position can therefore be
  // multiplied by 144 to get its offset.
  EXPECT_EQ(find_file_entry(platform, area, "A       .ZIP"), 1);
  // The search starts after the given position, so passing the last hit walks through all matches
  // until -1.
  EXPECT_EQ(find_next_file_entry(platform, area, "A       .ZIP", 1), 3);
  EXPECT_EQ(find_next_file_entry(platform, area, "A       .ZIP", 3), -1);
  EXPECT_EQ(find_file_entry(platform, area, "????????.ARJ"), 4);
  EXPECT_EQ(find_next_file_entry(platform, area, "C       .ARJ", 4), -1);
  EXPECT_EQ(find_file_entry(platform, area, "D       .ZIP"), -1);

  // Bytes past the count are ignored, as after a removal.
  area.entry_count = 2;
  EXPECT_EQ(find_next_file_entry(platform, area, "A       .ZIP", 1), -1);
  EXPECT_EQ(find_file_entry(platform, area, "C       .ARJ"), -1);
}

TEST_F(FileList, FindReadsAcrossManyRecords) {
  std::vector<std::string> names;
  for (int i = 0; i < 1200; ++i) names.push_back("F" + std::to_string(i) + ".ZIP");
  write_bytes(dir_file(), build_dir_file(dir_of(names), 1000));
  open_file_area(platform, board, area, descriptions, 1);
  ASSERT_EQ(area.entry_count, 1200);
  // F455 is record 456, as names start at F0 and positions at 1. It lies 65520 to 65664 bytes past
  // the header, so it straddles the 64 KB mark.
  EXPECT_EQ(find_file_entry(platform, area, "F455    .ZIP"), 456);
  EXPECT_EQ(find_file_entry(platform, area, "F1199   .ZIP"), 1200);
  // Record 1101 is F1100. The position passed in is itself skipped, and the very next record
  // matches.
  EXPECT_EQ(find_next_file_entry(platform, area, "F1???   .ZIP", 1100), 1101);
}

TEST_F(FileList, CountLargerThanTheFileStopsAtTheLastWholeRecord) {
  Bytes image = build_dir_file(dir_of({"A.ZIP", "B.ZIP", "C.ZIP"}), 1000);
  // The header promises ten records, but the file has three and 100 of the 144 bytes of a fourth.
  put_u32(image, 140, 10);
  image.resize(image.size() + 100, 0x20);  // part of a fourth record
  write_bytes(dir_file(), image);
  open_file_area(platform, board, area, descriptions, 1);
  // Opening takes the header's word for the count; it is the search that has to stop where the
  // file ends.
  EXPECT_EQ(area.entry_count, 10);
  EXPECT_EQ(find_file_entry(platform, area, "C       .ZIP"), 3);
  EXPECT_EQ(find_file_entry(platform, area, "????????.???"), 1);
  EXPECT_EQ(find_next_file_entry(platform, area, "????????.???", 3), -1);
}

TEST_F(FileList, NegativeCountHasNoEntries) {
  Bytes image = build_dir_file(dir_of({"A.ZIP"}), 1000);
  // 0xFFFF is -1 as a signed 16-bit count and is treated as an empty list, even though a record
  // follows.
  put_u32(image, 140, 0xFFFF);
  write_bytes(dir_file(), image);
  open_file_area(platform, board, area, descriptions, 1);
  EXPECT_EQ(area.entry_count, 0);
  EXPECT_EQ(find_file_entry(platform, area, "A       .ZIP"), -1);
  EXPECT_EQ(read_bytes(dir_file()), image);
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

// The new entry becomes record 1 and the others move down one, whatever the
// list's size (including one larger than a block of the move).
TEST_F(FileList, InsertPutsTheEntryFirstAndMovesTheOthersDown) {
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back("F" + std::to_string(i) + ".ZIP");
  // The sizes cover a list with nothing to move, a small one, and 1000 records, which make 144000
  // bytes to shift.
  const std::vector<std::vector<std::string>> lists = {{}, {"A.ZIP", "B.ZIP", "C.ZIP"}, many};
  for (const auto& names : lists) {
    SCOPED_TRACE(names.size());
    write_bytes(dir_file(), build_dir_file(dir_of(names), 1000));
    open_file_area(platform, board, area, descriptions, 1);
    ASSERT_TRUE(insert_file_entry(platform, area, built_entry("NEW.ZIP"), 5555));
    EXPECT_EQ(area.entry_count, static_cast<int>(names.size()) + 1);
    // The comparison covers the header too: the count grows by one and the time changes from 1000
    // to 5555.
    EXPECT_EQ(read_bytes(dir_file()), build_dir_file(dir_of(names_from("NEW.ZIP", names)), 5555));
  }
}

// The count is read again under the lock: entries another node added after
// this area was opened are moved along, not overwritten.
TEST_F(FileList, InsertTakesTheCountFromTheFileNotFromTheArea) {
  write_bytes(dir_file(), build_dir_file(dir_of({"A.ZIP"}), 1000));
  open_file_area(platform, board, area, descriptions, 1);
  // The area still says one entry while the file now holds two. Moving just one record would lose
  // A.ZIP, which has become the second.
  write_bytes(dir_file(), build_dir_file(dir_of({"OTHER.ZIP", "A.ZIP"}), 2000));
  ASSERT_TRUE(insert_file_entry(platform, area, built_entry("NEW.ZIP"), 3000));
  EXPECT_EQ(area.entry_count, 3);
  EXPECT_EQ(read_bytes(dir_file()), build_dir_file(dir_of({"NEW.ZIP", "OTHER.ZIP", "A.ZIP"}), 3000));
}

// Records 2 and 5 of 6 match: both go with their extended descriptions, the
// count becomes 4, the header's time and the file's length stay.
TEST_F(FileList, RemoveTakesEveryMatchAndItsExtendedDescription) {
  BoardDirPlan dir = dir_of({"A.ZIP", "LIST.ZIP", "B.ZIP", "C.ZIP", "LIST.ZIP", "D.ZIP"});
  dir.files[1].extended = "first copy";
  // B's text lies between the two that are removed, so it must survive and move to the front of
  // the .EXT file.
  dir.files[2].extended = "about b";
  dir.files[4].extended = "second copy";
  const Bytes before = build_dir_file(dir, 1000);
  write_bytes(dir_file(), before);
  write_bytes(scratch / "DATA" / "FILES.EXT", build_ext_file(dir));

  // The area has not been opened here: removal takes the directory number and sets up the area and
  // the store itself.
  EXPECT_EQ(remove_file_entries(platform, board, area, descriptions, 1, "LIST    .ZIP"), 2);
  EXPECT_EQ(area.entry_count, 4);
  BoardDirPlan left = dir_of({"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"});
  left.files[1].extended = "about b";
  const Bytes expected = build_dir_file(left, 1000);
  const Bytes after = read_bytes(dir_file());
  ASSERT_EQ(after.size(), before.size());
  // Five records are the header and the four entries left. The file keeps its full length of seven
  // records, so what follows lies beyond the count and is not compared.
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 5 * 144), expected);
  EXPECT_EQ(read_bytes(scratch / "DATA" / "FILES.EXT"), build_ext_file(left));
}

TEST_F(FileList, RemoveCompactsAcrossBlocksAndLeavesANonMatchAlone) {
  std::vector<std::string> names;
  std::vector<std::string> kept;
  for (int i = 0; i < 1200; ++i) {
    const std::string number = std::to_string(10000 + i).substr(1);  // four digits
    names.push_back("F" + number + ".ZIP");
    if (i < 1000) kept.push_back(names.back());
  }
  write_bytes(dir_file(), build_dir_file(dir_of(names), 1000));
  EXPECT_EQ(remove_file_entries(platform, board, area, descriptions, 1, "F1???   .ZIP"), 200);
  const Bytes after = read_bytes(dir_file());
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 1001 * 144), build_dir_file(dir_of(kept), 1000));

  const Bytes unchanged = read_bytes(dir_file());
  // No match gives 0 and leaves the file's bytes alone; -1 is kept for a list that could not be
  // changed.
  EXPECT_EQ(remove_file_entries(platform, board, area, descriptions, 1, "NONE    .ZIP"), 0);
  EXPECT_EQ(read_bytes(dir_file()), unchanged);
}

// A .DIR file that stays locked is reported and left as it was.
TEST_F(FileList, ALockedListIsReportedAndUnchanged) {
  const Bytes before = build_dir_file(dir_of({"A.ZIP", "LIST.ZIP"}), 1000);
  write_bytes(dir_file(), before);
  open_file_area(platform, board, area, descriptions, 1);
  // The real open is copied before it is replaced, so that the wrapper can still pass other paths
  // on. The area was opened earlier, while the list was still reachable.
  auto open = platform.files.open;
  platform.files.open = [open](const std::string& path, const FsOpenRequest& request) -> FsOpenResult {
    if (path.find("FILES.DIR") != std::string::npos) return {-1, FsError::access_denied};
    return open(path, request);
  };
  EXPECT_FALSE(insert_file_entry(platform, area, built_entry("NEW.ZIP"), 5555));
  // A failed insertion must not raise the count, or the area would promise a record that the file
  // does not have.
  EXPECT_EQ(area.entry_count, 2);
  EXPECT_EQ(remove_file_entries(platform, board, area, descriptions, 1, "LIST    .ZIP"), -1);
  EXPECT_EQ(read_bytes(dir_file()), before);
}

// Two nodes inserting into one list at the same time: every entry is there.
TEST_F(FileList, ConcurrentInsertsAreAllKept) {
  write_bytes(dir_file(), build_dir_file(dir_of({}), 1000));
  constexpr int kEach = 40;
  // Each thread has its own platform, area and store, as separate nodes would. They meet in the
  // file and share just the board, which both use for opening.
  auto node = [this](char letter) {
    TestPlatform own = make_test_platform();
    // Waiting for the lock has to take real time here, or one thread could use up its retries
    // before the other lets go.
    own.clock->real_sleep = true;
    FileArea own_area;
    DescriptionStore own_descriptions;
    open_file_area(*own.platform, board, own_area, own_descriptions, 1);
    for (int i = 0; i < kEach; ++i) {
      const FileEntry entry = built_entry(std::string(1, letter) + std::to_string(i) + ".ZIP");
      EXPECT_TRUE(insert_file_entry(*own.platform, own_area, entry, 1));
    }
  };
  std::thread first(node, 'A');
  std::thread second(node, 'B');
  // Both threads must be done before the list is opened again, as the area takes its count at that
  // moment.
  first.join();
  second.join();
  open_file_area(platform, board, area, descriptions, 1);
  ASSERT_EQ(area.entry_count, 2 * kEach);
  for (char letter : {'A', 'B'}) {
    for (int i = 0; i < kEach; ++i) {
      std::string name = std::string(1, letter) + std::to_string(i);
      // Pads the name to the stored form, so "A7" gets six blanks before ".ZIP" is added.
      name.resize(8, ' ');
      // Positions start at 1 and a miss is -1, so anything above zero is a hit. With the count of
      // 80, this shows that no entry was overwritten.
      EXPECT_GT(find_file_entry(platform, area, name + ".ZIP"), 0) << name;
    }
  }
}

}  // namespace
