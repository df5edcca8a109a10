// The clock seam: wall time, the PC timer ticks since start, and sleeping.
// Calendar conversions honour TZ, as the board's local-time records need.
#pragma once

#include <cstdint>
#include <functional>

struct Clock {
  std::function<std::int64_t()> now;      // seconds since 1970 (time())
  std::function<std::uint32_t()> ticks;   // 18.2 per second since the program started
  std::function<void(int milliseconds)> sleep_ms;
};

Clock make_system_clock();

// Broken-down local time.
struct LocalTime {
  int year = 1970;   // full year, e.g. 1995
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;   // 0 = Sunday
};

LocalTime local_time_of(std::int64_t epoch_seconds);
// Seconds since 1970 of a local date and time; days and months out of range
// roll over as mktime() rolls them (31 February is 3 March).
std::int64_t epoch_of_local(int year, int month, int day, int hour, int minute, int second);
