#include "platform/dir_cache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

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

// The first 16 bytes of a folded name as two numbers that order as the
// bytes do (a shorter name is padded with zero bytes, below any letter).
struct SortKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t index = 0;
};

SortKey sort_key_of(const std::string& folded, std::uint32_t index) {
  SortKey key;
  key.index = index;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint64_t byte = i < folded.size() ? static_cast<unsigned char>(folded[i]) : 0;
    if (i < 8) {
      key.high = key.high << 8 | byte;
    } else {
      key.low = key.low << 8 | byte;
    }
  }
  return key;
}

bool entry_before(const CachedEntry& a, const CachedEntry& b) {
  return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
}

// Sorted by their keys, the names compared only where the keys tie, and
// then moved into place once: a directory of thousands of board files
// sorts in a fraction of the time that sorting the entries themselves
// (two strings moved at every step) took.
void sort_entries(std::vector<CachedEntry>& entries) {
  std::vector<SortKey> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys.push_back(sort_key_of(entries[i].folded, static_cast<std::uint32_t>(i)));
  }
  std::sort(keys.begin(), keys.end(), [&entries](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return entry_before(entries[a.index], entries[b.index]);
  });
  // Each entry moved once into its place by following the cycles of the
  // order: a second vector of a data directory's 20,000 entries was 2 MB of
  // fresh memory, faulted in page by page.
  for (std::size_t place = 0; place < keys.size(); ++place) {
    if (keys[place].index == place) continue;
    CachedEntry moving = std::move(entries[place]);
    std::size_t at = place;
    while (keys[at].index != place) {
      const std::size_t from = keys[at].index;
      entries[at] = std::move(entries[from]);
      keys[at].index = static_cast<std::uint32_t>(at);
      at = from;
    }
    entries[at] = std::move(moving);
    keys[at].index = static_cast<std::uint32_t>(at);
  }
}

void read_listing(const std::string& dir, CachedDir& listing) {
  listing.listed = false;
  listing.entries.clear();
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;  // not cached: the directory may appear later
  // Room for about as many entries as the directory's size holds (16
  // bytes and more each on ext4): the vector is not moved as it grows.
  struct stat info {};
  if (::fstat(::dirfd(stream), &info) == 0 && info.st_size > 0) {
    listing.entries.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) / 16, std::size_t{1} << 17));
  }
  while (dirent* entry = ::readdir(stream)) {
    CachedEntry cached;
    cached.name = entry->d_name;
    cached.folded = upper_of(cached.name);
    cached.type = entry->d_type;
    listing.entries.push_back(std::move(cached));
  }
  ::closedir(stream);
  sort_entries(listing.entries);
  listing.listed = true;
}

void evict_least_used(DirCache& cache) {
  while (cache.dirs.size() > kMaxCachedDirs) {
    auto oldest = std::min_element(cache.dirs.begin(), cache.dirs.end(), [](const auto& a, const auto& b) {
      return a.second.last_used.load(std::memory_order_relaxed) < b.second.last_used.load(std::memory_order_relaxed);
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

namespace {

// An absolute host path taken apart in one pass: its directory as
// join_parts writes it (the key of resolved_dirs, so that a directory
// resolved before is found without splitting the path into names) and
// its last name.
struct DirKeyAndName {
  std::string dir_key;
  std::string_view last;     // a view of the absolute path
  std::size_t name_count = 0;
  std::size_t dir_count = 0;
};

DirKeyAndName dir_key_and_name(const std::string& absolute, bool names_dir) {
  DirKeyAndName parts;
  std::string& written = parts.dir_key;
  written.reserve(absolute.size() + 1);
  for (std::size_t start = 0; start <= absolute.size();) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string_view name(absolute.data() + start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (parts.name_count > 0) {
      written += '/';
      written += parts.last;
    }
    parts.last = name;
    ++parts.name_count;
  }
  parts.dir_count = parts.name_count;
  if (names_dir && parts.name_count > 0) {
    written += '/';
    written += parts.last;
  } else if (parts.name_count > 0) {
    --parts.dir_count;
  }
  if (parts.dir_count == 0) written = "/";
  return parts;
}

}  // namespace

ResolvedPath resolve_host_path(DirCache& cache, const std::string& host_path, bool refresh_on_miss) {
  const std::string absolute = absolute_host_path(cache, host_path);
  const bool names_dir = host_path.empty() || host_path.back() == '/';
  const DirKeyAndName parts = dir_key_and_name(absolute, names_dir);

  ResolvedPath resolved;
  if (auto hit = cache.resolved_dirs.find(parts.dir_key); hit != cache.resolved_dirs.end()) {
    resolved.dir = hit->second;
  } else {
    resolved.dir = resolve_dir(cache, split_host_path(absolute).names, parts.dir_count);
  }
  if (names_dir || parts.name_count == 0) {
    resolved.found = is_directory(resolved.dir);
    return resolved;
  }
  const std::string name(parts.last);
  const CachedEntry* on_disk = find_entry(listing_of(cache, resolved.dir, false), name);
  if (on_disk == nullptr && refresh_on_miss) on_disk = find_entry(listing_of(cache, resolved.dir, true), name);
  resolved.found = on_disk != nullptr;
  resolved.name = on_disk ? on_disk->name : name;
  return resolved;
}

bool resolve_cached_host_path(const DirCache& cache, const std::string& host_path, ResolvedPath& resolved) {
  if (host_path.empty() || host_path.back() == '/') return false;
  if (host_path[0] != '/' && cache.cwd.empty()) return false;
  const std::string absolute = host_path[0] == '/' ? host_path : cache.cwd + host_path;
  const DirKeyAndName parts = dir_key_and_name(absolute, false);
  if (parts.name_count == 0) return false;
  const auto dir = cache.resolved_dirs.find(parts.dir_key);
  if (dir == cache.resolved_dirs.end()) return false;
  const auto listing = cache.dirs.find(dir->second);
  if (listing == cache.dirs.end() || !listing->second.listed) return false;
  const std::string wanted(parts.last);
  const CachedEntry* on_disk = find_entry(listing->second, wanted);
  if (on_disk == nullptr) return false;
  listing->second.last_used.store(cache.use_count.fetch_add(1, std::memory_order_relaxed) + 1,
                                  std::memory_order_relaxed);
  resolved.dir = dir->second;
  resolved.name = on_disk->name;
  resolved.found = true;
  return true;
}

CachedDir& listing_of(DirCache& cache, const std::string& dir, bool fresh) {
  auto [slot, added] = cache.dirs.try_emplace(dir);
  CachedDir& listing = slot->second;
  listing.last_used.store(++cache.use_count, std::memory_order_relaxed);
  if (fresh || !listing.listed) read_listing(dir, listing);
  if (added) evict_least_used(cache);  // never the one just used
  return listing;
}

CachedEntry* find_entry(CachedDir& listing, const std::string& name) {
  return const_cast<CachedEntry*>(find_entry(std::as_const(listing), name));
}

const CachedEntry* find_entry(const CachedDir& listing, const std::string& name) {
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
  auto place = std::lower_bound(entries.begin(), entries.end(), created, entry_before);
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
