// The extended descriptions of the one directory being listed. The master
// list asks for the descriptions of thousands of entries in a row, so this
// reader opens the directory's NAME.EXT once (shared, as a reader: other
// nodes' writers wait until the directory is done, as they do for its
// NAME.DIR), indexes the record heads once in a hash table and reads the
// texts through a 64 KB window, instead of an open, a search of the index
// and two reads per entry.
//
// It finds what read_description (board/ext_descriptions.h) finds: the
// first record whose stored name equals the aligned name; the index takes
// at most entry_count heads and the rest of a longer file is searched when
// a name is not in it; a text that runs past the end of the file gives the
// bytes that exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "board/shared_file.h"
#include "platform/platform.h"

struct DirectoryDescriptions {
  DirectoryDescriptions() = default;
  DirectoryDescriptions(const DirectoryDescriptions&) = delete;
  DirectoryDescriptions& operator=(const DirectoryDescriptions&) = delete;
  ~DirectoryDescriptions();

  Platform* platform = nullptr;
  std::string ext_path;
  int entry_count = 0;
  bool opened = false;          // the first lookup opens and indexes
  Handle handle = kNoHandle;
  std::uint64_t file_length = 0;
  std::unordered_map<std::string, std::uint32_t> first_offsets;  // name -> offset of its first head
  std::uint64_t indexed_end = 0;  // where the heads the index did not take begin
  bool partial = false;
  std::vector<std::uint8_t> window;
  std::uint64_t window_start = 0;
  std::size_t window_length = 0;
  std::string text;             // the last text found
  std::string name;             // lookup scratch
};

// Makes ext_path the directory's description file (closing the previous one);
// nothing is opened until the first lookup.
void use_directory_descriptions(Platform& platform, DirectoryDescriptions& descriptions,
                                const std::string& ext_path, int entry_count);
// The text of the aligned name, at most limit bytes (0: all), or none. The
// view stays valid until the next lookup or close.
std::optional<std::string_view> find_directory_description(DirectoryDescriptions& descriptions,
                                                      std::string_view aligned_name, std::size_t limit);
void close_directory_descriptions(DirectoryDescriptions& descriptions);
