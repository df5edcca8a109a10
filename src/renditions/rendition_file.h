// What the site, the feed and FILES.BBS are made from: one directory's files
// as the walk decoded them, the area they are in, and the board. The texts
// are the board's code page 437 bytes, colour codes removed; the views stay
// valid while the walk's directory does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RenditionFile {
  std::string_view aligned_name;   // "FOO     .ZIP", as stored
  std::string_view name;           // "FOO.ZIP", as listed
  std::uint32_t num_bytes = 0;
  std::string_view upload_date;    // the entry's MM/DD/YY as stored
  std::uint32_t upload_time = 0;   // seconds since 1970; 0: unknown
  std::string_view date_text;      // the listing's date column
  bool is_new = false;             // the listing's new mark
  std::string_view description;
  std::vector<std::string_view> extended;  // the listed extended lines
  std::string_view download_url;   // empty: not linked (no URLBASE, or not on disk)
};

// One listed directory.
struct RenditionArea {
  std::string_view name;         // its name in DIRS.DAT
  std::string_view base_name;    // "GAMES": its NAME.DIR without the extension
  std::size_t number = 0;        // its place in DIRS.DAT
  std::size_t files = 0;         // files listed
  std::uint32_t newest_upload = 0;  // the newest file's upload time; 0: none
};

// The board as the site's pages and the feed show it.
struct RenditionBoard {
  std::string_view system_name;   // as stored; shown as it stands
  std::string_view system_phone;
  std::string_view net_info;      // empty: none
  std::string_view listing_name;  // NAME: the site's folder and the feed's file
  std::string_view date_text;     // "Tuesday, March 7, 1995"
  std::string_view url_base;      // empty: no links
  std::int64_t made_at = 0;       // when the run began the listing
};

// The time an entry was uploaded, in seconds since 1970: its upload time,
// else midnight UTC of its MM/DD/YY (a year below 80 is 20YY); 0 when
// neither gives one.
std::int64_t upload_epoch(std::string_view upload_date, std::uint32_t upload_time);

// The file's download address: URLBASE, the directory's base name and the
// file's name as it lies on disk, each escaped for an address bar.
std::string download_url(std::string_view url_base, std::string_view base_name, std::string_view disk_name);
