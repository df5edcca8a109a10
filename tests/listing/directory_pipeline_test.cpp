// The walk with workers reading and formatting directories ahead of it
// writes what the walk on one thread writes: the same listing file, the
// same exports, the same totals and the same panel, on a board of every
// directory shape the workers treat apart.
#include "listing/directory_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "renditions/listing_exports.h"
#include "listing/master_list.h"
#include "platform/text_screen.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kToday = 794575800;        // the test clock: 7 March 1995
constexpr std::uint32_t kLastWeek = kToday - 7 * 86400;
constexpr std::uint32_t kNewYear1995 = 788918400;  // older than a month

BoardFilePlan file(const std::string& name, std::uint16_t downloads, std::uint32_t uploaded = kNewYear1995) {
  BoardFilePlan f;
  f.name = name;
  f.num_bytes = 1000u + downloads;
  f.description = "File " + name + " \x03" "2coloured\x03" "0 & <tagged>";
  f.upload_time = uploaded;
  f.upload_date = "01/01/95";
  f.num_downloads = downloads;
  f.on_disk = false;
  return f;
}

// Files named N0000.ZIP, N0001.ZIP, ...; every third with an extended
// text, every second on disk (its DOS date and its link are looked up).
std::vector<BoardFilePlan> files(const std::string& prefix, int count, std::uint16_t (*downloads)(int)) {
  std::vector<BoardFilePlan> made;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    number.insert(0, 4 - number.size(), '0');
    BoardFilePlan f = file(prefix + number + ".ZIP", downloads(i), i % 5 == 0 ? kLastWeek : kNewYear1995);
    if (i % 3 == 0) f.extended = "Line one of " + f.name + "\r\nLine two\r\nLine three\r\nLine four";
    f.on_disk = i % 2 == 0;
    made.push_back(f);
  }
  return made;
}

BoardDirPlan directory(const std::string& name, const std::string& base, std::vector<BoardFilePlan> listed,
                       std::uint8_t dsl = 10) {
  BoardDirPlan d;
  d.dir_name = name;
  d.base_name = base;
  d.dsl = dsl;
  d.files = std::move(listed);
  return d;
}

BoardPlan every_shape() {
  BoardPlan layout;
  layout.log_day = kToday;
  BoardFilePlan unknown_time = file("NOTIME.ZIP", 3, 0);
  unknown_time.extended = "Uploaded at no known time";
  BoardDirPlan missing = directory("No List", "NOLIST", {});
  missing.write_dir_file = false;
  BoardDirPlan claims_more = directory("Claims More", "CLAIMS", files("C", 40, [](int i) {
    return static_cast<std::uint16_t>(i % 4);
  }));
  claims_more.header_count = 90;
  layout.dirs = {
      directory("Sysop", "SYSOP", {file("SECRET.ZIP", 9000)}, 255),
      directory("Empty", "EMPTY", {}),
      directory("One", "ONE", {unknown_time}),
      // Every entry beats the one before: too many candidates for a worker.
      directory("Climbing", "CLIMB", files("U", 600, [](int i) { return static_cast<std::uint16_t>(i + 1); })),
      // Ties with the climbing directory's best and among themselves, past
      // the panel's stride of 32.
      directory("Ties", "TIES", files("T", 70, [](int i) { return static_cast<std::uint16_t>(i % 7 * 100); })),
      directory("Hidden", "HIDDEN", {file("ELITE.ZIP", 60000)}, 200),
      missing,
      claims_more,
      // Counts above 32,767 sort as unsigned.
      directory("Big Counts", "BIG", {file("HUGE.ZIP", 65535), file("LARGE.ZIP", 40000), file("MID.ZIP", 32768)}),
      directory("Old Only", "OLD", {file("AGED.ZIP", 1)}),
  };
  return layout;
}

struct Outcome {
  std::string listing, html, txt, json, screen;
  std::uint16_t dirs = 0;
  std::uint32_t files = 0;
};

struct Variant {
  const char* name;
  bool top_ten;
  std::int16_t extended_lines;
  std::int16_t new_days;
  bool dos_date;
  bool links = false;  // URLBASE: the web page links the files on disk
};

