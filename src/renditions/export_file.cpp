#include "renditions/export_file.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_error_text.h"

namespace {

void release_previous(ExportFile& file) {
  if (file.previous >= 0) file.platform->files.close(file.previous);
  file.previous = kNoHandle;
}

// The emptied pieces kept as spare buffers, on each side.
constexpr std::size_t kMostSpare = 4;
// A batch goes once it holds this many pieces, whatever its size.
constexpr std::size_t kMostBatchPieces = 256;


void write_out(ExportFile& file, const ExportBatch& batch, std::size_t bytes, std::vector<std::string_view>& views) {
  if (file.failed || bytes == 0) return;
  if (file.written == 0 && file.previous >= 0) file.platform->files.drop_cached(file.previous);
  views.assign(batch.begin(), batch.end());
  const long n = write_handle_pieces(*file.platform, file.handle, views.data(), views.size());
  const std::size_t done = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (done != bytes) {
    file.failed = true;
    file.why = last_file_error_text();
  }
  // Each piece goes out to the disk while the listing goes on: the
  // rename into place would otherwise wait for all of it at once.
  if (!file.failed && file.platform->files.start_writeback) {
    file.platform->files.start_writeback(file.handle, file.written, static_cast<std::int64_t>(done));
  }
  file.written += static_cast<std::int64_t>(done);
}

std::size_t batch_size(const ExportBatch& batch) {
  std::size_t bytes = 0;
  for (const std::string& piece : batch) bytes += piece.size();
  return bytes;
}

// The writer's loop: each batch written in turn, until it is told to end.
void write_batches(ExportFile& file) {
  ExportWriter& writer = *file.writer;
  std::unique_lock lock(writer.mutex);
  for (;;) {
    writer.changed.wait(lock, [&] { return writer.dropping || writer.closing || !writer.batches.empty(); });
    if (writer.dropping || writer.batches.empty()) return;
    ExportBatch batch = std::move(writer.batches.front());
    writer.batches.pop_front();
    lock.unlock();
    const std::size_t bytes = batch_size(batch);
    write_out(file, batch, bytes, writer.views);
    lock.lock();
    writer.queued_bytes -= bytes;
    keep_spares(writer.spare, batch, kMostSpare);
    writer.changed.notify_all();
  }
}

// Ends the writer: what is queued is written first unless `drop`.
void end_writer(ExportFile& file, bool drop) {
  if (!file.writer) return;
  {
    const std::lock_guard lock(file.writer->mutex);
    (drop ? file.writer->dropping : file.writer->closing) = true;
  }
  file.writer->changed.notify_all();
  file.writer->thread.join();
  file.writer.reset();
}

// Hands the batch to the writer or writes it here; the spare buffers the
// writer has emptied come back with it.
void hand_over(ExportFile& file) {
  if (file.batch.empty()) return;
  if (!file.writer) {
    std::vector<std::string_view> views;
    write_out(file, file.batch, file.batch_bytes, views);
    keep_spares(file.spare, file.batch, kMostSpare);
    file.batch_bytes = 0;
    return;
  }
  ExportWriter& writer = *file.writer;
  std::unique_lock lock(writer.mutex);
  writer.changed.wait(lock, [&] { return writer.queued_bytes < ExportWriter::kQueuedBytes; });
  writer.queued_bytes += file.batch_bytes;
  writer.batches.push_back(std::move(file.batch));
  file.batch = ExportBatch();
  file.batch_bytes = 0;
  while (!writer.spare.empty() && file.spare.size() < kMostSpare) {
    file.spare.push_back(std::move(writer.spare.back()));
    writer.spare.pop_back();
  }
  lock.unlock();
  writer.changed.notify_all();
}

// Takes the text into the batch, leaving a spare buffer (or nothing) in its place.
void take_into_batch(ExportFile& file, std::string& text) {
  file.batch_bytes += take_piece(file.batch, text, file.spare);
}

}  // namespace

ExportFile::~ExportFile() { abandon_export(*this); }

bool begin_export(Platform& platform, ExportFile& file, const std::string& path) {
  abandon_export(file);
  file.platform = &platform;
  file.path = path;
  file.temp_path = board_directory_of(path) + "." + board_file_name(path) + ".tmp";
  file.failed = false;
  file.why.clear();
  file.written = 0;
  file.buffer.clear();
  file.batch.clear();
  file.batch_bytes = 0;
  FsError why = FsError::ok;
  file.handle = open_shared_perm(platform, file.temp_path, kOpenWriteOnly | kOpenFresh | kOpenBinary,
                                 kPermRead | kPermWrite, &why);
  if (file.handle < 0) {
    file.failed = true;
    file.why = why == FsError::not_found       ? "the directory does not exist"
               : why == FsError::no_permission ? "no permission"
               : why == FsError::not_regular   ? file.temp_path + " is not a plain file"
               : why == FsError::bad_path      ? "its drive is not in PALIX_DRIVES"
                                               : last_file_error_text();
  }
  // The export it replaces is opened (never waited for) so that the first
  // piece written can let go of its cached pages, on the exporting thread
  // while the listing goes on; the rename would otherwise free them all.
  if (!file.failed && platform.files.drop_cached) {
    FsOpenRequest request;
    request.access = FsAccess::read_only;
    request.no_follow = true;
    file.previous = platform.files.open(path, request).fd;
  }
  if (!file.failed) {
    file.writer = std::make_unique<ExportWriter>();
    file.writer->views.reserve(kMostBatchPieces);
    file.writer->spare.reserve(kMostSpare + kMostBatchPieces);
    try {
      file.writer->thread = std::thread([&file] { write_batches(file); });
    } catch (const std::system_error&) {
      file.writer.reset();  // written by the caller, piece by piece
    }
  }
  return !file.failed;
}

void flush_export(ExportFile& file) {
  take_into_batch(file, file.buffer);
  hand_over(file);
}

void write_export_text(ExportFile& file, std::string_view text) {
  constexpr std::size_t kWrittenAsItStands = 64 * 1024;
  if (text.size() < kWrittenAsItStands) {
    file.buffer += text;
    flush_export_if_large(file);
    return;
  }
  std::string piece(text);
  write_export_bytes(file, piece);
}

void write_export_bytes(ExportFile& file, std::string& bytes) {
  take_into_batch(file, file.buffer);
  take_into_batch(file, bytes);
  if (file.batch_bytes >= kExportPiece || file.batch.size() + 2 > kMostBatchPieces) hand_over(file);
}

bool finish_export(ExportFile& file) {
  if (file.platform == nullptr) return false;
  flush_export(file);
  end_writer(file, false);
  release_previous(file);
  // The close is checked too: a file system may report a failed write only there.
  if (file.handle >= 0 && file.platform->files.close(file.handle) != 0 && !file.failed) {
    file.failed = true;
    file.why = last_file_error_text();
  }
  file.handle = kNoHandle;
  if (!file.failed && !file.platform->files.rename(file.temp_path, file.path)) {
    file.failed = true;
    file.why = "it could not be renamed into place: " + last_file_error_text();
  }
  if (file.failed) {
    delete_file(*file.platform, file.temp_path);
    file.platform = nullptr;
    return false;
  }
  file.platform = nullptr;
  return true;
}

void abandon_export(ExportFile& file) {
  end_writer(file, true);
  if (file.platform == nullptr) return;
  release_previous(file);
  if (file.handle >= 0) file.handle = close_handle(*file.platform, file.handle);
  delete_file(*file.platform, file.temp_path);
  file.platform = nullptr;
  file.buffer.clear();
  file.batch.clear();
  file.batch_bytes = 0;
}
