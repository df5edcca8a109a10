// NAME.DIR, a directory's file list: a 144-byte header (record 0, marked
// "|MARKER|", holding the entry count) and one 144-byte FileEntry per file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/board_format.h"
#include "board/ext_descriptions.h"
#include "platform/platform.h"

struct FileEntry {
  std::string file_name;     // aligned 12-character form
  std::string description;   // at most 58 characters
  std::string upload_date;   // MM/DD/YY
  std::string uploader;      // at most 36 characters
  std::uint16_t num_downloads = 0;
  std::uint16_t owner_user = 0;
  std::uint16_t flags = 0;
  std::uint32_t upload_time = 0;
  std::uint32_t num_bytes = 0;
  // The record as read, so fields this program does not use are kept.
  std::array<std::uint8_t, dir_entry::kSize> raw{};
  // The bit is the board's (BoardLayout::ext_flag): 0x8000 on 4.2x, 0x0800 on 4.3x and 5.x.
  bool has_description(std::uint16_t bit = dir_entry::kFlagHasDescription) const { return (flags & bit) != 0; }
};

FileEntry decode_file_entry(const std::uint8_t* record);        // 144 bytes
void encode_file_entry(const FileEntry& entry, std::uint8_t* record);  // starts from entry.raw
// The header's count as the board uses it: low 16 bits, signed; negative counts as 0.
int header_entry_count(const std::uint8_t* header);
// The entries a NAME.DIR of `file_length` bytes holds: on 4.2x boards the
// header's count cut to the whole records after it; on 4.3x and 5.x the
// whole records after the header, whatever the header says.
int dir_file_entry_count(const BoardLayout& layout, const std::uint8_t* header, std::int64_t file_length);

// The current file directory.
struct FileArea {
  std::string dir_path;       // data_dir + base_name + ".DIR" (".dir" on 4.3x and 5.x)
  int entry_count = 0;
  BoardLayout layout;         // the board's: the count rule and the description bit
};

// Makes directory `dir` current: creates NAME.DIR with a marked header when
// missing, re-marks an old-style header, loads the count, and makes NAME.EXT
// the current description file (without resetting its index).
void open_file_area(Platform& platform, const Board& board, FileArea& area,
                    DescriptionStore& descriptions, int dir);
bool names_match(std::string_view a, std::string_view b);  // 12 positions, '?' matches any
// The first record (1..entry_count) whose name matches, or -1; a count larger
// than the file stops at its last whole record, and a file that does not open finds nothing.
int find_file_entry(Platform& platform, const FileArea& area, std::string_view aligned_name);
// The same, starting after record `after`.
int find_next_file_entry(Platform& platform, const FileArea& area, std::string_view aligned_name, int after);

// Writes `entry` as record 1, moves records 1..n to 2..n+1 and sets the
// header's count to n + 1 and its time to `time`. The whole move is done
// under one exclusive open with n re-read from the header under it, so an
// entry another node inserted meanwhile is moved along, never overwritten.
// False when the file cannot be opened or written, or already holds 32767
// entries; area.entry_count is updated only on success.
bool insert_file_entry(Platform& platform, FileArea& area, const FileEntry& entry, std::uint32_t time);

// Makes directory `dir` current and removes every entry whose name matches
// `aligned_name` (names_match), then the extended descriptions of those that
// had one. The list is compacted under one exclusive open with its count
// re-read under it; the header's time stays, and the file keeps its length
// (the bytes after the last entry are ignored). Returns the number removed,
// or -1 when the .DIR file cannot be opened or written.
int remove_file_entries(Platform& platform, const Board& board, FileArea& area, DescriptionStore& descriptions,
                        int dir, std::string_view aligned_name);

// The bytes NAME.DIR holds once `entry` is published in it, from the bytes
// it holds now (`old`, as read under the writer's lock): every entry whose
// name matches `entry`'s removed, `entry` as record 1, the others after it
// in their order, byte for byte, and the header's count and time set as an
// upload sets them (a missing or old-style header gets a marked one). On
// 4.2x boards the file keeps at least its length (bytes past the counted
// entries are not the board's); on 4.3x and 5.x, where every record counts,
// it ends after the last entry. None when the list would pass 32767 entries.
std::optional<std::vector<std::uint8_t>> dir_file_with_upload(const BoardLayout& layout,
                                                              const std::vector<std::uint8_t>& old,
                                                              const FileEntry& entry, std::uint32_t time);

// The last component of a path in lower case without blanks ("LIST    .ZIP"
// gives "list.zip"): the name a 4.3x/5.x Linux board gives a listed file.
std::string lower_plain_file_name(std::string_view path);
