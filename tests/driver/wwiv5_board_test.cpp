// The real WWIV 5.9 sample board, copied into a scratch directory: what a
// listing of it holds, which areas the access rule keeps out, and the JSON
// files that do not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

#include "driver_board.h"
#include "support/lock_holder.h"
#include "renditions/rendition_text.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

// 2026-12-23 22:00 UTC, the evening of the day the sample board was used.
constexpr std::int64_t kSampleEvening = 1797984000 + 22 * 3600;

std::string section(const std::string& settings) {
  return "\r\n[PALIX-1]\r\nFILENAME=ALLFILES\r\nARCNAME=ALLFILES\r\nUPLDDIR=misc\r\nEXTENDED=3\r\nTOPTEN=N\r\n" +
         settings;
}

struct SampleBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  fs::path root = scratch / "board";

  explicit SampleBoard(const std::string& settings) {
    fs::copy(PALIX_SAMPLES_DIR "/wwiv5-board", root, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add);
    fs::create_directories(root / "e/1/temp");
    write_text(root / "wwiv.ini", read_text(root / "wwiv.ini") + section(settings));
    test.clock->now = kSampleEvening;
  }

  void replace_in(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = read_text(root / file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_text(root / file, text);
  }

  std::string log() { return read_text(root / "gfiles/261223.log"); }
  // The listing as published: inside the list archive in the upload area.
  fs::path archive() {
    for (const auto& entry : fs::directory_iterator(root / "dloads/misc")) {
      std::string name = entry.path().filename();
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "allfiles.zip") return entry.path();
    }
    return {};
  }
  std::string listing() {
    const fs::path zip = archive();
    return zip.empty() ? std::string() : archive_member(zip, "ALLFILES.BBS");
  }
};

void set_mtime(const fs::path& file, std::int64_t epoch) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{epoch}}));
}

// The banner of a listed area: its name between blanks, shading after it.
bool lists_area(const std::string& listing, const std::string& name) {
  return listing.find(" " + name + " \xB1") != std::string::npos;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const char* const kAreas[] = {"Sysop", "Miscellaneous", "Utilities & Archivers", "Text Files & Docs",
                              "Games & Fun"};

}  // namespace

// Areas from dirs.json, conferences from conference.json, entries flagged
// 0x0800 with their descriptions, files found on disk under lower-case names.
TEST(Wwiv5Board, ListsTheSampleBoard) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("DOSDATE=Y\r\nINCLUDESYS=Y\r\nDSL=255\r\nCONFS=AS\r\n");
  set_mtime(board.root / "dloads/misc/bbslist.txt", 819460800);  // 1995-12-20 12:00 UTC
  const std::string log_before = board.log();
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  EXPECT_EQ(run.board_line, "WWIV 5.x board (config.json)");

  const std::string listing = board.listing();
  EXPECT_NE(listing.find("Peer Test Bbs"), std::string::npos);
  const std::size_t general = listing.find("General Files Conference");
  const std::size_t sysop_only = listing.find("Sysop Only Conference");
  ASSERT_NE(general, std::string::npos);
  ASSERT_NE(sysop_only, std::string::npos);
  EXPECT_LT(general, sysop_only);
  EXPECT_GT(listing.find(" Sysop \xB1"), sysop_only);
  for (const char* area : {"Miscellaneous", "Utilities & Archivers", "Text Files & Docs", "Games & Fun"}) {
    const std::size_t at = listing.find(std::string(" ") + area + " \xB1");
    EXPECT_GT(at, general) << area;
    EXPECT_LT(at, sysop_only) << area;
  }
  EXPECT_NE(listing.find("General Files Conference contains 12 files in 4 directories"), std::string::npos);
  EXPECT_NE(listing.find("Sysop Only Conference contains 7 files in 1 directories"), std::string::npos);
  // The file's own date: found on disk as bbslist.txt.
  EXPECT_NE(listing.find("BBSLIST.TXT      1K* 12/20/95  List of other WWIV boards"), std::string::npos);
  // Extended descriptions behind the 0x0800 bit, CRLF lines and FILE_ID.DIZ lines alike.
  EXPECT_NE(listing.find("| Compiled by the sysop from FidoNet nodelists."), std::string::npos);
  EXPECT_NE(listing.find("| Extended line 2: sysop is Pat Sysop."), std::string::npos);
  EXPECT_NE(listing.find("| A text adventure door for WWIV."), std::string::npos);

  const std::string log = board.log();
  ASSERT_GT(log.size(), log_before.size());
  EXPECT_NE(log.find("WWIV 5.x board (config.json)\r\n", log_before.size() - 1), std::string::npos);
}

