// What the list archive's file entry says about it.
#pragma once

#include <string>

// The entry's description: the section's HEADER when it is set, so that
// each list archive of a board reads differently in its directory; without
// one, the heading taken out of the archive's FILE_ID.DIZ (`imported`, or
// the default made from the board's name when there was none). The
// archive's FILE_ID.DIZ itself is not changed; its other lines stay the
// entry's extended description. At most 58 characters, as the entry holds.
std::string list_archive_description(const std::string& header_setting, const std::string& imported);
