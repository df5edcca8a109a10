// The web site in Debian's headless Chromium at a desktop's and a phone's
// width: no page scrolls sideways at 390 pixels, the search box narrows the
// list as a reader types, and the page has no box without scripts. The
// screenshots are kept in the build directory (site-*.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "site_fixture.h"
#include "support/shell_command.h"
#include "support/test_platform.h"

using namespace rendition_test;
namespace fs = std::filesystem;


TEST(SiteInBrowser, FitsAPhoneAndTheSearchNarrowsAsTheReaderTypes) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (.ci/run installs it)";
  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  const std::string export_dir = (scratch / "export").string() + "/";
  fs::create_directory(export_dir);
  std::string why;
  ASSERT_TRUE(build_site(*test.platform, export_dir, "CELLAR", site_plan(test.clock->now),
                         "https://bbs.example.org/files/", &why))
      << why;
  const fs::path shots = fs::path(PALIX_BINARY).parent_path();
  const std::vector<std::string> pages = {"index.html", "area-0.html", "area-0-p3.html", "area-1.html", "area-2.html",
                                          "new.html"};
  std::string command = "printf 'zip\\n puzzle\\n 1999\\nnothing-like-this\\n' | timeout 300 " + std::string(kDebianPython) +
                        " " + kScripts + "check_in_browser.py " + shell_quote(chromium) + " " +
                        shell_quote((fs::path(export_dir) / "CELLAR").string()) + " " + shell_quote(shots.string()) + " " +
                        shell_quote((scratch / "profile").string());
  for (const std::string& page : pages) command += " " + page;
  int status = -1;
  const std::string out = run_command(command, &status);
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json found = nlohmann::json::parse(out);

  ASSERT_EQ(found["pages"].size(), 2 * pages.size());
  for (const auto& page : found["pages"]) {
    SCOPED_TRACE(page.dump());
    EXPECT_TRUE(fs::exists(page["screenshot"].get<std::string>()));
    EXPECT_LE(page["scroll_width"].get<int>(), page["inner_width"].get<int>()) << "the page scrolls sideways";
    EXPECT_EQ(page["inner_width"].get<int>(), page["width"].get<int>());
  }

  const auto& search = found["search"];
  EXPECT_TRUE(search["box_shown"].get<bool>());
  const auto& steps = search["steps"];
  ASSERT_EQ(steps.size(), 4u);
  // "zip" matches the games and PKZip; the first 100 are shown.
  EXPECT_EQ(steps[0]["results"], 100);
  EXPECT_EQ(steps[0]["count"], "2,346 files match; the first 100 are shown.");
  // "zip puzzle": a sixth of the games; "zip puzzle 1999": one of them.
  EXPECT_EQ(steps[1]["count"], "391 files match; the first 100 are shown.");
  EXPECT_EQ(steps[2]["results"], 1);
  EXPECT_EQ(steps[2]["count"], "1 file matches.");
  EXPECT_EQ(steps[3]["results"], 0);
  EXPECT_EQ(steps[3]["count"], "No file matches.");
  // Without scripts: no box, and the areas are all there.
  EXPECT_FALSE(search["box_shown_without_script"].get<bool>());
  EXPECT_EQ(search["areas_without_script"], 3);
}
