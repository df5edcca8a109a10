#include "driver/startup.h"

#include <vector>

#include "board/board_format.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "driver/board_load.h"
#include "driver/command_line.h"
#include "driver/fatal_error.h"
#include "driver/finish.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

// Reads up to `count` bytes, going on after short reads; the bytes read (0 on error).
std::size_t read_up_to(Platform& platform, Handle handle, std::vector<std::uint8_t>& block,
                       std::size_t count) {
  block.assign(count, 0);
  std::size_t done = 0;
  while (done < count) {
    const long n = read_handle(platform, handle, block.data() + done, count - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The lengths of CONFIG.DAT that the board versions PALIX reads write.
bool config_dat_length_known(std::int64_t length) {
  return length == static_cast<std::int64_t>(config_dat::kSize) || length == 6228;
}

// A CONFIG.DAT of a length no known board writes is reported as STATUS.DAT's
// is, and shown too: what follows from a cut file (no data directory, no
// directories) would otherwise be all the sysop learns.
void check_config_dat_length(Platform& platform, const SystemConfig& config, Handle handle) {
  const std::int64_t length = handle_length(platform, handle);
  if (config_dat_length_known(length)) return;
  const auto expected = static_cast<std::int64_t>(config_dat::kSize);
  std::string line = std::string("CONFIG.DAT") + (length < expected ? " shorter" : " longer") + " than stock (" +
                     std::to_string(length) + (length < expected ? "<" : ">") + std::to_string(expected) +
                     ")... continuing.";
  show_error(platform.screen, line);
  write_sysop_log(platform, config, line);
}

// The node's record must be in CONFIG.OVR: without it the temporary
// directory is empty and the listing would land in the main directory.
std::optional<std::string> check_instance_record(Platform& platform, Handle handle, int instance_number) {
  const std::int64_t end = std::int64_t{instance_number} * std::int64_t{config_ovr::kSize};
  if (handle_length(platform, handle) >= end) return std::nullopt;
  return "PALIX! CONFIG.OVR holds no record for instance " + std::to_string(instance_number) + "!";
}

// A board whose configuration leaves nothing to list is an error, not an
// empty listing.
std::optional<std::string> check_listable(const Board& board, const std::string& dirs_path) {
  if (board.config.max_dirs == 0) {
    const bool json = board.config.layout.generation == BoardGeneration::wwiv5_json;
    return std::string("PALIX! ") + (json ? "config.json" : "CONFIG.DAT") + " allows no file directories (max_dirs 0)!";
  }
  if (board.dirs.num_dirs() == 0) return "PALIX! " + dirs_path + " holds no file directory!";
  return std::nullopt;
}

// A board directory on a drive that PALIX_DRIVES does not map can never be
// opened; saying which drive is missing beats a bare "could not find".
void check_translates(Platform& platform, const std::string& board_path) {
  if (board_path.empty()) return;
  std::string host_path;
  std::string error;
  if (platform.files.translate(board_path, &host_path, &error)) return;
  show_error(platform.screen, error);
}

// The data, log and temp directories, however the board's generation named them.
void check_board_dirs_translate(Platform& platform, const Board& board) {
  check_translates(platform, board.config.data_dir);
  check_translates(platform, board.config.log_dir);
  check_translates(platform, board.instance.temp_dir);
}

void load_config_dat(Platform& platform, Handle handle, Board& board) {
  std::vector<std::uint8_t> block;
  const std::size_t n = read_up_to(platform, handle, block, config_dat::kSize);
  board.config = decode_system_config(block.data(), n);
}

void load_config_ovr(Platform& platform, Handle handle, Board& board) {
  const std::int64_t offset = std::int64_t{board.instance_number - 1} * std::int64_t{config_ovr::kSize};
  std::size_t n = 0;
  std::vector<std::uint8_t> block;
  if (seek_handle(platform, handle, offset, kSeekStart) == offset) {
    n = read_up_to(platform, handle, block, config_ovr::kSize);
  }
  board.instance = decode_instance_config(block.data(), n);
}

// Every record, however many: a table of more than 464 directories
// (65,536 bytes and up) is loaded like any other. The file's identity,
// taken first, lets a master list use this table while the file keeps it.
void load_dirs_dat(Platform& platform, Handle handle, Board& board) {
  board.dirs = {};
  board.dirs_file.reset();
  const std::int64_t length = handle_length(platform, handle);
  if (length <= 0 || !size_fits_or_report(platform, static_cast<std::uint64_t>(length))) return;
  FileIdentity identity;
  const bool identity_known = platform.files.handle_identity && platform.files.handle_identity(handle, &identity);
  const std::int64_t read_started = platform.clock.now();
  const bool read_whole = read_directory_records(platform, handle, SIZE_MAX, board.dirs);
  if (read_whole && identity_known && identity_is_settled(identity, read_started)) board.dirs_file = identity;
}

void load_status_dat(Platform& platform, const std::string& path, Handle handle, Board& board) {
  const int differs = check_stock_size(platform, board.config, path, handle, status_dat::kSize);
  std::vector<std::uint8_t> block;
  const std::size_t n = read_up_to(platform, handle, block, status_dat::kSize);
  board.status = decode_system_status(block.data(), n);
  board.status_writable = differs == 0;
}

}  // namespace

void begin_run(RunState& state) {
  Platform& platform = *state.platform;
  state.listing = ListingState{};
  // The threads start while the board is read: most runs list it.
  if (platform.listing_workers > 0) {
    start_directory_workers(state.workers, platform.listing_workers);
    state.listing.workers = &state.workers;
  }
  save_screen(platform.screen, state.saved_screen);
  draw_title_band(platform.screen);
  state.start_dir = get_current_dir(platform, true);
}

int read_instance_number(Platform& platform) {
  const std::optional<std::string> text = platform.getenv("WWIV_INSTANCE");
  if (!text) return 1;
  const int number = read_dos_number(*text);
  if (number >= 1 && number <= 999) return number;
  std::string message = "WWIV_INSTANCE can only be 1..999!";
  show_error(platform.screen, message);
  return 1;
}

std::optional<int> load_board(RunState& state) {
  Platform& platform = *state.platform;
  Board& board = state.board;
  auto interrupted = [&platform] { return platform.interrupted && platform.interrupted(); };

  board.instance_number = read_instance_number(platform);
  if (interrupted()) return exit_interrupted(state);

  // Which generation wrote the board decides which files hold its records.
  const std::optional<BoardLayout> layout = detect_board_layout(platform);
  std::vector<std::string> withheld;
  FsError why = FsError::ok;
  Handle handle = kNoHandle;
  if (layout && layout->generation == BoardGeneration::wwiv5_json) {
    if (std::optional<std::string> error = load_json_board(platform, board, *layout, &withheld)) {
      return interrupted() ? exit_interrupted(state) : exit_with_error(state, *error);
    }
    check_board_dirs_translate(platform, board);
    const std::string dirs_path = board.config.data_dir + "dirs.json";
    if (std::optional<std::string> empty = check_listable(board, dirs_path)) return exit_with_error(state, *empty);
  } else {
    handle = open_shared(platform, "CONFIG.DAT", kOpenReadOnly | kOpenBinary, &why);
    if (handle < 0) return exit_with_error(state, open_failure_message("CONFIG.DAT", why));
    load_config_dat(platform, handle, board);
    check_config_dat_length(platform, board.config, handle);
    close_handle(platform, handle);
    if (interrupted()) return exit_interrupted(state);

    handle = open_shared(platform, "CONFIG.OVR", kOpenReadOnly | kOpenBinary, &why);
    if (handle < 0) return exit_with_error(state, open_failure_message("CONFIG.OVR", why));
    std::optional<std::string> missing_record = check_instance_record(platform, handle, board.instance_number);
    load_config_ovr(platform, handle, board);
    close_handle(platform, handle);
    // A 5.0-5.5 board names every node's temp dir in WWIV.INI, so a node
    // of PALIX's own beyond CONFIG.OVR's records has one there.
    const bool temp_dir_from_ini = layout && layout->generation == BoardGeneration::wwiv5_binary;
    if (missing_record && !temp_dir_from_ini) return exit_with_error(state, *missing_record);
    if (interrupted()) return exit_interrupted(state);

    if (layout) {
      if (std::optional<std::string> error = adopt_binary_layout(platform, board, *layout)) {
        return interrupted() ? exit_interrupted(state) : exit_with_error(state, *error);
      }
    }
    if (missing_record && board.instance.temp_dir.empty()) return exit_with_error(state, *missing_record);

    check_board_dirs_translate(platform, board);

    if (board.config.layout.dirs_from_json) {
      const std::string dirs_path = board.config.data_dir + "dirs.json";
      if (std::optional<std::string> empty = check_listable(board, dirs_path)) return exit_with_error(state, *empty);
    } else {
      // Only read here: a shared open, which other readers do not stop.
      const std::string dirs_path = board.config.data_dir + "DIRS.DAT";
      handle = open_shared(platform, dirs_path, kOpenReadOnly | kOpenBinary, &why);
      if (handle < 0) return exit_with_error(state, open_failure_message(dirs_path, why));
      load_dirs_dat(platform, handle, board);
      close_handle(platform, handle);
      if (std::optional<std::string> empty = check_listable(board, dirs_path)) return exit_with_error(state, *empty);
    }
  }
  if (interrupted()) return exit_interrupted(state);
  announce_board(platform, board);
  if (std::optional<std::string> refused = claim_node(platform, board)) return exit_with_error(state, *refused);
  // Named by the listing run, which is the run that leaves them out.
  state.unread_access = std::move(withheld);

  // Read here, written back (under an exclusive open of its own) only at an upload.
  const std::string status_path = board.config.data_dir + "STATUS.DAT";
  board.status_writable = false;
  handle = open_shared(platform, status_path, kOpenReadOnly | kOpenBinary, &why);
  if (handle < 0) {
    std::string message = open_failure_message(status_path, why);
    show_error(platform.screen, message);
    write_sysop_log(platform, board.config, message);
  } else {
    load_status_dat(platform, status_path, handle, board);
    close_handle(platform, handle);
  }
  if (interrupted()) return exit_interrupted(state);

  handle = open_shared(platform, "WWIV.INI", kOpenReadOnly | kOpenBinary, &why);
  if (handle < 0) {
    return exit_with_error(state, why == FsError::not_found ? std::string("WWIV.INI not found!")
                                                            : open_failure_message("WWIV.INI", why));
  }
  close_handle(platform, handle);
  if (interrupted()) return exit_interrupted(state);
  return std::nullopt;
}
