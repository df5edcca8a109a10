// The full-screen display: ncursesw shows the active page of the model,
// sending only the cells that changed since the last draw. Leaving gives the
// terminal's own content back (endwin); what is drawn after that (the error
// box, the elapsed time) is printed over the user's screen with ANSI colours.
#include "platform/terminal_presenter.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/stop_signal.h"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI and curses order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<short, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kMaxRows = 50;
constexpr std::uint32_t kNotDrawn = 0xFFFFFFFF;

// A resize is noted by the signal and taken up at the next draw; the
// handler is ours, so ncurses leaves SIGWINCH alone.
volatile std::sig_atomic_t g_window_resized = 0;
extern "C" void on_window_resized(int) { g_window_resized = 1; }

void install_resize_signal() {
  struct sigaction action {};
  action.sa_handler = on_window_resized;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

// The terminal's size now, or none when it cannot tell.
bool window_size(int* columns, int* rows) {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

struct TerminalState {
  SCREEN* terminal = nullptr;
  bool active = false;
  bool utf8 = false;
  bool colours16 = false;
  bool colours8 = false;
  int cursor_visibility = -1;
  std::array<std::uint32_t, kScreenColumns * kMaxRows> drawn{};
  const TextScreen* last_screen = nullptr;
  // Keys are read as the terminal's own bytes (keypad off) and decoded
  // here, so every terminal's sequences are known whatever its terminfo says.
  KeyDecoder decoder;
  bool keys_from_terminal = false;
  std::deque<int> typed_ahead;  // bytes typed between prompts, for the next one
  bool notice_shown = false;    // the window is too small: the notice stands in for the screen
};

// Without a UTF-8 locale the line and block characters come from the
// terminal's alternate set; anything else unknown shows as '?'.
chtype fallback_char(std::uint8_t c) {
  switch (c) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: return ACS_ULCORNER;
    case 0xBF: case 0xBB: return ACS_URCORNER;
    case 0xC0: case 0xC8: return ACS_LLCORNER;
    case 0xD9: case 0xBC: return ACS_LRCORNER;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    default: return c >= 0x20 && c < 0x7F ? c : '?';
  }
}

char ascii_fallback(std::uint8_t c) {
  switch (c) {
    case 0xB3: case 0xBA: return '|';
    case 0xC4: case 0xCD: return '-';
    case 0xDA: case 0xBF: case 0xC0: case 0xD9: return '+';
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE:
      return '#';
    default: return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
}

void init_colours(TerminalState& state) {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    state.colours16 = true;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(kPcToAnsi[fg & 7] + (fg & 8)),
                  kPcToAnsi[bg]);
      }
    }
  } else if (COLOR_PAIRS >= 64) {
    // Pair 0 is the terminal's fixed default, grey on black, so the pair
    // number is chosen to make that combination 0.
    state.colours8 = true;
    for (int pair = 1; pair < 64; ++pair) {
      const int index = pair ^ 7;
      init_pair(static_cast<short>(pair), kPcToAnsi[index & 7], kPcToAnsi[index >> 3]);
    }
  }
}

void attributes_of(const TerminalState& state, std::uint8_t attribute, attr_t* attrs, short* pair) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  *attrs = A_NORMAL;
  *pair = 0;
  if (state.colours16) {
    *pair = static_cast<short>(1 + bg * 16 + fg);
  } else if (state.colours8) {
    *pair = static_cast<short>((bg * 8 + (fg & 7)) ^ 7);
    if (fg & 8) *attrs |= A_BOLD;
  } else {
    if (bg != 0) *attrs |= A_REVERSE;
    if (fg & 8) *attrs |= A_BOLD;
  }
}

