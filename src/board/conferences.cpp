/*
 * Fills the conference table from DIRS.CNF, or hands the work to the JSON reader when the board's
 * layout asks for it, and answers whether a conference holds a directory. The text file is read
 * twice: the first pass counts the '~' lines to size the table, the second fills the records. A
 * record is built from a '~' line, then an optional '!' line, then an '@' line, which completes it
 * and moves on to the next. Until a '~' line has given the record its letter, '!' and '@' lines
 * have no effect.
 */
#include "board/conferences.h"

#include <algorithm>

#include "board/shared_file.h"
#include "board/wwiv5_board.h"

namespace {

constexpr std::string_view kDelimiters = " \t\r\n";
constexpr std::size_t kMaxLineChars = 4095;
constexpr std::size_t kMaxFirstToken = 127;
constexpr std::size_t kMaxNameLength = 60;
constexpr std::size_t kMaxConferences = 26;

// Decimal text as the board's own programs read it: optional leading blanks
// and sign, digits up to the first non-digit, none read as 0. The sum wraps
// modulo 2^32, so the low bits that the narrow fields keep are exact however
// long the digits run.
std::uint32_t decimal_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  // Negation wraps as well: "-1" becomes 0xFFFFFFFF, which low16 cuts to 65535 and a signed 16-bit
  // field then holds as -1.
  return negative ? 0u - value : value;
}

std::uint16_t low16(std::string_view text) { return static_cast<std::uint16_t>(decimal_value(text)); }
std::uint8_t low8(std::string_view text) { return static_cast<std::uint8_t>(decimal_value(text)); }

// The token spans of a line: runs of delimiters separate them.
std::vector<std::string_view> tokens_of(std::string_view line, std::string_view delimiters) {
  // The tokens are views into the caller's line, so they must not be used after that line changes
  // or is read over.
  std::vector<std::string_view> tokens;
  std::size_t pos = line.find_first_not_of(delimiters);
  while (pos != std::string_view::npos) {
    std::size_t end = line.find_first_of(delimiters, pos);
    tokens.push_back(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = line.find_first_not_of(delimiters, end);
  }
  return tokens;
}

void read_conference_line(ConferenceRecord& record, std::string_view line, std::size_t token_count,
                          std::string_view first) {
  // The letter must touch the '~' and the name starts at the fourth character: "~A General" gives
  // 'A' and "General". A line that does not fit leaves the record unchanged.
  if (token_count < 2 || first.size() < 2 || line.size() <= 3) return;
  std::string_view name = line.substr(3);
  name = name.substr(0, name.find_first_of("\r\n"));
  if (name.empty()) return;
  record.letter = first[1];
  record.name = std::string(name.substr(0, kMaxNameLength));
}

void read_attribute_line(ConferenceRecord& record, const std::vector<std::string_view>& tokens) {
  // All 11 tokens must be there, or the whole line is ignored and the record keeps its earlier
  // access values.
  if (record.letter == 0 || tokens.size() != 11) return;
  if (tokens[0].size() >= 2) record.access_number = static_cast<std::int16_t>(low16(tokens[0].substr(1)));
  for (std::size_t k = 1; k <= 6; ++k) record.access_bytes[k - 1] = low8(tokens[k]);
  record.access_word = static_cast<std::int16_t>(low16(tokens[7]));
  // The seventh byte value stands after the 16-bit word in the file, so it cannot join the loop
  // above.
  record.access_bytes[6] = low8(tokens[8]);
  record.access_mask_1 = letters_to_mask(tokens[9]);
  record.access_mask_2 = letters_to_mask(tokens[10]);
}

// True when the line completed the record (the next line belongs to the next conference).
bool read_directory_line(ConferenceRecord& record, const std::vector<std::string_view>& tokens,
                         std::string_view first) {
  if (record.letter == 0) return false;
  record.dir_numbers.clear();
  // The at sign alone gives no directories, whatever follows it.
  if (first.size() < 2) return true;
  record.dir_numbers.reserve(tokens.size());
  // The first number is attached to the at sign: "@0 3 7" gives directories 0, 3 and 7.
  record.dir_numbers.push_back(low16(first.substr(1)));
  for (std::size_t k = 1; k < tokens.size(); ++k) record.dir_numbers.push_back(low16(tokens[k]));
  return true;
}

}  // namespace

