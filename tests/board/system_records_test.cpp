// CONFIG.DAT, CONFIG.OVR and STATUS.DAT: decoding short and unterminated
// images, and adding uploads to the status record as it is on disk.
#include "board/system_records.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "board_builder/board_builder.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

// Feeds the decoders byte images that are cut short or lack terminating zeros, then checks
// save_status against a STATUS.DAT on disk. The image tests edit bytes at fixed offsets and
// compare the decoded fields. The save tests first call build(), which lays out the board and
// fills config_, then alter or remove the file, and finally compare all its bytes, so a stray
// write anywhere in the record shows up.
TEST(DecodeSystemConfig, ShortImageLeavesTheRestEmpty) {
  const std::vector<std::uint8_t> full = build_config_dat(BoardPlan{});
  // Cut inside the system name: the log and data directories are whole, the
  // name keeps what was read, and everything after it is zero.
  const SystemConfig config = decode_system_config(full.data(), 775);
  EXPECT_EQ(config.log_dir, "LOGS\\");
  EXPECT_EQ(config.data_dir, "DATA\\");
  // The name field starts at byte 772, so an image of 775 bytes holds just three of its
  // characters.
  EXPECT_EQ(config.system_name, "THE");
  EXPECT_EQ(config.system_phone, "");
  EXPECT_EQ(config.sysop_name, "");
  EXPECT_EQ(config.archivers[0].extension, "");
  EXPECT_EQ(config.max_dirs, 0);

  // A null image is acceptable with length zero and gives an empty configuration.
  const SystemConfig empty = decode_system_config(nullptr, 0);
  EXPECT_EQ(empty.data_dir, "");
}

TEST(DecodeSystemConfig, TextWithoutZeroStopsAtItsField) {
  std::vector<std::uint8_t> image = build_config_dat(BoardPlan{});
  // Fill the name, the phone and the first archiver's extension to the end of
  // their fields; the bytes after each field must not run into it.
  std::fill(image.begin() + 772, image.begin() + 772 + 51, 'N');
  // The phone starts at 823, which is 772 + 51, directly after the name. With no zero between
  // them, only the field width keeps the P's out of the name.
  std::fill(image.begin() + 823, image.begin() + 823 + 13, 'P');
  std::fill(image.begin() + 4811, image.begin() + 4811 + 4, 'E');
  const SystemConfig config = decode_system_config(image.data(), image.size());
  EXPECT_EQ(config.system_name, std::string(51, 'N'));
  EXPECT_EQ(config.system_phone, std::string(13, 'P'));
  EXPECT_EQ(config.archivers[0].extension, "EEEE");
  EXPECT_EQ(config.archivers[0].add_command, "zip -jq %1 %2");
}

TEST(DecodeInstanceConfig, ShortRecordKeepsWhatWasRead) {
  const std::vector<std::uint8_t> ovr = build_config_ovr(BoardPlan{});
  // The temp directory starts at byte 37 of the record: 40 bytes leave three characters, TEM, and
  // 37 bytes leave none.
  struct Case {
    std::size_t length;
    const char* temp_dir;
  } cases[] = {{512, "TEMP1\\"}, {40, "TEM"}, {37, ""}, {0, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(decode_instance_config(ovr.data(), c.length).temp_dir, c.temp_dir) << c.length;
  }
  std::vector<std::uint8_t> full(512, 'T');
  // With no zero anywhere, the text runs to the end of the record: 512 - 37 = 475 characters.
  EXPECT_EQ(decode_instance_config(full.data(), full.size()).temp_dir, std::string(475, 'T'));
}

TEST(DecodeSystemStatus, KeepsEveryByteAndZeroFillsAShortFile) {
  BoardPlan layout;
  layout.upload_count = 41;
  const std::vector<std::uint8_t> image = build_status_dat(layout);
  const SystemStatus status = decode_system_status(image.data(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), status.image.begin()));
  EXPECT_EQ(status.upload_count(), 41);
  // The upload counter is 16 bits, low byte first, at bytes 83 and 84. A length of 84 ends after
  // byte 83, so the low byte is read and the high byte counts as zero.
  const SystemStatus short_status = decode_system_status(image.data(), 84);
  EXPECT_EQ(short_status.upload_count(), 41 & 0xFF);
  // Byte 150 is the last of the 151, far past the cut, and must be zero, not left unset.
  EXPECT_EQ(short_status.image[150], 0);
}

