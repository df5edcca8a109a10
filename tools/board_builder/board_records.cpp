// The record images the board builder writes. The layouts are spelt out
// here with literal offsets on purpose: the builder must not share an offset
// with the program's readers, or a wrong offset would pass every test.
#include <cstring>

#include "board_builder/board_builder.h"

namespace {

// Low byte first, whatever the host's byte order: 0x8000 is stored as 00 80. The image must
// already reach past at + 1, as nothing here grows it.
void put_u16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<std::uint8_t>(value);
  image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Zero-padded text, always ending with a zero inside the field.
void put_text(std::vector<std::uint8_t>& image, std::size_t at, std::size_t field, const std::string& text) {
  // Text that would fill the field is cut to leave room for the zero: "DOWNLOADS" in a 9-byte
  // field is stored as "DOWNLOAD". The field must be at least one byte wide.
  const std::size_t n = text.size() < field ? text.size() : field - 1;
  std::memcpy(image.data() + at, text.data(), n);
  std::memset(image.data() + at + n, 0, field - n);
}

// Changes ASCII letters and nothing else, so code page bytes above 127 pass through whatever the
// locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Splits at the first dot. A name without one gets a blank extension, so "README" becomes
// "README", two spaces, a dot and three spaces.
std::string builder_aligned_name(const std::string& name) {
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // resize both pads and cuts, so the result is 12 characters for any input and fits the 13-byte
  // name fields with its closing zero.
  base.resize(8, ' ');
  ext.resize(3, ' ');
  std::string aligned = base + "." + ext;
  for (char& c : aligned) c = upper(c);
  return aligned;
}

// The sum wraps at 256: offset 0 gives 0xA0, offset 1 gives 0xA7 and offset 14 gives 0x02. As 7 is
// odd, no value repeats within 256 bytes, so a byte moved inside STATUS.DAT shows up.
std::uint8_t status_filler_byte(std::size_t offset) {
  return static_cast<std::uint8_t>(0xA0 + offset * 7);
}

std::vector<std::uint8_t> build_config_dat(const BoardPlan& layout) {
  const bool wwiv43 = layout.version == BoardVersion::wwiv43;
  std::vector<std::uint8_t> image(wwiv43 ? 6228 : 5660, 0);
  // Each width reaches exactly to the next field written (123 + 81 = 204, 204 + 568 = 772, up to
  // 836 + 3975 = 4811, the first archiver slot), so changing an offset means changing the width
  // before it.
  put_text(image, 123, 81, layout.log_dir);
  put_text(image, 204, 568, layout.data_dir);
  put_text(image, 772, 51, layout.system_name);
  put_text(image, 823, 13, layout.system_phone);
  put_text(image, 836, 3975, layout.sysop_name);
  // The first archiver is the one the program uses; the others only name
  // extensions it should recognise.
  const std::string extensions[4] = {layout.archiver_extension, "ARJ", "LZH", "ARC"};
  const std::string adds[4] = {layout.archiver_add, "arj a %1 %2", "lha a %1 %2", "arc a %1 %2"};
  const std::string extracts[4] = {layout.archiver_extract, "arj e %1 %2", "lha e %1 %2", "arc e %1 %2"};
  // 4.30 keeps its archivers in ARCHIVER.DAT and leaves these slots blank.
  for (std::size_t i = 0; i < 4 && !wwiv43; ++i) {
    // A slot is 100 bytes: an extension of 4 and three commands of 32, the last left empty. The
    // four start at 4811, 4911, 5011 and 5111.
    const std::size_t at = 4811 + i * 100;
    put_text(image, at, 4, extensions[i]);
    put_text(image, at + 4, 32, adds[i]);
    put_text(image, at + 36, 32, extracts[i]);
    put_text(image, at + 68, 32, "");
  }
  put_u16(image, 5632, layout.max_dirs);
  return image;
}

std::vector<std::uint8_t> build_config_ovr(const BoardPlan& layout) {
  // One 512-byte record per instance. The path runs from byte 37 to the record's end (37 + 475 =
  // 512), so the second instance's path starts at 549.
  std::vector<std::uint8_t> image(512 * layout.temp_dirs.size(), 0);
  for (std::size_t i = 0; i < layout.temp_dirs.size(); ++i) {
    put_text(image, i * 512 + 37, 475, layout.temp_dirs[i]);
  }
  return image;
}

std::vector<std::uint8_t> build_status_dat(const BoardPlan& layout) {
  std::vector<std::uint8_t> image(151);
  // The pattern goes in first; filling afterwards would overwrite the upload counter.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = status_filler_byte(i);
  put_u16(image, 83, layout.upload_count);
  return image;
}

std::string builder_dir_path(const BoardDirPlan& dir) {
  return dir.path.empty() ? "FILES\\" + dir.base_name + "\\" : dir.path;
}

std::vector<std::uint8_t> build_dirs_dat(const BoardPlan& layout) {
  // Records of 141 bytes in plan order. The three texts adjoin (41, 50, 131), and a base name
  // keeps at most 8 characters here, while build_board names its files from the uncut one.
  std::vector<std::uint8_t> image(141 * layout.dirs.size(), 0);
  for (std::size_t i = 0; i < layout.dirs.size(); ++i) {
    const BoardDirPlan& dir = layout.dirs[i];
    const std::size_t at = i * 141;
    put_text(image, at, 41, dir.dir_name);
    put_text(image, at + 41, 9, dir.base_name);
    put_text(image, at + 50, 81, builder_dir_path(dir));
    image[at + 131] = dir.dsl;
    put_u16(image, at + 137, dir.mask);
  }
  return image;
}

std::vector<std::uint8_t> build_dir_file(const BoardDirPlan& dir, std::uint32_t header_time,
                                         std::uint16_t description_bit) {
  // Record 0 is the header, so entry i sits at (i + 1) * 144 and a directory without files still
  // yields 144 bytes.
  std::vector<std::uint8_t> image(144 * (dir.files.size() + 1), 0);
  put_text(image, 0, 13, "|MARKER|");
  put_u32(image, 136, header_time);
  // A header_count of 0 or more is written as it is, even when it disagrees with the entries. The
  // image's size follows the real number of files.
  put_u32(image, 140, dir.header_count >= 0 ? static_cast<std::uint32_t>(dir.header_count)
                                            : static_cast<std::uint32_t>(dir.files.size()));
  for (std::size_t i = 0; i < dir.files.size(); ++i) {
    const BoardFilePlan& file = dir.files[i];
    const std::size_t at = (i + 1) * 144;
    put_text(image, at, 13, builder_aligned_name(file.name));
    put_text(image, at + 13, 59, file.description);
    put_text(image, at + 72, 9, file.upload_date);
    put_text(image, at + 81, 37, file.uploader);
    put_u16(image, at + 128, file.num_downloads);
    put_u16(image, at + 132, 1);  // the sysop's user number
    // Explicit flags win even when they contradict `extended`, so a test can claim a description
    // that is not there. The fallback bit comes from the caller because it differs by version.
    const int flags = file.flags >= 0 ? file.flags : file.extended.empty() ? 0 : description_bit;
    put_u16(image, at + 134, static_cast<std::uint16_t>(flags));
    put_u32(image, at + 136, file.upload_time);
    put_u32(image, at + 140, file.num_bytes);
  }
  return image;
}

// Measures first, then fills. Each record is a 13-byte name, a 2-byte length and the text without
// a closing zero; files without extended text take no room.
std::vector<std::uint8_t> build_ext_file(const BoardDirPlan& dir) {
  std::size_t size = 0;
  for (const BoardFilePlan& file : dir.files) {
    if (!file.extended.empty()) size += 15 + file.extended.size();
  }
  std::vector<std::uint8_t> image(size, 0);
  std::size_t at = 0;
  for (const BoardFilePlan& file : dir.files) {
    if (file.extended.empty()) continue;
    put_text(image, at, 13, builder_aligned_name(file.name));
    put_u16(image, at + 13, static_cast<std::uint16_t>(file.extended.size()));
    std::memcpy(image.data() + at + 15, file.extended.data(), file.extended.size());
    // The length field is the reader's way to the next record: after a 10-byte text at offset 0,
    // the next one starts at 25.
    at += 15 + file.extended.size();
  }
  return image;
}

// Three lines per conference. The demo board's first one gives "~A General Files", the fixed "!"
// line and "@0 1 2 5".
std::string build_dirs_cnf(const BoardPlan& layout) {
  if (layout.conferences.empty()) return "";
  std::string text = "/* Conference definitions written by the board builder */\r\n\r\n";
  for (const BoardConferencePlan& conf : layout.conferences) {
    text += "~";
    text += conf.letter;
    text += " " + conf.name + "\r\n";
    text += "!0 0 255 0 255 0 255 0 2 - -\r\n";
    text += "@";
    for (std::size_t i = 0; i < conf.dirs.size(); ++i) {
      if (i > 0) text += " ";
      text += std::to_string(conf.dirs[i]);
    }
    text += "\r\n";
  }
  return text;
}

// Fills 4 of 15 slots and leaves the rest zero. The extensions and commands repeat those
// build_config_dat writes for 4.2x, so a change to one list belongs in the other as well.
std::vector<std::uint8_t> build_archiver_dat(const BoardPlan& layout) {
  std::vector<std::uint8_t> image(15 * 336, 0);
  const std::string names[4] = {"Zip", "Arj", "Lha", "Arc"};
  const std::string extensions[4] = {layout.archiver_extension, "ARJ", "LZH", "ARC"};
  const std::string adds[4] = {layout.archiver_add, "arj a %1 %2", "lha a %1 %2", "arc a %1 %2"};
  const std::string extracts[4] = {layout.archiver_extract, "arj e %1 %2", "lha e %1 %2", "arc e %1 %2"};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = i * 336;
    put_text(image, at, 32, names[i]);
    put_text(image, at + 32, 4, extensions[i]);
    put_text(image, at + 36, 50, adds[i]);
    put_text(image, at + 86, 50, extracts[i]);
  }
  return image;
}
