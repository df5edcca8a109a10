/*
 * Turns the board's DOS paths into host paths. parse_drive_map reads the drive list into roots by
 * letter, host_path_text uses them to replace a drive prefix, and split_host_path and join_parts
 * take a host path apart and rebuild it. This is all text work: no function here looks at the
 * disk.
 */
#include "platform/board_paths.h"

#include <cstddef>

namespace {

std::string trim_blanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int drive_index(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

}  // namespace

// Reads entries such as "C=/srv/c; D=/srv/d". An entry without an equals sign, a single drive
// letter or a root is ignored, and a repeated letter takes its last root.
DriveMap parse_drive_map(const std::string& drives) {
  DriveMap map;
  std::size_t start = 0;
  while (start <= drives.size()) {
    std::size_t end = drives.find(';', start);
    if (end == std::string::npos) end = drives.size();
    const std::string entry = trim_blanks(drives.substr(start, end - start));
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      const std::string letter = trim_blanks(entry.substr(0, equals));
      const std::string root = trim_blanks(entry.substr(equals + 1));
      const int index = letter.size() == 1 ? drive_index(letter[0]) : -1;
      if (index >= 0 && !root.empty()) map.roots[static_cast<std::size_t>(index)] = root;
    }
    start = end + 1;
  }
  return map;
}

// With C mapped to "/srv/c", "C:\BBS\MAIN.DIR" becomes "/srv/c/BBS/MAIN.DIR". A path without a
// drive letter changes only in its slashes. An unmapped drive gives nullopt, with the reason in
// error when the caller passed one.
std::optional<std::string> host_path_text(const DriveMap& drives, const std::string& board_path,
                                          std::string* error) {
  std::string path = board_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' && drive_index(path[0]) >= 0) {
    const std::size_t index = static_cast<std::size_t>(drive_index(path[0]));
    const std::string& root = drives.roots[index];
    if (root.empty()) {
      if (error) {
        const char letter = static_cast<char>('A' + index);
        *error = std::string("Drive ") + letter + ": is not mapped in PALIX_DRIVES (" + board_path + ")";
      }
      return std::nullopt;
    }
    // "C:FOO" names FOO in the current directory of drive C under DOS; a
    // mapped drive has no current directory of its own, so it is its root.
    std::string rest = path.substr(2);
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::string joined = root;
    // The root is known to be non-empty here, so back() is valid; a root of "/" doesn't get a
    // second slash.
    if (joined.back() != '/') joined += '/';
    return joined + rest;
  }
  return path;
}

PathParts split_host_path(const std::string& host_path) {
  PathParts parts;
  parts.absolute = !host_path.empty() && host_path[0] == '/';
  std::size_t start = 0;
  while (start <= host_path.size()) {
    std::size_t end = host_path.find('/', start);
    if (end == std::string::npos) end = host_path.size();
    std::string name = host_path.substr(start, end - start);
    // Empty names from doubled or trailing slashes and "." are dropped, but ".." is kept:
    // "/a//./../b" gives a, .. and b.
    if (!name.empty() && name != ".") parts.names.push_back(std::move(name));
    start = end + 1;
  }
  return parts;
}

// Builds an absolute path from the first count names: two of a, b, c give "/a/b". A count beyond
// the list stops at its end.
std::string join_parts(const std::vector<std::string>& names, std::size_t count) {
  if (count == 0) return "/";
  std::string path;
  for (std::size_t i = 0; i < count && i < names.size(); ++i) {
    path += '/';
    path += names[i];
  }
  return path;
}
