// The node table and the node's temp dir.
#include "board/node_use.h"

#include <cstdio>

#include "board/board_format.h"
#include "board/record_io.h"
#include "board/shared_file.h"
#include "platform/clock.h"

namespace {

std::string update_time_text(std::uint32_t seconds) {
  const LocalTime t = local_time_of(seconds);
  char text[32];
  // The remainders limit the digits of each part, so an odd date still fits the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100);
  return text;
}

}  // namespace

NodeRecord decode_node_record(const std::uint8_t* bytes, std::size_t length) {
  using namespace instance_dat;
  NodeRecord record;
  // A short or absent record comes back with found false and the other fields at their defaults.
  if (bytes == nullptr || length < kSize) return record;
  record.found = true;
  record.online = (read_u16le(bytes + kFlags) & kFlagOnline) != 0;
  record.location = read_u16le(bytes + kLocation);
  record.last_update = read_u32le(bytes + kLastUpdate);
  return record;
}

NodeRecord read_node_record(Platform& platform, const SystemConfig& config, int node) {
  // Node n's record starts at n times the record size, so node 1 is the second record. The product
  // is taken in 64 bits.
  const std::int64_t start = std::int64_t{node} * std::int64_t{instance_dat::kSize};
  std::string bytes;
  // The end of the range is inclusive, hence the -1. A file that ends early still reads
  // successfully with fewer bytes, and decode_node_record then turns them down by length.
  if (node < 1 || !read_file_range(platform, config.data_dir + "instance.dat", start,
                                   start + static_cast<std::int64_t>(instance_dat::kSize) - 1, &bytes)) {
    return NodeRecord{};
  }
  return decode_node_record(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool node_in_use(const NodeRecord& record) {
  if (!record.found) return false;
  // A caller on decides it before the location is looked at, so an online node counts as in use
  // even with a down or event location.
  if (record.online) return true;
  return record.location != instance_dat::kLocationDown && record.location != instance_dat::kLocationEvent;
}

// Meant for a record that node_in_use accepts: without a caller the text says the node is running,
// whatever its location.
std::string describe_node_use(const SystemConfig& config, int node, const NodeRecord& record) {
  // A bbs that crashed leaves its record as it was: the time tells.
  return config.data_dir + "instance.dat: node " + std::to_string(node) +
         (record.online ? " has a caller on" : " is running") + ", updated " + update_time_text(record.last_update) +
         ".";
}
