// Code page 437 as Unicode, for showing the board's texts on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

char32_t cp437_to_unicode(std::uint8_t byte);
std::string cp437_to_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);
