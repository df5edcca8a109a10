// The settings of one listing section of WWIV.INI after defaults and checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/board.h"
#include "platform/platform.h"
#include "settings/ini_reader.h"

struct ListSettings {
  std::string list_file_name;   // NAME.BBS
  std::string list_path;        // temp_dir + NAME.BBS
  std::string old_list_path;    // the previous listing, kept to be written over: list_path + ".OLD"
  std::string archive_name;     // NAME.EXT with the first archiver's extension
  std::int16_t upload_dir = 0;
  std::int16_t extended_lines = 2;
  bool top_ten = true;
  bool use_dos_date = false;
  std::int16_t first_dir = 1;
  std::int16_t max_dsl = 255;
  std::string net_info;         // at most 80 characters
  std::string header_text;      // at most 80 characters
  std::string conf_letters = "*";  // at most 20 characters

  // Renditions written beside the listing file (EXPORTS, EXPORTDIR), the
  // new-files list (NEWDAYS) and the web page's links (URLBASE). A section
  // without these keys writes the listing file alone, as it always did.
  bool export_html = false;
  bool export_txt = false;
  bool export_json = false;
  bool export_site = false;       // the web site EXPORTDIR/NAME/
  bool export_atom = false;       // the feed of new files EXPORTDIR/NAME.atom
  bool export_files_bbs = false;  // EXPORTDIR/NAME-filesbbs/AREA.BBS
  std::string export_dir;       // ends with a separator; the node's temp_dir by default
  std::string export_base;      // the listing's base name: NAME of NAME.html
  std::int16_t new_days = 0;    // 1..32767: only files uploaded in the last N days; 0: every file
  std::string url_base;         // http(s) URL or absolute path, ends with "/"; empty: no links
  bool any_export() const {
    return export_html || export_txt || export_json || export_site || export_atom || export_files_bbs;
  }

  // ARCHIVE and UNARCHIVE: this program's own add and extract templates,
  // used instead of the first archiver's (a board copied from DOS names
  // DOS programs); empty: the board's own.
  std::string archive_command;
  std::string unarchive_command;
};

// What ends the run while the settings are read.
struct SettingsError {
  // Shown and logged: "Invalid FILENAME \"%s\" in WWIV.INI!" (the rejected
  // name with its extension), the same for ARCNAME, or "Missing FILENAME in
  // WWIV.INI!" / "Missing ARCNAME in WWIV.INI!" when a key is absent.
  std::string message;
};

// Reads the open section into settings (starting from the defaults) and
// deletes an old listing file from this node's temporary directory. FILENAME
// is checked before ARCNAME, so the first bad name is the one reported.
// Non-fatal notes (an UPLDDIR naming no directory) are shown and logged here.
// Returns the fatal error, if any; the caller ends the run with it.
std::optional<SettingsError> read_list_settings(Platform& platform, const Board& board,
                                                const IniTables& section, ListSettings& settings);

// A number as the board's programs read one: decimal with leading white
// space and a sign, up to the first non-digit, no digits reading as 0, kept
// in 16 bits.
std::int16_t read_number(const std::string& text);

// 1 when DOS would accept the name, 0 otherwise.
int is_valid_file_name(const std::string& name);
