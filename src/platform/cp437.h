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
