/*
 * Stamps an upload entry's raw record with the file's local modification day where the layout asks
 * for it; otherwise the record stays untouched.
 */
#include "board/upload_fields.h"

#include <cstdio>

#include "board/record_io.h"
#include "platform/clock.h"

void fill_board_upload_fields(Platform& platform, const BoardLayout& layout, const std::string& file_path,
                              FileEntry& entry) {
  if (!layout.upload_file_date) return;
  std::int64_t modified = 0;
  if (!platform.files.file_modified_time || !platform.files.file_modified_time(file_path, &modified)) return;
  // The local day, as the board's own uploads write it ("%m/%d/%y").
  const LocalTime day = local_time_of(modified);
  char text[16];
  // The remainders keep each part to two digits: a year of 2024 prints as 24.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", day.month % 100, day.day % 100, day.year % 100);
  write_text_field(entry.raw.data() + dir_entry::kFileDate, dir_entry::kFileDateSize, text);
}
