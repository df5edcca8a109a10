/*
 * Finds host files and directories whose names on disk may differ in case from the path asked for,
 * keeping directory listings in memory. resolve_host_path cuts a path into directory and last
 * name, takes the directory from resolved_dirs or works it out with resolve_dir, then looks the
 * name up in that directory's listing. listing_of reads a listing on first use and drops the least
 * used ones beyond kMaxCachedDirs. Changes on disk are not noticed by themselves: a listing stays
 * as read until it is refreshed, dropped, or told of a new file by note_created.
 */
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

// FNV-1a of the name in upper case.
std::uint64_t folded_hash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    // Folding first puts README.TXT and Readme.txt on the same probe chain, which find_entry
    // depends on.
    hash ^= static_cast<unsigned char>(fold_ascii(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A slot holds the entry's index plus one, so that 0 can mean free. The mask works only for a
// power-of-two size, and the probing ends only because a free slot is left.
void index_entry(std::vector<std::uint32_t>& slots, const std::vector<CachedEntry>& entries, std::uint32_t index) {
  const std::size_t mask = slots.size() - 1;
  std::size_t slot = folded_hash(entries[index].name) & mask;
  while (slots[slot] != 0) slot = (slot + 1) & mask;
  slots[slot] = index + 1;
}

// Room for twice the entries, every entry placed again.
void index_entries(CachedDir& listing) {
  // At most half the slots are used: 8 entries fit in 16, 13 entries take 32.
  std::size_t size = 16;
  while (size < 2 * listing.entries.size()) size *= 2;
  listing.slots.assign(size, 0);
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    index_entry(listing.slots, listing.entries, static_cast<std::uint32_t>(i));
  }
}

// No sort and no second copy of the names: a data directory of 13,000
// board files is listed in little more than the kernel's time to read it.
void read_listing(const std::string& dir, CachedDir& listing) {
  // Cleared before the open, so a directory that cannot be read leaves an empty listing that the
  // next listing_of tries again. Pointers to the old entries are no longer valid.
  listing.listed = false;
  listing.entries.clear();
  listing.slots.clear();
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;  // not cached: the directory may appear later
  // Room for about as many entries as the directory's size holds (16
  // bytes and more each on ext4): the vector is not moved as it grows.
  struct stat info {};
  if (::fstat(::dirfd(stream), &info) == 0 && info.st_size > 0) {
    // The size is only a hint, so the reservation is capped at 131,072 entries; more still fit, at
    // the cost of moving the vector.
    listing.entries.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) / 16, std::size_t{1} << 17));
  }
  while (dirent* entry = ::readdir(stream)) {
    CachedEntry& cached = listing.entries.emplace_back();
    cached.name = entry->d_name;
    // The type describes the entry itself, so a symbolic link shows as a link, and some file
    // systems report it as unknown.
    cached.type = entry->d_type;
  }
  ::closedir(stream);
  index_entries(listing);
  listing.listed = true;
}

// Erasing a listing ends the life of its entries, so a CachedEntry pointer must not be kept across
// a listing_of call that may add a directory.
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
  // The root already ends in a slash: "/" and "a" give "/a", not "//a".
  if (dir != "/") path += dir;
  path += '/';
  path += name;
  return path;
}

// Gives the directory's spelling on disk. With only /srv/board/Files there, /srv/Board/FILES is
// tried whole, then /srv/Board, then /srv, which exists; the listings of /srv and /srv/board then
// supply the other two names.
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
  // With good at 0 this is "/", so the walk can always begin at the root.
  std::string dir = join_parts(names, good);
  bool all_found = true;
  for (std::size_t i = good; i < count; ++i) {
    // After the first name not found, the rest are kept as written and no further directory is
    // listed.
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

// An empty path gives the current directory with a closing slash, the form kept in cache.cwd. If
// the directory cannot be told, the path comes back unchanged.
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
  // Asked once and kept: a later change of the current directory is not seen until drop_all.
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
  // Valid only as long as the string passed to dir_key_and_name lives.
  std::string_view last;     // a view of the absolute path
  std::size_t name_count = 0;
  // How many leading names make up dir_key: all of them when the path names a directory, otherwise
  // one fewer.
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
    // Each name is held back in last and written only when another follows. "/a//b/./c" as a file
    // gives the key "/a/b", last "c" and counts of 3 and 2; as a directory, the key "/a/b/c" and 3
    // and 3.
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
  // For "/" and "/c" nothing was written, while join_parts spells the root "/"; the keys must
  // agree.
  if (parts.dir_count == 0) written = "/";
  return parts;
}

}  // namespace

