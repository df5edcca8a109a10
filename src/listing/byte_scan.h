// Word-at-a-time searches of the short text fields in the board's records.
// A file entry's fields are a few dozen bytes, where a library memchr per
// field costs more in its setup than in its search; these look at eight
// bytes per step and may read the rest of the last word, so each caller
// says why those bytes are there to be read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_scan {

inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

inline std::uint64_t load_word(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// 0x80 in each byte of v that is zero and nothing anywhere else (exact, so
// the flags of several searches can be or-ed and masked).
inline std::uint64_t zero_bytes(std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); }
inline std::uint64_t bytes_equal(std::uint64_t v, std::uint8_t c) { return zero_bytes(v ^ (kOnes * c)); }

// Position in memory order of the first flagged byte; 8 when none is.
inline std::size_t first_flagged(std::uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
  }
}

// v with every byte from memory position count on cleared (count 0 to 8).
inline std::uint64_t keep_first_bytes(std::uint64_t v, std::size_t count) {
  if (count >= 8) return v;
  if constexpr (std::endian::native == std::endian::little) {
    return v & ((std::uint64_t{1} << (8 * count)) - 1);
  } else {
    return count == 0 ? 0 : v & ~(~std::uint64_t{0} >> (8 * count));
  }
}

// Length of the text in a field of field_size bytes: up to its zero byte
// or the field's end. Reads whole words: the bytes up to field_size rounded
// up to a multiple of 8 must be readable (they need not belong to the field).
inline std::size_t field_length(const std::uint8_t* p, std::size_t field_size) {
  for (std::size_t at = 0; at < field_size; at += 8) {
    const std::uint64_t zeros = zero_bytes(load_word(p + at));
    if (zeros != 0) {
      const std::size_t n = at + first_flagged(zeros);
      return n < field_size ? n : field_size;
    }
  }
  return field_size;
}

}  // namespace byte_scan
