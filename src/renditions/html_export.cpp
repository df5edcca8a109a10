/*
 * Writes the listing as one HTML page while the walk goes on. heading opens the document and its
 * main element, section_start opens a section, format_directory renders a directory's table into
 * the caller's string, directory_done hands those bytes to the page, and totals, section_end and
 * finish close what is open. The contents list grows beside the page in a string of its own,
 * because finish writes it after the sections. Its links work because headings and contents build
 * the same ids from section and directory numbers. End tags of li, tr and td are left out, as HTML
 * allows.
 */
#include "renditions/html_export.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "renditions/export_text.h"
#include "renditions/listed_file.h"
#include "renditions/rendition_text.h"
#include "listing/text_format.h"
#include "screen/status_screen.h"

using namespace std::literals;

namespace {

// Cells are styled by position, so adding or dropping one in a row moves these rules onto the
// wrong column. Column 4 is the new mark in a directory's table (class f) but the download count
// in a top ten (class top). The order values show nav between header and main, although it is
// written after main.
constexpr std::string_view kStyle =
    "body{display:flex;flex-direction:column;font-family:system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;margin:0 auto;max-width:60rem;"
    "padding:.5rem;line-height:1.35;color:#111;background:#fff}"
    "header{text-align:center;border:3px double #335;padding:.5rem;margin-bottom:1rem}"
    "h1{font-size:1.5rem;margin:.2rem 0}h2{font-size:1.25rem;margin:1.5rem 0 .5rem;border-bottom:2px solid #335}"
    "h3{font-size:1.05rem;margin:1.2rem 0 .3rem;background:#e8e8f4;padding:.25rem .4rem}"
    "nav ul{padding-left:1.2rem;margin:.2rem 0}"
    ".t{overflow-x:auto}table{border-collapse:collapse;width:100%;font-size:.9rem}"
    "th,td{text-align:left;vertical-align:top;padding:.15rem .35rem;border-bottom:1px solid #ddd}"
    "td:nth-child(1){font-family:ui-monospace,monospace;white-space:nowrap}"
    "td:nth-child(2),td:nth-child(3){white-space:nowrap}td:nth-child(2){text-align:right}"
    ".f td:nth-child(4){color:#b00;font-weight:bold;text-align:center}.top td:nth-child(4){text-align:right}"
    "td:nth-child(5){overflow-wrap:anywhere}.x{color:#444;font-size:.85rem;margin-top:.15rem}"
    ".totals,footer{text-align:center;font-weight:bold;margin:1rem 0}footer{font-weight:normal;color:#555}"
    "header{order:0}nav{order:1}main{order:2}footer{order:3}"
    "@media(max-width:40rem){body{padding:.25rem}table{font-size:.8rem}th,td{padding:.1rem .2rem}}";

// Takes board text and gives back markup, so it must be applied just once: a second pass would
// escape the escapes.
std::string html(std::string_view cp437) {
  std::string out;
  append_html_text(out, cp437);
  return out;
}

void append_size_k(std::string& out, std::uint32_t bytes) {
  append_decimal(out, size_in_k(bytes));
  out += 'K';
}

}  // namespace

HtmlExport::HtmlExport(Platform& platform_, const ListSettings& settings_)
    : platform(platform_), settings(settings_) {}

// The title must be markup already, as it goes into the head unescaped. The body is left open for
// the caller, and started tells finish that the head is there.
void HtmlExport::start_document(const std::string& title) {
  started = true;
  std::string& out = page.buffer;
  out += "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
         "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n<title>";
  out += title.empty() ? std::string("File Listing") : title + " - File Listing";
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
}

