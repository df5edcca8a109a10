// Writes a complete WWIV board into a directory from a compact description:
// CONFIG.DAT, CONFIG.OVR with several instance records, DIRS.DAT,
// STATUS.DAT, DIRS.CNF, WWIV.INI, every NAME.DIR with its entries and
// NAME.EXT with extended descriptions, the files themselves in each
// directory's path, and today's sysop log. Tests, the demo board and the
// benchmarks all use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct BoardFilePlan {
  std::string name;                 // "FOO.ZIP"; aligned when written
  std::uint32_t num_bytes = 0;
  std::string description;
  std::string upload_date = "03/07/95";
  std::uint32_t upload_time = 0;
  std::uint16_t num_downloads = 0;
  std::string uploader = "THE SYSOP";
  std::string extended;             // empty: none (the has_description flag stays clear)
  int flags = -1;                   // -1: the board's description bit when `extended` is set, else 0
  bool on_disk = true;              // write the file itself into the directory's path
  std::int64_t disk_mtime = 0;      // 0: leave the time the file got
};

struct BoardDirPlan {
  std::string dir_name;
  std::string base_name;
  std::string path;                 // board path, ending with a backslash; empty: "FILES\\<BASE>\\"
  std::uint8_t dsl = 10;
  std::uint16_t mask = 0;
  std::vector<BoardFilePlan> files;
  bool write_dir_file = true;       // false: no NAME.DIR at all
  int header_count = -1;            // the count NAME.DIR's header claims; -1: the number of files
};

struct BoardConferencePlan {
  char letter = 'A';
  std::string name;
  std::vector<int> dirs;
};

// Which WWIV writes the board: 4.2x (a 5660-byte CONFIG.DAT, description
// bit 0x8000, NAME.DIR and NAME.EXT), or 4.30 (a 6228-byte CONFIG.DAT whose
// archiver slots are blank, ARCHIVER.DAT in the data directory, description
// bit 0x0800, NAME.dir and NAME.ext).
enum class BoardVersion { wwiv42, wwiv43 };

struct BoardPlan {
  BoardVersion version = BoardVersion::wwiv42;
  std::string system_name = "THE FILE CELLAR";
  std::string system_phone = "919-555-1212";
  std::string sysop_name = "THE SYSOP";
  std::string data_dir = "DATA\\";
  std::string log_dir = "LOGS\\";
  std::vector<std::string> temp_dirs = {"TEMP1\\", "TEMP2\\", "TEMP3\\"};  // one per instance
  std::string archiver_extension = "ZIP";
  std::string archiver_add = "zip -jq %1 %2";
  std::string archiver_extract = "unzip -joq %1 %2";
  std::uint16_t max_dirs = 64;
  std::uint16_t upload_count = 41;
  std::vector<BoardDirPlan> dirs;
  std::vector<BoardConferencePlan> conferences;  // none: no DIRS.CNF
  std::string ini_text;             // WWIV.INI as written ("\n" becomes CR LF)
  bool write_ini = true;
  bool write_log = true;            // today's sysop log
  std::int64_t log_day = 0;         // epoch within the log's day; 0: now
};

// The most entries a NAME.DIR header's count can hold (a signed 16-bit count).
inline constexpr std::size_t kMaxDirEntries = 32767;

// Writes the board under `root` (made when missing). A directory of more
// than kMaxDirEntries entries is refused before anything is written. Board paths are
// relative to root; a path with a drive letter ("C:\\BBS\\DATA\\") is
// written under root as if root were that drive (read it back with
// PALIX_DRIVES=C=<root>); a Linux absolute path is used as it stands.
// NAME.DIR files are dated `now`; NAME.EXT is written only for a directory
// with at least one extended text; the extended text goes in byte for byte.
// False on failure, with a reason in *error.
bool build_board(const std::filesystem::path& root, const BoardPlan& layout, std::string* error = nullptr);

// Raw record images, for tests that need a record without a whole board.
std::vector<std::uint8_t> build_config_dat(const BoardPlan& layout);
std::vector<std::uint8_t> build_config_ovr(const BoardPlan& layout);
std::vector<std::uint8_t> build_status_dat(const BoardPlan& layout);
std::vector<std::uint8_t> build_dirs_dat(const BoardPlan& layout);
std::vector<std::uint8_t> build_dir_file(const BoardDirPlan& dir, std::uint32_t header_time,
                                         std::uint16_t description_bit = 0x8000);
std::vector<std::uint8_t> build_archiver_dat(const BoardPlan& layout);  // 15 records of 336 bytes
std::vector<std::uint8_t> build_ext_file(const BoardDirPlan& dir);
std::string build_dirs_cnf(const BoardPlan& layout);

// The builder's own helpers, kept apart from the program's so that tests
// compare two independent writings of each format.
std::string builder_aligned_name(const std::string& name);    // "foo.zip" -> "FOO     .ZIP"
std::string builder_dir_path(const BoardDirPlan& dir);        // path, or "FILES\\<BASE>\\"
std::string builder_log_name(std::int64_t day);               // "YYMMDD.LOG" of a local day
// STATUS.DAT bytes other than the upload counter: a pattern, so tests can
// see that a writer kept them.
std::uint8_t status_filler_byte(std::size_t offset);

// A generated board for the demo and the benchmarks: `dirs` directories
// holding `files` entries in all, a third of them with extended descriptions.
BoardPlan generated_board(int dirs, long files, bool files_on_disk);
// The small board the README's demo runs on.
BoardPlan demo_board();
