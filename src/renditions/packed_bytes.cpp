#include "renditions/packed_bytes.h"

void put_new_files(std::string& out, const std::vector<NewFile>& files) {
  put_number(out, files.size());
  for (const NewFile& file : files) {
    // What tells whether the file is kept comes first: the walk's thread
    // reads no further once a file would not be.
    put_number(out, static_cast<std::uint64_t>(file.uploaded));
    put_number(out, file.area_number);
    put_number(out, file.position);
    put_text(out, file.name);
    put_text(out, file.description);
    put_number(out, file.extended.size());
    for (const std::string& line : file.extended) put_text(out, line);
    put_text(out, file.download_url);
    put_number(out, file.num_bytes);
    put_text(out, file.area_name);
    put_text(out, file.area_base_name);
  }
}

void keep_packed_new_files(NewFiles& set, Unpacker& in, std::size_t found) {
  set.found += found;
  const std::size_t count = in.number();
  for (std::size_t i = 0; i < count; ++i) {
    NewFile file;
    file.uploaded = static_cast<std::int64_t>(in.number());
    file.area_number = in.number();
    file.position = in.number();
    // Newest first: none after a file the set would not keep could be kept.
    if (!would_keep(set, file.uploaded, file.area_number, file.position)) return;
    file.name = in.text();
    file.description = in.text();
    file.extended.resize(in.number());
    for (std::string& line : file.extended) line = in.text();
    file.download_url = in.text();
    file.num_bytes = static_cast<std::uint32_t>(in.number());
    file.area_name = in.text();
    file.area_base_name = in.text();
    keep_new_file(set, std::move(file));
  }
}
