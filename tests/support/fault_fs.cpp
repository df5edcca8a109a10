/*
 * Replaces the platform's file and child-runner hooks with wrappers that put disk-changing calls
 * to count_call, which decides whether a call reaches the saved original, fails, or is cut off by
 * a crash. The wrappers share one FaultFs, so a single count runs across files, directories and
 * child programs. A successful sync stores a file's bytes by inode, a successful directory sync
 * stores its names, and drop_unsynced rebuilds the tree from those two maps. Lay out the starting
 * tree before installing, since whatever is there then counts as already durable.
 */
#include "support/fault_fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes are kept by inode so that they follow a file through a rename: what was synced under a
// temporary name is still found under the final one. Zero stands for a missing path or anything
// but a regular file, and lstat keeps a link from passing for its target.
std::uint64_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

// Asks the kernel for the name the descriptor has now, which after a rename is the new one. A
// failed lookup gives an empty path, not an exception.
fs::path path_of_fd(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

bool under(const fs::path& root, const fs::path& path) {
  const std::string r = root.string();
  return path.string().compare(0, r.size(), r) == 0;
}

std::vector<fs::path> regular_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error_code forms a missing or unreadable root ends the loop instead of throwing, so
  // such a tree yields an empty list.
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // is_regular_file follows links, so links have to be ruled out first.
    if (it->is_symlink() || !it->is_regular_file()) continue;
    files.push_back(it->path());
  }
  return files;
}

// The host directory a board path names, through the platform's own translation.
fs::path host_dir(FileSystem& files, const std::string& board_dir) {
  std::string host;
  std::string error;
  std::string dir = board_dir;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  // The empty path returned here fails the under() test, so sync_directory records nothing for a
  // directory that cannot be translated.
  if (!files.translate(dir, &host, &error)) return {};
  return fs::absolute(host).lexically_normal();
}

// One changing call: whether it may go ahead.
enum class Verdict { go, fail, crash };

// With fail_at 3, calls 1 and 2 go ahead and call 3 meets the fault. Under eio call 4 goes ahead
// again; under enospc a later write fails but a remove goes ahead, though call 3 itself fails
// whichever kind it is. With fail_at 0 nothing matches, as the count is already 1 at the
// comparison, so such a run yields the number of calls to sweep.
Verdict count_call(FaultFs& faults, bool needs_room, std::string what) {
  // Tested before counting, so after a crash calls and trace end at the call that crashed.
  if (faults.dead) return Verdict::fail;
  ++faults.calls;
  faults.trace.push_back(std::move(what));
  if (faults.kind == FaultKind::enospc && faults.fired) return needs_room ? Verdict::fail : Verdict::go;
  if (faults.calls != faults.fail_at) return Verdict::go;
  faults.fired = true;
  switch (faults.kind) {
    case FaultKind::enospc:
    case FaultKind::eio: return Verdict::fail;
    case FaultKind::kill:
    // Crash is returned once, for the call it interrupts; later calls get a plain fail from the
    // check at the top, so just one write can be left half done.
    case FaultKind::power: faults.dead = true; return Verdict::crash;
    case FaultKind::none: break;
  }
  return Verdict::go;
}

}  // namespace

