// The web site of a small board: every page valid HTML5 (html5lib), every
// link of the site resolving to a file of it, the board's texts escaped,
// areas split into pages, and the site switched in whole or not at all
// (and the folders of runs that crashed cleared away).
#include <gtest/gtest.h>

#include <filesystem>

#include "site_fixture.h"
#include "support/test_platform.h"

using namespace rendition_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Site, PagesAreValidHtml5AndEveryLinkResolves) {
  if (!python_has("html5lib")) GTEST_SKIP() << "python3-html5lib is not installed (scripts/packages.sh lists it)";
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const std::string export_dir = (scratch / "export").string() + "/";
  fs::create_directory(export_dir);
  std::string why;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "https://bbs.example.org/files/",
                         &why))
      << why;
  const fs::path site = fs::path(export_dir) / "CELLAR";
  ASSERT_TRUE(fs::is_symlink(site));
  EXPECT_EQ(names_in(site), (std::vector<std::string>{"area-0-p2.html", "area-0-p3.html", "area-0.html",
                                                       "area-1.html", "area-2.html", "index.html", "new.html",
                                                       "search-index.js", "style.css"}));
  int status = -1;
  const std::string report = run_command(std::string(kDebianPython) + " " + kScripts + "check_site.py " + site.string(), &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("7 pages"), std::string::npos) << report;

  // The pages split at 1,000 files, with links between them.
  const std::string third = read_text(site / "area-0-p3.html");
  EXPECT_EQ(count_of(third, "<tr id=\"f"), 345u);
  EXPECT_NE(third.find("<tr id=\"f2000\">"), std::string::npos);
  EXPECT_NE(third.find("href=\"area-0-p2.html\">&larr; Previous"), std::string::npos);
  // The board's markup arrives as text, everywhere it is shown.
  const std::string utils = read_text(site / "area-1.html");
  EXPECT_EQ(utils.find("<script>document"), std::string::npos);
  EXPECT_NE(utils.find("&lt;script&gt;document.title=&#39;owned&#39;&lt;/script&gt; &amp; &quot;quotes&quot;"),
            std::string::npos);
  EXPECT_NE(utils.find("Café crème brûlée ─│─ ¢£"), std::string::npos);
  EXPECT_NE(utils.find("<h1>Utilities &lt;DOS&gt;</h1>"), std::string::npos);
  EXPECT_NE(utils.find("href=\"https://bbs.example.org/files/UTILS/PKZ204G.EXE\""), std::string::npos);
  const std::string search = read_text(site / "search-index.js");
  EXPECT_EQ(search.find("</script"), std::string::npos);
  EXPECT_NE(search.find("[\"Utilities \\u003cDOS>\",\"area-1\",[\"PKZ204G.EXE\",\"PKZip 2.04g, the archiver\""),
            std::string::npos);
  // The index: both sections, the areas with their counts, the top ten, the totals.
  const std::string index = read_text(site / "index.html");
  EXPECT_NE(index.find("<h2>Tools &amp; Text</h2>"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"area-0.html\">Games &amp; Fun</a></td><td class=\"num\">2,345</td>"),
            std::string::npos);
  EXPECT_NE(index.find("A puzzle &lt;game&gt; number 7"), std::string::npos);
  EXPECT_NE(index.find("<b>2,349</b> files"), std::string::npos);
  EXPECT_NE(index.find("<section id=\"search\" hidden>"), std::string::npos);
  // new.html: the files of the last 30 days, newest first.
  const std::string fresh = read_text(site / "new.html");
  EXPECT_LT(fresh.find(">DOOM.ZIP</a>"), fresh.find(">PKZ204G.EXE</a>"));
  EXPECT_EQ(fresh.find("CAFE.ARJ"), std::string::npos);
}

TEST(Site, IsSwitchedInWholeAndTheOldOneRemoved) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const std::string export_dir = (scratch / "export").string() + "/";
  fs::create_directory(export_dir);
  const fs::path link = fs::path(export_dir) / "CELLAR";
  std::string why;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  const fs::path first = fs::read_symlink(link);
  EXPECT_EQ(first, "CELLAR.19950307-113000/");

  // A second run in the same second builds beside the one served.
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  EXPECT_EQ(fs::read_symlink(link), "CELLAR.19950307-113000-2/");
  test.clock->now += 3600;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  EXPECT_EQ(fs::read_symlink(link), "CELLAR.19950307-123000/");
  EXPECT_EQ(names_in(export_dir), (std::vector<std::string>{"CELLAR", "CELLAR.19950307-123000"}));
  EXPECT_TRUE(fs::exists(link / "index.html"));

  // A run that crashed left its folder: the next run removes it, and only
  // it. A run still building its own (it holds the folder's lock), the
  // sysop's folders and a link of that pattern stay, and so does the folder
  // the link leads to.
  fs::create_directories(fs::path(export_dir) / "CELLAR.19950307-120000" / "sub");
  write_text(fs::path(export_dir) / "CELLAR.19950307-120000" / "sub" / "area-0.html", "half");
  fs::create_directory(fs::path(export_dir) / "CELLAR.19950307-120000-2");
  fs::create_directory(fs::path(export_dir) / "CELLAR.19950307-121500");
  const FsOpenResult building = test.platform->files.lock_directory(export_dir + "CELLAR.19950307-121500/");
  ASSERT_GE(building.fd, 0);
  for (const char* kept : {"CELLAR.old", "CELLAR.19950307-1200", "CELLAR.19950307-120000x", "CELLARS.19950307-120000"}) {
    fs::create_directory(fs::path(export_dir) / kept);
  }
  fs::create_directory(scratch / "elsewhere");
  write_text(scratch / "elsewhere" / "precious", "kept");
  fs::create_directory_symlink(scratch / "elsewhere", fs::path(export_dir) / "CELLAR.19950307-110000");
  test.clock->now += 60;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  test.platform->files.close(building.fd);
  EXPECT_EQ(names_in(export_dir),
            (std::vector<std::string>{"CELLAR", "CELLAR.19950307-110000", "CELLAR.19950307-1200",
                                      "CELLAR.19950307-120000x", "CELLAR.19950307-121500", "CELLAR.19950307-123100",
                                      "CELLAR.old", "CELLARS.19950307-120000"}));
  EXPECT_EQ(read_text(scratch / "elsewhere" / "precious"), "kept");
}

