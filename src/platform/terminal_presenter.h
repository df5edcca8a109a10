// The full-screen display on the terminal of standard input and output
// (ncursesw), and the keys read from it while it is shown.
#pragma once

#include "platform/text_screen.h"

struct TerminalSession {
  Presenter presenter;
  // Keys from the terminal: cursor and editing keys as DOS extended keys
  // (0, then the scan code). Ctrl-C, Ctrl-Break or a hang-up requests a stop
  // and gives -1.
  KeySource keys;
};

// `keys_from_terminal`: standard input is the terminal too; otherwise the
// keys come from elsewhere and `keys` is left empty.
TerminalSession make_terminal_session(bool keys_from_terminal);

// Standard output is a terminal whose type the terminal database knows, so
// the full-screen display can be shown (otherwise the run is headless).
bool terminal_usable();

// SGR escape sequence that shows a PC attribute (foreground low four bits,
// background bits 4 to 6) on an ANSI terminal.
std::string ansi_colour_of(std::uint8_t attribute);
// One row of the active page printed over the user's screen: its cells up
// to the last one drawn, in colour, reset at the end. Cells never drawn on
// (zero) show as plain blanks.
std::string overlay_row_text(const TextScreen& screen, int row, bool utf8);
// Every row drawn over the user's screen, fitted to a terminal of
// `window_columns`: a row wider than that loses repeated columns (margins, frame
// lines, the blanks around a centred text) until it fits, so a box stays a
// box; one whose text alone is too wide is printed as its plain text.
std::string overlay_text(const TextScreen& screen, int window_columns, bool utf8);
// What a window too small for the 80x25 screen shows instead of a cropped
// one, cut to the window's width.
std::string small_window_notice(int window_columns, int window_rows);
