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
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Arithmetic modulo 2^16 keeps exactly the low 16 bits of the value, however
  // many digits follow, without overflowing anything.
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine command;
  if (args.empty()) return command;
  if (args[0] == "--help") {
    command.kind = CommandKind::help;
  } else if (args[0] == "--version") {
    command.kind = CommandKind::version;
  } else {
    command.has_section_argument = true;
    command.section_number = read_dos_number(args[0]);
  }
  return command;
}

std::optional<std::string> section_name_for(const CommandLine& command) {
  if (!command.has_section_argument) return std::string("PALIX-1");
  if (command.section_number < 1 || command.section_number > 9) return std::nullopt;
  return "PALIX-" + std::to_string(command.section_number);
}

std::string usage_text() {
  return std::string("Usage: palix [N]\n") +
         "Writes the master file listing of the WWIV board in the current directory\n"
         "using the settings section [PALIX-N] of WWIV.INI (N is 1..9, 1 when omitted).\n"
         "Run it from the board's main directory (CONFIG.DAT, CONFIG.OVR, WWIV.INI).\n"
         "\n"
         "Environment:\n"
         "  WWIV_INSTANCE  the node served, 1..999 (1 when unset)\n"
         "  PALIX_DRIVES   host directories of DOS drives, e.g. C=/srv/bbs/c;D=/mnt/cdrom\n"
         "\n"
         "Exit status: 0 when the run finished, 1 after a fatal error.\n"
         "  --help     show this text\n"
         "  --version  show the version\n";
}

std::string version_text() { return std::string("PALIX v") + kPalixVersion + "\n"; }
