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

std::string sysop_log_path(Platform& platform, const SystemConfig& config) {
  return config.log_dir + sysop_log_name(local_time_of(platform.clock.now()));
}

// A log that ends with the end mark Ctrl-Z gets the line over the mark (the
// board writes its own lines the same way); a log whose last byte is text
// keeps it and gets the line after it.
void write_sysop_log(Platform& platform, const SystemConfig& config, std::string_view text) {
  const std::string path = sysop_log_path(platform, config);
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

LogAppend append_sysop_log(Platform& platform, const std::string& path, std::string_view text,
                           std::int64_t written_at, const std::function<bool(std::int64_t at)>& before_write) {
  FsError why = FsError::ok;
  Handle handle = open_shared(platform, path, kOpenReadWrite | kOpenBinary, &why);
  if (handle < 0) return why == FsError::not_found ? LogAppend::no_log : LogAppend::failed;
  std::string line(text);
  line += "\r\n";
  const std::int64_t length = handle_length(platform, handle);
  if (written_at >= 0 && length >= written_at + static_cast<std::int64_t>(line.size())) {
    std::string there(line.size(), '\0');
    if (seek_handle(platform, handle, written_at, kSeekStart) == written_at &&
        read_handle(platform, handle, there.data(), there.size()) == static_cast<long>(there.size()) && there == line) {
      close_handle(platform, handle);
      return LogAppend::already_there;
    }
  }
  std::int64_t at = length;
  if (length > 0 && seek_handle(platform, handle, length - 1, kSeekStart) == length - 1) {
    char last = 0;
    if (read_handle(platform, handle, &last, 1) == 1 && last == '\x1a') at -= 1;
  }
  LogAppend outcome = LogAppend::failed;
  if (at >= 0 && (!before_write || before_write(at)) && seek_handle(platform, handle, at, kSeekStart) == at) {
    if (write_handle(platform, handle, line.data(), line.size()) == static_cast<long>(line.size()) &&
        sync_handle(platform, handle)) {
      outcome = LogAppend::written;
    } else {
      // Half a line would stay in the log for good: back to how it ended.
      truncate_handle(platform, handle, length);
      if (at < length && seek_handle(platform, handle, at, kSeekStart) == at) write_handle(platform, handle, "\x1a", 1);
    }
  }
  close_handle(platform, handle);
  return outcome;
}
