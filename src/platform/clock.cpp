#include "platform/clock.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace {

void sleep_for_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wanted{};
  wanted.tv_sec = milliseconds / 1000;
  wanted.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  timespec left{};
  while (::nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

}  // namespace

Clock make_system_clock() {
  Clock clock;
  clock.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  // The PC timer ran at 18.2 ticks a second; the count is taken from a
  // steady clock so that a change of the wall time does not upset it.
  const auto started = std::chrono::steady_clock::now();
  clock.ticks = [started] {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) * 182U / 10000U);
  };
  clock.sleep_ms = sleep_for_ms;
  return clock;
}

LocalTime local_time_of(std::int64_t epoch_seconds) {
  const std::time_t seconds = static_cast<std::time_t>(epoch_seconds);
  std::tm parts{};
  LocalTime local;
  if (::localtime_r(&seconds, &parts) == nullptr) return local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.weekday = parts.tm_wday;
  return local;
}

std::int64_t epoch_of_local(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;  // let the zone's rules decide, as the board's local times were written
  return static_cast<std::int64_t>(std::mktime(&parts));
}
