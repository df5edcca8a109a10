/*
 * Moves filled text buffers into a list for writing and takes them back afterwards, so allocations
 * circulate between the formatter, the pieces and the spares.
 */
#include "renditions/taken_pieces.h"

#include <utility>

namespace {

constexpr std::size_t kLargestSpare = 256 * 1024;

}  // namespace

std::size_t take_piece(TakenPieces& pieces, std::string& text, std::vector<std::string>& spare) {
  if (text.empty()) return 0;
  std::string taken;
  if (!spare.empty()) {
    taken = std::move(spare.back());
    spare.pop_back();
  }
  taken.swap(text);
  pieces.push_back(std::move(taken));
  return pieces.back().size();
}

void keep_spares(std::vector<std::string>& spare, TakenPieces& pieces, std::size_t most) {
  for (std::string& piece : pieces) {
    piece.clear();
    // The emptied piece keeps its allocation, so capacity tells what a spare costs.
    if (piece.capacity() <= kLargestSpare && spare.size() < most) spare.push_back(std::move(piece));
  }
  pieces.clear();
}
