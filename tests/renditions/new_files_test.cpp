// The board's newest files as the walk keeps them: each directory's newest
// packed where it is formatted, then read on the walk's thread only as far
// as the set still takes them. What it keeps must be what sorting every new
// file of the board would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "renditions/new_files.h"
#include "renditions/packed_bytes.h"

namespace {

NewFile new_file(std::size_t area, std::size_t position, std::int64_t uploaded) {
  NewFile file;
  file.name = "F" + std::to_string(area) + "_" + std::to_string(position) + ".ZIP";
  file.description = "File " + std::to_string(position) + " of area " + std::to_string(area);
  if (position % 2 == 0) file.extended = {"First line", "Second line & more"};
  file.download_url = "https://files.example.org/A" + std::to_string(area) + "/" + file.name;
  file.num_bytes = static_cast<std::uint32_t>(1000 + position);
  file.uploaded = uploaded;
  file.area_name = "Area " + std::to_string(area);
  file.area_base_name = "A" + std::to_string(area);
  file.area_number = area;
  file.position = position;
  return file;
}

// Everything a reader of the feed or new.html sees of a file.
std::string shown(const NewFile& file) {
  std::string text = file.name + "|" + file.description + "|" + file.download_url + "|" +
                     std::to_string(file.num_bytes) + "|" + std::to_string(file.uploaded) + "|" + file.area_name +
                     "|" + file.area_base_name;
  for (const std::string& line : file.extended) text += "|" + line;
  return text;
}

}  // namespace

TEST(NewFiles, TheWalksHandOffKeepsWhatSortingEveryFileWould) {
  // Each area's files' upload times, in their places in the area.
  struct Case {
    const char* what;
    std::size_t limit;
    std::vector<std::vector<std::int64_t>> areas;
  } cases[] = {
      {"ties at the limit go by area, then place", 7, {{50, 50, 50, 50, 50}, {50, 50, 50, 50, 50}, {50, 50, 50}}},
      {"later areas newer: the oldest kept give way", 3, {{1, 2, 3}, {10, 20, 30}, {100, 5, 200, 300}}},
      {"an area with nothing the full set takes", 2, {{90, 80, 70}, {10, 20, 30}, {95, 60}}},
      {"one kept", 1, {{5, 9, 9}, {9, 1}, {8}}},
      {"room for all", 100, {{3, 1, 2}, {}, {7, 7}}},
      {"ties with the oldest kept at the edge", 4, {{40, 30, 30}, {30, 30, 30, 50}, {30, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<NewFile> every;
    NewFiles set;
    set.limit = c.limit;
    for (std::size_t area = 0; area < c.areas.size(); ++area) {
      std::vector<NewFile> files;
      for (std::size_t i = 0; i < c.areas[area].size(); ++i) files.push_back(new_file(area, i, c.areas[area][i]));
      every.insert(every.end(), files.begin(), files.end());
      // Where the directory is formatted: its newest, packed behind the bytes before them.
      const std::size_t found = keep_only_newest(files, c.limit);
      std::string bytes;
      put_text(bytes, "what went before");
      put_new_files(bytes, files);
      // On the walk's thread.
      Unpacker in{bytes};
      EXPECT_EQ(in.view(), "what went before");
      keep_packed_new_files(set, in, found);
    }
    std::sort(every.begin(), every.end(), newer_first);
    every.resize(std::min(every.size(), c.limit));
    std::vector<std::string> expected, kept;
    for (const NewFile& file : every) expected.push_back(shown(file));
    const std::size_t total = set.found;
    for (const NewFile& file : newest_first(std::move(set))) kept.push_back(shown(file));
    EXPECT_EQ(kept, expected);
    std::size_t files = 0;
    for (const auto& area : c.areas) files += area.size();
    EXPECT_EQ(total, files);
  }
}
