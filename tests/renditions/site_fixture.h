// A small board's web site built as the walk builds it: two sections, an
// area of 2,345 files (three pages), one of texts that try to break the
// page (markup, code page 437, a description with no space to wrap at),
// and an empty one.
#pragma once

#include <string>
#include <vector>

#include "rendition_fixture.h"
#include "renditions/site_writer.h"

namespace rendition_test {

// Describes a small board as sections of directories and builds its web site in the walk's order:
// begin the folder, start each section, pack and add its directories, then finish, which switches
// the new site in. Tests pass site_plan's result to build_site and read the pages behind the link.
// The page names and counts they expect follow from the order and number of the files planned
// here.
struct SiteSectionPlan {
  std::string title;
  std::vector<BoardDirPlan> dirs;
};

inline std::vector<SiteSectionPlan> site_plan(std::int64_t now) {
  const auto ago = [now](std::int64_t seconds) { return static_cast<std::uint32_t>(now - seconds); };
  BoardDirPlan games;
  games.dir_name = "Games & Fun";
  games.base_name = "GAMES";
  games.files.push_back(file_plan("DOOM.ZIP", "Doom shareware v1.9 - rip and tear", 2400000, ago(3600),
                                  "Episode one: Knee-Deep in the Dead\r\nid Software, 1993"));
  static const char* const kWords[] = {"arcade", "puzzle", "space", "chess", "racing", "adventure"};
  // With DOOM.ZIP this makes 2,345 files. Every sixth, from i = 1, is a puzzle, 391 in all, and
  // GAME1999 is one of them since 1999 % 6 = 1. Ages repeat every 90 files, and those with i % 90
  // below 30 are inside the 30 days.
  for (int i = 0; i < 2344; ++i) {
    const std::string n = std::to_string(i);
    games.files.push_back(file_plan("GAME" + n + ".ZIP", std::string("A ") + kWords[i % 6] + " game number " + n,
                                    static_cast<std::uint32_t>(10000 + i * 37), ago(86400 * (i % 90) + 60)));
  }
  BoardDirPlan utils;
  utils.dir_name = "Utilities <DOS>";
  utils.base_name = "UTILS";
  // The first two are recent enough for new.html, the last two are not. In CAFE.ARJ the letter e
  // after \x82 is written \x65, because a plain e would be read as one more hex digit of the
  // escape.
  utils.files = {
      file_plan("PKZ204G.EXE", "PKZip 2.04g, the archiver", 202574, ago(86400 * 2), "PKWARE Inc.\r\n"),
      file_plan("XSS.TXT", "<script>document.title='owned'</script> & \"quotes\"", 99, ago(86400 * 3)),
      file_plan("CAFE.ARJ", "Caf\x82 cr\x8Ame br\x96l\x82\x65 \xC4\xB3\xC4 \x9B\x9C", 4096, ago(86400 * 100),
                "\xC9\xCD\xCD\xCD\xBB\r\n\xBA ART \xBA\r\n\xC8\xCD\xCD\xCD\xBC"),
      file_plan("LONGDESC.TXT", std::string(58, 'W'), 12, ago(86400 * 200),
                "https://example.org/a/very/long/address/that/has/no/space/in/it/anywhere/at/all/index.html"),
  };
  BoardDirPlan empty;
  empty.dir_name = "Uploads awaiting the sysop";
  empty.base_name = "EMPTY";
  return {{"Games", {games}}, {"Tools & Text", {utils, empty}}};
}

// Builds the site from the plan into EXPORTDIR/NAME with SiteWriter. False
// with the writer's reason in *why.
inline bool build_site(Platform& platform, const std::string& export_dir, const std::string& name,
                       const std::vector<SiteSectionPlan>& plan, std::string_view url_base, std::string* why) {
  RenditionBoard board;
  board.system_name = "The File Cellar";
  board.system_phone = "919-555-1212";
  board.net_info = "WWIVnet @1234";
  board.listing_name = name;
  board.date_text = "Tuesday, March 7, 1995";
  board.url_base = url_base;
  board.made_at = platform.clock.now();
  SiteWriter site;
  if (!begin_site(platform, site, export_dir, name)) {
    *why = site.folder.why;
    return false;
  }
  const std::int64_t cutoff = new_files_cutoff(board.made_at, 0);
  // Counts on across the sections, empty directories included, and gives the pages their names:
  // area-0 and area-1 hold files, and area-2 is the empty one.
  std::size_t number = 0;
  for (const SiteSectionPlan& section : plan) {
    std::vector<SiteTopFile> top;
    if (number == 0) {
      top.push_back({"DOOM.ZIP", "Doom shareware v1.9 - rip and tear", 2400000, 4123});
      // The size is the one site_plan gives GAME7.ZIP, 10000 + 7 * 37. The angle brackets are
      // there for the index page to escape.
      top.push_back({"GAME7.ZIP", "A puzzle <game> number 7", 10259, 17});
    }
    start_site_section(site, section.title, top);
    for (const BoardDirPlan& dir : section.dirs) {
      // Must live until the directory is packed, since the files' views point into it.
      DecodedDirectory decoded;
      decode_directory(decoded, dir, url_base, cutoff);
      RenditionArea area{dir.dir_name, dir.base_name, number++, decoded.files.size(), 0};
      std::string packed;
      pack_site_directory(packed, platform, site.folder.dir, board, area, decoded.files, cutoff);
      add_site_directory(site, packed);
    }
  }
  // The loop above checks no result, so a run that failed part way shows here. *why is left as it
  // was when the switch succeeds.
  const bool switched = finish_site(site, board, 0);
  if (!switched) *why = site.folder.why;
  return switched;
}

}  // namespace rendition_test
