// The setup dialogue. Every answer is kept until the last one is given; only
// then is WWIV.INI opened for writing, under its exclusive share lock, and
// the whole section appended with one write. So Ctrl-C, a hang-up or the
// end of piped keys at any question leaves the file as it was, and another
// node never reads a half-written section.
//
// Without a terminal the dialogue is written to standard error as it goes
// (explanations, each prompt with its answer, refusals), so a piped run
// leaves a readable record.
#include "settings/interactive_setup.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "board/shared_file.h"
#include "screen/input_fields.h"
#include "screen/screen_primitives.h"
#include "screen/status_screen.h"
#include "settings/ini_reader.h"
#include "settings/list_settings.h"

namespace {

constexpr const char kIniPath[] = "WWIV.INI";
constexpr int kAnswerForeground = 14;  // yellow on red
constexpr int kAnswerBackground = 4;
constexpr std::uint8_t kAnswerColour = 0x4E;
constexpr std::uint8_t kPickerFrame = 0x13;
constexpr std::uint8_t kPickerText = 0x1B;
constexpr int kOneColumnRows = 19;   // conference rows 4..22, the box's shadow on row 24
constexpr std::size_t kConferenceLimit = 26;

struct Explanation {
  const char* line1;
  const char* line2;
  const char* line3;
};

constexpr Explanation kFileNameHelp = {
    "Enter a filename (without the extension) to describe this listing,",
    "such as \"GENERAL\" or \"SYSOP\".  The extension .BBS will be used.",
    "Press <Enter> to use the name \"ALLFILES\"."};
constexpr Explanation kArchiveNameHelp = {
    "Enter a name for the archive to be uploaded to your file area.",
    "The archive type (ZIP/ARJ/etc) will be the first defined in INIT.",
    "Press <Enter> to use the archive name \"ALLFILES\"."};
// WWIV 5 has no INIT: its archivers and areas are set in wwivconfig.
constexpr Explanation kArchiveNameHelp5 = {
    "Enter a name for the archive to be uploaded to your file area.",
    "The archive type (ZIP/ARJ/etc) will be the first defined in wwivconfig.",
    "Press <Enter> to use the archive name \"ALLFILES\"."};
constexpr Explanation kUploadDirHelp = {
    "Enter the directory to upload the archived file listing for users",
    "to download.  <Enter> to display a listing of available areas.", ""};
constexpr Explanation kExtendedHelp = {
    "Enter the lines of extended descriptions to include for each file in",
    "the list (to a maximum of 10).  Remember, extended descriptions on a",
    "large file list can make it huge!  One or two lines is usually enough."};
constexpr Explanation kTopTenHelp = {
    "You can add a special section to the top of this list which shows the",
    "most popular downloads in the conferences or directories you choose.",
    "It's a nice touch, and it takes only a few extra moments to create!"};
constexpr Explanation kIncludeSysHelp = {
    "You may include your sysop directory (#0) in the list.  Some sysops",
    "make this directory a \"public\" area and wish to include it.  Most",
    "often, your sysop directory is private and is omitted from the list."};
constexpr Explanation kDosDateHelp = {
    "This may use the actual DOS file date of listed files instead of the",
    "date it was uploaded to the BBS.  Doing so lengthens the time needed",
    "to create the file list because of the disk reads for every file!"};
constexpr Explanation kDslHelp = {
    "In addition to restricting the list to certain conferences, you may",
    "also set the maximum directory DSL to include in the listing (what you",
    "have set in //DIREDIT).  Setting this to 255 includes all files."};
constexpr Explanation kDslHelp5 = {
    "In addition to restricting the list to certain conferences, you may",
    "also set the maximum directory DSL to include in the listing (as set",
    "in wwivconfig's file areas).  Setting this to 255 includes all files."};
constexpr Explanation kNetInfoHelp = {
    "Enter a line of text to be included in the main heading of this list.",
    "This line can be used for network information or special instructions.",
    "(The BBS phone number is already included in the list heading!)"};

// Whether a number is read from the answer's first characters (blanks and
// a sign may stand before its digits), rather than 0 for want of digits.
bool begins_with_number(std::string_view answer) {
  std::size_t i = answer.find_first_not_of(' ');
  if (i != std::string_view::npos && (answer[i] == '-' || answer[i] == '+')) ++i;
  return i < answer.size() && answer[i] >= '0' && answer[i] <= '9';
}

// One question after the other on the status screen. Each ask gives none
// when the dialogue was broken off.
struct Dialogue {
  Platform& platform;
  TextScreen& screen;
  const Board& board;

