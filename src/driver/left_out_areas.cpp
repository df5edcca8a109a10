/*
 * Shows and logs which areas the listing leaves out because of access. The lines gathered in
 * state.unread_access come first, then the areas above the section's max_dsl that it would
 * otherwise cover. The conference table is loaded only when the section names particular
 * conferences.
 */
#include "driver/left_out_areas.h"

#include <algorithm>

#include "board/conferences.h"
#include "board/left_out_lines.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "screen/status_screen.h"

namespace {

// The log gets the whole line; the status line shows its first 70 characters.
void show_and_log(RunState& state, const std::string& line) {
  write_sysop_log(*state.platform, state.board.config, line);
  std::string shown = line;
  show_status(state.platform->screen, shown);
}

// The conferences of CONFS that the section lists, in the table.
std::vector<std::size_t> listed_conferences(const ConferenceTable& table, const ListSettings& settings) {
  std::vector<std::size_t> listed;
  for (char letter : settings.conf_letters) {
    for (std::size_t i = 0; i < table.records.size(); ++i) {
      const ConferenceRecord& record = table.records[i];
      // Unlike the area letters in dirs.json, these match in either case.
      if (record.letter == 0 || upper_ascii(record.letter) != upper_ascii(letter)) continue;
      // A conference that is itself closed to the section is dropped, so its areas are not
      // reported on its account.
      if (!record.withheld && record.access_level <= settings.max_dsl) listed.push_back(i);
    }
  }
  return listed;
}

}  // namespace

void report_left_out_areas(RunState& state) {
  for (const std::string& line : state.unread_access) show_and_log(state, line);

  const ListSettings& settings = state.settings;
  const bool all_areas = settings.conf_letters.empty() || settings.conf_letters[0] == '*';
  ConferenceTable conferences;
  std::vector<std::size_t> listed;
  if (!all_areas) {
    load_conferences(*state.platform, state.board.config, conferences);
    listed = listed_conferences(conferences, settings);
  }
  // The listing reads as many directories as the board allows.
  const std::vector<DirectoryRecord>& records = state.board.dirs.records;
  const std::size_t end = std::min<std::size_t>(records.size(), state.board.config.max_dirs);
  // A negative first_dir starts at area 0; one at or past the end reports nothing.
  for (std::size_t dir = settings.first_dir < 0 ? 0 : static_cast<std::size_t>(settings.first_dir); dir < end;
       ++dir) {
    const DirectoryRecord& record = records[dir];
    // A withheld area's dsl may be only the 255 cap, so it is not reported by level.
    if (record.withheld || record.dsl <= settings.max_dsl) continue;
    bool in_reach = all_areas;
    // One listed conference holding the area is enough.
    for (std::size_t index : listed) in_reach = in_reach || dir_in_conference(conferences, index, static_cast<int>(dir));
    if (in_reach) show_and_log(state, area_above_dsl_line(dir, record.dir_name, record.dsl, settings.max_dsl));
  }
  free_conferences(conferences);
}
