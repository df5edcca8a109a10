// Inserting a name into data/allow.dat in one locked read-change-write pass.
#include "board/allow_list.h"

#include <cstring>
#include <vector>

#include "board/file_list.h"
#include "board/record_io.h"
#include "board/shared_file.h"

namespace {

std::string record_name(const std::uint8_t* record) { return read_text_field(record, kAllowRecordSize); }

}  // namespace

bool add_to_allow_list(Platform& platform, const SystemConfig& config, const std::string& file_name) {
  std::string name = lower_plain_file_name(file_name);
  if (name.empty()) return false;
  // At most 12 characters are kept, so a 13-byte record still ends in a zero byte. The cut comes
  // before the search because the sorted place and the duplicate test must use the name as it will
  // be stored.
  if (name.size() > kAllowRecordSize - 1) name.resize(kAllowRecordSize - 1);

  const std::string path = config.data_dir + "allow.dat";
  Handle handle = open_shared_perm(platform, path, kOpenReadWrite | kOpenCreate | kOpenBinary, kPermRead | kPermWrite);
  if (handle < 0) return false;
  const std::int64_t length = handle_length(platform, handle);
  // The division drops an incomplete record at the end: 30 bytes count as 2 records. An insertion
  // writes up to the end of record 3, byte 39, and so covers the leftover bytes.
  const std::size_t records = length > 0 ? static_cast<std::size_t>(length) / kAllowRecordSize : 0;
  std::vector<std::uint8_t> bytes(records * kAllowRecordSize);
  bool ok = length >= 0 && seek_handle(platform, handle, 0, kSeekStart) == 0 &&
            (bytes.empty() || read_handle(platform, handle, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()));
  // The first record whose name sorts at or after the new one.
  std::size_t place = 0;
  while (ok && place < records && record_name(bytes.data() + place * kAllowRecordSize) < name) ++place;
  const bool present = place < records && record_name(bytes.data() + place * kAllowRecordSize) == name;
  if (ok && !present) {
    // The new record, zero-padded, followed by every record from its place on. With 5 records and
    // place 2, 4 records (52 bytes) are written at offset 26 and the file grows from 65 to 78
    // bytes.
    std::vector<std::uint8_t> tail(kAllowRecordSize, 0);
    std::memcpy(tail.data(), name.data(), name.size());
    tail.insert(tail.end(), bytes.begin() + static_cast<std::ptrdiff_t>(place * kAllowRecordSize), bytes.end());
    const auto at = static_cast<std::int64_t>(place * kAllowRecordSize);
    ok = seek_handle(platform, handle, at, kSeekStart) == at &&
         write_handle(platform, handle, tail.data(), tail.size()) == static_cast<long>(tail.size());
  }
  close_handle(platform, handle);
  return ok;
}
