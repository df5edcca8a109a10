// One export file on its way to its place: written under a temporary name
// beside its final one, in large pieces, and renamed over the final name
// only when it is whole, so a web server never serves half a page and a
// failed run leaves the previous export where it was.
#pragma once

#include <string>
#include <string_view>

#include "board/shared_file.h"
#include "platform/platform.h"

struct ExportFile {
  ExportFile() = default;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile();  // abandons a file that was not finished

  Platform* platform = nullptr;
  std::string path;       // where it ends up
  std::string temp_path;  // ".NAME.tmp" in the same directory
  Handle handle = kNoHandle;
  Handle previous = kNoHandle;  // the export being replaced, open only to let its cached pages go
  std::string buffer;     // appended to by the writer, written out when large
  std::int64_t written = 0;  // bytes in the file so far
  bool failed = false;
  std::string why;        // for a failed file: what went wrong ("the disk is full")
};

// Opens the temporary file for `path`. False (and failed and why set) when
// it cannot be created.
bool begin_export(Platform& platform, ExportFile& file, const std::string& path);
// Writes the buffer out when it has grown past its piece size.
inline void flush_export_if_large(ExportFile& file);
void flush_export(ExportFile& file);
// Appends text made elsewhere (a directory's rows): a large one is written
// as it stands after what the buffer holds, not copied into it.
void write_export_text(ExportFile& file, std::string_view text);
// Writes what is left, closes and renames the file into place. False when
// any write, the close or the rename failed (why says which and why); the
// temporary file is gone then and the previous export stays.
bool finish_export(ExportFile& file);
// Closes and deletes the temporary file.
void abandon_export(ExportFile& file);

inline constexpr std::size_t kExportPiece = 1 << 20;
inline void flush_export_if_large(ExportFile& file) {
  if (file.buffer.size() >= kExportPiece) flush_export(file);
}