void enter(TerminalState& state) {
  if (state.active) return;
  if (state.terminal == nullptr) {
    install_resize_signal();
    std::setlocale(LC_ALL, "");
    state.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    state.terminal = newterm(nullptr, stdout, stdin);
    if (state.terminal == nullptr) return;
    init_colours(state);
    state.decoder.utf8 = state.utf8;
  } else {
    reset_prog_mode();
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  clearok(curscr, TRUE);
  state.drawn.fill(kNotDrawn);
  state.cursor_visibility = -1;
  state.active = true;
}

void leave(TerminalState& state) {
  if (!state.active) return;
  endwin();
  std::fflush(stdout);
  state.active = false;
}

// Everything is sent again at the next draw (a resize, a notice taken down).
void forget_drawn(TerminalState& state) {
  state.drawn.fill(kNotDrawn);
  clearok(curscr, TRUE);
}

// A resize since the last draw: ncurses takes the new size.
void take_up_resize(TerminalState& state) {
  if (g_window_resized == 0) return;
  g_window_resized = 0;
  int columns = 0;
  int rows = 0;
  if (window_size(&columns, &rows)) resizeterm(rows, columns);
  state.notice_shown = false;
  forget_drawn(state);
}

// True while the window is smaller than the screen: it shows the notice.
bool show_notice_if_small(TerminalState& state) {
  if (LINES >= kScreenRows && COLS >= kScreenColumns) {
    if (state.notice_shown) {
      state.notice_shown = false;
      erase();
      forget_drawn(state);
    }
    return false;
  }
  if (state.notice_shown) return true;
  erase();
  const std::string notice = small_window_notice(COLS, LINES);
  mvaddnstr(0, 0, notice.c_str(), static_cast<int>(notice.size()));
  curs_set(0);
  state.cursor_visibility = 0;
  refresh();
  state.notice_shown = true;
  return true;
}

void draw(TerminalState& state, const TextScreen& screen) {
  state.last_screen = &screen;
  if (!state.active) return;
  take_up_resize(state);
  if (show_notice_if_small(state)) return;
  const int rows = std::min({static_cast<int>(screen.height), LINES, kMaxRows});
  const int columns = std::min(kScreenColumns, COLS);
  const std::uint32_t origin = active_page_origin(screen);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::uint32_t at = origin + static_cast<std::uint32_t>(row * screen.width * 2 + column * 2);
      if (at + 1 >= screen.memory.size()) continue;
      const std::uint8_t c = screen.memory[at];
      const std::uint8_t attribute = screen.memory[at + 1];
      const std::uint32_t cell = static_cast<std::uint32_t>(c) | static_cast<std::uint32_t>(attribute) << 8;
      std::uint32_t& last = state.drawn[static_cast<std::size_t>(row * kScreenColumns + column)];
      if (last == cell) continue;
      last = cell;
      attr_t attrs = A_NORMAL;
      short pair = 0;
      attributes_of(state, attribute, &attrs, &pair);
      const char32_t code = c == 0 ? U' ' : cp437_to_unicode(c);
      if (state.utf8 || code < 0x80) {
        const wchar_t text[2] = {static_cast<wchar_t>(code), L'\0'};
        cchar_t glyph;
        setcchar(&glyph, text, attrs, pair, nullptr);
        mvadd_wch(row, column, &glyph);
      } else {
        mvaddch(row, column, fallback_char(c) | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
      }
    }
  }
  const std::uint16_t cursor = screen.page_cursor[screen.active_page & 7];
  const int cursor_row = cursor >> 8;
  const int cursor_column = cursor & 0xFF;
  const int visibility = cursor_row < rows && cursor_column < columns ? 1 : 0;
  if (visibility != state.cursor_visibility) {
    curs_set(visibility);
    state.cursor_visibility = visibility;
  }
  if (visibility) move(cursor_row, cursor_column);
  refresh();
}

