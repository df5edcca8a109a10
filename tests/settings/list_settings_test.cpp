// The listing settings of a PALIX-1 section on a built board: each key's
// value against the field it gives, the names that stop the run, the
// UPLDDIR note and the old listing file.
#include "settings/list_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "support/test_platform.h"

namespace {

// Fixture whose read() writes a board to the scratch directory, decodes the same plan into board,
// opens the PALIX-1 section and hands both to read_list_settings. A test may change layout first
// and call read() repeatedly.
class ListSettingsTest : public ::testing::Test {
 protected:
  TestPlatform test = make_test_platform();
  ScratchDir scratch;
  BoardPlan layout;
  Board board;
  IniTables tables;
  // One object serves repeated reads in a test, so a value left over from an earlier case would
  // show up in a later one.
  ListSettings settings;

  ListSettingsTest() {
    // log_text() derives the log's name from the same clock, so the plan's day and the file looked
    // up agree.
    layout.log_day = test.clock->now;
    // The position gives the directory number: SYSOP 0, UPLOADS 1, GAMES 2 and 3. GAMES stands
    // twice so that a lookup by name has to choose between duplicates.
    for (const char* base : {"SYSOP", "UPLOADS", "GAMES", "GAMES"}) {
      BoardDirPlan dir;
      dir.dir_name = std::string("The ") + base;
      dir.base_name = base;
      layout.dirs.push_back(dir);
    }
  }
  void TearDown() override { ini_close(tables); }

  // Builds the board with `body` as the PALIX-1 section and reads it.
  std::optional<SettingsError> read(const std::string& body) {
    // The sections before and after also hold a FILENAME, so reading past PALIX-1's bounds would
    // yield WRONG or OTHER instead of a missing name. The body must end with a line end, or
    // [PALIX-2] would be joined to its last line.
    layout.ini_text = "[WWIV]\nFILENAME=WRONG\n[PALIX-1]\n" + body + "[PALIX-2]\nFILENAME=OTHER\n";
    std::string error;
    // An ASSERT cannot stand here, because it returns without a value and this function returns an
    // optional.
    EXPECT_TRUE(build_board(scratch.path(), layout, &error)) << error;
    // The records are encoded again from the plan and decoded in memory, so board agrees with the
    // files just built.
    const std::vector<std::uint8_t> config = build_config_dat(layout);
    const std::vector<std::uint8_t> instance = build_config_ovr(layout);
    const std::vector<std::uint8_t> dirs = build_dirs_dat(layout);
    board.config = decode_system_config(config.data(), config.size());
    board.instance = decode_instance_config(instance.data(), 512);
    board.dirs = decode_directory_table(dirs.data(), dirs.size());
    // The section has to be open before the settings are read, since their values come from
    // tables.
    EXPECT_EQ(ini_open_section(*test.platform, tables, "WWIV.INI", "PALIX-1", nullptr), 0);
    return read_list_settings(*test.platform, board, tables, settings);
  }

