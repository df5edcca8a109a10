/*
 * Converts code page 437 text to UTF-8 through one loop, put_converted, compiled once for each of
 * the text, HTML and JSON forms. The loop copies eight bytes at a time while they need no change,
 * and otherwise handles a single byte and tries a whole word again. The put_ functions write
 * straight into the caller's room, while the append_ functions for code page 437 go through a
 * stack buffer piece by piece. append_html_escaped stands apart: its input is UTF-8 already, so it
 * only escapes.
 */
#include "renditions/export_text.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "listing/byte_scan.h"
#include "platform/cp437.h"

namespace {

// Each byte's UTF-8 form, at most three bytes.
struct Utf8Glyph {
  char bytes[3];
  std::uint8_t length;
};

// Built on the first call and only read after that; the language makes that first initialisation
// safe between threads.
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
  // A byte with its high bit set, a control byte or 0x7F flags the word, since such bytes need the
  // table or a rule of their own.
  std::uint64_t flags = (word & (kOnes * 0x80)) | below_flags(word, 0x20) | equal_flags(word, 0x7F);
  if constexpr (kind == Escape::html) {
    flags |= equal_flags(word, '&') | equal_flags(word, '<') | equal_flags(word, '>') | equal_flags(word, '"') |
             equal_flags(word, '\'');
  } else if constexpr (kind == Escape::json) {
    flags |= equal_flags(word, '"') | equal_flags(word, '\\');
  }
  return flags == 0;
}

// Writes the converted text at out, at most kMaxGrowth bytes for each input
// byte; returns the end.
template <Escape kind>
char* put_converted(char* out, std::string_view text) {
  const auto& table = glyphs();
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto put = [&out](std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  while (p < end) {
    // With "ab<cdefgh" as HTML, the words at 'a' and 'b' both hold '<', so those bytes go singly;
    // after "&lt;" only six bytes remain, too few for a word.
    if (end - p >= 8 && plain_word<kind>(byte_scan::load_word(p))) {
      std::memcpy(out, p, 8);
      out += 8;
      p += 8;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(*p++);
    if (byte >= 0x20 && byte < 0x7F) {
      if constexpr (kind == Escape::html) {
        // Each continue goes on with the outer while loop, so the raw character is not stored
        // after its reference.
        switch (byte) {
          case '&': put("&amp;"); continue;
          case '<': put("&lt;"); continue;
          case '>': put("&gt;"); continue;
          case '"': put("&quot;"); continue;
          case '\'': put("&#39;"); continue;
          default: break;
        }
      } else if constexpr (kind == Escape::json) {
        // Only the backslash is added here; the character itself follows from the common store
        // below.
        if (byte == '"' || byte == '\\') *out++ = '\\';
      }
      *out++ = static_cast<char>(byte);
      continue;
    }
    if (byte == 0x03) {
      // A colour code: no glyph, and its digit goes with it.
      if (p < end) ++p;
      continue;
    }
    if constexpr (kind == Escape::text) {
      // Lines end in a plain line feed; the listing file's CR goes.
      if (byte == '\n') {
        *out++ = '\n';
        continue;
      }
      if (byte == '\r') continue;
    } else if constexpr (kind == Escape::json) {
      if (byte == 0) {
        put("\\u0000");
        continue;
      }
    }
    const Utf8Glyph& glyph = table[byte];
    // A fixed three-byte copy whatever the length: the surplus is overwritten by the next output
    // or lies past the returned end, and stays within the kMaxGrowth bytes due for this input
    // byte.
    std::memcpy(out, glyph.bytes, 3);
    out += glyph.length;
  }
  return out;
}

// The same appended to a string, a piece at a time through a local buffer.
template <Escape kind>
void append_converted(std::string& out, std::string_view text) {
  constexpr std::size_t kPiece = 1024;
  // A piece can reach 1025 bytes, at most 6150 converted, which the 8 extra bytes cover.
  char buffer[kPiece * kMaxGrowth + 8];
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), kPiece);
    // A colour code is never split from its digit.
    if (take < text.size() && text[take - 1] == '\x03') ++take;
    const char* end = put_converted<kind>(buffer, text.substr(0, take));
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    text.remove_prefix(take);
  }
}

}  // namespace

char* put_html_text(char* out, std::string_view cp437) { return put_converted<Escape::html>(out, cp437); }
char* put_json_text(char* out, std::string_view cp437) { return put_converted<Escape::json>(out, cp437); }

void append_utf8_text(std::string& out, std::string_view cp437) { append_converted<Escape::text>(out, cp437); }
void append_html_text(std::string& out, std::string_view cp437) { append_converted<Escape::html>(out, cp437); }
void append_json_escaped(std::string& out, std::string_view cp437) { append_converted<Escape::json>(out, cp437); }

void append_html_escaped(std::string& out, std::string_view utf8) {
  // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so none can match a case.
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
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}
