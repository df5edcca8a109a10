// DIRS.CNF, the board's conferences: each a letter, a name and the numbers
// of the directories it holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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
};

struct ConferenceTable {
  std::vector<ConferenceRecord> records;
};

void load_conferences(Platform& platform, const SystemConfig& config, ConferenceTable& table);
bool dir_in_conference(const ConferenceTable& table, std::size_t index, int dir);
void free_conferences(ConferenceTable& table);
int count_tokens(std::string_view line, std::string_view delimiters);
std::string nth_token(int n, std::string_view line, std::string_view delimiters);
std::uint16_t letters_to_mask(std::string_view text);
