// NAME.EXT, a directory's extended descriptions: records of a 13-byte
// aligned name, a 16-bit length and that many bytes of text, one after
// another. An in-memory index of the record heads makes each lookup one
// seek and two reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Makes the file and its entry count current and drops the index (the
// master list, which reads NAME.DIR itself, calls it for every directory).
void use_description_file(DescriptionStore& store, const std::string& ext_path, int entry_count);
// The same, keeping the index: the next lookup rebuilds it when it came from another file.
void set_description_file(DescriptionStore& store, const std::string& ext_path, int entry_count);
void reset_description_index(DescriptionStore& store);
// Indexes at most entry_count record heads unless the index already comes from
// the current file. A file that cannot be opened gives a complete, empty index.
void build_description_index(Platform& platform, DescriptionStore& store);
// The description text of an aligned name, at most `limit` bytes (0: all), or none.
// A record whose length runs past the end of the file yields the bytes that exist.
std::optional<std::string> read_description(Platform& platform, DescriptionStore& store,
                                            std::string_view aligned_name, std::size_t limit);
// The bytes NAME.EXT holds once the description of `aligned_name` is
// replaced, from the bytes it holds now: every record of that name
// removed, a broken tail (a head or text cut short by the file's end) cut
// off, blank records (see pad_ext_file) dropped, every other record kept
// byte for byte, and `text` (when given, cut to the 65535 bytes its length
// field holds) appended as its record.
std::vector<std::uint8_t> ext_file_with_description(const std::vector<std::uint8_t>& old,
                                                    std::string_view aligned_name,
                                                    const std::optional<std::string>& text);

// Adds blank records (an empty name, zero bytes of text) until the file is
// at least `length` bytes long: a NAME.EXT that got shorter is then still
// changed in one write, with no cut after it that a crash could separate
// from it. No name matches a blank record, and the next replacement drops it.
void pad_ext_file(std::vector<std::uint8_t>& bytes, std::size_t length);