  void report(std::string_view line) { console_report_line(screen, line); }

  void explain(std::string_view line1, std::string_view line2, std::string_view line3) {
    show_prompt_box(screen, line1, line2, line3);
    for (std::string_view line : {line1, line2, line3}) {
      if (!line.empty()) report(line);
    }
  }
  void explain(const Explanation& help) { explain(help.line1, help.line2, help.line3); }

  std::optional<std::string> ask_line(std::string_view prompt, int length) {
    show_input_prompt(screen, prompt);
    std::string answer;
    const int result = edit_line(screen, answer, length, kAnswerForeground, kAnswerBackground);
    report(std::string(prompt) + answer);
    if (result == kInputAborted) return std::nullopt;
    return answer;
  }

  std::optional<bool> ask_yes(std::string_view prompt) {
    show_input_prompt(screen, prompt);
    console_set_attribute(screen, kAnswerColour);
    const int answer = ask_yes_no(screen);
    report(std::string(prompt) + (answer == 1 ? "Yes" : answer == 0 ? "No" : ""));
    if (answer == kInputAborted) return std::nullopt;
    return answer == 1;
  }

  // The refusal stands in the input box until a key is pressed; false when
  // the dialogue was broken off there.
  bool refuse(const std::string& message) {
    show_input_prompt(screen, message);
    report(message);
    return wait_for_any_key(screen);
  }

  std::optional<std::string> ask_file_name(const Explanation& help) {
    explain(help);
    for (;;) {
      std::optional<std::string> answer = ask_line("File List Name: ", 8);
      if (!answer) return std::nullopt;
      if (answer->empty()) return std::string("ALLFILES");
      std::string name = cut_at_char(".", *answer);
      for (char& c : name) c = upper_ascii(c);
      if (!name.empty() && is_valid_file_name(name) == 1) return name;
      if (!refuse("Invalid Filename!")) return std::nullopt;
    }
  }

  std::optional<std::string> ask_upload_dir() {
    const DirectoryTable& dirs = board.dirs;
    const int count = static_cast<int>(dirs.num_dirs());
    const int width = static_cast<int>(std::to_string(count).size());
    explain(kUploadDirHelp);
    for (;;) {
      std::optional<std::string> answer = ask_line("Directory Number <Enter to list> : ", width);
      if (!answer) return std::nullopt;
      if (answer->empty()) {
        std::vector<std::string> names;
        names.reserve(dirs.records.size());
        for (const DirectoryRecord& dir : dirs.records) names.push_back(dir.dir_name);
        if (!show_directory_list(screen, names, board.config.layout.long_area_names)) return std::nullopt;
        continue;
      }
      const int number = read_number(*answer);
      // An answer with no number in it is no directory: read as 0 it would
      // send the list archive into the sysop's own directory unasked.
      if (!begins_with_number(*answer) || number < 0 || number >= count) {
        if (!refuse("Directory must be between 0 and " + std::to_string(count - 1) + "!")) return std::nullopt;
        continue;
      }
      if (dirs.records[static_cast<std::size_t>(number)].on_cdrom()) {
        if (!refuse("Directory " + std::to_string(number) + " is a CDROM directory!")) return std::nullopt;
        continue;
      }
      return dirs.records[static_cast<std::size_t>(number)].base_name;
    }
  }

  std::optional<int> ask_extended() {
    explain(kExtendedHelp);
    std::optional<std::string> answer = ask_line("Extended description lines (0-10)? ", 2);
    if (!answer) return std::nullopt;
    const int lines = read_number(*answer);
    return lines < 0 || lines > 10 ? 2 : lines;
  }

  std::optional<bool> ask_flag(const Explanation& help, std::string_view prompt) {
    explain(help);
    return ask_yes(prompt);
  }

  std::optional<int> ask_dsl() {
    explain(board.config.layout.set_up_in_wwivconfig ? kDslHelp5 : kDslHelp);
    for (;;) {
      std::optional<std::string> answer = ask_line("Maximum DSL to include in listing? ", 3);
      if (!answer) return std::nullopt;
      if (answer->empty()) return 255;
      const int dsl = read_number(*answer);
      if (dsl >= 0 && dsl <= 255) return dsl;
      if (!refuse("The DSL must be between 0 and 255!")) return std::nullopt;
    }
  }

  std::optional<std::string> ask_header() {
    const std::string fallback = "Master File List from " + board.config.system_name;
    explain("Finally, enter a heading for this list.  It should include your BBS",
            "and something about the list.  If you just hit <Enter>, it will use:", fallback);
    std::optional<std::string> answer = ask_line("Header: ", 50);
    if (!answer) return std::nullopt;
    return answer->empty() ? fallback : *answer;
  }

