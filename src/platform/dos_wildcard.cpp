#include "platform/dos_wildcard.h"

#include <cstddef>

namespace {

// Glob match of one part (name or extension). A '?' stands for one
// character, or for nothing at the end of the part: DOS padded short names
// with blanks, which '?' matched, so "A?.TXT" also finds "A.TXT".
bool match_part(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star_p = std::string_view::npos;
  std::size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold_ascii(pattern[p]) == fold_ascii(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_t = t;
    } else if (star_p != std::string_view::npos) {
      p = star_p + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size();
}

struct NameParts {
  std::string_view base;
  std::string_view extension;
  bool has_dot = false;
};

NameParts split_at_last_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

bool has_dos_wildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  if (name.empty()) return false;
  if (!has_dos_wildcards(pattern)) return equal_ignoring_ascii_case(pattern, name);
  const NameParts want = split_at_last_dot(pattern);
  const NameParts have = split_at_last_dot(name);
  // A pattern without a dot has an empty extension, as in an FCB: it finds
  // only names without one.
  return match_part(want.base, have.base) && match_part(want.extension, have.extension);
}
