#pragma once

#include <linux/input.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shortcuts.h"

namespace earsight {

// The records of a Linux input device (struct input_event) into the actions of
// screen-off use: a key pressed, or held for the keys that repeat (volume);
// releases, synchronisation, other event types and unlisted keys give none. A
// record cut across reads waits for its rest.
class InputEventDecoder {
 public:
  std::vector<KeyAction> Feed(std::string_view bytes);
  // Bytes of a record not yet complete.
  size_t Pending() const { return pending_.size(); }

 private:
  std::string pending_;
};

std::optional<KeyAction> ActionOfEvent(const input_event& event);

}  // namespace earsight
