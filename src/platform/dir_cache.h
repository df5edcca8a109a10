// Case-insensitive lookup of host paths, as DOS names matched: a name that
// does not exist as written is looked for in its directory ignoring ASCII
// case. Directory listings are read once and cached, so a board of many
// thousand files costs one directory read per directory, not one per file.
// The most recently used listings are kept (a bounded number, so that a
// board of a million files does not hold them all); the program walks its
// directories one after the other, so each is still read once.
//
// The cache belongs to one FileSystem, which uses it under its mutex (the
// cache itself takes no lock), and is dropped for a directory when
// the program creates or deletes a file there (and wholly on change_dir,
// the only way the program changes its current directory).
// A file that another program creates in a directory already listed is
// still found when it is spelled as on disk (the name is then used as
// written); under another spelling it is found only after the listing is
// read again: a directory search (find_files) always reads it afresh, and a
// creating open reads it again before it makes a new name.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include <vector>

struct CachedEntry {
  std::string name;        // as on disk
  unsigned char type = 0;  // DT_* of readdir; DT_UNKNOWN when the file system gives none
  bool mtime_known = false;
  std::int64_t mtime = 0;  // last-write time, from one stat
};

struct CachedDir {
  bool listed = false;
  std::vector<CachedEntry> entries;  // in the order the directory gave them
  // The entries by their names' upper-case hash, open addressing: an
  // entry's index + 1, 0 for an empty slot; a power of two, at most half full.
  std::vector<std::uint32_t> slots;
  // Bumped by lookups that share the cache with other threads, too.
  mutable std::atomic<std::uint64_t> last_used{0};
};

struct DirCache {
  std::unordered_map<std::string, CachedDir> dirs;             // absolute host directory -> listing
  std::unordered_map<std::string, std::string> resolved_dirs;  // absolute directory as written -> as on disk
  mutable std::atomic<std::uint64_t> use_count{0};
  // The current directory that relative paths are taken from, with a
  // trailing '/': read from the process on first use and again after
  // drop_all, which a change of directory calls. Empty until read.
  std::string cwd;
};

inline constexpr std::size_t kMaxCachedDirs = 32;

// A host path after the lookup: directory and last name, as on disk where found.
struct ResolvedPath {
  std::string dir;     // absolute, no trailing '/' (the root is "/")
  std::string name;    // last name; empty when the path ends in '/'
  bool found = false;  // the last name is in the directory's listing
  std::string full() const;
};

// The absolute form of a host path (relative ones are taken from the
// current directory).
std::string absolute_host_path(const std::string& host_path);
// The same from the cache's current directory, without asking the process.
std::string absolute_host_path(DirCache& cache, const std::string& host_path);

// Looks the path up. With refresh_on_miss, a last name that the cached
// listing does not hold is looked for once more in a fresh listing.
ResolvedPath resolve_host_path(DirCache& cache, const std::string& host_path, bool refresh_on_miss);

// The same lookup when everything it needs is cached (the current
// directory, the directory's spelling and listing, and the name in it):
// it changes nothing but the listing's use mark, so threads that share the
// cache for reading may run it together. False when the cache would have
// to change; resolve_host_path is then the way.
bool resolve_cached_host_path(const DirCache& cache, const std::string& host_path, ResolvedPath& resolved);

// The listing of an absolute directory; read now when not cached or when
// fresh is set. The reference holds until the next call into the cache.
CachedDir& listing_of(DirCache& cache, const std::string& dir, bool fresh);
// The entry spelled exactly so, else of those that equal it ignoring case
// the first in byte order (the same whatever order the directory gave).
CachedEntry* find_entry(CachedDir& listing, const std::string& name);
const CachedEntry* find_entry(const CachedDir& listing, const std::string& name);
// The cached entry of dir/name when that listing is cached; no disk access.
CachedEntry* cached_entry(DirCache& cache, const std::string& dir, const std::string& name);

void drop_dir(DirCache& cache, const std::string& dir);
// A plain file the program has just made as dir/name: put into the cached
// listing (when there is one), so that making many
// files in one directory does not read the directory again for each.
void note_created(DirCache& cache, const std::string& dir, const std::string& name);
void drop_all(DirCache& cache);
