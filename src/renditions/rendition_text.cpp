/*
 * Turns code page 437 bytes, numbers and epoch seconds into text ready for HTML, JSON strings and
 * addresses. The code page 437 helpers share one loop, append_converted, and differ only in the
 * escape function they hand it; text that is UTF-8 already gets the same markup escapes without
 * the conversion. The functions that take an out string add to its end and never clear it, so a
 * whole page can grow in one buffer.
 */
#include "renditions/rendition_text.h"

#include <chrono>
#include <cstdio>

#include "platform/cp437.h"

namespace {

// Appends the text as UTF-8, each character that `escape` takes escaped by
// it; runs of plain ASCII (most of every board text) go in one piece.
template <typename Escape>
void append_converted(std::string& out, std::string_view cp437, Escape escape) {
  std::size_t i = 0;
  while (i < cp437.size()) {
    std::size_t run = i;
    while (run < cp437.size()) {
      const auto byte = static_cast<std::uint8_t>(cp437[run]);
      // Must hold every character that some escape function takes. One left out here would be
      // copied with the run, and escape would never see it.
      if (byte < 0x20 || byte >= 0x7F || byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\'' ||
          byte == '\\')
        break;
      ++run;
    }
    out.append(cp437.data() + i, run - i);
    // The run reached the end of the text, so reading cp437[run] below would be out of range.
    if (run == cp437.size()) break;
    const char c = cp437[run];
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      // A character that stopped the run for the sake of the other format goes out as it is: a
      // backslash in markup, an ampersand in JSON.
      if (!escape(out, c)) out += c;
    } else if (byte == 0) {
      out += ' ';
    } else {
      append_utf8(out, cp437_to_unicode(byte));
    }
    i = run + 1;
  }
}

bool escape_markup(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    case '\'': out += "&#39;"; return true;
    default: return false;
  }
}

std::chrono::year_month_day civil_of(std::int64_t epoch, std::int64_t* second_of_day) {
  // Rounds down for times before 1970 too. Epoch -1 gives day -1 and second 86399; plain division
  // would give day 0 and a negative second.
  const std::int64_t days = epoch >= 0 ? epoch / 86400 : -((-epoch + 86399) / 86400);
  *second_of_day = epoch - days * 86400;
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

}  // namespace

void append_markup(std::string& out, std::string_view cp437) { append_converted(out, cp437, escape_markup); }

std::string markup(std::string_view cp437) {
  std::string out;
  append_markup(out, cp437);
  return out;
}

void append_markup_utf8(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    // Going byte by byte is enough: the bytes of a multibyte UTF-8 character are all 0x80 or above
    // and can't match an escape.
    if (!escape_markup(out, c)) out += c;
  }
}

void append_json_text(std::string& out, std::string_view cp437) {
  append_converted(out, cp437, [](std::string& to, char c) {
    switch (c) {
      case '"': to += "\\\""; return true;
      case '\\': to += "\\\\"; return true;
      case '<': to += "\\u003c"; return true;
      default: return false;
    }
  });
}

void append_url_part(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Unsigned first, because a plain char from 0x80 up may be negative and would index outside
    // kHex. Byte 0xE9 becomes %E9.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
}

std::string rfc3339_utc(std::int64_t epoch) {
  std::int64_t second = 0;
  const std::chrono::year_month_day day = civil_of(epoch, &second);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()), static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return text;
}

std::string iso_date_utc(std::int64_t epoch) { return rfc3339_utc(epoch).substr(0, 10); }

std::string grouped(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so each comma leaves the positions still to come unmoved: 1234567, then
  // 1234,567, then 1,234,567. Three digits or fewer get none.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

void append_size_text(std::string& out, std::uint64_t bytes) {
  if (bytes < 1024) {
    out += std::to_string(bytes);
    out += bytes == 1 ? " byte" : " bytes";
    return;
  }
  // From 10 KB to under 1000 KB, whole kilobytes with a half rounded up: 15000 bytes give 15512 /
  // 1024, so "15 KB".
  if (bytes < 1024 * 1000 && bytes >= 10 * 1024) {
    out += std::to_string((bytes + 512) / 1024);
    out += " KB";
    return;
  }
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  std::uint64_t unit_bytes = 1024;
  int unit = 0;
  while (bytes / unit_bytes >= 1024 && unit < 3) {
    unit_bytes *= 1024;
    ++unit;
  }
  // bytes / unit_bytes to one decimal under 10, to none from 10 on, rounded
  // to the nearest and a tie to the even digit (as printf rounds the exact
  // quotient, which a power of two divides without error).
  const bool tenths = bytes < 10 * unit_bytes;
  // 4300 bytes scale to 43000, which is 41 units and a rest of 1016; twice the rest is over 1024,
  // so 42 is shown as "4.2 KB".
  const std::uint64_t scaled = tenths ? bytes * 10 : bytes;  // under 10 TB when scaled
  std::uint64_t whole = scaled / unit_bytes;
  const std::uint64_t twice_rest = 2 * (scaled % unit_bytes);
  if (twice_rest > unit_bytes || (twice_rest == unit_bytes && whole % 2 == 1)) ++whole;
  if (tenths) {
    out += std::to_string(whole / 10);
    out += '.';
    out += static_cast<char>('0' + whole % 10);
  } else {
    out += std::to_string(whole);
  }
  out += ' ';
  out += kUnits[unit];
}

std::string size_text(std::uint64_t bytes) {
  std::string text;
  append_size_text(text, bytes);
  return text;
}
