// The board's records as loaded at start-up, held for the whole run.
#pragma once

#include <optional>

#include "board/directory_table.h"
#include "board/system_records.h"

struct Board {
  SystemConfig config;
  InstanceConfig instance;
  DirectoryTable dirs;        // the start-up table; directory numbers index it
  // DIRS.DAT's identity as the start-up table was read from it, when the
  // file had settled by then: while the file keeps it, so does the table.
  std::optional<FileIdentity> dirs_file;
  SystemStatus status;
  bool status_writable = false;
  int instance_number = 1;
};
