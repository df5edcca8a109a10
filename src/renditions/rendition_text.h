// Text helpers shared by the renditions: the board's code page 437 texts as
// escaped UTF-8 for markup and scripts, addresses, and dates in UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code page 437 text as UTF-8 with & < > " ' escaped: fit for HTML and
// XML text and attribute values. A NUL byte becomes a space.
void append_markup(std::string& out, std::string_view cp437);
std::string markup(std::string_view cp437);
// The same for text that is UTF-8 already (a URL, a number).
void append_markup_utf8(std::string& out, std::string_view utf8);
// The code page 437 text as the body of a JSON (and script) string: UTF-8,
// with " \ and control characters escaped and "<" as \u003c, so the text
// can never close a script element.
void append_json_text(std::string& out, std::string_view cp437);
// Everything but letters, digits and -._~ as %XX.
void append_url_part(std::string& out, std::string_view text);
// "1995-03-07T11:30:00Z" for seconds since 1970.
std::string rfc3339_utc(std::int64_t epoch);
// "1995-03-07" (UTC) for seconds since 1970.
std::string iso_date_utc(std::int64_t epoch);
// "1,234,567".
std::string grouped(std::uint64_t number);
// "4.2 KB", "1.3 MB", "512 bytes".
std::string size_text(std::uint64_t bytes);
void append_size_text(std::string& out, std::uint64_t bytes);
