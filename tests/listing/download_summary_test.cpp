// The top ten's summary: its file read back exactly or not at all, and a
// listing made with it the same bytes as one made by reading every
// NAME.DIR, whatever changed on the board in between.
#include "listing/download_summary.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/board_format.h"
#include "board/record_io.h"
#include "board_builder/board_builder.h"
#include "listing/master_list.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> entry_with(std::uint16_t downloads, char tag) {
  std::vector<std::uint8_t> entry(dir_entry::kSize, static_cast<std::uint8_t>(tag));
  write_u16le(entry.data() + dir_entry::kNumDownloads, downloads);
  return entry;
}

DownloadSummary two_entries() {
  DownloadSummary summary;
  SummaryEntry& a = summary.by_path["DATA\\A.DIR"];
  a.identity = {1, 2, 3 * 144, 1'700'000'000'123'456'789, 1'700'000'001'000'000'000};
  a.count = 2;
  a.floor = 7;
  for (const auto& e : {entry_with(9, 'x'), entry_with(8, 'y')}) a.candidates.insert(a.candidates.end(), e.begin(), e.end());
  SummaryEntry& b = summary.by_path["DATA\\B.DIR"];
  b.identity = {1, 3, 144, 5, 6};
  return summary;
}

}  // namespace

TEST(DownloadSummary, ReadsBackWhatWasWritten) {
  const DownloadSummary summary = two_entries();
  const std::vector<std::uint8_t> bytes = encode_download_summary(summary);
  DownloadSummary read;
  ASSERT_TRUE(decode_download_summary(bytes, &read));
  ASSERT_EQ(read.by_path.size(), 2u);
  const SummaryEntry& a = read.by_path.at("DATA\\A.DIR");
  EXPECT_EQ(a.identity, summary.by_path.at("DATA\\A.DIR").identity);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.floor, 7);
  EXPECT_EQ(a.candidates, summary.by_path.at("DATA\\A.DIR").candidates);
  EXPECT_TRUE(read.by_path.at("DATA\\B.DIR").candidates.empty());
  // The same summary, the same bytes.
  EXPECT_EQ(encode_download_summary(read), bytes);
}

// Anything but a whole summary is no summary: the run then reads every file.
TEST(DownloadSummary, DamagedBytesAreNotRead) {
  const std::vector<std::uint8_t> good = encode_download_summary(two_entries());
  const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> damages = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut short", [](auto& b) { b.erase(b.end() - 9, b.end()); }},
      {"cut to the header", [](auto& b) { b.erase(b.begin() + 24, b.end()); }},
      {"a byte changed", [](auto& b) { b[40] ^= 1; }},
      {"a byte added", [](auto& b) { b.push_back(0); }},
      {"another magic", [](auto& b) { b[0] = 'Q'; }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> bytes = good;
    damage(bytes);
    DownloadSummary read = two_entries();
    EXPECT_FALSE(decode_download_summary(bytes, &read));
    EXPECT_TRUE(read.by_path.empty());
  }
}

TEST(DownloadSummary, KeepsTheCandidatesFromTheFloor) {
  SummaryEntry entry;
  for (const std::uint16_t d : std::vector<std::uint16_t>{5, 12, 3, 12, 40}) {
    const auto e = entry_with(d, static_cast<char>('a' + d % 26));
    entry.candidates.insert(entry.candidates.end(), e.begin(), e.end());
  }
  keep_candidates_from(entry, 12);
  ASSERT_EQ(entry.candidates.size(), 3 * dir_entry::kSize);
  std::vector<std::uint16_t> left;
  for (std::size_t at = 0; at < entry.candidates.size(); at += dir_entry::kSize) {
    left.push_back(read_u16le(entry.candidates.data() + at + dir_entry::kNumDownloads));
  }
  EXPECT_EQ(left, (std::vector<std::uint16_t>{12, 12, 40}));
  EXPECT_EQ(entry.floor, 12);
}

