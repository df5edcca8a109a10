// One area's FILES.BBS, as the file-base importers of other BBS programs
// read it (doc/files-bbs.md): a line per file with its name in the first
// column, padded to 12, a space and its description; each extended line on
// a continuation line that begins with spaces. Code page 437, CR LF.
#pragma once

#include <span>
#include <string>

#include "renditions/rendition_file.h"

// Column where descriptions and continuation lines start.
inline constexpr std::size_t kFilesBbsTextColumn = 13;

// The bytes of the area's AREA.BBS (AREA its base name).
std::string files_bbs_area(std::span<const RenditionFile> files);
