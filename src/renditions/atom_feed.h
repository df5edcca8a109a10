// The feed of new files, Atom 1.0 (RFC 4287), UTF-8: one entry per file,
// newest first. Ids are tag: URIs (RFC 4151) made of the board's name, the
// area's base name, the file's name and its upload day, so the same file
// has the same id on every run; the feed's own time is that of its newest
// entry, so a run that finds nothing new changes nothing a reader sees.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "renditions/new_files.h"
#include "renditions/rendition_file.h"

// newest_upload: the newest upload on the board (the feed's time when no
// file is new); files: newest first (newest_first), of which the first
// kFeedEntries are taken.
std::string atom_feed(const RenditionBoard& board, std::span<const NewFile> files, std::int64_t newest_upload);

// "thefilecellar" for "The File Cellar": the tag's authority (letters,
// digits and inner hyphens; "bbs" when the name has none).
std::string tag_authority(std::string_view system_name);
