// Deciding the board's generation from its files, and what each generation
// means for the records PALIX reads and writes.
#include "board/board_layout.h"

#include <cstring>

#include "board/shared_file.h"

namespace {

// A 4.2x CONFIG.DAT is 5,660 bytes; a file of any length but a 4.3x one's
// is read as 4.2x.
constexpr std::int64_t kConfig43Size = 6228;
constexpr std::size_t kHeaderBytes = 5;  // "WWIV" and its zero byte

}  // namespace

BoardLayout layout_for(BoardGeneration generation, std::string found_from) {
  BoardLayout layout;
  layout.generation = generation;
  layout.found_from = std::move(found_from);
  if (generation == BoardGeneration::wwiv42) return layout;
  // 4.3x and every 5.x: the bit moved, the header's count is not trusted,
  // and the nodes look at filechange[1] to see new files.
  layout.ext_flag = 0x0800;
  layout.count_from_length = true;
  layout.lower_case_names = true;
  layout.raise_file_change = true;
  if (generation == BoardGeneration::wwiv43) return layout;
  layout.allow_list = true;
  layout.archiver_node_codes = true;
  layout.instance_records = true;
  layout.upload_file_date = true;
  layout.set_up_in_wwivconfig = true;
  layout.long_area_names = true;
  if (generation == BoardGeneration::wwiv5_json) {
    layout.dirs_from_json = true;
    layout.conferences_from_json = true;
  }
  return layout;
}

// The length decides first: anything but 6228 bytes is taken as 4.2x, whatever the content. At
// 6228 bytes the header separates 5.x from 4.3x.
BoardGeneration generation_of_config_dat(const std::uint8_t* bytes, std::size_t count, std::int64_t length) {
  if (length != kConfig43Size) return BoardGeneration::wwiv42;
  // The count is tested first so that a short read never passes for a header. The comparison
  // covers five bytes, which makes the zero byte after the letters part of the match.
  const bool header = count >= kHeaderBytes && std::memcmp(bytes, "WWIV\0", kHeaderBytes) == 0;
  return header ? BoardGeneration::wwiv5_binary : BoardGeneration::wwiv43;
}

std::optional<BoardLayout> detect_board_layout(Platform& platform) {
  // config.json wins even when a CONFIG.DAT lies beside it. Both names are relative, so this must
  // run while the start directory is current.
  if (file_exists(platform, "config.json")) return layout_for(BoardGeneration::wwiv5_json, "config.json");
  Handle handle = open_shared(platform, "CONFIG.DAT", kOpenReadOnly | kOpenBinary);
  if (handle < 0) return std::nullopt;
  const std::int64_t length = handle_length(platform, handle);
  std::uint8_t head[kHeaderBytes] = {};
  const long got = read_handle(platform, handle, head, sizeof head);
  close_handle(platform, handle);
  const BoardGeneration generation =
      generation_of_config_dat(head, got > 0 ? static_cast<std::size_t>(got) : 0, length);
  std::string found = "CONFIG.DAT, " + std::to_string(length) + " bytes";
  if (generation == BoardGeneration::wwiv5_binary) found = "config.dat, " + std::to_string(length) + " bytes with the WWIV header";
  return layout_for(generation, found);
}

std::string describe_board(const BoardLayout& layout) {
  const char* name = "WWIV 4.2x";
  switch (layout.generation) {
    case BoardGeneration::wwiv42: name = "WWIV 4.2x"; break;
    case BoardGeneration::wwiv43: name = "WWIV 4.3x"; break;
    case BoardGeneration::wwiv5_binary: name = "WWIV 5.x"; break;
    case BoardGeneration::wwiv5_json: name = "WWIV 5.x"; break;
  }
  return std::string(name) + " board (" + layout.found_from + ")";
}

std::string area_file_extension(const BoardLayout& layout, bool descriptions) {
  if (layout.lower_case_names) return descriptions ? ".ext" : ".dir";
  return descriptions ? ".EXT" : ".DIR";
}

std::string with_trailing_separator(std::string dir) {
  // Either kind of slash counts as a separator already there. An empty directory stays empty,
  // because adding a slash would turn a relative name into one at the root.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}
