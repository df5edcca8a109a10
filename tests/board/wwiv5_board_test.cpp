// The 5.x readers on the real sample board's files: config.json with the
// node's temp dir, the conferences and their areas, and the archiver table
// as the board and as the board builder write it.
#include "board/wwiv5_board.h"

#include <gtest/gtest.h>

#include "board_builder/board_builder.h"
#include "support/lock_holder.h"
#include "support/test_platform.h"

namespace {

// The paths below are formed by plain concatenation, as in kSample + "data/", so the closing slash
// has to stay. PALIX_SAMPLES_DIR must be a string literal, since it is joined to the next one at
// compile time.
const std::string kSample = PALIX_SAMPLES_DIR "/wwiv5-board/";

}  // namespace

TEST(Wwiv5Readers, ConfigJsonOfTheSample) {
  // The check stands ahead of the change of directory, because current_path(kSample) throws when
  // that directory does not exist.
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  TestPlatform test = make_test_platform();
  const auto previous = std::filesystem::current_path();
  // read_config_json is given a node but no board path, so the working directory selects the
  // board. It belongs to the whole process and must be put back at the end. The loop uses EXPECT,
  // which carries on after a failure; an ASSERT there would return with the directory still
  // changed.
  std::filesystem::current_path(kSample);
  struct Case {
    int node;
    const char* temp_dir;
  } cases[] = {{1, "e/1/temp/"}, {3, "e/3/temp/"}, {12, "e/12/temp/"}};
  for (const Case& c : cases) {
    // Fresh structs for each node, so that a value read for node 1 cannot satisfy the checks for
    // node 3.
    SystemConfig config;
    InstanceConfig instance;
    bool has_temp_dir = false;
    EXPECT_FALSE(read_config_json(*test.platform, c.node, config, instance, &has_temp_dir).has_value());
    EXPECT_TRUE(has_temp_dir);
    EXPECT_EQ(instance.temp_dir, c.temp_dir);
    EXPECT_EQ(config.data_dir, "data/");
    EXPECT_EQ(config.log_dir, "gfiles/");
    EXPECT_EQ(config.system_name, "Peer Test BBS");
    EXPECT_EQ(config.sysop_name, "Pat Sysop");
    EXPECT_EQ(config.max_dirs, 128);
  }
  std::filesystem::current_path(previous);
}

