// Code page 437 as Unicode, for showing the board's texts on a UTF-8
// terminal, and back for what is typed on one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

char32_t cp437_to_unicode(std::uint8_t byte);
// The byte for a character typed on a UTF-8 terminal: ASCII as it is, the
// upper half by its glyph; -1 when the code page has no such character.
int unicode_to_cp437(char32_t code_point);
std::string cp437_to_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);
// Text that should be UTF-8 but may hold raw code page 437 bytes (typed on
// a DOS board): valid UTF-8 is kept as it is, and every byte that is not
// part of a valid sequence becomes the UTF-8 of its code page 437 character.
std::string utf8_from_mixed_cp437(std::string_view bytes);
// UTF-8 as code page 437: each character as its byte, '?' for one the code
// page lacks (and for any byte that is not valid UTF-8).
std::string utf8_to_cp437(std::string_view utf8);
