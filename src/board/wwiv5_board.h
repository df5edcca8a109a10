// How a WWIV 5.x board is read where it differs from the 4.2x records:
// config.json (5.6+), data/dirs.json (5.5 version 0 with security levels,
// 5.6+ version 1 with access expressions and conference letters),
// data/conference.json, and the archivers of ARCHIVER.DAT (4.3x) or
// data/archiver.dat (5.x). Each reader fills the same records the 4.2x
// readers fill (SystemConfig, InstanceConfig, DirectoryTable,
// ConferenceTable). doc/ has a page for each of these files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/conferences.h"
#include "board/directory_table.h"
#include "board/system_records.h"
#include "platform/platform.h"

inline constexpr const char* kConfigJson = "config.json";

// A per-node directory's format ("e/%n/temp") with the node number for %n.
std::string expand_node_number(const std::string& format, int instance_number);

// config.json in the start directory: the directories (given a trailing
// separator), names, max_dirs, and this node's temporary directory from
// tempdir_format ("e/%n/temp" with %n the node), and its batch directory
// from batchdir_format when the file has one. The error names the file.
// *has_temp_dir is false when the file has no tempdir_format (before 5.7).
std::optional<std::string> read_config_json(Platform& platform, int instance_number, SystemConfig& config,
                                            InstanceConfig& instance, bool* has_temp_dir);

// data/dirs.json as a directory table of at most `max_records` areas. On a
// 5.6+ board each area's level comes from its access expression together
// with those of its conferences (data/conference.json); an area or
// conference whose expression is not the plain form is withheld and, when
// `withheld_lines` is given, named there once. The error names the file.
std::optional<std::string> read_dirs_json(Platform& platform, const SystemConfig& config, DirectoryTable& table,
                                          std::size_t max_records = SIZE_MAX,
                                          std::vector<std::string>* withheld_lines = nullptr);

// data/conference.json's file conferences, each holding the areas whose
// conf letters name it; at most 26. A missing or unreadable file gives an
// empty table; the result is ok for a missing file (a board without file
// conferences), access_denied for one held past the retries, other for one
// that does not read or parse.
FsError read_conference_json(Platform& platform, const SystemConfig& config, ConferenceTable& table);

// ARCHIVER.DAT records (336 bytes: name, extension, six 50-byte commands)
// into the fifteen archiver slots, first record first. False when the file does
// not open or holds no record; the slots are then left as they were.
bool read_archiver_dat(Platform& platform, const std::string& path, SystemConfig& config);
bool decode_archiver_dat(const std::uint8_t* bytes, std::size_t length, SystemConfig& config);
