/*
 * Turns code page 437 text into UTF-8 for plain text, HTML or JSON, appending to the caller's
 * string. One template serves the three formats: it copies runs of plain ASCII eight bytes at a
 * time and handles each other byte by itself, dropping colour codes, escaping what the format
 * needs and looking up the rest in a table. That table is the only shared state and does not
 * change once built, so several threads may convert at once into strings of their own. Two
 * separate helpers escape text that is already UTF-8 and write numbers.
 */
#include "listing/export_text.h"

#include <array>
#include <charconv>

#include "listing/byte_scan.h"
#include "platform/cp437.h"

namespace {

// Each byte's UTF-8 form, at most three bytes.
struct Utf8Glyph {
  char bytes[3];
  std::uint8_t length;
};

// Built on the first call; the language makes other threads wait until a static local is ready, so
// no lock is needed.
const std::array<Utf8Glyph, 256>& glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      append_utf8(utf8, cp437_to_unicode(static_cast<std::uint8_t>(b)));
      t[b].length = static_cast<std::uint8_t>(utf8.size());
      for (std::size_t i = 0; i < utf8.size() && i < 3; ++i) t[b].bytes[i] = utf8[i];
    }
    return t;
  }();
  return table;
}

enum class Escape { text, html, json };

// Eight bytes that are all printable ASCII and none that the format escapes.
template <Escape kind>
bool plain_word(std::uint64_t word) {
  using namespace byte_scan;
  // Bytes from 0x80 up, control characters and DEL each raise a flag. Only whether any flag is set
  // matters, not which byte raised it.
  std::uint64_t flags = (word & (kOnes * 0x80)) | below_flags(word, 0x20) | equal_flags(word, 0x7F);
  if constexpr (kind == Escape::html) {
    flags |= equal_flags(word, '&') | equal_flags(word, '<') | equal_flags(word, '>') | equal_flags(word, '"') |
             equal_flags(word, '\'');
  } else if constexpr (kind == Escape::json) {
    flags |= equal_flags(word, '"') | equal_flags(word, '\\');
  }
  return flags == 0;
}

template <Escape kind>
void append_converted(std::string& out, std::string_view text) {
  const auto& table = glyphs();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // The length test comes first so that the load never reads past the end. When a word fails,
    // one byte is handled below and the test is tried again from the next, so "ab<cdefghij" in
    // HTML takes three single steps and then copies "cdefghij" whole.
    if (end - p >= 8 && plain_word<kind>(byte_scan::load_word(p))) {
      out.append(p, 8);
      p += 8;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(*p++);
    // The byte after the code is dropped unchecked, whatever it is; a code at the very end goes
    // alone.
    if (byte == 0x03) {
      // A colour code: no glyph, and its digit goes with it.
      if (p < end) ++p;
      continue;
    }
    if constexpr (kind == Escape::text) {
      // Lines end in a plain line feed; the listing file's CR goes.
      if (byte == '\n') {
        out += '\n';
        continue;
      }
      if (byte == '\r') continue;
    } else if constexpr (kind == Escape::html) {
      switch (byte) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&#39;"; continue;
        default: break;
      }
    } else {
      if (byte == '"' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
        continue;
      }
      // JSON allows no raw control character inside a string, so a zero byte is written as its
      // escape.
      if (byte == 0) {
        out += "\\u0000";
        continue;
      }
    }
    const Utf8Glyph& glyph = table[byte];
    out.append(glyph.bytes, glyph.length);
  }
}

}  // namespace

void append_utf8_text(std::string& out, std::string_view cp437) { append_converted<Escape::text>(out, cp437); }
void append_html_text(std::string& out, std::string_view cp437) { append_converted<Escape::html>(out, cp437); }
void append_json_text(std::string& out, std::string_view cp437) { append_converted<Escape::json>(out, cp437); }

// No colour codes are dropped here. Multi-byte characters pass through whole, as their bytes are
// all 0x80 or above and match no case.
void append_html_escaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

void append_decimal(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}