void draw_overlay(TerminalState& state, const TextScreen& screen) {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  if (!window_size(&columns, &rows)) columns = kScreenColumns;
  const std::string out = overlay_text(screen, columns, state.utf8);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// One byte the terminal sent, through ncurses (which must see the input to
// notice a resize): 0..255, kByteTimedOut or kByteEnded.
int next_terminal_byte(TerminalState& state, int wait_ms) {
  for (;;) {
    if (stop_requested()) return kByteEnded;
    if (!state.typed_ahead.empty()) {
      const int byte = state.typed_ahead.front();
      state.typed_ahead.pop_front();
      return byte;
    }
    // A byte ncurses already holds comes first; then wait for the terminal.
    nodelay(stdscr, TRUE);
    const int ch = wgetch(stdscr);
    if (ch == KEY_RESIZE || g_window_resized != 0) {
      state.notice_shown = false;
      forget_drawn(state);
      if (state.last_screen != nullptr) draw(state, *state.last_screen);
      if (ch == KEY_RESIZE) continue;
    }
    if (ch >= 0 && ch < 256) return ch;
    if (ch != ERR) continue;
    const int ready = wait_readable_within(STDIN_FILENO, wait_ms);
    if (ready == 0) return kByteTimedOut;
    if (ready < 0) return kByteEnded;
  }
}

// The terminal is raw while the status screen is up, so Ctrl-C raises no
// signal, and between prompts nobody reads the keyboard. Every draw (at a
// bounded rate while a run works) looks at the bytes typed since: Ctrl-C,
// or Ctrl-Break (a terminal's break reads as a zero byte in raw mode, as
// the PC keyboard gave Ctrl-Break as 0, 0), requests the stop; other bytes
// are kept for the next prompt.
void poll_stop_keys(TerminalState& state) {
  if (!state.active || !state.keys_from_terminal) return;
  pollfd watch{STDIN_FILENO, POLLIN, 0};
  if (::poll(&watch, 1, 0) <= 0) return;
  if ((watch.revents & POLLIN) == 0) {
    request_stop();  // the terminal hung up
    return;
  }
  nodelay(stdscr, TRUE);
  for (int ch = wgetch(stdscr); ch != ERR; ch = wgetch(stdscr)) {
    if (ch == 3 || ch == 0) {
      request_stop();
      return;
    }
    if (ch >= 0 && ch < 256) {
      state.typed_ahead.push_back(ch);
    } else if (ch == KEY_RESIZE) {
      state.notice_shown = false;
      forget_drawn(state);  // the next draw shows everything again
    }
  }
}

int read_key(TerminalState& state) {
  const int key =
      decoder_next_key(state.decoder, [&state](int wait_ms) { return next_terminal_byte(state, wait_ms); });
  if (key == 3 || key < 0) {
    request_stop();
    return -1;
  }
  return key;
}

}  // namespace

std::string ansi_colour_of(std::uint8_t attribute) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  const int fg_code = (fg & 8 ? 90 : 30) + kPcToAnsi[fg & 7];
  return "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(40 + kPcToAnsi[bg]) + "m";
}

namespace {

// One overlay row printed from the given columns of the screen, in order.
std::string overlay_columns_text(const TextScreen& screen, int row, const std::vector<int>& columns, bool utf8) {
  std::size_t last = 0;  // one past the last column drawn on
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (video_char_at(screen, columns[i], row) != 0 || video_attr_at(screen, columns[i], row) != 0) last = i + 1;
  }
  std::string out;
  int shown = -1;  // attribute in effect, -1 for the terminal's own
  for (std::size_t i = 0; i < last; ++i) {
    const int column = columns[i];
    const std::uint8_t c = video_char_at(screen, column, row);
    const std::uint8_t attribute = video_attr_at(screen, column, row);
    if (c == 0 && attribute == 0) {
      if (shown != -1) out += "\x1b[0m";
      shown = -1;
      out += ' ';
      continue;
    }
    if (shown != attribute) out += ansi_colour_of(attribute);
    shown = attribute;
    if (c == 0) {
      out += ' ';
    } else if (utf8) {
      append_utf8(out, cp437_to_unicode(c));
    } else {
      out += ascii_fallback(c);
    }
  }
  if (shown != -1) out += "\x1b[0m";
  out += "\r\n";
  return out;
}

bool same_cell(const TextScreen& screen, int row, int a, int b) {
  return video_char_at(screen, a, row) == video_char_at(screen, b, row) &&
         video_attr_at(screen, a, row) == video_attr_at(screen, b, row);
}

