// Reads named sections of WWIV.INI, the text file the board and other
// programs share: finds a section, parses its body into key/value pairs and
// answers lookups by key (first occurrence wins, case ignored). Any input is
// safe: a NUL byte ends the text of its line, long lines arrive in pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct IniSection {
  bool has_text = false;          // a body was read
  std::string text;               // the body as read
  std::vector<std::string> keys;  // file order
  std::vector<std::string> values;
};

struct IniTables {
  IniSection primary;
  IniSection secondary;
};

struct IniSectionSpan {
  std::int32_t start = -1;  // first byte after the header line
  std::int32_t end = -1;    // last byte before the next header line
};

// 0 when the primary table now holds a section, 1 when it is empty.
int ini_open_section(Platform& platform, IniTables& tables, const std::string& path,
                     const std::string& primary, const std::string* secondary);
// The value, or none. index -1 for none; subkey may be null.
std::optional<std::string> ini_get(const IniTables& tables, const std::string& key, int index,
                                   const std::string* subkey);
void ini_close(IniTables& tables);
IniSectionSpan ini_find_section(Platform& platform, const std::string& path, const std::string& name);
std::optional<std::string> ini_section_text(Platform& platform, const std::string& path, const std::string& name);
void ini_parse_section(std::string body, IniSection& table);

// Blanks, CR, LF and TAB removed from both ends, in place; returns the text.
std::string& trim(std::string& text);
// The text up to the first occurrence of the first delimiter character, at most 80 characters.
std::string cut_at_char(const std::string& delimiters, const std::string& text);