namespace {

BoardFilePlan file(const std::string& name, std::uint16_t downloads) {
  BoardFilePlan f;
  f.name = name;
  f.num_bytes = 2048;
  f.description = "File " + name;
  f.upload_time = 788918400;
  f.upload_date = "01/01/95";
  f.num_downloads = downloads;
  return f;
}

// The sysop's area, popular files in one area, middling ones in another
// (below the tenth: left out of the summary), both large enough to be
// summarised, and a small third one that is always read.
BoardPlan download_board() {
  BoardPlan layout;
  layout.log_day = 794575800;
  BoardDirPlan popular;
  popular.dir_name = "Popular";
  popular.base_name = "POPULAR";
  for (int i = 0; i < 12; ++i) popular.files.push_back(file("TOP" + std::to_string(i) + ".ZIP", static_cast<std::uint16_t>(100 + i)));
  BoardDirPlan middling;
  middling.dir_name = "Middling";
  middling.base_name = "MIDDLE";
  for (int i = 0; i < 6; ++i) middling.files.push_back(file("MID" + std::to_string(i) + ".ZIP", static_cast<std::uint16_t>(50 + i)));
  for (BoardDirPlan* large : {&popular, &middling}) {
    for (int i = 0; i < 120; ++i) large->files.push_back(file(large->base_name.substr(0, 3) + std::to_string(i) + ".TXT", 0));
  }
  BoardDirPlan few;
  few.dir_name = "Few";
  few.base_name = "FEW";
  few.files = {file("ONE.ZIP", 1), file("TWO.ZIP", 2)};
  BoardDirPlan sysop;  // the first area is the sysop's, never listed
  sysop.dir_name = "Sysop";
  sysop.base_name = "SYSOP";
  sysop.dsl = 255;
  for (BoardDirPlan* d : {&popular, &middling, &few}) d->dsl = 10;
  layout.dirs = {sysop, popular, middling, few};
  return layout;
}

fs::path dir_file_of(const ScratchDir& scratch, const std::string& base) {
  for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
    if (entry.path().filename() == base + ".DIR") return entry.path();
  }
  ADD_FAILURE() << "no " << base << ".DIR";
  return {};
}

void set_downloads(const fs::path& dir_file, int record, std::uint16_t downloads) {
  std::vector<std::uint8_t> bytes = read_bytes(dir_file);
  write_u16le(bytes.data() + static_cast<std::size_t>(record) * dir_entry::kSize + dir_entry::kNumDownloads, downloads);
  write_bytes(dir_file, bytes);
}

struct SummaryBoard {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Board board;
  ListSettings settings;

  std::string conferences;  // the letters of the sections, in turn; empty: all directories

