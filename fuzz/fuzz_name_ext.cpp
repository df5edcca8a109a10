// A NAME.EXT under the listing's description reader and the board's own
// description store, including its compaction.
#include <cstddef>
#include <cstdint>

#include "board/ext_descriptions.h"
#include "fuzz_support.h"
#include "listing/text_format.h"
#include "listing_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform& platform = fuzz_platform();
  Board& board = listing_board(platform);
  write_input("DATA/UPLOADS.EXT", data, size);
  list_board(platform, board);
  DescriptionStore store;
  use_description_file(store, board.config.data_dir + "UPLOADS.EXT", 4);
  delete_description(platform, store, align_file_name("BETA.ZIP"));
  (void)read_description(platform, store, align_file_name("ALPHA.ZIP"), 0);
  return 0;
}