void load_conferences(Platform& platform, const SystemConfig& config, ConferenceTable& table, FsError* why) {
  // Emptied before anything can fail, so a file that does not open leaves no records from an
  // earlier load.
  free_conferences(table);
  if (config.layout.conferences_from_json) {
    const FsError error = read_conference_json(platform, config, table);
    if (why) *why = error;
    return;
  }
  const std::string path = config.data_dir + "DIRS.CNF";
  FsError error = FsError::ok;
  StreamPtr stream = fopen_shared(platform, path, "rt", &error);
  // Only a refused open is tried again, once, and only after the wait reports the file free. Other
  // errors return at once with an empty table.
  if (!stream && error == FsError::access_denied && wait_until_free(platform, path)) {
    stream = fopen_shared(platform, path, "rt", &error);
  }
  if (why) *why = stream ? FsError::ok : error;
  if (!stream) return;

  // The interrupt hook may be unset, so it is tested before the call. Both passes ask it before
  // each line.
  auto stopped = [&platform] { return platform.interrupted && platform.interrupted(); };
  std::string line;
  std::size_t conference_lines = 0;
  while (!stopped() && stream_read_line(*stream, line, kMaxLineChars)) {
    if (!line.empty() && line[0] == '~') ++conference_lines;
  }
  if (conference_lines == 0 || !stream_rewind(*stream)) {
    close_stream(stream);
    return;
  }
  table.records.assign(conference_lines, ConferenceRecord{});

  // Every '~' line gets a record, but at most the first 26 are filled. The limit also keeps the
  // index inside the table.
  const std::size_t limit = std::min(kMaxConferences, conference_lines);
  std::size_t i = 0;
  while (i < limit && !stopped() && stream_read_line(*stream, line, kMaxLineChars)) {
    const std::vector<std::string_view> tokens = tokens_of(line, kDelimiters);
    if (tokens.empty()) continue;
    const std::string_view first = tokens[0].substr(0, kMaxFirstToken);
    ConferenceRecord& record = table.records[i];
    switch (first[0]) {
      case '~':
        read_conference_line(record, line, tokens.size(), first);
        break;
      case '!':
        read_attribute_line(record, tokens);
        break;
      case '@':
        // The index moves only when the record is complete, so a second '~' line before any '@'
        // line overwrites the same record's letter and name.
        if (read_directory_line(record, tokens, first)) ++i;
        break;
      default:
        break;
    }
  }
  close_stream(stream);
}

std::string conference_file_path(const SystemConfig& config) {
  return config.data_dir + (config.layout.conferences_from_json ? "conference.json" : "DIRS.CNF");
}

bool dir_in_conference(const ConferenceTable& table, std::size_t index, int dir) {
  if (index >= table.records.size()) return false;
  const std::vector<std::uint16_t>& dirs = table.records[index].dir_numbers;
  return std::find(dirs.begin(), dirs.end(), dir) != dirs.end();
}

void free_conferences(ConferenceTable& table) {
  table.records.clear();
  table.records.shrink_to_fit();
}

int count_tokens(std::string_view line, std::string_view delimiters) {
  return static_cast<int>(tokens_of(line, delimiters).size());
}

// Counts from 1; a number below 1 or past the last token gives an empty string.
std::string nth_token(int n, std::string_view line, std::string_view delimiters) {
  if (n < 1) return std::string();
  const std::vector<std::string_view> tokens = tokens_of(line, delimiters);
  if (static_cast<std::size_t>(n) > tokens.size()) return std::string();
  return std::string(tokens[static_cast<std::size_t>(n) - 1]);
}

// 'A' is bit 0 and 'P' is bit 15, so "AC" gives 1 + 4 = 5. Other characters, lower-case letters
// among them, add nothing, and a repeated letter changes nothing.
std::uint16_t letters_to_mask(std::string_view text) {
  std::uint16_t mask = 0;
  for (char c : text) {
    if (c >= 'A' && c <= 'P') mask = static_cast<std::uint16_t>(mask | (1u << (c - 'A')));
  }
  return mask;
}
