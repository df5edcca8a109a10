// Decoding DIRS.DAT and finding a directory by the base name of its files.
#include "board/directory_table.h"

#include <algorithm>

#include "board/record_io.h"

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
    if (equal_ignoring_case(table.records[i].base_name, name)) found = static_cast<int>(i);
  }
  return found;
}
