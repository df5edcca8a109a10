// Which generation a board's files say wrote it, and what that decides for
// the records: the description bit, the entry count, the names it creates,
// where areas and conferences are read from.
#include "board/board_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/file_list.h"
#include "support/test_platform.h"

namespace {

// Returns a zeroed config file of the given length, optionally with the 5.x header. The header's
// numbers are little-endian: 08 02 is 0x0208, or 520, and a length of 6228 (0x1854) is stored as
// 54 18. The check for 16 bytes keeps the writes, which reach index 13, inside the image.
std::vector<std::uint8_t> config_image(std::size_t length, bool header) {
  std::vector<std::uint8_t> image(length, 0);
  if (header && length >= 16) {
    const char magic[] = "WWIV";
    // Five bytes are copied so that the zero ending the signature comes along.
    std::copy(magic, magic + 5, image.begin());
    image[6] = 0x08;  // 520
    image[7] = 0x02;
    image[12] = static_cast<std::uint8_t>(length);
    image[13] = static_cast<std::uint8_t>(length >> 8);
  }
  return image;
}

}  // namespace

// The cases fix the order of the decision: config.json wins even beside a binary config with a
// valid header, then the length separates 4.2x from the rest, and the header matters only at 6228
// bytes, where it tells 5.x from 4.3x.
TEST(BoardLayout, GenerationFromTheStartDirectory) {
  struct Case {
    const char* what;
    bool json;
    std::size_t config_length;  // 0: no CONFIG.DAT
    bool header;
    BoardGeneration generation;
    const char* line;
  } cases[] = {
      {"5.6+", true, 0, false, BoardGeneration::wwiv5_json, "WWIV 5.x board (config.json)"},
      {"5.6+ with a converted config.dat", true, 6228, true, BoardGeneration::wwiv5_json,
       "WWIV 5.x board (config.json)"},
      {"5.2-5.5", false, 6228, true, BoardGeneration::wwiv5_binary,
       "WWIV 5.x board (config.dat, 6228 bytes with the WWIV header)"},
      {"4.3x", false, 6228, false, BoardGeneration::wwiv43, "WWIV 4.3x board (CONFIG.DAT, 6228 bytes)"},
      {"4.2x", false, 5660, false, BoardGeneration::wwiv42, "WWIV 4.2x board (CONFIG.DAT, 5660 bytes)"},
      // A header alone does not make a 5.x file: only the 5.x length does.
      {"header, 4.2x length", false, 5660, true, BoardGeneration::wwiv42,
       "WWIV 4.2x board (CONFIG.DAT, 5660 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    if (c.json) write_text(scratch / "config.json", "{\"version\":1,\"config\":{}}");
    if (c.config_length > 0) write_bytes(scratch / (c.json ? "config.dat" : "CONFIG.DAT"), config_image(c.config_length, c.header));
    const std::optional<BoardLayout> layout = detect_board_layout(*test.platform);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->generation, c.generation);
    EXPECT_EQ(describe_board(*layout), c.line);
  }
  // With neither config file there is no board, and detection returns an empty optional instead of
  // falling back to a generation.
  ScratchDir empty;
  TestPlatform test = make_test_platform();
  EXPECT_FALSE(detect_board_layout(*test.platform).has_value());
}

// The flag for an extended description moves from 0x8000 on 4.2x to 0x0800 from 4.3x on, so
// reading an entry with the wrong layout misses it. Only the config.json generation takes areas
// and conferences from JSON, which is why one column checks both fields.
TEST(BoardLayout, WhatEachGenerationDecides) {
  struct Case {
    BoardGeneration generation;
    std::uint16_t ext_flag;
    bool from_length;
    const char* dir_extension;
    bool file_change;
    bool allow_list;
    bool json_areas;
  } cases[] = {
      {BoardGeneration::wwiv42, 0x8000, false, ".DIR", false, false, false},
      {BoardGeneration::wwiv43, 0x0800, true, ".dir", true, false, false},
      {BoardGeneration::wwiv5_binary, 0x0800, true, ".dir", true, true, false},
      {BoardGeneration::wwiv5_json, 0x0800, true, ".dir", true, true, true},
  };
  for (const Case& c : cases) {
    const BoardLayout layout = layout_for(c.generation, "x");
    SCOPED_TRACE(describe_board(layout));
    EXPECT_EQ(layout.ext_flag, c.ext_flag);
    EXPECT_EQ(layout.count_from_length, c.from_length);
    EXPECT_EQ(area_file_extension(layout, false), c.dir_extension);
    EXPECT_EQ(layout.raise_file_change, c.file_change);
    EXPECT_EQ(layout.allow_list, c.allow_list);
    EXPECT_EQ(layout.dirs_from_json, c.json_areas);
    EXPECT_EQ(layout.conferences_from_json, c.json_areas);
  }
}

// 4.2x trusts the header's count up to the records that exist; 4.3x and 5.x
// count the records whatever the header says.
TEST(BoardLayout, EntryCountOfANameDir) {
  std::uint8_t header[144] = {};
  // This is the low byte of the header's little-endian count, so the header claims 5 entries in
  // each case.
  header[140] = 5;
  const BoardLayout old_board = layout_for(BoardGeneration::wwiv42, "x");
  const BoardLayout new_board = layout_for(BoardGeneration::wwiv5_json, "x");
  struct Case {
    std::int64_t records_after_header;
    int on_42;
    int on_5;
  } cases[] = {{5, 5, 5}, {3, 3, 3}, {8, 5, 8}, {0, 0, 0}};
  for (const Case& c : cases) {
    // The added 1 is the header's own record, and the 17 stray bytes must not count as an entry.
    // For 8 records the length is 1313, which holds 9 whole records, so 4.2x gives the header's 5
    // and 5.x gives 8.
    const std::int64_t length = (c.records_after_header + 1) * 144 + 17;  // a partial record too
    EXPECT_EQ(dir_file_entry_count(old_board, header, length), c.on_42) << c.records_after_header;
    EXPECT_EQ(dir_file_entry_count(new_board, header, length), c.on_5) << c.records_after_header;
  }
}

// A backslash already counts as a separator, so DOS paths stay as they are. An empty path must
// stay empty, because adding a slash would turn it into the root directory.
TEST(BoardLayout, DirectoriesGetASeparator) {
  EXPECT_EQ(with_trailing_separator("data"), "data/");
  EXPECT_EQ(with_trailing_separator("data/"), "data/");
  EXPECT_EQ(with_trailing_separator("C:\\WWIV\\DATA\\"), "C:\\WWIV\\DATA\\");
  EXPECT_EQ(with_trailing_separator(""), "");
}
