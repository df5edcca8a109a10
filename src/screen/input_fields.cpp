// The line editor keeps its text, length and cursor itself and moves the
// screen cursor with it by console writes: a backspace moves one cell left,
// writing the character passed over moves one right. The field's empty
// cells show the medium shade.
#include "screen/input_fields.h"

#include <cstdio>

#include "screen/screen_primitives.h"
#include "screen/status_screen.h"

namespace {

constexpr std::uint8_t kShade = 0xB1;
constexpr std::uint8_t kDirectoryColour = 0x1E;
constexpr int kEntriesPerColumn = 20;
constexpr int kEntriesPerPage = 60;
constexpr int kColumnStep = 22;

char upper(int key) { return static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Between calls 0 <= cursor <= text.size() <= limit holds, and the screen cursor stands cursor
// cells from the field's start. An editing method has to restore both, so whatever it writes
// beyond its new cursor it backs over by the same number of cells.
struct LineEditor {
  TextScreen& screen;
  std::string text;
  std::size_t limit = 0;
  std::size_t cursor = 0;
  bool insert = true;

  void put(char c) { console_put_char(screen, static_cast<std::uint8_t>(c)); }
  void left() { put('\b'); }
  void back(std::size_t cells) {
    for (std::size_t i = 0; i < cells; ++i) left();
  }
  void write_from(std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) put(text[i]);
  }
  void step_left() {
    left();
    --cursor;
  }
  void step_right() { put(text[cursor++]); }

  void backspace() {
    if (cursor == 0) return;
    if (cursor == text.size()) {
      left();
      put(static_cast<char>(kShade));
      left();
      text.pop_back();
      --cursor;
      return;
    }
    // With "abcd" and cursor 3, the erase leaves "abd" and cursor becomes 2; "d" and one shade are
    // written over the old "cd", and backing 3 - 2 + 1 = 2 cells returns to the cursor.
    text.erase(cursor - 1, 1);
    step_left();
    write_from(cursor);
    put(static_cast<char>(kShade));
    back(text.size() - cursor + 1);
  }

  void clear() {
    if (text.empty()) return;
    back(cursor);
    for (std::size_t i = 0; i < text.size(); ++i) put(static_cast<char>(kShade));
    back(text.size());
    text.clear();
    cursor = 0;
  }

  void remove_under_cursor() {
    if (cursor >= text.size()) return;
    text.erase(cursor, 1);
    write_from(cursor);
    put(static_cast<char>(kShade));
    back(text.size() - cursor + 1);
  }

  void cut_at_cursor() {
    const std::size_t cut = text.size() - cursor;
    for (std::size_t i = 0; i < cut; ++i) put(static_cast<char>(kShade));
    back(cut);
    text.resize(cursor);
  }

  // From 0 in "ab cd" this goes to 2, the blank after "ab", then to 5, the end. The first loop
  // leaves the current character and any blanks after it; the second runs to the next blank.
  void word_right() {
    do {
      if (cursor == text.size()) return;
      step_right();
    } while (cursor < text.size() && is_blank(text[cursor]));
    while (cursor < text.size()) {
      step_right();
      if (cursor < text.size() && is_blank(text[cursor])) return;
    }
  }

  // Stops on the blank before a word, not on its first letter: from 5 in "ab cd" it goes to 2,
  // then to 0, where no blank is left to stop it.
  void word_left() {
    if (cursor > 0) {
      step_left();
      while (cursor > 0 && is_blank(text[cursor])) step_left();
    }
    while (cursor > 0) {
      step_left();
      if (is_blank(text[cursor])) return;
    }
  }

  void type(char c) {
    // At the end of the text this alone keeps the limit, since cursor equals the length there; it
    // also refuses everything when limit is 0.
    if (cursor >= limit) return;
    if (insert && cursor < text.size()) {
      // An insertion lengthens the line even when cursor is below the limit, so the length needs
      // its own test; overwriting still works in a full line.
      if (text.size() >= limit) return;
      text.insert(cursor, 1, c);
      put(c);
      ++cursor;
      write_from(cursor);
      back(text.size() - cursor);
      return;
    }
    if (cursor < text.size()) text[cursor] = c;
    else text.push_back(c);
    ++cursor;
    put(c);
  }

  void extended(int scan) {
    switch (scan) {
      case 0x4B: if (cursor > 0) step_left(); break;                 // Left
      case 0x4D: if (cursor < text.size()) step_right(); break;      // Right
      case 0x47: back(cursor); cursor = 0; break;                    // Home
      case 0x4F: write_from(cursor); cursor = text.size(); break;    // End
      case 0x52: insert = !insert; break;                            // Insert
      case 0x53: remove_under_cursor(); break;                       // Delete
      case 0x75: cut_at_cursor(); break;                             // Ctrl+End
      case 0x77: while (cursor > 0) backspace(); break;              // Ctrl+Home
      case 0x74: word_right(); break;                                // Ctrl+Right
      case 0x73: word_left(); break;                                 // Ctrl+Left
      default: break;
    }
  }
};

void directory_page_box(TextScreen& screen) { draw_box(screen, 2, 1, 78, 23, kDirectoryColour); }

}  // namespace

