/*
 * Turns the program's arguments into a CommandLine and supplies the texts that answer them.
 * parse_command_line walks the words from left to right and returns at the first help or version
 * request or error, so later words are not looked at. The section number goes through
 * read_dos_number, and section_name_for then turns it into a settings section name or none. For a
 * number that has no section, no_section_text gives the explanation.
 */
#include "driver/command_line.h"

#include "screen/status_screen.h"

namespace {

bool is_dos_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int16_t read_dos_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_dos_space(text[i])) ++i;
  bool negative = false;
  // Only one sign is taken; after a second one no digit follows and the result is 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Arithmetic modulo 2^16 keeps exactly the low 16 bits of the value, however
  // many digits follow, without overflowing anything.
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // 65537 therefore reads as 1 and selects PALIX-1.
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  // Negated in the same modulo arithmetic: "-1" becomes 65535, which the signed result holds as
  // -1.
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine command;
  const std::string_view board_option = "--board";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      command.kind = arg == "--version" ? CommandKind::version : CommandKind::help;
      return command;
    }
    if (arg == "--quiet" || arg == "-q") {
      command.quiet = true;
      continue;
    }
    std::optional<std::string> dir;
    if (arg == board_option) {
      // Checked before the index moves on, so the read below stays inside args. The next word is
      // taken as the directory whatever it looks like, even "--quiet".
      if (i + 1 == args.size()) {
        command.kind = CommandKind::usage_error;
        command.error = "--board needs the board's directory";
        return command;
      }
      dir = args[++i];
    } else if (arg.size() > board_option.size() && arg.compare(0, board_option.size(), board_option) == 0 &&
               arg[board_option.size()] == '=') {
      // "--board=" gives an empty name, which is refused below just like an empty word after
      // "--board".
      dir = arg.substr(board_option.size() + 1);
    }
    if (dir) {
      if (dir->empty()) {
        command.kind = CommandKind::usage_error;
        command.error = "--board needs the board's directory";
        return command;
      }
      // A later --board replaces an earlier one.
      command.board_dir = std::move(dir);
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      // A mistyped option (--bord) read as a DOS number would be section 0:
      // no listing, and an exit status that says all went well.
      command.kind = CommandKind::usage_error;
      command.error = "unknown option " + arg;
      return command;
    } else if (!command.has_section_argument) {
      // Kept apart from the number, whose default is 1, so that an explicit 0 differs from no
      // argument. A word such as "-3" also arrives here and reads as section -3, which has no
      // name.
      command.has_section_argument = true;
      command.section_number = read_dos_number(arg);
    }
  }
  return command;
}

std::optional<std::string> section_name_for(const CommandLine& command) {
  if (!command.has_section_argument) return std::string("PALIX-1");
  if (command.section_number < 1 || command.section_number > 9) return std::nullopt;
  return "PALIX-" + std::to_string(command.section_number);
}

std::string no_section_text(const CommandLine& command) {
  return "no section PALIX-" + std::to_string(command.section_number) + ": nothing listed; sections are 1 to 9";
}

std::string usage_text() {
  return std::string("Usage: palix [--quiet] [--board DIR] [N]\n") +
         "Writes the master file listing of the WWIV board in the current directory\n"
         "using the settings section [PALIX-N] of WWIV.INI (N is 1..9, 1 when omitted).\n"
         "Run it from the board's main directory (CONFIG.DAT, CONFIG.OVR, WWIV.INI).\n"
         "\n"
         "  --board DIR  start in the board's main directory DIR instead\n"
         "  -q, --quiet  print nothing but warnings and errors (for cron)\n"
         "  -h, --help   show this text\n"
         "  --version    show the version\n"
         "\n"
         "Environment:\n"
         "  WWIV_INSTANCE  the node served, 1..999 (1 when unset)\n"
         "  PALIX_DRIVES   host directories of DOS drives, e.g. C=/srv/bbs/c;D=/mnt/cdrom\n"
         "\n"
         "Exit status: 0 when the run finished, 1 after a fatal error.\n"
         "The manual page palix(1) tells more: man palix\n";
}

std::string usage_error_text(const CommandLine& command) {
  return "palix: " + command.error + "\nTry 'palix --help' or 'man palix'.\n";
}

std::string version_text() { return std::string("PALIX v") + kPalixVersion + "\n"; }
