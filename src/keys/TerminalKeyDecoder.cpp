#include "TerminalKeyDecoder.h"

#include <charconv>
#include <utility>

namespace earsight {

namespace {

constexpr char kEsc = '\x1b';
// Longer than any key's sequence: what grows beyond it is noise, skipped to its end.
constexpr size_t kLongestSequence = 16;
// Longer than any string a terminal answers with (a DCS, an OSC title).
constexpr size_t kLongestString = 1024;

bool IsFinal(char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool IsParameter(char byte) { return byte >= 0x20 && byte <= 0x3f; }

// "ESC [ n ~" as xterm, rxvt and the Linux console number the function keys.
int FunctionKeyOfTilde(int n) {
  if (n >= 11 && n <= 15) return n - 10;
  if (n >= 17 && n <= 21) return n - 11;
  if (n == 23 || n == 24) return n - 12;
  return 0;
}

}  // namespace

std::vector<TerminalKey> TerminalKeyDecoder::Feed(std::string_view bytes) {
  std::vector<TerminalKey> keys;
  for (const char byte : bytes) Take(byte, keys);
  return keys;
}

void TerminalKeyDecoder::Take(char byte, std::vector<TerminalKey>& keys) {
  if (overlong_) {
    overlong_ = IsParameter(byte);
    if (overlong_ || IsFinal(byte)) return;
  }
  if (skipping_ != Skipping::None) return Skip(byte);
  if (pending_.empty()) {
    if (byte == kEsc) pending_ = byte;
    else if (static_cast<unsigned char>(byte) < 0x80) keys.push_back({byte, 0, Arrow::None});
    return;
  }
  if (pending_.size() == 1 && byte != '[' && byte != 'O' && byte != kEsc) {
    // Another escape sequence than a key's: read whole, and nothing of it is a key.
    pending_.clear();
    if (byte == 'P' || byte == ']' || byte == 'X' || byte == '^' || byte == '_') {
      skipping_ = Skipping::String;  // to its terminator, ESC \ or BEL
      skipped_ = 0;
    } else if (byte >= 0x20 && byte <= 0x2f) {
      skipping_ = Skipping::ToFinal;  // intermediates, then one final byte
    } else if (!(byte >= 0x30 && byte <= 0x7e)) {
      Take(byte, keys);  // a lone Esc, then a key or a control of its own
    }
    return;
  }
  const bool continues = [&] {
    if (pending_.size() == 1) return byte == '[' || byte == 'O';
    if (pending_ == "\x1b[[" || pending_[1] == 'O') return IsFinal(byte);
    if (pending_ == "\x1b[" && byte == '[') return true;
    return IsParameter(byte) || IsFinal(byte);
  }();
  if (!continues) {
    pending_.clear();  // a lone Esc, which does nothing here
    Take(byte, keys);
    return;
  }
  pending_ += byte;
  const bool complete = pending_.size() > 2 && IsFinal(byte) && pending_ != "\x1b[[";
  if (complete) Finish(keys);
  else if (pending_.size() > kLongestSequence) {
    pending_.clear();
    overlong_ = true;
  }
}

void TerminalKeyDecoder::Skip(char byte) {
  if (skipping_ == Skipping::ToFinal) {
    if (!(byte >= 0x20 && byte <= 0x2f)) skipping_ = Skipping::None;
    return;
  }
  // A string's end: BEL, or ESC \; one that never ends stops being skipped
  // after a while, so that keys come through again.
  const bool escBefore = skippedEsc_;
  skippedEsc_ = byte == kEsc;
  if (byte == '\a' || (escBefore && byte == '\\') || ++skipped_ > kLongestString) {
    skipping_ = Skipping::None;
    skippedEsc_ = false;
  }
}

void TerminalKeyDecoder::Finish(std::vector<TerminalKey>& keys) {
  const std::string sequence = std::exchange(pending_, std::string());
  const char final = sequence.back();
  // Arrows: ESC [ A, ESC O A (the application mode), ESC [ 1 ; 5 A; the Linux
  // console's ESC [ [ A is F1.
  if (final >= 'A' && final <= 'D' && sequence[2] != '[') {
    static constexpr Arrow kArrows[] = {Arrow::Up, Arrow::Down, Arrow::Right, Arrow::Left};
    keys.push_back({'\0', 0, kArrows[final - 'A']});
    return;
  }
  int functionKey = 0;
  if (sequence[1] == 'O' || (sequence.size() > 3 && sequence[2] != '[' && final != '~')) {
    // SS3 P..S, or with modifiers "ESC [ 1 ; 5 P": F1..F4.
    if (final >= 'P' && final <= 'S') functionKey = final - 'P' + 1;
  } else if (sequence[2] == '[') {
    if (final >= 'A' && final <= 'E') functionKey = final - 'A' + 1;  // the Linux console
  } else if (final == '~') {
    int n = 0;
    std::from_chars(sequence.data() + 2, sequence.data() + sequence.size() - 1, n);
    functionKey = FunctionKeyOfTilde(n);
  }
  if (functionKey != 0) keys.push_back({'\0', functionKey, Arrow::None});
}

}  // namespace earsight
