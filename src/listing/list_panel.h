// The status panel while a section is built: the counters box values, the
// turning mark beside the message box and the progress bar. Everything is
// drawn into the emulated screen; the presenter shows it at its own rate.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_screen.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

// Decimal text of value, right- or left-aligned in width columns (wider when longer).
std::string right_aligned(std::uint32_t value, std::size_t width);
std::string left_aligned(std::uint32_t value, std::size_t width);

// Draws the counters box with the conference line and the number of
// directories, and the empty progress bar for files_to_list files.
// conference_name null: all directories.
void begin_list_panel(TextScreen& screen, const std::string* conference_name, std::uint16_t dirs_to_list,
                      std::uint32_t files_to_list, ProgressBar& bar);
// The files of a directory move the panel (the bar, the file's number and
// the turning mark) every kPanelStride files and at the directory's end,
// not at every file: the presenter shows the screen at most twenty times a
// second, so no step the sysop could see is lost, and the walk does not
// stop at every file to draw.
inline constexpr int kPanelStride = 32;
// True for the files after which the panel moves within a directory:
// the first, and then every kPanelStride-th.
inline bool panel_moves_at(int file) { return file % kPanelStride == 1; }
// The panel after `files` files of the directory (counted from 1): the
// bar at bar_start + files (never drawn past its end), the file's number,
// and the turning mark as it stands after one turn per file.
void show_files_done(TextScreen& screen, ProgressBar& bar, std::uint32_t bar_start, int files);
// The turning mark at column 4, row 15 after one turn per file from the
// hyphen (every directory starts there): hyphen, slash, backslash, again.
void show_spinner_after(TextScreen& screen, int files);
void show_current_directory(TextScreen& screen, std::uint16_t dirs_listed);
void show_directory_files(TextScreen& screen, int entry_count);
void show_run_totals(TextScreen& screen, std::uint32_t dirs, std::uint32_t files);
