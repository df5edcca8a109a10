// Without a terminal nothing is drawn; each message the program shows
// becomes one plain line, so a nightly run leaves a readable record.
#include <cstdio>

#include "platform/cp437.h"
#include "platform/text_screen.h"

Presenter make_headless_presenter(std::function<void(const std::string&)> sink) {
  Presenter presenter;
  if (sink) {
    presenter.report_line = std::move(sink);
  } else {
    presenter.report_line = [](const std::string& line) {
      const std::string text = cp437_to_utf8(line) + "\n";
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    };
  }
  presenter.shows_screen = false;
  return presenter;
}
