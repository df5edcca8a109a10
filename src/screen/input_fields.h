// The questions of the interactive setup at the keyboard: a key reader, a
// wait for one key out of a set, the yes/no question, a line editor in a
// shaded field, and the pages of the board's directories. They draw at the
// console cursor that show_input_prompt leaves after its prompt.
//
// Keys are DOS key bytes (an extended key is 0 and then its scan code). A
// question can always be abandoned: when the keys end (end of piped input,
// a hang-up) or Ctrl-C is typed, each operation gives kInputAborted, and
// the caller gives up the whole dialogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

inline constexpr int kInputAborted = -1;

// Key bytes the line editor acts on.
namespace key_byte {
inline constexpr int kBackspace = 0x08;
inline constexpr int kEnter = 0x0D;
inline constexpr int kEsc = 0x1B;
inline constexpr int kCtrlC = 0x03;
}  // namespace key_byte

// One key byte, read without echo; kInputAborted when no more keys come or
// the key is Ctrl-C.
int read_key(TextScreen& screen);

// Waits for any key and takes all of it (both bytes of an extended key).
// False when no more keys come or the key is Ctrl-C.
bool wait_for_any_key(TextScreen& screen);

// Waits for a key whose upper-cased byte (a to z only) is in `set` and
// gives it upper-cased; other keys are ignored without echo, and a zero
// byte is never taken. kInputAborted as read_key.
int read_key_from_set(TextScreen& screen, std::string_view set);

// Y gives 1, N or Enter 0 (both case-insensitive), after writing "Yes" or
// "No " at the cursor in the console's attribute; kInputAborted as read_key.
int ask_yes_no(TextScreen& screen);

// Edits a line of at most `max_length` characters in a field of that many
// shaded cells at the cursor, in foreground + 16 x background. Starts empty
// in insert mode, ends on Enter. Returns the length of the text, which is
// left in `text`; kInputAborted (and `text` empty) as read_key.
int edit_line(TextScreen& screen, std::string& text, int max_length, int foreground, int background);

// Shows the directories, 60 to a page in three columns of 20 (" %3d. %-20.20s "
// with the number and the name), waiting for a key after each page, then
// clears the screen to the title band. With `long_names` (boards whose
// area names run past 20 characters) a board of up to 20 areas gets one
// column of names up to 66 characters, one of up to 40 two columns of 29.
// False when the keys ended at a wait or Ctrl-C was typed there (the
// screen is left as it is).
bool show_directory_list(TextScreen& screen, const std::vector<std::string>& dir_names, bool long_names = false);
