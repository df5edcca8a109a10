// A NAME.EXT under the listing's description reader, the board's own
// description store and the rewrite an upload makes of it.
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
  const std::vector<std::uint8_t> bytes(data, data + size);
  (void)ext_file_with_description(bytes, align_file_name("BETA.ZIP"), std::string("new text"));
  (void)read_description(platform, store, align_file_name("ALPHA.ZIP"), 0);
  return 0;
}
