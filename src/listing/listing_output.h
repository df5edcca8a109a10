// The listing file as the list builder writes it: a DOS text-mode stream
// (each "\n" reaches the disk as CR LF) that remembers its first failed
// write, so a section can stop there and no half listing is published.
#pragma once

#include <functional>
#include <string_view>

#include "board/shared_file.h"

struct ListingOutput {
  StreamPtr stream;
  bool failed = false;
  bool file_is_ours = false;   // this run opened the file (now or in an earlier section)
  // Receives every byte written, when set (the UTF-8 text export).
  const std::function<void(std::string_view)>* copy = nullptr;

  void write(std::string_view text) {
    if (failed) return;
    if (!stream || !stream_write(*stream, text)) failed = true;
    if (copy != nullptr && *copy) (*copy)(text);
  }
};
