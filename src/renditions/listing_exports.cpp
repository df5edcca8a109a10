/*
 * Runs the optional exports of a listing from start to end. begin_listing_exports makes an object
 * for each one switched on, opens its temporary file or folder and hands the walk plain pointers
 * to those that opened. After the walk, either finish_listing_exports completes them and sorts
 * their paths into written and failed, or abandon_listing_exports drops them. A null pointer in
 * ListingExports means switched off or failed to start, and both closing functions skip it. One
 * export's failure does not stop the others.
 */
#include "renditions/listing_exports.h"

#include <cstdio>

#include "listing/text_format.h"
#include "platform/clock.h"

// The parts are joined as they are, so export_dir must bring its closing separator and the
// extension its dot: "D:/web/" + "LIST" + ".html" gives "D:/web/LIST.html".
std::string export_path(const ListSettings& settings, const char* extension) {
  return settings.export_dir + settings.export_base + extension;
}

// A switched folder as the sysop is told of it: EXPORTDIR\NAME\ (with
// EXPORTDIR's own separator).
std::string folder_path(const SwitchedFolder& folder) {
  // The last character of export_dir is repeated as the separator, so it has to be one; with
  // "D:/web/" a folder LIST is shown as "D:/web/LIST/".
  const char separator = folder.export_dir.empty() ? '/' : folder.export_dir.back();
  return folder.export_dir + folder.name + separator;
}

void begin_listing_exports(Platform& platform, const ListSettings& settings, ListingExports& exports) {
  std::vector<ListingSink*> sinks;
  // Opens the export's temporary file: fed by the walk when it opens, left
  // out (and its path noted) when it does not.
  auto start = [&](auto& made, ExportFile& file, const char* extension) {
    const std::string path = export_path(settings, extension);
    if (begin_export(platform, file, path)) {
      sinks.push_back(made.get());
    } else {
      // `file` lives inside the object `made` owns, so its reason must be copied out before the
      // reset destroys it. The same order holds for folders below.
      exports.failed.push_back({path, file.why});
      made.reset();
    }
  };
  // The same for a folder: fed when its new folder was made.
  auto started_folder = [&](auto& made, const SwitchedFolder& folder, bool begun) {
    if (begun) {
      sinks.push_back(made.get());
    } else {
      exports.failed.push_back({folder_path(folder), folder.why});
      made.reset();
    }
  };
  if (settings.export_html) {
    exports.html = std::make_unique<HtmlExport>(platform, settings);
    start(exports.html, exports.html->page, ".html");
  }
  if (settings.export_txt) {
    exports.text = std::make_unique<TextExport>();
    start(exports.text, exports.text->out, ".txt");
  }
  if (settings.export_json) {
    exports.json = std::make_unique<JsonExport>(platform, settings);
    start(exports.json, exports.json->out, ".json");
  }
  if (settings.export_site) {
    exports.site = std::make_unique<SiteExport>(settings);
    // The folder is passed by reference and begin_site runs before the lambda's body, so the
    // reason read there is the one this attempt left.
    started_folder(exports.site, exports.site->site.folder,
                   begin_site(platform, exports.site->site, settings.export_dir, site_folder_name(settings)));
  }
  if (settings.export_atom) {
    exports.atom = std::make_unique<AtomExport>(settings);
    start(exports.atom, exports.atom->out, ".atom");
  }
  if (settings.export_files_bbs) {
    exports.files_bbs = std::make_unique<FilesBbsExport>(settings);
    started_folder(exports.files_bbs, exports.files_bbs->folder,
                   begin_folder(platform, exports.files_bbs->folder, settings.export_dir,
                                files_bbs_folder_name(settings)));
  }
  // The sinks are borrowed pointers; the unique_ptrs in `exports` own the objects and must outlive
  // their use by the renditions.
  exports.renditions.sinks = std::move(sinks);
}

void finish_listing_exports(ListingExports& exports, std::int64_t made) {
  // The renditions go first, so that they no longer hold the sinks when the exports behind them
  // are finished.
  exports.renditions = ListingRenditions{};
  const LocalTime at = local_time_of(made);
  char clock_text[16];
  std::snprintf(clock_text, sizeof clock_text, "%02d:%02d", at.hour % 100, at.minute % 100);
  char iso[40];
  // The remainders bound the width of each number. The result looks like "1995-03-07T14:05:09",
  // local time with no zone given.
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d", at.year % 10000, at.month % 100, at.day % 100,
                at.hour % 100, at.minute % 100, at.second % 100);
  const std::string made_html =
      std::string("<time datetime=\"") + iso + "\">" + long_date_of(made) + " at " + clock_text + "</time>";
  auto note = [&exports](const ExportFile& file, bool finished) {
    if (finished) {
      exports.written.push_back(file.path);
    } else {
      exports.failed.push_back({file.path, file.why});
    }
  };
  // finish runs before the body of `note`, which then reads the path and the reason through the
  // reference, as finish left them. Exports that failed to start are null here and so are not
  // reported twice.
  if (exports.html) note(exports.html->page, exports.html->finish(made_html));
  if (exports.text) note(exports.text->out, finish_export(exports.text->out));
  if (exports.json) note(exports.json->out, exports.json->finish(iso));
  auto note_folder = [&exports](const SwitchedFolder& folder, bool switched) {
    if (switched) {
      exports.written.push_back(folder_path(folder));
    } else {
      exports.failed.push_back({folder_path(folder), folder.why});
    }
  };
  if (exports.site) note_folder(exports.site->site.folder, exports.site->finish());
  if (exports.atom) note(exports.atom->out, exports.atom->finish());
  if (exports.files_bbs) note_folder(exports.files_bbs->folder, exports.files_bbs->finish());
}

void abandon_listing_exports(ListingExports& exports) {
  // As when finishing, the renditions let go of the sinks before their files are dropped. Nothing
  // is added to written or failed.
  exports.renditions = ListingRenditions{};
  if (exports.html) abandon_export(exports.html->page);
  if (exports.text) abandon_export(exports.text->out);
  if (exports.json) abandon_export(exports.json->out);
  if (exports.site) abandon_folder(exports.site->site.folder);
  if (exports.atom) abandon_export(exports.atom->out);
  if (exports.files_bbs) abandon_folder(exports.files_bbs->folder);
}