// Which areas a section lists: the expression's level against DSL, the
// sysop's area behind INCLUDESYS, and every expression PALIX does not read
// keeping its area (or its conference's areas) out. Each area left out for
// its level or its expression is named once in the log.
TEST(Wwiv5Board, AccessExpressionsDecideTheAreas) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  struct Case {
    const char* what;
    const char* settings;
    const char* file;  // a change to the board: in this file
    const char* from;
    const char* to;
    std::vector<bool> listed;  // per area of kAreas
    std::vector<std::string> logged;  // the lines naming what is left out, each once
  } cases[] = {
      {"DSL 255 lists all", "INCLUDESYS=Y\r\nDSL=255\r\n", nullptr, nullptr, nullptr,
       {true, true, true, true, true}, {}},
      {"sysop's area needs INCLUDESYS", "INCLUDESYS=N\r\nDSL=255\r\n", nullptr, nullptr, nullptr,
       {false, true, true, true, true}, {}},
      {"user.dsl >= 100 above DSL 99", "INCLUDESYS=Y\r\nDSL=99\r\n", nullptr, nullptr, nullptr,
       {false, true, true, true, true},
       {"Area 0 \"Sysop\" not listed: it needs DSL 100, the section lists up to DSL 99."}},
      {"user.dsl >= 100 at DSL 100", "INCLUDESYS=Y\r\nDSL=100\r\n", nullptr, nullptr, nullptr,
       {true, true, true, true, true}, {}},
      {"every area above DSL 9", "INCLUDESYS=Y\r\nDSL=9\r\n", nullptr, nullptr, nullptr,
       {false, false, false, false, false},
       {"Area 0 \"Sysop\" not listed: it needs DSL 100, the section lists up to DSL 9.",
        "Area 1 \"Miscellaneous\" not listed: it needs DSL 10, the section lists up to DSL 9.",
        "Area 2 \"Utilities & Archivers\" not listed: it needs DSL 10, the section lists up to DSL 9.",
        "Area 3 \"Text Files & Docs\" not listed: it needs DSL 10, the section lists up to DSL 9.",
        "Area 4 \"Games & Fun\" not listed: it needs DSL 10, the section lists up to DSL 9."}},
      {"an || leaves the area out", "INCLUDESYS=Y\r\nDSL=255\r\n", "data/dirs.json",
       "\"acs\": \"user.sl >= 10\",\n            \"maxfiles\": 500,\n            \"mask\": 0,\n            \"area_tags\": [],\n            \"conf\": \"A\"\n        }\n    ]",
       "\"acs\": \"user.sl >= 10 || user.age >= 18\",\n            \"maxfiles\": 500,\n            \"mask\": 0,\n            \"area_tags\": [],\n            \"conf\": \"A\"\n        }\n    ]",
       {true, true, true, true, false},
       {"Area 4 \"Games & Fun\" not listed: PALIX does not read its access \"user.sl >= 10 || user.age >= 18\"."}},
      {"user.ar leaves the area out", "INCLUDESYS=Y\r\nDSL=255\r\n", "data/dirs.json", "\"user.dsl >= 10\"",
       "\"user.ar & A\"", {true, false, true, true, true},
       {"Area 1 \"Miscellaneous\" not listed: PALIX does not read its access \"user.ar & A\"."}},
      {"a conference's level holds for its areas", "INCLUDESYS=Y\r\nDSL=50\r\n", "data/conference.json", "\"acs\": \"\"",
       "\"acs\": \"user.dsl >= 60\"", {false, false, false, false, false},
       {"Area 0 \"Sysop\" not listed: it needs DSL 100, the section lists up to DSL 50.",
        "Area 1 \"Miscellaneous\" not listed: it needs DSL 60, the section lists up to DSL 50.",
        "Area 2 \"Utilities & Archivers\" not listed: it needs DSL 60, the section lists up to DSL 50.",
        "Area 3 \"Text Files & Docs\" not listed: it needs DSL 60, the section lists up to DSL 50.",
        "Area 4 \"Games & Fun\" not listed: it needs DSL 60, the section lists up to DSL 50."}},
      {"a conference PALIX does not read", "INCLUDESYS=Y\r\nDSL=255\r\n", "data/conference.json",
       "\"user.dsl >= 100\"", "\"user.ar & S\"", {false, true, true, true, true},
       {"Conference S \"Sysop Only\" not listed: PALIX does not read its access \"user.ar & S\"."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleBoard board(c.settings);
    if (c.file != nullptr) board.replace_in(c.file, c.from, c.to);
    const std::string log_before = board.log();
    const RunResult run = run_palix(board.test, board.root, {"1"});
    // A section that lists no area at all is an error, not an empty listing.
    const bool any = std::find(c.listed.begin(), c.listed.end(), true) != c.listed.end();
    ASSERT_EQ(run.status, any ? 0 : 1);
    const std::string listing = board.listing();
    for (std::size_t i = 0; i < c.listed.size(); ++i) {
      EXPECT_EQ(lists_area(listing, kAreas[i]), c.listed[i]) << kAreas[i];
    }
    const std::string added = board.log().substr(log_before.size() - 1);
    for (const std::string& line : c.logged) EXPECT_EQ(count_of(added, line + "\r\n"), 1u) << added;
    EXPECT_EQ(count_of(added, "not listed"), c.logged.size()) << added;
    // Said on standard error as well, each once.
    for (const std::string& line : c.logged) {
      EXPECT_EQ(std::count(run.reported.begin(), run.reported.end(), line), 1) << line;
    }
  }
}

// A run that lists nothing names nothing as left out: no section run, or
// the setup of a missing section broken off.
TEST(Wwiv5Board, LeftOutAreasOnlyByARunThatLists) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("INCLUDESYS=Y\r\nDSL=9\r\n");
  board.replace_in("data/dirs.json", "\"user.dsl >= 10\"", "\"user.ar & A\"");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"0"}, std::vector<std::string>{"7"}}) {
    SCOPED_TRACE(args[0]);
    const std::string log_before = board.log();
    const RunResult run = run_palix(board.test, board.root, args);
    EXPECT_EQ(count_of(board.log().substr(log_before.size() - 1), "not listed"), 0u) << board.log();
    for (const std::string& line : run.reported) EXPECT_EQ(line.find("not listed"), std::string::npos) << line;
  }
}

