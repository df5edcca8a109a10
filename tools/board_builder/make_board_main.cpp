// make-board: writes the demo board or a generated board of a given size
// into a directory, for trying PALIX out and for the benchmarks, and shows
// one entry of a NAME.DIR for the demo.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/file_list.h"
#include "board/record_io.h"
#include "board_builder/board_builder.h"

namespace {

const char kUsage[] =
    "usage: make-board demo DIR [--wwiv43]\n"
    "       make-board generate DIR [--dirs N] [--files M] [--no-disk] [--publish] [--nodes K]\n"
    "       make-board entry NAME.DIR FILE.EXT\n"
    "       make-board --help\n";

const char kHelp[] =
    "\n"
    "Writes a complete WWIV board into DIR (created when missing; the board's\n"
    "files already in it are overwritten), for trying PALIX out, for the tests\n"
    "and for the benchmarks. Run palix from DIR afterwards.\n"
    "\n"
    "demo DIR          the small board of the README: six directories (one on a\n"
    "                  CD-ROM) in two conferences, sections [PALIX-1] (all\n"
    "                  directories) and [PALIX-2] (one conference after the\n"
    "                  other) in WWIV.INI, zip and unzip as the first archiver,\n"
    "                  today's sysop log started.\n"
    "  --wwiv43        write it as a WWIV 4.30 board writes it (a 6228-byte\n"
    "                  CONFIG.DAT, ARCHIVER.DAT, descriptions flagged 0x0800).\n"
    "\n"
    "generate DIR      a board of any size for the benchmarks: directory 0 is the\n"
    "                  sysop's, directory 1 (UPLOADS) receives the list archive,\n"
    "                  the files are spread over directories 1 to N-1, a third of\n"
    "                  them with extended descriptions; [PALIX-1] lists them all.\n"
    "  --dirs N        file directories, 1 to 65535, the sysop's included (10)\n"
    "  --files M       file entries in all (100); a directory holds at most 32767\n"
    "  --no-disk       write the entries only, not the files they name, so a large\n"
    "                  board takes little room (a DOSDATE listing then shows the\n"
    "                  upload dates, and the web page links no file)\n"
    "  --publish       a normal upload directory; without it the upload directory\n"
    "                  is flagged as a CD-ROM, so a run only writes the listing\n"
    "                  and starts no archiver\n"
    "  --nodes K       K instances (1 to 255) in CONFIG.OVR, each with its own\n"
    "                  temporary directory TEMP1 to TEMPK (3)\n"
    "\n"
    "entry NAME.DIR FILE.EXT\n"
    "                  prints the first entry of that name in a NAME.DIR (record,\n"
    "                  size, date, uploader, description) and its extended\n"
    "                  description from the NAME.EXT beside it, in the board's own\n"
    "                  code page.\n"
    "\n"
    "--help, -h        this text.\n"
    "\n"
    "Exit status: 0 when the board was written or the entry found, 1 otherwise.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs(kHelp, stdout);
  return 0;
}

// A file that cannot be opened reads as empty, so show_entry answers "no entry" for a missing
// NAME.DIR.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Prints the first entry named `name` of a NAME.DIR, and its text from the
// NAME.EXT beside it, in the board's own code page.
int show_entry(const std::string& dir_path, const std::string& name) {
  const std::string dir = file_bytes(dir_path);
  // Stored names are padded, so the argument is brought to the same form: "foo.zip" becomes "FOO
  // .ZIP" and can be compared directly.
  const std::string aligned = builder_aligned_name(name);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(dir.data());
  // Records are 144 bytes and record 0 is the header; a file too short to hold it counts as having
  // no entries.
  const std::size_t count = dir.size() >= 144 ? header_entry_count(bytes) : 0;
  // Bounded by the header's count and by the bytes really there, since a header may claim more
  // than the file holds. In a 432-byte file k = 2 still fits (3 * 144 = 432), and k = 3 stops the
  // loop even if the header says 5.
  for (std::size_t k = 1; k <= count && (k + 1) * 144 <= dir.size(); ++k) {
    const FileEntry entry = decode_file_entry(bytes + 144 * k);
    if (entry.file_name != aligned) continue;
    std::printf("record %zu of %zu in %s\n", k, count, dir_path.c_str());
    std::printf("  name         %s\n  size         %u bytes\n  date         %s\n", entry.file_name.c_str(),
                entry.num_bytes, entry.upload_date.c_str());
    std::printf("  uploader     %s\n  description  %s\n", entry.uploader.c_str(), entry.description.c_str());
    // A 4.3x or 5.x area (NAME.dir) flags its descriptions with 0x0800 and keeps them in NAME.ext.
    const bool later = dir_path.size() >= 4 && dir_path.compare(dir_path.size() - 4, 4, ".dir") == 0;
    // An entry without the description bit is complete as printed, so NAME.EXT is not opened.
    if (!entry.has_description(later ? 0x0800 : 0x8000)) return 0;
    // Swaps the last four characters, keeping the case of the suffix: UPLOADS.DIR leads to
    // UPLOADS.EXT and uploads.dir to uploads.ext.
    std::string ext_path = dir_path.substr(0, dir_path.size() >= 4 ? dir_path.size() - 4 : 0) + (later ? ".ext" : ".EXT");
    const std::string ext = file_bytes(ext_path);
    // Each record is a 15-byte head, with the name in bytes 0 to 12 and a little-endian text
    // length in bytes 13 and 14, followed by the text. A length of 100 puts the next head 115
    // bytes on, and even a length of 0 advances by 15, so the loop ends.
    for (std::size_t at = 0; at + 15 <= ext.size();) {
      const auto* head = reinterpret_cast<const std::uint8_t*>(ext.data() + at);
      const std::size_t length = read_u16le(head + 13);
      if (read_text_field(head, 13) == aligned) {
        // substr stops at the end of the data, so a text cut short in the file prints as far as it
        // goes.
        std::printf("  extended description:\n%s\n", ext.substr(at + 15, length).c_str());
        return 0;
      }
      at += 15 + length;
    }
    // The entry itself was found, so a flagged description with no matching text still counts as
    // success.
    return 0;
  }
  std::fprintf(stderr, "make-board: no entry %s in %s\n", aligned.c_str(), dir_path.c_str());
  return 1;
}

