// The files uploaded in the last NEWDAYS days, for the feed and the site's
// new.html: each directory's new files are picked out where the directory
// is formatted (any thread), and the walk's thread keeps the newest of them
// in a bounded set, so a board of a million new files costs a few hundred
// kilobytes here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "renditions/rendition_file.h"

// A new file with its own copies of the texts (it outlives its directory).
struct NewFile {
  std::string name;
  std::string description;
  std::vector<std::string> extended;
  std::string download_url;
  std::uint32_t num_bytes = 0;
  std::int64_t uploaded = 0;      // seconds since 1970
  std::string area_name;
  std::string area_base_name;
  std::size_t area_number = 0;
  std::size_t position = 0;       // its place among the area's listed files
};

// Newest first; a tie goes by area, then by place in the area.
bool newer_first(const NewFile& a, const NewFile& b);

// The first second that counts as new: NEWDAYS days (30 when 0) before now.
// A file uploaded exactly NEWDAYS days ago is new.
std::int64_t new_files_cutoff(std::int64_t now, int new_days);

// The directory's files uploaded at or after the cutoff.
std::vector<NewFile> new_files_of(const RenditionArea& area, std::span<const RenditionFile> files,
                                  std::int64_t cutoff);

inline constexpr std::size_t kFeedEntries = 500;
inline constexpr std::size_t kNewPageFiles = 1000;

// The newest `limit` new files of the board, and how many there were. The
// files stay in their slots; a heap of small keys, the oldest kept on top,
// says which slot a newer file takes, so a file is never moved to keep the
// order.
struct NewFiles {
  struct Key {
    std::int64_t uploaded = 0;
    std::size_t area_number = 0;
    std::size_t position = 0;
    std::size_t slot = 0;
  };
  std::size_t limit = kNewPageFiles;
  std::size_t found = 0;
  std::vector<NewFile> slots;
  std::vector<Key> heap;
};

// Once the set holds as many as it keeps: the upload time of the oldest
// kept. A file uploaded before it can no longer be kept; 0 until then.
std::int64_t oldest_kept_upload(const NewFiles& set);

// Whether a file of these upload time, area and place would be kept.
bool would_keep(const NewFiles& set, std::int64_t uploaded, std::size_t area_number, std::size_t position);
// Keeps the file (one would_keep said yes to), in place of the oldest kept
// when the set is full.
void keep_new_file(NewFiles& set, NewFile file);

// Leaves a directory's newest `limit` new files, newest first: all that a
// set of that limit could keep of them (where the directory is formatted,
// so that the others never travel to the walk's thread); how many there
// were.
std::size_t keep_only_newest(std::vector<NewFile>& files, std::size_t limit);
// The kept files, newest first.
std::vector<NewFile> newest_first(NewFiles set);