  // Every answer in the order of the section's lines; false when the
  // dialogue was broken off.
  bool ask_all(SetupAnswers& answers) {
    std::optional<std::string> file_name = ask_file_name(kFileNameHelp);
    if (!file_name) return false;
    answers.file_name = *file_name;
    const bool wwivconfig = board.config.layout.set_up_in_wwivconfig;
    std::optional<std::string> archive_name = ask_file_name(wwivconfig ? kArchiveNameHelp5 : kArchiveNameHelp);
    if (!archive_name) return false;
    answers.archive_name = *archive_name;
    std::optional<std::string> upload_dir = ask_upload_dir();
    if (!upload_dir) return false;
    answers.upload_dir = *upload_dir;
    std::optional<int> extended = ask_extended();
    if (!extended) return false;
    answers.extended = *extended;
    std::optional<bool> top_ten = ask_flag(kTopTenHelp, "Include a listing of top ten downloads? ");
    if (!top_ten) return false;
    answers.top_ten = *top_ten;
    std::optional<bool> include_sys = ask_flag(kIncludeSysHelp, "Include your sysop directory 0 in listing? ");
    if (!include_sys) return false;
    answers.include_sys = *include_sys;
    std::optional<bool> dos_date = ask_flag(kDosDateHelp, "Use DOS filedate instead of upload date? ");
    if (!dos_date) return false;
    answers.dos_date = *dos_date;
    std::optional<int> dsl = ask_dsl();
    if (!dsl) return false;
    answers.dsl = *dsl;

    draw_title_band(screen);
    ConferenceTable conferences;
    load_conferences(platform, board.config, conferences);
    const bool picked = pick_conferences(screen, conferences, answers.conferences);
    free_conferences(conferences);
    if (!picked) return false;

    draw_title_band(screen);
    explain(kNetInfoHelp);
    std::optional<std::string> net_info = ask_line("Net Info: ", 50);
    if (!net_info) return false;
    answers.net_info = *net_info;
    std::optional<std::string> header = ask_header();
    if (!header) return false;
    answers.header = *header;
    return true;
  }
};

// A value stays on its line: a line end typed into a field (a piped LF,
// Ctrl+J) would otherwise start a line, or a section, of its own.
std::string one_line(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

void add_line(std::string& text, const char* key, const std::string& value) {
  std::string line = key;
  line.resize(24, ' ');
  text += line + "= " + one_line(value) + "\n";
}

// The line end a file already uses, that of its first line: WWIV 5 on
// Linux writes WWIV.INI with LF, the DOS boards with CR LF. A file without
// a line end yet gets CR LF. None when a read fails.
std::optional<std::string> line_end_of(Platform& platform, Handle handle, std::int64_t length) {
  if (seek_handle(platform, handle, 0, kSeekStart) != 0) return std::nullopt;
  char block[4096];
  char before = '\0';
  for (std::int64_t done = 0; done < length;) {
    const long got = read_handle(platform, handle, block, sizeof block);
    if (got <= 0) return std::nullopt;
    for (long i = 0; i < got; ++i) {
      if (block[i] == '\n') return std::string((i > 0 ? block[i - 1] : before) == '\r' ? "\r\n" : "\n");
    }
    before = block[got - 1];
    done += got;
  }
  return std::string("\r\n");
}

// Appends `text` (LF line ends, written with the file's own line ends) at
// the end of WWIV.INI in one write under the exclusive lock, after a line
// end when the file does not end with one. A write that fails is taken
// back, so the file is whole either way.
bool append_to_ini(Platform& platform, const std::string& text) {
  Handle handle = open_shared(platform, kIniPath, kOpenReadWrite | kOpenBinary);
  if (handle < 0) return false;
  const std::int64_t length = handle_length(platform, handle);
  const std::optional<std::string> line_end = length >= 0 ? line_end_of(platform, handle, length) : std::nullopt;
  if (!line_end) {
    close_handle(platform, handle);
    return false;
  }
  std::string bytes;
  if (length > 0) {
    char last = '\n';
    if (seek_handle(platform, handle, length - 1, kSeekStart) < 0 || read_handle(platform, handle, &last, 1) != 1) {
      close_handle(platform, handle);
      return false;
    }
    if (last == '\r' && *line_end == "\r\n") bytes += '\n';
    else if (last != '\n') bytes += *line_end;
  }
  for (char c : text) {
    if (c == '\n') bytes += *line_end;
    else bytes += c;
  }
  bool written = seek_handle(platform, handle, length, kSeekStart) == length &&
                 write_handle(platform, handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  if (!written) truncate_handle(platform, handle, length);
  close_handle(platform, handle);
  return written;
}

struct PickerLayout {
  int rows_per_column;
  int column_step;
  int name_width;
};

// Up to 19 conferences stand in one column, as they always did; more take
// two columns, so that all 26 a table can hold fit inside the 25 rows.
PickerLayout picker_layout(std::size_t count) {
  if (count <= static_cast<std::size_t>(kOneColumnRows)) return {kOneColumnRows, 0, 40};
  return {static_cast<int>((count + 1) / 2), 36, 32};
}

}  // namespace

std::string settings_section_text(const std::string& section_name, const SetupAnswers& answers) {
  std::string text = "\n[" + one_line(section_name) + "]\n";
  add_line(text, "FILENAME", answers.file_name);
  add_line(text, "ARCNAME", answers.archive_name);
  add_line(text, "UPLDDIR", answers.upload_dir);
  add_line(text, "EXTENDED", std::to_string(answers.extended));
  add_line(text, "TOPTEN", answers.top_ten ? "Y" : "N");
  add_line(text, "INCLUDESYS", answers.include_sys ? "Y" : "N");
  add_line(text, "DOSDATE", answers.dos_date ? "Y" : "N");
  add_line(text, "DSL", std::to_string(answers.dsl));
  add_line(text, "CONFS", answers.conferences);
  add_line(text, "NETINFO", answers.net_info);
  add_line(text, "HEADER", answers.header);
  return text;
}

bool pick_conferences(TextScreen& screen, const ConferenceTable& table, std::string& result) {
  // Only the first 26 records can hold a conference; the rest stay empty.
  const std::size_t count = std::min(table.records.size(), kConferenceLimit);
  const PickerLayout layout = picker_layout(count);
  const int box_rows = count <= static_cast<std::size_t>(kOneColumnRows) ? static_cast<int>(count)
                                                                         : layout.rows_per_column;
  std::string chosen;
  for (;;) {
    draw_box(screen, 2, 1, 78, box_rows + 5, kPickerFrame);
    std::string offered;
    for (std::size_t i = 0; i < count; ++i) {
      const ConferenceRecord& record = table.records[i];
      if (record.letter == 0 || chosen.find(record.letter) != std::string::npos) continue;
      if (offered.empty()) {
        put_text_at(screen, 5, 2, "Conferences, '*' for all, <Enter> continues", kPickerText);
        console_report_line(screen, "Conferences, '*' for all, <Enter> continues");
      }
      const int index = static_cast<int>(i);
      char row[64];
      std::snprintf(row, sizeof row, "%c. %-*.*s", record.letter, layout.name_width, layout.name_width,
                    record.name.c_str());
      put_text_at(screen, 5 + layout.column_step * (index / layout.rows_per_column),
                  4 + index % layout.rows_per_column, row, kPickerText);
      console_report_line(screen, row);
      offered += record.letter;
    }
    if (offered.empty()) {
      result = chosen;
      return true;
    }
    const int key = read_key_from_set(screen, offered + "*\r");
    if (key == kInputAborted) return false;
    if (key == '*') {
      console_report_line(screen, "*");
      result = "*";
      return true;
    }
    if (key == '\r') {
      result = chosen.empty() ? "*" : chosen;
      console_report_line(screen, "Conferences: " + result);
      return true;
    }
    chosen += static_cast<char>(key);
    console_report_line(screen, "Conferences: " + chosen);
  }
}

SetupOutcome create_settings_section(Platform& platform, const Board& board, const std::string& section_name) {
  // The file must take the section in the end; a file that cannot be
  // written (read-only, held by another program) is reported before the
  // sysop answers a single question.
  Handle probe = open_shared(platform, kIniPath, kOpenReadWrite | kOpenBinary);
  if (probe < 0) return SetupOutcome::cannot_open;
  close_handle(platform, probe);

  TextScreen& screen = platform.screen;
  Dialogue dialogue{platform, screen, board};
  draw_title_band(screen);
  dialogue.explain("Configuration for [" + section_name + "] not found in WWIV.INI!", "", "");
  std::optional<bool> create = dialogue.ask_yes("Create it? ");
  if (!create) return SetupOutcome::interrupted;
  if (!*create) return SetupOutcome::declined;

  SetupAnswers answers;
  if (!dialogue.ask_all(answers)) return SetupOutcome::interrupted;
  if (!append_to_ini(platform, settings_section_text(section_name, answers))) return SetupOutcome::cannot_open;
  return SetupOutcome::created;
}
