#include "renditions/switched_folder.h"

#include "platform/file_error_text.h"
#include "renditions/rendition_text.h"

namespace {

// Names tried for a run's folder, NAME.<stamp> then NAME.<stamp>-2 and on,
// before the run gives up: others would have to hold all of them.
constexpr int kMostNamesTried = 100;

std::string stamp_of(std::int64_t now) {
  std::string text = rfc3339_utc(now);  // 1995-03-07T11:30:00Z
  std::string stamp;
  for (const char c : text) {
    if (c >= '0' && c <= '9') stamp += c;
    if (c == 'T') stamp += '-';
  }
  return stamp;  // 19950307-113000
}

// A link's target as a folder's name: the links are written "NAME.<stamp>/".
std::string folder_named_by(std::string target) {
  if (!target.empty() && target.back() == '/') target.pop_back();
  return target;
}

// The folder a link names, when it is one of ours: "NAME.<stamp>" beside it.
bool is_our_folder(const std::string& name, const std::string& link_target) {
  const std::string target = folder_named_by(link_target);
  return target.size() > name.size() + 1 && target.compare(0, name.size() + 1, name + ".") == 0 &&
         target.find_first_of("/\\") == std::string::npos && target.find("..") == std::string::npos;
}

// The folder the link NAME leads to now, as its target is written ("" when
// there is no link).
std::string served_folder(Platform& platform, const std::string& export_dir, const std::string& name) {
  std::string target;
  platform.files.read_link(export_dir + name, &target);
  return folder_named_by(target);
}

// A folder whose lock another run holds, or that another run removed once
// this one had it open: not this run's to touch.
bool held_or_gone(const FsOpenResult& locked) {
  return locked.fd < 0 && (locked.error == FsError::access_denied || locked.error == FsError::not_found);
}

void release_lock(SwitchedFolder& folder) {
  if (folder.lock >= 0) folder.platform->files.close(folder.lock);
  folder.lock = kNoHandle;
}

void remove_tree(Platform& platform, const std::string& dir) {
  platform.files.clear_directory(dir);
  platform.files.remove_directory(dir);
}

}  // namespace

SwitchedFolder::~SwitchedFolder() { abandon_folder(*this); }

bool fail_folder(SwitchedFolder& folder, std::string why) {
  if (!folder.failed) {
    folder.failed = true;
    folder.why = std::move(why);
  }
  return false;
}