  explicit SummaryBoard(int workers, const BoardPlan& layout = download_board()) {
    std::string error;
    if (!build_board(scratch.path(), layout, &error)) ADD_FAILURE() << error;
    const std::vector<std::uint8_t> config = read_bytes(scratch / "CONFIG.DAT");
    board.config = decode_system_config(config.data(), config.size());
    board.instance.temp_dir = "TEMP1\\";
    settings.list_file_name = "ALLFILES.BBS";
    settings.list_path = "TEMP1\\ALLFILES.BBS";
    settings.top_ten = true;
    settings.extended_lines = 2;
    settings.max_dsl = 100;
    test.platform->listing_workers = workers;
    // The board's files were made a while before the run (a summary keeps
    // only files that changed well before it began).
    test.clock->now = static_cast<std::int64_t>(std::time(nullptr)) + 2 * kSettledSeconds;
  }
  fs::path summary_file() const { return scratch / "TEMP1" / kDownloadSummaryName; }
  // One run as the driver makes it: the sections, then the summary saved.
  // *dir_opens: how often each NAME.DIR was opened. A large one the
  // summary held is opened once, by its listing; one the top ten read, a
  // second time by the listing; a small one once, its copy listed.
  std::string run(std::map<std::string, int>* dir_opens = nullptr) {
    auto opens = std::make_shared<std::map<std::string, int>>();
    auto opens_lock = std::make_shared<std::mutex>();
    Platform& platform = *test.platform;
    const auto open = platform.files.open;
    platform.files.open = [open, opens, opens_lock](const std::string& path, const FsOpenRequest& request) {
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".DIR") == 0) {
        const std::lock_guard hold(*opens_lock);
        ++(*opens)[path.substr(path.find_last_of('\\') + 1)];
      }
      return open(path, request);
    };
    ListingState state;
    build_sections(state);
    keep_download_summary(platform, board, state);
    platform.files.open = open;
    if (dir_opens != nullptr) *dir_opens = *opens;
    return read_text(scratch / "TEMP1" / "ALLFILES.BBS");
  }
  // The listing read from every file, with no summary before or after.
  std::string run_without_summary() {
    const std::vector<std::uint8_t> kept = read_bytes(summary_file());
    fs::remove(summary_file());
    ListingState state;
    build_sections(state);
    write_bytes(summary_file(), kept);
    return read_text(scratch / "TEMP1" / "ALLFILES.BBS");
  }
  void build_sections(ListingState& state) {
    if (conferences.empty()) {
      EXPECT_FALSE(build_master_list(*test.platform, board, settings, state, ""));
      return;
    }
    for (const char letter : conferences) {
      EXPECT_FALSE(build_master_list(*test.platform, board, settings, state, std::string(1, letter)));
    }
  }
  DownloadSummary saved() const {
    DownloadSummary summary;
    const std::vector<std::uint8_t> bytes = read_bytes(summary_file());
    EXPECT_TRUE(decode_download_summary(bytes, &summary));
    return summary;
  }
};

}  // namespace

// What changed between the runs, and whether the second run's top ten
// could come from the summary without reading a large NAME.DIR for it.
TEST(DownloadSummary, ListingIsTheSameAsReadingEveryFile) {
  struct Change {
    const char* name;
    std::function<void(SummaryBoard&)> apply;
    std::map<std::string, int> opens;
  };
  const std::vector<Change> changes = {
      {"nothing", [](SummaryBoard&) {}, {{"FEW.DIR", 1}, {"MIDDLE.DIR", 1}, {"POPULAR.DIR", 1}}},
      // Same size, new counts: read again, and the new counts show.
      {"a middling file climbs", [](SummaryBoard& b) { set_downloads(dir_file_of(b.scratch, "MIDDLE"), 3, 500); },
       {{"FEW.DIR", 1}, {"MIDDLE.DIR", 2}, {"POPULAR.DIR", 1}}},
      // The summary left out the middling files; with the popular ones
      // gone they are the top ten, so the section is read again whole
      // (the popular area first as a changed file, then with the rest).
      {"the popular files lose their counts",
       [](SummaryBoard& b) {
         for (int record = 1; record <= 12; ++record) set_downloads(dir_file_of(b.scratch, "POPULAR"), record, 0);
       },
       {{"FEW.DIR", 2}, {"MIDDLE.DIR", 2}, {"POPULAR.DIR", 3}}},
      {"the summary is damaged",
       [](SummaryBoard& b) {
         std::vector<std::uint8_t> bytes = read_bytes(b.summary_file());
         bytes[bytes.size() / 2] ^= 0x55;
         write_bytes(b.summary_file(), bytes);
       },
       {{"FEW.DIR", 1}, {"MIDDLE.DIR", 2}, {"POPULAR.DIR", 2}}},
  };
  for (const int workers : {0, 3}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + ", workers " + std::to_string(workers));
      SummaryBoard b(workers);
      b.run();
      ASSERT_TRUE(fs::exists(b.summary_file()));
      change.apply(b);
      std::map<std::string, int> opens;
      const auto written_before = fs::last_write_time(b.summary_file());
      const std::string with_summary = b.run(&opens);
      // A summary that would be written the same stays as it is.
      EXPECT_EQ(fs::last_write_time(b.summary_file()) == written_before, std::string(change.name) == "nothing");
      EXPECT_EQ(opens, change.opens);
      EXPECT_EQ(with_summary, b.run_without_summary());
      EXPECT_NE(with_summary.find("Top Ten Downloads!"), std::string::npos);
      // The summary written after is whole and keeps the large areas.
      const DownloadSummary saved = b.saved();
      EXPECT_EQ(saved.by_path.size(), 2u);
      EXPECT_EQ(saved.by_path.count("DATA\\FEW.DIR"), 0u);
    }
  }
}

