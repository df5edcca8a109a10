// A small board for the harnesses that feed the listing: the sysop's
// directory and UPLOADS with files that have extended descriptions, built
// once in the scratch directory; each input replaces one of its files and
// the master list is built over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "platform/platform.h"

Board& listing_board(Platform& platform);
// Builds the listing with and without the top ten and with the most
// extended lines, then looks the descriptions up through the board's own
// store (the upload's path) as well.
void list_board(Platform& platform, Board& board);
