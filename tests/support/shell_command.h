// Programs the tests run through the shell (a browser, a validator, tmux):
// one quoting rule, one way of reading their output, one PATH lookup.
#pragma once

#include <string>

// One shell word holding `text` exactly, whatever it contains.
std::string shell_quote(const std::string& text);
// Runs a command through the shell; its standard output, and its exit
// status in *status when given.
std::string run_command(const std::string& command, int* status = nullptr);
// The path of an executable `program` along PATH, or empty.
std::string find_on_path(const std::string& program);
