#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace earsight {

enum class Arrow : char { None, Up, Down, Right, Left };

// One key as a terminal reports it: a character, a function key (F1 is 1) or an arrow.
struct TerminalKey {
  char typed = '\0';
  int functionKey = 0;
  Arrow arrow = Arrow::None;
  bool operator==(const TerminalKey&) const = default;
};

// Bytes from a terminal in non-canonical mode into keys. The escape sequences
// of xterm and the Linux console (ESC O P, ESC [ 1 5 ~, ESC [ [ A, with or
// without modifiers) may arrive split across reads: an unfinished one waits
// for its rest; so may the arrows' (ESC [ A, ESC O D, with or without
// modifiers). Every other escape sequence is read whole and gives no key:
// Home and the like, ESC with one more byte (Alt with a key), and the strings a
// terminal may send (DCS, OSC and the like, to their ESC \ or BEL), so that
// their bytes are never taken for keys. An ESC followed by a control byte or
// another ESC is the Esc key, which does nothing. Bytes beyond ASCII give no key.
class TerminalKeyDecoder {
 public:
  std::vector<TerminalKey> Feed(std::string_view bytes);

 private:
  void Take(char byte, std::vector<TerminalKey>& keys);
  void Finish(std::vector<TerminalKey>& keys);
  void Skip(char byte);

  enum class Skipping { None, String, ToFinal };
  Skipping skipping_ = Skipping::None;
  size_t skipped_ = 0;       // of a string
  bool skippedEsc_ = false;  // the string's last byte was ESC

  std::string pending_;     // an unfinished escape sequence, ESC included
  bool overlong_ = false;   // the rest of a sequence too long to be a key's, skipped
};

}  // namespace earsight
