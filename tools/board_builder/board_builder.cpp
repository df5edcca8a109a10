// build_board: lays the record images and the files they describe out on
// disk under a root directory, as a board copied from DOS would have them.
#include "board_builder/board_builder.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/clock.h"

namespace fs = std::filesystem;

namespace {

// Board paths: backslashes become slashes; a drive letter stands for root
// (run with PALIX_DRIVES=C=<root> to read such a board); a relative path is
// relative to root; a Linux absolute path is used as it is.
fs::path host_path(const fs::path& root, const std::string& board_path) {
  // Worked through: "C:\BBS\DATA\" loses "C:", turns into "/BBS/DATA/", then loses its leading
  // slash and ends as root/BBS/DATA/. "DATA\" simply becomes root/DATA/.
  std::string path = board_path;
  bool drive = path.size() >= 2 && path[1] == ':';
  if (drive) path = path.substr(2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty()) return root;
  if (path[0] == '/' && !drive) return fs::path(path);
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  // Joining a path to an absolute right-hand side would discard root, so the leading slashes must
  // be gone by now.
  return root / path;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Returns false so that a caller can record the reason and give up in one statement; a null error
// just drops the reason.
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// An existing directory is no failure. The error code decides, because create_directories also
// returns false when there was nothing to create.
bool make_dirs(const fs::path& dir, std::string* error) {
  std::error_code code;
  fs::create_directories(dir, code);
  if (code) return fail(error, "cannot make " + dir.string() + ": " + code.message());
  return true;
}

bool write_file(const fs::path& file, const void* data, std::size_t size, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Buffered bytes may reach the disk only at close, so the stream is closed before the last
  // check; otherwise a full disk could go unnoticed.
  if (out) out.close();
  if (!out) return fail(error, "cannot write " + file.string());
  return true;
}

bool write_file(const fs::path& file, const std::vector<std::uint8_t>& bytes, std::string* error) {
  return write_file(file, bytes.data(), bytes.size(), error);
}

bool write_file(const fs::path& file, const std::string& text, std::string* error) {
  return write_file(file, text.data(), text.size(), error);
}

// A line end that already has its CR is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n" and
// converting twice changes nothing.
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// UPLDDIR takes the second directory, the first when there is just one, and the name SYSOP when
// the plan has none.
std::string default_ini(const BoardPlan& layout) {
  const std::string upload = layout.dirs.size() > 1 ? layout.dirs[1].base_name : layout.dirs.empty() ? "SYSOP" : layout.dirs[0].base_name;
  return "[WWIV]\n"
         "SYSTEMNAME=" + layout.system_name + "\n"
         "\n"
         "[PALIX-1]\n"
         "FILENAME=ALLFILES\n"
         "ARCNAME=ALLFILES\n"
         "UPLDDIR=" + upload + "\n"
         "EXTENDED=2\n"
         "TOPTEN=Y\n"
         "DOSDATE=N\n"
         "INCLUDESYS=N\n"
         "DSL=255\n"
         "CONFS=*\n";
}

// Small files get their real size; large ones a stand-in, so a board of
// many megabytes costs little disk.
bool write_board_file(const fs::path& dir, const BoardFilePlan& file, std::string* error) {
  const fs::path where = dir / file.name;
  // 65535 bytes are written in full; 65536 and more shrink to 64. The NAME.DIR entry still carries
  // num_bytes, so the size on disk and the listed size differ for large files.
  const std::size_t size = file.num_bytes < 65536 ? file.num_bytes : 64;
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('A' + i % 26);
  if (!write_file(where, content, error)) return false;
  // The date is set once the file is closed, since writing would move it again. disk_mtime counts
  // seconds from the Unix epoch and has to be converted, as the file clock may start elsewhere.
  if (file.disk_mtime != 0) {
    std::error_code code;
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds{std::chrono::seconds{file.disk_mtime}});
    fs::last_write_time(where, when, code);
    if (code) return fail(error, "cannot date " + where.string() + ": " + code.message());
  }
  return true;
}

}  // namespace

