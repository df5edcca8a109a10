// The board's main configuration (CONFIG.DAT), this node's overrides
// (CONFIG.OVR) and the status record (STATUS.DAT), decoded from their fixed
// layouts. Only the status record is ever written back.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>

#include "board/board_format.h"
#include "board/board_layout.h"
#include "platform/platform.h"

struct ArchiverDefinition {
  std::string extension;        // without the dot
  std::string add_command;      // template: %1 archive, %2 files
  std::string extract_command;
  std::string third_command;
};

struct SystemConfig {
  std::string log_dir;          // paths end with a backslash (or are empty)
  std::string data_dir;
  std::string system_name;
  std::string system_phone;
  std::string sysop_name;
  std::array<ArchiverDefinition, config_dat::kArchiverCount> archivers;
  std::uint16_t max_dirs = 0;
  // The generation that wrote the board and how it spells its records;
  // set at start-up from the board's files (4.2x until then).
  BoardLayout layout;
};

struct InstanceConfig {
  std::string temp_dir;
};

struct SystemStatus {
  std::array<std::uint8_t, status_dat::kSize> image{};  // every byte as read
  std::uint16_t upload_count() const;
};

// Decoding from images that may be short: missing bytes read as zero.
SystemConfig decode_system_config(const std::uint8_t* bytes, std::size_t length);
InstanceConfig decode_instance_config(const std::uint8_t* bytes, std::size_t length);
SystemStatus decode_system_status(const std::uint8_t* bytes, std::size_t length);

// Adds this run's uploads to STATUS.DAT as it is now: under the exclusive
// open it reads the record, adds `uploads_added` to its upload counter and
// writes it back, so other nodes' changes are kept. When the file is no
// longer 151 bytes long nothing is written and the reason goes to the sysop
// log. On 4.3x and 5.x boards filechange[1] is raised by as much in the
// same write. Returns true when the record was written.
bool save_status(Platform& platform, const SystemConfig& config, std::uint16_t uploads_added);

// What update_status does with the record it has read under its lock.
enum class StatusUpdate { write, leave, fail };
// save_status with a say before the write: `decide` sees the record as read
// and as it would be written, while the lock is held, and answers whether
// to write it (true then only once it is on the disk), leave it (true), or
// fail (false). A record of the wrong length is logged and fails.
bool update_status(Platform& platform, const SystemConfig& config, std::uint16_t uploads_added,
                   const std::function<StatusUpdate(const std::uint8_t* before, const std::uint8_t* after,
                                                    std::size_t size)>& decide);
