// WWIV.INI: finding and parsing a section, its lookups, and the listing
// settings read from it.
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "fuzz_support.h"
#include "settings/ini_reader.h"
#include "settings/list_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform& platform = fuzz_platform();
  write_input("WWIV.INI", data, size);
  IniTables tables;
  const std::string secondary = "WWIV";
  // Lookups run only when the open returns 0. Each key is asked for twice, once with -1 and no
  // secondary name, once with 3 and one.
  if (ini_open_section(platform, tables, "WWIV.INI", "PALIX-1", &secondary) == 0) {
    for (const char* key : {"FILENAME", "ARCNAME", "UPLDDIR", "EXTENDED", "CONFS", "NETINFO"}) {
      (void)ini_get(tables, key, -1, nullptr);
      (void)ini_get(tables, key, 3, &secondary);
    }
    // Apart from the first archiver's extension and the temp directory, this board keeps its
    // defaults.
    Board board;
    board.config.archivers[0].extension = "ZIP";
    board.instance.temp_dir = "TEMP\\";
    ListSettings settings;
    (void)read_list_settings(platform, board, tables, settings);
  }
  // Reached whether or not the section opened.
  ini_close(tables);
  return 0;
}
