// The exports a section asks for (EXPORTS): the web page NAME.html, the
// UTF-8 text NAME.txt and NAME.json, the web site NAME/, the feed
// NAME.atom and the FILES.BBS lists NAME-filesbbs/ in EXPORTDIR, fed by the same walk as
// the listing file across all of a run's passes, and put in place together
// once the listing is whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renditions/board_renditions.h"
#include "renditions/html_export.h"
#include "renditions/json_export.h"
#include "listing/listing_sink.h"
#include "renditions/text_export.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct ListingExports {
  std::unique_ptr<HtmlExport> html;
  std::unique_ptr<TextExport> text;
  std::unique_ptr<JsonExport> json;
  std::unique_ptr<SiteExport> site;
  std::unique_ptr<AtomExport> atom;
  std::unique_ptr<FilesBbsExport> files_bbs;
  ListingRenditions renditions;     // what the walk is given
  std::vector<std::string> written;  // paths of the exports put in place
  struct Failure {
    std::string path;
    std::string why;  // "the disk is full", "the directory does not exist", ...
  };
  std::vector<Failure> failed;      // the exports that could not be written
};

// The export's final path: EXPORTDIR, the listing's base name, the extension.
std::string export_path(const ListSettings& settings, const char* extension);

// Starts every export the settings name. One whose temporary file cannot be
// made is left out and goes to exports.failed.
void begin_listing_exports(Platform& platform, const ListSettings& settings, ListingExports& exports);
// Waits for the exports to take the whole listing, then finishes and renames
// each into place: their paths are added to exports.written, and those
// that could not be written to exports.failed (their previous files stay). `made` is the time the
// listing was begun.
void finish_listing_exports(ListingExports& exports, std::int64_t made);
// Drops every unfinished export: the previous ones stay.
void abandon_listing_exports(ListingExports& exports);
