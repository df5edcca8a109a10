// DOS directory-search patterns (* and ?) matched against host file names,
// ignoring ASCII case, with the 8.3 rules DOS programs were written for:
// name and extension are matched apart, so "*.*" finds every file (also one
// without a dot) while "FOO*" finds only names without an extension.
#pragma once

#include <string_view>

// True when the text holds * or ?.
bool has_dos_wildcards(std::string_view pattern);

// True when `name` (one directory entry) matches `pattern` (one component).
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// ASCII-only case folding, as DOS compares names (inline: it runs for
// every byte of every name a directory listing hashes).
inline char fold_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
