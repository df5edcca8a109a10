// Kept apart from the presenter: the terminal database header defines
// macros (lines, columns) that would clash with ordinary names there.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal_presenter.h"

bool terminal_usable() {
  if (::isatty(STDOUT_FILENO) != 1) return false;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0' || std::strcmp(type, "dumb") == 0) return false;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}
