// The command line's section number, read as the board's DOS programs read numbers.
#include <gtest/gtest.h>

#include "driver/command_line.h"

TEST(CommandLine, NumbersReadAsDosAtoi) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {
      {"3", 3},        {"  7", 7},      {"+4", 4},       {"-2", -2},   {"9abc", 9},
      {"x", 0},        {"", 0},         {"- 3", 0},      {"\t5", 5},   {"65539", 3},
      // Only the low 16 bits count: 10^20 - 1 is 65535 modulo 2^16.
      {"32768", -32768}, {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_dos_number(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(CommandLine, SectionChosenByArgument) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> section;
    std::string error = "--board needs";
  };
  const std::vector<Case> cases = {
      {{}, "PALIX-1"},         {{"3"}, "PALIX-3"},       {{"9"}, "PALIX-9"},
      {{" 1"}, "PALIX-1"},     {{"0"}, std::nullopt},    {{"10"}, std::nullopt},
      {{"x"}, std::nullopt},   {{"-1"}, std::nullopt},   {{"65538"}, "PALIX-2"},
      {{"2", "5"}, "PALIX-2"},
  };
  for (const Case& c : cases) {
    const CommandLine command = parse_command_line(c.args);
    EXPECT_EQ(command.kind, CommandKind::run);
    EXPECT_EQ(section_name_for(command), c.section) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  EXPECT_EQ(parse_command_line({"--help"}).kind, CommandKind::help);
  EXPECT_EQ(parse_command_line({"--version"}).kind, CommandKind::version);
  EXPECT_EQ(version_text(), "PALIX v2.2\n");
}

// --board DIR names the board's directory wherever it stands; the section
// number is still the first other argument.
TEST(CommandLine, BoardDirectoryOption) {
  struct Case {
    std::vector<std::string> args;
    CommandKind kind;
    std::optional<std::string> board_dir;
    std::optional<std::string> section;
    std::string error = "--board needs";
  };
  const std::vector<Case> cases = {
      {{"--board", "/srv/bbs"}, CommandKind::run, "/srv/bbs", "PALIX-1"},
      {{"--board", "/srv/bbs", "3"}, CommandKind::run, "/srv/bbs", "PALIX-3"},
      {{"3", "--board=../bbs"}, CommandKind::run, "../bbs", "PALIX-3"},
      {{"--board", "a", "--board", "b", "4", "5"}, CommandKind::run, "b", "PALIX-4"},
      // The word after --board is the directory, even one that looks like a number or an option.
      {{"--board", "7"}, CommandKind::run, "7", "PALIX-1"},
      {{"--board", "--help"}, CommandKind::run, "--help", "PALIX-1"},
      {{"--board", "d", "--version"}, CommandKind::version, std::nullopt, std::nullopt},
      {{"--board"}, CommandKind::usage_error, std::nullopt, std::nullopt},
      {{"--board="}, CommandKind::usage_error, std::nullopt, std::nullopt},
      {{"2", "--board", ""}, CommandKind::usage_error, std::nullopt, std::nullopt},
      // Not the option, and no section number either.
      {{"--boardroom"}, CommandKind::usage_error, std::nullopt, std::nullopt, "unknown option --boardroom"},
      {{"--bord", "/srv/bbs", "1"}, CommandKind::usage_error, std::nullopt, std::nullopt, "unknown option --bord"},
      {{"-1"}, CommandKind::run, std::nullopt, std::nullopt},  // a DOS number outside 1..9
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    const CommandLine command = parse_command_line(c.args);
    EXPECT_EQ(command.kind, c.kind) << shown;
    if (command.kind == CommandKind::usage_error) {
      EXPECT_NE(usage_error_text(command).find(c.error), std::string::npos) << shown;
    }
    if (c.kind != CommandKind::run) continue;
    EXPECT_EQ(command.board_dir, c.board_dir) << shown;
    EXPECT_EQ(section_name_for(command), c.section) << shown;
  }
}