  std::string log_text() const {
    return read_text(scratch / "LOGS" / builder_log_name(test.clock->now));
  }
};

// Turns a field into text so that one table can hold expectations for strings, numbers and
// switches alike.
std::string field(const ListSettings& s, const std::string& name) {
  if (name == "list_file_name") return s.list_file_name;
  if (name == "list_path") return s.list_path;
  if (name == "archive_name") return s.archive_name;
  if (name == "upload_dir") return std::to_string(s.upload_dir);
  if (name == "extended_lines") return std::to_string(s.extended_lines);
  if (name == "top_ten") return s.top_ten ? "on" : "off";
  if (name == "use_dos_date") return s.use_dos_date ? "on" : "off";
  if (name == "first_dir") return std::to_string(s.first_dir);
  if (name == "max_dsl") return std::to_string(s.max_dsl);
  if (name == "net_info") return s.net_info;
  if (name == "header_text") return s.header_text;
  if (name == "conf_letters") return s.conf_letters;
  if (name == "exports") {
    // The letters come in this fixed order, not that of the INI line: "filesbbs site, Atom" gives
    // SAF.
    return std::string(s.export_html ? "H" : "") + (s.export_txt ? "T" : "") + (s.export_json ? "J" : "") +
           (s.export_site ? "S" : "") + (s.export_atom ? "A" : "") + (s.export_files_bbs ? "F" : "");
  }
  if (name == "export_dir") return s.export_dir;
  if (name == "export_base") return s.export_base;
  if (name == "new_days") return std::to_string(s.new_days);
  if (name == "url_base") return s.url_base;
  // An empty string is a valid expectation for some fields, so a misspelt field name must fail
  // here or it could pass unnoticed.
  ADD_FAILURE() << "no field " << name;
  return "";
}

struct ValueCase {
  std::string lines;  // before the section's FILENAME and ARCNAME, so its own win
  const char* field;
  std::string expected;
};

TEST_F(ListSettingsTest, ValuesGiveTheirFields) {
  // A missing key and an empty value differ: without EXTENDED the field is 2, with "EXTENDED=" it
  // is 0. Numbers keep their low 16 bits before the range counts: 65541 - 65536 = 5 is accepted,
  // 70000 - 65536 = 4464 is above 255 and gives the default, and -65436 + 65536 = 100 is accepted.
  // File names lose their extension and are cut to eight characters before the new one is added,
  // so MASTERLIST.TXT becomes MASTERLI.BBS.
  const std::vector<ValueCase> cases = {
      {"", "list_file_name", "ALLFILES.BBS"},
      {"", "list_path", "TEMP1\\ALLFILES.BBS"},
      {"FILENAME=MASTERLIST.TXT\n", "list_file_name", "MASTERLI.BBS"},
      {"FILENAME=MASTERLIST.TXT\n", "list_path", "TEMP1\\MASTERLI.BBS"},
      {"FILENAME=files\n", "list_file_name", "files.BBS"},
      {"", "archive_name", "ALLFILES.ZIP"},
      {"ARCNAME=FILES.ARJ\n", "archive_name", "FILES.ZIP"},
      {"ARCNAME=ALLFILESLIST\n", "archive_name", "ALLFILES.ZIP"},
      {"", "upload_dir", "0"},
      {"UPLDDIR=sysop\n", "upload_dir", "0"},
      {"UPLDDIR=uploads\n", "upload_dir", "1"},
      {"UPLDDIR=Games\n", "upload_dir", "3"},  // the last directory of that name
      {"", "extended_lines", "2"},
      {"EXTENDED=11\n", "extended_lines", "2"},
      {"EXTENDED=-1\n", "extended_lines", "2"},
      {"EXTENDED=0\n", "extended_lines", "0"},
      {"EXTENDED=10\n", "extended_lines", "10"},
      {"EXTENDED=\n", "extended_lines", "0"},
      {"EXTENDED=5 lines\n", "extended_lines", "5"},
      {"EXTENDED=+7\n", "extended_lines", "7"},
      {"EXTENDED=lots\n", "extended_lines", "0"},
      {"EXTENDED=65541\n", "extended_lines", "5"},  // low 16 bits
      {"", "top_ten", "on"},
      {"TOPTEN=no\n", "top_ten", "off"},
      {"TOPTEN=N\n", "top_ten", "off"},
      {"TOPTEN=0\n", "top_ten", "on"},
      {"TOPTEN=\n", "top_ten", "on"},
      {"", "use_dos_date", "off"},
      {"DOSDATE=yes\n", "use_dos_date", "on"},
      {"DOSDATE=1\n", "use_dos_date", "off"},
      {"", "first_dir", "1"},
      {"INCLUDESYS=y\n", "first_dir", "0"},
      {"INCLUDESYS=N\n", "first_dir", "1"},
      {"", "max_dsl", "255"},
      {"DSL=-1\n", "max_dsl", "255"},
      {"DSL=256\n", "max_dsl", "255"},
      {"DSL=0\n", "max_dsl", "0"},
      {"DSL=\n", "max_dsl", "0"},
      {"DSL=100 ; callers\n", "max_dsl", "100"},
      {"DSL=70000\n", "max_dsl", "255"},  // reads as 4464
      {"DSL=65636\n", "max_dsl", "100"},  // reads as 100
      {"DSL=-65436\n", "max_dsl", "100"},
      {"DSL=99999999999999999999999\n", "max_dsl", "255"},
      {"", "net_info", ""},
      {"NETINFO=WWIVnet @1234\n", "net_info", "WWIVnet @1234"},
      {"NETINFO=" + std::string(100, 'n') + "\n", "net_info", std::string(80, 'n')},
      {"", "header_text", ""},
      {"HEADER=" + std::string(90, 'h') + "\n", "header_text", std::string(80, 'h')},
      {"", "conf_letters", "*"},
      {"CONFS=*\n", "conf_letters", "*"},
      {"CONFS=AB\n", "conf_letters", "AB"},
      {"CONFS=\n", "conf_letters", ""},
      {"CONFS=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "conf_letters", "ABCDEFGHIJKLMNOPQRST"},
      {"", "exports", ""},
      {"EXPORTS=HTML, TXT, JSON\n", "exports", "HTJ"},
      {"EXPORTS=json,html\n", "exports", "HJ"},
      {"EXPORTS=TXT\n", "exports", "T"},
      {"EXPORTS=filesbbs site, Atom\n", "exports", "SAF"},
      {"", "export_dir", "TEMP1\\"},
      {"EXPORTDIR=\n", "export_dir", "TEMP1\\"},
      {"EXPORTDIR=/var/www/bbs/files\n", "export_dir", "/var/www/bbs/files/"},
      {"EXPORTDIR=C:\\WEB\n", "export_dir", "C:\\WEB\\"},
      {"FILENAME=MASTERLIST.TXT\n", "export_base", "MASTERLI"},
      {"", "new_days", "0"},
      {"NEWDAYS=7\n", "new_days", "7"},
      {"NEWDAYS=-3\n", "new_days", "0"},
      {"NEWDAYS=week\n", "new_days", "0"},
      {"", "url_base", ""},
      {"URLBASE=https://bbs.example.com/files\n", "url_base", "https://bbs.example.com/files/"},
      {"URLBASE=/files/\n", "url_base", "/files/"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.lines + " -> " + c.field);
    // The platform lives through the whole loop, so its messages are cleared to make the check at
    // the end of each case count for that case alone.
    test.reported->clear();
    // The plain names come last because the first line of a key wins. They also keep cases that
    // set neither name from stopping at a missing one.
    const std::optional<SettingsError> error = read(c.lines + "FILENAME=ALLFILES\nARCNAME=ALLFILES\n");
    // The message is evaluated only when the assertion fails, so an empty optional is not
    // dereferenced.
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(field(settings, c.field), c.expected);
    // Values out of range are replaced without a message, unlike an unknown UPLDDIR or export.
    EXPECT_TRUE(test.reported->empty());
  }
}

TEST_F(ListSettingsTest, BadOrMissingNamesStopTheRun) {
  // FILENAME is settled before ARCNAME: with @LIST and -ALL both bad, the first is named, and LI
  // ST is refused although ARCNAME is missing. Messages quote the name after its extension was
  // replaced, so .LST, with nothing before the dot, appears as ".BBS".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FILENAME=.LST\nARCNAME=ALL\n", "Invalid FILENAME \".BBS\" in WWIV.INI!"},
      {"FILENAME=\nARCNAME=ALL\n", "Invalid FILENAME \".BBS\" in WWIV.INI!"},
      {"FILENAME=MY LIST\nARCNAME=ALL\n", "Invalid FILENAME \"MY LIST.BBS\" in WWIV.INI!"},
      {"FILENAME=MY+LIST\nARCNAME=ALL\n", "Invalid FILENAME \"MY+LIST.BBS\" in WWIV.INI!"},
      {"FILENAME=@LIST\nARCNAME=-ALL\n", "Invalid FILENAME \"@LIST.BBS\" in WWIV.INI!"},
      {"FILENAME=LIST\nARCNAME=-ALL.ARJ\n", "Invalid ARCNAME \"-ALL.ZIP\" in WWIV.INI!"},
      {"FILENAME=LIST\nARCNAME=ALL,NEW\n", "Invalid ARCNAME \"ALL,NEW.ZIP\" in WWIV.INI!"},
      {"ARCNAME=ALL\n", "Missing FILENAME in WWIV.INI!"},
      {"UPLDDIR=UPLOADS\n", "Missing FILENAME in WWIV.INI!"},
      {"FILENAME=LIST\n", "Missing ARCNAME in WWIV.INI!"},
      {"FILENAME=LI ST\n", "Invalid FILENAME \"LI ST.BBS\" in WWIV.INI!"},
      {"FILENAME=*\nARCNAME=ALL\n", "Invalid FILENAME \"*.BBS\" in WWIV.INI!"},
      {"FILENAME=LIST\nARCNAME=A?B\n", "Invalid ARCNAME \"A?B.ZIP\" in WWIV.INI!"},
      {"FILENAME=LI\x01ST\nARCNAME=ALL\n", "Invalid FILENAME \"LI\x01ST.BBS\" in WWIV.INI!"},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(body);
    const std::optional<SettingsError> error = read(body);
    // This must end the test on failure, because the next line dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, message);
  }
}

// A first archiver whose extension holds what no file name may: CONFIG.DAT
// is named, not the ARCNAME that is fine.
TEST_F(ListSettingsTest, JunkArchiverExtensionIsBlamedOnConfigDat) {
  // The dot in Z.P is refused here although is_valid_file_name accepts names with several dots, so
  // checking the joined name ALL.Z.P would not be enough.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ZIP", true}, {"7Z", true}, {"Z?P", false}, {"Z P", false}, {"Z.P", false}, {"\x01\x02", false}, {"\xE9", false},
  };
  for (const auto& [extension, valid] : cases) {
    SCOPED_TRACE(extension);
    // Must be set before read(), which encodes the plan into the configuration that is decoded.
    layout.archiver_extension = extension;
    const std::optional<SettingsError> error = read("FILENAME=LIST\nARCNAME=ALL\n");
    if (valid) {
      EXPECT_FALSE(error);
      EXPECT_EQ(settings.archive_name, "ALL." + extension);
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message, "Invalid extension \"" + extension + "\" of archiver 1 in CONFIG.DAT!");
    }
  }
}