ResolvedPath resolve_host_path(DirCache& cache, const std::string& host_path, bool refresh_on_miss) {
  const std::string absolute = absolute_host_path(cache, host_path);
  // An empty path or a closing slash means a directory; the result then has an empty name.
  const bool names_dir = host_path.empty() || host_path.back() == '/';
  const DirKeyAndName parts = dir_key_and_name(absolute, names_dir);

  ResolvedPath resolved;
  if (auto hit = cache.resolved_dirs.find(parts.dir_key); hit != cache.resolved_dirs.end()) {
    resolved.dir = hit->second;
  } else {
    resolved.dir = resolve_dir(cache, split_host_path(absolute).names, parts.dir_count);
  }
  if (names_dir || parts.name_count == 0) {
    // Asked of the disk, since a remembered directory may have gone meanwhile.
    resolved.found = is_directory(resolved.dir);
    return resolved;
  }
  const std::string name(parts.last);
  const CachedEntry* on_disk = find_entry(listing_of(cache, resolved.dir, false), name);
  // The file may have been made since the listing was read, so a miss can be checked against a
  // fresh one.
  if (on_disk == nullptr && refresh_on_miss) on_disk = find_entry(listing_of(cache, resolved.dir, true), name);
  resolved.found = on_disk != nullptr;
  // When not found, the name stays as asked, so full() still gives a usable path.
  resolved.name = on_disk ? on_disk->name : name;
  return resolved;
}

// Answers from memory alone and changes only the use counters. False means the cache cannot tell,
// not that the file is missing, and leaves resolved untouched.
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
  // Stamped before the eviction below, which picks the lowest stamp.
  listing.last_used.store(++cache.use_count, std::memory_order_relaxed);
  if (fresh || !listing.listed) read_listing(dir, listing);
  if (added) evict_least_used(cache);  // never the one just used
  return listing;
}

CachedEntry* find_entry(CachedDir& listing, const std::string& name) {
  return const_cast<CachedEntry*>(find_entry(std::as_const(listing), name));
}

const CachedEntry* find_entry(const CachedDir& listing, const std::string& name) {
  // Without slots the mask would wrap round and the probe read out of bounds.
  if (listing.slots.empty()) return nullptr;
  const std::size_t mask = listing.slots.size() - 1;
  const CachedEntry* first = nullptr;
  for (std::size_t slot = folded_hash(name) & mask; listing.slots[slot] != 0; slot = (slot + 1) & mask) {
    const CachedEntry& entry = listing.entries[listing.slots[slot] - 1];
    if (!equal_ignoring_ascii_case(entry.name, name)) continue;
    // An exact spelling wins; otherwise the whole chain is searched for the lowest name in byte
    // order, so the choice does not depend on the order of reading. With README and Readme on
    // disk, readme finds README.
    if (entry.name == name) return &entry;
    if (first == nullptr || entry.name < first->name) first = &entry;
  }
  return first;
}

// Looks only at what is already held: a directory not in the cache gives null and is not read.
CachedEntry* cached_entry(DirCache& cache, const std::string& dir, const std::string& name) {
  auto hit = cache.dirs.find(dir);
  return hit == cache.dirs.end() ? nullptr : find_entry(hit->second, name);
}

// Forgets the listing only; spellings in resolved_dirs stay.
void drop_dir(DirCache& cache, const std::string& dir) { cache.dirs.erase(dir); }

void note_created(DirCache& cache, const std::string& dir, const std::string& name) {
  auto hit = cache.dirs.find(dir);
  // A directory not yet listed needs no note, as its first reading will find the file.
  if (hit == cache.dirs.end() || !hit->second.listed || name.empty()) return;
  CachedDir& listing = hit->second;
  CachedEntry created;
  created.name = name;
  created.type = DT_REG;
  CachedEntry* same = find_entry(listing, name);
  // Only the exact spelling is replaced; a name differing in case is a separate file on the host
  // and gets its own entry.
  if (same != nullptr && same->name == name) {
    *same = std::move(created);  // made anew: a plain file, its time not known
    return;
  }
  listing.entries.push_back(std::move(created));
  // The ninth entry outgrows 16 slots (18 > 16), and all nine are placed again in 32. Below that,
  // only the new one is placed.
  if (2 * listing.entries.size() > listing.slots.size()) {
    index_entries(listing);
  } else {
    index_entry(listing.slots, listing.entries, static_cast<std::uint32_t>(listing.entries.size() - 1));
  }
}

void drop_all(DirCache& cache) {
  cache.dirs.clear();
  cache.resolved_dirs.clear();
  cache.cwd.clear();
}