// A conference the section's DSL does not reach is not listed, not even
// its name; the other conferences are.
TEST(Wwiv5Board, ConferenceAboveTheDslIsNotListed) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("INCLUDESYS=Y\r\nDSL=50\r\nCONFS=SA\r\n");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  EXPECT_EQ(run.status, 0);
  const std::string line = "Conference S \"Sysop Only\" not listed: it needs DSL 100, the section lists up to DSL 50.";
  EXPECT_EQ(std::count(run.reported.begin(), run.reported.end(), line), 1);
  EXPECT_EQ(count_of(board.log(), line + "\r\n"), 1u);
  const std::string listing = board.listing();
  EXPECT_EQ(listing.find("Sysop Only"), std::string::npos);
  EXPECT_NE(listing.find("General Files Conference"), std::string::npos);
}

// The board empties a JSON file before it locks it to write it again: a
// file that parses on a later read is read; one that never does ends the
// run with its name.
TEST(Wwiv5Board, JsonFilesThatDoNotRead) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  {
    SampleBoard board("DSL=255\r\n");
    const std::string dirs = read_text(board.root / "data/dirs.json");
    write_text(board.root / "data/dirs.json", "");
    const fs::path path = board.root / "data/dirs.json";
    int sleeps = 0;
    board.test.platform->clock.sleep_ms = [&](int) {
      if (++sleeps == 3) write_text(path, dirs);
    };
    const RunResult run = run_palix(board.test, board.root, {"1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(lists_area(board.listing(), "Games & Fun"));
  }
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"data/dirs.json", "", "PALIX! could not read data/dirs.json: it is empty!"},
      {"config.json", "{\"version\":1,\"config\":{", "PALIX! could not read config.json: it is not valid JSON!"},
      {"config.json", "[1,2]", "PALIX! could not read config.json: it has no \"config\" object!"},
      {"data/conference.json", "{", "PALIX! could not read data/conference.json: it is not valid JSON!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SampleBoard board("DSL=255\r\n");
    write_text(board.root / c.file, c.text);
    const RunResult run = run_palix(board.test, board.root, {"1"});
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.reported.empty());
    EXPECT_EQ(run.reported.back(), c.message);
  }
  {
    // Held by the board past every retry; a stop asked for meanwhile ends
    // the retries at once and is what the run reports.
    for (bool stop : {false, true}) {
      SCOPED_TRACE(stop ? "stopped" : "held");
      SampleBoard board("DSL=255\r\n");
      LockHolder holder(board.root / "data/dirs.json", HeldLock::flock_exclusive, -1);
      ASSERT_TRUE(holder.locked());
      int sleeps = 0;
      board.test.platform->clock.sleep_ms = [&](int) { ++sleeps; };
      board.test.platform->interrupted = [&] { return stop && sleeps > 0; };
      const RunResult run = run_palix(board.test, board.root, {"1"});
      EXPECT_EQ(run.status, 1);
      ASSERT_FALSE(run.reported.empty());
      EXPECT_EQ(run.reported.back(), stop ? "PALIX! interrupted, run stopped!"
                                          : "PALIX! could not read data/dirs.json: another program holds it!");
      if (stop) {
        EXPECT_LT(sleeps, 200);  // one open's retries, not twenty
      }
    }
  }
  {
    // Conference S keeps the sysop's area from callers below DSL 100: with
    // conference.json held, that area must not be let in on its own (open)
    // expression.
    SampleBoard board("INCLUDESYS=Y\r\nDSL=50\r\n");
    board.replace_in("data/dirs.json", "\"user.dsl >= 100\"", "\"\"");
    LockHolder holder(board.root / "data/conference.json", HeldLock::flock_exclusive, -1);
    ASSERT_TRUE(holder.locked());
    const RunResult run = run_palix(board.test, board.root, {"1"});
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.reported.empty());
    EXPECT_EQ(run.reported.back(), "PALIX! could not read data/conference.json: another program holds it!");
    EXPECT_FALSE(lists_area(board.listing(), "Sysop"));
  }
  SampleBoard board("DSL=255\r\n");
  fs::remove(board.root / "data/dirs.json");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back(), "PALIX! could not find data/dirs.json!");
}

