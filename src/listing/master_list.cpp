#include "listing/master_list.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "board/board_format.h"
#include "board/conferences.h"
#include "board/left_out_lines.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "listing/directory_pipeline.h"
#include "listing/directory_section.h"
#include "listing/section_dates.h"
#include "listing/listing_output.h"
#include "listing/listing_sink.h"
#include "listing/text_format.h"
#include "listing/top_ten.h"
#include "renditions/cp437_listing.h"
#include "screen/status_screen.h"

namespace {

// The index of the last conference whose letter matches, ignoring case.
bool find_conference(const ConferenceTable& table, char letter, std::size_t& index) {
  bool found = false;
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    const char own = table.records[i].letter;
    // A record whose letter is zero is passed over, so it can't be chosen by any letter.
    if (own != 0 && upper_ascii(own) == upper_ascii(letter)) {
      index = i;
      found = true;
    }
  }
  return found;
}

// The listing is not to be published: the partial file goes. A file this
// run never opened (the first create failed) is left alone.
ListingError abandon_listing(Platform& platform, ListingOutput& out, const std::string& path, ListingError error) {
  // Decided before the close, while out.stream still tells whether this section opened the file.
  // With file_is_ours set by an earlier section, a failure now deletes that section's text too,
  // because both share one path.
  const bool ours = out.stream != nullptr || out.file_is_ours;
  if (out.stream) close_stream(out.stream);
  if (ours) delete_file(platform, path);
  return error;
}

// The message goes to the sysop log here and onto the status screen; the
// driver shows it again over the user's screen only when there is one, so a
// headless run prints it once.
ListingError failed_listing(Platform& platform, const Board& board, ListingOutput& out, const std::string& path,
                            std::string message, bool interrupted = false) {
  ListingError error;
  error.message = std::move(message);
  error.interrupted = interrupted;
  // show_error gets its own copy, so the log and the caller receive the message exactly as it was
  // built.
  std::string shown = error.message;
  show_error(platform.screen, shown);
  write_sysop_log(platform, board.config, error.message);
  return abandon_listing(platform, out, path, error);
}

ListingError write_error(Platform& platform, const Board& board, ListingOutput& out, const std::string& path) {
  return failed_listing(platform, board, out, path, "PALIX! could not write " + path + "!");
}

ListingError interrupted_error(Platform& platform, const Board& board, ListingOutput& out, const std::string& path) {
  // The last argument sets error.interrupted, which lets the caller tell a stop from a real
  // failure.
  return failed_listing(platform, board, out, path, "PALIX! interrupted, listing not finished!", true);
}

// A board file that the listing should hold could not be read: what the
// listing would say is short, so it is not kept.
ListingError unreadable_error(Platform& platform, const Board& board, ListingOutput& out, const std::string& path,
                              const std::string& problem) {
  // A wait for a held file ends early on a stop; the stop is what happened.
  if (platform.interrupted && platform.interrupted()) return interrupted_error(platform, board, out, path);
  return failed_listing(platform, board, out, path, problem);
}

std::string download_summary_path(const Board& board) { return board.instance.temp_dir + kDownloadSummaryName; }

}  // namespace

void keep_download_summary(Platform& platform, const Board& board, ListingState& state) {
  if (!state.downloads_loaded || !platform.files.identity) return;
  DownloadSummary& kept = state.seen_downloads;
  DownloadSummary& known = state.known_downloads;
  // A board of small directories only has nothing to keep.
  if (kept.by_path.empty() && known.by_path.empty()) return;
  // The last run's entries of directories this run did not scan (another
  // conference), while the board still has them.
  std::unordered_set<std::string> board_paths;
  std::string path;
  for (auto& [known_path, entry] : known.by_path) {
    if (kept.by_path.count(known_path) != 0) continue;
    if (board_paths.empty()) {
      for (const DirectoryRecord& dir : board.dirs.records) {
        assign_dir_file_path(path, board.config, dir, ".DIR");
        board_paths.insert(path);
      }
    }
    if (board_paths.count(known_path) != 0) kept.by_path.emplace(known_path, entry);
  }
  // Most nights most directories are as they were: nothing to write.
  if (known.from_file && same_entries(kept, known)) return;
  save_download_summary(platform, download_summary_path(board), kept);
}