int read_key(TextScreen& screen) {
  const int key = console_get_key(screen);
  if (key < 0 || key == key_byte::kCtrlC) return kInputAborted;
  return key;
}

// A wait takes a whole key, so the scan code of an extended key does not
// turn up afterwards as a typed character of the next field.
bool wait_for_any_key(TextScreen& screen) {
  const int key = read_key(screen);
  if (key == kInputAborted) return false;
  if (key == 0) return read_key(screen) != kInputAborted;
  return true;
}

int read_key_from_set(TextScreen& screen, std::string_view set) {
  for (;;) {
    const int key = read_key(screen);
    if (key == kInputAborted) return kInputAborted;
    const char c = upper(key);
    // Going through unsigned char keeps a byte such as 0xFF at 255; as a signed char it would be
    // returned as -1, which is kInputAborted.
    if (c != '\0' && set.find(c) != std::string_view::npos) return static_cast<unsigned char>(c);
  }
}

int ask_yes_no(TextScreen& screen) {
  for (;;) {
    const int key = read_key(screen);
    if (key == kInputAborted) return kInputAborted;
    const char c = upper(key);
    if (c == 'Y' || c == 'N' || c == key_byte::kEnter) {
      console_write(screen, c == 'Y' ? "Yes" : "No ");
      return c == 'Y' ? 1 : 0;
    }
  }
}

int edit_line(TextScreen& screen, std::string& text, int max_length, int foreground, int background) {
  text.clear();
  // A zero or negative max_length gives a field without cells: nothing can be typed and Enter
  // returns 0.
  const std::size_t limit = max_length > 0 ? static_cast<std::size_t>(max_length) : 0;
  // Foreground 14 on background 1 gives 14 + 16 = 30, or 0x1E; the masks keep each colour within
  // its four bits.
  console_set_attribute(screen, static_cast<std::uint8_t>((foreground & 15) + 16 * (background & 15)));
  for (std::size_t i = 0; i < limit; ++i) console_put_char(screen, kShade);
  for (std::size_t i = 0; i < limit; ++i) console_put_char(screen, '\b');
  LineEditor editor{screen, {}, limit};
  for (;;) {
    int key = read_key(screen);
    if (key == kInputAborted) return kInputAborted;
    if (key == 0) {
      // The second byte has to be taken here, or the scan code 0x4B of Left would be typed as "K".
      key = read_key(screen);
      if (key == kInputAborted) return kInputAborted;
      editor.extended(key);
      continue;
    }
    switch (key) {
      case key_byte::kEnter:
        text = editor.text;
        return static_cast<int>(text.size());
      case key_byte::kBackspace: editor.backspace(); break;
      case key_byte::kEsc: editor.clear(); break;
      default: editor.type(static_cast<char>(key)); break;
    }
  }
}

bool show_directory_list(TextScreen& screen, const std::vector<std::string>& dir_names, bool long_names) {
  // Fewer columns leave room for whole names: the box is 74 cells inside.
  int name_width = 20;
  int column_step = kColumnStep;
  if (long_names && dir_names.size() <= static_cast<std::size_t>(kEntriesPerColumn)) {
    // An entry takes seven cells besides its name, so 66 makes 73.
    name_width = 66;
  } else if (long_names && dir_names.size() <= static_cast<std::size_t>(2 * kEntriesPerColumn)) {
    // Here 29 + 7 = 36 cells, which leaves one free before the next column 37 further on.
    name_width = 29;
    column_step = 37;
  }
  directory_page_box(screen);
  for (std::size_t number = 0; number < dir_names.size(); ++number) {
    const int on_page = static_cast<int>(number % kEntriesPerPage);
    // The wait comes only once another entry needs the room, so exactly 60 entries give one page
    // and just the wait at the end.
    if (number > 0 && on_page == 0) {
      hide_cursor(screen);
      if (!wait_for_any_key(screen)) return false;
      directory_page_box(screen);
    }
    char entry[96];
    std::snprintf(entry, sizeof entry, " %3zu. %-*.*s ", number, name_width, name_width, dir_names[number].c_str());
    // Entries run down before across: number 105 is 45 on its page, so column 2 and row 5, drawn
    // at 48, 7.
    put_text_at(screen, 4 + column_step * (on_page / kEntriesPerColumn), 2 + on_page % kEntriesPerColumn, entry,
                kDirectoryColour);
    console_report_line(screen, entry);
  }
  hide_cursor(screen);
  if (!wait_for_any_key(screen)) return false;
  draw_title_band(screen);
  return true;
}
