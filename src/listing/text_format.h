// Small text operations that give the listing and the board's file records
// their fixed shapes. Each returns a new string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

// The 12-character aligned form of a DOS file name ("FOO     .ZIP").
std::string align_file_name(std::string_view name);
// "FOO     .ZIP" -> "FOO.ZIP"; "README  .   " -> "README" (the host name of a stored entry).
std::string plain_file_name(std::string_view aligned);
// The listing's name column: the base without its padding, then the four
// characters from position 8 ("FOO     .ZIP" -> "FOO.ZIP", "README  .   " -> "README.   ").
std::string normal_file_name(std::string_view aligned);
std::string proper_case(std::string_view text);
std::string center_80(std::string_view text);
std::string center_40(std::string_view text);
// "Tuesday, March 7, 1995" for the clock's today.
std::string long_date_string(Platform& platform);
// The same for any time.
std::string long_date_of(std::int64_t time);
// The file's DOS date as MM/DD/YY, or empty when it cannot be had.
std::string file_date_string(Platform& platform, const std::string& path);
// Bytes in K, rounded up. Inline: every file line shows one.
inline std::uint32_t size_in_k(std::uint32_t bytes) {
  // Rounded up without the carry out of 32 bits that (bytes + 1023) would
  // lose for the largest sizes.
  return bytes / 1024u + (bytes % 1024u != 0 ? 1u : 0u);
}
// Removes colour codes (0x03 and the byte after it) and CR, up to the first Ctrl-Z.
std::string strip_colour_codes(std::string_view text);