// Names typed on a code page 437 board reach its JSON files as raw bytes,
// which are not UTF-8; UTF-8 names are the same characters. Either way the
// listing holds them in code page 437.
TEST(Wwiv5Board, NamesInCodePage437AndUtf8) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("DSL=255\r\nCONFS=A\r\n");
  board.replace_in("data/dirs.json", "\"Games & Fun\"", "\"Spiele f\x81r \x84lle\"");
  board.replace_in("data/conference.json", "\"General Files\"", "\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\"");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  const std::string listing = board.listing();
  EXPECT_TRUE(lists_area(listing, "Spiele f\x81r \x84lle")) << listing;
  EXPECT_NE(listing.find("Gr\x81\xE1" "e ? Conference"), std::string::npos);
  EXPECT_EQ(listing.find('\xC3'), std::string::npos);
}

namespace {

void put_u16(std::string& image, std::size_t at, unsigned value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void put_u32(std::string& image, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void put_text(std::string& image, std::size_t at, const std::string& text) { image.replace(at, text.size(), text); }

// A file's last-write day as WWIV 5 writes an upload's file date ("%m/%d/%y", local time).
std::string file_date_of(const fs::path& file) {
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(file));
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(written));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", &local);
  return text;
}

}  // namespace

// The list archive published into the sample board's Miscellaneous area:
// every file the upload touches, byte for byte, as the board would have
// written them for an upload of its own.
TEST(Wwiv5Board, UploadIntoTheSampleBoard) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("INCLUDESYS=Y\r\nDSL=255\r\nCONFS=AS\r\n");
  const fs::path data = board.root / "data";
  const std::string dir_before = read_text(data / "misc.dir");
  const std::string ext_before = read_text(data / "misc.ext");
  const std::string status_before = read_text(data / "status.dat");
  const std::string allow_before = read_text(data / "allow.dat");
  const std::string log_before = board.log();
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());

  // On disk under its lower-case name only.
  const std::vector<std::string> on_disk = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.root / "dloads/misc")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }();
  EXPECT_EQ(on_disk, (std::vector<std::string>{"allfiles.zip", "bbslist.txt", "readme.txt", "rules.txt"}));
  const fs::path zip = board.root / "dloads/misc/allfiles.zip";
  const auto zip_size = static_cast<std::uint32_t>(fs::file_size(zip));
  const std::string diz = archive_member(zip, "FILE_ID.DIZ");
  ASSERT_FALSE(diz.empty());
  const std::string heading = "Master listing as of Wednesday, December 23, 2026.";
  ASSERT_EQ(diz.rfind(heading + "\r\n", 0), 0u);
  const std::string extended = diz.substr(heading.size() + 2);

  // NAME.DIR: the entry at record 1, the others one record down, the header
  // counting four and holding the newest upload's time.
  std::string entry(144, '\0');
  put_text(entry, 0, "ALLFILES.ZIP");
  put_text(entry, 13, heading.substr(0, 48));
  put_text(entry, 72, "12/23/26");
  put_text(entry, 81, "Pat Sysop");
  put_text(entry, 118, file_date_of(zip));  // the bbs shows it as "File date:"
  put_u16(entry, 132, 1);
  put_u16(entry, 134, 0x0800);
  put_u32(entry, 136, static_cast<std::uint32_t>(kSampleEvening));
  put_u32(entry, 140, zip_size);
  std::string header = dir_before.substr(0, 144);
  put_u32(header, 136, static_cast<std::uint32_t>(kSampleEvening));
  put_u32(header, 140, 4);
  EXPECT_EQ(read_text(data / "misc.dir"), header + entry + dir_before.substr(144));

  // NAME.EXT: the box of FILE_ID.DIZ appended, its lines ending in CR LF.
  std::string record = "ALLFILES.ZIP";
  record += '\0';
  record += static_cast<char>(extended.size() & 0xFF);
  record += static_cast<char>(extended.size() >> 8);
  EXPECT_EQ(read_text(data / "misc.ext"), ext_before + record + extended);
  for (std::size_t at = extended.find('\n'); at != std::string::npos; at = extended.find('\n', at + 1)) {
    EXPECT_EQ(extended[at - 1], '\r') << at;
  }

  // STATUS.DAT: uptoday and filechange[1] one up, nothing else changed.
  std::string status = status_before;
  status[83] = static_cast<char>(status[83] + 1);
  status[63] = static_cast<char>(status[63] + 1);
  EXPECT_EQ(read_text(data / "status.dat"), status);

  // allow.dat: the name in its sorted place, before "apache2.txt".
  EXPECT_EQ(read_text(data / "allow.dat"), std::string("allfiles.zip\0", 13) + allow_before);

  // The sysop log: the board's line and the upload's two lines.
  EXPECT_EQ(board.log(), log_before +
                             "WWIV 5.x board (config.json)\r\n"
                             "# ALLFILES.ZIP " + heading.substr(0, 48) + "\r\n"
                             "    Uploaded on Miscellaneous\r\n");
  EXPECT_TRUE(fs::is_empty(board.root / "e/1/temp"));

  // A second run replaces the archive and its entry: still four entries,
  // one record of it in NAME.EXT, one name in allow.dat.
  board.test.clock->now += 60;
  const RunResult again = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(again.status, 0);
  const std::string dir_after = read_text(data / "misc.dir");
  EXPECT_EQ(dir_after.size(), 5u * 144);
  EXPECT_EQ(dir_after.substr(144 * 2), dir_before.substr(144));
  EXPECT_EQ(count_of(read_text(data / "misc.ext"), std::string("ALLFILES.ZIP\0", 13)), 1u);
  EXPECT_EQ(read_text(data / "allow.dat"), std::string("allfiles.zip\0", 13) + allow_before);
}

