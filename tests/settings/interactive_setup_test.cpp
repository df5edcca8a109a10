// The setup dialogue from a key script to the bytes it appends to WWIV.INI:
// every question, refused answers, the directory pages, the conference
// picker, and a dialogue broken off at any point leaving the file as it was.
#include "settings/interactive_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "screen/input_fields.h"
#include "support/test_platform.h"

namespace {

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

constexpr const char kIniBefore[] = "[OTHER]\r\nKEY=VALUE\r\n";

// A board of twelve directories (3 on a CD-ROM) with three conferences.
struct SetupBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Board board;

  explicit SetupBoard(bool with_conferences = true, const std::string& ini = kIniBefore) {
    board.config.system_name = "THE FILE CELLAR";
    board.config.data_dir = "DATA\\";
    for (int i = 0; i < 12; ++i) {
      DirectoryRecord dir;
      dir.dir_name = "Area " + std::to_string(i);
      dir.base_name = "AREA" + std::to_string(i);
      if (i == 3) dir.mask = 0x0040;
      board.dirs.records.push_back(dir);
    }
    std::filesystem::create_directories(scratch / "DATA");
    if (with_conferences) {
      BoardPlan layout;
      layout.conferences = {{'A', "General", {1, 2}}, {'B', "Games", {4}}, {'C', "Utilities", {5}}};
      write_text(scratch / "DATA" / "DIRS.CNF", build_dirs_cnf(layout));
    }
    write_text(scratch / "WWIV.INI", ini);
  }

  SetupOutcome run(const std::string& keys) {
    *test.keys = keys;
    return create_settings_section(*test.platform, board, "PALIX-4");
  }
  std::string ini() const { return read_text(scratch / "WWIV.INI"); }
  const std::vector<std::string>& reported() const { return *test.reported; }
};

// The answers of one dialogue as key scripts, in the order asked.
struct Script {
  std::string create = "y";
  std::string file_name = "\r";
  std::string archive_name = "\r";
  std::string upload_dir = "1\r";
  std::string extended = "\r";
  std::string top_ten = "y";
  std::string include_sys = "n";
  std::string dos_date = "n";
  std::string dsl = "\r";
  std::string conferences = "\r";
  std::string net_info = "\r";
  std::string header = "\r";
  std::string keys() const {
    return create + file_name + archive_name + upload_dir + extended + top_ten + include_sys + dos_date + dsl +
           conferences + net_info + header;
  }
};

std::string line(const std::string& key, const std::string& value) {
  std::string text = key;
  text.resize(24, ' ');
  return text + "= " + value + "\r\n";
}

bool has(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

}  // namespace

// One whole dialogue with refused answers, the directory pages and the
// picker: the section is appended after the file's last line, exactly.
TEST(InteractiveSetup, WholeDialogueAppendsTheSection) {
  SetupBoard setup;
  Script script;
  script.file_name = ".\r" "x" "list.txt\r";              // refused, a key, then LIST
  script.upload_dir = "12\r" "x" "3\r" "x" "\r" "x" "5\r";   // out of range, CD-ROM, the list, then 5
  script.extended = "11\r";
  script.include_sys = "\r";
  script.dsl = "256\r" + ext(0x4D) + "\r";                 // refused; an arrow key ends the wait whole
  script.conferences = "qba\r";
  script.net_info = "100% net\r";
  ASSERT_EQ(setup.run(script.keys()), SetupOutcome::created);
  EXPECT_EQ(*setup.test.keys, "");
  const std::string appended = "\r\n[PALIX-4]\r\n" + line("FILENAME", "LIST") + line("ARCNAME", "ALLFILES") +
                               line("UPLDDIR", "AREA5") + line("EXTENDED", "2") + line("TOPTEN", "Y") +
                               line("INCLUDESYS", "N") + line("DOSDATE", "N") + line("DSL", "255") +
                               line("CONFS", "BA") + line("NETINFO", "100% net") +
                               line("HEADER", "Master File List from THE FILE CELLAR");
  EXPECT_EQ(setup.ini(), kIniBefore + appended);

  // Headless, the dialogue reads as a transcript on standard error.
  const std::vector<std::string>& shown = setup.reported();
  for (const char* expected :
       {"Configuration for [PALIX-4] not found in WWIV.INI!", "Create it? Yes", "File List Name: .",
        "Invalid Filename!", "File List Name: list.txt", "Directory must be between 0 and 11!",
        "Directory 3 is a CDROM directory!", "   5. Area 5", "Directory Number <Enter to list> : 5",
        "Extended description lines (0-10)? 11", "Include your sysop directory 0 in listing? No",
        "The DSL must be between 0 and 255!", "A. General", "Conferences: BA", "Net Info: 100% net",
        "and something about the list.  If you just hit <Enter>, it will use:",
        "Master File List from THE FILE CELLAR"}) {
    EXPECT_TRUE(has(shown, expected)) << expected;
  }
}