// The whole text has to be a number of zero or more: "12x" stops at the x and is refused, as is
// "-5". On failure *value is left as it was.
bool parse_number(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || parsed < 0) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program name, so args[0] is the command and args[1] the board directory or
  // NAME.DIR.
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    // Looked for in every position and before any other check, so "demo DIR --help" prints the
    // help and writes nothing.
    if (arg == "--help" || arg == "-h") return help();
  }
  if (args.size() < 2) return usage();
  // Finishes here, before any plan is made: entry only reads.
  if (args[0] == "entry") return args.size() == 3 ? show_entry(args[1], args[2]) : usage();
  BoardPlan layout;
  // Anything after DIR other than a lone --wwiv43 fails this test and ends in usage().
  if (args[0] == "demo" && (args.size() == 2 || (args.size() == 3 && args[2] == "--wwiv43"))) {
    layout = demo_board();
    // The same board as a WWIV 4.30 board writes it.
    if (args.size() == 3) layout.version = BoardVersion::wwiv43;
  } else if (args[0] == "generate") {
    // nodes 0 means the option was not given, and the plan then keeps the temp_dirs that
    // generated_board set.
    long dirs = 10, files = 100, nodes = 0;
    bool on_disk = true;
    bool publish = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--no-disk") {
        on_disk = false;
      } else if (args[i] == "--publish") {
        publish = true;
      } else if ((args[i] == "--dirs" || args[i] == "--files" || args[i] == "--nodes") && i + 1 < args.size()) {
        // The three numeric options share one branch; target picks which variable receives the
        // value.
        long* target = args[i] == "--dirs" ? &dirs : args[i] == "--files" ? &files : &nodes;
        if (!parse_number(args[i + 1], target)) {
          std::fprintf(stderr, "make-board: %s needs a number, not \"%s\"\n", args[i].c_str(), args[i + 1].c_str());
          return 1;
        }
        // Steps over the value just read, which would otherwise be taken for an option on the next
        // pass.
        ++i;
      } else {
        std::fprintf(stderr, "make-board: unknown option \"%s\"\n", args[i].c_str());
        return usage();
      }
    }
    // Checked while still a long, before the cast to int below could change an oversized value.
    if (dirs < 1 || dirs > 65535) {
      std::fprintf(stderr, "make-board: --dirs must be 1 to 65535\n");
      return 1;
    }
    if (nodes > 255) {
      std::fprintf(stderr, "make-board: --nodes must be 1 to 255\n");
      return 1;
    }
    layout = generated_board(static_cast<int>(dirs), files, on_disk);
    // --nodes K: K instances in CONFIG.OVR, each with its temp dir TEMPk.
    if (nodes > 0) {
      layout.temp_dirs.clear();
      for (long k = 1; k <= nodes; ++k) layout.temp_dirs.push_back("TEMP" + std::to_string(k) + "\\");
    }
    // A generated upload directory stands on a CD-ROM, so a run only lists;
    // --publish takes it off, and the run archives and uploads as well.
    if (publish) {
      // Clears one bit and keeps the others, so a mask of 0x0041 becomes 0x0001. The cast is there
      // because the & is computed in unsigned int, wider than the field.
      for (BoardDirPlan& dir : layout.dirs) dir.mask = static_cast<std::uint16_t>(dir.mask & ~0x0040u);
    }
  } else {
    return usage();
  }

  std::string error;
  // The limit of 32767 entries in a directory is not tested above; build_board refuses such a plan
  // before writing anything, and its reason is what gets printed.
  if (!build_board(args[1], layout, &error)) {
    std::fprintf(stderr, "make-board: %s\n", error.c_str());
    return 1;
  }
  // The totals come from the plan, not the disk, so entries written with --no-disk are counted
  // too.
  std::size_t entries = 0, extended = 0;
  for (const BoardDirPlan& dir : layout.dirs) {
    entries += dir.files.size();
    for (const BoardFilePlan& file : dir.files) extended += file.extended.empty() ? 0 : 1;
  }
  std::printf("Wrote a board to %s: %zu directories, %zu file entries (%zu with extended descriptions), %zu conferences.\n",
              args[1].c_str(), layout.dirs.size(), entries, extended, layout.conferences.size());
  // Instances are numbered from 1, so the size of temp_dirs is also the highest usable number.
  std::printf("Run palix from %s (WWIV_INSTANCE 1 to %zu).\n", args[1].c_str(), layout.temp_dirs.size());
  return 0;
}