// An archive an older tool left under its upper-case name: the Linux board
// looks for the entry's file as allfiles.zip, so the new archive must end
// up under that name and the old spelling must go.
TEST(Wwiv5Board, OldUpperCaseArchiveIsReplacedByTheLowerCaseName) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("INCLUDESYS=Y\r\nDSL=255\r\n");
  write_text(board.root / "dloads/misc/ALLFILES.ZIP", "an old archive");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  std::vector<std::string> on_disk;
  for (const auto& entry : fs::directory_iterator(board.root / "dloads/misc")) on_disk.push_back(entry.path().filename());
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{"allfiles.zip", "bbslist.txt", "readme.txt", "rules.txt"}));
  EXPECT_FALSE(archive_member(board.root / "dloads/misc/allfiles.zip", "ALLFILES.BBS").empty());
}

// The same board as 5.2-5.5 leave it: config.dat with the WWIV header and
// paths without a separator, the node's temp dir in WWIV.INI, the archivers
// in data/archiver.dat, the areas in data/dirs.json (never dirs.dat's
// zeros: at DSL 50 the sysop's area stays out).
TEST(Wwiv5Board, BinaryConfigurationWithJsonAreas) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("INCLUDESYS=Y\r\nDSL=50\r\n");
  fs::remove(board.root / "config.json");
  board.replace_in("wwiv.ini", "[WWIV]\n", "[WWIV]\nTEMP_DIRECTORY = e/%n/temp\n");
  const std::string log_before = board.log();
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  EXPECT_EQ(run.board_line, "WWIV 5.x board (config.dat, 6228 bytes with the WWIV header)");
  const std::string listing = board.listing();
  EXPECT_FALSE(lists_area(listing, "Sysop"));
  for (const char* area : {"Miscellaneous", "Utilities & Archivers", "Text Files & Docs", "Games & Fun"}) {
    EXPECT_TRUE(lists_area(listing, area)) << area;
  }
  EXPECT_NE(board.log().find("WWIV 5.x board (config.dat, 6228 bytes with the WWIV header)\r\n", log_before.size() - 1),
            std::string::npos);

  // A node of PALIX's own beyond config.ovr's four records: WWIV.INI names its temp dir.
  board.test.env->push_back("WWIV_INSTANCE=99");
  const RunResult own = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(own.status, 0) << (own.reported.empty() ? "" : own.reported.back());
  EXPECT_TRUE(fs::is_directory(board.root / "e/99/temp"));
  board.replace_in("wwiv.ini", "TEMP_DIRECTORY = e/%n/temp\n", "");
  const RunResult none = run_palix(board.test, board.root, {"1"});
  EXPECT_EQ(none.status, 1);
  ASSERT_FALSE(none.reported.empty());
  EXPECT_EQ(none.reported.back(), "PALIX! CONFIG.OVR holds no record for instance 99!");
}

