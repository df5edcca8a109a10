// Word-at-a-time searches of the short text fields in the board's records,
// and the short decimal columns the listing writes beside them.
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

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Eight bytes as a little-endian number: byte i of memory is bits 8i to
// 8i+7 whatever the machine's order, so "first in memory" is "lowest".
inline std::uint64_t load_word(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The inverse of load_word: byte i of memory from bits 8i to 8i+7.
inline void store_word(void* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Flags (0x80 in a byte) for the bytes of a loaded word that are zero,
// equal to c, or below c (c at most 0x80). The first flagged byte is exact;
// a byte after a real one may be flagged falsely (the borrow runs on into
// the bytes above), so the flags answer "where is the first" and "is there
// one among the first n bytes", and nothing else.
inline std::uint64_t below_flags(std::uint64_t v, std::uint8_t c) { return (v - kOnes * c) & ~v & (kOnes * 0x80); }
inline std::uint64_t zero_flags(std::uint64_t v) { return below_flags(v, 1); }
inline std::uint64_t equal_flags(std::uint64_t v, std::uint8_t c) { return zero_flags(v ^ (kOnes * c)); }

// Position in memory order of the first flagged byte; 8 when none is.
inline std::size_t first_flagged(std::uint64_t flags) { return static_cast<std::size_t>(std::countr_zero(flags)) / 8; }

// A loaded word (or its flags) with every byte from memory position count
// on cleared (count 0 to 8).
inline std::uint64_t keep_first_bytes(std::uint64_t v, std::size_t count) {
  return count >= 8 ? v : v & ((std::uint64_t{1} << (8 * count)) - 1);
}

// The two digits of 0 to 99 as a loaded word's low two bytes, tens first.
inline constexpr auto kDigitPairs = [] {
  struct Pairs {
    std::uint16_t value[100];
  } pairs{};
  for (unsigned i = 0; i < 100; ++i) pairs.value[i] = static_cast<std::uint16_t>(('0' + i / 10) | (('0' + i % 10) << 8));
  return pairs;
}();

// The decimal digits of value right-aligned in the first `width` bytes of
// a word, blanks before them and in the bytes after; value must be below
// 10 to the power width, and width at most 8. Built in a register, two
// digits a step, so a caller can store the column at once.
inline std::uint64_t right_aligned_decimal(std::uint32_t value, std::size_t width) {
  std::uint64_t word = kOnes * ' ';
  unsigned shift = static_cast<unsigned>(8 * width);
  while (value >= 10) {
    shift -= 16;
    word ^= std::uint64_t{static_cast<std::uint16_t>(kDigitPairs.value[value % 100] ^ 0x2020)} << shift;
    value /= 100;
  }
  if (value != 0 || shift == 8 * width) {
    shift -= 8;
    word ^= std::uint64_t{static_cast<std::uint8_t>(('0' + value) ^ ' ')} << shift;
  }
  return word;
}

// Length of the text in a field of field_size bytes: up to its zero byte
// or the field's end. Reads whole words: the bytes up to field_size rounded
// up to a multiple of 8 must be readable (they need not belong to the field).
inline std::size_t field_length(const std::uint8_t* p, std::size_t field_size) {
  for (std::size_t at = 0; at < field_size; at += 8) {
    const std::uint64_t zeros = zero_flags(load_word(p + at));
    if (zeros != 0) {
      const std::size_t n = at + first_flagged(zeros);
      return n < field_size ? n : field_size;
    }
  }
  return field_size;
}

}  // namespace byte_scan
