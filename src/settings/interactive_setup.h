// Creating a missing listing section of WWIV.INI by asking the sysop: on
// the status screen, one question after the other with a few lines of
// explanation, bad answers refused and asked again, and the conference
// picker. The section is appended in the layout the settings reader reads,
// with the line ends the file already uses (CR LF on DOS boards and for a
// file without any yet, LF as WWIV 5 on Linux writes it), all at once
// after the last answer, so a dialogue that is broken off leaves WWIV.INI
// exactly as it was.
#pragma once

#include <string>

#include "board/board.h"
#include "board/conferences.h"
#include "platform/platform.h"

enum class SetupOutcome {
  created,      // the section was appended
  declined,     // the sysop answered no to "Create it? "
  interrupted,  // Ctrl-C, a hang-up or the end of the keys during a question
  cannot_open,  // WWIV.INI did not open, or the section could not be written
};

// The answers of one dialogue: the values of the section's lines.
struct SetupAnswers {
  std::string file_name = "ALLFILES";
  std::string archive_name = "ALLFILES";
  std::string upload_dir;   // base_name of the chosen directory
  int extended = 2;
  bool top_ten = true;
  bool include_sys = false;
  bool dos_date = false;
  int dsl = 255;
  std::string conferences;  // "*", letters in the order chosen, or empty
  std::string net_info;
  std::string header;
};

// Runs the whole dialogue for `section_name` (such as PALIX-1) in WWIV.INI of
// the current directory and appends the section on success.
SetupOutcome create_settings_section(Platform& platform, const Board& board, const std::string& section_name);

// The conference step: the offered conferences of `table` in a box (one
// column for up to 19 rows, two columns beyond), a letter adds one, "*"
// takes all, Enter ends ("*" when none was chosen). Choosing every offered
// conference ends it too. Empty when the table has no conference. False when
// the dialogue was broken off.
bool pick_conferences(TextScreen& screen, const ConferenceTable& table, std::string& result);

// The text appended to WWIV.INI for the answers, with LF line ends (made
// the file's own when appended): an empty line, "[NAME]", then one line
// per key, each key padded to 24 characters and followed by "= ".
std::string settings_section_text(const std::string& section_name, const SetupAnswers& answers);
