// The exports of a listing on small built boards: the UTF-8 text, the web
// page and the JSON file byte for byte, the JSON read back field by field,
// the links, the new-files list at its edges, and an export that cannot be
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "renditions/export_text.h"
#include "renditions/listing_exports.h"
#include "listing/master_list.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

// Typed as 64 bits so that clock arithmetic such as now - 2 * kDay stays in the clock's type;
// results are narrowed to 32 bits only where they go into a file's upload time.
constexpr std::int64_t kDay = 24 * 60 * 60;
// Midnight UTC on 1 January 1995, in seconds since 1970: 9131 days * 86400. From a clock standing
// at 7 March it is older than either kind of new-file cutoff used in these tests.
constexpr std::uint32_t kNewYear1995 = 788918400;

// A description with markup, quotes, CP437 box and accent characters and a
// colour code; an extended text with a script in it.
const std::string kTricky = "Say \"hi\" & <b>bold</b> \xC4\xB3 caf\x82 \x03" "5red";
// The CR LF inside must split this into two extended lines, so the expected text, page and JSON
// each show two pieces and no CR.
const std::string kScript = "<script>alert('x')</script>\r\nSecond line";

// The date is given twice on purpose: upload_time decides whether a file counts as new, while the
// date text fills the date column. The two need not agree, which lets a test move one and hold the
// other. Fields not set here keep the plan's defaults; FOO.ZIP sets no uploader, and the JSON
// expects THE SYSOP for it.
BoardFilePlan file(const std::string& name, std::uint32_t bytes, const std::string& description,
                   std::uint32_t upload_time, const std::string& date) {
  BoardFilePlan f;
  f.name = name;
  f.num_bytes = bytes;
  f.description = description;
  f.upload_time = upload_time;
  f.upload_date = date;
  return f;
}

// The position in dirs is the directory's number in the exports and in a conference's list: Sysop
// is 0, the uploads 1, Empty 2. Sysop carries dsl 255 and is expected in no rendition, which is
// why the totals speak of 2 directories and not 3. Tests that change dirs[1] or dirs[2] rely on
// this order.
BoardPlan export_board(std::int64_t now) {
  BoardPlan layout;
  layout.log_day = now;
  BoardDirPlan sysop;
  sysop.dir_name = "Sysop";
  sysop.base_name = "SYSOP";
  sysop.dsl = 255;
  BoardDirPlan uploads;
  uploads.dir_name = "New <Uploads> & more";
  uploads.base_name = "UPLOADS";
  // Two days before the clock, so the file gets its new mark; 1024 bytes is exactly the 1K shown
  // in the size column.
  BoardFilePlan foo = file("FOO.ZIP", 1024, kTricky, static_cast<std::uint32_t>(now - 2 * kDay), "03/05/95");
  foo.extended = kScript;
  foo.num_downloads = 5;
  BoardFilePlan readme = file("README", 0, "Plain", kNewYear1995, "01/01/95");
  // With no file behind the entry the listing still shows it, but the page must not link to it.
  readme.on_disk = false;
  readme.uploader = "A CALLER";
  uploads.files = {foo, readme};
  BoardDirPlan empty;
  empty.dir_name = "Empty";
  empty.base_name = "EMPTY";
  layout.dirs = {sysop, uploads, empty};
  return layout;
}

// One board in its own scratch directory, with everything a listing needs. Settings may be changed
// between construction and run(); the board's layout may not, because the constructor has already
// written it to disk.
struct ExportRun {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  Board board;
  ListSettings settings;
  ListingState state;
  ListingExports exports;

