// The renditions for today's readers, as sinks of the walk: the web site
// (EXPORTDIR/NAME/), the feed of new files (EXPORTDIR/NAME.atom) and the
// FILES.BBS lists (EXPORTDIR/NAME-filesbbs/AREA.BBS). Each formats a
// directory wherever the walk formats it (any thread) and writes on the
// walk's thread, in the walk's order; nothing is switched in until the run
// is whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "renditions/export_file.h"
#include "renditions/new_files.h"
#include "renditions/rendition_file.h"
#include "renditions/site_writer.h"
#include "renditions/switched_folder.h"
#include "settings/list_settings.h"

// The board's texts as the heading gave them, kept for the whole run.
struct KeptBoard {
  std::string system_name;
  std::string system_phone;
  std::string net_info;
  std::string listing_name;
  std::string date_text;
  std::string url_base;
  std::int64_t made_at = 0;

  void keep(const ListingHeading& heading, const ListSettings& settings);
  RenditionBoard view() const;
};

// The sinks' shared base: the heading kept, nothing to do for totals.
struct BoardRendition : ListingSink {
  explicit BoardRendition(const ListSettings& settings_) : settings(settings_) {}
  void heading(const ListingHeading& heading) override { board.keep(heading, settings); }
  void section_start(const SectionStart&) override {}
  void totals(const SectionTotals&) override {}
  void section_end() override {}
  bool failed() const override { return false; }

  const ListSettings& settings;
  KeptBoard board;
  // A directory listed in more than one section (all directories, then its
  // conference) gives its new files once: true the first time only.
  bool first_time_listed(std::size_t number) {
    if (number >= directories_seen.size()) directories_seen.resize(number + 1);
    if (directories_seen[number]) return false;
    directories_seen[number] = true;
    return true;
  }
  std::vector<bool> directories_seen;
};

struct SiteExport final : BoardRendition {
  using BoardRendition::BoardRendition;
  void section_start(const SectionStart& section) override;
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  bool finish();

  SiteWriter site;
};

// The feed keeps its kFeedEntries newest files.
inline NewFiles feed_files() {
  NewFiles set;
  set.limit = kFeedEntries;
  return set;
}

struct AtomExport final : BoardRendition {
  using BoardRendition::BoardRendition;
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  // Only the new files that may still enter the feed.
  std::size_t bytes_per_entry() const override { return 16; }
  bool finish();

  ExportFile out;
  NewFiles new_files = feed_files();
  std::uint32_t newest_upload = 0;
  // The feed's oldest entry so far, once it is full (set on the walk's
  // thread): a formatter leaves out the files older than that, which the
  // walk's thread would only decode and drop.
  mutable std::atomic<std::int64_t> oldest_kept{0};
};

struct FilesBbsExport final : BoardRendition {
  using BoardRendition::BoardRendition;
  void format_directory(const DirectoryListing& listing, const FormatContext& context,
                        std::string& out) const override;
  void directory_done(const DirectoryStart& directory, std::string& bytes) override;
  // The lists are written where they are made: only a failure comes back.
  std::size_t bytes_per_entry() const override { return 1; }
  bool finish() { return switch_folder(folder); }

  SwitchedFolder folder;
};

// The area's file in the FILES.BBS folder: "GAMES.BBS". A base name is
// DIRS.DAT's to say, so only the characters of a DOS name pass; any other
// (a separator, a dot) becomes "_" and none at all gives "AREA<number>".
std::string files_bbs_file_name(std::string_view base_name, std::size_t number);

// The folders' names in EXPORTDIR: NAME and NAME-filesbbs.
std::string site_folder_name(const ListSettings& settings);
std::string files_bbs_folder_name(const ListSettings& settings);