TEST(Wwiv5Readers, ConferencesHoldTheAreasOfTheirLetters) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  TestPlatform test = make_test_platform();
  SystemConfig config;
  config.data_dir = kSample + "data/";
  config.layout = layout_for(BoardGeneration::wwiv5_json, "config.json");
  ConferenceTable table;
  load_conferences(*test.platform, config, table);
  // ASSERT rather than EXPECT, as both records are indexed below.
  ASSERT_EQ(table.records.size(), 2u);
  EXPECT_EQ(table.records[0].letter, 'A');
  EXPECT_EQ(table.records[0].name, "General Files");
  EXPECT_EQ(table.records[0].dir_numbers, (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(table.records[0].access_level, 0);
  EXPECT_EQ(table.records[1].letter, 'S');
  EXPECT_EQ(table.records[1].dir_numbers, (std::vector<std::uint16_t>{0}));
  EXPECT_EQ(table.records[1].access_level, 100);
  EXPECT_FALSE(table.records[1].withheld);

  // The areas: levels from their expressions, never from dirs.dat's zeros.
  DirectoryTable dirs;
  ASSERT_FALSE(read_dirs_json(*test.platform, config, dirs).has_value());
  ASSERT_EQ(dirs.num_dirs(), 5u);
  // Directory numbers count from 0: conference S holds directory 0, the one of level 100, and
  // conference A holds 1 to 4, all of level 10.
  const int levels[] = {100, 10, 10, 10, 10};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(dirs.records[i].dsl, levels[i]) << i;
  EXPECT_EQ(dirs.records[2].path, "/srv/wwiv/dloads/utils/");
  EXPECT_EQ(dirs.records[3].base_name, "TEXT");
}

// conference.json read for a listing: a board without one has no
// conferences, but one that exists and does not read (or stays held) is
// said so, so that its conferences are not taken for missing ones.
TEST(Wwiv5Readers, ConferenceFileThatDoesNotReadIsTold) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  struct Case {
    const char* label;
    const char* text;  // nullptr: no conference.json
    bool held;
    FsError why;
    std::size_t conferences;
  };
  const Case cases[] = {
      {"as the board wrote it", "", false, FsError::ok, 2},
      {"none", nullptr, false, FsError::ok, 0},
      {"not JSON", "{\"conf\":", false, FsError::other, 0},
      {"held", "", true, FsError::access_denied, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    std::filesystem::create_directories(scratch / "data");
    // dirs.json is present in every case, so conference.json is all that varies.
    std::filesystem::copy_file(kSample + "data/dirs.json", scratch / "data/dirs.json");
    const std::filesystem::path conference = scratch / "data/conference.json";
    if (c.text != nullptr) {
      // A text without characters selects a copy of the sample's conference.json; other text is
      // written as it stands.
      write_text(conference, *c.text != '\0' ? c.text : read_text(kSample + "data/conference.json"));
    }
    // Declared outside the if so that the holder outlives the load below, and after scratch so
    // that it is destroyed before the directory.
    std::unique_ptr<LockHolder> node;
    if (c.held) node = std::make_unique<LockHolder>(conference, HeldLock::flock_exclusive, -1);
    TestPlatform test = make_test_platform();
    SystemConfig config;
    config.data_dir = "data/";
    config.layout = layout_for(BoardGeneration::wwiv5_json, "config.json");
    ConferenceTable table;
    // Starts as an error, so the cases that expect ok pass only if load_conferences sets it.
    FsError why = FsError::other;
    load_conferences(*test.platform, config, table, &why);
    EXPECT_EQ(why, c.why);
    // The count alone cannot tell a missing file from a held one: both give 0 conferences, with ok
    // for the first and access_denied for the second.
    EXPECT_EQ(table.records.size(), c.conferences);
    EXPECT_EQ(conference_file_path(config), "data/conference.json");
  }
}

TEST(Wwiv5Readers, ArchiverTables) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  const std::vector<std::uint8_t> sample = read_bytes(kSample + "data/archiver.dat");
  // Fifteen records of 336 bytes, 5040 in all.
  ASSERT_EQ(sample.size(), 15u * 336);
  SystemConfig config;
  ASSERT_TRUE(decode_archiver_dat(sample.data(), sample.size(), config));
  EXPECT_EQ(config.archivers[0].extension, "ZIP");
  EXPECT_EQ(config.archivers[0].add_command, "zip -j %1 %2");
  EXPECT_EQ(config.archivers[0].extract_command, "unzip -o -j -C %1 %2");
  // All fifteen records, not only the four that CONFIG.DAT once mirrored.
  EXPECT_EQ(config.archivers[2].third_command, "rar.exe l -std %1");
  EXPECT_EQ(config.archivers[5].extension, "ARC");
  EXPECT_EQ(config.archivers[14].add_command, "archive add command");

  BoardPlan layout;
  const std::vector<std::uint8_t> built = build_archiver_dat(layout);
  SystemConfig from_builder;
  ASSERT_TRUE(decode_archiver_dat(built.data(), built.size(), from_builder));
  // Compared with the plan's own fields, so a changed default command needs no change here.
  EXPECT_EQ(from_builder.archivers[0].add_command, layout.archiver_add);
  EXPECT_EQ(from_builder.archivers[0].extract_command, layout.archiver_extract);
  EXPECT_EQ(from_builder.archivers[1].extension, "ARJ");

  SystemConfig untouched;
  untouched.archivers[0].extension = "ARC";
  // One byte short of a single record: the length passed decides, though the buffer holds more.
  // The extension set beforehand shows that a refused table leaves the config as it was.
  EXPECT_FALSE(decode_archiver_dat(built.data(), 335, untouched));
  EXPECT_EQ(untouched.archivers[0].extension, "ARC");
}
