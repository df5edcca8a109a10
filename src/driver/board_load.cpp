// Loading what each later generation keeps apart from the 4.2x records.
#include "driver/board_load.h"

#include "board/node_use.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "board/wwiv5_board.h"
#include "screen/status_screen.h"
#include "settings/ini_reader.h"

namespace {

// CONFIG.OVR's record for the node, when the board still has the file;
// false when it has no whole record for the node.
bool read_config_ovr_temp_dir(Platform& platform, Board& board) {
  // The records stand in node order with node 1 at offset 0, so node 3 starts after two records.
  const std::int64_t offset = std::int64_t{board.instance_number - 1} * std::int64_t{config_ovr::kSize};
  std::string bytes;
  if (!read_file_range(platform, "CONFIG.OVR", offset, offset + config_ovr::kSize - 1, &bytes)) return false;
  // A file that ends inside the node's record is refused before board.instance is touched.
  if (bytes.size() < config_ovr::kSize) return false;
  // Replaces the whole instance record, not just its temp dir.
  board.instance = decode_instance_config(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

// WWIV.INI's TEMP_DIRECTORY in [WWIV] ("TEMP%n"), where 5.0-5.5 boards keep
// each node's temp dir; none when it has none.
std::optional<std::string> ini_temp_dir(Platform& platform, int instance_number) {
  IniTables tables;
  std::optional<std::string> value;
  if (ini_open_section(platform, tables, "WWIV.INI", "WWIV", nullptr) == 0) {
    // The value is copied out before ini_close, which runs whether or not the section was found.
    value = ini_get(tables, "TEMP_DIRECTORY", -1, nullptr);
  }
  ini_close(tables);
  // A blank value counts as no setting, so the caller keeps the temp dir it already has.
  if (!value || trim(*value).empty()) return std::nullopt;
  return with_trailing_separator(expand_node_number(*value, instance_number));
}

}  // namespace

// The order matters: the layout must be in the config before read_dirs_json asks it about
// conferences, and config.json must be read before data_dir can lead to the other two files.
std::optional<std::string> load_json_board(Platform& platform, Board& board, const BoardLayout& layout,
                                           std::vector<std::string>* withheld) {
  board.config = SystemConfig{};
  board.config.layout = layout;
  board.instance = InstanceConfig{};
  bool has_temp_dir = false;
  if (auto error = read_config_json(platform, board.instance_number, board.config, board.instance, &has_temp_dir)) {
    return error;
  }
  // Before 5.7 the node's temp dir is only in the CONFIG.OVR kept for old
  // tools; without either the listing would land in the main directory.
  if (!has_temp_dir && !read_config_ovr_temp_dir(platform, board)) {
    return "PALIX! no temp directory for instance " + std::to_string(board.instance_number) +
           " in config.json or CONFIG.OVR!";
  }
  // The result is ignored on purpose of the flow: a board without this table still loads, with its
  // archiver slots as they were.
  read_archiver_dat(platform, board.config.data_dir + "archiver.dat", board.config);
  return read_dirs_json(platform, board.config, board.dirs, SIZE_MAX, withheld);
}

std::optional<std::string> adopt_binary_layout(Platform& platform, Board& board, const BoardLayout& layout) {
  board.config.layout = layout;
  // A 4.2x board is complete already, and its directories stay exactly as they were read.
  if (layout.generation == BoardGeneration::wwiv42) return std::nullopt;
  SystemConfig& config = board.config;
  // File names are appended directly below, so the separators come first: "data" would otherwise
  // give "dataarchiver.dat".
  config.data_dir = with_trailing_separator(config.data_dir);
  config.log_dir = with_trailing_separator(config.log_dir);
  board.instance.temp_dir = with_trailing_separator(board.instance.temp_dir);
  if (layout.generation == BoardGeneration::wwiv43) {
    read_archiver_dat(platform, config.data_dir + "ARCHIVER.DAT", config);
    return std::nullopt;
  }
  read_archiver_dat(platform, config.data_dir + "archiver.dat", config);
  // WWIV.INI wins over the temp dir read earlier; without a setting there, that one stays.
  if (std::optional<std::string> temp = ini_temp_dir(platform, board.instance_number)) board.instance.temp_dir = *temp;
  // From 5.5 the areas' source of truth is data/dirs.json.
  if (file_exists(platform, config.data_dir + "dirs.json")) {
    config.layout.dirs_from_json = true;
    // Replaces the areas read before, since read_dirs_json empties the table first. An error here
    // is returned and there is no falling back to them.
    return read_dirs_json(platform, config, board.dirs);
  }
  return std::nullopt;
}

void announce_board(Platform& platform, const Board& board) {
  std::string line = describe_board(board.config.layout);
  write_sysop_log(platform, board.config, line);
  show_status(platform.screen, line);
}

namespace {

void show_and_log(Platform& platform, const Board& board, std::string line) {
  show_status(platform.screen, line);
  write_sysop_log(platform, board.config, line);
}

}  // namespace

std::optional<std::string> claim_node(Platform& platform, const Board& board) {
  // Without a node table there is nothing to check, and the temp dir is not made here either.
  if (!board.config.layout.instance_records) return std::nullopt;
  const NodeRecord record = read_node_record(platform, board.config, board.instance_number);
  const std::string& temp_dir = board.instance.temp_dir;
  // Checked before the directory is made, so a refused node leaves the disk unchanged.
  if (node_in_use(record)) {
    show_and_log(platform, board, describe_node_use(board.config, board.instance_number, record));
    show_and_log(platform, board, "Run PALIX as a node of its own (WWIV_INSTANCE beyond the board's).");
    return "PALIX! node " + std::to_string(board.instance_number) + "'s temp dir " + temp_dir +
           " is in use by the board!";
  }
  std::string why;
  // An empty temp dir, or a platform without this function, skips the step and the run goes on.
  if (!temp_dir.empty() && platform.files.make_directories && !platform.files.make_directories(temp_dir, &why)) {
    show_and_log(platform, board, "Making " + temp_dir + ": " + why);
    return "PALIX! temp dir " + temp_dir + " is missing and cannot be made!";
  }
  return std::nullopt;
}