TEST_F(ListSettingsTest, UnknownUploadDirectoryIsShownLoggedAndFallsBackToTheSysopDirectory) {
  // The last two values begin with the existing name UPLOADS, so a match on the beginning alone
  // would wrongly accept them. Declaring the element as std::string lets it be joined to literals
  // below.
  for (const std::string value : {"NOSUCH", "UPLOADSXX", "uploads dir"}) {
    SCOPED_TRACE(value);
    test.reported->clear();
    // No error comes back: a bad upload directory is reported but does not stop the run.
    ASSERT_FALSE(read("FILENAME=ALLFILES\nARCNAME=ALLFILES\nUPLDDIR=" + value + "\n"));
    EXPECT_EQ(settings.upload_dir, 0);
    const std::string message = "Invalid UPLDDIR \"" + value + "\" in WWIV.INI!";
    bool shown = false;
    // A reported line may hold more than the message, so it is searched for rather than compared
    // whole.
    for (const std::string& line : *test.reported) shown = shown || line.find(message) != std::string::npos;
    EXPECT_TRUE(shown) << "not shown: " << message;
    EXPECT_NE(log_text().find(message + "\r\n"), std::string::npos);
  }
}

TEST_F(ListSettingsTest, UnknownExportAndUnsafeLinkBaseAreShownLoggedAndIgnored) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EXPORTS=HTML, PDF\n", "Unknown export \"PDF\" in WWIV.INI!"},
      {"URLBASE=javascript:alert(1)//\n", "Invalid URLBASE \"javascript:alert(1)//\" in WWIV.INI!"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    test.reported->clear();
    ASSERT_FALSE(read("FILENAME=ALLFILES\nARCNAME=ALLFILES\n" + line));
    // Holds in both cases for different reasons: the first gives no URLBASE, the second has its
    // value refused.
    EXPECT_TRUE(settings.url_base.empty());
    // The first case turns HTML on and the second expects it off, so a new read must also reset
    // the switch in the shared settings.
    EXPECT_EQ(settings.export_html, line.starts_with("EXPORTS"));  // the known name still counts
    bool shown = false;
    for (const std::string& reported : *test.reported) shown = shown || reported.find(message) != std::string::npos;
    EXPECT_TRUE(shown) << "not shown: " << message;
    EXPECT_NE(log_text().find(message + "\r\n"), std::string::npos);
  }
}

