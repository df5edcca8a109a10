// Escape sequences to PC keys. A sequence is ESC, then '[' (CSI) or 'O'
// (SS3), then parameter bytes 0x30..0x3F, intermediates 0x20..0x2F and one
// final byte 0x40..0x7E. The key is told by the final byte, and for '~'
// (and rxvt's '^' and '$') by the first parameter; xterm, tmux and screen
// add the modifiers as a second parameter (1 + shift 1, alt 2, ctrl 4),
// rxvt marks Ctrl with its own finals, and the Linux console sends its
// function keys as ESC [ [ A to E.
#include "platform/key_decoder.h"

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int kEsc = 0x1B;
constexpr int kNoKey = -3;  // a sequence the program has no use for

struct Sequence {
  char introducer = 0;           // '[' or 'O'
  std::vector<int> parameters;   // empty ones read as 0
  int final_byte = 0;
};

bool has_ctrl(int modifier) { return modifier >= 2 && ((modifier - 1) & 4) != 0; }

int cursor_key(int final_byte, int modifier) {
  const bool ctrl = has_ctrl(modifier);
  switch (final_byte) {
    case 'A': return ctrl ? scan_code::kCtrlUp : scan_code::kUp;
    case 'B': return ctrl ? scan_code::kCtrlDown : scan_code::kDown;
    case 'C': return ctrl ? scan_code::kCtrlRight : scan_code::kRight;
    case 'D': return ctrl ? scan_code::kCtrlLeft : scan_code::kLeft;
    case 'H': return ctrl ? scan_code::kCtrlHome : scan_code::kHome;
    case 'F': return ctrl ? scan_code::kCtrlEnd : scan_code::kEnd;
    // rxvt: shifted cursor keys as lower-case finals after CSI.
    case 'a': return scan_code::kUp;
    case 'b': return scan_code::kDown;
    case 'c': return scan_code::kRight;
    case 'd': return scan_code::kLeft;
    default: return kNoKey;
  }
}

// ESC [ n ~ (and rxvt's ESC [ n ^ for Ctrl, ESC [ n $ for Shift).
int numbered_key(int number, bool ctrl) {
  switch (number) {
    case 1: case 7: return ctrl ? scan_code::kCtrlHome : scan_code::kHome;
    case 2: return ctrl ? scan_code::kCtrlInsert : scan_code::kInsert;
    case 3: return ctrl ? scan_code::kCtrlDelete : scan_code::kDelete;
    case 4: case 8: return ctrl ? scan_code::kCtrlEnd : scan_code::kEnd;
    case 5: return ctrl ? scan_code::kCtrlPageUp : scan_code::kPageUp;
    case 6: return ctrl ? scan_code::kCtrlPageDown : scan_code::kPageDown;
    case 11: case 12: case 13: case 14: case 15: return scan_code::kF1 + number - 11;
    case 17: case 18: case 19: case 20: case 21: return scan_code::kF1 + 5 + number - 17;
    case 23: return scan_code::kF11;
    case 24: return scan_code::kF12;
    default: return kNoKey;
  }
}

// The PC key bytes of a whole sequence; kNoKey when it names none.
std::vector<int> key_of(const Sequence& sequence) {
  const std::vector<int>& p = sequence.parameters;
  const int modifier = p.empty() ? 1 : p.back();
  int scan = kNoKey;
  if (sequence.introducer == 'O') {
    switch (sequence.final_byte) {
      case 'P': case 'Q': case 'R': case 'S': scan = scan_code::kF1 + sequence.final_byte - 'P'; break;
      case 'M': return {0x0D};  // keypad Enter in application mode
      // rxvt: Ctrl with the cursor keys.
      case 'a': scan = scan_code::kCtrlUp; break;
      case 'b': scan = scan_code::kCtrlDown; break;
      case 'c': scan = scan_code::kCtrlRight; break;
      case 'd': scan = scan_code::kCtrlLeft; break;
      default: scan = cursor_key(sequence.final_byte, modifier); break;
    }
  } else {
    switch (sequence.final_byte) {
      case '~': case '$':
        scan = numbered_key(p.empty() ? 0 : p.front(), p.size() >= 2 && has_ctrl(p[1]));
        break;
      case '^': scan = numbered_key(p.empty() ? 0 : p.front(), true); break;
      case 'Z': scan = scan_code::kShiftTab; break;
      default: scan = cursor_key(sequence.final_byte, modifier); break;
    }
  }
  if (scan == kNoKey) return {};
  return {0, scan};
}