// The board built in the scratch directory, and a section's settings for
// its listing file.
Board built_board(const ScratchDir& scratch, const BoardPlan& layout) {
  std::string error;
  if (!build_board(scratch.path(), layout, &error)) ADD_FAILURE() << error;
  const std::vector<std::uint8_t> config = read_bytes(scratch / "CONFIG.DAT");
  Board board;
  board.config = decode_system_config(config.data(), config.size());
  return board;
}

ListSettings listing_settings(bool top_ten, std::int16_t extended_lines) {
  ListSettings settings;
  settings.list_file_name = "ALLFILES.BBS";
  settings.list_path = "TEMP1\\ALLFILES.BBS";
  settings.top_ten = top_ten;
  settings.extended_lines = extended_lines;
  return settings;
}

Outcome list_board(const Variant& variant, int workers) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Platform& platform = *test.platform;
  platform.listing_workers = workers;
  Board board = built_board(scratch, every_shape());
  ListSettings settings = listing_settings(variant.top_ten, variant.extended_lines);
  settings.new_days = variant.new_days;
  settings.use_dos_date = variant.dos_date;
  if (variant.links) settings.url_base = "http://files.example/";
  settings.max_dsl = 100;
  settings.export_html = settings.export_txt = settings.export_json = true;
  settings.export_dir = "TEMP1\\";
  settings.export_base = "ALLFILES";
  ListingState state;
  ListingExports exports;
  begin_listing_exports(platform, settings, exports);
  EXPECT_TRUE(exports.failed.empty());
  EXPECT_FALSE(build_master_list(platform, board, settings, state, "", &exports.renditions));
  finish_listing_exports(exports, test.clock->now);
  EXPECT_TRUE(exports.failed.empty());

  Outcome outcome;
  outcome.listing = read_text(scratch / "TEMP1" / "ALLFILES.BBS");
  outcome.html = read_text(scratch / "TEMP1" / "ALLFILES.html");
  outcome.txt = read_text(scratch / "TEMP1" / "ALLFILES.txt");
  outcome.json = read_text(scratch / "TEMP1" / "ALLFILES.json");
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      outcome.screen += static_cast<char>(video_char_at(platform.screen, column, row));
    }
    outcome.screen += '\n';
  }
  outcome.dirs = state.total_dirs_listed;
  outcome.files = state.total_files_listed;
  return outcome;
}

}  // namespace

TEST(DirectoryJobs, SameListingAsOneThread) {
  const Variant variants[] = {
      {"top ten", true, 2, 0, false},
      {"no top ten, five extended lines", false, 5, 0, false},
      {"no extended lines", true, 0, 0, false},
      {"new files of 30 days", false, 2, 30, false},
      {"new files of 1 day", false, 2, 1, false},
      {"DOS dates", true, 2, 0, true},
      {"DOS dates and links", true, 2, 0, true, true},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const Outcome one_thread = list_board(variant, 0);
    ASSERT_NE(one_thread.listing.find("NOTIME.ZIP"), std::string::npos);  // time 0 counts as new
    if (variant.links) {
      ASSERT_NE(one_thread.html.find("<a href=\"http://files.example/CLIMB/"), std::string::npos);
    }
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(std::to_string(workers) + " workers");
      const Outcome with_workers = list_board(variant, workers);
      EXPECT_EQ(with_workers.listing, one_thread.listing);
      EXPECT_EQ(with_workers.html, one_thread.html);
      EXPECT_EQ(with_workers.txt, one_thread.txt);
      EXPECT_EQ(with_workers.json, one_thread.json);
      EXPECT_EQ(with_workers.screen, one_thread.screen);
      EXPECT_EQ(with_workers.dirs, one_thread.dirs);
      EXPECT_EQ(with_workers.files, one_thread.files);
    }
  }
}

