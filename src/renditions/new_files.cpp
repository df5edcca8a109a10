/*
 * Picks the recently uploaded files out of a directory and keeps the newest of a whole board
 * within a fixed limit. new_files_of copies the files at or after the cutoff, keep_only_newest
 * trims one directory's share, and would_keep followed by keep_new_file merges files into the
 * NewFiles set. newest_first finally empties the set in order. One ordering serves both files and
 * heap keys, so trimming and merging agree on ties.
 */
#include "renditions/new_files.h"

#include <algorithm>
#include <tuple>

namespace {

// Newer first; a tie goes by area, then by place in the area.
template <typename File>
bool newer(const File& a, const File& b) {
  // Upload times are swapped between the two sides so the larger comes first, while area and
  // position stay ascending. Equal keys give false both ways, as the standard sort and heap
  // functions require.
  return std::tuple(b.uploaded, a.area_number, a.position) < std::tuple(a.uploaded, b.area_number, b.position);
}

bool key_newer(const NewFiles::Key& a, const NewFiles::Key& b) { return newer(a, b); }

}  // namespace

bool newer_first(const NewFile& a, const NewFile& b) { return newer(a, b); }

std::int64_t new_files_cutoff(std::int64_t now, int new_days) {
  // 7 days give now - 604800; zero or a negative count gives 30 days, now - 2592000.
  return now - std::int64_t{new_days > 0 ? new_days : 30} * 86400;
}

std::vector<NewFile> new_files_of(const RenditionArea& area, std::span<const RenditionFile> files,
                                  std::int64_t cutoff) {
  std::vector<NewFile> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const RenditionFile& file = files[i];
    const std::int64_t uploaded = upload_epoch(file.upload_date, file.upload_time);
    // Zero means no known upload time; such a file is left out even if the cutoff is zero or
    // below.
    if (uploaded == 0 || uploaded < cutoff) continue;
    NewFile& kept = out.emplace_back();
    kept.name = file.name;
    kept.description = file.description;
    kept.extended.assign(file.extended.begin(), file.extended.end());
    kept.download_url = file.download_url;
    kept.num_bytes = file.num_bytes;
    kept.uploaded = uploaded;
    kept.area_name = area.name;
    kept.area_base_name = area.base_name;
    kept.area_number = area.number;
    // The place counts all the area's files, not just the new ones, so ties follow the listing.
    kept.position = i;
  }
  return out;
}

std::int64_t oldest_kept_upload(const NewFiles& set) {
  return set.heap.size() >= set.limit && !set.heap.empty() ? set.heap.front().uploaded : 0;
}

bool would_keep(const NewFiles& set, std::int64_t uploaded, std::size_t area_number, std::size_t position) {
  if (set.heap.size() < set.limit) return true;
  // The heap's top is the oldest kept (key_newer orders it last).
  return !set.heap.empty() && key_newer({uploaded, area_number, position, 0}, set.heap.front());
}

void keep_new_file(NewFiles& set, NewFile file) {
  // The key is taken before the file is moved from. Its slot is right while the set still grows; a
  // full set replaces it below.
  NewFiles::Key key{file.uploaded, file.area_number, file.position, set.slots.size()};
  if (set.heap.size() < set.limit) {
    set.slots.push_back(std::move(file));
  } else {
    // pop_heap moves the oldest key to the back, where its slot is read before the key goes. With
    // limit 2 and uploads 100 and 200 in slots 0 and 1, a file of 300 takes slot 0.
    std::pop_heap(set.heap.begin(), set.heap.end(), key_newer);
    key.slot = set.heap.back().slot;
    set.heap.pop_back();
    set.slots[key.slot] = std::move(file);
  }
  set.heap.push_back(key);
  std::push_heap(set.heap.begin(), set.heap.end(), key_newer);
}

std::size_t keep_only_newest(std::vector<NewFile>& files, std::size_t limit) {
  const std::size_t found = files.size();
  const auto kept_end = files.begin() + static_cast<std::ptrdiff_t>(std::min(limit, found));
  std::partial_sort(files.begin(), kept_end, files.end(), newer_first);
  files.erase(kept_end, files.end());
  return found;
}

std::vector<NewFile> newest_first(NewFiles set) {
  std::sort(set.heap.begin(), set.heap.end(), key_newer);
  std::vector<NewFile> files;
  files.reserve(set.heap.size());
  // Each slot belongs to one key, so its file can be moved out.
  for (const NewFiles::Key& key : set.heap) files.push_back(std::move(set.slots[key.slot]));
  return files;
}