void HtmlExport::heading(const ListingHeading& heading) {
  const std::string title = html(proper_case(heading.system_name));
  start_document(title);
  std::string& out = page.buffer;
  out += "<header>\n<p>";
  out += heading.one_conference ? "Files Available for Download on" : "Master File Listing from";
  out += "</p>\n<h1>" + title + "</h1>\n";
  if (!heading.net_info.empty()) out += "<p>" + html(heading.net_info) + "</p>\n";
  // "919-555-1212" becomes "(919) 555-1212": three bytes of area code, the separator at index 3
  // skipped, then up to eight bytes. The size test keeps substr from starting past the end, which
  // would throw.
  std::string phone = "(";
  phone.append(heading.system_phone.substr(0, 3));
  phone += ") ";
  if (heading.system_phone.size() > 4) phone.append(heading.system_phone.substr(4, 8));
  out += "<p>" + html(phone) + "</p>\n<p>as of " + html(heading.date_text) + ".</p>\n";
  if (!heading.new_since.empty()) {
    out += "<p><strong>New files since " + html(heading.new_since) + "</strong></p>\n";
  }
  // main stays open across all the sections; finish closes it.
  out += "<p>Files marked with * are less than 30 days old.</p>\n</header>\n<main>\n";
}

// Opens the section and, for a conference, a nested contents list that section_end closes. Without
// a conference name the entries go straight into the outer list, so section_named has to hold its
// value until section_end.
void HtmlExport::section_start(const SectionStart& section) {
  section_number = section.number;
  const std::string id = "s" + std::to_string(section_number);
  std::string& out = page.buffer;
  section_named = section.conference_name != nullptr;
  out += "<section id=\"" + id + "\">\n";
  if (section_named) {
    const std::string name = html(*section.conference_name) + " Conference";
    out += "<h2>" + name + "</h2>\n";
    contents += "<li><a href=\"#" + id + "\">" + name + "</a>\n<ul>\n";
  }
  // A table may be present yet hold padding rows alone; then the heading, the table and the
  // contents entry are all left out.
  const bool any_top_file =
      section.top_ten != nullptr &&
      std::any_of(section.top_ten->begin(), section.top_ten->end(), [](const TopDownload& t) { return t.is_file; });
  if (any_top_file) {
    const std::string top_id = id + "-top";
    const std::string caption = section_named ? "Top Ten Downloads in " + html(*section.conference_name) +
                                                    " Conference"
                                              : std::string("Top Ten Downloads");
    out += "<h3 id=\"" + top_id + "\">" + caption + "</h3>\n<div class=t><table class=top>\n"
           "<thead><tr><th>Name<th>Size<th>Date<th>Downloads<th>Description</thead>\n<tbody>\n";
    for (const TopDownload& slot : *section.top_ten) {
      if (!slot.is_file) continue;  // the listing's padding rows are no files
      out += "<tr><td>";
      append_html_text(out, normal_file_name(slot.file_name));
      out += "<td>";
      append_size_k(out, slot.num_bytes);
      out += "<td>";
      append_html_text(out, slot.date_text);
      out += "<td>";
      append_decimal(out, slot.num_downloads);
      out += "<td>";
      append_html_text(out, slot.description);
      out += '\n';
    }
    out += "</tbody></table></div>\n";
    contents += "<li><a href=\"#" + top_id + "\">" + caption + "</a>\n";
  }
  flush_export_if_large(page);
}

// Changes no member and takes the section number from the context, so the comma-free work of
// rendering is apart from the page; directory_done does the writing. The id made here, such as
// "s2-d14" for directory 14 of section 2, must match the one directory_done links to.
void HtmlExport::format_directory(const DirectoryListing& listing, const FormatContext& context,
                                  std::string& out) const {
  const DirectoryStart& directory = listing.directory;
  out += "<h3 id=\"s";
  append_decimal(out, static_cast<std::uint64_t>(context.section_number));
  out += "-d";
  append_decimal(out, directory.number);
  out += "\">";
  append_html_text(out, directory.dir->dir_name);
  out += " <small>(";
  out += std::to_string(directory.count);
  out += " files)</small></h3>\n<div class=t><table class=f>\n"
         "<thead><tr><th>Name<th>Size<th>Date<th>New<th>Description</thead>\n<tbody>\n";
  // One object serves all the files of the directory; describe_listed_file fills it again for each
  // index.
  ListedFile file;
  for (int i = 0; i < directory.count; ++i) {
    describe_listed_file(file, listing, i, context);
    append_html_file_row(out, file, context.settings->url_base, directory.dir->base_name);
  }
  if (directory.count == 0) out += "<tr><td colspan=5>No Files in Directory\n";
  out += "</tbody></table></div>\n";
}

