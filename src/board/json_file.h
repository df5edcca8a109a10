// The board's JSON files, read as the board expects: under a shared lock,
// and again when the text does not parse, since the board empties a file
// before it takes its lock to write it anew. Lookups that never throw: a
// field of the wrong type reads as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

struct JsonRead {
  bool found = false;        // the file exists and opened
  std::optional<nlohmann::json> value;  // set when it parsed
  std::string error;         // why not, naming the file: "PALIX! could not read data/dirs.json: ...!"
  // Why there is no value: not_found, access_denied (held past the
  // retries) or other (it does not read or parse); ok with a value.
  FsError open_error = FsError::ok;
};

// Reads and parses the file; one that does not parse is read again for about
// a second before it counts as unreadable. Bytes that are not UTF-8 (names
// typed on a code page 437 board) are read as code page 437 characters.
JsonRead read_json_file(Platform& platform, const std::string& path);

// Member lookups on an object; missing, null or of another type gives the default.
const nlohmann::json* json_member(const nlohmann::json& object, const char* key);
// A text the board shows (a name, a description) in code page 437, as the
// program keeps every text; '?' for a character the code page lacks.
std::string json_text(const nlohmann::json& object, const char* key, const std::string& otherwise = "");
// The string as the file holds it, UTF-8: paths, file names, expressions.
std::string json_string(const nlohmann::json& object, const char* key, const std::string& otherwise = "");
std::int64_t json_number(const nlohmann::json& object, const char* key, std::int64_t otherwise = 0);