  explicit ExportRun(const BoardPlan& layout) {
    std::string error;
    // ADD_FAILURE and not ASSERT, since the fatal macros return from the function and cannot be
    // used in a constructor. A failed build is therefore reported, and the constructor goes on.
    if (!build_board(scratch.path(), layout, &error)) ADD_FAILURE() << error;
    const std::vector<std::uint8_t> config = read_bytes(scratch / "CONFIG.DAT");
    board.config = decode_system_config(config.data(), config.size());
    settings.list_file_name = "ALLFILES.BBS";
    settings.list_path = "TEMP1\\ALLFILES.BBS";
    // The settings take DOS paths; the helpers below read the same files as TEMP1 under the
    // scratch directory.
    settings.top_ten = false;
    settings.export_html = settings.export_txt = settings.export_json = true;
    settings.export_dir = "TEMP1\\";
    settings.export_base = "ALLFILES";
  }
  Platform& platform() { return *test.platform; }
  // Builds the listing with the exports and puts them in place.
  void run(const std::vector<std::string>& conferences = {""}) {
    // The order is fixed: begin prepares the renditions, each build adds one section to them
    // through the pointer, and finish puts the files in place. The ASSERTs leave only run(), not
    // the test that called it, so after a failure the caller still carries on to its own checks.
    begin_listing_exports(platform(), settings, exports);
    ASSERT_TRUE(exports.failed.empty());
    for (const std::string& conference : conferences) {
      // The same state and renditions go through every round, so totals add up over conferences. A
      // returned value is an error, hence ASSERT_FALSE.
      ASSERT_FALSE(build_master_list(platform(), board, settings, state, conference, &exports.renditions));
    }
    // The clock's time ends up as the moment of making in the page's footer and in the JSON's
    // "made" field.
    finish_listing_exports(exports, test.clock->now);
    ASSERT_TRUE(exports.failed.empty());
  }
  std::string exported(const std::string& extension) const { return read_text(scratch / "TEMP1" / ("ALLFILES" + extension)); }
  std::string listing() const { return read_text(scratch / "TEMP1" / "ALLFILES.BBS"); }
};

}  // namespace

std::string sp(std::size_t n) { return std::string(n, ' '); }
// A box glyph takes several bytes in UTF-8, so the fill constructor of std::string, which repeats
// a single char, cannot build these runs.
std::string times(std::size_t n, const std::string& glyph) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += glyph;
  return out;
}
// The listing's box lines in UTF-8.
const std::string kDoubleTop = "╒" + times(77, "═") + "╕\n";
const std::string kDoubleBottom = "╘" + times(77, "═") + "╛\n";
const std::string kSingleTop = "┌" + times(77, "─") + "┐\n";
const std::string kSingleBottom = "└" + times(77, "─") + "┘\n";
const std::string kEmptyBox = "│" + sp(77) + "│\n";
// The three parts must add up to the box's inner width of 77 columns: "Master File Listing from"
// has 24 characters, and 28 + 24 + 25 = 77. Callers give both margins, so a shift of one column in
// the listing makes a comparison fail.
std::string boxed(std::size_t before, const std::string& text, std::size_t after) {
  return "│" + sp(before) + text + sp(after) + "│\n";
}
// The fixed pieces take 37 columns, so fill is 40 less the lengths of name and files. "New
// <Uploads> & more" has 20 characters and "2" has one, giving 19; "Empty" with "0" gives 34.
std::string banner(const std::string& name, const std::string& files, std::size_t fill) {
  return "\n" + kSingleTop + "│" + times(10, "▒") + " " + name + " " + times(15, "▒") + " (" + files + " files) " +
         times(fill, "▒") + "│\n" + kSingleBottom;
}
// extra_lines goes inside the box, just above its bottom edge. A new-files list passes its "New
// files since" line there, followed by an empty box line.
std::string heading_text(const std::string& extra_lines = "") {
  return kDoubleTop + kEmptyBox + boxed(28, "Master File Listing from", 25) + kEmptyBox +
         boxed(32, "The File Cellar", 30) + kEmptyBox + boxed(33, "(919) 555-1212", 30) + kEmptyBox +
         boxed(25, "as of Tuesday, March 7, 1995.", 23) + kEmptyBox + extra_lines + kDoubleBottom + "\n" + sp(15) +
         "(Files marked with '*' are less than 30 days old.)\n";
}

// The web page with its style sheet taken out (checked on its own).
std::string without_style(const std::string& page) {
  // Cuts from just behind the 7 characters of the opening tag up to the closing tag, so both tags
  // stay in the result. If either is missing, the page comes back whole and the comparison with
  // the expected page fails.
  const std::size_t start = page.find("<style>");
  const std::size_t end = page.find("</style>");
  if (start == std::string::npos || end == std::string::npos) return page;
  return page.substr(0, start + 7) + page.substr(end);
}