// Call it once per directory, in listing order, with the bytes format_directory made: this order
// is the order of both the page and the contents.
void HtmlExport::directory_done(const DirectoryStart& directory, std::string& bytes) {
  const std::string id = "s" + std::to_string(section_number) + "-d" + std::to_string(directory.number);
  contents += "<li><a href=\"#" + id + "\">" + html(directory.dir->dir_name) + "</a> (" +
              std::to_string(directory.count) + ")\n";
  write_export_bytes(page, bytes);
}

void append_html_file_row(std::string& out, const ListedFile& f, std::string_view url_base,
                          std::string_view base_name) {
  // Both conditions are needed: without a URL base there is no address, and a file that is not on
  // disk has nothing to download.
  const bool linked = f.on_disk && !url_base.empty();
  if (linked) {
    // The linked name cell goes straight to out, because the length of url_base is not counted in
    // the size of the row buffer below.
    out += "<tr><td><a href=\""sv;
    append_html_escaped(out, url_base);
    append_url_part(out, base_name);
    out += '/';
    // The name the file has on disk: a web server matches names exactly.
    append_url_part(out, f.disk_name.empty() ? f.name : f.disk_name);
    out += "\">"sv;
    append_html_text(out, f.name);
    out += "</a>"sv;
  }
  // The rest of the row is built in one piece and appended once: this runs
  // for every file of the board. Its texts are bounded by the entry's
  // fields and the extended text (at most 1000 bytes).
  char row[2 * 1024 + kMaxGrowth * (13 + 59 + 1000)];
  char* p = row;
  // Copies with no check for room, so a new piece or a longer text in the row must be counted in
  // the size of the buffer.
  const auto put = [&p](std::string_view piece) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  };
  if (!linked) {
    put("<tr><td>"sv);
    p = put_html_text(p, f.name);
  }
  put("<td>"sv);
  p = std::to_chars(p, p + 16, size_in_k(f.num_bytes)).ptr;
  *p++ = 'K';
  put("<td>"sv);
  // At most 16 bytes of the date are taken, which bounds its share of the buffer.
  p = put_html_text(p, f.date_text.substr(0, 16));
  // The cell is written even without a mark, so that the description stays in column 5.
  put(f.is_new ? "<td>*<td>"sv : "<td><td>"sv);
  p = put_html_text(p, f.description);
  // Extended lines share the description's cell, parted by br, and the div appears only when there
  // is at least one.
  if (f.extended_count > 0) {
    put("<div class=x>"sv);
    for (std::size_t i = 0; i < f.extended_count; ++i) {
      if (i > 0) put("<br>"sv);
      p = put_html_text(p, f.extended[i]);
    }
    put("</div>"sv);
  }
  *p++ = '\n';
  out.append(row, static_cast<std::size_t>(p - row));
}

// Gives "Main Conference contains 120 files in 4 directories" for a conference called Main, and
// "120 total files in 4 directories" without a name. Only the name is board text and needs
// escaping.
void HtmlExport::totals(const SectionTotals& totals) {
  std::string text;
  if (totals.conference_name != nullptr) text = html(*totals.conference_name) + " Conference contains ";
  text += std::to_string(totals.files_listed);
  text += totals.conference_name != nullptr ? " files in " : " total files in ";
  text += std::to_string(totals.dirs_listed) + " directories";
  page.buffer += "<p class=totals>" + text + "</p>\n";
}

void HtmlExport::section_end() {
  page.buffer += "</section>\n";
  if (section_named) contents += "</ul>\n";
  flush_export_if_large(page);
}

// Must come last, after the final section_end, since it closes main and writes the gathered
// contents. made_html goes in unescaped. When no heading came, the head and main are opened first,
// so that the closing tags still have partners.
bool HtmlExport::finish(const std::string& made_html) {
  if (!started) {
    start_document("");
    page.buffer += "<main>\n";
  }
  std::string& out = page.buffer;
  out += "</main>\n<nav>\n<h2>Contents</h2>\n<ul>\n" + contents + "</ul>\n</nav>\n<footer>Made by PALIX v";
  out += kPalixVersion;
  out += " on " + made_html + ".</footer>\n</body>\n</html>\n";
  return finish_export(page);
}
