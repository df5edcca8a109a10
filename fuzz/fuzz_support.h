// What every fuzz harness shares: a platform over the real file system in
// a scratch directory of its own (made current once per process), with no
// waits, no terminal and no stop, and a way to put the input into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The process's platform; the first call makes the scratch directory current.
Platform& fuzz_platform();
// Writes the bytes to `path` (relative to the scratch directory), replacing it.
void write_input(const std::string& path, const std::uint8_t* data, std::size_t size);