// The top ten found from the workers' candidates. The climbing directory
// (scanned by the walk itself) fills the table up to 600 downloads; each
// later file with 600 ranks above the earlier ones, until the table's last
// slot holds 600 too and the next one with 600 stays out; the big counts
// push out the three lowest.
TEST(DirectoryJobs, TopTenFromCandidates) {
  const Outcome outcome = list_board({"top ten", true, 2, 0, false}, 3);
  const std::size_t box = outcome.listing.find("Top Ten Downloads!");
  ASSERT_NE(box, std::string::npos);
  const std::string top = outcome.listing.substr(box, outcome.listing.find("\r\n\r\n", box) - box);
  // The box's last line, then the ten lines: each starts with the name.
  std::vector<std::string> names;
  std::size_t line = top.find("\r\n", top.find('\xD9')) + 2;
  for (int i = 0; i < 10 && line < top.size(); ++i) {
    names.push_back(top.substr(line, top.find(' ', line) - line));
    line = top.find("\r\n", line) + 2;
  }
  const std::vector<std::string> expected = {"HUGE.ZIP",  "LARGE.ZIP", "MID.ZIP",   "T0062.ZIP", "T0055.ZIP",
                                             "T0048.ZIP", "T0041.ZIP", "T0034.ZIP", "T0027.ZIP", "T0020.ZIP"};
  EXPECT_EQ(names, expected);
}

// A stop while the workers still hold later directories: the walk ends
// there, the workers' jobs are dropped or finished before their memory
// goes, and no half listing is left.
TEST(DirectoryJobs, StopWhileWorkersHoldLaterDirectories) {
  for (const bool top_ten : {false, true}) {
    SCOPED_TRACE(top_ten ? "top ten" : "no top ten");
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    Platform& platform = *test.platform;
    platform.listing_workers = 3;
    BoardPlan layout;
    layout.log_day = kToday;
    for (int d = 0; d < 60; ++d) {
      layout.dirs.push_back(directory("Area " + std::to_string(d), "AREA" + std::to_string(d),
                                      files("A", 300, [](int i) { return static_cast<std::uint16_t>(i); })));
    }
    Board board = built_board(scratch, layout);
    const ListSettings settings = listing_settings(top_ten, 2);
    // Asked by the walk only: before each directory and every 32 files.
    auto asked = std::make_shared<int>(0);
    platform.interrupted = [asked] { return ++*asked > 12; };
    ListingState state;
    const std::optional<ListingError> stopped = build_master_list(platform, board, settings, state, "");
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->interrupted);
    EXPECT_FALSE(fs::exists(scratch / "TEMP1" / "ALLFILES.BBS"));
  }
}

// A worker that scanned a NAME.DIR for the top ten asks for the NAME.EXT
// beside it when the listing will look its texts up (a cold disk then
// reads both in one sweep); with no extended lines it asks for nothing.
TEST(DirectoryJobs, ScanAsksForTheTextsBesideEachNameDir) {
  for (const int extended_lines : {2, 0}) {
    SCOPED_TRACE(std::to_string(extended_lines) + " extended lines");
    ScratchDir scratch;
    TestPlatform test = make_test_platform();
    Platform& platform = *test.platform;
    platform.listing_workers = 3;
    Board board = built_board(scratch, every_shape());
    ListSettings settings = listing_settings(true, static_cast<std::int16_t>(extended_lines));
    settings.max_dsl = 100;
    auto asked = std::make_shared<std::vector<std::string>>();
    auto asked_lock = std::make_shared<std::mutex>();
    platform.files.read_ahead_neighbour = [asked, asked_lock](const std::string& path) {
      const std::lock_guard hold(*asked_lock);
      asked->push_back(path.substr(path.find_last_of('\\') + 1));
    };
    ListingState state;
    EXPECT_FALSE(build_master_list(platform, board, settings, state, "", nullptr));
    std::sort(asked->begin(), asked->end());
    // The directories a worker read through (the climbing one goes back to
    // the walk; one without a NAME.DIR has nothing beside it to ask for).
    const std::vector<std::string> expected =
        extended_lines > 0 ? std::vector<std::string>{"BIG.EXT", "CLAIMS.EXT", "EMPTY.EXT", "OLD.EXT", "ONE.EXT",
                                                      "TIES.EXT"}
                           : std::vector<std::string>{};
    EXPECT_EQ(*asked, expected);
  }
}
