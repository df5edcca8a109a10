/*
 * Builds the pages, the stylesheet and the search index entries of the site as strings, with no
 * file access. Each page is made in the same order: start_page writes the head, masthead opens
 * main, the body follows, and end_page closes main and the document, so the tags match only if
 * that order is kept. The area pages, the links of the new files page and the search script share
 * one rule: a file's position in its area gives both its page and the anchor of its row. Board
 * texts are escaped as they are added, while under_html and script go in as finished HTML.
 */
#include "renditions/site_pages.h"

#include <algorithm>

#include "renditions/rendition_text.h"

using namespace std::string_view_literals;

namespace {

// The class and id names here are the ones the page builders below write, so a rename has to be
// made in both. Under 40rem the rows of table.files turn into blocks: the header goes, and the
// size, date and area cells run on as one muted line under the name. The [hidden] rule is marked
// important so that no display rule can show the search box before the script does.
constexpr std::string_view kStylesheet = R"css(/* One stylesheet for every page of the site. */
:root{--bg:#f6f4ef;--card:#fff;--fg:#1f2328;--muted:#5f6670;--line:#e3dfd6;--accent:#1d5fa8;--head:#16324f;--new:#b42318}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--fg);font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif;overflow-wrap:anywhere}
a{color:var(--accent)}
a:hover{text-decoration-thickness:2px}
.masthead{background:var(--head);color:#fff;padding:1.5rem 1rem 1.25rem}
.masthead a{color:#fff}
.masthead h1{margin:0;font-size:clamp(1.5rem,5vw,2.25rem);line-height:1.2}
.masthead p{margin:.35rem 0 0;opacity:.85}
header.masthead>*{max-width:66rem;margin-left:auto;margin-right:auto}
.crumbs{font-size:.9rem;margin:0 0 .35rem}
main,.foot{max-width:68rem;margin:0 auto;padding:0 1rem}
main{padding-top:1rem}
section,.card{background:var(--card);border:1px solid var(--line);border-radius:.5rem;padding:1rem;margin:0 0 1rem}
section>:last-child,.card>:last-child{margin-bottom:0}
h2{font-size:1.3rem;margin:0 0 .75rem}
h3{font-size:1.05rem;margin:1.25rem 0 .5rem}
.quick{display:flex;flex-wrap:wrap;gap:.5rem 1.25rem;margin:.5rem 0 0}
.stats{display:flex;flex-wrap:wrap;gap:.25rem 1.5rem;margin:0;color:var(--muted)}
.stats b{color:var(--fg)}
table{width:100%;border-collapse:collapse;table-layout:fixed}
th,td{text-align:left;vertical-align:top;padding:.45rem .5rem;border-bottom:1px solid var(--line)}
th{font-size:.8rem;text-transform:uppercase;letter-spacing:.04em;color:var(--muted);font-weight:600}
tbody tr:last-child td{border-bottom:0}
.num{text-align:right;white-space:nowrap}
col.c-name{width:13rem}col.c-size{width:6.5rem}col.c-date{width:7.5rem}col.c-files{width:6rem}col.c-downloads{width:10rem}col.c-area{width:11rem}
td.date{white-space:nowrap}
td.name{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.95rem}
.new{display:inline-block;margin-left:.35rem;padding:0 .35rem;border-radius:.25rem;background:var(--new);color:#fff;font:600 .7rem/1.5 system-ui,sans-serif;vertical-align:middle}
.ext{margin:.3rem 0 0;white-space:pre-wrap;font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.85rem;color:var(--muted)}
.muted{color:var(--muted)}
.pager{display:flex;flex-wrap:wrap;gap:.35rem;align-items:center;margin:0 0 1rem}
.pager a,.pager b{padding:.15rem .55rem;border:1px solid var(--line);border-radius:.3rem;background:var(--card);text-decoration:none}
.pager b{background:var(--head);color:#fff;border-color:var(--head)}
#search label{display:block;font-weight:600;margin:0 0 .35rem}
#q{width:100%;font:inherit;padding:.55rem .7rem;border:1px solid #b9b3a6;border-radius:.4rem;background:#fff}
#results{list-style:none;margin:.5rem 0 0;padding:0}
#results li{padding:.4rem 0;border-bottom:1px solid var(--line)}
#results a{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace}
#results .area,#count{color:var(--muted);font-size:.9rem}
#count{margin:.5rem 0 0}
.foot{color:var(--muted);font-size:.85rem;padding-bottom:2rem}
[hidden]{display:none!important}
@media (max-width:40rem){
 .masthead{padding:1rem .75rem}
 main,.foot{padding:0 .5rem}
 main{padding-top:.75rem}
 section,.card{padding:.75rem}
 table.files,table.files tbody,table.files tr,table.files td{display:block;width:100%}
 table.files colgroup,table.files thead{display:none}
 table.files tr{padding:.6rem 0;border-bottom:1px solid var(--line)}
 table.files tbody tr:last-child{border-bottom:0}
 table.files td{border:0;padding:0}
 table.files td.size,table.files td.date,table.files td.area{display:inline;color:var(--muted);font-size:.875rem}
 table.files td.size+td.date::before,table.files td.area+td.date::before{content:"\00b7  "}
 table.files td.area::after,table.files td.size::after{content:" "}
 col.c-files{width:4.5rem}
 col.c-date{width:6.5rem}
 col.c-area{width:7rem}
 th,td{padding:.4rem .3rem}
}
)css";

// Each entry of PALIX_SEARCH is an area's name, its page stem and a flat list in which file k has
// its name at 2k and its description at 2k + 1. The 1000 in href must stay equal to
// kSitePageFiles: file 1234 of stem area-3 gives p = 1 and so area-3-p2.html#f1234. The lowercase
// texts are made once, at the first query. A file matches when every word occurs in its name,
// description or area name; all matches are counted, but only 100 get a row. Texts are set through
// textContent, so none is parsed as markup.
constexpr std::string_view kSearchScript = R"js(
(function () {
  var areas = window.PALIX_SEARCH, box = document.getElementById("search");
  if (!areas || !box) return;
  var q = document.getElementById("q"), list = document.getElementById("results"),
      count = document.getElementById("count"), texts = null, total = 0;
  areas.forEach(function (a) { total += a[2].length / 2; });
  function href(a, k) {
    var p = Math.floor(k / 1000);
    return a[1] + (p ? "-p" + (p + 1) : "") + ".html#f" + k;
  }
  function add(a, i) {
    var f = a[2], li = document.createElement("li"), link = document.createElement("a"),
        where = document.createElement("span");
    link.href = href(a, i / 2);
    link.textContent = f[i];
    where.className = "area";
    where.textContent = " in " + a[0];
    li.appendChild(link);
    li.appendChild(where);
    if (f[i + 1]) {
      var d = document.createElement("div");
      d.textContent = f[i + 1];
      li.appendChild(d);
    }
    list.appendChild(li);
  }
  function show() {
    var words = q.value.toLowerCase().split(/\s+/).filter(Boolean), found = 0, shown = 0;
    list.textContent = "";
    if (!words.length) { count.textContent = total.toLocaleString() + " files: type a name or a word"; return; }
    if (!texts) texts = areas.map(function (a) {
      var t = [], f = a[2], area = a[0].toLowerCase();
      for (var i = 0; i < f.length; i += 2) t.push((f[i] + " " + f[i + 1] + " " + area).toLowerCase());
      return t;
    });
    areas.forEach(function (a, n) {
      texts[n].forEach(function (t, k) {
        for (var w = 0; w < words.length; ++w) if (t.indexOf(words[w]) < 0) return;
        ++found;
        if (shown < 100) { ++shown; add(a, 2 * k); }
      });
    });
    count.textContent = !found ? "No file matches." : found > shown
        ? found.toLocaleString() + " files match; the first " + shown + " are shown."
        : found + (found == 1 ? " file matches." : " files match.");
  }
  q.addEventListener("input", show);
  box.hidden = false;
  show();
})();
)js";

void start_page(std::string& out, const RenditionBoard& board, std::string_view title_cp437) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"sv;
  append_markup(out, title_cp437);
  // The index page passes an empty title and is named by the system name alone, without the dash.
  if (!title_cp437.empty()) out += " - "sv;
  append_markup(out, board.system_name);
  out += "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"sv;
}

// The heading of a page: a way back to the index, the page's title and a line under it.
void masthead(std::string& out, const RenditionBoard& board, std::string_view heading_cp437,
              std::string_view under_html, bool with_crumbs) {
  out += "<header class=\"masthead\">\n"sv;
  // The index page passes false, as the link would only lead back to itself.
  if (with_crumbs) {
    out += "<p class=\"crumbs\"><a href=\"index.html\">"sv;
    append_markup(out, board.system_name);
    out += "</a></p>\n"sv;
  }
  out += "<h1>"sv;
  append_markup(out, heading_cp437);
  out += "</h1>\n"sv;
  if (!under_html.empty()) {
    out += "<p>"sv;
    // Added without escaping, because callers put entities such as &middot; in it. Board text has
    // to go through markup() before it gets here.
    out += under_html;
    out += "</p>\n"sv;
  }
  out += "</header>\n<main>\n"sv;
}

void end_page(std::string& out, const RenditionBoard& board, std::string_view script) {
  out += "</main>\n<footer class=\"foot\"><p>"sv;
  append_markup(out, board.system_name);
  if (!board.date_text.empty()) {
    out += " &middot; listed "sv;
    append_markup(out, board.date_text);
  }
  out += " &middot; made by PALIX</p></footer>\n"sv;
  // Comes after main, so the elements the script looks up by id already exist when it runs. Pages
  // without a script pass an empty view.
  out += script;
  out += "</body>\n</html>\n"sv;
}

// The file's own date text wins; without one the upload time is shown as a UTC date. An upload
// time of 0 leaves the cell empty instead of showing 1970-01-01.
void append_shown_date(std::string& out, const RenditionFile& file) {
  if (!file.date_text.empty()) {
    append_markup(out, file.date_text);
    return;
  }
  const std::int64_t uploaded = upload_epoch(file.upload_date, file.upload_time);
  if (uploaded != 0) out += iso_date_utc(uploaded);
}

// A file without a URL is plain text rather than a link. The URL gets only the markup escapes, so
// it must arrive with its percent-encoding done.
void append_file_name(std::string& out, std::string_view name, std::string_view url) {
  if (url.empty()) {
    append_markup(out, name);
    return;
  }
  out += "<a href=\""sv;
  append_markup_utf8(out, url);
  out += "\">"sv;
  append_markup(out, name);
  out += "</a>"sv;
}

void append_extended(std::string& out, std::span<const std::string_view> lines) {
  // Drops lines at the end that are empty or only spaces, and writes no block if nothing is left.
  // Blank lines between others stay, since they are part of the layout.
  std::size_t used = lines.size();
  while (used > 0 && lines[used - 1].find_first_not_of(' ') == std::string_view::npos) --used;
  if (used == 0) return;
  out += "<div class=\"ext\">"sv;
  for (std::size_t i = 0; i < used; ++i) {
    // A bare newline is enough to break the line, as the ext class is styled with pre-wrap.
    if (i > 0) out += '\n';
    append_markup(out, lines[i]);
  }
  out += "</div>"sv;
}

void append_pager(std::string& out, std::size_t area_number, std::size_t page, std::size_t pages) {
  // A single page needs no pager. Callers can therefore call this without checking, also for an
  // empty area, which has one page.
  if (pages < 2) return;
  out += "<nav class=\"pager\" aria-label=\"Pages\">"sv;
  const auto link = [&](std::size_t to, std::string_view text) {
    out += "<a href=\""sv;
    out += site_area_page_name(area_number, to);
    out += "\">"sv;
    out += text;
    out += "</a>"sv;
  };
  if (page > 0) link(page - 1, "&larr; Previous"sv);
  // The first, the last and two either side of this one.
  std::size_t last_shown = 0;
  for (std::size_t p = 0; p < pages; ++p) {
    // Written with additions because the numbers are unsigned: page - 2 would wrap round on the
    // first two pages. With 20 pages and page = 6, the values 4 to 8 are near, and the pager reads
    // 1 … 5 6 7 8 9 … 20.
    const bool near = p + 2 >= page && p <= page + 2;
    if (p != 0 && p + 1 != pages && !near) continue;
    // A jump of more than one since the last number shown means pages were left out. At p = 0 the
    // test is 0 > 1, so no ellipsis comes before the first.
    if (p > last_shown + 1) out += "<span class=\"muted\">&hellip;</span>"sv;
    last_shown = p;
    if (p == page) {
      out += "<b aria-current=\"page\">" + std::to_string(p + 1) + "</b>";
    } else {
      link(p, std::to_string(p + 1));
    }
  }
  if (page + 1 < pages) link(page + 1, "Next &rarr;"sv);
  out += "</nav>\n"sv;
}

// The result is HTML, a date or an entity, so it must be added without escaping. A newest upload
// of 0 stands for no known date.
std::string newest_text(std::uint32_t newest) { return newest != 0 ? iso_date_utc(newest) : "&ndash;"; }

}  // namespace

// Pages count from 0 inside the program and from 1 for the reader, and the first has no suffix:
// page 0 is area-3.html, page 1 is area-3-p2.html. The search script builds the same names itself,
// so the two must change together.
std::string site_area_page_name(std::size_t area_number, std::size_t page) {
  std::string name = "area-" + std::to_string(area_number);
  if (page > 0) name += "-p" + std::to_string(page + 1);
  return name + ".html";
}

// The position counts from 0 through the whole area and does not start again on each page.
// Position 1234 lies on page 1234 / 1000 = 1, and its anchor is still f1234.
std::string site_file_href(std::size_t area_number, std::size_t position) {
  return site_area_page_name(area_number, position / kSitePageFiles) + "#f" + std::to_string(position);
}

// Rounds up, so 1000 files fill one page and 1001 need two. The lower bound of 1 gives an empty
// area a page too, because the index links to the first page of each area.
std::size_t site_area_page_count(std::size_t files) {
  return std::max<std::size_t>(1, (files + kSitePageFiles - 1) / kSitePageFiles);
}

void append_site_area_page(std::string& html, const RenditionBoard& board, const RenditionArea& area,
                           std::span<const RenditionFile> files, std::size_t page) {
  const std::size_t pages = site_area_page_count(files.size());
  std::uint64_t bytes = 0;
  // The totals under the heading are those of the whole area, so they are the same on each of its
  // pages.
  for (const RenditionFile& file : files) bytes += file.num_bytes;
  const std::size_t first = page * kSitePageFiles;
  // The last page may be short: with 1234 files, page 1 holds positions 1000 to 1233.
  const std::size_t end = std::min(files.size(), first + kSitePageFiles);
  std::string title(area.name);
  if (pages > 1) title += ", page " + std::to_string(page + 1);
  start_page(html, board, title);
  std::string under = grouped(files.size()) + (files.size() == 1 ? " file, " : " files, ") + size_text(bytes);
  if (pages > 1) under += " &middot; page " + std::to_string(page + 1) + " of " + std::to_string(pages);
  // The heading is the bare area name; the page number goes only in the title and in the line
  // under the heading.
  masthead(html, board, area.name, under, true);
  append_pager(html, area.number, page, pages);
  html += "<section>\n"sv;
  if (files.empty()) {
    html += "<p class=\"muted\">No files in this area.</p>\n"sv;
  } else {
    html += "<table class=\"files\">\n<colgroup><col class=\"c-name\"><col class=\"c-size\"><col class=\"c-date\">"
            "<col></colgroup>\n<thead><tr><th>File</th><th class=\"num\">Size</th><th>Date</th>"
            "<th>Description</th></tr></thead>\n<tbody>\n"sv;
    for (std::size_t i = first; i < end; ++i) {
      const RenditionFile& file = files[i];
      html += "<tr id=\"f"sv;
      // The id is the position in the area, which is what site_file_href and the search script
      // link to. Numbering the rows per page would break both.
      html += std::to_string(i);
      html += "\"><td class=\"name\">"sv;
      append_file_name(html, file.name, file.download_url);
      if (file.is_new) html += "<span class=\"new\">NEW</span>"sv;
      html += "</td><td class=\"size num\">"sv;
      append_size_text(html, file.num_bytes);
      html += "</td><td class=\"date\">"sv;
      append_shown_date(html, file);
      html += "</td><td class=\"desc\">"sv;
      append_markup(html, file.description);
      append_extended(html, file.extended);
      html += "</td></tr>\n"sv;
    }
    html += "</tbody>\n</table>\n"sv;
  }
  html += "</section>\n"sv;
  append_pager(html, area.number, page, pages);
  end_page(html, board, ""sv);
}

std::string site_new_page(const RenditionBoard& board, std::span<const NewFile> files, std::size_t found,
                          int new_days) {
  std::string html;
  // A rough guess at the final size, to save regrowing the string; a longer page still fits.
  html.reserve(4096 + files.size() * 300);
  start_page(html, board, "New files");
  // Changes only the wording. Which files count as new is settled by the caller, so a window of 0
  // or less has to mean 30 days there as well.
  const int days = new_days > 0 ? new_days : 30;
  std::string under = grouped(found) + (found == 1 ? " file" : " files") + " uploaded in the last " +
                      std::to_string(days) + (days == 1 ? " day" : " days");
  // With 2500 files found and 500 passed in, the heading gives 2,500 and adds that the newest 500
  // are shown.
  if (found > files.size()) under += " &middot; the newest " + grouped(files.size()) + " are shown";
  masthead(html, board, "New files", under, true);
  html += "<section>\n"sv;
  if (files.empty()) {
    html += "<p class=\"muted\">No new files.</p>\n"sv;
  } else {
    html += "<table class=\"files\">\n<colgroup><col class=\"c-name\"><col class=\"c-area\"><col class=\"c-date\">"
            "<col></colgroup>\n<thead><tr><th>File</th><th>Area</th><th>Uploaded</th>"
            "<th>Description</th></tr></thead>\n<tbody>\n"sv;
    for (const NewFile& file : files) {
      html += "<tr><td class=\"name\">"sv;
      append_file_name(html, file.name, file.download_url);
      html += "</td><td class=\"area\"><a href=\""sv;
      // Leads to the file's own row in its area, so position must be its index in the same list
      // the area pages were made from.
      html += site_file_href(file.area_number, file.position);
      html += "\">"sv;
      append_markup(html, file.area_name);
      html += "</a></td><td class=\"date\">"sv;
      html += iso_date_utc(file.uploaded);
      html += "</td><td class=\"desc\">"sv;
      append_markup(html, file.description);
      // append_extended takes a span of views, so views of the file's lines are made for this row.
      // They stay valid because files is not changed here.
      std::vector<std::string_view> lines(file.extended.begin(), file.extended.end());
      append_extended(html, lines);
      html += "</td></tr>\n"sv;
    }
    html += "</tbody>\n</table>\n"sv;
  }
  html += "</section>\n"sv;
  end_page(html, board, ""sv);
  return html;
}

std::string site_index_page(const RenditionBoard& board, std::span<const SiteSection> sections,
                            std::size_t new_found) {
  std::string html;
  start_page(html, board, ""sv);
  // Collects the phone number and the net information, either of which may be absent. If both are,
  // it stays empty and masthead leaves the line out. Both pass through markup() here, since
  // masthead does not escape it.
  std::string under;
  // A board without a number keeps its blank mask ("   -   -    "): no line for it.
  if (board.system_phone.find_first_of("0123456789") != std::string_view::npos) under += markup(board.system_phone);
  if (!board.net_info.empty()) {
    if (!under.empty()) under += " &middot; "sv;
    under += markup(board.net_info);
  }
  masthead(html, board, board.system_name, under, false);

  std::uint64_t files = 0, bytes = 0, areas = 0;
  // The totals of the card are the sums of the sections' own totals; nothing is counted again from
  // the files.
  for (const SiteSection& section : sections) {
    files += section.files;
    bytes += section.bytes;
    areas += section.areas.size();
  }
  html += "<div class=\"card\">\n<p class=\"stats\"><span><b>"sv;
  html += grouped(files);
  html += "</b> files</span><span><b>"sv;
  html += size_text(bytes);
  html += "</b></span><span><b>"sv;
  html += grouped(areas);
  html += areas == 1 ? "</b> area</span>"sv : "</b> areas</span>"sv;
  if (!board.date_text.empty()) {
    html += "<span>listed "sv;
    append_markup(html, board.date_text);
    html += "</span>"sv;
  }
  html += "</p>\n<p class=\"quick\"><a href=\"new.html\">"sv;
  // With nothing new the link stays, without a number, because new.html is written in either case.
  html += new_found == 0 ? "New files" : grouped(new_found) + " new files";
  html += "</a>"sv;
  // Links that jump to the sections, left out when there is only one. The anchors s1, s2 and so on
  // must match the section ids written further down.
  for (std::size_t s = 0; sections.size() > 1 && s < sections.size(); ++s) {
    html += "<a href=\"#s" + std::to_string(s + 1) + "\">";
    append_markup(html, sections[s].title);
    html += "</a>"sv;
  }
  html += "</p>\n</div>\n"sv;

  // Shown by the script, which needs the search index; without it there is no box.
  html += "<section id=\"search\" hidden>\n<label for=\"q\">Search the files</label>\n"
          "<input id=\"q\" type=\"search\" autocomplete=\"off\" placeholder=\"A file name or a word\">\n"
          "<p id=\"count\" aria-live=\"polite\"></p>\n<ol id=\"results\"></ol>\n</section>\n"sv;

  for (std::size_t s = 0; s < sections.size(); ++s) {
    const SiteSection& section = sections[s];
    html += "<section id=\"s" + std::to_string(s + 1) + "\">\n<h2>";
    append_markup(html, section.title);
    html += "</h2>\n<table class=\"areas\">\n<colgroup><col><col class=\"c-files\"><col class=\"c-date\"></colgroup>\n"
            "<thead><tr><th>Area</th><th class=\"num\">Files</th><th>Newest</th></tr></thead>\n<tbody>\n"sv;
    for (const RenditionArea& area : section.areas) {
      html += "<tr><td><a href=\""sv;
      // Page 0 is there even for an area without files, so this link has a target for every row.
      html += site_area_page_name(area.number, 0);
      html += "\">"sv;
      append_markup(html, area.name);
      html += "</a></td><td class=\"num\">"sv;
      html += grouped(area.files);
      html += "</td><td>"sv;
      html += newest_text(area.newest_upload);
      html += "</td></tr>\n"sv;
    }
    html += "</tbody>\n</table>\n<p class=\"muted\">"sv;
    html += grouped(section.files) + (section.files == 1 ? " file, " : " files, ") + size_text(section.bytes);
    html += " in "sv;
    html += grouped(section.areas.size()) + (section.areas.size() == 1 ? " area" : " areas");
    html += "</p>\n"sv;
    // A section without a top ten gets no heading and no empty table.
    if (!section.top_ten.empty()) {
      html += "<h3>Most downloaded</h3>\n<table class=\"files top\">\n<colgroup><col class=\"c-name\">"
              "<col class=\"c-downloads\"><col></colgroup>\n<thead><tr><th>File</th><th class=\"num\">Downloads</th>"
              "<th>Description</th></tr></thead>\n<tbody>\n"sv;
      for (const SiteTopFile& top : section.top_ten) {
        html += "<tr><td class=\"name\">"sv;
        // Plain text and no link, as a SiteTopFile carries neither an address nor a position in an
        // area.
        append_markup(html, top.name);
        html += "</td><td class=\"size num\">"sv;
        html += grouped(top.downloads);
        html += top.downloads == 1 ? " download"sv : " downloads"sv;
        html += "</td><td class=\"desc\">"sv;
        append_markup(html, top.description);
        html += "</td></tr>\n"sv;
      }
      html += "</tbody>\n</table>\n"sv;
    }
    html += "</section>\n"sv;
  }
  // The index file has to load first, since it sets PALIX_SEARCH, which the inline script reads at
  // once. If it can't be loaded, the script returns early and the box stays hidden. The name must
  // equal kSiteSearchIndexName.
  std::string script = "<script src=\"search-index.js\"></script>\n<script>";
  script += kSearchScript;
  script += "</script>\n";
  end_page(html, board, script);
  return html;
}

// Writes one element of the PALIX_SEARCH array. The script works out page and anchor from a file's
// place in this list, so files must be the same list, in the same order, as the one given to
// append_site_area_page.
void append_site_search_area(std::string& out, const RenditionArea& area, std::span<const RenditionFile> files) {
  out += "[\""sv;
  append_json_text(out, area.name);
  out += "\",\"area-"sv;
  out += std::to_string(area.number);
  out += "\",["sv;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    append_json_text(out, files[i].name);
    // Each file adds exactly two strings, even with an empty description. Leaving one out would
    // shift all the files after it, as the script steps through the list by two.
    out += "\",\""sv;
    append_json_text(out, files[i].description);
    out += '"';
  }
  // Every area ends in a comma, so the parts can be joined in any number without knowing which is
  // last. JavaScript ignores the comma before the closing bracket.
  out += "]],\n"sv;
}

// The view is of a constant, so it stays valid for as long as the program runs.
std::string_view site_stylesheet() { return kStylesheet; }
