// The state of one program run, owned by the driver and passed on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "listing/directory_workers.h"
#include "listing/master_list.h"
#include "platform/platform.h"
#include "screen/screen_primitives.h"
#include "settings/list_settings.h"

struct RunState {
  Platform* platform = nullptr;
  SavedScreen saved_screen;
  std::string start_dir;       // board-path form with a trailing separator
  Board board;
  ListSettings settings;
  ListingState listing;
  // The listing's threads: started with the run, ended once it is listed.
  DirectoryWorkers workers;
  std::string section_name;    // "PALIX-1" .. "PALIX-9"
  bool exports_failed = false;  // an export could not be written: the run ends with 1
  std::int64_t list_length = 0;  // bytes of the finished listing (0 when none was written)
  // The start-up's lines for 5.6+ areas and conferences whose access PALIX
  // does not read: never listed, named by a run that lists.
  std::vector<std::string> unread_access;
};