// Two nodes exporting to one folder in the same second: the folder the
// other is building (it holds its lock) is left to it, and this run builds
// under the next name; nothing of the other's is cleared or written over.
TEST(Site, ARunBuildingInTheSameSecondKeepsItsFolder) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const std::string export_dir = (scratch / "export").string() + "/";
  const fs::path theirs = fs::path(export_dir) / "CELLAR.19950307-113000";
  fs::create_directories(theirs);
  write_text(theirs / "area-0.html", "the other node's page");
  const FsOpenResult building = test.platform->files.lock_directory(export_dir + "CELLAR.19950307-113000/");
  ASSERT_GE(building.fd, 0);
  std::string why;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  test.platform->files.close(building.fd);
  EXPECT_EQ(fs::read_symlink(fs::path(export_dir) / "CELLAR"), "CELLAR.19950307-113000-2/");
  EXPECT_TRUE(read_text(theirs / "area-0.html") == "the other node's page") << "the other node's page was written over";
  EXPECT_FALSE(fs::exists(theirs / "index.html"));
}

TEST(Site, ThatCannotBeWrittenLeavesTheOldOneAndSaysWhy) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const std::string export_dir = (scratch / "export").string() + "/";
  fs::create_directory(export_dir);
  const fs::path link = fs::path(export_dir) / "CELLAR";
  std::string why;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  const std::string old_index = read_text(link / "index.html");

  // The disk fills up part way through the next site.
  test.clock->now += 60;
  FileSystem& files = test.platform->files;
  const auto real_write = files.write;
  const auto real_write_pieces = files.write_pieces;
  files.write_pieces = nullptr;
  int writes = 0;
  files.write = [&](int fd, const void* buffer, std::size_t count) -> long {
    if (++writes > 3) {
      errno = ENOSPC;
      return -1;
    }
    return real_write(fd, buffer, count);
  };
  EXPECT_FALSE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why));
  EXPECT_NE(why.find("could not be written: "), std::string::npos) << why;
  files.write = real_write;
  files.write_pieces = real_write_pieces;
  EXPECT_EQ(fs::read_symlink(link), "CELLAR.19950307-113000/");
  EXPECT_EQ(read_text(link / "index.html"), old_index);
  EXPECT_EQ(names_in(export_dir), (std::vector<std::string>{"CELLAR", "CELLAR.19950307-113000"}));

  // A directory of the sysop's own in the site's place is never replaced.
  const std::string other_dir = (scratch / "other").string() + "/";
  fs::create_directories(fs::path(other_dir) / "SITE");
  write_text(fs::path(other_dir) / "SITE" / "mine.html", "kept");
  EXPECT_FALSE(build_site(*test.platform, other_dir, "SITE", site_plan(test.clock->now), "", &why));
  EXPECT_NE(why.find("is not a link to the folder this program keeps"), std::string::npos) << why;
  EXPECT_EQ(read_text(fs::path(other_dir) / "SITE" / "mine.html"), "kept");
  EXPECT_EQ(names_in(other_dir), (std::vector<std::string>{"SITE"}));
}

// The folder switched out is another run's once that run holds it (a node
// building again under the same second's name): it is left to that run.
TEST(Site, TheFolderSwitchedOutIsLeftToARunThatHoldsIt) {
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const std::string export_dir = (scratch / "export").string() + "/";
  fs::create_directory(export_dir);
  std::string why;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  const fs::path first = fs::path(export_dir) / "CELLAR.19950307-113000";
  test.clock->now += 60;
  SwitchedFolder next;
  ASSERT_TRUE(begin_folder(*test.platform, next, export_dir, "CELLAR"));
  ASSERT_TRUE(write_folder_file(next, "style.css", "body {}\n"));
  // Another node takes the first folder to build in it again.
  const FsOpenResult building = test.platform->files.lock_directory(export_dir + "CELLAR.19950307-113000/");
  ASSERT_GE(building.fd, 0);
  ASSERT_TRUE(switch_folder(next));
  test.platform->files.close(building.fd);
  EXPECT_EQ(fs::read_symlink(fs::path(export_dir) / "CELLAR"), "CELLAR.19950307-113100/");
  EXPECT_TRUE(fs::exists(first / "index.html")) << "the other run's folder was removed";

  // Once nobody holds it, the next switch removes it.
  test.clock->now += 60;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now), "", &why)) << why;
  EXPECT_FALSE(fs::exists(first));
}
