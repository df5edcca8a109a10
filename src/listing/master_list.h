// The master list: builds one section of the listing file (all directories,
// or one conference) into settings.list_path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/board.h"
#include "listing/download_summary.h"
#include "listing/listing_sink.h"
#include "platform/platform.h"
#include "settings/list_settings.h"

struct DirectoryWorkers;

// Carried from one section to the next within a run.
struct ListingState {
  bool list_started = false;
  // The run's workers, started before the board is read (a thread takes
  // tens of microseconds to start); null: each section starts its own.
  DirectoryWorkers* workers = nullptr;
  // The top ten's summary of the board's NAME.DIR files: the last run's,
  // read at the first section with a top ten, and what this run's scans saw.
  bool downloads_loaded = false;
  DownloadSummary known_downloads;
  DownloadSummary seen_downloads;
  std::size_t sections_started = 0;
  std::uint16_t total_dirs_listed = 0;
  std::uint32_t total_files_listed = 0;
  // Directories that passed the section's filters, listed or not (a
  // new-files list leaves out those without new files).
  std::uint32_t total_dirs_searched = 0;
};

struct ListingError {
  std::string message;   // "PALIX! could not write %s!" (shown and logged already)
  bool interrupted = false;  // Ctrl-C or a hang-up stopped the section
};

// Writes one section; conference is empty or one letter. Returns a fatal
// error when the listing file cannot be created or written, or when the run
// was interrupted; the partial listing file is deleted then, so no half
// listing is left to publish. A conference that does not exist is shown and
// is not an error: nothing is written and the state stays as it was.
// The renditions, when given, are fed from the same walk.
std::optional<ListingError> build_master_list(Platform& platform, Board& board,
                                              const ListSettings& settings, ListingState& state,
                                              const std::string& conference,
                                              const ListingRenditions* renditions = nullptr);

// The summary of what the top ten's scans saw goes to the node's temporary
// directory for the next run, with what the last one knew of the board's
// other directories; it is not written when that is what was read.
// Nothing is kept when no scan ran; a summary that cannot be written only
// makes the next run read more.
void keep_download_summary(Platform& platform, const Board& board, ListingState& state);

// The previous listing that read_list_settings moved aside, when no section
// took it over: deleted.
void discard_old_listing(Platform& platform, const ListSettings& settings);
