// data/allow.dat of a WWIV 5.x board: the names of every file uploaded, in
// 13-byte records (lower-case name, zero-padded), sorted, which the board
// checks to refuse an upload of a name it already has.
#pragma once

#include <string>

#include "board/system_records.h"
#include "platform/platform.h"

inline constexpr std::size_t kAllowRecordSize = 13;

// Puts the file's name (lower-cased, at most 12 characters) in its sorted
// place under one exclusive open; a name already there is left alone. The
// file is made when missing. False when it cannot be opened or written.
bool add_to_allow_list(Platform& platform, const SystemConfig& config, const std::string& file_name);