TEST(Exports, EachRenditionOfOneBoard) {
  ExportRun r(export_board(make_test_platform().clock->now));
  const std::vector<std::uint8_t> before = read_bytes(r.scratch / "DATA" / "UPLOADS.DIR");
  r.run();

  // The text file: the listing file's lines in UTF-8, without the colour code.
  const std::string text =
      heading_text() + banner("New <Uploads> & more", "2", 19) +
      "FOO.ZIP          1K* 03-05-95  Say \"hi\" & <b>bold</b> ─│ café red\n" + sp(29) +
      "| <script>alert('x')</script>\n" + sp(29) + "| Second line\n" +
      "README.          0K  01-01-95  Plain\n" + banner("Empty", "0", 34) + "   No Files in Directory\n" + "\n" +
      kDoubleTop + boxed(25, "2 total files in 2 directories", 22) + kDoubleBottom + "\n";
  EXPECT_EQ(r.exported(".txt"), text);
  // The listing file itself is what it is without exports.
  std::string crlf;
  for (const char c : r.listing()) {
    if (c != '\r') crlf += c;
  }
  EXPECT_NE(crlf.find("Say \"hi\" & <b>bold</b> \xC4\xB3 caf\x82 red\n"), std::string::npos);

  const std::string page = r.exported(".html");
  EXPECT_EQ(without_style(page),
            "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
            "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n"
            "<title>The File Cellar - File Listing</title>\n<style></style>\n</head>\n<body>\n"
            "<header>\n<p>Master File Listing from</p>\n<h1>The File Cellar</h1>\n<p>(919) 555-1212</p>\n"
            "<p>as of Tuesday, March 7, 1995.</p>\n<p>Files marked with * are less than 30 days old.</p>\n"
            "</header>\n<main>\n<section id=\"s1\">\n"
            "<h3 id=\"s1-d1\">New &lt;Uploads&gt; &amp; more <small>(2 files)</small></h3>\n"
            "<div class=t><table class=f>\n"
            "<thead><tr><th>Name<th>Size<th>Date<th>New<th>Description</thead>\n<tbody>\n"
            "<tr><td>FOO.ZIP<td>1K<td>03-05-95<td>*<td>Say &quot;hi&quot; &amp; &lt;b&gt;bold&lt;/b&gt; ─│ café red"
            "<div class=x>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<br>Second line</div>\n"
            "<tr><td>README<td>0K<td>01-01-95<td><td>Plain\n"
            "</tbody></table></div>\n"
            "<h3 id=\"s1-d2\">Empty <small>(0 files)</small></h3>\n<div class=t><table class=f>\n"
            "<thead><tr><th>Name<th>Size<th>Date<th>New<th>Description</thead>\n<tbody>\n"
            "<tr><td colspan=5>No Files in Directory\n</tbody></table></div>\n"
            "<p class=totals>2 total files in 2 directories</p>\n</section>\n</main>\n"
            "<nav>\n<h2>Contents</h2>\n<ul>\n<li><a href=\"#s1-d1\">New &lt;Uploads&gt; &amp; more</a> (2)\n"
            "<li><a href=\"#s1-d2\">Empty</a> (0)\n</ul>\n</nav>\n"
            "<footer>Made by PALIX v2.2 on <time datetime=\"1995-03-07T11:30:00\">Tuesday, March 7, 1995 at "
            "11:30</time>.</footer>\n</body>\n</html>\n");
  // No script, and nothing from the board, in the style sheet.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  const std::string style = page.substr(page.find("<style>"), page.find("</style>") - page.find("<style>"));
  EXPECT_EQ(style.find('<', 1), std::string::npos);
  EXPECT_NE(style.find("@media"), std::string::npos);

  EXPECT_EQ(r.exported(".json"),
            "{\"generator\":\"PALIX v2.2\",\"version\":2,\"board\":{\"name\":\"The File Cellar\",\"net_info\":\"\","
            "\"phone\":\"919-555-1212\",\"stored_name\":\"THE FILE CELLAR\"},\"new_days\":null,\"new_since\":null,"
            "\"sections\":[{\"conference\":null,\"top_ten\":null,\"directories\":["
            "{\"number\":1,\"name\":\"New <Uploads> & more\",\"base_name\":\"UPLOADS\",\"count\":2,\"files\":["
            "{\"name\":\"FOO.ZIP\",\"size\":1024,\"date\":\"1995-03-05\",\"uploader\":\"THE SYSOP\",\"downloads\":5,"
            "\"new\":true,\"description\":\"Say \\\"hi\\\" & <b>bold</b> ─│ café red\","
            "\"extended\":[\"<script>alert('x')</script>\",\"Second line\"]},"
            "{\"name\":\"README\",\"size\":0,\"date\":\"1995-01-01\",\"uploader\":\"A CALLER\",\"downloads\":0,"
            "\"new\":false,\"description\":\"Plain\",\"extended\":[]}]},"
            "{\"number\":2,\"name\":\"Empty\",\"base_name\":\"EMPTY\",\"count\":0,\"files\":[]}],"
            "\"totals\":{\"directories\":2,\"files\":2}}],\"conferences\":[],"
            "\"totals\":{\"directories\":2,\"files\":2},\"made\":\"1995-03-07T11:30:00\"}\n");

  // Every export is in place, no temporary file is left, the board is untouched.
  EXPECT_EQ(read_bytes(r.scratch / "DATA" / "UPLOADS.DIR"), before);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(r.scratch / "TEMP1")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALLFILES.BBS", "ALLFILES.html", "ALLFILES.json", "ALLFILES.txt"}));
}

