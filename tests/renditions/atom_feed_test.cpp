// The feed of new files read back by Debian's feed parser (python3-feedparser):
// no "bozo" error, and what a reader sees in each of the edge cases.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rendition_fixture.h"
#include "renditions/atom_feed.h"
#include "renditions/packed_bytes.h"
#include "support/test_platform.h"

using namespace rendition_test;

namespace {

// Turns small directory plans into a feed with feed_of, has parsed read it back through feedparser
// as JSON, and checks the titles, ids, order and dates a reader would see. Time stands still at
// this one value: upload times are written as offsets from it and the feed is made at it, so every
// expected date can be worked out by hand. A file uploaded at kNow - 60, for example, gives
// 1995-03-07T11:29:00Z.
constexpr std::int64_t kNow = 794575800;  // Tuesday, March 7, 1995 11:30:00 UTC
constexpr std::int64_t kDay = 86400;

RenditionBoard feed_board(std::string_view url_base) {
  RenditionBoard board;
  board.system_name = "The File Cellar";
  board.listing_name = "CELLAR";
  board.url_base = url_base;
  board.made_at = kNow;
  return board;
}

// The feed as the walk makes it: each directory's new files kept, newest first.
std::string feed_of(const std::vector<BoardDirPlan>& dirs, int new_days, std::string_view url_base) {
  // With new_days 0 the cutoff lies 30 days before kNow. A file uploaded exactly at the cutoff
  // still counts as new.
  const std::int64_t cutoff = new_files_cutoff(kNow, new_days);
  NewFiles set;
  set.limit = kFeedEntries;
  std::int64_t newest = 0;
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    DecodedDirectory decoded;
    decode_directory(decoded, dirs[d], url_base);
    RenditionArea area{dirs[d].dir_name, dirs[d].base_name, d, decoded.files.size(), 0};
    // Taken over all the files, new or not, so that a feed without entries still has a date: a
    // lone file uploaded 40 days before kNow gives 1995-01-26T11:30:00Z.
    for (const RenditionFile& file : decoded.files) newest = std::max(newest, upload_epoch(file.upload_date, file.upload_time));
    // As the export does: each directory's newest only leave the thread that
    // formats it, packed, and are read on the walk's as far as the set takes them.
    std::vector<NewFile> files = new_files_of(area, decoded.files, cutoff);
    // found counts the directory's new files before the cut. It is handed on separately because
    // only the files left after the cut are packed, and the set could not count the others from
    // the bytes.
    const std::size_t found = keep_only_newest(files, kFeedEntries);
    std::string packed;
    put_new_files(packed, files);
    Unpacker in{packed};
    keep_packed_new_files(set, in, found);
  }
  return atom_feed(feed_board(url_base), newest_first(std::move(set)), newest);
}

nlohmann::json parsed(const std::string& feed) {
  ScratchDir scratch;
  write_text(scratch / "feed.atom", feed);
  int status = -1;
  const std::string out = run_command(std::string(kDebianPython) + " " + kScripts + "check_feed.py " +
                                          (scratch / "feed.atom").string(), &status);
  // A failing script is recorded with its output, but the parse still runs. Output that is not
  // JSON then throws, which ends the test as a failure as well.
  EXPECT_EQ(status, 0) << out;
  return nlohmann::json::parse(out);
}

BoardDirPlan dir_of(std::string name, std::string base, std::vector<BoardFilePlan> files) {
  BoardDirPlan dir;
  dir.dir_name = std::move(name);
  dir.base_name = std::move(base);
  dir.files = std::move(files);
  return dir;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave only the helper, and the test would carry on without the parser.
#define SKIP_WITHOUT_FEEDPARSER()                                                  \
  if (!python_has("feedparser"))                                                   \
  GTEST_SKIP() << "python3-feedparser is not installed (scripts/packages.sh lists it)"

}  // namespace

TEST(AtomFeed, EdgeCasesAsAFeedReaderSeesThem) {
  SKIP_WITHOUT_FEEDPARSER();
  const auto at = [](std::int64_t when) { return static_cast<std::uint32_t>(when); };
  struct Case {
    const char* what;
    std::vector<BoardFilePlan> files;
    int new_days;
    std::vector<std::string> titles;  // the entries a reader sees, in order
    std::string updated;              // the feed's own time
  } cases[] = {
      {"no new files", {file_plan("OLD.ZIP", "Old", 1, at(kNow - 40 * kDay))}, 0, {}, "1995-01-26T11:30:00Z"},
      {"markup and code page 437 accents",
       {file_plan("TOM.ZIP", "Tom & Jerry <3 caf\x82 \xC4\xB3", 1, at(kNow - 60))},
       0,
       {"TOM.ZIP - Tom & Jerry <3 café ─│"},
       "1995-03-07T11:29:00Z"},
      {"exactly NEWDAYS days ago is new, a second more is not",
       {file_plan("EDGE.ZIP", "Edge", 1, at(kNow - 7 * kDay)), file_plan("PAST.ZIP", "Past", 1, at(kNow - 7 * kDay - 1))},
       7,
       {"EDGE.ZIP - Edge"},
       "1995-02-28T11:30:00Z"},
      {"NEWDAYS unset is 30 days; newest first",
       {file_plan("A.ZIP", "", 1, at(kNow - 30 * kDay)), file_plan("B.ZIP", "Bee", 1, at(kNow - 2 * kDay)),
        file_plan("C.ZIP", "Sea", 1, at(kNow - 31 * kDay))},
       0,
       {"B.ZIP - Bee", "A.ZIP"},
       "1995-03-05T11:30:00Z"},
  };
  // In the last case A.ZIP lies exactly on the 30-day cutoff and stays, while C.ZIP, a day older,
  // is left out. B.ZIP is the newest, so it comes first and dates the feed March 5. A.ZIP has no
  // description, so its title is the bare name without a dash.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const nlohmann::json feed = parsed(feed_of({dir_of("Games", "GAMES", c.files)}, c.new_days, ""));
    EXPECT_EQ(feed["bozo"], 0) << feed["bozo_exception"];
    EXPECT_EQ(feed["version"], "atom10");
    EXPECT_EQ(feed["updated"], c.updated);
    std::vector<std::string> titles;
    for (const auto& entry : feed["entries"]) titles.push_back(entry["title"]);
    EXPECT_EQ(titles, c.titles);
  }
}

