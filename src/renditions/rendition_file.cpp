/*
 * Works out a file's upload time in seconds and its download address, for use by the renditions.
 * Both functions depend on their arguments alone.
 */
#include "renditions/rendition_file.h"

#include <chrono>

#include "renditions/rendition_text.h"

std::int64_t upload_epoch(std::string_view upload_date, std::uint32_t upload_time) {
  if (upload_time != 0) return upload_time;
  if (upload_date.size() < 8 || upload_date[2] != '/' || upload_date[5] != '/') return 0;
  // Gives -1 for anything but two digits, which the range checks below turn into "no date".
  const auto two = [&](std::size_t at) -> int {
    const char a = upload_date[at], b = upload_date[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  const int month = two(0), day = two(3), year = two(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return 0;
  const std::chrono::year_month_day date{std::chrono::year{year < 80 ? 2000 + year : 1900 + year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Catches days the month lacks, such as 02/30.
  if (!date.ok()) return 0;
  // 03/07/95 is day 9196, so 794534400.
  return std::chrono::sys_days{date}.time_since_epoch().count() * std::int64_t{86400};
}

std::string download_url(std::string_view url_base, std::string_view base_name, std::string_view disk_name) {
  std::string url(url_base);
  append_url_part(url, base_name);
  // Added between the escaped parts, so it stays a separator.
  url += '/';
  append_url_part(url, disk_name);
  return url;
}
