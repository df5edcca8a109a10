// The days a section's files are measured against: the new mark's cutoff
// and the first day of a new-files list.
#pragma once

#include <cstdint>

// Midnight local time one calendar month before the day of `now`, as the
// file entries' 32-bit upload times count it; a day the earlier month lacks
// rolls over into the next month.
std::uint32_t new_file_cutoff(std::int64_t now);
// Midnight local time `days` days before the day of `now`: a new-files list
// holds the files uploaded at or after it.
std::uint32_t new_files_since(std::int64_t now, int days);