// The text file is the listing file's own lines in UTF-8 whichever way its
// lines are made: again on the export's thread, or taken from the listing
// file as it is written where dates come from the disk.
TEST(Exports, TextIsTheListingInUtf8) {
  // Each value of dos_date runs with the top ten off and on, and the limits 0, 2 and 10 cover no
  // extended text, exactly the two lines FOO.ZIP has, and more room than it needs.
  struct Case {
    bool dos_date;
    bool top_ten;
    std::int16_t extended_lines;
  };
  for (const Case c : {Case{false, false, 2}, Case{false, true, 10}, Case{true, true, 2}, Case{true, false, 0}}) {
    SCOPED_TRACE(testing::Message() << "dos_date " << c.dos_date << " top_ten " << c.top_ten << " extended "
                                    << c.extended_lines);
    // A new board and state for each case, so that totals and files of one case cannot reach the
    // next.
    ExportRun r(export_board(make_test_platform().clock->now));
    r.settings.use_dos_date = c.dos_date;
    r.settings.top_ten = c.top_ten;
    r.settings.extended_lines = c.extended_lines;
    r.run();
    std::string listing_utf8;
    // The expected text is made from the listing file just written, so this test compares the two
    // outputs with each other; the exact bytes are pinned in the test before.
    append_utf8_text(listing_utf8, r.listing());
    EXPECT_EQ(r.exported(".txt"), listing_utf8);
    // Two empty files would be equal too; this makes sure there was a listing to compare.
    EXPECT_NE(listing_utf8.find("FOO.ZIP"), std::string::npos);
  }
}

