// The builder's records against hand-written byte dumps (and the readers
// against the same dumps), and the board it lays out on disk.
#include "board_builder/board_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "board/directory_table.h"
#include "board/file_list.h"
#include "board/system_records.h"
#include "board/record_dump.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;
using record_dump::from_hex;
using record_dump::hex_of;
using record_dump::image_of;

namespace {

// Equals 0x2F5C43B8, stored little-endian as b8 43 5c 2f in the dumps below. Changing it means
// changing those dumps and the 950307.LOG name too.
constexpr std::uint32_t kMarch7 = 794575800;  // 7 March 1995 11:30 UTC

// The path is left unset, so tests using this area also pin the one the builder derives from the
// base name: SYSOP gives FILES\SYSOP\.
BoardDirPlan sysop_dir() {
  BoardDirPlan dir;
  dir.dir_name = "Sysop";
  dir.base_name = "SYSOP";
  dir.dsl = 255;
  dir.mask = 0x0040;
  return dir;
}

// The lower-case name makes upper-casing and padding visible in the dumps. 40000 downloads exceed
// a signed 16-bit number, so a reader that sign-extends the count would return -25536.
BoardFilePlan foo_zip() {
  BoardFilePlan file;
  file.name = "foo.zip";
  file.num_bytes = 123456;
  file.description = "A test file";
  file.upload_date = "03/07/95";
  file.uploader = "THE SYSOP";
  file.num_downloads = 40000;
  file.upload_time = kMarch7;
  file.extended = "Line 1\r\nLine 2";
  return file;
}

}  // namespace

