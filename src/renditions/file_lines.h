// The lines of one file in the listing: the file line (name, size, new
// mark, date, description) and the extended-description lines under it,
// and the date column's rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/directory_table.h"
#include "platform/platform.h"

// "MM-DD-YY" from an entry's MM/DD/YY upload date, or "UNKNOWN ".
std::string upload_date_text(std::string_view upload_date);
// The date column of a file: the file's own DOS date (MM/DD/YY) when asked
// for, the directory is not on a CD-ROM and the file is there; otherwise
// the upload date.
std::string entry_date_text(Platform& platform, const DirectoryRecord& dir, std::string_view aligned_name,
                            std::string_view upload_date, bool use_dos_date);

// The same date column straight from the 144-byte entry, at most 8 bytes into out.
std::size_t entry_date_column(Platform& platform, const DirectoryRecord& dir, const std::uint8_t* entry,
                              bool use_dos_date, char* out);

// How the lines appended below end: LF, or CR LF as the listing file
// has them on disk (then every LF that a board text brings into a line is
// written as CR LF too, as a DOS text stream would).
enum class LineEnd { lf, crlf };

// Appends one file line ("%-12s %6s%s %s  %s\n") for the 144-byte entry.
void append_file_line(std::string& out, Platform& platform, const DirectoryRecord& dir,
                      const std::uint8_t* entry, bool use_dos_date, std::uint32_t new_file_cutoff,
                      LineEnd line_ends = LineEnd::lf);
// The same line with the clock read once for it: an upload time of 0
// counts as `now`. The DOS date is looked up through the host file system,
// which any thread may ask.
void append_file_line_at(std::string& out, Platform& platform, const DirectoryRecord& dir, const std::uint8_t* entry,
                         bool use_dos_date, std::uint32_t now, std::uint32_t new_file_cutoff,
                         LineEnd line_ends = LineEnd::lf);
// Appends at most extended_lines lines of the text under the description column.
void append_extended_lines(std::string& out, std::string_view text, int extended_lines, LineEnd line_ends = LineEnd::lf);
// No more than append_extended_lines appends for a text of `text_bytes`.
std::size_t extended_lines_room(std::size_t text_bytes, int extended_lines);
// Appends text with each LF written as CR LF.
void append_dos_lines(std::string& out, std::string_view text);
