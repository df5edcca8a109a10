// Little-endian fields and bounded text fields of the board's binary records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

inline std::uint16_t read_u16le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t read_i16le(const std::uint8_t* p) { return static_cast<std::int16_t>(read_u16le(p)); }
inline std::uint32_t read_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void write_u16le(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void write_u32le(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text field: up to its zero byte or the end of the field, whichever comes
// first, so a field without a zero never reads past itself.
inline std::string read_text_field(const std::uint8_t* p, std::size_t field_size) {
  std::size_t n = 0;
  while (n < field_size && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Writes text zero-padded into the field, cut so that a zero byte always ends it.
inline void write_text_field(std::uint8_t* p, std::size_t field_size, std::string_view text) {
  std::memset(p, 0, field_size);
  std::size_t n = text.size() < field_size ? text.size() : field_size - 1;
  std::memcpy(p, text.data(), n);
}

// 64-bit FNV-1a of the bytes: the check that a file of this program's own
// (a journal, a summary) was read back as it was written.
inline std::uint64_t fnv1a_64(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}
