// Decoding CONFIG.DAT, CONFIG.OVR and STATUS.DAT, and adding uploads to the
// status record without losing what other nodes wrote to it meanwhile.
#include "board/system_records.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board/record_io.h"
#include "board/shared_file.h"
#include "board/sysop_log.h"

namespace {

// A zero-filled copy of a possibly short image, so every field can be read
// at its offset.
std::vector<std::uint8_t> padded(const std::uint8_t* bytes, std::size_t length, std::size_t size) {
  std::vector<std::uint8_t> image(size, 0);
  // The smaller of the two sizes bounds the copy: a short input leaves zeros in the tail, a long
  // one loses its excess, and a null pointer gives an image of zeros only.
  if (bytes != nullptr) std::copy(bytes, bytes + std::min(length, size), image.begin());
  return image;
}

// Reads at fixed offsets from p without a length check, so p must point at a whole archiver entry;
// the padded image in decode_system_config provides that.
ArchiverDefinition decode_archiver(const std::uint8_t* p) {
  using namespace archiver_def;
  ArchiverDefinition a;
  a.extension = read_text_field(p + kExtension, kExtensionSize);
  a.add_command = read_text_field(p + kAddCommand, kAddCommandSize);
  a.extract_command = read_text_field(p + kExtractCommand, kExtractCommandSize);
  a.third_command = read_text_field(p + kThirdCommand, kThirdCommandSize);
  return a;
}

}  // namespace

// Decoded from the image at each call, so there is no second copy of the count to keep in step
// with the bytes.
std::uint16_t SystemStatus::upload_count() const { return read_u16le(image.data() + status_dat::kUploadCount); }

// Leaves config.layout at its default, since nothing in this image sets it; update_status depends
// on the caller filling it in later.
SystemConfig decode_system_config(const std::uint8_t* bytes, std::size_t length) {
  using namespace config_dat;
  const std::vector<std::uint8_t> image = padded(bytes, length, kSize);
  const std::uint8_t* p = image.data();
  SystemConfig config;
  config.log_dir = read_text_field(p + kLogDir, kLogDirSize);
  config.data_dir = read_text_field(p + kDataDir, kDataDirSize);
  config.system_name = read_text_field(p + kSystemName, kSystemNameSize);
  config.system_phone = read_text_field(p + kSystemPhone, kSystemPhoneSize);
  config.sysop_name = read_text_field(p + kSysopName, kSysopNameSize);
  for (std::size_t i = 0; i < kArchiverCount; ++i) {
    // Entries lie back to back: entry 0 starts at kArchivers, entry 2 two kArchiverSize further
    // on.
    config.archivers[i] = decode_archiver(p + kArchivers + i * kArchiverSize);
  }
  config.max_dirs = read_u16le(p + kMaxDirs);
  return config;
}

InstanceConfig decode_instance_config(const std::uint8_t* bytes, std::size_t length) {
  const std::vector<std::uint8_t> image = padded(bytes, length, config_ovr::kSize);
  InstanceConfig instance;
  instance.temp_dir = read_text_field(image.data() + config_ovr::kTempDir, config_ovr::kTempDirSize);
  return instance;
}

SystemStatus decode_system_status(const std::uint8_t* bytes, std::size_t length) {
  SystemStatus status;
  // The image array starts out zeroed by its own initializer, so copying what is there pads a
  // short record without a call to padded.
  if (bytes != nullptr) std::copy(bytes, bytes + std::min(length, status.image.size()), status.image.begin());
  return status;
}

// The record is read again under the exclusive open rather than written from
// the start-up image: the board's other nodes update STATUS.DAT all the time,
// and writing an old image back would undo their changes.
bool save_status(Platform& platform, const SystemConfig& config, std::uint16_t uploads_added) {
  // A decision that is always write makes true mean here that the record was written and synced.
  return update_status(platform, config, uploads_added,
                       [](const std::uint8_t*, const std::uint8_t*, std::size_t) { return StatusUpdate::write; });
}

bool update_status(Platform& platform, const SystemConfig& config, std::uint16_t uploads_added,
                   const std::function<StatusUpdate(const std::uint8_t* before, const std::uint8_t* after,
                                                    std::size_t size)>& decide) {
  const std::string path = config.data_dir + "STATUS.DAT";
  Handle handle = open_shared(platform, path, kOpenReadWrite | kOpenBinary);
  if (handle < 0) return false;

  const std::int64_t length = handle_length(platform, handle);
  // The field offsets hold only for a record of exactly this size, so any other length stops the
  // update before a byte is read or changed.
  if (length != static_cast<std::int64_t>(status_dat::kSize)) {
    // Closed before logging, so other nodes need not wait for STATUS.DAT while the log is opened,
    // which may itself take retries.
    close_handle(platform, handle);
    const std::string line = path + " changed to " + std::to_string(length) + " bytes, not " +
                             std::to_string(status_dat::kSize) + "... upload count not saved.";
    write_sysop_log(platform, config, line);
    return false;
  }

  std::array<std::uint8_t, status_dat::kSize> image{};
  std::array<std::uint8_t, status_dat::kSize> before{};
  bool written = false;
  if (seek_handle(platform, handle, 0, kSeekStart) == 0 &&
      read_handle(platform, handle, image.data(), image.size()) == static_cast<long>(image.size())) {
    // Taken before the counters change, so that decide can compare both states.
    before = image;
    std::uint8_t* count = image.data() + status_dat::kUploadCount;
    // The sum is cut to 16 bits: 65530 plus 10 uploads is stored as 4.
    write_u16le(count, static_cast<std::uint16_t>(read_u16le(count) + uploads_added));
    if (config.layout.raise_file_change) {
      // 4.3x nodes reload an area's header only when this byte moves.
      std::uint8_t& changed = image[status_dat_43::kFileChangeUploads];
      // Kept to one byte in the same way: 250 plus 10 becomes 4.
      changed = static_cast<std::uint8_t>(changed + uploads_added);
    }
    // Runs with the file still open, so a slow decide keeps other nodes waiting; it is not called
    // when the read fell short.
    switch (decide(before.data(), image.data(), image.size())) {
      case StatusUpdate::leave: written = true; break;
      case StatusUpdate::fail: break;
      case StatusUpdate::write:
        // The read left the position at the end of the record; without seeking back, the write
        // would land behind it and lengthen the file, and the length check would then refuse later
        // updates.
        written = seek_handle(platform, handle, 0, kSeekStart) == 0 &&
                  write_handle(platform, handle, image.data(), image.size()) == static_cast<long>(image.size()) &&
                  sync_handle(platform, handle);
        break;
    }
  }
  close_handle(platform, handle);
  return written;
}
