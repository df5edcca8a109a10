// The web page export opened in a real headless browser (Debian's
// chromium): the document it builds has one table per directory and the
// board's markup as text, and a screenshot of the demo board's page as a
// phone shows it is kept in the build directory (export-screenshot.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>

#include "driver_board.h"
#include "support/shell_command.h"

using namespace driver_test;
namespace fs = std::filesystem;

namespace {

// Runs the browser headless on the page with one more option; its standard output.
std::string run_browser(const std::string& chromium, const fs::path& profile, const fs::path& page,
                        const std::string& option, int* status) {
  std::string command = "timeout 120 " + shell_quote(chromium) +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" + shell_quote(profile.string());
  if (::geteuid() == 0) command += " --no-sandbox";  // the sandbox refuses to run as root
  command += " " + option + " " + shell_quote("file://" + page.string()) + " 2>/dev/null";
  return run_command(command, status);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ExportInBrowser, DomHasOneTablePerDirectoryAndTheMarkupAsText) {
  const std::string chromium = find_on_path("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (.ci/run installs it)";

  ScratchDir scratch;
  TestPlatform test = make_test_platform();
  test.clock->now = std::time(nullptr);  // the demo board's files are dated from today
  BoardPlan layout = demo_board();
  layout.log_day = test.clock->now;
  layout.ini_text += "\n[PALIX-5]\nFILENAME=WEBLIST\nARCNAME=WEBLIST\nUPLDDIR=TEXTCD\nEXTENDED=2\nEXPORTS=HTML\n";
  BoardFilePlan tricky;
  tricky.name = "TRICKY.ZIP";
  tricky.num_bytes = 4321;
  tricky.description = "Say \"hi\" & <b>bold</b> \xC4\xB3 caf\x82 \x03" "5red";
  tricky.extended = "<script>document.title='owned'</script>\r\nSecond line";
  tricky.upload_time = static_cast<std::uint32_t>(test.clock->now);
  tricky.upload_date = "03/07/95";
  layout.dirs[1].files.push_back(tricky);
  const fs::path root = scratch / "board";
  std::string error;
  ASSERT_TRUE(build_board(root, layout, &error)) << error;
  const RunResult run = run_palix(test, root, {"5"});
  ASSERT_EQ(run.status, 0);
  const fs::path page = root / "TEMP1" / "WEBLIST.html";
  ASSERT_TRUE(fs::exists(page));

  int status = -1;
  const std::string dom = run_browser(chromium, scratch / "profile-dom", page, "--dump-dom", &status);
  ASSERT_EQ(status, 0) << "the browser did not finish";
  const std::size_t listed = layout.dirs.size() - 1;  // all but the sysop's directory
  EXPECT_EQ(count_of(dom, "<table class=\"f\">"), listed);
  EXPECT_EQ(count_of(dom, "<table class=\"top\">"), 1u);
  EXPECT_EQ(count_of(dom, "<table"), listed + 1);
  // The caller's markup arrived as text: no script element, no bold element.
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("<b>"), std::string::npos);
  EXPECT_NE(dom.find("&lt;script&gt;document.title='owned'&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(dom.find("Say \"hi\" &amp; &lt;b&gt;bold&lt;/b&gt; ─│ café red"), std::string::npos);
  EXPECT_NE(dom.find("<title>The File Cellar - File Listing</title>"), std::string::npos);

  // The screenshot for the README, at a phone's width.
  const fs::path shot = fs::path(PALIX_BINARY).parent_path() / "export-screenshot.png";
  fs::remove(shot);
  run_browser(chromium, scratch / "profile-shot", page, "--window-size=412,1800 --screenshot=" + shell_quote(shot.string()),
              &status);
  ASSERT_TRUE(fs::exists(shot));
  const std::vector<std::uint8_t> png = read_bytes(shot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}