// On a WWIV 5 board the texts name its own set-up program, and the areas'
// list shows names past 20 characters whole where the screen has room.
TEST(InteractiveSetup, Wwiv5BoardSpeaksOfWwivconfigAndShowsWholeAreaNames) {
  const char* const long_name = "Utilities & Archivers for Every Platform";
  for (const BoardGeneration generation : {BoardGeneration::wwiv42, BoardGeneration::wwiv5_json}) {
    const bool wwiv5 = generation == BoardGeneration::wwiv5_json;
    SCOPED_TRACE(wwiv5 ? "5.x" : "4.2x");
    SetupBoard setup;
    setup.board.config.layout = layout_for(generation, "");
    setup.board.dirs.records[5].dir_name = long_name;
    Script script;
    script.upload_dir = "\r" "x" "5\r";
    ASSERT_EQ(setup.run(script.keys()), SetupOutcome::created);
    const std::vector<std::string>& shown = setup.reported();
    EXPECT_EQ(has(shown, std::string("   5. ") + long_name), wwiv5);
    EXPECT_EQ(has(shown, "   5. Utilities & Archiver"), !wwiv5);  // cut at 20
    EXPECT_EQ(has(shown, "The archive type (ZIP/ARJ/etc) will be the first defined in wwivconfig."), wwiv5);
    EXPECT_EQ(has(shown, "in wwivconfig's file areas).  Setting this to 255 includes all files."), wwiv5);
    bool init = false;
    for (const std::string& line : shown) init = init || line.find("INIT") != std::string::npos;
    EXPECT_EQ(init, !wwiv5);
  }
}

