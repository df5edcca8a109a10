// The boxed parts of the listing that are not directory contents: the
// heading, the conference banner, the top ten, the totals box and the box
// lines they are made of.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "listing/listing_sink.h"

// Code page 437 box characters.
namespace box {
inline constexpr char kDoubleTopLeft = '\xD5', kDoubleRule = '\xCD', kDoubleTopRight = '\xB8';
inline constexpr char kDoubleBottomLeft = '\xD4', kDoubleBottomRight = '\xBE';
inline constexpr char kSide = '\xB3';
inline constexpr char kTopLeft = '\xDA', kRule = '\xC4', kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0', kBottomRight = '\xD9';
inline constexpr char kShade = '\xB1';
}  // namespace box

// A corner, 77 rule characters, a corner and the line end.
std::string rule_line(char left, char rule, char right);
void append_rule_line(std::string& out, char left, char rule, char right);
// The side, 77 blanks, the side.
std::string empty_box_line();
// The side, the text centred in 80 columns and padded to 77 bytes, the side;
// a centred text of 77 bytes or more is followed by the side directly.
std::string text_box_line(std::string_view text);
// The side, ten shade characters, the text, shade up to 67 bytes, the side.
std::string shaded_box_line(std::string_view text);
// The same line for a text given in pieces, one after the other.
void append_shaded_box_line(std::string& out, std::initializer_list<std::string_view> text);

// The heading of a listing file, written once at its start, as text with
// LF line ends.
void append_heading(std::string& out, const ListingHeading& heading);
void append_conference_banner(std::string& out, std::string_view conference_name);
// conference_name null: a section over all directories.
void append_totals_box(std::string& out, const std::string* conference_name, std::uint32_t files_listed,
                       std::uint16_t dirs_listed);
// The top ten's title box and its ten lines.
void append_top_ten_box(std::string& out, const TopTenTable& table, const std::string* conference_name);
