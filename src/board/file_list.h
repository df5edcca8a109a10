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

bool names_match(std::string_view a, std::string_view b);  // 12 positions, '?' matches any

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
