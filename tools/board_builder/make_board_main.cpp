// make-board: writes the demo board or a generated board of a given size
// into a directory, for trying PALIX out and for the benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_builder/board_builder.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: make-board demo DIR\n"
               "       make-board generate DIR --dirs N --files M [--no-disk]\n");
  return 1;
}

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
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  BoardSpec layout;
  if (args[0] == "demo" && args.size() == 2) {
    layout = demo_board();
  } else if (args[0] == "generate") {
    long dirs = 10, files = 100;
    bool on_disk = true;
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--no-disk") {
        on_disk = false;
      } else if ((args[i] == "--dirs" || args[i] == "--files") && i + 1 < args.size()) {
        long* target = args[i] == "--dirs" ? &dirs : &files;
        if (!parse_number(args[i + 1], target)) {
          std::fprintf(stderr, "make-board: %s needs a number, not \"%s\"\n", args[i].c_str(), args[i + 1].c_str());
          return 1;
        }
        ++i;
      } else {
        std::fprintf(stderr, "make-board: unknown option \"%s\"\n", args[i].c_str());
        return usage();
      }
    }
    if (dirs < 1 || dirs > 65535) {
      std::fprintf(stderr, "make-board: --dirs must be 1 to 65535\n");
      return 1;
    }
    layout = generated_board(static_cast<int>(dirs), files, on_disk);
  } else {
    return usage();
  }

  std::string error;
  if (!build_board(args[1], layout, &error)) {
    std::fprintf(stderr, "make-board: %s\n", error.c_str());
    return 1;
  }
  std::size_t entries = 0, extended = 0;
  for (const BoardDirSpec& dir : layout.dirs) {
    entries += dir.files.size();
    for (const BoardFileSpec& file : dir.files) extended += file.extended.empty() ? 0 : 1;
  }
  std::printf("Wrote a board to %s: %zu directories, %zu file entries (%zu with extended descriptions), %zu conferences.\n",
              args[1].c_str(), layout.dirs.size(), entries, extended, layout.conferences.size());
  std::printf("Run palix from %s (WWIV_INSTANCE 1 to %zu).\n", args[1].c_str(), layout.temp_dirs.size());
  return 0;
}
