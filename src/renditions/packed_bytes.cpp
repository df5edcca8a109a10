#include "renditions/packed_bytes.h"

void put_new_files(std::string& out, const std::vector<NewFile>& files) {
  put_number(out, files.size());
  for (const NewFile& file : files) {
    put_text(out, file.name);
    put_text(out, file.description);
    put_number(out, file.extended.size());
    for (const std::string& line : file.extended) put_text(out, line);
    put_text(out, file.download_url);
    put_number(out, file.num_bytes);
    put_number(out, static_cast<std::uint64_t>(file.uploaded));
    put_text(out, file.area_name);
    put_text(out, file.area_base_name);
    put_number(out, file.area_number);
    put_number(out, file.position);
  }
}

std::vector<NewFile> take_new_files(Unpacker& in) {
  std::vector<NewFile> files(in.number());
  for (NewFile& file : files) {
    file.name = in.text();
    file.description = in.text();
    file.extended.resize(in.number());
    for (std::string& line : file.extended) line = in.text();
    file.download_url = in.text();
    file.num_bytes = static_cast<std::uint32_t>(in.number());
    file.uploaded = static_cast<std::int64_t>(in.number());
    file.area_name = in.text();
    file.area_base_name = in.text();
    file.area_number = in.number();
    file.position = in.number();
  }
  return files;
}