// Before 5.7 config.json has no tempdir_format: the node's record of the
// config.ovr kept for old tools names the temp dir, and without it the run
// stops rather than write into the main directory.
TEST(Wwiv5Board, TempDirBeforeTempdirFormat) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  {
    SampleBoard board("DSL=255\r\n");
    board.replace_in("config.json", "\"tempdir_format\": \"e/%n/temp\",", "");
    std::vector<std::uint8_t> ovr = read_bytes(board.root / "config.ovr");
    const std::string relative = "e/1/temp/";
    std::fill(ovr.begin() + 37, ovr.begin() + 512, 0);
    std::copy(relative.begin(), relative.end(), ovr.begin() + 37);
    write_bytes(board.root / "config.ovr", ovr);
    const RunResult run = run_palix(board.test, board.root, {"1"});
    EXPECT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
    EXPECT_TRUE(lists_area(board.listing(), "Games & Fun"));
  }
  SampleBoard board("DSL=255\r\n");
  board.replace_in("config.json", "\"tempdir_format\": \"e/%n/temp\",", "");
  fs::remove(board.root / "config.ovr");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.reported.empty());
  EXPECT_EQ(run.reported.back(), "PALIX! no temp directory for instance 1 in config.json or CONFIG.OVR!");
}

namespace {

// Node 1's record of the sample's node table, as the bbs writes it while
// it runs: flags (0x0001 a caller on) and where the node is.
void set_node_one(const fs::path& root, std::uint16_t flags, std::uint16_t location) {
  std::vector<std::uint8_t> table = read_bytes(root / "data/instance.dat");
  table[104] = static_cast<std::uint8_t>(flags);
  table[105] = static_cast<std::uint8_t>(flags >> 8);
  table[106] = static_cast<std::uint8_t>(location);
  table[107] = static_cast<std::uint8_t>(location >> 8);
  write_bytes(root / "data/instance.dat", table);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The bbs empties a running node's temp dir at each logon and logoff and
// extracts callers' uploads there: a node whose bbs runs is refused and
// its temp dir left as the caller has it. A node of PALIX's own, beyond
// the board's eight, gets its temp dir made and publishes.
TEST(Wwiv5Board, KeepsOutOfARunningNodesTempDir) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  struct Case {
    const char* what;
    std::uint16_t flags, location;
    const char* record_line;  // null: the run goes on
  };
  const Case cases[] = {
      {"a caller on", 0x0001, 3, "data/instance.dat: node 1 has a caller on, updated 2026-12-23 19:20."},
      {"waiting for a call", 0, 1, "data/instance.dat: node 1 is running, updated 2026-12-23 19:20."},
      {"running its event", 0, 9, nullptr},
      {"not running", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleBoard board("DSL=255\r\n");
    set_node_one(board.root, c.flags, c.location);
    write_text(board.root / "e/1/temp/FILE_ID.DIZ", "A caller's upload\r\n");
    const RunResult run = run_palix(board.test, board.root, {"1"});
    if (c.record_line == nullptr) {
      EXPECT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
      EXPECT_FALSE(board.listing().empty());
      continue;
    }
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> said = {c.record_line,
                                           "Run PALIX as a node of its own (WWIV_INSTANCE beyond the board's).",
                                           "PALIX! node 1's temp dir e/1/temp/ is in use by the board!"};
    ASSERT_GE(run.reported.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(run.reported.end() - 3, run.reported.end()), said);
    EXPECT_NE(board.log().find(said[0] + "\r\n" + said[1] + "\r\n" + said[2] + "\r\n"), std::string::npos);
    EXPECT_TRUE(board.archive().empty());
    EXPECT_EQ(names_in(board.root / "e/1/temp"), std::vector<std::string>{"FILE_ID.DIZ"});
    EXPECT_EQ(read_text(board.root / "e/1/temp/FILE_ID.DIZ"), "A caller's upload\r\n");
  }

  // The nightly run as documented, node 99: its temp dir is made, node 1's is not touched.
  SampleBoard board("DSL=255\r\n");
  set_node_one(board.root, 0x0001, 3);
  write_text(board.root / "e/1/temp/FILE_ID.DIZ", "A caller's upload\r\n");
  board.test.env->push_back("WWIV_INSTANCE=99");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());
  EXPECT_TRUE(fs::is_directory(board.root / "e/99/temp"));
  EXPECT_TRUE(fs::is_empty(board.root / "e/99/temp"));
  EXPECT_FALSE(board.listing().empty());
  EXPECT_EQ(names_in(board.root / "e/1/temp"), std::vector<std::string>{"FILE_ID.DIZ"});
  EXPECT_EQ(read_text(board.root / "e/1/temp/FILE_ID.DIZ"), "A caller's upload\r\n");

  // A temp dir that cannot be made is named, and nothing is published.
  SampleBoard blocked("DSL=255\r\n");
  write_text(blocked.root / "e/101", "not a directory");
  blocked.test.env->push_back("WWIV_INSTANCE=101");
  const RunResult refused = run_palix(blocked.test, blocked.root, {"1"});
  EXPECT_EQ(refused.status, 1);
  ASSERT_GE(refused.reported.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(refused.reported.end() - 2, refused.reported.end()),
            (std::vector<std::string>{"Making e/101/temp/: Not a directory",
                                      "PALIX! temp dir e/101/temp/ is missing and cannot be made!"}));
  EXPECT_TRUE(blocked.archive().empty());
}

namespace {

// Serves `root` over HTTP on a free local port (Python's http.server) and
// requests every link of the page there: one "STATUS PATH" line each.
const char* const kLinkChecker = R"py(import html, http.server, re, sys, threading, urllib.error, urllib.request
root, page = sys.argv[1], sys.argv[2]
class Files(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Files)
threading.Thread(target=server.serve_forever, daemon=True).start()
for href in re.findall(r'href="([^"#][^"]*)"', open(page, encoding="utf-8").read()):
    path = html.unescape(href)
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (server.server_port, path), timeout=10) as answer:
            answer.read()
            status = answer.status
    except urllib.error.HTTPError as error:
        status = error.code
    print(status, path)
server.shutdown()
)py";

