// Which WWIV generation wrote the board, decided once at start-up from its
// files, and the few ways that generation spells its records: the
// extended-description bit of a file entry, how many entries a NAME.DIR
// holds, where the area table and the conferences live, the case of the
// names it creates. Every reader and writer takes the layout from here, so
// nothing above the board files asks which generation it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

enum class BoardGeneration {
  wwiv42,        // CONFIG.DAT of 5660 bytes
  wwiv43,        // CONFIG.DAT of 6228 bytes without a header (4.30/4.31, and 5.0/5.1)
  wwiv5_binary,  // config.dat of 6228 bytes with the "WWIV" header (5.2 to 5.5)
  wwiv5_json,    // config.json (5.6 and later)
};

struct BoardLayout {
  BoardGeneration generation = BoardGeneration::wwiv42;
  std::string found_from;                // what decided it, for the start-up line
  std::uint16_t ext_flag = 0x8000;       // a file entry's has-description bit
  bool count_from_length = false;        // NAME.DIR holds file length / 144 - 1 entries
  bool lower_case_names = false;         // .dir/.ext, the archive on disk
  bool raise_file_change = false;        // STATUS.DAT filechange[1] on each upload
  bool allow_list = false;               // data/allow.dat names every upload
  bool dirs_from_json = false;           // data/dirs.json is the area table
  bool conferences_from_json = false;    // data/conference.json and the areas' conf letters
  // WWIV 5: archiver templates know %I %B %K %N and %%; data/instance.dat
  // says which nodes run, and a node's missing temp dir is made; an
  // upload's entry carries the file's own date; the sysop sets the board
  // up in wwivconfig (INIT before); area names may be long.
  bool archiver_node_codes = false;
  bool instance_records = false;
  bool upload_file_date = false;
  bool set_up_in_wwivconfig = false;
  bool long_area_names = false;
};

BoardLayout layout_for(BoardGeneration generation, std::string found_from);

// Looks at the start directory: config.json; else CONFIG.DAT by its length
// and header. None when neither exists (the caller reports CONFIG.DAT).
std::optional<BoardLayout> detect_board_layout(Platform& platform);
// From CONFIG.DAT's first bytes and its length alone.
BoardGeneration generation_of_config_dat(const std::uint8_t* bytes, std::size_t count, std::int64_t length);

// "WWIV 5.x board (config.json)", shown and logged at start-up.
std::string describe_board(const BoardLayout& layout);

// The area file NAME + ".DIR" or ".EXT" as this generation names it.
std::string area_file_extension(const BoardLayout& layout, bool descriptions);

// A directory from a board file made ready for appending names: a
// separator is added when it has none ("data" becomes "data/").
std::string with_trailing_separator(std::string dir);
