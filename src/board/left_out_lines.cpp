/*
 * Builds the log lines for areas and conferences left out of a listing. Each public function joins
 * a prefix, which names the item, to a reason, so a change to one helper's wording reaches both
 * lines that use it.
 */
#include "board/left_out_lines.h"

namespace {

std::string unread(const std::string& expression) {
  return "PALIX does not read its access \"" + expression + "\".";
}

std::string above(int level, int max_dsl) {
  return "it needs DSL " + std::to_string(level) + ", the section lists up to DSL " + std::to_string(max_dsl) + ".";
}

// Ends in a blank because the reason is appended directly.
std::string area(std::size_t number, const std::string& name) {
  return "Area " + std::to_string(number) + " \"" + name + "\" not listed: ";
}

std::string conference(char key, const std::string& name) {
  // The key becomes a one-character string first; adding a char to a literal would move the
  // pointer instead of joining text.
  return "Conference " + std::string(1, key) + " \"" + name + "\" not listed: ";
}

}  // namespace

std::string area_unread_line(std::size_t number, const std::string& name, const std::string& expression) {
  return area(number, name) + unread(expression);
}

std::string conference_unread_line(char key, const std::string& name, const std::string& expression) {
  return conference(key, name) + unread(expression);
}

std::string area_above_dsl_line(std::size_t number, const std::string& name, int level, int max_dsl) {
  return area(number, name) + above(level, max_dsl);
}

std::string conference_above_dsl_line(char key, const std::string& name, int level, int max_dsl) {
  return conference(key, name) + above(level, max_dsl);
}
