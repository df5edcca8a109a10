/*
 * Writes the listing as one JSON document, piece by piece, with its brackets and commas placed by
 * hand across several calls. begin_document opens the sections array, section_start opens a
 * section and its directories array, totals closes that array, section_end closes the section, and
 * finish closes the rest. Each section therefore needs its totals call between the last directory
 * and section_end, or the brackets do not match. Small values go through the JSON library, while
 * file records are put together directly. Conferences and running totals are kept in members until
 * finish writes them.
 */
#include "renditions/json_export.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "renditions/export_text.h"
#include "renditions/listed_file.h"
#include "listing/text_format.h"
#include "platform/clock.h"
#include "screen/status_screen.h"

using namespace std::literals;

namespace {

using nlohmann::json;

// Text for the JSON library has to pass through here first: its dump throws on bytes that are not
// valid UTF-8.
std::string utf8(std::string_view cp437) {
  std::string text;
  append_utf8_text(text, cp437);
  return text;
}

void append_string(std::string& out, std::string_view cp437) {
  out += '"';
  append_json_escaped(out, cp437);
  out += '"';
}

}  // namespace

JsonExport::JsonExport(Platform& platform_, const ListSettings& settings_)
    : platform(platform_), settings(settings_) {}

void JsonExport::heading(const ListingHeading& heading) {
  // The library's default object sorts its keys, so these come out as name, net_info, phone,
  // stored_name, whatever their order here.
  json board = {
      {"name", utf8(proper_case(heading.system_name))},
      {"stored_name", utf8(heading.system_name)},
      {"phone", utf8(heading.system_phone)},
      {"net_info", utf8(heading.net_info)},
  };
  std::string since;
  // new_since only tells whether there is a cutoff; the date itself is made from listed_from. The
  // remainders bound the fields so that the text fits: year 2024, month 3, day 7 gives
  // "2024-03-07".
  if (!heading.new_since.empty()) {
    const LocalTime day = local_time_of(heading.listed_from);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year % 10000, day.month % 100, day.day % 100);
    since = text;
  }
  begin_document(board.dump(), since);
}

// board is put in as it stands, so it must be complete JSON: an object's dump, or the word null
// from finish.
void JsonExport::begin_document(const std::string& board, std::string_view new_since) {
  started = true;
  out.buffer += "{\"generator\":";
  out.buffer += json(std::string("PALIX v") + kPalixVersion).dump();
  out.buffer += ",\"version\":" + std::to_string(kJsonVersion);
  out.buffer += ",\"board\":" + board;
  out.buffer += ",\"new_days\":";
  out.buffer += settings.new_days > 0 ? std::to_string(settings.new_days) : "null";
  out.buffer += ",\"new_since\":";
  out.buffer += new_since.empty() ? std::string("null") : json(std::string(new_since)).dump();
  out.buffer += ",\"sections\":[";
}

void JsonExport::section_start(const SectionStart& section) {
  std::string& b = out.buffer;
  // The comma goes before every section but the first, and first_dir starts afresh because each
  // section has its own directories array.
  if (!first_section) b += ',';
  first_section = false;
  first_dir = true;
  b += "{\"conference\":";
  in_conference = section.conference_name != nullptr;
  if (in_conference) {
    // Made a string of one character, since the library would store a bare char as a number.
    b += json(std::string(1, section.conference_letter)).dump();
    conferences.push_back({section.conference_letter, *section.conference_name, {}});
  } else {
    b += "null";
  }
  b += ",\"top_ten\":";
  // No table gives null, while a table with nothing but padding rows gives an empty array.
  if (section.top_ten != nullptr) {
    json top = json::array();
    for (const TopDownload& slot : *section.top_ten) {
      if (!slot.is_file) continue;  // the listing's padding rows are no files
      const std::string date = iso_upload_date(slot.upload_date, slot.upload_time);
      top.push_back({{"name", utf8(normal_file_name(slot.file_name))},
                     {"size", slot.num_bytes},
                     {"date", date.empty() ? json(nullptr) : json(date)},
                     {"downloads", slot.num_downloads},
                     {"description", utf8(slot.description)}});
    }
    b += top.dump();
  } else {
    b += "null";
  }
  b += ",\"directories\":[";
}

