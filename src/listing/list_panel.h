// The status panel while a section is built: the counters box values, the
// turning mark beside the message box and the progress bar. Everything is
// drawn into the emulated screen; the presenter shows it at its own rate.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text_screen.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

// The turning mark at column 4, row 15: hyphen, slash, backslash, again.
struct Spinner {
  int phase = 0;
};
// Back to the hyphen (every directory starts there).
inline void restart_spinner(Spinner& spinner) { spinner.phase = 0; }
// Inline: it turns for every file of both passes over the directories
// (the top ten's and the listing's), where a call and its register saves
// cost about a third of what storing the cell does.
inline void advance_spinner(TextScreen& screen, Spinner& spinner) {
  static constexpr char kMarks[] = {'-', '/', '\\'};
  constexpr std::uint8_t kSpinnerColour = 0x1B;
  put_text_at(screen, 4, 15, std::string_view(&kMarks[spinner.phase], 1), kSpinnerColour);
  if (++spinner.phase == 3) spinner.phase = 0;
}

// Decimal text of value, right- or left-aligned in width columns (wider when longer).
std::string right_aligned(std::uint32_t value, std::size_t width);
std::string left_aligned(std::uint32_t value, std::size_t width);

// Draws the counters box with the conference line and the number of
// directories, and the empty progress bar for files_to_list files.
// conference_name null: all directories.
void begin_list_panel(TextScreen& screen, const std::string* conference_name, std::uint16_t dirs_to_list,
                      std::uint32_t files_to_list, ProgressBar& bar);
// The number of the file being listed, as the panel shows it ("%4d"). It
// only ever counts up by one, so its four characters are stepped in place:
// formatting the number anew for every file cost several times as much.
struct FileNumber {
  std::uint32_t value = 0;
  char text[4] = {' ', ' ', ' ', '0'};  // value right-aligned, while it is at most 9999
};
// Back to 0 (every directory counts its files from 1).
inline void restart_file_number(FileNumber& number) { number = FileNumber{}; }
// A file number past 9999, formatted anew.
void show_long_file_number(TextScreen& screen, std::uint32_t value);
// One more file done: the bar moves and the file's number, one more than
// the last, is shown. Inline, as the spinner is: it runs for every file.
inline void show_file_progress(TextScreen& screen, ProgressBar& bar, FileNumber& number) {
  ++bar.done;
  // A directory that grew since it was counted must not move the bar past
  // its end, and a count of nothing has no bar to move.
  if (bar.total > 0 && bar.done <= bar.total) update_progress_bar(screen, bar);
  if (++number.value > 9999) {
    show_long_file_number(screen, number.value);
    return;
  }
  // The last digit steps; a 9 turns to 0 and carries into the column
  // before, where a blank becomes 1. Below 10000 no carry runs off the front.
  for (int i = 3; i >= 0; --i) {
    char& digit = number.text[i];
    if (digit == '9') {
      digit = '0';
      continue;
    }
    digit = digit == ' ' ? '1' : static_cast<char>(digit + 1);
    break;
  }
  constexpr std::uint8_t kValueColour = 0x1F;
  put_text_at(screen, 24, 10, std::string_view(number.text, 4), kValueColour);
}
void show_current_directory(TextScreen& screen, std::uint16_t dirs_listed);
void show_directory_files(TextScreen& screen, int entry_count);
void show_run_totals(TextScreen& screen, std::uint32_t dirs, std::uint32_t files);