// Two conferences with the top ten, read back through the JSON library;
// links go only to files that are on disk.
TEST(Exports, JsonReadBackAndLinks) {
  BoardPlan layout = export_board(make_test_platform().clock->now);
  layout.conferences = {{'A', "General & <Misc>", {1}}, {'B', "Nothing", {2}}};
  ExportRun r(layout);
  r.settings.top_ten = true;
  r.settings.extended_lines = 1;
  r.settings.url_base = "https://bbs.example.com/files/";
  r.run({"A", "B"});

  const nlohmann::json doc = nlohmann::json::parse(r.exported(".json"));
  EXPECT_EQ(doc["board"]["name"], "The File Cellar");
  EXPECT_EQ(doc["board"]["phone"], "919-555-1212");
  ASSERT_EQ(doc["sections"].size(), 2u);
  const nlohmann::json& a = doc["sections"][0];
  EXPECT_EQ(a["conference"], "A");
  EXPECT_EQ(doc["version"], 2);
  // Only files: the listing's padding rows stay in the listing file.
  ASSERT_EQ(a["top_ten"].size(), 1u);
  EXPECT_EQ(a["top_ten"][0]["name"], "FOO.ZIP");
  EXPECT_EQ(a["top_ten"][0]["downloads"], 5);
  EXPECT_EQ(a["top_ten"][0]["size"], 1024);
  EXPECT_EQ(a["top_ten"][0]["date"], "1995-03-05");  // as the files' dates
  EXPECT_NE(r.listing().find("PALIX200.ZIP"), std::string::npos);
  ASSERT_EQ(a["directories"].size(), 1u);
  const nlohmann::json& uploads = a["directories"][0];
  EXPECT_EQ(uploads["number"], 1);
  EXPECT_EQ(uploads["name"], "New <Uploads> & more");
  ASSERT_EQ(uploads["files"].size(), 2u);
  const nlohmann::json& foo = uploads["files"][0];
  EXPECT_EQ(foo["name"], "FOO.ZIP");
  EXPECT_EQ(foo["size"], 1024);
  EXPECT_EQ(foo["date"], "1995-03-05");
  EXPECT_EQ(foo["uploader"], "THE SYSOP");
  EXPECT_EQ(foo["downloads"], 5);
  EXPECT_EQ(foo["new"], true);
  EXPECT_EQ(foo["description"], "Say \"hi\" & <b>bold</b> \u2500\u2502 caf\u00e9 red");
  EXPECT_EQ(foo["extended"], nlohmann::json::array({"<script>alert('x')</script>"}));  // EXTENDED=1
  EXPECT_EQ(uploads["files"][1]["uploader"], "A CALLER");
  EXPECT_EQ(uploads["files"][1]["new"], false);
  EXPECT_EQ(a["totals"]["files"], 2);
  const nlohmann::json& b = doc["sections"][1];
  EXPECT_EQ(b["conference"], "B");
  EXPECT_EQ(b["top_ten"], nlohmann::json::array());  // nothing downloaded there  EXPECT_EQ(b["directories"][0]["name"], "Empty");
  EXPECT_TRUE(b["directories"][0]["files"].empty());
  EXPECT_EQ(doc["conferences"], nlohmann::json::parse(R"([{"letter":"A","name":"General & <Misc>","directories":[1]},
                                                           {"letter":"B","name":"Nothing","directories":[2]}])"));
  EXPECT_EQ(doc["totals"]["files"], 2);
  EXPECT_EQ(doc["totals"]["directories"], 2);

  const std::string page = r.exported(".html");
  EXPECT_NE(page.find("<tr><td><a href=\"https://bbs.example.com/files/UPLOADS/FOO.ZIP\">FOO.ZIP</a><td>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>README<td>"), std::string::npos);  // not on disk: no link
  EXPECT_NE(page.find("<h2>General &amp; &lt;Misc&gt; Conference</h2>"), std::string::npos);
  EXPECT_NE(page.find("<li><a href=\"#s1-top\">Top Ten Downloads in General &amp; &lt;Misc&gt; Conference</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<li><a href=\"#s2-d2\">Empty</a> (0)"), std::string::npos);
  // The heading the link goes to, made before its section's top ten was found.
  EXPECT_NE(page.find("<h3 id=\"s2-d2\">Empty"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>FOO.ZIP<td>1K<td>03-05-95<td>5<td>"), std::string::npos) << page;
  EXPECT_EQ(page.find("PALIX200"), std::string::npos);
  EXPECT_EQ(page.find("s2-top"), std::string::npos);  // a top ten without a file is left out
}

// A new-files list of three days: the file uploaded at the first second of
// the third day back is in, the one a second before it is out, an upload
// time of 0 counts as now; a directory without new files and the top ten
// are left out, in every rendition.
TEST(Exports, NewFilesListAtItsEdges) {
  const std::int64_t now = make_test_platform().clock->now;      // Tuesday, March 7, 1995 11:30
  // Takes off the 11 hours 30 minutes to reach midnight, then three whole days. This holds only
  // while the test clock stands at 11:30; another time of day needs another subtraction.
  const auto first_day = static_cast<std::uint32_t>(now - 11 * 3600 - 30 * 60 - 3 * kDay);  // March 4, 00:00
  struct Case {
    std::string name;
    std::uint32_t uploaded;
    bool listed;
  };
  // OLDER.ZIP misses the cutoff by one second, and every file gets the same date text below, so
  // only the upload time can tell them apart.
  const std::vector<Case> cases = {
      {"EDGE.ZIP", first_day, true},
      {"OLDER.ZIP", first_day - 1, false},
      {"NOTIME.ZIP", 0, true},
      {"TODAY.ZIP", static_cast<std::uint32_t>(now), true},
  };
  BoardPlan layout = export_board(now);
  layout.dirs[1].files.clear();
  for (const Case& c : cases) layout.dirs[1].files.push_back(file(c.name, 100, "A file", c.uploaded, "03/04/95"));
  // One old file makes this directory non-empty and yet without anything new, so its heading must
  // vanish together with the file.
  layout.dirs[2].files = {file("STALE.ZIP", 100, "Old", first_day - kDay, "03/03/95")};
  ExportRun r(layout);
  r.settings.new_days = 3;
  r.settings.top_ten = true;  // left out all the same
  r.run();

  const std::string text = r.exported(".txt");
  const nlohmann::json doc = nlohmann::json::parse(r.exported(".json"));
  const std::string page = r.exported(".html");
  EXPECT_NE(text.find(boxed(20, "New files since Saturday, March 4, 1995", 18) + kEmptyBox), std::string::npos);
  EXPECT_EQ(text.find("Top Ten"), std::string::npos);
  EXPECT_NE(text.find(banner("New <Uploads> & more", "3", 19)), std::string::npos);
  // The name of the third directory may not turn up anywhere, neither as a banner nor in the
  // totals.
  EXPECT_EQ(text.find("Empty"), std::string::npos);
  EXPECT_NE(text.find(boxed(25, "3 total files in 1 directories", 22)), std::string::npos);
  EXPECT_EQ(doc["new_days"], 3);
  EXPECT_EQ(doc["new_since"], "1995-03-04");
  EXPECT_TRUE(doc["sections"][0]["top_ten"].is_null());
  ASSERT_EQ(doc["sections"][0]["directories"].size(), 1u);
  EXPECT_EQ(doc["sections"][0]["directories"][0]["count"], 3);
  EXPECT_NE(page.find("<strong>New files since Saturday, March 4, 1995</strong>"), std::string::npos);
  EXPECT_EQ(page.find("STALE.ZIP"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text.find(c.name) != std::string::npos, c.listed);
    // The listing file must be filtered in the same way as its exports.
    EXPECT_EQ(r.listing().find(c.name) != std::string::npos, c.listed);
    EXPECT_EQ(page.find(c.name) != std::string::npos, c.listed);
    // Every entry is looked at, so the result does not depend on the order of files in the JSON.
    bool in_json = false;
    for (const auto& f : doc["sections"][0]["directories"][0]["files"]) in_json = in_json || f["name"] == c.name;
    EXPECT_EQ(in_json, c.listed);
  }
}

// No new file at all: every rendition says so with empty totals.
TEST(Exports, NewFilesListWithNothingNew) {
  const std::int64_t now = make_test_platform().clock->now;
  BoardPlan layout = export_board(now);
  // Replaces both files by one from January; Empty has none to begin with, so no directory is left
  // to show.
  layout.dirs[1].files = {file("OLD.ZIP", 100, "Old", kNewYear1995, "01/01/95")};
  ExportRun r(layout);
  // Seven days back from 7 March 1995 is 28 February, the day expected in the heading.
  r.settings.new_days = 7;
  r.run();
  const std::string text = r.exported(".txt");
  // The whole text is compared: after the heading comes the totals box at once, without any banner
  // or "No Files in Directory" line.
  EXPECT_EQ(text, heading_text(boxed(19, "New files since Tuesday, February 28, 1995", 16) + kEmptyBox) + "\n" +
                      kDoubleTop + boxed(25, "0 total files in 0 directories", 22) + kDoubleBottom + "\n");
  const nlohmann::json doc = nlohmann::json::parse(r.exported(".json"));
  EXPECT_TRUE(doc["sections"][0]["directories"].empty());
  EXPECT_EQ(doc["totals"]["files"], 0);
  // Directories are counted as searched even when nothing in them is shown: the uploads and Empty
  // make 2, and Sysop is not among them.
  EXPECT_EQ(r.state.total_dirs_listed, 0);
  EXPECT_EQ(r.state.total_dirs_searched, 2u);
}

// A listing that is stopped half way replaces no export: yesterday's stay,
// and no temporary file is left beside them.
TEST(Exports, StoppedListingLeavesThePreviousExports) {
  ExportRun r(export_board(make_test_platform().clock->now));
  write_text(r.scratch / "TEMP1" / "ALLFILES.html", "yesterday's page");
  int asked = 0;
  // The first three questions are answered with false, and the fourth and later ones with true, so
  // the listing is already under way when it stops. The lambda holds a reference to asked, which
  // must outlive the listing.
  r.test.platform->interrupted = [&asked] { return ++asked > 3; };
  // The steps are written out because run() asserts that every build succeeds and then finishes
  // the exports; here the build must fail.
  begin_listing_exports(r.platform(), r.settings, r.exports);
  const std::optional<ListingError> error =
      build_master_list(r.platform(), r.board, r.settings, r.state, "", &r.exports.renditions);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->interrupted);
  // Called in place of finish_listing_exports, which would put the half-made renditions in place.
  abandon_listing_exports(r.exports);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(r.scratch / "TEMP1")) names.push_back(entry.path().filename());
  // The listing file itself is absent as well, so an interrupted run leaves nothing of its own in
  // TEMP1.
  EXPECT_EQ(names, std::vector<std::string>{"ALLFILES.html"});
  EXPECT_EQ(r.exported(".html"), "yesterday's page");
}
