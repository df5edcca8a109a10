// Decoding DIRS.DAT and finding a directory by the base name of its files.
#include "board/directory_table.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/record_io.h"
#include "board/shared_file.h"
#include "board/system_records.h"
#include "board/wwiv5_board.h"

namespace {

// Decodes `count` whole records onto the end of the table.
void append_records(DirectoryTable& table, const std::uint8_t* bytes, std::size_t count) {
  using namespace dirs_dat;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = bytes + i * kSize;
    DirectoryRecord& record = table.records.emplace_back();
    record.dir_name = read_text_field(p + kDirName, kDirNameSize);
    record.base_name = read_text_field(p + kBaseName, kBaseNameSize);
    record.path = read_text_field(p + kPath, kPathSize);
    record.dsl = p[kDsl];
    record.mask = read_u16le(p + kMask);
  }
}

}  // namespace

DirectoryTable decode_directory_table(const std::uint8_t* bytes, std::size_t length, std::size_t max_records) {
  DirectoryTable table;
  if (bytes == nullptr) return table;
  // The count is a plain size_t: a board of more than 464 directories has a
  // DIRS.DAT past 64 KB, and every record of it counts.
  const std::size_t count = std::min(length / dirs_dat::kSize, max_records);
  table.records.reserve(count);
  append_records(table, bytes, count);
  return table;
}

bool read_directory_records(Platform& platform, Handle handle, std::size_t max_records, DirectoryTable& table) {
  using namespace dirs_dat;
  // 464 records, 65,424 bytes: a board of a thousand areas in three reads.
  constexpr std::size_t kBlockRecords = 464;
  // Room for the file's records, unless it claims an absurd number (a
  // damaged file is read as far as it goes without taking its word first).
  constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 20;
  const std::int64_t length = handle_length(platform, handle);
  if (length > 0 && static_cast<std::uint64_t>(length) / kSize <= kMostReserved) {
    const auto in_file = static_cast<std::size_t>(static_cast<std::uint64_t>(length) / kSize);
    table.records.reserve(table.records.size() + std::min(in_file, max_records - table.num_dirs()));
  }
  std::vector<std::uint8_t> block(kBlockRecords * kSize);
  std::size_t held = 0;  // bytes of a record cut by the last read
  while (table.num_dirs() < max_records) {
    const long n = read_handle(platform, handle, block.data() + held, block.size() - held);
    if (n < 0) return false;
    if (n == 0) break;
    held += static_cast<std::size_t>(n);
    const std::size_t whole = held / kSize;
    append_records(table, block.data(), std::min(whole, max_records - table.num_dirs()));
    std::memmove(block.data(), block.data() + whole * kSize, held - whole * kSize);
    held -= whole * kSize;
  }
  return true;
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
  const std::string path = config.data_dir + "DIRS.DAT";
  FsError why = FsError::ok;
  Handle handle = open_shared_patient(platform, path, &why);
  if (handle < 0) {
    if (error) *error = open_failure_message(path, why);
    return {};
  }
  DirectoryTable table;
  const bool read = read_directory_records(platform, handle, max_records, table);
  close_handle(platform, handle);
  if (!read) {
    if (error) *error = "PALIX! could not read " + path + "!";
    return {};
  }
  return table;
}

const DirectoryTable& current_directory_table(Platform& platform, const Board& board, std::size_t max_records,
                                              DirectoryTable& fresh, std::string* error) {
  if (error) error->clear();
  const SystemConfig& config = board.config;
  if (max_records != 0 && board.dirs_file && !config.layout.dirs_from_json && board.dirs.num_dirs() <= max_records &&
      platform.files.identity) {
    FileIdentity now;
    if (platform.files.identity(config.data_dir + "DIRS.DAT", &now) && now == *board.dirs_file) return board.dirs;
  }
  fresh = read_directory_table(platform, config, max_records, error);
  return fresh;
}
