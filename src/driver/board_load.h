// The start-up's part that depends on the board's generation: a 5.6+ board
// read from its JSON files, the later binary boards' archiver tables, temp
// dirs and area table, and the one line that says which board this is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/platform.h"

// A 5.6+ board: config.json, this node's temp dir, data/dirs.json (with
// conference.json) and data/archiver.dat. The error, naming the file, ends
// the run. Areas left out for their access expressions go to *withheld.
std::optional<std::string> load_json_board(Platform& platform, Board& board, const BoardLayout& layout,
                                           std::vector<std::string>* withheld);

// After CONFIG.DAT, CONFIG.OVR and DIRS.DAT were read as on a 4.2x board:
// what a 4.3x or 5.0-5.5 board keeps elsewhere (directories without a
// trailing separator, ARCHIVER.DAT or data/archiver.dat, the node's temp
// dir from WWIV.INI on 5.x, data/dirs.json from 5.5).
std::optional<std::string> adopt_binary_layout(Platform& platform, Board& board, const BoardLayout& layout);

// Shows and logs "WWIV 5.x board (config.json)".
void announce_board(Platform& platform, const Board& board);

// On boards that keep a node table (data/instance.dat): a node whose bbs
// runs is refused, its reasons shown and logged, since the bbs empties and
// uses that node's temp dir; then the node's temp dir is made, with its
// parents, when it is missing (a node of PALIX's own, beyond the board's
// nodes). The error ends the run; none when it may go on.
std::optional<std::string> claim_node(Platform& platform, const Board& board);
