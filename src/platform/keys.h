// Key sources of the host: bytes from a pipe or file on standard input, or
// from a terminal without the full-screen display. The full-screen display
// reads its own keys (terminal_presenter.h).
#pragma once

#include "platform/text_screen.h"

// Reads `fd` byte by byte; -1 at its end, and -1 once a stop was requested.
KeySource make_stream_keys(int fd);
// Reads one key at a time from the terminal on `fd` in raw mode (no echo,
// no line editing), putting the terminal's mode back after each key.
// Ctrl-C or a hang-up requests a stop and gives -1.
KeySource make_raw_terminal_keys(int fd);
// Waits until `fd` can be read, noticing a stop request meanwhile. False on
// a stop, a hang-up or an error.
bool wait_readable(int fd);