// One answer changed from the plain dialogue, and the line it gives.
TEST(InteractiveSetup, AnswersAndTheLinesTheyGive) {
  struct Case {
    const char* what;
    std::string Script::*answer;
    std::string keys;
    std::string expected_line;
  };
  const std::vector<Case> cases = {
      {"empty file name", &Script::file_name, "\r", line("FILENAME", "ALLFILES")},
      {"blank in a name refused", &Script::file_name, "my list\rxok\r", line("FILENAME", "OK")},
      {"extension cut, upper case", &Script::archive_name, "arc.zip\r", line("ARCNAME", "ARC")},
      {"letters refused, not read as 0", &Script::upload_dir, "ab\rx \rx7\r", line("UPLDDIR", "AREA7")},
      {"letters after the number ignored", &Script::upload_dir, "5th\r", line("UPLDDIR", "AREA5")},
      {"field as wide as the count's digits", &Script::upload_dir, "115\r", line("UPLDDIR", "AREA11")},
      {"negative directory refused", &Script::upload_dir, "-1\rx11\r", line("UPLDDIR", "AREA11")},
      {"extended -1", &Script::extended, "-1\r", line("EXTENDED", "2")},
      {"extended empty", &Script::extended, "\r", line("EXTENDED", "0")},
      {"extended 10", &Script::extended, "10\r", line("EXTENDED", "10")},
      {"top ten no", &Script::top_ten, "xN", line("TOPTEN", "N")},
      {"sysop dir yes", &Script::include_sys, "Y", line("INCLUDESYS", "Y")},
      {"DOS date by Enter", &Script::dos_date, "\r", line("DOSDATE", "N")},
      {"DSL given", &Script::dsl, " 10\r", line("DSL", "10")},
      {"DSL 0", &Script::dsl, "0\r", line("DSL", "0")},
      {"all after two", &Script::conferences, "ab*", line("CONFS", "*")},
      {"Enter with none", &Script::conferences, "\r", line("CONFS", "*")},
      {"every one chosen ends it", &Script::conferences, "cab", line("CONFS", "CAB")},
      {"a key in lower case", &Script::conferences, "c\r", line("CONFS", "C")},
      {"net info empty", &Script::net_info, "\r", line("NETINFO", "")},
      {"header with a percent", &Script::header, "100% of %s files\r", line("HEADER", "100% of %s files")},
      {"a typed line end stays on its line", &Script::header, "a\nb\r", line("HEADER", "ab")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupBoard setup;
    Script script;
    script.*c.answer = c.keys;
    ASSERT_EQ(setup.run(script.keys()), SetupOutcome::created);
    EXPECT_EQ(*setup.test.keys, "");
    EXPECT_NE(setup.ini().find(c.expected_line), std::string::npos) << setup.ini();
  }
}

TEST(InteractiveSetup, WithoutConferencesTheLineIsEmpty) {
  SetupBoard setup(false);
  Script script;
  script.conferences = "";  // no picker question at all
  ASSERT_EQ(setup.run(script.keys()), SetupOutcome::created);
  EXPECT_NE(setup.ini().find(line("CONFS", "")), std::string::npos);
}

// Declined, or broken off at any question (the keys end, Ctrl-C): the file
// stays byte for byte as it was.
TEST(InteractiveSetup, DeclinedOrBrokenOffLeavesTheFile) {
  const std::string whole = Script().keys();
  struct Case {
    const char* what;
    std::string keys;
    SetupOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"no", "n", SetupOutcome::declined},
      {"Enter is no", "\r", SetupOutcome::declined},
      {"no keys at all", "", SetupOutcome::interrupted},
      {"at the file name", "y", SetupOutcome::interrupted},
      {"inside a field", "y\rALL", SetupOutcome::interrupted},
      {"at a refusal's wait", "y.\r", SetupOutcome::interrupted},
      {"at a directory page", "y\r\r\r", SetupOutcome::interrupted},
      {"at a yes/no question", "y\r\r1\r\r", SetupOutcome::interrupted},
      {"in the picker", "y\r\r1\r\ryyy\ra", SetupOutcome::interrupted},
      {"at the last answer", whole.substr(0, whole.size() - 1), SetupOutcome::interrupted},
      {"Ctrl-C in a field", "y\r\r1\r\ryyy\r\r\x03", SetupOutcome::interrupted},
      {"Ctrl-C at a yes/no question", "y\r\r1\r\r\x03", SetupOutcome::interrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupBoard setup;
    EXPECT_EQ(setup.run(c.keys), c.outcome);
    EXPECT_EQ(setup.ini(), kIniBefore);
  }
}

// The new header always starts a line of its own, and the section takes
// the line ends the file already has: LF in WWIV 5's own wwiv.ini on Linux,
// CR LF on DOS boards and in a file that has no line end yet.
TEST(InteractiveSetup, AppendsAfterALineEndInTheFilesOwnLineEnds) {
  struct Case {
    std::string before;
    std::string joined;  // what stands between the old text and the section's empty line
    std::string line_end;
  };
  const std::vector<Case> cases = {
      {"[OTHER]\r\nKEY=VALUE", "\r\n", "\r\n"}, {"[OTHER]\r\nKEY=VALUE\r", "\n", "\r\n"},
      {"KEY=VALUE\n", "", "\n"},                  {"[WWIV]\nKEY=VALUE", "\n", "\n"},
      {"KEY=VALUE", "\r\n", "\r\n"},              {"", "", "\r\n"},
      // The first line decides, also when it ends past the first block read.
      {std::string(5000, ';') + "\n[WWIV]\r\n", "", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.substr(0, 20));
    SetupBoard setup(true, c.before);
    ASSERT_EQ(setup.run(Script().keys()), SetupOutcome::created);
    const std::string& e = c.line_end;
    const std::string appended = e + "[PALIX-4]" + e + "FILENAME                = ALLFILES" + e;
    EXPECT_EQ(setup.ini().substr(0, c.before.size() + c.joined.size() + appended.size()),
              c.before + c.joined + appended);
    const std::string ini = setup.ini();
    EXPECT_EQ(ini.substr(ini.size() - e.size()), e);
    if (e == "\n") {
      EXPECT_EQ(ini.substr(c.before.size()).find('\r'), std::string::npos);
    } else {
      const std::string added = ini.substr(c.before.size() + c.joined.size());
      for (std::size_t at = added.find('\n'); at != std::string::npos; at = added.find('\n', at + 1)) {
        EXPECT_EQ(added[at - 1], '\r');
      }
    }
  }
}

// The sample WWIV 5 board's own wwiv.ini, LF throughout, stays so.
TEST(InteractiveSetup, Wwiv5IniKeepsItsLineEnds) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  const std::string sample = read_text(PALIX_SAMPLES_DIR "/wwiv5-board/wwiv.ini");
  ASSERT_EQ(sample.find('\r'), std::string::npos);
  SetupBoard setup(true, sample);
  ASSERT_EQ(setup.run(Script().keys()), SetupOutcome::created);
  const std::string ini = setup.ini();
  EXPECT_EQ(ini.compare(0, sample.size(), sample), 0);
  EXPECT_EQ(ini.find('\r'), std::string::npos);
  EXPECT_NE(ini.find("\n[PALIX-4]\nFILENAME                = ALLFILES\n"), std::string::npos);
}

