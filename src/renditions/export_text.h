// The board's code page 437 texts as the exports write them: UTF-8, with
// the board's colour codes (0x03 and the byte after it) left out, and for
// the web page and the JSON file escaped as their formats need. Each
// appends to `out`; the listing's large volumes make them word-at-a-time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 of the text; a line feed stays a line feed and a carriage return
// goes (the text file's lines end in LF).
void append_utf8_text(std::string& out, std::string_view cp437);
// UTF-8 with & < > " ' written as character references.
void append_html_text(std::string& out, std::string_view cp437);
// UTF-8 with " and \ escaped, for inside a JSON string's quotes.
void append_json_escaped(std::string& out, std::string_view cp437);
// A UTF-8 text (already converted) with & < > " ' escaped.
void append_html_escaped(std::string& out, std::string_view utf8);
// The same written at `out`, which must have room for kMaxGrowth bytes per
// byte of the text; they return the end of what they wrote.
inline constexpr std::size_t kMaxGrowth = 6;  // "&quot;", "\u0000"
char* put_html_text(char* out, std::string_view cp437);
char* put_json_text(char* out, std::string_view cp437);
// Decimal of value.
void append_decimal(std::string& out, std::uint64_t value);