TEST(AtomFeed, EntriesCarryStableIdsLinksAndExtendedText) {
  SKIP_WITHOUT_FEEDPARSER();
  const std::vector<BoardDirPlan> dirs = {
      dir_of("Games & Fun", "GAMES",
             {file_plan("DOOM.ZIP", "Doom", 2400000, static_cast<std::uint32_t>(kNow - 3600),
                        "Episode one\r\n<b>id</b> Software")}),
      dir_of("Utilities", "UTILS", {file_plan("PKZ204G.EXE", "PKZip", 200000, static_cast<std::uint32_t>(kNow - 7200))}),
  };
  const std::string feed_text = feed_of(dirs, 0, "https://files.example.org/");
  // Both runs get the same input, since the board's made_at is kNow and not the time of the run.
  EXPECT_EQ(feed_of(dirs, 0, "https://files.example.org/"), feed_text) << "a second run changes the feed";
  const nlohmann::json feed = parsed(feed_text);
  EXPECT_EQ(feed["bozo"], 0) << feed["bozo_exception"];
  EXPECT_EQ(feed["title"], "The File Cellar - new files");
  EXPECT_EQ(feed["id"], "tag:thefilecellar,2000:CELLAR");
  // Fatal, unlike the checks around it, because the lines below index both entries.
  ASSERT_EQ(feed["entries"].size(), 2u);
  const auto& doom = feed["entries"][0];
  // The id is built from the upload day, the directory's base name and the file name. Neither the
  // display name "Games & Fun" nor the URL base goes into it.
  EXPECT_EQ(doom["id"], "tag:thefilecellar,1995-03-07:GAMES/DOOM.ZIP");
  EXPECT_EQ(doom["updated"], "1995-03-07T10:30:00Z");
  EXPECT_EQ(doom["link"], "https://files.example.org/GAMES/DOOM.ZIP");
  EXPECT_EQ(doom["content"], "Episode one\n<b>id</b> Software");
  EXPECT_EQ(feed["entries"][1]["id"], "tag:thefilecellar,1995-03-07:UTILS/PKZ204G.EXE");

  // Without URLBASE there are no links, and the feed is valid still.
  const std::string unlinked_text = feed_of(dirs, 0, "");
  EXPECT_EQ(parsed(unlinked_text)["bozo"], 0);
  // Looked for in the raw text, so that a link element anywhere in the feed is caught, not just
  // one in an entry.
  EXPECT_EQ(unlinked_text.find("<link"), std::string::npos);
}

TEST(AtomFeed, KeepsTheNewest500OfManyDirectories) {
  SKIP_WITHOUT_FEEDPARSER();
  std::vector<BoardDirPlan> dirs;
  // The ages run from 0 to 3 * 599 + 2 = 1799 minutes, about 30 hours, so all 1,800 files are
  // inside the 30 days and the limit alone decides which are dropped. No two ages are equal, so
  // the order does not depend on how ties are settled.
  for (int d = 0; d < 3; ++d) {
    std::vector<BoardFilePlan> files;
    for (int i = 0; i < 600; ++i) {  // more than the feed keeps, in each directory
      // Directory d's file i was uploaded 3*i+d minutes ago: the newest are spread over all three.
      files.push_back(file_plan("F" + std::to_string(d) + "_" + std::to_string(i) + ".ZIP", "", 1,
                                static_cast<std::uint32_t>(kNow - (3 * i + d) * 60)));
    }
    dirs.push_back(dir_of("Dir " + std::to_string(d), "D" + std::to_string(d), files));
  }
  const nlohmann::json feed = parsed(feed_of(dirs, 0, ""));
  EXPECT_EQ(feed["bozo"], 0);
  ASSERT_EQ(feed["entries"].size(), kFeedEntries);
  EXPECT_EQ(feed["entries"][0]["title"], "F0_0.ZIP");
  EXPECT_EQ(feed["entries"][1]["title"], "F1_0.ZIP");
  // 499 = 3 * 166 + 1, which is directory 1, file 166.
  EXPECT_EQ(feed["entries"][499]["title"], "F1_166.ZIP");  // the 500th newest: 499 minutes ago
  EXPECT_EQ(feed["updated"], "1995-03-07T11:30:00Z");
}
