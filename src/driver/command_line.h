// The program's arguments: the settings section number (read the way the
// board's DOS programs read numbers), the board's directory when it is not
// the current one, or a request for help or the version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Decimal text as DOS atoi reads it: leading white space and one sign
// allowed, reading stops at the first non-digit, no digits read as 0. The
// result is the low 16 bits of the value, signed, as a 16-bit int holds it.
std::int16_t read_dos_number(std::string_view text);

enum class CommandKind { run, help, version, usage_error };

struct CommandLine {
  CommandKind kind = CommandKind::run;
  bool has_section_argument = false;
  std::int16_t section_number = 1;
  std::optional<std::string> board_dir;  // --board DIR: start there, not in the current directory
  bool quiet = false;                    // --quiet, -q: only warnings and errors are printed
  std::string error;                     // what is wrong, for usage_error
};

// The words are "--help" (or "-h"), "--version", "--quiet" (or "-q"),
// "--board DIR" and "--board=DIR", wherever they stand; any other argument
// beginning with "--" is a usage error. The first other argument is the
// section number and any after it are ignored. "--help" or "--version"
// answers at once.
CommandLine parse_command_line(const std::vector<std::string>& args);

// "PALIX-1" without an argument, "PALIX-n" for 1..9; none for every other
// number (such a run builds no listing and goes straight to the finish).
std::optional<std::string> section_name_for(const CommandLine& command);
// What a run that lists nothing says about its argument: "no section
// PALIX-0: nothing listed; sections are 1 to 9".
std::string no_section_text(const CommandLine& command);

std::string usage_text();    // several lines, each ending in '\n'
// "palix: " + the error, and where to read more; lines ending in '\n'.
std::string usage_error_text(const CommandLine& command);
std::string version_text();  // "PALIX v2.2\n"
