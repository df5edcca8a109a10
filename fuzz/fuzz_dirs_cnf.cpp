// DIRS.CNF: the conference definitions and their directory lists.
#include <cstddef>
#include <cstdint>

#include "board/conferences.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform& platform = fuzz_platform();
  write_input("DATA/DIRS.CNF", data, size);
  SystemConfig config;
  config.data_dir = "DATA\\";
  ConferenceTable table;
  load_conferences(platform, config, table);
  // The bound is inclusive, so the last pass asks for an index one past the final record, and an
  // empty table is still queried once, with index 0.
  for (std::size_t i = 0; i <= table.records.size(); ++i) {
    for (int dir : {0, 1, 44, 65535}) (void)dir_in_conference(table, i, dir);
  }
  // The raw bytes also go straight to the token and letter helpers.
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  (void)count_tokens(line, " \t");
  (void)nth_token(2, line, " \t");
  (void)letters_to_mask(line);
  return 0;
}
