#include "renditions/export_file.h"

#include <system_error>

#include "platform/file_error_text.h"

namespace {

void release_previous(ExportFile& file) {
  if (file.previous >= 0) file.platform->files.close(file.previous);
  file.previous = kNoHandle;
}

void write_out(ExportFile& file, std::string_view bytes) {
  if (file.failed || bytes.empty()) return;
  if (file.written == 0 && file.previous >= 0) file.platform->files.drop_cached(file.previous);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = write_handle(*file.platform, file.handle, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      file.failed = true;
      file.why = last_file_error_text();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Each piece goes out to the disk while the listing goes on: the
  // rename into place would otherwise wait for all of it at once.
  if (!file.failed && file.platform->files.start_writeback) {
    file.platform->files.start_writeback(file.handle, file.written, static_cast<std::int64_t>(done));
  }
  file.written += static_cast<std::int64_t>(done);
}

// The writer's loop: each piece written in turn, until it is told to end.
void write_pieces(ExportFile& file) {
  ExportWriter& writer = *file.writer;
  std::unique_lock lock(writer.mutex);
  for (;;) {
    writer.changed.wait(lock, [&] { return writer.dropping || writer.closing || !writer.pieces.empty(); });
    if (writer.dropping || writer.pieces.empty()) return;
    std::string piece = std::move(writer.pieces.front());
    writer.pieces.pop_front();
    lock.unlock();
    write_out(file, piece);
    lock.lock();
    writer.queued_bytes -= piece.size();
    piece.clear();
    if (writer.spare.empty()) writer.spare.push_back(std::move(piece));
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

// Hands the piece to the writer (taking its bytes) or writes it here.
void hand_over(ExportFile& file, std::string& piece) {
  if (piece.empty()) return;
  if (!file.writer) {
    write_out(file, piece);
    piece.clear();
    return;
  }
  ExportWriter& writer = *file.writer;
  std::unique_lock lock(writer.mutex);
  writer.changed.wait(lock, [&] { return writer.queued_bytes < ExportWriter::kQueuedBytes; });
  writer.queued_bytes += piece.size();
  writer.pieces.push_back(std::move(piece));
  piece.clear();
  if (!writer.spare.empty()) {
    piece = std::move(writer.spare.back());
    writer.spare.pop_back();
  }
  lock.unlock();
  writer.changed.notify_all();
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
  file.buffer.reserve(kExportPiece + 64 * 1024);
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
    try {
      file.writer->thread = std::thread([&file] { write_pieces(file); });
    } catch (const std::system_error&) {
      file.writer.reset();  // written by the caller, piece by piece
    }
  }
  return !file.failed;
}

void flush_export(ExportFile& file) {
  hand_over(file, file.buffer);
  if (file.buffer.capacity() < kExportPiece) file.buffer.reserve(kExportPiece + 64 * 1024);
}

void write_export_text(ExportFile& file, std::string_view text) {
  constexpr std::size_t kWrittenAsItStands = 64 * 1024;
  if (text.size() < kWrittenAsItStands) {
    file.buffer += text;
    flush_export_if_large(file);
    return;
  }
  flush_export(file);
  std::string piece(text);
  hand_over(file, piece);
}

void write_export_bytes(ExportFile& file, std::string& bytes) {
  constexpr std::size_t kWrittenAsItStands = 64 * 1024;
  if (bytes.size() < kWrittenAsItStands) {
    file.buffer += bytes;
    flush_export_if_large(file);
    return;
  }
  flush_export(file);
  hand_over(file, bytes);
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
}