bool python_present() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

}  // namespace

// The web page's links on a Linux board, whose files lie on disk under
// lower-case names: each names the file as it is there, percent-encoded,
// and a web server serving the areas answers every one with 200. A file
// not on disk (the utils area's absolute path names the original
// install) has none; the listing's own name column is unchanged.
TEST(Wwiv5Board, WebLinksResolveOverHttp) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  if (!python_present()) GTEST_SKIP() << "python3 is not installed (.ci/run installs it)";
  SampleBoard board("INCLUDESYS=Y\r\nDSL=255\r\nEXPORTS=HTML, JSON\r\nEXPORTDIR=web\r\nURLBASE=/files/\r\n");
  // A DOS name with characters a URL must encode.
  std::string entry(144, '\0');
  put_text(entry, 0, "A#B%C&D .TXT");
  put_text(entry, 13, "Signs in its name");
  put_text(entry, 72, "12/23/26");
  put_text(entry, 81, "Pat Sysop");
  put_u32(entry, 140, 4);
  write_text(board.root / "data/misc.dir", read_text(board.root / "data/misc.dir") + entry);
  write_text(board.root / "dloads/misc/a#b%c&d.txt", "odd\n");
  fs::create_directories(board.root / "web/files");
  for (const auto& [base_name, dir] : {std::pair{"SYSOP", "sysop"}, {"misc", "misc"}, {"TEXT", "text"}, {"games", "games"}}) {
    fs::create_directory_symlink(board.root / "dloads" / dir, board.root / "web/files" / base_name);
  }
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());

  write_text(board.scratch / "links.py", kLinkChecker);
  const fs::path answers = board.scratch / "links.out";
  const std::string command = "python3 '" + (board.scratch / "links.py").string() + "' '" +
                              (board.root / "web").string() + "' '" + (board.root / "web/ALLFILES.html").string() +
                              "' >'" + answers.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> lines;
  for (const std::string& line : split_crlf(read_text(answers))) {
    for (std::size_t start = 0; start < line.size();) {
      const std::size_t end = std::min(line.find('\n', start), line.size());
      if (end > start) lines.push_back(line.substr(start, end - start));
      start = end + 1;
    }
  }
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {
      "200 /files/SYSOP/data.zip",     "200 /files/SYSOP/gfiles.zip",   "200 /files/SYSOP/inifiles.zip",
      "200 /files/SYSOP/menus.zip",    "200 /files/SYSOP/regions.zip",  "200 /files/SYSOP/scripts.zip",
      "200 /files/SYSOP/zip-city.zip", "200 /files/TEXT/apache2.txt",   "200 /files/TEXT/artistic.txt",
      "200 /files/TEXT/gpl3.txt",      "200 /files/TEXT/lgpl21.txt",    "200 /files/games/chessprb.zip",
      "200 /files/games/quest12.zip",  "200 /files/misc/a%23b%25c%26d.txt", "200 /files/misc/bbslist.txt",
      "200 /files/misc/readme.txt",    "200 /files/misc/rules.txt",
  };
  EXPECT_EQ(lines, expected);

  const std::string page = read_text(board.root / "web/ALLFILES.html");
  EXPECT_NE(page.find("<a href=\"/files/misc/bbslist.txt\">BBSLIST.TXT</a>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>ZIPDOC.ZIP<td>"), std::string::npos);  // not on disk: no link
  const std::string json = read_text(board.root / "web/ALLFILES.json");
  EXPECT_NE(json.find("{\"name\":\"bbslist.txt\",\"size\":323,"), std::string::npos);
  EXPECT_NE(json.find("{\"name\":\"a#b%c&d.txt\","), std::string::npos);
  EXPECT_NE(json.find("{\"name\":\"ZIPDOC.ZIP\","), std::string::npos);
  EXPECT_NE(board.listing().find("BBSLIST.TXT      1K"), std::string::npos);
}

