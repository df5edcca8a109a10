// The board's records as loaded at start-up, held for the whole run.
#pragma once

#include "board/directory_table.h"
#include "board/system_records.h"

struct Board {
  SystemConfig config;
  InstanceConfig instance;
  DirectoryTable dirs;        // the start-up table; directory numbers index it
  SystemStatus status;
  bool status_writable = false;
  int instance_number = 1;
};
