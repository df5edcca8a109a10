// Key sources of the host: bytes from a pipe or file on standard input, or
// from a terminal without the full-screen display. The full-screen display
// reads its own keys (terminal_presenter.h); both terminal sources turn the
// terminal's escape sequences into DOS key bytes (key_decoder.h).
#pragma once

#include "platform/text_screen.h"

// Reads `fd` byte by byte, as the DOS key bytes they are (an extended key
// is a 0 byte and its scan code); -1 at its end, and -1 once a stop was
// requested.
KeySource make_stream_keys(int fd);
// Reads one key at a time from the terminal on `fd` in raw mode (no echo,
// no line editing), putting the terminal's mode back after each key.
// Ctrl-C, Ctrl-Break (a Break reads as a zero byte) or a hang-up requests a
// stop and gives -1.
KeySource make_raw_terminal_keys(int fd);
// Waits until `fd` can be read, noticing a stop request meanwhile. False on
// a stop, a hang-up or an error.
bool wait_readable(int fd);
// As wait_readable, for at most `wait_ms` milliseconds (no limit when
// negative): 1 when `fd` can be read, 0 when the time ran out, -1 on a
// stop, a hang-up or an error.
int wait_readable_within(int fd, int wait_ms);
// The next byte of `fd` within `wait_ms`, as a ByteReader (key_decoder.h)
// gives it: 0..255, kByteTimedOut, or kByteEnded.
int read_byte_within(int fd, int wait_ms);
// The locale's character set, as LC_ALL, LC_CTYPE and LANG name it, is
// UTF-8: what is typed on the terminal arrives in UTF-8.
bool locale_is_utf8();
