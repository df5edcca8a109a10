// What the terminals a sysop uses send for the editing keys, and the DOS
// key bytes the program sees for them.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes as the terminal sends them; '|' stands for a pause longer than an
// escape sequence takes (a timed-out wait), the end of the text for the end
// of input.
struct ScriptedTerminal {
  std::string bytes;
  std::size_t at = 0;
  int limited_waits = 0;

  int next(int wait_ms) {
    if (at < bytes.size() && bytes[at] == '|') {
      ++at;
      if (wait_ms >= 0) {
        ++limited_waits;
        return kByteTimedOut;
      }
    }
    if (at >= bytes.size()) return wait_ms >= 0 ? kByteTimedOut : kByteEnded;
    return static_cast<unsigned char>(bytes[at++]);
  }
};

std::vector<int> decode_all(const std::string& bytes, bool utf8 = false) {
  ScriptedTerminal terminal{bytes};
  KeyDecoder decoder;
  decoder.utf8 = utf8;
  std::vector<int> keys;
  for (;;) {
    const int key = decoder_next_key(decoder, [&terminal](int wait_ms) { return terminal.next(wait_ms); });
    if (key == kByteEnded) return keys;
    keys.push_back(key);
    if (keys.size() > 100) return keys;
  }
}

}  // namespace

TEST(KeyDecoder, TerminalSequencesGiveDosKeys) {
  struct Case {
    const char* terminal;
    std::string bytes;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      // xterm and its kin (normal and application cursor mode), tmux.
      {"xterm", "\x1b[D\x1b[C\x1b[H\x1b[F", {0, 0x4B, 0, 0x4D, 0, 0x47, 0, 0x4F}},
      {"xterm app", "\x1bOD\x1bOC\x1bOH\x1bOF", {0, 0x4B, 0, 0x4D, 0, 0x47, 0, 0x4F}},
      {"xterm ctrl", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {0, 0x73, 0, 0x74, 0, 0x77, 0, 0x75}},
      {"xterm ctrl+shift", "\x1b[1;6D", {0, 0x73}},
      {"xterm shift", "\x1b[1;2D", {0, 0x4B}},
      {"insert delete", "\x1b[2~\x1b[3~", {0, 0x52, 0, 0x53}},
      {"up down pages", "\x1b[A\x1b[B\x1b[5~\x1b[6~", {0, 0x48, 0, 0x50, 0, 0x49, 0, 0x51}},
      // The Linux console, screen and tmux with TERM=screen.
      {"vt home end", "\x1b[1~\x1b[4~", {0, 0x47, 0, 0x4F}},
      {"linux F1 F5", "\x1b[[A\x1b[[E", {0, 0x3B, 0, 0x3F}},
      {"ctrl home end ~", "\x1b[1;5~\x1b[4;5~", {0, 0x77, 0, 0x75}},
      // rxvt.
      {"rxvt home end", "\x1b[7~\x1b[8~", {0, 0x47, 0, 0x4F}},
      {"rxvt ctrl", "\x1bOd\x1bOc\x1b[7^\x1b[8^", {0, 0x73, 0, 0x74, 0, 0x77, 0, 0x75}},
      {"function keys", "\x1bOP\x1b[15~\x1b[24~", {0, 0x3B, 0, 0x3F, 0, 0x86}},
      // Plain bytes: DEL is Backspace, CR is Enter, a NUL (a Break) is Ctrl-C.
      {"plain", std::string("a\x7f\r\x08\t\0z", 7), {'a', 0x08, 0x0D, 0x08, '\t', 0x03, 'z'}},
      // Sequences for no PC key are dropped whole, not typed.
      {"focus report", "\x1b[Ix\x1b[Oy", {'x', 'y'}},
      {"unknown ~", "\x1b[99~q", {'q'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(decode_all(c.bytes), c.keys);
  }
}

// A lone Esc is the Esc key; what follows it, a pause later or at once
// when it starts no sequence, is read as keys of its own.
TEST(KeyDecoder, EscAloneAndWhatFollowsIt) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"Esc then silence", "\x1b|", {0x1B}},
      {"Esc at the end", "\x1b", {0x1B}},
      {"Esc then a letter", "\x1bx", {0x1B, 'x'}},
      {"Esc Esc", "\x1b\x1b|", {0x1B, 0x1B}},
      {"Esc then a sequence", "\x1b\x1b[D", {0x1B, 0, 0x4B}},
      {"Esc [ then silence", "\x1b[|x", {0x1B, '[', 'x'}},
      {"Esc O then silence", "\x1bO|", {0x1B, 'O'}},
      {"cut by a control byte", "\x1b[1\r", {0x1B, '[', '1', 0x0D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_all(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, Utf8TypedCharactersBecomeCodePage437) {
  // é is 0x82, ü 0x81 and ░ 0xB0 in code page 437; € has no byte there.
  EXPECT_EQ(decode_all("\xC3\xA9\xC3\xBC\xE2\x96\x91" "a\xE2\x82\xAC" "b", true),
            (std::vector<int>{0x82, 0x81, 0xB0, 'a', 'b'}));
  // Without UTF-8 the bytes are the code page's own.
  EXPECT_EQ(decode_all("\x82\xB0", false), (std::vector<int>{0x82, 0xB0}));
}