bool is_stamped_folder_name(std::string_view name, std::string_view folder_name) {
  if (name.size() <= folder_name.size() + 1 || name.compare(0, folder_name.size(), folder_name) != 0 ||
      name[folder_name.size()] != '.') {
    return false;
  }
  const std::string_view stamp = name.substr(folder_name.size() + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (stamp.size() < 15 || !digits(stamp.substr(0, 8)) || stamp[8] != '-' || !digits(stamp.substr(9, 6))) return false;
  return stamp.size() == 15 || (stamp[15] == '-' && digits(stamp.substr(16)));
}

bool begin_folder(Platform& platform, SwitchedFolder& folder, const std::string& export_dir,
                  const std::string& name) {
  abandon_folder(folder);
  folder.platform = &platform;
  folder.export_dir = export_dir;
  folder.name = name;
  folder.failed = false;
  folder.why.clear();
  // A second run within the same second must not build in the folder that is served.
  const std::string served = served_folder(platform, export_dir, name);
  // Left by a run that crashed: neither served nor held by a run building
  // it. The link is read again for each: another node's run may switch its
  // folder in and let go of it while the sweep goes on.
  platform.files.remove_stale_directories(export_dir, [&](const std::string& found) {
    return is_stamped_folder_name(found, name) && found != served && found != served_folder(platform, export_dir, name);
  });
  // The folder is locked before anything in it is touched: one that another
  // run holds (a run on another node building in the same second, or a
  // sweep about to remove it) is left to it, and the next name taken. A
  // folder of that name left by a run that failed is ours to reuse.
  const std::string first_choice = name + "." + stamp_of(platform.clock.now());
  folder.stamped = first_choice;
  for (int again = 2; again <= kMostNamesTried; ++again) {
    if (folder.stamped != served) {
      folder.dir = export_dir + folder.stamped + "\\";
      if (!platform.files.make_directory(folder.dir)) break;
      const FsOpenResult locked = platform.files.lock_directory(folder.dir);
      if (!held_or_gone(locked)) {
        // Where the file system keeps no locks the folder is built unlocked.
        folder.lock = locked.fd;
        // A run switches its folder in before it lets go of it: read now,
        // the link tells whether this one has just been switched in.
        if (served_folder(platform, export_dir, name) == folder.stamped) {
          release_lock(folder);
        } else {
          if (!platform.files.clear_directory(folder.dir)) break;
          return true;
        }
      }
    }
    folder.stamped = first_choice + "-" + std::to_string(again);
  }
  const std::string reason = last_file_error_text();
  release_lock(folder);
  folder.platform = nullptr;
  return fail_folder(folder, "the folder " + export_dir + folder.stamped + "\\ could not be made: " + reason);
}

namespace {

// The folder is this run's own (made by begin_folder, locked, not yet
// served): nobody else opens its files.
FsOpenResult open_new_file(Platform& platform, const std::string& path) {
  FsOpenRequest request;
  request.access = FsAccess::write_only;
  request.fresh = true;
  request.in_own_folder = true;
  request.lock = FsLock::exclusive;
  return platform.files.open(path, request);
}

}  // namespace

std::string write_file_into(Platform& platform, const std::string& dir, std::string_view file_name,
                            std::string_view bytes) {
  const std::string path = dir + std::string(file_name);
  const FsOpenResult opened = open_new_file(platform, path);
  if (opened.fd < 0) {
    if (opened.error == FsError::not_regular) return {};  // written already
    return path + " could not be made: " + last_file_error_text();
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = platform.files.write(opened.fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      const std::string why = path + " could not be written: " + last_file_error_text();
      platform.files.close(opened.fd);
      return why;
    }
    done += static_cast<std::size_t>(n);
  }
  // The close is checked too: a file system may report a failed write only there.
  if (platform.files.close(opened.fd) != 0) return path + " could not be written: " + last_file_error_text();
  return {};
}

bool open_folder_file(SwitchedFolder& folder, std::string_view file_name) {
  if (folder.platform == nullptr || folder.failed) return false;
  close_folder_file(folder);
  folder.file_name = file_name;
  folder.file = open_new_file(*folder.platform, folder.dir + folder.file_name).fd;
  if (folder.file < 0) {
    return fail_folder(folder, folder.dir + folder.file_name + " could not be made: " + last_file_error_text());
  }
  return true;
}

bool append_folder_file(SwitchedFolder& folder, std::string_view bytes) {
  if (folder.failed || folder.file < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = write_handle(*folder.platform, folder.file, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return fail_folder(folder, folder.dir + folder.file_name + " could not be written: " + last_file_error_text());
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool close_folder_file(SwitchedFolder& folder) {
  if (folder.platform == nullptr || folder.file < 0) return !folder.failed;
  // The close is checked too: a file system may report a failed write only there.
  const bool closed = folder.platform->files.close(folder.file) == 0;
  folder.file = kNoHandle;
  if (!closed) {
    return fail_folder(folder, folder.dir + folder.file_name + " could not be written: " + last_file_error_text());
  }
  return !folder.failed;
}

bool write_folder_file(SwitchedFolder& folder, std::string_view file_name, std::string_view bytes) {
  if (folder.platform == nullptr || folder.failed) return false;
  // Its own handle: a file being appended to stays open meanwhile.
  std::string why = write_file_into(*folder.platform, folder.dir, file_name, bytes);
  return why.empty() || fail_folder(folder, std::move(why));
}

bool switch_folder(SwitchedFolder& folder) {
  if (folder.platform == nullptr) return false;
  Platform& platform = *folder.platform;
  close_folder_file(folder);
  if (folder.failed) {
    abandon_folder(folder);
    return false;
  }
  const std::string link = folder.export_dir + folder.name;
  // The new link's name is the folder's own: two nodes switching at once
  // each rename their own link over the old one.
  const std::string new_link = folder.export_dir + "." + folder.stamped + ".link";
  std::string previous;
  const bool had_link = platform.files.read_link(link, &previous);
  platform.files.remove(new_link);  // a link left by a run that failed
  if (!platform.files.make_link(new_link, folder.stamped + "/")) {
    fail_folder(folder, "the link " + new_link + " could not be made: " + last_file_error_text());
  } else if (!platform.files.replace_link(new_link, link)) {
    const std::string reason = last_file_error_text();
    platform.files.remove(new_link);
    fail_folder(folder, had_link || platform.files.read_link(link, &previous)
                            ? link + " could not be replaced: " + reason
                            : link + " is not a link to the folder this program keeps (a file or folder of that "
                                     "name is in the way; move it and run again)");
  }
  if (folder.failed) {
    abandon_folder(folder);
    return false;
  }
  if (had_link && is_our_folder(folder.name, previous)) {
    previous = folder_named_by(previous);
    // Removed only while this run holds it and it is not served: a run on
    // another node may already build in it again (the same second's name),
    // or have switched it in.
    // (Where the file system keeps no locks it goes unlocked, as it did.)
    if (previous != folder.stamped) {
      const std::string old_dir = folder.export_dir + previous + "\\";
      const FsOpenResult old_lock = platform.files.lock_directory(old_dir);
      if (!held_or_gone(old_lock) && served_folder(platform, folder.export_dir, folder.name) != previous) {
        remove_tree(platform, old_dir);
      }
      if (old_lock.fd >= 0) platform.files.close(old_lock.fd);
    }
  }
  release_lock(folder);
  folder.platform = nullptr;
  return true;
}

void abandon_folder(SwitchedFolder& folder) {
  if (folder.platform == nullptr) return;
  if (folder.file >= 0) folder.file = close_handle(*folder.platform, folder.file);
  remove_tree(*folder.platform, folder.dir);
  release_lock(folder);
  folder.platform = nullptr;
}
