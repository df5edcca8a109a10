/*
 * Builds the feed as one XML string: the feed's own elements first, then an entry for each file
 * taken from the front of the list. The authority made from the board's name goes into the feed's
 * id and, through entry_id, into each entry's, so a change to tag_authority can change them all.
 * Texts of the board and its files go out through append_markup, URLs and finished entry ids
 * through append_markup_utf8.
 */
#include "renditions/atom_feed.h"

#include <algorithm>

#include "renditions/rendition_text.h"

namespace {

// Only the text is escaped. The closing tag repeats the tag, so it must be a bare name without
// attributes.
void append_element(std::string& out, std::string_view indent, std::string_view tag, std::string_view cp437) {
  out += indent;
  out += '<';
  out += tag;
  out += '>';
  append_markup(out, cp437);
  out += "</";
  out += tag;
  out += ">\n";
}

// The part of a tag after the date: area and file, each escaped as a URI's path.
std::string entry_id(std::string_view authority, const NewFile& file) {
  std::string id = "tag:";
  id += authority;
  id += ',';
  // The upload day is part of the id, so a file uploaded again on another day counts as a new
  // entry.
  id += iso_date_utc(file.uploaded);
  id += ':';
  append_url_part(id, file.area_base_name);
  id += '/';
  append_url_part(id, file.name);
  return id;
}

}  // namespace

std::string tag_authority(std::string_view system_name) {
  std::string label;
  for (const char c : system_name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      label += c;
    } else if (c >= 'A' && c <= 'Z') {
      label += static_cast<char>(c - 'A' + 'a');
    } else if (c == '-' && !label.empty() && label.back() != '-') {
      // Taken only after a letter or digit, so no hyphen leads or doubles: "-A--B" gives "a-b".
      label += c;
    }
  }
  while (!label.empty() && label.back() == '-') label.pop_back();
  if (label.size() > 63) label.resize(63);
  return label.empty() ? "bbs" : label;
}

std::string atom_feed(const RenditionBoard& board, std::span<const NewFile> files, std::int64_t newest_upload) {
  const std::string authority = tag_authority(board.system_name);
  const std::size_t count = std::min(files.size(), kFeedEntries);
  std::int64_t updated = newest_upload;
  // Starting from newest_upload gives an empty list a time too. With 100 there and files at 120
  // and 90, the feed says 120.
  for (std::size_t i = 0; i < count; ++i) updated = std::max(updated, files[i].uploaded);

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  std::string title(board.system_name);
  title += " - new files";
  append_element(out, "  ", "title", title);
  // The tag's date is fixed: the feed's id must never change.
  out += "  <id>tag:" + authority + ",2000:";
  // The listing's name ends the id, so differently named listings of one board have different feed
  // ids.
  append_url_part(out, board.listing_name);
  out += "</id>\n  <updated>" + rfc3339_utc(updated) + "</updated>\n  <author>\n";
  append_element(out, "    ", "name", board.system_name);
  out += "  </author>\n";
  if (!board.url_base.empty()) {
    out += "  <link rel=\"alternate\" href=\"";
    append_markup_utf8(out, board.url_base);
    out += "\"/>\n";
  }
  out += "  <generator>PALIX</generator>\n";

  for (std::size_t i = 0; i < count; ++i) {
    const NewFile& file = files[i];
    out += "  <entry>\n";
    std::string entry_title = file.name;
    if (!file.description.empty()) entry_title += " - " + file.description;
    append_element(out, "    ", "title", entry_title);
    out += "    <id>";
    append_markup_utf8(out, entry_id(authority, file));
    out += "</id>\n    <updated>" + rfc3339_utc(file.uploaded) + "</updated>\n";
    if (!file.download_url.empty()) {
      out += "    <link rel=\"alternate\" href=\"";
      append_markup_utf8(out, file.download_url);
      out += "\"/>\n";
    }
    out += "    <category term=\"";
    append_markup(out, file.area_base_name);
    out += "\" label=\"";
    append_markup(out, file.area_name);
    out += "\"/>\n";
    // The extended description as the entry's text; a file without one
    // shows its description (an entry needs content or an alternate link).
    out += "    <content type=\"text\">";
    if (file.extended.empty()) append_markup(out, file.description);
    for (std::size_t line = 0; line < file.extended.size(); ++line) {
      // Newlines go between lines only: three lines get two.
      if (line > 0) out += '\n';
      append_markup(out, file.extended[line]);
    }
    out += "</content>\n  </entry>\n";
  }
  out += "</feed>\n";
  return out;
}
