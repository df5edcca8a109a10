// Reading the JSON files of a WWIV 5.x board and the archiver table of
// 4.3x and 5.x boards into the board's records.
#include "board/wwiv5_board.h"

#include <algorithm>
#include <limits>

#include "board/access_rule.h"
#include "board/json_file.h"
#include "board/left_out_lines.h"
#include "board/record_io.h"
#include "board/shared_file.h"

namespace {

using nlohmann::json;

// Higher than the 255 a record's dsl can hold, so an area that ends up with it is withheld. It
// loses to a readable conference in std::min and wins over one in std::max.
constexpr int kNoAccess = std::numeric_limits<int>::max();
constexpr std::size_t kMaxConferences = 26;
constexpr std::size_t kMaxConferenceName = 60;

std::string dirs_json_path(const SystemConfig& config) { return config.data_dir + "dirs.json"; }
std::string conference_json_path(const SystemConfig& config) { return config.data_dir + "conference.json"; }

std::string cut(std::string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

// One file conference of conference.json, its expression as a level.
struct JsonConference {
  char key = 0;
  std::string name;
  // Kept beside the decoded level so that a line about an unreadable conference can quote it.
  std::string expression;
  AccessLevel access;
};

// A document without conf.dirs, or with something other than a list there, gives no conferences
// and no error.
std::vector<JsonConference> conferences_of(const json& document) {
  std::vector<JsonConference> found;
  const json* conf = json_member(document, "conf");
  const json* dirs = conf != nullptr ? json_member(*conf, "dirs") : nullptr;
  if (dirs == nullptr || !dirs->is_array()) return found;
  for (const json& item : *dirs) {
    const std::string key = json_string(item, "key");
    // Areas refer to a conference by its key, so an item without one could not be reached. Of a
    // longer key only the first character counts: "AB" is taken as A.
    if (key.empty()) continue;
    JsonConference c;
    c.key = key[0];
    c.name = json_text(item, "conf_name");
    c.expression = json_string(item, "acs");
    c.access = access_level_of(c.expression);
    found.push_back(std::move(c));
  }
  return found;
}

// Case matters here, and the first of two conferences with the same key wins. The pointer leads
// into the caller's vector, so it holds only while that vector is unchanged.
const JsonConference* conference_with_key(const std::vector<JsonConference>& conferences, char key) {
  for (const JsonConference& c : conferences) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

// The most open of the area's conferences: a caller reaches the area
// through any of them. An area in no known conference keeps its own level.
int conference_level(const std::vector<JsonConference>& conferences, const std::string& letters) {
  // -1 means that no letter has matched yet. It is also the answer when none does, which the
  // caller must tell apart from a real level.
  int level = -1;
  for (char letter : letters) {
    const JsonConference* c = conference_with_key(conferences, letter);
    if (c == nullptr) continue;
    // An unreadable conference opens nothing but does not close the others. Letters "AB" with
    // levels 50 and 20 give 20; if A is unreadable the answer is still 20, and with A alone it is
    // kNoAccess.
    const int own = c->access.readable ? c->access.level : kNoAccess;
    level = level < 0 ? own : std::min(level, own);
  }
  return level;
}

}  // namespace

// Node 3 turns "e/%n/temp" into "e/3/temp". A '%' at the end or before another character is copied
// as it stands, and a format without %n gives the same directory for each node.
std::string expand_node_number(const std::string& format, int instance_number) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'n' || format[i + 1] == 'N')) {
      out += std::to_string(instance_number);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Nothing in config or instance changes until the file has parsed and its "config" object is
// found. A missing temp or batch format leaves the caller's directory in place.
std::optional<std::string> read_config_json(Platform& platform, int instance_number, SystemConfig& config,
                                            InstanceConfig& instance, bool* has_temp_dir) {
  const JsonRead read = read_json_file(platform, kConfigJson);
  if (!read.value) return read.error;
  const json* body = json_member(*read.value, "config");
  if (body == nullptr || !body->is_object()) {
    return std::string("PALIX! could not read ") + kConfigJson + ": it has no \"config\" object!";
  }
  config.data_dir = with_trailing_separator(json_string(*body, "datadir", "data"));
  config.log_dir = with_trailing_separator(json_string(*body, "gfilesdir", "gfiles"));
  config.system_name = json_text(*body, "systemname");
  config.system_phone = json_text(*body, "systemphone");
  config.sysop_name = json_text(*body, "sysopname");
  // Limited before it is narrowed: 70000 becomes 65535, where the cast alone would wrap it to
  // 4464.
  config.max_dirs = static_cast<std::uint16_t>(std::clamp<std::int64_t>(json_number(*body, "max_dirs"), 0, 65535));
  const std::string temp_format = json_string(*body, "tempdir_format");
  if (has_temp_dir) *has_temp_dir = !temp_format.empty();
  if (!temp_format.empty()) instance.temp_dir = with_trailing_separator(expand_node_number(temp_format, instance_number));
  const std::string batch_format = json_string(*body, "batchdir_format");
  if (!batch_format.empty()) instance.batch_dir = with_trailing_separator(expand_node_number(batch_format, instance_number));
  return std::nullopt;
}

std::optional<std::string> read_dirs_json(Platform& platform, const SystemConfig& config, DirectoryTable& table,
                                          std::size_t max_records, std::vector<std::string>* withheld_lines) {
  // Emptied before the first read, and filled only after the last one that can fail, so an error
  // leaves an empty table, not the previous one.
  table.records.clear();
  const std::string path = dirs_json_path(config);
  const JsonRead read = read_json_file(platform, path);
  if (!read.value) return read.error;
  const json* dirs = json_member(*read.value, "dirs");
  if (dirs == nullptr || !dirs->is_array()) return "PALIX! could not read " + path + ": it has no \"dirs\" list!";
  // Version 0 (5.5) still carries a download security level; from version 1
  // on the level is the access expression, and the dsl the board may still
  // write beside it means nothing.
  const bool has_levels = json_number(*read.value, "version", 1) == 0;

  // Stays empty for version 0, or when the layout does not use conference.json. conference_level
  // then answers -1 and the conferences have no say.
  std::vector<JsonConference> conferences;
  if (!has_levels && config.layout.conferences_from_json) {
    const JsonRead conf = read_json_file(platform, conference_json_path(config));
    // Conferences can keep areas out: without them an area would be let in
    // on its own expression alone. Only a board without the file has none.
    if (!conf.value && conf.open_error != FsError::not_found) return conf.error;
    if (conf.value) conferences = conferences_of(*conf.value);
    if (withheld_lines) {
      for (const JsonConference& c : conferences) {
        // Named here, once per conference, because the areas below that use it would otherwise
        // each repeat it.
        if (!c.access.readable) withheld_lines->push_back(conference_unread_line(c.key, c.name, c.expression));
      }
    }
  }
  for (const json& item : *dirs) {
    // Each item up to the limit gets a record, withheld or not, so a record's index is the item's
    // position in the list. read_conference_json numbers the areas by the same positions; skipping
    // an item here would shift them.
    if (table.records.size() >= max_records) break;
    DirectoryRecord record;
    record.dir_name = json_text(item, "name");
    record.base_name = json_string(item, "filename");
    record.path = with_trailing_separator(json_string(item, "path"));
    record.mask = static_cast<std::uint16_t>(json_number(item, "mask"));
    if (has_levels) {
      // 300 becomes 255, not the 44 the cast alone would leave.
      record.dsl = static_cast<std::uint8_t>(std::clamp<std::int64_t>(json_number(item, "dsl"), 0, 255));
    } else {
      const std::string expression = json_string(item, "acs");
      const AccessLevel own = access_level_of(expression);
      int level = own.readable ? own.level : kNoAccess;
      const int through = conference_level(conferences, json_string(item, "conf"));
      // A caller must pass the area's own expression and one of its conferences, so the higher
      // level counts. An area at 20 in conferences at 50 and 100 is reached through the 50 and
      // ends at 50.
      if (through >= 0) level = std::max(level, through);
      // Decided on the full level, before the next line caps it. Without the cap 256 would be
      // stored as 0, the most open level.
      record.withheld = level > 255;
      record.dsl = static_cast<std::uint8_t>(std::min(level, 255));
      if (!own.readable && withheld_lines) {
        // The record is not yet in the table, so the table's size is the number this area is about
        // to get.
        withheld_lines->push_back(area_unread_line(table.records.size(), record.dir_name, expression));
      }
    }
    table.records.push_back(std::move(record));
  }
  return std::nullopt;
}

FsError read_conference_json(Platform& platform, const SystemConfig& config, ConferenceTable& table) {
  free_conferences(table);
  const JsonRead conf = read_json_file(platform, conference_json_path(config));
  // Only a file that is not there counts as ok; any other failure hands its error on, with the
  // table already empty.
  if (!conf.value) return !conf.found && conf.open_error == FsError::not_found ? FsError::ok : conf.open_error;
  const JsonRead dirs_read = read_json_file(platform, dirs_json_path(config));
  // Without the areas no conference holds any: that is no table either.
  if (!dirs_read.value) return dirs_read.open_error;
  const json* dirs = json_member(*dirs_read.value, "dirs");
  for (const JsonConference& c : conferences_of(*conf.value)) {
    // Withheld conferences take up places too, so the limit is reached by their number in the
    // file, not by the usable ones.
    if (table.records.size() >= kMaxConferences) break;
    ConferenceRecord record;
    record.letter = c.key;
    record.name = cut(c.name, kMaxConferenceName);
    record.withheld = !c.access.readable || c.access.level > 255;
    // An unreadable conference gets level 0, which alone would look open to everyone. Callers must
    // therefore check withheld before they compare levels.
    record.access_level = c.access.readable ? c.access.level : 0;
    if (dirs != nullptr && dirs->is_array()) {
      // Counts each item, whether or not it is in the conference, so the number stored is the
      // area's index in the directory table.
      std::uint16_t number = 0;
      for (const json& item : *dirs) {
        if (json_string(item, "conf").find(c.key) != std::string::npos) record.dir_numbers.push_back(number);
        // Stops before the 16-bit counter wraps, which would store the item after 65535 as area 0.
        if (number == 65535) break;
        ++number;
      }
    }
    table.records.push_back(std::move(record));
  }
  return FsError::ok;
}

bool decode_archiver_dat(const std::uint8_t* bytes, std::size_t length, SystemConfig& config) {
  using namespace archiver_dat;
  // Only whole records count, and no more than there are slots. A file of two records and 100
  // bytes fills two slots; the later slots keep what they held.
  const std::size_t records = std::min(length / kSize, config.archivers.size());
  if (bytes == nullptr || records == 0) return false;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint8_t* p = bytes + i * kSize;
    ArchiverDefinition& a = config.archivers[i];
    a.extension = read_text_field(p + kExtension, kExtensionSize);
    a.add_command = read_text_field(p + kAddCommand, kCommandSize);
    a.extract_command = read_text_field(p + kExtractCommand, kCommandSize);
    a.third_command = read_text_field(p + kListCommand, kCommandSize);
  }
  return true;
}

bool read_archiver_dat(Platform& platform, const std::string& path, SystemConfig& config) {
  std::string bytes;
  // The range given below includes its last byte, hence the minus one: fifteen records of 336
  // bytes are 5040 bytes, read as 0 to 5039. The decoder goes by the number of bytes received, not
  // by this wish.
  const std::int64_t wanted = static_cast<std::int64_t>(archiver_dat::kSize * config.archivers.size());
  if (!read_file_range(platform, path, 0, wanted - 1, &bytes)) return false;
  return decode_archiver_dat(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), config);
}
