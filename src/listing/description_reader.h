// The extended descriptions of the one directory being listed. The master
// list asks for the descriptions of thousands of entries in a row, so this
// reader opens the directory's NAME.EXT once (shared, as a reader: other
// nodes' writers wait until the directory is done, as they do for its
// NAME.DIR) and reads the heads and texts through a 64 KB window, instead
// of an open, a search of the index and two reads per entry.
//
// The heads are indexed as the lookups walk the file: the board appends
// the records of a directory in the order of its entries, so the record
// wanted next is most often the next head, and the walk stops there. A
// name the walk has passed is found in the index, and one it has not
// reached yet moves the walk on.
//
// It finds what read_description (board/ext_descriptions.h) finds: the
// first record whose stored name equals the aligned name, and a text that
// runs past the end of the file gives the bytes that exist. Unlike the
// board's index it takes every head, however many more records than
// entries the file holds, so a directory costs one walk of its NAME.EXT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/shared_file.h"
#include "platform/platform.h"

// A stored name as two words: the 13-byte field up to its zero byte, the
// bytes after that cleared, so equal names are equal words.
struct DescriptionKey {
  std::uint64_t low = 0;   // bytes 0 to 7
  std::uint64_t high = 0;  // bytes 8 to 12
  bool operator==(const DescriptionKey&) const = default;
};

// One slot of the open-addressing index: a name and its first head.
struct DescriptionSlot {
  DescriptionKey key;
  std::uint32_t offset = 0;
  bool used = false;
};

struct DirectoryDescriptions {
  DirectoryDescriptions() = default;
  DirectoryDescriptions(const DirectoryDescriptions&) = delete;
  DirectoryDescriptions& operator=(const DirectoryDescriptions&) = delete;
  ~DirectoryDescriptions();

  Platform* platform = nullptr;
  std::string ext_path;
  int entry_count = 0;
  bool opened = false;          // the first lookup opens the file
  bool one_try = false;         // opened with one try (a worker): a held file is left to the walk's thread
  Handle handle = kNoHandle;
  FsError open_error = FsError::ok;  // why it did not open
  bool read_failed = false;          // a read of it failed
  std::uint64_t file_length = 0;
  std::int64_t file_position = -1;  // where the next read starts; -1: not known
  std::vector<DescriptionSlot> slots;  // a power of two, at most half used
  std::size_t slots_used = 0;
  std::uint64_t walk_position = 0;  // the next head the index has not taken
  int heads_indexed = 0;
  bool walk_done = false;           // the index takes no more heads
  std::uint64_t indexed_end = 0;    // once done: where the heads the index did not take begin
  bool partial = false;
  std::vector<std::uint8_t> window;
  std::uint64_t window_start = 0;
  std::size_t window_length = 0;
  std::string text;             // a text longer than the window, read for itself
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
// A NAME.EXT that exists but did not open or read: puts the message naming
// it in `message` and returns true. A missing NAME.EXT holds no descriptions.
bool directory_descriptions_unreadable(const DirectoryDescriptions& descriptions, std::string& message);