void discard_old_listing(Platform& platform, const ListSettings& settings) {
  // An empty path means there is no previous listing to remove.
  if (!settings.old_list_path.empty()) delete_file(platform, settings.old_list_path);
}

std::optional<ListingError> build_master_list(Platform& platform, Board& board, const ListSettings& settings,
                                              ListingState& state, const std::string& conference,
                                              const ListingRenditions* renditions) {
  const std::int64_t now = platform.clock.now();
  // A new-files list has no top ten: it would rank the old files.
  const bool new_files_only = settings.new_days > 0;
  const bool with_top_ten = settings.top_ten && !new_files_only;
  ListingOutput out;
  out.file_is_ours = state.list_started;
  std::string problem;
  DirectoryTable read_now;
  const DirectoryTable& dirs = current_directory_table(platform, board, board.config.max_dirs, read_now, &problem);
  if (!problem.empty()) return unreadable_error(platform, board, out, settings.list_path, problem);
  const std::uint32_t cutoff = new_file_cutoff(now);
  const std::string& path = settings.list_path;

  ConferenceTable conferences;
  SectionScope scope;
  scope.dirs = &dirs;
  scope.first_dir = settings.first_dir;
  scope.max_dsl = settings.max_dsl;
  DirSnapshots snapshots;
  if (settings.top_ten) scope.snapshots = &snapshots;
  if (with_top_ten) {
    if (!state.downloads_loaded) {
      state.known_downloads = load_download_summary(platform, download_summary_path(board));
      state.downloads_loaded = true;
    }
    scope.known_downloads = &state.known_downloads;
    scope.seen_downloads = &state.seen_downloads;
    scope.scan_started = now;
  }
  // The top ten's scan and the listing run on the same threads.
  DirectoryWorkers own_workers;
  scope.workers = state.workers != nullptr ? state.workers : &own_workers;
  std::string conference_name;
  const std::string* named = nullptr;
  if (!conference.empty()) {
    FsError why = FsError::ok;
    load_conferences(platform, board.config, conferences, &why);
    if (why != FsError::ok) {
      return unreadable_error(platform, board, out, path, open_failure_message(conference_file_path(board.config), why));
    }
    std::size_t index = 0;
    if (!find_conference(conferences, conference[0], index)) {
      std::string message = "Conference \"" + conference + "\" not found!";
      show_error(platform.screen, message);
      return std::nullopt;
    }
    scope.conferences = &conferences;
    scope.conference_index = index;
    const ConferenceRecord& chosen = conferences.records[index];
    if (chosen.withheld || chosen.access_level > settings.max_dsl) {
      // One PALIX cannot read was named at start-up already, with the rest
      // of what the run leaves out.
      if (!chosen.withheld) {
        const std::string line = conference_above_dsl_line(chosen.letter, chosen.name, chosen.access_level,
                                                           settings.max_dsl);
        write_sysop_log(platform, board.config, line);
        std::string shown = line;
        show_status(platform.screen, shown);
      }
      return std::nullopt;
    }
    conference_name = chosen.name;
    named = &conference_name;
  }

  SectionCounts counts;
  TopTenTable top_ten;
  SectionFilter filter;
  filter.new_files_only = new_files_only;
  filter.new_file_cutoff = cutoff;
  if (new_files_only) filter.listed_from = new_files_since(now, settings.new_days);
  Cp437Listing listing(out);
  std::vector<ListingSink*> sinks = {&listing};
  if (renditions != nullptr) sinks.insert(sinks.end(), renditions->sinks.begin(), renditions->sinks.end());
  // The file and its heading come before the top ten: every rendition
  // knows the board before a directory is formatted for it (the listing's
  // workers start during the scan). Binary: the listing's writers make its
  // CR LF line ends themselves.
  out.stream = state.list_started ? fopen_shared(platform, path, "a+b")
                                  : fopen_rewrite(platform, path, settings.old_list_path, "wb");
  if (!out.stream) return write_error(platform, board, out, path);
  out.file_is_ours = true;

  if (!state.list_started) {
    const std::string date_text = long_date_string(platform);
    const std::string new_since = new_files_only ? long_date_of(filter.listed_from) : std::string();
    ListingHeading heading;
    heading.system_name = board.config.system_name;
    heading.system_phone = board.config.system_phone;
    heading.net_info = settings.net_info;
    heading.one_conference = named != nullptr;
    heading.date_text = date_text;
    heading.new_since = new_since;
    heading.listed_from = new_files_only ? filter.listed_from : 0;
    heading.made_at = now;
    for (ListingSink* sink : sinks) sink->heading(heading);
  }
  if (out.failed) return write_error(platform, board, out, path);
  const std::size_t section_number = state.sections_started + 1;
  // The listing's workers start on the first directories while the walk
  // still looks for the top ten: the box comes first in the file, but the
  // lines after it need not wait to be made.
  std::optional<DirectoryPipeline> listing_ahead;
  if (with_top_ten && platform.listing_workers > 0) {
    listing_ahead.emplace(scope.workers);
    start_directory_pipeline(*listing_ahead, scope,
                             listing_work(platform, board.config, settings, filter, sinks, section_number),
                             platform.listing_workers, &counts.dir_counts);
    listing_ahead->may_queue = 0;  // each directory once the scan has taken it back
    scope.listing_ahead = &*listing_ahead;
  }
  if (with_top_ten) {
    std::string message = named != nullptr ? "Finding the top downloads in " + conference_name + " conference."
                                           : std::string("Finding the top ten downloaded files.");
    show_status(platform.screen, message);
    if (!find_top_downloads(platform, board.config, settings, scope, top_ten, counts)) {
      if (!counts.unreadable.empty()) return unreadable_error(platform, board, out, path, counts.unreadable);
      return interrupted_error(platform, board, out, path);
    }
  }

  SectionStart section;
  section.number = section_number;
  state.sections_started = section_number;
  section.conference_name = named;
  section.conference_letter = named != nullptr ? conference[0] : '\0';
  section.top_ten = with_top_ten ? &top_ten : nullptr;
  section.new_file_cutoff = cutoff;
  for (ListingSink* sink : sinks) sink->section_start(section);
  if (out.failed) return write_error(platform, board, out, path);

  if (!with_top_ten && !count_section(platform, board.config, scope, counts)) {
    if (!counts.unreadable.empty()) return unreadable_error(platform, board, out, path, counts.unreadable);
    return interrupted_error(platform, board, out, path);
  }
  switch (write_directory_sections(platform, board.config, settings, scope, named, state.total_dirs_listed,
                                   state.total_files_listed, counts, sinks, filter, section_number)) {
    case SectionEnd::interrupted:
      return interrupted_error(platform, board, out, path);
    case SectionEnd::write_failed:
      return write_error(platform, board, out, path);
    case SectionEnd::unreadable:
      return unreadable_error(platform, board, out, path, counts.unreadable);
    case SectionEnd::finished:
      break;
  }

  SectionTotals totals;
  totals.conference_name = named;
  totals.files_listed = counts.files_listed;
  totals.dirs_listed = counts.dirs_listed;
  for (ListingSink* sink : sinks) {
    sink->totals(totals);
    sink->section_end();
  }
  if (out.failed || close_stream(out.stream) != 0) return write_error(platform, board, out, path);
  state.total_dirs_listed = static_cast<std::uint16_t>(state.total_dirs_listed + counts.dirs_listed);
  state.total_files_listed += counts.files_listed;
  state.total_dirs_searched += counts.dirs_to_list;
  state.list_started = true;

  std::string completed = "Completed \"" + settings.list_file_name + "\": " + std::to_string(counts.files_listed) +
                          " files in " + std::to_string(counts.dirs_listed) + " directories!";
  show_status(platform.screen, completed);
  return std::nullopt;
}
