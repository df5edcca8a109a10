// Beside a live WWIV 5 board: which nodes its bbs runs, from the node table
// data/instance.dat. The bbs empties a running node's temp dir when a
// caller logs on and off and extracts callers' uploads there, so a run
// that worked in it would share FILE_ID.DIZ and its own files with a
// caller. doc/instance-dat.md describes the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/board.h"
#include "platform/platform.h"

// One node's record of the node table.
struct NodeRecord {
  bool found = false;             // the table holds a whole record for the node
  bool online = false;            // a caller is on
  std::uint16_t location = 0;     // where the node's bbs is; 0: not running
  std::uint32_t last_update = 0;  // seconds since 1970 the bbs last wrote the record
};

// The node's record of config.data_dir + "instance.dat"; not found when the
// file is missing, held past the retries or too short for it.
NodeRecord read_node_record(Platform& platform, const SystemConfig& config, int node);
NodeRecord decode_node_record(const std::uint8_t* bytes, std::size_t length);

// A node whose bbs runs (waiting for a call or with a caller on) works in
// its temp dir; one running its own event has handed it to the event.
bool node_in_use(const NodeRecord& record);

// "data/instance.dat: node 1 has a caller on, updated 2026-12-23 19:20."
std::string describe_node_use(const SystemConfig& config, int node, const NodeRecord& record);
