// What a directory's formatter hands to the walk's thread, packed into the
// walk's bytes (one string per directory): numbers as 8 bytes, texts with
// their length before them. Large texts (a web page) are written straight
// into the packed bytes and read back as views of them, so a page is never
// copied on its way.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "renditions/new_files.h"

inline void put_number(std::string& out, std::uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

inline void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out += text;
}

// A text made in place: its length is filled in by end_text.
inline std::size_t begin_text(std::string& out) {
  put_number(out, 0);
  return out.size();
}

inline void end_text(std::string& out, std::size_t start) {
  const std::uint64_t size = out.size() - start;
  std::memcpy(out.data() + start - sizeof size, &size, sizeof size);
}

struct Unpacker {
  std::string_view rest;
  std::uint64_t number() {
    std::uint64_t value = 0;
    std::memcpy(&value, rest.data(), sizeof value);
    rest.remove_prefix(sizeof value);
    return value;
  }
  std::string_view view() {
    const std::size_t size = number();
    const std::string_view value = rest.substr(0, size);
    rest.remove_prefix(size);
    return value;
  }
  std::string text() { return std::string(view()); }
};

// A directory's new files, newest first (as keep_only_newest leaves them).
void put_new_files(std::string& out, const std::vector<NewFile>& files);
// Keeps in the set those of a directory's packed new files that it takes,
// found being how many the directory had; reads no further than the first
// it would not take, so the new files must be the last of the bytes.
void keep_packed_new_files(NewFiles& set, Unpacker& in, std::size_t found);
