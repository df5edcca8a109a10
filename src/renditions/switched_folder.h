// A folder of export files switched in whole (the web site, the FILES.BBS
// lists): EXPORTDIR/NAME is a symbolic link to NAME.<stamp>/; a run builds
// its files in a new NAME.<stamp>/ beside it, points a new link at that and
// renames the link over NAME in one step, then removes the old folder. A
// reader (a web server) sees the old folder or the new one, never a mix,
// and a run that fails leaves the old one as it was. The folder being built
// is locked (FileSystem::lock_directory) until it is switched in, so a run
// that starts meanwhile knows it from one left by a run that crashed: each
// run removes those (NAME.<stamp> folders that NAME does not lead to and
// no run holds).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/shared_file.h"
#include "platform/platform.h"

struct SwitchedFolder {
  SwitchedFolder() = default;
  SwitchedFolder(const SwitchedFolder&) = delete;
  SwitchedFolder& operator=(const SwitchedFolder&) = delete;
  ~SwitchedFolder();  // abandons a folder that was not switched in

  Platform* platform = nullptr;
  std::string export_dir;  // ends with a separator
  std::string name;        // NAME: the link readers use
  std::string stamped;     // "NAME.20270102-184100": the folder being built
  std::string dir;         // export_dir + stamped + "\\"
  Handle file = kNoHandle; // the file being appended to
  Handle lock = kNoHandle; // held on dir while it is built
  std::string file_name;
  bool failed = false;
  std::string why;         // for a failed folder: what went wrong
};

// Removes the folders left by runs that crashed, then makes the new folder
// (named from the clock). False (and failed and why set) when it cannot be
// made.
bool begin_folder(Platform& platform, SwitchedFolder& folder, const std::string& export_dir,
                  const std::string& name);
// Writes a whole file into the folder (while another may be open for
// appending); one it has already is left as it is.
bool write_folder_file(SwitchedFolder& folder, std::string_view file_name, std::string_view bytes);
// A file written in parts: opened, appended to, closed (one at a time).
bool open_folder_file(SwitchedFolder& folder, std::string_view file_name);
bool append_folder_file(SwitchedFolder& folder, std::string_view bytes);
bool close_folder_file(SwitchedFolder& folder);
// Writes a whole file into the folder from any thread while it is built
// (the folder's own state is left alone). Empty when written; else what
// went wrong. A file the folder already has is left as it is (a directory
// listed in two sections gives the same pages twice).
std::string write_file_into(Platform& platform, const std::string& dir, std::string_view file_name,
                            std::string_view bytes);
// Marks the folder failed (the first reason is kept); false.
bool fail_folder(SwitchedFolder& folder, std::string why);
// Switches the folder in and removes the one it replaces. False when
// anything failed, before or here (why says what); the new folder is gone
// then and the old one still served. A real directory (not a link) at
// EXPORTDIR/NAME is never replaced.
bool switch_folder(SwitchedFolder& folder);
// Removes the new folder.
void abandon_folder(SwitchedFolder& folder);
// "NAME.19950307-113000" or "NAME.19950307-113000-2": a folder this program
// builds for the link NAME.
bool is_stamped_folder_name(std::string_view name, std::string_view folder_name);
