#include "listing/master_list.h"

#include <vector>

#include "board/board_format.h"
#include "board/conferences.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"
#include "listing/cp437_listing.h"
#include "listing/directory_section.h"
#include "listing/list_heading.h"
#include "listing/listing_output.h"
#include "listing/listing_sink.h"
#include "listing/text_format.h"
#include "listing/top_ten.h"
#include "screen/status_screen.h"

namespace {

// DIRS.DAT as it is now, at most max_dirs records in one read; the
// directory numbers are its positions, as in the start-up table.
DirectoryTable read_directory_table(Platform& platform, const SystemConfig& config) {
  const std::size_t wanted = static_cast<std::size_t>(config.max_dirs) * dirs_dat::kSize;
  if (wanted == 0) return {};
  Handle handle = open_shared(platform, config.data_dir + "DIRS.DAT", kOpenReadOnly | kOpenBinary);
  if (handle < 0) return {};
  std::vector<std::uint8_t> bytes(wanted);
  std::size_t got = 0;
  while (got < wanted) {
    const long n = read_handle(platform, handle, bytes.data() + got, wanted - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close_handle(platform, handle);
  return decode_directory_table(bytes.data(), got, config.max_dirs);
}

// The index of the last conference whose letter matches, ignoring case.
bool find_conference(const ConferenceTable& table, char letter, std::size_t& index) {
  bool found = false;
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    const char own = table.records[i].letter;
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
  const bool ours = out.stream != nullptr || out.file_is_ours;
  if (out.stream) close_stream(out.stream);
  if (ours) delete_file(platform, path);
  return error;
}

ListingError write_error(Platform& platform, const Board& board, ListingOutput& out, const std::string& path) {
  ListingError error;
  error.message = "PALIX! could not write " + path + "!";
  std::string shown = error.message;
  show_error(platform.screen, shown);
  write_sysop_log(platform, board.config, error.message);
  return abandon_listing(platform, out, path, error);
}

ListingError interrupted_error(Platform& platform, ListingOutput& out, const std::string& path) {
  ListingError error;
  error.message = "PALIX! interrupted, listing not finished!";
  error.interrupted = true;
  return abandon_listing(platform, out, path, error);
}

}  // namespace

std::optional<ListingError> build_master_list(Platform& platform, Board& board, const ListSettings& settings,
                                              ListingState& state, const std::string& conference) {
  const std::int64_t now = platform.clock.now();
  const DirectoryTable dirs = read_directory_table(platform, board.config);
  const std::uint32_t cutoff = new_file_cutoff(now);
  const std::string& path = settings.list_path;

  ConferenceTable conferences;
  SectionScope scope;
  scope.dirs = &dirs;
  scope.first_dir = settings.first_dir;
  scope.max_dsl = settings.max_dsl;
  std::string conference_name;
  const std::string* named = nullptr;
  if (!conference.empty()) {
    load_conferences(platform, board.config, conferences);
    std::size_t index = 0;
    if (!find_conference(conferences, conference[0], index)) {
      std::string message = "Conference \"" + conference + "\" not found!";
      show_error(platform.screen, message);
      return std::nullopt;
    }
    scope.conferences = &conferences;
    scope.conference_index = index;
    conference_name = conferences.records[index].name;
    named = &conference_name;
  }

  ListingOutput out;
  out.file_is_ours = state.list_started;
  SectionCounts counts;
  TopTenTable top_ten;
  if (settings.top_ten) {
    std::string message = named != nullptr ? "Finding the top downloads in " + conference_name + " conference."
                                           : std::string("Finding the top ten downloaded files.");
    show_status(platform.screen, message);
    if (!find_top_downloads(platform, board.config, settings, scope, top_ten, counts)) {
      return interrupted_error(platform, out, path);
    }
  }

  out.stream = fopen_shared(platform, path, state.list_started ? "a+t" : "wt");
  if (!out.stream) return write_error(platform, board, out, path);
  out.file_is_ours = true;

  Cp437Listing listing(platform, settings, cutoff, out);
  std::vector<ListingSink*> sinks = {&listing};
  if (!state.list_started) {
    const std::string date_text = long_date_string(platform);
    ListingHeading heading;
    heading.system_name = board.config.system_name;
    heading.system_phone = board.config.system_phone;
    heading.net_info = settings.net_info;
    heading.one_conference = named != nullptr;
    heading.date_text = date_text;
    heading.made_at = now;
    for (ListingSink* sink : sinks) sink->heading(heading);
  }
  SectionStart section;
  section.conference_name = named;
  section.conference_letter = named != nullptr ? conference[0] : '\0';
  section.top_ten = settings.top_ten ? &top_ten : nullptr;
  for (ListingSink* sink : sinks) sink->section_start(section);
  if (out.failed) return write_error(platform, board, out, path);

  if (!settings.top_ten && !count_section(platform, board.config, scope, counts)) {
    return interrupted_error(platform, out, path);
  }
  switch (write_directory_sections(platform, board.config, settings, scope, named, state.total_dirs_listed,
                                   state.total_files_listed, counts, sinks)) {
    case SectionEnd::interrupted:
      return interrupted_error(platform, out, path);
    case SectionEnd::write_failed:
      return write_error(platform, board, out, path);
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
  state.list_started = true;

  std::string completed = "Completed \"" + settings.list_file_name + "\": " + std::to_string(counts.files_listed) +
                          " files in " + std::to_string(counts.dirs_listed) + " directories!";
  show_status(platform.screen, completed);
  return std::nullopt;
}
