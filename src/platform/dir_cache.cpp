#include "platform/dir_cache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/board_paths.h"
#include "platform/dos_wildcard.h"

namespace {

std::string upper_of(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = fold_ascii(c);
  return upper;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void read_listing(const std::string& dir, CachedDir& listing) {
  listing.listed = false;
  listing.entries.clear();
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;  // not cached: the directory may appear later
  while (dirent* entry = ::readdir(stream)) {
    CachedEntry cached;
    cached.name = entry->d_name;
    cached.folded = upper_of(cached.name);
    cached.type = entry->d_type;
    listing.entries.push_back(std::move(cached));
  }
  ::closedir(stream);
  std::sort(listing.entries.begin(), listing.entries.end(), [](const CachedEntry& a, const CachedEntry& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  listing.listed = true;
}

void evict_least_used(DirCache& cache) {
  while (cache.dirs.size() > kMaxCachedDirs) {
    auto oldest = std::min_element(cache.dirs.begin(), cache.dirs.end(), [](const auto& a, const auto& b) {
      return a.second.last_used < b.second.last_used;
    });
    cache.dirs.erase(oldest);
  }
}

std::string child_of(const std::string& dir, const std::string& name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  if (dir != "/") path += dir;
  path += '/';
  path += name;
  return path;
}

std::string resolve_dir(DirCache& cache, const std::vector<std::string>& names, std::size_t count) {
  const std::string written = join_parts(names, count);
  if (auto hit = cache.resolved_dirs.find(written); hit != cache.resolved_dirs.end()) return hit->second;
  if (is_directory(written)) {
    cache.resolved_dirs.emplace(written, written);
    return written;
  }
  // Start below the longest prefix that exists as written, so that only
  // the directories where the spelling differs are ever listed.
  std::size_t good = count;
  while (good > 0) {
    --good;
    if (is_directory(join_parts(names, good))) break;
  }
  std::string dir = join_parts(names, good);
  bool all_found = true;
  for (std::size_t i = good; i < count; ++i) {
    const CachedEntry* on_disk = all_found ? find_entry(listing_of(cache, dir, false), names[i]) : nullptr;
    if (on_disk == nullptr) all_found = false;
    dir = child_of(dir, on_disk ? on_disk->name : names[i]);
  }
  // Only a path found in full is remembered: a missing directory may be
  // made later, under any spelling.
  if (all_found) cache.resolved_dirs.emplace(written, dir);
  return dir;
}

}  // namespace

std::string ResolvedPath::full() const { return name.empty() ? dir : child_of(dir, name); }

std::string absolute_host_path(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return host_path;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  if (cwd.back() != '/') cwd += '/';
  return cwd + host_path;
}

std::string absolute_host_path(DirCache& cache, const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  if (cache.cwd.empty()) cache.cwd = absolute_host_path("");
  return cache.cwd + host_path;
}

ResolvedPath resolve_host_path(DirCache& cache, const std::string& host_path, bool refresh_on_miss) {
  const std::string absolute = absolute_host_path(cache, host_path);
  const bool names_dir = host_path.empty() || host_path.back() == '/';
  // The directory as join_parts writes it, and the last name, in one pass:
  // a directory resolved before is then found without taking the path
  // apart into names.
  std::string written;
  written.reserve(absolute.size() + 1);
  std::string_view last;
  std::size_t name_count = 0;
  for (std::size_t start = 0; start <= absolute.size();) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string_view name(absolute.data() + start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name_count > 0) {
      written += '/';
      written += last;
    }
    last = name;
    ++name_count;
  }
  std::size_t dir_count = name_count;
  if (names_dir && name_count > 0) {
    written += '/';
    written += last;
  } else if (name_count > 0) {
    --dir_count;
  }
  if (dir_count == 0) written = "/";

  ResolvedPath resolved;
  if (auto hit = cache.resolved_dirs.find(written); hit != cache.resolved_dirs.end()) {
    resolved.dir = hit->second;
  } else {
    resolved.dir = resolve_dir(cache, split_host_path(absolute).names, dir_count);
  }
  if (names_dir || name_count == 0) {
    resolved.found = is_directory(resolved.dir);
    return resolved;
  }
  const std::string name(last);
  const CachedEntry* on_disk = find_entry(listing_of(cache, resolved.dir, false), name);
  if (on_disk == nullptr && refresh_on_miss) on_disk = find_entry(listing_of(cache, resolved.dir, true), name);
  resolved.found = on_disk != nullptr;
  resolved.name = on_disk ? on_disk->name : name;
  return resolved;
}

CachedDir& listing_of(DirCache& cache, const std::string& dir, bool fresh) {
  auto [slot, added] = cache.dirs.try_emplace(dir);
  CachedDir& listing = slot->second;
  listing.last_used = ++cache.use_count;
  if (fresh || !listing.listed) read_listing(dir, listing);
  if (added) evict_least_used(cache);  // never the one just used
  return listing;
}

CachedEntry* find_entry(CachedDir& listing, const std::string& name) {
  const std::string folded = upper_of(name);
  auto first = std::lower_bound(listing.entries.begin(), listing.entries.end(), folded,
                                [](const CachedEntry& entry, const std::string& key) { return entry.folded < key; });
  for (auto it = first; it != listing.entries.end() && it->folded == folded; ++it) {
    if (it->name == name) return &*it;
  }
  return (first != listing.entries.end() && first->folded == folded) ? &*first : nullptr;
}

CachedEntry* cached_entry(DirCache& cache, const std::string& dir, const std::string& name) {
  auto hit = cache.dirs.find(dir);
  return hit == cache.dirs.end() ? nullptr : find_entry(hit->second, name);
}

void drop_dir(DirCache& cache, const std::string& dir) { cache.dirs.erase(dir); }

void note_created(DirCache& cache, const std::string& dir, const std::string& name) {
  auto hit = cache.dirs.find(dir);
  if (hit == cache.dirs.end() || !hit->second.listed || name.empty()) return;
  std::vector<CachedEntry>& entries = hit->second.entries;
  CachedEntry created;
  created.name = name;
  created.folded = upper_of(name);
  created.type = DT_REG;
  auto place = std::lower_bound(entries.begin(), entries.end(), created, [](const CachedEntry& a, const CachedEntry& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  if (place != entries.end() && place->name == name) {
    *place = std::move(created);  // made anew: a plain file, its time not known
  } else {
    entries.insert(place, std::move(created));
  }
}

void drop_all(DirCache& cache) {
  cache.dirs.clear();
  cache.resolved_dirs.clear();
  cache.cwd.clear();
}