// Only the candidates that reached the tenth are kept.
TEST(DownloadSummary, KeepsWhatCanStillMatter) {
  SummaryBoard b(0);
  b.run();
  const DownloadSummary summary = b.saved();
  std::size_t candidates = 0;
  for (const auto& [path, entry] : summary.by_path) {
    EXPECT_EQ(entry.floor, 102) << path;  // the tenth of TOP0..TOP11 (100..111)
    candidates += entry.candidates.size() / dir_entry::kSize;
  }
  EXPECT_EQ(candidates, 10u);
}

// A file changed just before the run may change again within the same
// time stamp: it is not kept, and the next run reads it.
TEST(DownloadSummary, FilesChangedLatelyAreNotKept) {
  SummaryBoard b(3);
  b.test.clock->now = static_cast<std::int64_t>(std::time(nullptr));
  b.run();
  EXPECT_TRUE(b.saved().by_path.empty());
  std::map<std::string, int> opens;
  b.run(&opens);
  const std::map<std::string, int> every_file_read = {{"FEW.DIR", 1}, {"MIDDLE.DIR", 2}, {"POPULAR.DIR", 2}};
  EXPECT_EQ(opens, every_file_read);
}

// A large file that became small is read as any small one, and the last
// run's entry of it goes.
TEST(DownloadSummary, AFileGrownSmallLeavesTheSummary) {
  SummaryBoard b(3);
  b.run();
  ASSERT_EQ(b.saved().by_path.count("DATA\\POPULAR.DIR"), 1u);
  const fs::path popular = dir_file_of(b.scratch, "POPULAR");
  std::vector<std::uint8_t> bytes = read_bytes(popular);
  bytes.resize(20 * dir_entry::kSize);  // the header and 19 entries, the header's count cut to them
  write_bytes(popular, bytes);
  const std::string with_summary = b.run();
  EXPECT_EQ(b.saved().by_path.count("DATA\\POPULAR.DIR"), 0u);
  EXPECT_EQ(with_summary, b.run_without_summary());
}

// Two conferences, each with its own top ten: the middling area is in
// both, below the first one's tenth (102) and within the second's (whose
// eight files leave the tenth slot empty), so it keeps every candidate
// and neither section reads it before its listing.
TEST(DownloadSummary, ConferencesShareTheSummary) {
  BoardPlan layout = download_board();
  layout.conferences = {{'A', "Popular", {1, 2}}, {'B', "Rest", {2, 3}}};
  for (const int workers : {0, 3}) {
    SCOPED_TRACE(workers);
    SummaryBoard b(workers, layout);
    b.conferences = "AB";
    b.run();
    // Each large area is opened by its listings alone (the middling one is
    // in both sections); the small one by the second section's top ten.
    std::map<std::string, int> opens;
    const std::string with_summary = b.run(&opens);
    const std::map<std::string, int> listings_only = {{"FEW.DIR", 1}, {"MIDDLE.DIR", 2}, {"POPULAR.DIR", 1}};
    EXPECT_EQ(opens, listings_only);
    EXPECT_EQ(with_summary, b.run_without_summary());
    EXPECT_NE(with_summary.find("Top Ten Downloads in Rest Conference"), std::string::npos);
    EXPECT_EQ(b.saved().by_path.at("DATA\\MIDDLE.DIR").floor, 0);
    // A middling file climbs into both tables.
    set_downloads(dir_file_of(b.scratch, "MIDDLE"), 2, 700);
    EXPECT_EQ(b.run(), b.run_without_summary());
  }
}
