// Decoding DIRS.DAT and finding a directory by the base name of its files.
#include "board/directory_table.h"

#include <algorithm>

#include "board/record_io.h"
#include "board/shared_file.h"
#include "board/system_records.h"
#include "board/wwiv5_board.h"

// Division drops a cut last record: with 141-byte records, 300 bytes give 2 records and the last
// 18 bytes are ignored.
DirectoryTable decode_directory_table(const std::uint8_t* bytes, std::size_t length, std::size_t max_records) {
  using namespace dirs_dat;
  DirectoryTable table;
  if (bytes == nullptr) return table;
  // The count is a plain size_t: a board of more than 464 directories has a
  // DIRS.DAT past 64 KB, and every record of it counts.
  const std::size_t count = std::min(length / kSize, max_records);
  table.records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = bytes + i * kSize;
    DirectoryRecord record;
    record.dir_name = read_text_field(p + kDirName, kDirNameSize);
    record.base_name = read_text_field(p + kBaseName, kBaseNameSize);
    record.path = read_text_field(p + kPath, kPathSize);
    record.dsl = p[kDsl];
    record.mask = read_u16le(p + kMask);
    table.records.push_back(std::move(record));
  }
  return table;
}

namespace {

// Folds the ASCII letters a to z alone, whatever the locale; bytes above 127 must be equal as they
// stand. The length check comes first because the loop indexes both strings by the size of a.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int find_directory_by_base_name(const DirectoryTable& table, const std::string& name) {
  int found = -1;
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    // The loop runs on after a match, so with duplicates at 2 and 5 the result is 5.
    if (equal_ignoring_case(table.records[i].base_name, name)) found = static_cast<int>(i);
  }
  return found;
}

DirectoryTable read_directory_table(Platform& platform, const SystemConfig& config, std::size_t max_records,
                                    std::string* error) {
  if (error) error->clear();
  if (max_records == 0) return {};
  if (config.layout.dirs_from_json) {
    DirectoryTable table;
    std::optional<std::string> failed = read_dirs_json(platform, config, table, max_records);
    if (failed && error) *error = *failed;
    return table;
  }
  // The buffer is allocated at this full size before anything is read, so max_records must be a
  // realistic bound, not the SIZE_MAX that decode_directory_table takes by default.
  const std::size_t wanted = max_records * dirs_dat::kSize;
  const std::string path = config.data_dir + "DIRS.DAT";
  FsError why = FsError::ok;
  Handle handle = open_shared_patient(platform, path, &why);
  if (handle < 0) {
    if (error) *error = open_failure_message(path, why);
    return {};
  }
  std::vector<std::uint8_t> bytes(wanted);
  std::size_t got = 0;
  long n = 0;
  // A read may return fewer bytes than asked, so it repeats until the buffer is full or the file
  // ends. The last n outlives the loop: 0 means the end, a negative value an error that discards
  // what was already read.
  while (got < wanted) {
    n = read_handle(platform, handle, bytes.data() + got, wanted - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close_handle(platform, handle);
  if (n < 0) {
    if (error) *error = "PALIX! could not read " + path + "!";
    return {};
  }
  // Passing got instead of the buffer's size matters: the unread rest is zeros and would decode as
  // directories with empty names.
  return decode_directory_table(bytes.data(), got, max_records);
}
