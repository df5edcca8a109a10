// The listing file as the list builder writes it: DOS text (every line ends
// in CR LF on disk) that remembers its first failed write, so a section can
// stop there and no half listing is published.
#pragma once

#include <string_view>

#include "board/shared_file.h"

struct ListingOutput {
  StreamPtr stream;
  bool failed = false;
  bool file_is_ours = false;   // this run opened the file (now or in an earlier section)

  // Text with "\n" line ends: each reaches the file as CR LF.
  void write(std::string_view text) {
    if (failed) return;
    if (!stream || !stream_write_lines(*stream, text)) failed = true;
  }
  // Text already in DOS form (every line end CR LF, no other LF), written
  // as it stands: the file lines are made so, and skip a pass over them.
  void write_dos_lines(std::string_view text) {
    if (failed) return;
    if (!stream || !stream_write_bytes(*stream, text)) failed = true;
  }
  // The same for pieces of such text, written together without joining them.
  void write_dos_pieces(const std::string_view* pieces, std::size_t count) {
    if (failed) return;
    if (!stream || !stream_write_pieces(*stream, pieces, count)) failed = true;
  }
};
