// Board paths to host paths, by text alone: the DOS drive letters that
// PALIX_DRIVES maps, backslashes, and the split into components that the
// case-insensitive lookup (dir_cache.h) walks. Nothing here touches the disk.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// Host directory for each drive letter A..Z; empty when the drive is not mapped.
struct DriveMap {
  std::array<std::string, 26> roots;
};

// Parses "C=/srv/dos/c;D=/mnt/cdrom": letters in either case, entries
// separated by ';', blanks around them ignored, malformed entries skipped.
DriveMap parse_drive_map(const std::string& drives);

// The board path with '\' turned into '/' and a leading drive "X:" replaced
// by its mapped directory. A drive letter later in a path is an ordinary
// name. On an unmapped drive returns nothing and sets *error to a message
// that names the drive and PALIX_DRIVES.
std::optional<std::string> host_path_text(const DriveMap& drives, const std::string& board_path,
                                          std::string* error);

// A host path cut into its names; "." and empty names dropped, ".." kept.
struct PathParts {
  bool absolute = false;
  std::vector<std::string> names;
};
PathParts split_host_path(const std::string& host_path);
// Absolute parts joined as "/a/b"; the root alone is "/".
std::string join_parts(const std::vector<std::string>& names, std::size_t count);
