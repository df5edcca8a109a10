// Terminal keys as the PC keyboard gives them. A terminal sends a cursor or
// editing key as an escape sequence (xterm and its kin, the Linux console,
// tmux and screen each have their own); the program wants the DOS key bytes:
// 0 followed by the key's scan code for an extended key, one byte otherwise.
#pragma once

#include <deque>
#include <functional>

// Reads the next byte the terminal sent: 0..255, kByteTimedOut when none
// came within `wait_ms` milliseconds (a negative wait has no limit), or
// kByteEnded when no more can come (end of input, hang-up, a stop request).
using ByteReader = std::function<int(int wait_ms)>;
inline constexpr int kByteTimedOut = -2;
inline constexpr int kByteEnded = -1;

// How long the rest of an escape sequence may take to arrive. A lone Esc
// is told from the start of a sequence only by the silence after it.
inline constexpr int kEscapeWaitMs = 60;

// PC scan codes of the extended keys the decoder gives.
namespace scan_code {
inline constexpr int kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr int kHome = 0x47;
inline constexpr int kUp = 0x48;
inline constexpr int kPageUp = 0x49;
inline constexpr int kLeft = 0x4B;
inline constexpr int kRight = 0x4D;
inline constexpr int kEnd = 0x4F;
inline constexpr int kDown = 0x50;
inline constexpr int kPageDown = 0x51;
inline constexpr int kInsert = 0x52;
inline constexpr int kDelete = 0x53;
inline constexpr int kCtrlLeft = 0x73;
inline constexpr int kCtrlRight = 0x74;
inline constexpr int kCtrlEnd = 0x75;
inline constexpr int kCtrlPageDown = 0x76;
inline constexpr int kCtrlHome = 0x77;
inline constexpr int kCtrlPageUp = 0x84;
inline constexpr int kF11 = 0x85;
inline constexpr int kF12 = 0x86;
inline constexpr int kCtrlUp = 0x8D;
inline constexpr int kCtrlDown = 0x91;
inline constexpr int kCtrlInsert = 0x92;
inline constexpr int kCtrlDelete = 0x93;
inline constexpr int kShiftTab = 0x0F;
}  // namespace scan_code

// What one key press has decoded to and not been handed out yet, and the
// bytes read past it (what followed a lone Esc).
struct KeyDecoder {
  std::deque<int> pending;
  std::deque<int> held;
  // The terminal sends UTF-8: a typed character outside ASCII arrives as
  // several bytes and is given as its code page 437 byte (dropped when the
  // code page has none).
  bool utf8 = false;
};

// The next DOS key byte: 0..255, or kByteEnded when the bytes ended.
// Backspace (DEL, 0x7F) gives 0x08, a NUL (a Break) Ctrl-C's 0x03;
// Enter arrives as the terminal sends it (0x0D in raw mode). An Esc that no
// sequence follows in time is the Esc key, and what came after it is read
// as keys of its own. A sequence for a key the PC keyboard has no code for
// (a focus report, an unknown function key) is dropped whole. Never gives
// kByteTimedOut: only the bytes after an Esc or a UTF-8 lead byte are
// waited for with a limit.
int decoder_next_key(KeyDecoder& decoder, const ByteReader& next_byte);