TEST_F(ListSettingsTest, OldListingInThisNodesTempDirIsDeleted) {
  // The files are planted before read(), which builds the board around them and then reads the
  // settings that trigger the deletion.
  write_text(scratch / "TEMP1" / "ALLFILES.BBS", "old listing");
  write_text(scratch / "TEMP1" / "OTHER.BBS", "another section's listing");
  write_text(scratch / "TEMP2" / "ALLFILES.BBS", "node 2's listing");
  // The lower-case name becomes allfiles.BBS, yet the file to go is ALLFILES.BBS, so the deletion
  // must ignore letter case.
  ASSERT_FALSE(read("FILENAME=allfiles.txt\nARCNAME=ALLFILES\n"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "TEMP1" / "ALLFILES.BBS"));
  // Deletion is confined to this section's listing name and to TEMP1, so neither another listing
  // nor the same name under TEMP2 may go.
  EXPECT_TRUE(std::filesystem::exists(scratch / "TEMP1" / "OTHER.BBS"));
  EXPECT_TRUE(std::filesystem::exists(scratch / "TEMP2" / "ALLFILES.BBS"));
}

// Every byte value in the middle of a name and as its first character.
TEST(FileNameCheck, EveryByteValue) {
  const std::string refused = " /\\:><|+,;^\"'*?";
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    SCOPED_TRACE(value);
    // Ranges are tested on the int, since char may be signed and bytes from 0x80 up would then be
    // negative. Byte 0 is caught by the lower bound, not by the refused set.
    const bool bad_anywhere = value > 0x7E || value < 0x20 || refused.find(c) != std::string::npos;
    // These three are refused only at the front: A.B.BBS passes, while .LIST.BBS does not.
    const bool bad_first = bad_anywhere || c == '-' || c == '.' || c == '@';
    // The byte is added as a single char, so a zero byte stays inside the name instead of ending
    // it.
    EXPECT_EQ(is_valid_file_name(std::string("A") + c + "B.BBS"), bad_anywhere ? 0 : 1);
    EXPECT_EQ(is_valid_file_name(std::string(1, c) + "LIST.BBS"), bad_first ? 0 : 1);
  }
}

TEST(FileNameCheck, WholeNames) {
  // The check sets no eight-character limit: ALLFILESLIST.ZIP passes, and shortening is left to
  // the reading of the settings.
  const std::vector<std::pair<std::string, int>> cases = {
      {"LIST.BBS", 1},     {"-LIST.BBS", 0},  {"LIST+.BBS", 0},   {"@LIST.BBS", 0},  {"LIST\x81.BBS", 0},
      {".BBS", 0},         {"A.B.C", 1},      {"*.BBS", 0},       {"ALLFILESLIST.ZIP", 1},
      {"LI-ST@.BBS", 1},   {"MY LIST.BBS", 0},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_file_name(name), valid) << name;
}

}  // namespace