// The site, the feed and the FILES.BBS lists of the real board: an area
// page per area, every new file in the feed, a list per area under its
// base name as DIRS.DAT spells it. The board keeps no phone number (its
// blank mask only), and the site shows none.
TEST(Wwiv5Board, SiteFeedAndFilesBbsLists) {
  PALIX_SKIP_WITHOUT_SAMPLES("wwiv5-board");
  SampleBoard board("INCLUDESYS=Y\r\nDSL=255\r\nEXPORTS=SITE, ATOM, FILESBBS\r\nEXPORTDIR=web\r\n");
  fs::create_directory(board.root / "web");
  const RunResult run = run_palix(board.test, board.root, {"1"});
  ASSERT_EQ(run.status, 0) << (run.reported.empty() ? "" : run.reported.back());

  const std::string index = read_text(board.root / "web/ALLFILES/index.html");
  EXPECT_NE(index.find("<header class=\"masthead\">\n<h1>Peer Test Bbs</h1>\n</header>"), std::string::npos);
  for (const char* area : kAreas) EXPECT_NE(index.find(markup(area)), std::string::npos) << area;
  for (int n = 0; n < 5; ++n) EXPECT_TRUE(fs::exists(board.root / "web/ALLFILES" / ("area-" + std::to_string(n) + ".html")));
  EXPECT_NE(read_text(board.root / "web/ALLFILES/area-2.html").find("ZIPDOC.ZIP"), std::string::npos);
  EXPECT_EQ(count_of(read_text(board.root / "web/ALLFILES.atom"), "<entry>"), 19u);
  std::vector<std::string> lists;
  for (const auto& entry : fs::directory_iterator(board.root / "web/ALLFILES-filesbbs")) lists.push_back(entry.path().filename());
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"SYSOP.BBS", "TEXT.BBS", "games.BBS", "misc.BBS", "utils.BBS"}));
  EXPECT_EQ(read_text(board.root / "web/ALLFILES-filesbbs/utils.BBS").substr(0, 36), "ZIPDOC.ZIP   ZIP 3.0 DOCUMENTATION\r\n");
}
