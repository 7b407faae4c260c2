#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace earsight {

// One key as a terminal reports it: a character, or a function key (F1 is 1).
struct TerminalKey {
  char typed = '\0';
  int functionKey = 0;
  bool operator==(const TerminalKey&) const = default;
};

// Bytes from a terminal in non-canonical mode into keys. The escape sequences
// of xterm and the Linux console (ESC O P, ESC [ 1 5 ~, ESC [ [ A, with or
// without modifiers) may arrive split across reads: an unfinished one waits
// for its rest. A lone ESC, or one followed by what no sequence continues
// with, is the Esc key, and the bytes after it are keys of their own. Other
// sequences (arrows, Home) and bytes beyond ASCII give no key.
class TerminalKeyDecoder {
 public:
  std::vector<TerminalKey> Feed(std::string_view bytes);

 private:
  void Take(char byte, std::vector<TerminalKey>& keys);
  void Finish(std::vector<TerminalKey>& keys);

  std::string pending_;     // an unfinished escape sequence, ESC included
  bool overlong_ = false;   // the rest of a sequence too long to be a key's, skipped
};

}  // namespace earsight
