// The fields of an upload's NAME.DIR entry that only some generations
// fill on every upload. WWIV 5 sets the file's own date (its last-write
// day, "MM/DD/YY") in the field the 4.2x layout keeps reserved at offset
// 118; the bbs shows it as "File date:". Entries on other boards are left
// as they are, byte for byte.
#pragma once

#include <string>

#include "board/board_layout.h"
#include "board/file_list.h"
#include "platform/platform.h"

// Fills those fields of `entry` (its raw record, which encode_file_entry
// starts from) for the file at the board path `file_path`. A file whose
// time cannot be read leaves the field empty.
void fill_board_upload_fields(Platform& platform, const BoardLayout& layout, const std::string& file_path,
                              FileEntry& entry);
