// DIRS.DAT: one 141-byte record per file directory, numbered from 0 by
// position; directory 0 is the sysop's directory.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "board/board_format.h"
#include "board/shared_file.h"
#include "platform/platform.h"

struct Board;
struct SystemConfig;

struct DirectoryRecord {
  std::string dir_name;   // as users see it
  std::string base_name;  // NAME of NAME.DIR / NAME.EXT
  std::string path;       // where the files lie, ending with a backslash
  std::uint8_t dsl = 0;
  std::uint16_t mask = 0;
  // Kept out of every listing: a 5.6+ area whose access expression (or
  // whose conferences' expressions) PALIX does not read.
  bool withheld = false;
  bool on_cdrom() const { return (mask & dirs_dat::kMaskCdrom) != 0; }
};

struct DirectoryTable {
  std::vector<DirectoryRecord> records;
  std::size_t num_dirs() const { return records.size(); }
};

// Whole records only; a trailing partial record is ignored. At most
// `max_records` records when it is given.
DirectoryTable decode_directory_table(const std::uint8_t* bytes, std::size_t length,
                                      std::size_t max_records = SIZE_MAX);

// Appends DIRS.DAT's records from an open handle's current position, one
// block of whole records at a time (the file is never held whole), until
// the table holds `max_records`. A trailing partial record is ignored.
// False when a read fails; the records before it are kept.
bool read_directory_records(Platform& platform, Handle handle, std::size_t max_records, DirectoryTable& table);

// The last directory whose base name equals `name` ignoring case, or -1.
int find_directory_by_base_name(const DirectoryTable& table, const std::string& name);

// The area table as it is now, at most `max_records` areas: DIRS.DAT, or
// data/dirs.json where the board keeps its areas there. Record positions
// are the directory numbers, as in the start-up table. Empty, with *error
// naming the file and why, when it does not open (another program's hold is
// waited for) or read, or when a JSON table stays unreadable.
DirectoryTable read_directory_table(Platform& platform, const SystemConfig& config, std::size_t max_records,
                                    std::string* error);

// The same, as a master list reads it: the start-up table itself when
// DIRS.DAT is still the file it was read from (its identity, settled then,
// unchanged) and the table fits `max_records`; otherwise read into `fresh`.
const DirectoryTable& current_directory_table(Platform& platform, const Board& board, std::size_t max_records,
                                              DirectoryTable& fresh, std::string* error);
