// A NAME.DIR as the listing reads it: header count, entries, file lines and
// the top ten.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "listing_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Platform& platform = fuzz_platform();
  Board& board = listing_board(platform);
  write_input("DATA/UPLOADS.DIR", data, size);
  list_board(platform, board);
  return 0;
}