// Changes no member, so it cannot know whether a directory came before; directory_done puts the
// comma in front.
void JsonExport::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                  std::string& b) const {
  const DirectoryStart& directory = listing.directory;
  b += "{\"number\":";
  append_decimal(b, directory.number);
  b += ",\"name\":";
  append_string(b, directory.dir->dir_name);
  b += ",\"base_name\":";
  append_string(b, directory.dir->base_name);
  b += ",\"count\":";
  append_decimal(b, static_cast<std::uint64_t>(directory.count));
  b += ",\"files\":[";
  ListedFile file;
  std::string date_scratch;
  for (int i = 0; i < directory.count; ++i) {
    describe_listed_file(file, listing, i, context);
    append_json_file_record(b, file, i == 0, date_scratch);
  }
  b += "]}";
}

// Adds the comma, then the bytes from format_directory. Within a conference, back() is the entry
// that section_start has just added, so the number lands under the right letter.
void JsonExport::directory_done(const DirectoryStart& directory, std::string& bytes) {
  if (!first_dir) out.buffer += ',';
  first_dir = false;
  if (in_conference) conferences.back().dirs.push_back(directory.number);
  write_export_bytes(out, bytes);
}

void append_json_file_record(std::string& out, const ListedFile& f, bool first, std::string& date_scratch) {
  // The record is built in one piece and appended once: this runs for every
  // file of the board. Its texts are bounded by the entry's fields and the
  // extended text (at most 1000 bytes), so the buffer always has room.
  char record[2 * 1024 + kMaxGrowth * (13 + 59 + 37 + 1000)];
  char* p = record;
  const auto put = [&p](std::string_view piece) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  };
  // 24 bytes are enough for any 64-bit value, which has at most 20 digits.
  const auto put_number = [&p](std::uint64_t value) { p = std::to_chars(p, p + 24, value).ptr; };
  const auto put_string = [&p](std::string_view cp437) {
    *p++ = '"';
    p = put_json_text(p, cp437);
    *p++ = '"';
  };
  put(first ? "{\"name\":"sv : ",{\"name\":"sv);
  // The name on disk is preferred, with the listed name used when there is none.
  put_string(f.disk_name.empty() ? f.name : f.disk_name);
  put(",\"size\":"sv);
  put_number(f.num_bytes);
  put(",\"date\":"sv);
  date_scratch = iso_upload_date(f.upload_date, f.upload_time);
  // An upload date that gives no ISO text is written as null, not as an empty string.
  if (date_scratch.empty()) {
    put("null"sv);
  } else {
    *p++ = '"';
    put(date_scratch);
    *p++ = '"';
  }
  put(",\"uploader\":"sv);
  put_string(f.uploader);
  put(",\"downloads\":"sv);
  put_number(f.num_downloads);
  put(f.is_new ? ",\"new\":true,\"description\":"sv : ",\"new\":false,\"description\":"sv);
  put_string(f.description);
  put(",\"extended\":["sv);
  for (std::size_t i = 0; i < f.extended_count; ++i) {
    if (i > 0) *p++ = ',';
    put_string(f.extended[i]);
  }
  put("]}"sv);
  out.append(record, static_cast<std::size_t>(p - record));
}

// The leading bracket closes the directories array. The sums for the whole document add up the
// sections' figures as they come, so a file counted in two sections counts twice.
void JsonExport::totals(const SectionTotals& totals) {
  out.buffer += "],\"totals\":" + json({{"files", totals.files_listed}, {"directories", totals.dirs_listed}}).dump();
  total_files += totals.files_listed;
  total_dirs += totals.dirs_listed;
}

void JsonExport::section_end() {
  out.buffer += '}';
  flush_export_if_large(out);
}

// Must be the last call. Without a heading it opens a document whose board is null, so the result
// is still complete JSON with an empty sections array. Conference names were kept in code page 437
// and are converted only here.
bool JsonExport::finish(const std::string& made) {
  if (!started) begin_document("null", "");
  json listed = json::array();
  for (const Conference& c : conferences) {
    listed.push_back({{"letter", std::string(1, c.letter)}, {"name", utf8(c.name)}, {"directories", c.dirs}});
  }
  out.buffer += "],\"conferences\":" + listed.dump();
  out.buffer += ",\"totals\":" + json({{"files", total_files}, {"directories", total_dirs}}).dump();
  out.buffer += ",\"made\":" + json(made).dump() + "}\n";
  return finish_export(out);
}
