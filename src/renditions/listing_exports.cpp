#include "renditions/listing_exports.h"

#include <cstdio>

#include "listing/text_format.h"
#include "platform/clock.h"

std::string export_path(const ListSettings& settings, const char* extension) {
  return settings.export_dir + settings.export_base + extension;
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
      exports.failed.push_back({path, file.why});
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
  exports.renditions.sinks = std::move(sinks);
}

void finish_listing_exports(ListingExports& exports, std::int64_t made) {
  exports.renditions = ListingRenditions{};
  const LocalTime at = local_time_of(made);
  char clock_text[16];
  std::snprintf(clock_text, sizeof clock_text, "%02d:%02d", at.hour % 100, at.minute % 100);
  char iso[40];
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
  if (exports.html) note(exports.html->page, exports.html->finish(made_html));
  if (exports.text) note(exports.text->out, finish_export(exports.text->out));
  if (exports.json) note(exports.json->out, exports.json->finish(iso));
}

void abandon_listing_exports(ListingExports& exports) {
  exports.renditions = ListingRenditions{};
  if (exports.html) abandon_export(exports.html->page);
  if (exports.text) abandon_export(exports.text->out);
  if (exports.json) abandon_export(exports.json->out);
}