std::shared_ptr<FaultFs> install_fault_fs(Platform& platform, const fs::path& root, FaultKind kind, int fail_at) {
  auto faults = std::make_shared<FaultFs>();
  faults->kind = kind;
  faults->fail_at = fail_at;
  faults->root = fs::absolute(root).lexically_normal();
  for (const fs::path& file : regular_files(faults->root)) {
    const std::uint64_t inode = inode_of(file);
    faults->durable_names[file.string()] = inode;
    faults->synced_bytes[inode] = file_bytes(file);
  }

  FileSystem& files = platform.files;
  // Copied before any hook is replaced; the wrappers call this copy, and going through files
  // instead would make them call themselves.
  FileSystem inner = files;
  auto shared = faults;
  files.open = [shared, inner](const std::string& path, const FsOpenRequest& request) -> FsOpenResult {
    if (shared->dead) return {-1, FsError::other};
    // An open that can neither make nor empty a file is not counted, which is why the dead flag
    // needs its own test above.
    if (request.create || request.truncate || request.fresh) {
      if (count_call(*shared, true, "open " + path) != Verdict::go) return {-1, FsError::other};
    }
    return inner.open(path, request);
  };
  files.read = [shared, inner](int fd, void* buffer, std::size_t count) -> long {
    return shared->dead ? -1 : inner.read(fd, buffer, count);
  };
  // Gathered writes go through write piece by piece, so each is counted.
  files.write_pieces = nullptr;
  files.write = [shared, inner](int fd, const void* buffer, std::size_t count) -> long {
    switch (count_call(*shared, true, "write " + path_of_fd(fd).filename().string())) {
      case Verdict::go: return inner.write(fd, buffer, count);
      case Verdict::fail: return -1;
      case Verdict::crash:
        // Killed in the middle of the write: the first half reached the file.
        if (count > 1) inner.write(fd, buffer, count / 2);
        // A 9-byte write cut off here leaves 4 bytes in the file and a 1-byte write leaves none;
        // the caller sees -1 either way.
        return -1;
    }
    return -1;
  };
  files.truncate = [shared, inner](int fd, std::int64_t length) {
    // The && keeps the original from being called unless the verdict is go; the one-line wrappers
    // below rely on the same short circuit.
    return count_call(*shared, false, "truncate " + path_of_fd(fd).filename().string()) == Verdict::go && inner.truncate(fd, length);
  };
  files.reserve = [shared, inner](int fd, std::int64_t offset, std::int64_t length) {
    return count_call(*shared, true, "reserve " + path_of_fd(fd).filename().string()) == Verdict::go && inner.reserve(fd, offset, length);
  };
  files.sync = [shared, inner](int fd) {
    if (count_call(*shared, false, "sync " + path_of_fd(fd).filename().string()) != Verdict::go || !inner.sync(fd)) return false;
    const fs::path path = path_of_fd(fd);
    // Reads the whole file back by name, and only after the real sync succeeded, so a failed sync
    // leaves the previous durable bytes in place.
    if (under(shared->root, path)) shared->synced_bytes[inode_of(path)] = file_bytes(path);
    return true;
  };
  // Mutable because host_dir takes a non-const FileSystem, and a captured copy is const otherwise.
  files.sync_directory = [shared, inner, files_copy = inner](const std::string& dir) mutable {
    if (count_call(*shared, false, "sync_directory " + dir) != Verdict::go || !inner.sync_directory(dir)) return false;
    const fs::path host = host_dir(files_copy, dir);
    if (!under(shared->root, host)) return true;
    // The names in this directory are on the disk now, as they are.
    for (auto it = shared->durable_names.begin(); it != shared->durable_names.end();) {
      // Old names go first, so a file removed or renamed away since the last sync is forgotten.
      // Only direct children are touched; names in subdirectories wait for their own sync.
      if (fs::path(it->first).parent_path() == host) it = shared->durable_names.erase(it);
      else ++it;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(host, error)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      shared->durable_names[entry.path().string()] = inode_of(entry.path());
    }
    return true;
  };
  // Removal needs no room, so cleanup still works after enospc has fired, while renames and new
  // directories are refused.
  files.remove = [shared, inner](const std::string& path) {
    return count_call(*shared, false, "remove " + path) == Verdict::go && inner.remove(path);
  };
  files.rename = [shared, inner](const std::string& from, const std::string& to) {
    return count_call(*shared, true, "rename " + from + " " + to) == Verdict::go && inner.rename(from, to);
  };
  files.rename_exact = [shared, inner](const std::string& from, const std::string& to) {
    return count_call(*shared, true, "rename " + from + " " + to) == Verdict::go && inner.rename_exact(from, to);
  };
  files.make_directory = [shared, inner](const std::string& dir) {
    return count_call(*shared, true, "make_directory " + dir) == Verdict::go && inner.make_directory(dir);
  };
  files.clear_directory = [shared, inner](const std::string& dir) {
    return count_call(*shared, false, "clear_directory " + dir) == Verdict::go && inner.clear_directory(dir);
  };
  files.remove_directory = [shared, inner](const std::string& dir) {
    return count_call(*shared, false, "remove_directory " + dir) == Verdict::go && inner.remove_directory(dir);
  };
  files.make_work_directory = [shared, inner](const std::string& dir, const std::string& prefix,
                                              std::string* made) -> FsOpenResult {
    if (count_call(*shared, true, "make_work_directory " + dir) != Verdict::go) return {-1, FsError::other};
    return inner.make_work_directory(dir, prefix, made);
  };
  files.remove_stale_directories = [shared, inner](const std::string& dir,
                                                   const std::function<bool(const std::string&)>& stale) {
    // There is no result to return, so a refused call simply removes nothing.
    if (count_call(*shared, false, "remove_stale " + dir) == Verdict::go) inner.remove_stale_directories(dir, stale);
  };
  files.lock_directory = [shared, inner](const std::string& dir) -> FsOpenResult {
    if (shared->dead) return {-1, FsError::other};
    return inner.lock_directory(dir);
  };

  ChildRunner& children = platform.children;
  auto run = children.run;
  children.run = [shared, run](const ChildRequest& request) {
    // A run counts as one call and is refused before the program starts. The caller gets
    // not_started with the same error text under every fault kind.
    if (count_call(*shared, true, "run " + (request.argv.empty() ? std::string() : request.argv[0])) != Verdict::go) {
      ChildResult result;
      result.outcome = ChildOutcome::not_started;
      result.error = "no room";
      return result;
    }
    return run(request);
  };
  auto interrupted = platform.interrupted;
  // The platform may have had no interrupted hook, so the saved one is tested before it is called.
  platform.interrupted = [shared, interrupted] { return shared->dead || (interrupted && interrupted()); };
  return faults;
}

// Walks the names in the tree together with the durable ones, so lost files come back as well as
// unsynced ones going. If T was synced and renamed over F without a directory sync, F still maps
// to its old inode and gets its old bytes, and T is removed unless an earlier directory sync
// recorded it.
void drop_unsynced(FaultFs& faults) {
  std::set<std::string> paths;
  for (const fs::path& file : regular_files(faults.root)) paths.insert(file.string());
  for (const auto& [name, inode] : faults.durable_names) paths.insert(name);
  for (const std::string& path : paths) {
    std::error_code error;
    const auto durable = faults.durable_names.find(path);
    if (durable == faults.durable_names.end()) {
      fs::remove(path, error);
      continue;
    }
    const auto bytes = faults.synced_bytes.find(durable->second);
    // A file whose name reached the disk but whose bytes never did is empty.
    const std::string content = bytes == faults.synced_bytes.end() ? std::string() : bytes->second;
    // The parent may have been removed after its names were recorded.
    fs::create_directories(fs::path(path).parent_path(), error);
    // Removing first gives the rebuilt file its own inode; writing in place would also change any
    // hard link to the present one.
    fs::remove(path, error);
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}
