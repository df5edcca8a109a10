// Texts taken over whole for one gathered write. A formatter's buffer is
// swapped for an emptied one kept from an earlier write, so nothing is
// copied on the thread that writes, and the formatter gets room back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

using TakenPieces = std::vector<std::string>;

// Takes text (when not empty) onto the end of pieces; text is left holding
// a spare buffer, or none. The bytes taken.
std::size_t take_piece(TakenPieces& pieces, std::string& text, std::vector<std::string>& spare);
// Empties the written pieces into spare buffers, at most `most` of them; a
// large one (a directory of thousands of files) is let go instead.
void keep_spares(std::vector<std::string>& spare, TakenPieces& pieces, std::size_t most);
