/*
 * Converts text between code page 437 and UTF-8 through one table of 256 glyphs, indexed by byte.
 * Going out, a byte is looked up in the table and append_utf8 encodes the result; coming back,
 * utf8_sequence checks and decodes one character and unicode_to_cp437 searches the table's upper
 * half for it. The two directions do not mirror each other below 0x20 and at 0x7F: those bytes go
 * out as symbols, but the symbols have no way back. Nothing here fails on bad input: bytes that
 * are not UTF-8 are replaced or reinterpreted one at a time.
 */
#include "platform/cp437.h"

#include <array>

namespace {

// The glyphs of the PC's character generator: the control range shows as
// symbols, 0x7F as a house, the upper half as the IBM graphics set.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Length of the valid UTF-8 sequence at text[at] (shortest form, no
// surrogates, at most U+10FFFF), its code point in *code_point; 0 when the
// bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t* code_point) {
  // The caller keeps at below text.size(); *code_point is written only when the result is not 0.
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  char32_t least;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below its least of 0x800,
  // ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kCp437[byte]; }

int unicode_to_cp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  // The search starts at 0x80, so U+00E9 gives 0x82, while U+263A, the glyph of byte 0x01, gives
  // -1.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    if (kCp437[static_cast<std::size_t>(byte)] == code_point) return byte;
  }
  return -1;
}

// Encodes whatever it is given, with no check for surrogates or the upper limit. U+2592 takes the
// three-byte branch and becomes E2 96 92.
void append_utf8(std::string& out, char32_t code_point) {
  const auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Printable ASCII is its own glyph: such runs, most of any message, are
  // copied whole.
  std::size_t i = 0;
  while (i < text.size()) {
    // Bytes from 0x80 up end the run whether char is signed (negative, below 0x20) or not (above
    // 0x7F). Control bytes end it too, so a line feed comes out as the glyph U+25D9, not as a line
    // break.
    std::size_t run = i;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    out.append(text.data() + i, run - i);
    if (run == text.size()) break;
    append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(text[run])));
    i = run + 1;
  }
  return out;
}

std::string utf8_from_mixed_cp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code_point;
    // A lone 0x82 is no sequence and becomes U+00E9, but the pair C3 A9 is kept as UTF-8 even if
    // it was meant as two code page characters. Control bytes count as valid here, so line breaks
    // survive.
    const std::size_t length = utf8_sequence(bytes, i, &code_point);
    if (length == 0) {
      append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(bytes[i])));
      ++i;
    } else {
      out.append(bytes.data() + i, length);
      i += length;
    }
  }
  return out;
}

std::string utf8_to_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t code_point;
    const std::size_t length = utf8_sequence(utf8, i, &code_point);
    if (length == 0) {
      out += '?';
      // Moving on by one byte lets the next valid character be found again; a cut-off E2 96 gives
      // two question marks.
      ++i;
      continue;
    }
    const int byte = unicode_to_cp437(code_point);
    out += byte < 0 ? '?' : static_cast<char>(byte);
    i += length;
  }
  return out;
}
