// Adding lines to the board's daily sysop log without losing any of it.
#include "board/sysop_log.h"

#include <cstdio>

#include "board/shared_file.h"

std::string sysop_log_name(const LocalTime& day) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%02d.LOG", ((day.year % 100) + 100) % 100, day.month % 100,
                day.day % 100);
  return name;
}

// A log that ends with the end mark Ctrl-Z gets the line over the mark (the
// board writes its own lines the same way); a log whose last byte is text
// keeps it and gets the line after it.
void write_sysop_log(Platform& platform, const SystemConfig& config, std::string_view text) {
  const std::string path = config.log_dir + sysop_log_name(local_time_of(platform.clock.now()));
  Handle handle = open_shared(platform, path, kOpenReadWrite | kOpenBinary);
  if (handle < 0) return;

  std::int64_t at = handle_length(platform, handle);
  if (at > 0 && seek_handle(platform, handle, at - 1, kSeekStart) == at - 1) {
    char last = 0;
    if (read_handle(platform, handle, &last, 1) == 1 && last == '\x1a') at -= 1;
  }
  if (at >= 0 && seek_handle(platform, handle, at, kSeekStart) == at) {
    std::string line(text);
    line += "\r\n";
    write_handle(platform, handle, line.data(), line.size());
  }
  close_handle(platform, handle);
}
