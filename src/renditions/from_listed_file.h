// A decoded entry of the walk as the renditions take it. Header only, so
// the renditions need nothing of the walk's library.
#pragma once

#include <string>

#include "renditions/listed_file.h"
#include "renditions/rendition_file.h"

// url_storage keeps the download address (built when url_base is given and
// the file is on disk); it must live as long as the result.
inline RenditionFile rendition_file_of(const ListedFile& listed, std::string_view url_base,
                                       std::string_view base_name, std::string& url_storage) {
  RenditionFile file;
  file.aligned_name = listed.aligned_name;
  file.name = listed.name;
  file.num_bytes = listed.num_bytes;
  file.upload_date = listed.upload_date;
  file.upload_time = listed.upload_time;
  file.date_text = listed.date_text;
  file.is_new = listed.is_new;
  file.description = listed.description;
  file.extended.assign(listed.extended.begin(),
                       listed.extended.begin() + static_cast<std::ptrdiff_t>(listed.extended_count));
  url_storage.clear();
  if (!url_base.empty() && listed.on_disk) {
    url_storage = download_url(url_base, base_name, listed.disk_name.empty() ? listed.name : listed.disk_name);
  }
  file.download_url = url_storage;
  return file;
}