TEST(BuilderRecords, DirsDatRecordIsTheBoardsLayout) {
  // The name takes 41 bytes, the base name 9 and the path 81; the numeric fields follow, with the
  // dsl at 131 and the mask as a little-endian word at 137. Zeros pad the texts, so a field of the
  // wrong width shifts everything after it.
  const std::vector<std::uint8_t> dump = from_hex(
      "53 79 73 6f 70 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 53 59 53 4f 50 00 00"
      "00 00 46 49 4c 45 53 5c 53 59 53 4f 50 5c 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "00 00 00 ff 00 00 00 00 00 40 00 00 00");
  ASSERT_EQ(dump.size(), 141u);
  BoardPlan layout;
  layout.dirs = {sysop_dir()};
  EXPECT_EQ(build_dirs_dat(layout), dump);

  // The reader gets the hand-written dump, not the builder's output, so the two cannot share a
  // mistake and still pass.
  const DirectoryTable table = decode_directory_table(dump.data(), dump.size());
  ASSERT_EQ(table.num_dirs(), 1u);
  EXPECT_EQ(table.records[0].dir_name, "Sysop");
  EXPECT_EQ(table.records[0].base_name, "SYSOP");
  EXPECT_EQ(table.records[0].path, "FILES\\SYSOP\\");
  EXPECT_EQ(table.records[0].dsl, 255);
  EXPECT_EQ(table.records[0].mask, 0x0040);
  EXPECT_TRUE(table.records[0].on_cdrom());
}

TEST(BuilderRecords, DirFileHeaderAndEntryAreTheBoardsLayout) {
  // The header occupies one record of the same 144 bytes as an entry. At 140, where an entry keeps
  // its size in bytes, the header keeps the number of entries, here 1.
  const std::vector<std::uint8_t> header = image_of(144, {
      {0, hex_of("|MARKER|")},
      {136, "b8 43 5c 2f"},
      {140, "01 00 00 00"},
  });
  // The padded name takes 12 bytes and a zero, so the description starts at 13. The numbers are
  // little-endian: 9c40 is 40000 downloads, 0001 at 132 the owner, 8000 at 134 the flag for an
  // extended description, and 0001e240 is 123456 bytes.
  const std::vector<std::uint8_t> entry = image_of(144, {
      {0, hex_of("FOO     .ZIP")},
      {13, hex_of("A test file")},
      {72, hex_of("03/07/95")},
      {81, hex_of("THE SYSOP")},
      {128, "40 9c"},
      {132, "01 00"},
      {134, "00 80"},
      {136, "b8 43 5c 2f"},
      {140, "40 e2 01 00"},
  });
  BoardDirPlan dir = sysop_dir();
  dir.files = {foo_zip()};
  const std::vector<std::uint8_t> built = build_dir_file(dir, kMarch7);
  ASSERT_EQ(built.size(), 288u);
  EXPECT_EQ(std::vector<std::uint8_t>(built.begin(), built.begin() + 144), header);
  EXPECT_EQ(std::vector<std::uint8_t>(built.begin() + 144, built.end()), entry);

  EXPECT_EQ(header_entry_count(header.data()), 1);
  const FileEntry decoded = decode_file_entry(entry.data());
  EXPECT_EQ(decoded.file_name, "FOO     .ZIP");
  EXPECT_EQ(decoded.description, "A test file");
  EXPECT_EQ(decoded.upload_date, "03/07/95");
  EXPECT_EQ(decoded.uploader, "THE SYSOP");
  EXPECT_EQ(decoded.num_downloads, 40000);
  EXPECT_EQ(decoded.owner_user, 1);
  EXPECT_TRUE(decoded.has_description());
  EXPECT_EQ(decoded.upload_time, kMarch7);
  EXPECT_EQ(decoded.num_bytes, 123456u);
}

// BAR.TXT comes first but has no extended text, so the result starts directly with FOO. A record
// is the 12-character name, a zero, the length as a little-endian word and the text without a
// terminator: 6 + 2 + 6 characters give 14, or 0e 00.
TEST(BuilderRecords, ExtRecordIsNameLengthAndText) {
  BoardDirPlan dir = sysop_dir();
  BoardFilePlan plain = foo_zip();
  plain.name = "BAR.TXT";
  plain.extended.clear();
  dir.files = {plain, foo_zip()};
  EXPECT_EQ(build_ext_file(dir), from_hex(hex_of("FOO     .ZIP") + "00 0e 00" + hex_of("Line 1\r\nLine 2")));
  // Without any extended text the entry's flag stays clear.
  EXPECT_EQ(build_dir_file(dir, 0)[144 + 134 + 1], 0x00);
}

TEST(BuilderRecords, StatusDatCountAtItsOffset) {
  BoardPlan layout;
  layout.upload_count = 0x1234;
  const std::vector<std::uint8_t> status = build_status_dat(layout);
  ASSERT_EQ(status.size(), 151u);
  EXPECT_EQ(status[83], 0x34);
  EXPECT_EQ(status[84], 0x12);

  // Neighbours set, so a reader one byte off would see them.
  const std::vector<std::uint8_t> dump = image_of(151, {{82, "ff"}, {83, "29 00"}, {85, "ff"}});
  // 29 00 is 41. Reading a byte early would give 0x29FF and a byte late 0xFF00.
  EXPECT_EQ(decode_system_status(dump.data(), dump.size()).upload_count(), 41);
}

TEST(BuilderRecords, ConfigDatFieldsAtTheirOffsets) {
  // Each text run ends with its zero byte, so a field written one byte off
  // or without its end shows in the comparison.
  const std::vector<record_dump::Run> runs = {
      {123, hex_of("LOGS\\") + "00"},
      {204, hex_of("DATA\\") + "00"},
      {772, hex_of("THE FILE CELLAR") + "00"},
      {823, hex_of("919-555-1212") + "00"},
      {836, hex_of("THE SYSOP") + "00"},
      {4811, hex_of("ZIP") + "00"},
      {4815, hex_of("zip -jq %1 %2") + "00"},
      {4847, hex_of("unzip -joq %1 %2") + "00"},
      {4911, hex_of("ARJ") + "00"},
      {5632, "40 00"},
  };
  // The plan is a default one, so the runs above also fix the builder's default texts and its
  // limit of 64 directories.
  const std::vector<std::uint8_t> built = build_config_dat(BoardPlan{});
  ASSERT_EQ(built.size(), 5660u);
  // The runs show the archiver layout: 4 bytes of extension, 32 of add command, then the extract
  // command, with the next archiver 100 bytes on, at 4911. The reader below decodes this image,
  // not the built one.
  std::vector<std::uint8_t> dump(5660, 0);
  for (const record_dump::Run& run : runs) {
    const std::vector<std::uint8_t> bytes = from_hex(run.hex);
    std::copy(bytes.begin(), bytes.end(), dump.begin() + static_cast<long>(run.offset));
    const std::vector<std::uint8_t> field(built.begin() + static_cast<long>(run.offset),
                                          built.begin() + static_cast<long>(run.offset + bytes.size()));
    EXPECT_EQ(field, bytes) << "offset " << run.offset;
  }
  for (std::size_t at = 0; at < 123; ++at) EXPECT_EQ(built[at], 0) << "reserved byte " << at;

  const SystemConfig config = decode_system_config(dump.data(), dump.size());
  EXPECT_EQ(config.log_dir, "LOGS\\");
  EXPECT_EQ(config.data_dir, "DATA\\");
  EXPECT_EQ(config.system_name, "THE FILE CELLAR");
  EXPECT_EQ(config.system_phone, "919-555-1212");
  EXPECT_EQ(config.sysop_name, "THE SYSOP");
  EXPECT_EQ(config.archivers[0].extension, "ZIP");
  EXPECT_EQ(config.archivers[0].add_command, "zip -jq %1 %2");
  EXPECT_EQ(config.archivers[0].extract_command, "unzip -joq %1 %2");
  EXPECT_EQ(config.archivers[1].extension, "ARJ");
  EXPECT_EQ(config.max_dirs, 64);
}

// Records follow one another in 512-byte steps with the temp directory 37 bytes in. The second
// one's text is therefore at 549 to 554, the six bytes of TEMP2\, and the third record starts at
// 1024.
TEST(BuilderRecords, ConfigOvrHasOneRecordPerInstance) {
  BoardPlan layout;
  const std::vector<std::uint8_t> ovr = build_config_ovr(layout);
  ASSERT_EQ(ovr.size(), 3u * 512);
  const std::vector<std::uint8_t> second(ovr.begin() + 512 + 37, ovr.begin() + 512 + 43);
  EXPECT_EQ(second, from_hex(hex_of("TEMP2\\") ));
  EXPECT_EQ(decode_instance_config(ovr.data() + 1024, 512).temp_dir, "TEMP3\\");
}

// A conference without directories still gets a bare @ line. The conference loader completes a
// record at that line, so without it the next ~ line would overwrite the conference.
TEST(BuilderRecords, DirsCnfHasConferenceAttributeAndDirectoryLines) {
  BoardPlan layout;
  layout.conferences = {{'A', "General Files", {0, 1, 2, 5}}, {'B', "Empty", {}}};
  EXPECT_EQ(build_dirs_cnf(layout),
            "/* Conference definitions written by the board builder */\r\n\r\n"
            "~A General Files\r\n!0 0 255 0 255 0 255 0 2 - -\r\n@0 1 2 5\r\n"
            "~B Empty\r\n!0 0 255 0 255 0 255 0 2 - -\r\n@\r\n");
  EXPECT_EQ(build_dirs_cnf(BoardPlan{}), "");
}

// The result has 12 characters: the base padded to 8, a dot and the extension padded to 3. A name
// without an extension keeps the dot and three blanks, so names can be compared as whole strings.
TEST(BuilderAlignedName, PadsBaseAndExtension) {
  EXPECT_EQ(builder_aligned_name("foo.zip"), "FOO     .ZIP");
  EXPECT_EQ(builder_aligned_name("README"), "README  .   ");
  EXPECT_EQ(builder_aligned_name("ALLFILES.ZIP"), "ALLFILES.ZIP");
}

// Holds a plan of three areas: SYSOP without files, uploads with three listed files, and CDROM,
// which is in DIRS.DAT but gets no .DIR file. SetUp builds it anew for each test, so a test may
// change it before calling build_board.
class BuildBoardTest : public ::testing::Test {
 protected:
  BoardPlan layout_;
  void SetUp() override {
    layout_.log_day = kMarch7;
    BoardDirPlan uploads;
    uploads.dir_name = "New Uploads";
    uploads.base_name = "uploads";
    BoardFilePlan small = foo_zip();
    small.name = "ALPHA.ZIP";
    small.num_bytes = 2048;
    small.disk_mtime = kMarch7;
    BoardFilePlan large = foo_zip();
    large.name = "BIG.ZIP";
    large.num_bytes = 5000000;
    // absent is copied from large after this line, so ALPHA.ZIP is the one file left with an
    // extended description.
    large.extended.clear();
    BoardFilePlan absent = large;
    absent.name = "GONE.ZIP";
    absent.on_disk = false;
    uploads.files = {small, large, absent};
    BoardDirPlan cd = sysop_dir();
    cd.base_name = "CDROM";
    // The builder maps this DOS path below the board's root: the drive is dropped and the test
    // finds the directory as DISC.
    cd.path = "D:\\DISC\\";
    cd.write_dir_file = false;
    layout_.dirs = {sysop_dir(), uploads, cd};
  }
};

TEST_F(BuildBoardTest, WritesEveryFileWhereTheRecordsSay) {
  ScratchDir scratch;
  std::string error;
  ASSERT_TRUE(build_board(scratch / "bbs", layout_, &error)) << error;
  const fs::path root = scratch / "bbs";

  EXPECT_EQ(fs::file_size(root / "CONFIG.DAT"), 5660u);
  EXPECT_EQ(fs::file_size(root / "CONFIG.OVR"), 3u * 512);
  for (const char* temp : {"TEMP1", "TEMP2", "TEMP3"}) EXPECT_TRUE(fs::is_directory(root / temp)) << temp;
  EXPECT_EQ(read_bytes(root / "DATA" / "STATUS.DAT"), build_status_dat(layout_));
  EXPECT_EQ(read_bytes(root / "DATA" / "DIRS.DAT"), build_dirs_dat(layout_));
  EXPECT_FALSE(fs::exists(root / "DATA" / "DIRS.CNF"));

  EXPECT_EQ(fs::file_size(root / "DATA" / "SYSOP.DIR"), 144u);
  EXPECT_FALSE(fs::exists(root / "DATA" / "SYSOP.EXT"));
  // One header and three entries: GONE.ZIP is counted although it has no file on disk.
  EXPECT_EQ(fs::file_size(root / "DATA" / "UPLOADS.DIR"), 4u * 144);
  EXPECT_EQ(read_bytes(root / "DATA" / "UPLOADS.EXT"), build_ext_file(layout_.dirs[1]));
  EXPECT_FALSE(fs::exists(root / "DATA" / "CDROM.DIR"));
  EXPECT_TRUE(fs::is_directory(root / "DISC"));

  // The area's directory keeps the base name as the plan spells it, uploads, while the data files
  // use it in upper case, as in UPLOADS.DIR. The difference matters on a case-sensitive file
  // system.
  const fs::path alpha = root / "FILES" / "uploads" / "ALPHA.ZIP";
  ASSERT_TRUE(fs::exists(alpha));
  EXPECT_EQ(fs::file_size(alpha), 2048u);
  // last_write_time counts from the file clock's own epoch, so it must be converted to system time
  // before its seconds can be compared with a Unix time.
  const auto mtime = std::chrono::file_clock::to_sys(fs::last_write_time(alpha));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(mtime.time_since_epoch()).count(), kMarch7);
  EXPECT_TRUE(fs::exists(root / "FILES" / "uploads" / "BIG.ZIP"));
  // The record claims 5000000 bytes, but the file on disk stays below 64 KB; ALPHA's 2048 bytes
  // are written in full.
  EXPECT_LT(fs::file_size(root / "FILES" / "uploads" / "BIG.ZIP"), 65536u);
  EXPECT_FALSE(fs::exists(root / "FILES" / "uploads" / "GONE.ZIP"));

  const std::string log = read_text(root / "LOGS" / "950307.LOG");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\x1a');
  EXPECT_NE(log.find("\r\n"), std::string::npos);
}

