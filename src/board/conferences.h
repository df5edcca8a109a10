// DIRS.CNF, the board's conferences: each a letter, a name and the numbers
// of the directories it holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "platform/platform.h"

struct ConferenceRecord {
  char letter = 0;                     // 0 while empty
  std::string name;                    // at most 60 characters
  std::array<std::uint8_t, 7> access_bytes{};
  std::int16_t access_number = 0;
  std::int16_t access_word = 0;
  std::uint16_t access_mask_1 = 0;
  std::uint16_t access_mask_2 = 0;
  std::vector<std::uint16_t> dir_numbers;
  // A 5.6+ conference's access expression as a level (board/access_rule.h):
  // the conference is listed only when it allows the section's DSL.
  int access_level = 0;
  bool withheld = false;  // an expression PALIX does not read: never listed
};

struct ConferenceTable {
  std::vector<ConferenceRecord> records;
};

// Replaces the table with data_dir + "DIRS.CNF": one record per line that
// begins with '~' (records no complete conference filled keep letter 0), at
// most 26 filled. A missing or locked file gives an empty table, and *why
// (when given) says what kept it from opening; a file another program
// holds is waited for (wait_until_free) before it counts as locked. A 5.6+
// board's conferences come from data/conference.json instead (wwiv5_board.h),
// where *why tells a file that exists but does not read from a missing one.
void load_conferences(Platform& platform, const SystemConfig& config, ConferenceTable& table,
                      FsError* why = nullptr);
// The file the board's conferences come from: DIRS.CNF or data/conference.json.
std::string conference_file_path(const SystemConfig& config);
// False for an index outside the table.
bool dir_in_conference(const ConferenceTable& table, std::size_t index, int dir);
void free_conferences(ConferenceTable& table);
// Tokens are separated by runs of delimiter characters.
int count_tokens(std::string_view line, std::string_view delimiters);
// The n-th token counted from 1; empty when n is 0 or beyond the last token.
std::string nth_token(int n, std::string_view line, std::string_view delimiters);
// Bit k for each capital letter 'A' + k, A to P only.
std::uint16_t letters_to_mask(std::string_view text);
