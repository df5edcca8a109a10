// WWIV.INI sections: the finder walks the file in pieces of at most 253
// characters and notes byte offsets, so the body can be read back exactly
// as it lies in the file (line ends included); the parser then splits the
// body into key/value pairs. A NUL byte ends the text of its line, as it
// would for any of the board's programs reading the file as C strings; the
// lines after it are still read.
#include "settings/ini_reader.h"

#include <cstddef>

#include "board/shared_file.h"

namespace {

// fgets into a 254-byte buffer: 253 characters and the zero byte.
constexpr std::size_t kLinePiece = 253;
// The wanted names of ini_get and the result of cut_at_char.
constexpr std::size_t kNameLimit = 80;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

bool starts_with_ignoring_case(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  return equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

void cut_at_nul(std::string& text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.erase(nul);
}

bool is_header_line(const std::string& line) {
  return line.size() > 2 && line.front() == '[' && line.back() == ']';
}

bool is_comment_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A ";" right after white space ends the value; one at the very start or
// after any other character is part of it ("KEY=a;b").
void cut_value_at_comment(std::string& value) {
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && is_comment_space(value[i - 1])) {
      value.erase(i);
      return;
    }
  }
}

// One body line as a pair, or false when the line is empty, a comment, has
// no "=" or an empty key.
bool split_pair(std::string line, std::string& key, std::string& value) {
  cut_at_nul(line);
  trim(line);
  if (line.empty() || line.front() == ';') return false;
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  key = line.substr(0, equals);
  trim(key);
  if (key.empty()) return false;
  value = line.substr(equals + 1);
  cut_value_at_comment(value);
  trim(value);
  return true;
}

void parse_into(const std::string& body, IniSection& table) {
  table = IniSection{};
  table.has_text = true;
  table.text = body;
  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t line_end = body.find_first_of("\r\n", pos);
    const std::size_t stop = line_end == std::string::npos ? body.size() : line_end;
    std::string key;
    std::string value;
    if (stop > pos && split_pair(body.substr(pos, stop - pos), key, value)) {
      table.keys.push_back(std::move(key));
      table.values.push_back(std::move(value));
    }
    pos = body.find_first_not_of("\r\n", stop);
    if (pos == std::string::npos) break;
  }
}

std::string bounded_name(std::string name) {
  if (name.size() > kNameLimit) name.resize(kNameLimit);
  return name;
}

const std::string* find_in(const IniSection& table, const std::string& wanted, const std::string& second) {
  for (std::size_t i = 0; i < table.keys.size(); ++i) {
    const std::string& key = table.keys[i];
    if (equal_ignoring_case(key, wanted) || (!second.empty() && equal_ignoring_case(key, second))) {
      return &table.values[i];
    }
  }
  return nullptr;
}

}  // namespace

std::string& trim(std::string& text) {
  const char* const blanks = " \r\n\t";
  const std::size_t last = text.find_last_not_of(blanks);
  if (last == std::string::npos) {
    text.clear();
    return text;
  }
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(blanks));
  return text;
}

std::string cut_at_char(const std::string& delimiters, const std::string& text) {
  std::string result = text;
  if (!delimiters.empty()) {
    const std::size_t at = result.find(delimiters.front());
    if (at != std::string::npos) result.erase(at);
  }
  return bounded_name(std::move(result));
}

IniSectionSpan ini_find_section(Platform& platform, const std::string& path, const std::string& name) {
  IniSectionSpan span;
  const std::string header = "[" + name + "]";
  StreamPtr stream = fopen_shared(platform, path, "rt");
  if (!stream) return span;

  std::string line;
  bool stopped = false;
  for (;;) {
    if (platform.interrupted && platform.interrupted()) break;
    const std::int64_t line_start = stream_tell(*stream);
    if (!stream_read_line(*stream, line, kLinePiece)) break;
    cut_at_nul(line);
    const std::size_t line_feed = line.find('\n');
    if (line_feed != std::string::npos) line.erase(line_feed);
    trim(line);
    if (!is_header_line(line)) continue;
    if (starts_with_ignoring_case(line, header)) {
      if (span.start == -1) span.start = static_cast<std::int32_t>(stream_tell(*stream));
      continue;
    }
    if (span.start != -1) {
      span.end = static_cast<std::int32_t>(line_start - 1);
      stopped = true;
      break;
    }
  }
  if (!stopped && span.start != -1) span.end = static_cast<std::int32_t>(stream_tell(*stream) - 1);
  close_stream(stream);
  return span;
}

std::optional<std::string> ini_section_text(Platform& platform, const std::string& path, const std::string& name) {
  if (name.empty()) return std::nullopt;
  const IniSectionSpan span = ini_find_section(platform, path, name);
  if (span.start >= span.end) return std::nullopt;
  std::string body;
  if (!read_file_range(platform, path, span.start, span.end, &body)) return std::nullopt;
  return body;
}

void ini_parse_section(std::string body, IniSection& table) { parse_into(body, table); }

void ini_close(IniTables& tables) {
  tables.primary = IniSection{};
  tables.secondary = IniSection{};
}

int ini_open_section(Platform& platform, IniTables& tables, const std::string& path, const std::string& primary,
                     const std::string* secondary) {
  ini_close(tables);
  std::optional<std::string> body = ini_section_text(platform, path, primary);
  if (body) {
    ini_parse_section(std::move(*body), tables.primary);
    if (secondary) {
      if (std::optional<std::string> extra = ini_section_text(platform, path, *secondary)) {
        ini_parse_section(std::move(*extra), tables.secondary);
      }
    }
  } else if (secondary) {
    if (std::optional<std::string> extra = ini_section_text(platform, path, *secondary)) {
      ini_parse_section(std::move(*extra), tables.primary);
    }
  }
  return tables.primary.has_text ? 0 : 1;
}

std::optional<std::string> ini_get(const IniTables& tables, const std::string& key, int index,
                                   const std::string* subkey) {
  if (!tables.primary.has_text || key.empty()) return std::nullopt;
  const std::string wanted = bounded_name(index == -1 ? key : key + "[" + std::to_string(index) + "]");
  const std::string second = subkey ? bounded_name(key + "[" + *subkey + "]") : std::string();
  if (const std::string* value = find_in(tables.primary, wanted, second)) return *value;
  if (tables.secondary.has_text) {
    if (const std::string* value = find_in(tables.secondary, wanted, second)) return *value;
  }
  return std::nullopt;
}