class SaveStatusTest : public ::testing::Test {
 protected:
  ScratchDir scratch_;
  TestPlatform test_ = make_test_platform();
  BoardPlan layout_;
  SystemConfig config_;

  // Must run before save_status, because config_ is decoded from the CONFIG.DAT it writes and is
  // empty until then. It returns void, as ASSERT_TRUE requires.
  void build(std::uint16_t count) {
    layout_.upload_count = count;
    // Keeps the board's log day in step with the test clock, whose date log_path() spells out as
    // 950307.
    layout_.log_day = test_.clock->now;
    ASSERT_TRUE(build_board(scratch_.path(), layout_));
    const std::vector<std::uint8_t> bytes = read_bytes(scratch_ / "CONFIG.DAT");
    config_ = decode_system_config(bytes.data(), bytes.size());
  }
  fs::path status_path() const { return scratch_ / "DATA" / "STATUS.DAT"; }
  fs::path log_path() const { return scratch_ / "LOGS" / "950307.LOG"; }
};

TEST_F(SaveStatusTest, AddsUploadsToTheRecordAsItIsNow) {
  build(41);
  // Another node changes the file after our start-up: a reserved byte and
  // its own upload.
  std::vector<std::uint8_t> now = read_bytes(status_path());
  // Bytes 0 and 150 are the two ends of the record, so writing back an older copy would lose at
  // least one visible change.
  now[0] = 0x5A;
  now[150] = 0x01;
  now[83] = 42;
  write_bytes(status_path(), now);

  EXPECT_TRUE(save_status(*test_.platform, config_, 2));
  std::vector<std::uint8_t> expected = now;
  // 42 on disk plus 2 gives 44. Adding to the 41 the board was built with would give 43 and drop
  // the other node's upload.
  expected[83] = 44;
  EXPECT_EQ(read_bytes(status_path()), expected);
}

TEST_F(SaveStatusTest, KeepsEveryOtherByte) {
  build(41);
  const std::vector<std::uint8_t> before = read_bytes(status_path());
  EXPECT_TRUE(save_status(*test_.platform, config_, 2));
  std::vector<std::uint8_t> expected = before;
  expected[83] = 43;
  EXPECT_EQ(read_bytes(status_path()), expected);
}

TEST_F(SaveStatusTest, CounterWrapsAtSixteenBits) {
  // 65535 + 1 is 65536, which does not fit in 16 bits, so both counter bytes come out zero.
  build(65535);
  EXPECT_TRUE(save_status(*test_.platform, config_, 1));
  const std::vector<std::uint8_t> after = read_bytes(status_path());
  EXPECT_EQ(after[83], 0);
  EXPECT_EQ(after[84], 0);
}

TEST_F(SaveStatusTest, WrongLengthWritesNothingAndLogsWhy) {
  // One byte below and one byte above the right length of 151, so both a short and a long file are
  // refused.
  for (std::size_t length : {150u, 152u}) {
    build(41);
    std::vector<std::uint8_t> changed = read_bytes(status_path());
    // Shrinking drops the last byte; the fill value is used only when the file grows.
    changed.resize(length, 0x77);
    write_bytes(status_path(), changed);
    const std::string log_before = read_text(log_path());

    EXPECT_FALSE(save_status(*test_.platform, config_, 1)) << length;
    EXPECT_EQ(read_bytes(status_path()), changed) << length;
    const std::string log = read_text(log_path());
    EXPECT_NE(log.find("STATUS.DAT changed to " + std::to_string(length) + " bytes, not 151"), std::string::npos)
        << log;
    EXPECT_NE(log, log_before);
  }
}

TEST_F(SaveStatusTest, MissingFileIsNotCreated) {
  build(41);
  // Removed only after build() has decoded the configuration, so the missing STATUS.DAT is the
  // sole reason for the failure.
  fs::remove(status_path());
  EXPECT_FALSE(save_status(*test_.platform, config_, 1));
  EXPECT_FALSE(fs::exists(status_path()));
}
