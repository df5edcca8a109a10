#include "renditions/files_bbs.h"

namespace {

// A text on one line: a control byte (a CR, LF or end-of-file mark that
// would end the line or the file for an importer) becomes a space, and the
// spaces at either end go.
void append_line_text(std::string& out, std::string_view text) {
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  const std::size_t start = out.size();
  out += text;
  for (std::size_t i = start; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) < 0x20) out[i] = ' ';
  }
}

bool blank(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

}  // namespace

std::string files_bbs_area(std::span<const RenditionFile> files) {
  std::string out;
  out.reserve(files.size() * 64);
  for (const RenditionFile& file : files) {
    const std::size_t start = out.size();
    append_line_text(out, file.name);
    if (out.size() == start) continue;  // no name: nothing an importer could match
    if (!blank(file.description)) {
      out.append(out.size() - start < kFilesBbsTextColumn - 1 ? kFilesBbsTextColumn - 1 - (out.size() - start) : 0,
                 ' ');
      out += ' ';
      append_line_text(out, file.description);
    }
    out += "\r\n";
    // A blank continuation line would end the description for some
    // importers: blank extended lines are left out.
    for (const std::string_view line : file.extended) {
      if (blank(line)) continue;
      out.append(kFilesBbsTextColumn, ' ');
      append_line_text(out, line);
      out += "\r\n";
    }
  }
  return out;
}
