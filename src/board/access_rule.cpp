// A small scanner for the plain form of an access expression; whatever it
// does not recognise makes the expression unreadable.
#include "board/access_rule.h"

#include <algorithm>

namespace {

// Numbers this large already mean "nobody": capping keeps the sum in range.
constexpr int kLevelCap = 100000;

struct Scanner {
  std::string_view text;
  std::size_t at = 0;

  void skip_blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  bool take(std::string_view word) {
    skip_blanks();
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  bool take_number(int& value) {
    skip_blanks();
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = std::min(kLevelCap, value * 10 + (text[at] - '0'));
      ++at;
    }
    return at > start;
  }
  bool at_end() {
    skip_blanks();
    return at == text.size();
  }
};

// "user.dsl >= N" or "user.sl >= N"; the field name must end there
// ("user.dslx" is another name).
bool take_term(Scanner& scan, int& level) {
  if (!scan.take("user.")) return false;
  if (!scan.take("dsl") && !scan.take("sl")) return false;
  if (scan.at < scan.text.size()) {
    const char next = scan.text[scan.at];
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
        next == '_' || next == '.') {
      return false;
    }
  }
  if (!scan.take(">=")) return false;
  return scan.take_number(level);
}

}  // namespace

AccessLevel access_level_of(std::string_view expression) {
  Scanner scan{expression};
  AccessLevel access;
  if (scan.at_end()) return access;
  for (;;) {
    int level = 0;
    if (!take_term(scan, level)) return {false, 0};
    access.level = std::max(access.level, level);
    if (scan.at_end()) return access;
    if (!scan.take("&&")) return {false, 0};
  }
}
