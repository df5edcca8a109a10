/*
 * Builds a small board on disk once, then runs the listing and description lookups over it for
 * each input. The plan yields both the files and the records decoded into the Board, so the two
 * agree at the start. A harness calls listing_board first and overwrites one file afterwards,
 * because the first call would otherwise build over the input.
 */
#include "listing_board.h"

#include <cstdlib>
#include <string_view>

#include "board/ext_descriptions.h"
#include "board_builder/board_builder.h"
#include "listing/master_list.h"
#include "listing/text_format.h"

namespace {

BoardPlan fuzz_board_layout() {
  BoardPlan layout;
  layout.ini_text = "[PALIX-1]\nFILENAME=ALLFILES\nARCNAME=ALLFILES\n";
  BoardDirPlan sysop;
  sysop.dir_name = "Sysop";
  sysop.base_name = "SYSOP";
  BoardDirPlan uploads;
  uploads.dir_name = "New Uploads";
  uploads.base_name = "UPLOADS";
  for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ARJ", "README"}) {
    BoardFilePlan file;
    file.name = name;
    file.num_bytes = 4096;
    file.description = std::string("About ") + name;
    file.extended = std::string("Line one of ") + name + "\r\nLine two\r\n";
    file.num_downloads = 7;
    uploads.files.push_back(file);
  }
  layout.dirs = {sysop, uploads};
  // Both directories, by index, belong to conference A, the letter the second listing pass asks
  // for.
  layout.conferences = {{'A', "Alpha", {0, 1}}};
  return layout;
}

}  // namespace

Board& listing_board(Platform& platform) {
  // The static initializer runs on the first call; later calls return the same Board and leave the
  // files as the last input left them.
  static Board board = [&platform] {
    (void)platform;
    const BoardPlan layout = fuzz_board_layout();
    std::string error;
    // Builds into the current directory, so fuzz_platform must already have switched to the
    // scratch directory.
    if (!build_board(".", layout, &error)) std::abort();
    Board made;
    const auto config = build_config_dat(layout);
    const auto instance = build_config_ovr(layout);
    const auto dirs = build_dirs_dat(layout);
    made.config = decode_system_config(config.data(), config.size());
    made.instance = decode_instance_config(instance.data(), 512);
    made.dirs = decode_directory_table(dirs.data(), dirs.size());
    return made;
  }();
  return board;
}

void list_board(Platform& platform, Board& board) {
  // Pass 0 lists with the top ten, 2 extended lines and no conference letters; pass 1 drops the
  // top ten, allows 10 lines and selects conference A.
  for (int pass = 0; pass < 2; ++pass) {
    ListSettings settings;
    settings.list_file_name = "ALLFILES.BBS";
    settings.list_path = board.instance.temp_dir + settings.list_file_name;
    settings.first_dir = 0;
    settings.top_ten = pass == 0;
    settings.extended_lines = static_cast<std::int16_t>(pass == 0 ? 2 : 10);
    ListingState state;
    (void)build_master_list(platform, board, settings, state, pass == 0 ? "" : "A");
  }
  DescriptionStore store;
  use_description_file(store, board.config.data_dir + "UPLOADS.EXT", 4);
  // MISSING.TXT is not in the plan, so its lookup finds nothing unless the input supplies such an
  // entry.
  for (const char* name : {"ALPHA.ZIP", "GAMMA.ARJ", "MISSING.TXT"}) {
    (void)read_description(platform, store, align_file_name(name), 0);
    (void)read_description(platform, store, align_file_name(name), 120);
  }
}
