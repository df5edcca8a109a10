// Byte dumps for the record-format tests: records written out by hand from
// the board's layouts, so the builder and the readers are each checked
// against bytes that neither of them produced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace record_dump {

// "53 79 0a" -> {0x53, 0x79, 0x0a}; blanks between bytes are optional.
inline std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ' && c != '\n') digits += c;
  }
  if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex dump");
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A run of bytes at a hand-written offset of a record.
struct Run {
  std::size_t offset;
  std::string hex;
};

// A record of `size` zero bytes with the runs put in.
inline std::vector<std::uint8_t> image_of(std::size_t size, std::initializer_list<Run> runs) {
  std::vector<std::uint8_t> image(size, 0);
  for (const Run& run : runs) {
    const std::vector<std::uint8_t> bytes = from_hex(run.hex);
    if (run.offset + bytes.size() > size) throw std::out_of_range("run past the record");
    for (std::size_t i = 0; i < bytes.size(); ++i) image[run.offset + i] = bytes[i];
  }
  return image;
}

// Text as the hex of its bytes, for runs that hold a text field.
inline std::string hex_of(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
    hex += ' ';
  }
  return hex;
}

}  // namespace record_dump
