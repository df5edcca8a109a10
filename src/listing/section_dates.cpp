/*
 * Works out both starting days from the local date of `now`, as midnight times.
 */
#include "listing/section_dates.h"

#include "platform/clock.h"

std::uint32_t new_file_cutoff(std::int64_t now) {
  const LocalTime today = local_time_of(now);
  int year = today.year;
  int month = today.month - 1;
  if (month < 1) {
    month = 12;
    --year;
  }
  return static_cast<std::uint32_t>(epoch_of_local(year, month, today.day, 0, 0, 0));
}

std::uint32_t new_files_since(std::int64_t now, int days) {
  const LocalTime today = local_time_of(now);
  // The day may fall below 1: March 3 less 5 days passes -2.
  return static_cast<std::uint32_t>(epoch_of_local(today.year, today.month, today.day - days, 0, 0, 0));
}
