// The binary records decoded from memory: CONFIG.DAT, a CONFIG.OVR record,
// STATUS.DAT, DIRS.DAT, ARCHIVER.DAT, and an area's access expression.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/access_rule.h"
#include "board/board_layout.h"
#include "board/directory_table.h"
#include "board/system_records.h"
#include "board/wwiv5_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)decode_system_config(data, size);
  (void)decode_instance_config(data, size);
  (void)decode_system_status(data, size);
  const DirectoryTable table = decode_directory_table(data, size);
  (void)find_directory_by_base_name(table, "UPLOADS");
  (void)decode_directory_table(data, size, 3);
  SystemConfig config;
  (void)decode_archiver_dat(data, size, config);
  (void)generation_of_config_dat(data, size, static_cast<std::int64_t>(size));
  (void)access_level_of(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