TEST_F(BuildBoardTest, IniIsWrittenWithDosLineEnds) {
  ScratchDir scratch;
  layout_.ini_text = "[PALIX-1]\nFILENAME=LIST\n";
  ASSERT_TRUE(build_board(scratch.path(), layout_));
  EXPECT_EQ(read_text(scratch / "WWIV.INI"), "[PALIX-1]\r\nFILENAME=LIST\r\n");

  // An empty ini_text gives the builder's default settings. This build goes into the same
  // directory, so it has to replace the first WWIV.INI for these lines to be found.
  layout_.ini_text.clear();
  ASSERT_TRUE(build_board(scratch.path(), layout_));
  const std::string ini = read_text(scratch / "WWIV.INI");
  for (const char* line : {"[PALIX-1]\r\n", "FILENAME=ALLFILES\r\n", "ARCNAME=ALLFILES\r\n", "UPLDDIR=uploads\r\n",
                           "EXTENDED=2\r\n", "TOPTEN=Y\r\n"}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  }
}

TEST_F(BuildBoardTest, OptionalFilesCanBeLeftOut) {
  ScratchDir scratch;
  layout_.write_ini = false;
  layout_.write_log = false;
  layout_.conferences = {{'A', "All", {1}}};
  ASSERT_TRUE(build_board(scratch.path(), layout_));
  EXPECT_FALSE(fs::exists(scratch / "WWIV.INI"));
  EXPECT_FALSE(fs::exists(scratch / "LOGS" / "950307.LOG"));
  EXPECT_EQ(read_text(scratch / "DATA" / "DIRS.CNF"), build_dirs_cnf(layout_));
}

