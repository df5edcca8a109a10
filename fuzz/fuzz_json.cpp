// The WWIV 5.x JSON files: config.json, data/dirs.json and
// data/conference.json, each given the same input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/wwiv5_board.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform& platform = fuzz_platform();
  write_input(kConfigJson, data, size);
  write_input("data/dirs.json", data, size);
  write_input("data/conference.json", data, size);
  SystemConfig config;
  InstanceConfig instance;
  bool has_temp_dir = false;
  (void)read_config_json(platform, 2, config, instance, &has_temp_dir);
  // Set after read_config_json has had its turn with this config, so that the two readers below
  // get the directory of the files written above, whatever data path the input named.
  config.data_dir = "data/";
  DirectoryTable table;
  std::vector<std::string> withheld;
  (void)read_dirs_json(platform, config, table, 64, &withheld);
  ConferenceTable conferences;
  (void)read_conference_json(platform, config, conferences);
  return 0;
}