int next_raw(KeyDecoder& decoder, const ByteReader& next_byte, int wait_ms) {
  if (!decoder.held.empty()) {
    const int byte = decoder.held.front();
    decoder.held.pop_front();
    return byte;
  }
  return next_byte(wait_ms);
}

// After ESC: the rest of a sequence, or the Esc key. Bytes of a sequence
// cut short by silence are handed on as typed keys after the Esc.
std::vector<int> decode_escape(KeyDecoder& decoder, const ByteReader& next_byte) {
  const int introducer = next_raw(decoder, next_byte, kEscapeWaitMs);
  if (introducer < 0) return {kEsc};
  if (introducer != '[' && introducer != 'O') {
    decoder.held.push_front(introducer);
    return {kEsc};
  }
  std::vector<int> read{introducer};
  auto cut_short = [&] {
    decoder.held.insert(decoder.held.begin(), read.begin(), read.end());
    return std::vector<int>{kEsc};
  };
  Sequence sequence;
  sequence.introducer = static_cast<char>(introducer);
  int byte = next_raw(decoder, next_byte, kEscapeWaitMs);
  if (byte < 0) return cut_short();
  if (introducer == '[' && byte == '[') {  // Linux console F1..F5
    read.push_back(byte);
    const int letter = next_raw(decoder, next_byte, kEscapeWaitMs);
    if (letter < 0) return cut_short();
    if (letter >= 'A' && letter <= 'E') return {0, scan_code::kF1 + letter - 'A'};
    return {};
  }
  std::string number;
  for (;;) {
    read.push_back(byte);
    if (byte >= 0x30 && byte <= 0x3F) {
      if (byte >= '0' && byte <= '9') {
        if (number.size() < 6) number += static_cast<char>(byte);
      } else if (byte == ';' || byte == ':') {
        sequence.parameters.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      }
    } else if (byte >= 0x40 && byte <= 0x7E) {
      if (!number.empty() || !sequence.parameters.empty()) {
        sequence.parameters.push_back(number.empty() ? 0 : std::stoi(number));
      }
      sequence.final_byte = byte;
      return key_of(sequence);
    } else if (byte < 0x20 || byte > 0x7E) {
      // No sequence holds this byte: what came so far was typed.
      read.pop_back();
      decoder.held.push_front(byte);
      return cut_short();
    }
    if (read.size() > 32) return {};  // a runaway sequence: drop it
    byte = next_raw(decoder, next_byte, kEscapeWaitMs);
    if (byte < 0) return cut_short();
  }
}

// A UTF-8 character from its lead byte on, as its code page 437 byte.
std::vector<int> decode_utf8(KeyDecoder& decoder, const ByteReader& next_byte, int lead) {
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t code = static_cast<char32_t>(lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F));
  while (more-- > 0) {
    const int byte = next_raw(decoder, next_byte, kEscapeWaitMs);
    if (byte < 0) return {};
    if ((byte & 0xC0) != 0x80) {
      decoder.held.push_front(byte);
      return {};
    }
    code = (code << 6) | static_cast<char32_t>(byte & 0x3F);
  }
  const int byte = unicode_to_cp437(code);
  if (byte < 0x80) return {};
  return {byte};
}

}  // namespace

int decoder_next_key(KeyDecoder& decoder, const ByteReader& next_byte) {
  while (decoder.pending.empty()) {
    const int byte = next_raw(decoder, next_byte, -1);
    if (byte == kByteEnded || byte < 0) return kByteEnded;
    std::vector<int> key;
    if (byte == kEsc) {
      key = decode_escape(decoder, next_byte);
    } else if (byte == 0x7F) {
      key = {0x08};
    } else if (byte == 0) {
      // A terminal's Break reads as a zero byte in raw mode: Ctrl-Break,
      // which stops as Ctrl-C does (a 0 passed on would be taken for the
      // start of an extended key).
      key = {0x03};
    } else if (decoder.utf8 && byte >= 0xC2 && byte <= 0xF4) {
      key = decode_utf8(decoder, next_byte, byte);
    } else if (decoder.utf8 && byte >= 0x80) {
      key = {};  // a stray continuation byte
    } else {
      key = {byte};
    }
    decoder.pending.insert(decoder.pending.end(), key.begin(), key.end());
  }
  const int key = decoder.pending.front();
  decoder.pending.pop_front();
  return key;
}