TEST(BuildBoardErrors, ReportsWhatCouldNotBeWritten) {
  ScratchDir scratch;
  // A regular file at the root's path keeps directories from being created there, and the error
  // text has to name that path.
  write_text(scratch / "blocker", "a file where the board's root should be");
  std::string error;
  EXPECT_FALSE(build_board(scratch / "blocker", BoardPlan{}, &error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

TEST(GeneratedBoard, SpreadsFilesWithVariedFields) {
  // The first area stays empty, so 300 files over the other four give 75 each. With false as the
  // last argument the files are listed but not put on disk.
  const BoardPlan layout = generated_board(5, 300, false);
  ASSERT_EQ(layout.dirs.size(), 5u);
  EXPECT_EQ(layout.dirs[0].base_name, "SYSOP");
  EXPECT_TRUE(layout.dirs[0].files.empty());
  std::size_t extended = 0, popular = 0, recent = 0;
  // Recent uploads are counted against the real clock, so the generated times have to follow the
  // current date; fixed dates would fail once they were 30 days old.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  for (std::size_t d = 1; d < layout.dirs.size(); ++d) {
    EXPECT_EQ(layout.dirs[d].files.size(), 75u);
    for (const BoardFilePlan& file : layout.dirs[d].files) {
      EXPECT_FALSE(file.on_disk);
      EXPECT_EQ(builder_aligned_name(file.name).size(), 12u);
      if (!file.extended.empty()) {
        ++extended;
        const auto breaks = std::count(file.extended.begin(), file.extended.end(), '\n');
        EXPECT_GE(breaks, 1);
        EXPECT_LE(breaks, 3);
      }
      if (file.num_downloads > 32768) ++popular;
      if (now - file.upload_time < 30 * 86400) ++recent;
    }
  }
  EXPECT_EQ(extended, 100u);
  EXPECT_GT(popular, 0u);
  EXPECT_GT(recent, 0u);
  EXPECT_TRUE(layout.dirs[1].mask & 0x0040);
  EXPECT_NE(layout.ini_text.find("UPLDDIR=" + layout.dirs[1].base_name), std::string::npos);
  EXPECT_NE(layout.ini_text.find("TOPTEN=Y"), std::string::npos);
}

TEST(GeneratedBoard, NamesStayUniqueWithinADirectory) {
  // With two areas, all 2000 files land in the second. Names are compared in the padded upper-case
  // form the records store, so foo.zip and FOO.ZIP would be duplicates; sorting puts equal names
  // side by side for adjacent_find.
  const BoardPlan layout = generated_board(2, 2000, false);
  std::vector<std::string> names;
  for (const BoardFilePlan& file : layout.dirs[1].files) names.push_back(builder_aligned_name(file.name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(DemoBoard, BuildsWithConferencesAndTwoSections) {
  ScratchDir scratch;
  const BoardPlan layout = demo_board();
  ASSERT_TRUE(build_board(scratch.path(), layout));
  EXPECT_GE(layout.dirs.size(), 5u);
  ASSERT_EQ(layout.conferences.size(), 2u);
  EXPECT_EQ(layout.conferences[0].letter, 'A');
  EXPECT_EQ(layout.conferences[1].letter, 'B');
  EXPECT_NE(layout.ini_text.find("[PALIX-1]"), std::string::npos);
  EXPECT_NE(layout.ini_text.find("CONFS=AB"), std::string::npos);
  EXPECT_TRUE(fs::exists(scratch / "DATA" / "DIRS.CNF"));
  EXPECT_TRUE(fs::exists(scratch / "FILES" / "UPLOADS" / "PKZ204G.EXE"));
}

// A directory of more entries than a NAME.DIR header can count is refused
// before anything is written; one at the limit is built.
TEST(BuildBoardLimits, DirectoryLargerThanItsHeaderCountIsRefused) {
  // The pair is the last accepted size, 32767, and the first refused one.
  for (std::size_t entries : {kMaxDirEntries, kMaxDirEntries + 1}) {
    SCOPED_TRACE(entries);
    ScratchDir scratch;
    BoardPlan layout;
    BoardDirPlan dir;
    dir.dir_name = "Huge";
    dir.base_name = "HUGE";
    BoardFilePlan file;
    file.name = "A.ZIP";
    // Entries that are only listed spare the test thousands of files. They all share one name,
    // which the builder accepts.
    file.on_disk = false;
    dir.files.assign(entries, file);
    layout.dirs = {dir};
    std::string error;
    const bool built = build_board(scratch / "bbs", layout, &error);
    EXPECT_EQ(built, entries == kMaxDirEntries) << error;
    if (!built) {
      EXPECT_EQ(error, "directory HUGE has 32768 entries; a NAME.DIR header counts at most 32767");
      EXPECT_FALSE(fs::exists(scratch / "bbs"));
    } else {
      // The header takes one more record, so 32768 records of 144 bytes give 4718592 bytes.
      EXPECT_EQ(fs::file_size(scratch / "bbs" / "DATA" / "HUGE.DIR"), (kMaxDirEntries + 1) * 144);
    }
  }
}
