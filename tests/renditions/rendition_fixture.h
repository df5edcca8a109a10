// Files for the renditions' tests, made the way the walk makes them: each
// entry written as the board stores it (the board builder's NAME.DIR
// records), decoded, and taken as a rendition takes it.
#pragma once

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"
#include "renditions/listed_file.h"
#include "renditions/from_listed_file.h"
#include "support/shell_command.h"

namespace rendition_test {

struct DecodedDirectory {
  std::vector<std::uint8_t> dir_file;
  std::deque<ListedFile> listed;     // stable addresses: the files' views point into them
  std::deque<std::string> urls;
  std::vector<RenditionFile> files;
};

// The directory's files as the walk decodes them (every extended line
// listed), linked under url_base when one is given, marked new from
// new_since on (0: none), dated by their upload time.
inline void decode_directory(DecodedDirectory& out, const BoardDirPlan& dir, std::string_view url_base = {},
                             std::int64_t new_since = 0) {
  out.dir_file = build_dir_file(dir, 794575800);
  constexpr std::size_t kEntry = 144;
  for (std::size_t i = 0; i < dir.files.size(); ++i) {
    const BoardFilePlan& plan = dir.files[i];
    ListedFile& listed = out.listed.emplace_back();
    const std::optional<std::string_view> extended =
        plan.extended.empty() ? std::nullopt : std::optional<std::string_view>(plan.extended);
    decode_listed_file(listed, out.dir_file.data() + (i + 1) * kEntry, extended, 99);
    listed.on_disk = plan.on_disk;
    listed.is_new = new_since > 0 && plan.upload_time >= new_since;
    out.files.push_back(rendition_file_of(listed, url_base, dir.base_name, out.urls.emplace_back()));
  }
}

inline BoardFilePlan file_plan(std::string name, std::string description, std::uint32_t bytes,
                               std::uint32_t upload_time = 0, std::string extended = {}) {
  BoardFilePlan plan;
  plan.name = std::move(name);
  plan.description = std::move(description);
  plan.num_bytes = bytes;
  plan.upload_time = upload_time;
  plan.extended = std::move(extended);
  return plan;
}

// Debian's python3 (its packages hold the validators), not a python found first on PATH.
inline const char* kDebianPython = "/usr/bin/python3";
inline const std::string kScripts = std::string(PALIX_TESTS_DIR) + "/renditions/";

inline bool python_has(const std::string& module) {
  int status = -1;
  run_command(std::string(kDebianPython) + " -c 'import " + module + "' 2>/dev/null", &status);
  return status == 0;
}

}  // namespace rendition_test
