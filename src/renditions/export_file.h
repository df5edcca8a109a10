// One export file on its way to its place: written under a temporary name
// beside its final one, in large pieces, and renamed over the final name
// only when it is whole, so a web server never serves half a page and a
// failed run leaves the previous export where it was.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/shared_file.h"
#include "platform/platform.h"
#include "renditions/taken_pieces.h"

// Bytes on their way to the file, in the order they go: the buffer's text
// and each directory's rows as the formatters made them, none copied to
// join them; written with one gathered write.
using ExportBatch = TakenPieces;

// Writes an export's batches on a thread of its own, so that the walk
// hands them over and goes on: the exports' bytes are several times the
// listing's. At most kQueuedBytes wait; the walk waits beyond that.
struct ExportWriter {
  static constexpr std::size_t kQueuedBytes = std::size_t{1} << 20;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ExportBatch> batches;
  std::vector<std::string> spare;  // written pieces, emptied, kept for the next directories
  // Made before the thread starts, so that it never allocates: a thread
  // that allocates gets a heap of its own, which keeps memory it frees.
  std::vector<std::string_view> views;
  std::size_t queued_bytes = 0;
  bool closing = false;   // no more pieces come: write what is queued and end
  bool dropping = false;  // end without writing what is queued
};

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
  std::string buffer;     // appended to by the rendition (headings, small texts)
  ExportBatch batch;      // what goes out next, the buffer's text first
  std::size_t batch_bytes = 0;
  std::vector<std::string> spare;  // emptied buffers to hand back for the bytes taken
  std::int64_t written = 0;  // bytes in the file so far
  // Set by the writer (while there is one) and read once it has ended.
  bool failed = false;
  std::string why;        // for a failed file: what went wrong ("the disk is full")
  std::unique_ptr<ExportWriter> writer;  // null: pieces are written by the caller
};

// Opens the temporary file for `path`. False (and failed and why set) when
// it cannot be created.
bool begin_export(Platform& platform, ExportFile& file, const std::string& path);
// Writes the buffer out when it has grown past its piece size.
inline void flush_export_if_large(ExportFile& file);
void flush_export(ExportFile& file);
// Appends text made elsewhere: a large one is written as it stands after
// what the buffer holds, not copied into it.
void write_export_text(ExportFile& file, std::string_view text);
// Appends text the caller gives up (a directory's rows): taken over whole,
// after what the buffer holds, never copied; bytes is left empty, holding
// a spare buffer.
void write_export_bytes(ExportFile& file, std::string& bytes);
// Writes what is left, closes and renames the file into place. False when
// any write, the close or the rename failed (why says which and why); the
// temporary file is gone then and the previous export stays.
bool finish_export(ExportFile& file);
// Closes and deletes the temporary file.
void abandon_export(ExportFile& file);

inline constexpr std::size_t kExportPiece = 512 * 1024;
inline void flush_export_if_large(ExportFile& file) {
  if (file.buffer.size() >= kExportPiece) flush_export(file);
}