bool is_frame_char(std::uint8_t c) {
  switch (c) {
    case 0xB3: case 0xC4: case 0xDA: case 0xBF: case 0xC0: case 0xD9: return true;
    default: return false;
  }
}

// A row's text without its frame, margins and shadow; empty for a frame row.
std::string plain_row_text(const TextScreen& screen, int row, bool utf8) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) {
    std::uint8_t c = video_char_at(screen, column, row);
    if (c == 0 || is_frame_char(c)) c = ' ';
    if (utf8) {
      append_utf8(text, cp437_to_unicode(c));
    } else {
      text += ascii_fallback(c);
    }
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1) + "\r\n";
}

}  // namespace

std::string overlay_row_text(const TextScreen& screen, int row, bool utf8) {
  std::vector<int> all(kScreenColumns);
  for (int column = 0; column < kScreenColumns; ++column) all[static_cast<std::size_t>(column)] = column;
  return overlay_columns_text(screen, row, all, utf8);
}

std::string overlay_text(const TextScreen& screen, int window_columns, bool utf8) {
  std::vector<int> rows;
  for (int row = 0; row < kScreenRows; ++row) {
    if (screen.overlay_rows[static_cast<std::size_t>(row)]) rows.push_back(row);
  }
  std::vector<int> kept(kScreenColumns);
  for (int column = 0; column < kScreenColumns; ++column) kept[static_cast<std::size_t>(column)] = column;
  auto drawn_on = [&](int column) {
    for (int row : rows) {
      if (video_char_at(screen, column, row) != 0 || video_attr_at(screen, column, row) != 0) return true;
    }
    return false;
  };
  auto width = [&] {
    std::size_t last = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (drawn_on(kept[i])) last = i + 1;
    }
    return static_cast<int>(last);
  };
  // A column that repeats the one kept before it in every row can go
  // without changing what the row says; the longest such run gives first.
  auto repeats = [&](std::size_t i) {
    if (i == 0) return !drawn_on(kept[0]);
    for (int row : rows) {
      if (!same_cell(screen, row, kept[i], kept[i - 1])) return false;
    }
    return true;
  };
  while (width() > window_columns) {
    std::size_t best_start = 0;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < kept.size();) {
      if (!repeats(i)) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < kept.size() && repeats(j)) ++j;
      if (j - i > best_length) {
        best_start = i;
        best_length = j - i;
      }
      i = j;
    }
    if (best_length == 0) break;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best_start + best_length / 2));
  }
  const bool fits = width() <= window_columns;
  std::string out;
  for (int row : rows) out += fits ? overlay_columns_text(screen, row, kept, utf8) : plain_row_text(screen, row, utf8);
  return out;
}

std::string small_window_notice(int window_columns, int window_rows) {
  std::string notice = "PALIX needs 80x25 (window is " + std::to_string(window_columns) + "x" +
                       std::to_string(window_rows) + "); the run goes on.";
  if (window_columns > 0 && notice.size() > static_cast<std::size_t>(window_columns)) {
    notice.resize(static_cast<std::size_t>(window_columns));
  }
  return notice;
}

TerminalSession make_terminal_session(bool keys_from_terminal) {
  auto state = std::make_shared<TerminalState>();
  TerminalSession session;
  Presenter& presenter = session.presenter;
  presenter.shows_screen = true;
  presenter.enter_full_screen = [state] { enter(*state); };
  presenter.leave_full_screen = [state] { leave(*state); };
  presenter.draw = [state](const TextScreen& screen) {
    draw(*state, screen);
    poll_stop_keys(*state);
  };
  presenter.draw_overlay = [state](const TextScreen& screen) { draw_overlay(*state, screen); };
  state->keys_from_terminal = keys_from_terminal;
  set_stop_key_check([state] { poll_stop_keys(*state); });
  if (keys_from_terminal) {
    KeySource outside = make_raw_terminal_keys(STDIN_FILENO);
    session.keys = [state, outside]() -> int { return state->active ? read_key(*state) : outside(); };
  }
  return session;
}
