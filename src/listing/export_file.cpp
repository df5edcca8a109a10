#include "listing/export_file.h"

namespace {

// The directory part of a board or host path, with its separator.
std::string directory_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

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

}  // namespace

ExportFile::~ExportFile() { abandon_export(*this); }

bool begin_export(Platform& platform, ExportFile& file, const std::string& path) {
  abandon_export(file);
  file.platform = &platform;
  file.path = path;
  file.temp_path = directory_of(path) + "." + board_file_name(path) + ".tmp";
  file.failed = false;
  file.written = 0;
  file.buffer.clear();
  file.buffer.reserve(kExportPiece + 64 * 1024);
  file.handle = open_shared_perm(platform, file.temp_path, kOpenWriteOnly | kOpenFresh | kOpenBinary,
                                 kPermRead | kPermWrite);
  if (file.handle < 0) file.failed = true;
  // The export it replaces is opened (never waited for) so that the first
  // piece written can let go of its cached pages, on the exporting thread
  // while the listing goes on; the rename would otherwise free them all.
  if (!file.failed && platform.files.drop_cached) {
    FsOpenRequest request;
    request.access = FsAccess::read_only;
    request.no_follow = true;
    file.previous = platform.files.open(path, request).fd;
  }
  return !file.failed;
}

void flush_export(ExportFile& file) {
  write_out(file, file.buffer);
  file.buffer.clear();
}

void write_export_text(ExportFile& file, std::string_view text) {
  constexpr std::size_t kWrittenAsItStands = 64 * 1024;
  if (text.size() < kWrittenAsItStands) {
    file.buffer += text;
    flush_export_if_large(file);
    return;
  }
  flush_export(file);
  write_out(file, text);
}

bool finish_export(ExportFile& file) {
  if (file.platform == nullptr) return false;
  flush_export(file);
  release_previous(file);
  // The close is checked too: a file system may report a failed write only there.
  if (file.handle >= 0 && file.platform->files.close(file.handle) != 0) file.failed = true;
  file.handle = kNoHandle;
  if (!file.failed && !file.platform->files.rename(file.temp_path, file.path)) file.failed = true;
  if (file.failed) {
    delete_file(*file.platform, file.temp_path);
    file.platform = nullptr;
    return false;
  }
  file.platform = nullptr;
  return true;
}

void abandon_export(ExportFile& file) {
  if (file.platform == nullptr) return;
  release_previous(file);
  if (file.handle >= 0) file.handle = close_handle(*file.platform, file.handle);
  delete_file(*file.platform, file.temp_path);
  file.platform = nullptr;
  file.buffer.clear();
}
