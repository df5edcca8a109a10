// Why a file call failed, in words a sysop can act on.
#pragma once

#include <string>

// The reason the last failed file call of this thread gave: "the disk is
// full", "no permission", "the directory does not exist", or the system's
// own text for anything else.
std::string last_file_error_text();
