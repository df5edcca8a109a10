// NAME.EXT, a directory's extended descriptions: records of a 13-byte
// aligned name, a 16-bit length and that many bytes of text, one after
// another. An in-memory index of the record heads makes each lookup one
// seek and two reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class IndexState { empty, complete, partial };

struct DescriptionIndexEntry {
  std::string name;          // as stored, up to its zero byte
  std::uint32_t offset = 0;  // of the record head
};

struct DescriptionStore {
  std::string ext_path;      // the current NAME.EXT
  int entry_count = 0;       // bounds the index
  IndexState state = IndexState::empty;
  std::vector<DescriptionIndexEntry> index;
  std::string source_path;   // the file the index was built from
};

void use_description_file(DescriptionStore& store, const std::string& ext_path, int entry_count);
void set_description_file(DescriptionStore& store, const std::string& ext_path, int entry_count);  // keeps the index
void reset_description_index(DescriptionStore& store);
void build_description_index(Platform& platform, DescriptionStore& store);
// The description text of an aligned name, at most `limit` bytes (0: all), or none.
// A record whose length runs past the end of the file yields the bytes that exist.
std::optional<std::string> read_description(Platform& platform, DescriptionStore& store,
                                            std::string_view aligned_name, std::size_t limit);
void add_description(Platform& platform, DescriptionStore& store, std::string_view aligned_name,
                     std::string_view text);
void delete_description(Platform& platform, DescriptionStore& store, std::string_view aligned_name);
