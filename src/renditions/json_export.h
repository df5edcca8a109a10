// The listing as JSON for scripts (doc/listing-json.md gives the schema):
// the board, each section with its top ten, directories and files, the
// conferences listed, and the totals; every string UTF-8 from code page
// 437. It is written as the walk goes: a board's million files never sit
// in memory as one document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renditions/export_file.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct ListedFile;

// The document's layout version, its "version" field: 2 since the top ten
// holds only files, dated as the files are (documents without the field
// are version 1: padding rows, dates as the listing shows them).
inline constexpr int kJsonVersion = 2;

// One file's record of a directory's "files" array, after a comma unless
// it is the first; date_scratch is kept by the caller.
void append_json_file_record(std::string& out, const ListedFile& file, bool first, std::string& date_scratch);

struct JsonExport final : ListingSink {
  JsonExport(Platform& platform, const ListSettings& settings);

  void heading(const ListingHeading& heading) override;
  void section_start(const SectionStart& section) override;
  // The directory's object, without the comma that parts it from the one before.
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  void totals(const SectionTotals& totals) override;
  void section_end() override;
  bool failed() const override { return false; }

  void begin_document(const std::string& board, std::string_view new_since);
  // made: the time of the listing as ISO 8601 local time.
  bool finish(const std::string& made);

  struct Conference {
    char letter = 0;
    std::string name;
    std::vector<std::size_t> dirs;
  };

  Platform& platform;
  const ListSettings& settings;
  ExportFile out;
  bool started = false;
  bool first_section = true;
  bool first_dir = true;
  std::vector<Conference> conferences;
  bool in_conference = false;
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;
};
