#include "renditions/new_files.h"

#include <algorithm>
#include <tuple>

bool newer_first(const NewFile& a, const NewFile& b) {
  return std::tuple(b.uploaded, a.area_number, a.position) < std::tuple(a.uploaded, b.area_number, b.position);
}

std::int64_t new_files_cutoff(std::int64_t now, int new_days) {
  return now - std::int64_t{new_days > 0 ? new_days : 30} * 86400;
}

std::vector<NewFile> new_files_of(const RenditionArea& area, std::span<const RenditionFile> files,
                                  std::int64_t cutoff) {
  std::vector<NewFile> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const RenditionFile& file = files[i];
    const std::int64_t uploaded = upload_epoch(file.upload_date, file.upload_time);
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
    kept.position = i;
  }
  return out;
}

std::int64_t oldest_kept_upload(const NewFiles& set) {
  return set.kept.size() >= set.limit && !set.kept.empty() ? set.kept.front().uploaded : 0;
}

std::size_t keep_only_newest(std::vector<NewFile>& files, std::size_t limit) {
  const std::size_t found = files.size();
  if (found > limit) {
    std::nth_element(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(limit), files.end(), newer_first);
    files.resize(limit);
  }
  return found;
}

void keep_new_files(NewFiles& set, std::vector<NewFile> files, std::size_t found) {
  set.found += found;
  for (NewFile& file : files) {
    // The heap's top is the oldest kept (newer_first orders it last).
    if (set.kept.size() < set.limit) {
      set.kept.push_back(std::move(file));
      std::push_heap(set.kept.begin(), set.kept.end(), newer_first);
    } else if (!set.kept.empty() && newer_first(file, set.kept.front())) {
      std::pop_heap(set.kept.begin(), set.kept.end(), newer_first);
      set.kept.back() = std::move(file);
      std::push_heap(set.kept.begin(), set.kept.end(), newer_first);
    }
  }
}

std::vector<NewFile> newest_first(NewFiles set) {
  std::sort(set.kept.begin(), set.kept.end(), newer_first);
  return std::move(set.kept);
}