// Takes epoch seconds, not a day number: 794575800 gives "950307.LOG" where the local date is
// March 7, 1995.
std::string builder_log_name(std::int64_t day) {
  const LocalTime t = local_time_of(day);
  char name[32];
  std::snprintf(name, sizeof name, "%02d%02d%02d.LOG", t.year % 100, t.month, t.day);
  return name;
}

// Stops at the first failure and leaves on disk whatever was written before it. Each directory is
// made before the files that go into it.
bool build_board(const fs::path& root, const BoardPlan& layout, std::string* error) {
  // The board reads a NAME.DIR header's count as a signed 16-bit number: a
  // directory of more entries would be written with a count that lies.
  for (const BoardDirPlan& dir : layout.dirs) {
    if (dir.files.size() > kMaxDirEntries) {
      return fail(error, "directory " + dir.base_name + " has " + std::to_string(dir.files.size()) +
                             " entries; a NAME.DIR header counts at most " + std::to_string(kMaxDirEntries));
    }
  }

  if (!make_dirs(root, error)) return false;
  if (!write_file(root / "CONFIG.DAT", build_config_dat(layout), error)) return false;
  if (!write_file(root / "CONFIG.OVR", build_config_ovr(layout), error)) return false;
  for (const std::string& temp : layout.temp_dirs) {
    if (!make_dirs(host_path(root, temp), error)) return false;
  }

  const fs::path data = host_path(root, layout.data_dir);
  if (!make_dirs(data, error)) return false;
  if (!write_file(data / "STATUS.DAT", build_status_dat(layout), error)) return false;
  if (!write_file(data / "DIRS.DAT", build_dirs_dat(layout), error)) return false;
  if (!layout.conferences.empty() && !write_file(data / "DIRS.CNF", build_dirs_cnf(layout), error)) return false;

  // One reading of the clock dates every NAME.DIR header, and also names the log when log_day is
  // 0.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  const bool wwiv43 = layout.version == BoardVersion::wwiv43;
  if (wwiv43 && !write_file(data / "ARCHIVER.DAT", build_archiver_dat(layout), error)) return false;
  for (const BoardDirPlan& dir : layout.dirs) {
    // Case matters in Linux file names: base name "Utils" gives UTILS.DIR on a 4.2x board and
    // UTILS.dir on a 4.30 one.
    const std::string base = upper(dir.base_name);
    const std::vector<std::uint8_t> list =
        build_dir_file(dir, static_cast<std::uint32_t>(now), wwiv43 ? 0x0800 : 0x8000);
    // Without write_dir_file just the list is left out; the extended texts and the files
    // themselves are still written.
    if (dir.write_dir_file && !write_file(data / (base + (wwiv43 ? ".dir" : ".DIR")), list, error)) return false;
    const std::vector<std::uint8_t> ext = build_ext_file(dir);
    if (!ext.empty() && !write_file(data / (base + (wwiv43 ? ".ext" : ".EXT")), ext, error)) return false;

    // The same builder_dir_path goes into DIRS.DAT, so the files land where the directory's record
    // points.
    const fs::path files = host_path(root, builder_dir_path(dir));
    if (!make_dirs(files, error)) return false;
    for (const BoardFilePlan& file : dir.files) {
      // An empty name would make the target the directory itself, so such an entry exists in the
      // list alone.
      if (file.on_disk && !file.name.empty() && !write_board_file(files, file, error)) return false;
    }
  }

  if (layout.write_ini) {
    // An empty ini_text means the default text, not an empty file; clear write_ini to get a board
    // without WWIV.INI.
    const std::string ini = layout.ini_text.empty() ? default_ini(layout) : layout.ini_text;
    if (!write_file(root / "WWIV.INI", crlf(ini), error)) return false;
  }
  if (layout.write_log) {
    const fs::path logs = host_path(root, layout.log_dir);
    if (!make_dirs(logs, error)) return false;
    // The closing 0x1A is Ctrl-Z, the DOS end-of-file mark for text.
    const std::string log = "Board built for a PALIX test\r\n\x1a";
    if (!write_file(logs / builder_log_name(layout.log_day != 0 ? layout.log_day : now), log, error)) return false;
  }
  return true;
}