TEST(InteractiveSetup, FileThatDoesNotOpen) {
  {
    SetupBoard setup;
    std::filesystem::remove(setup.scratch / "WWIV.INI");
    EXPECT_EQ(setup.run(Script().keys()), SetupOutcome::cannot_open);
    EXPECT_EQ(*setup.test.keys, Script().keys());  // nothing was asked
    EXPECT_FALSE(std::filesystem::exists(setup.scratch / "WWIV.INI"));
  }
  {
    // Another node holds the file when the answers are in: nothing is written.
    SetupBoard setup;
    int holder = -1;
    *setup.test.keys = Script().keys();
    const std::string path = (setup.scratch / "WWIV.INI").string();
    after_last_key(setup.test, [&holder, path] {
      holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ::flock(holder, LOCK_EX);
    });
    EXPECT_EQ(create_settings_section(*setup.test.platform, setup.board, "PALIX-4"), SetupOutcome::cannot_open);
    ::close(holder);
    EXPECT_EQ(setup.ini(), kIniBefore);
  }
}

// Up to 19 conferences in one column, rows 4 to 22, the box's shadow on row
// 24; more in two columns. Nothing lands below the 25 rows.
TEST(ConferencePicker, LayoutStaysOnTheScreen) {
  for (int count : {19, 26}) {
    SCOPED_TRACE(count);
    ConferenceTable table;
    for (int i = 0; i < count; ++i) {
      ConferenceRecord record;
      record.letter = static_cast<char>('A' + i);
      record.name = "Conference named " + std::string(1, record.letter) + " with a long long long name";
      table.records.push_back(record);
    }
    TestPlatform test = make_test_platform();
    TextScreen& screen = test.platform->screen;
    screen.full_screen = true;
    std::vector<std::string> rows;
    *test.keys = "*";
    screen.keys = [&]() -> int {
      for (int row = 0; row < 25; ++row) rows.push_back(screen_row_cp437(screen, row));
      return '*';
    };
    std::string result;
    ASSERT_TRUE(pick_conferences(screen, table, result));
    EXPECT_EQ(result, "*");
    std::string shown;
    for (const std::string& row : rows) shown += row;
    for (int i = 0; i < count; ++i) {
      const std::string entry = std::string(1, static_cast<char>('A' + i)) + ". Conference named";
      EXPECT_NE(shown.find(entry), std::string::npos) << entry;
    }
    if (count == 19) {
      EXPECT_EQ(rows[4].substr(5, 20), "A. Conference named ");
      EXPECT_EQ(rows[22].substr(5, 20), "S. Conference named ");
      EXPECT_EQ(rows[23][2], '\xC0');  // the frame's last row
      EXPECT_EQ(video_attr_at(screen, 10, 24), 0x07);  // the shadow
    } else {
      EXPECT_EQ(rows[4].substr(41, 20), "N. Conference named ");
      EXPECT_EQ(rows[16].substr(5, 20), "M. Conference named ");
      EXPECT_EQ(rows[17][2], '\xC0');
      // The second column's names end inside the frame.
      for (int row = 2; row <= 16; ++row) {
        EXPECT_EQ(rows[static_cast<std::size_t>(row)].substr(76, 2), " \xB3") << row;
      }
    }
    // Video memory past the 25 rows of the page is untouched.
    const std::uint32_t page_end = active_page_origin(screen) + 80 * 25 * 2;
    for (std::uint32_t at = page_end; at < page_end + 160 * 8; ++at) EXPECT_EQ(screen.memory[at], 0) << at;
  }
}
