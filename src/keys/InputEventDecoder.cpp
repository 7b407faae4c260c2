/*
 * Buffers raw bytes and turns each complete input_event in them into at most one key action; an
 * incomplete rest stays in pending_ for the next Feed.
 */
#include "InputEventDecoder.h"

#include <cstring>

#include "ScreenOffKeys.h"

namespace earsight {

std::optional<KeyAction> ActionOfEvent(const input_event& event) {
  if (event.type != EV_KEY) return std::nullopt;
  return ActionOfDeviceKey(event.code, event.value);
}

std::vector<KeyAction> InputEventDecoder::Feed(std::string_view bytes) {
  std::vector<KeyAction> actions;
  pending_.append(bytes);
  size_t at = 0;
  for (; pending_.size() - at >= sizeof(input_event); at += sizeof(input_event)) {
    input_event event{};
    // Copied out because a record inside the buffer need not be aligned.
    std::memcpy(&event, pending_.data() + at, sizeof event);
    if (const std::optional<KeyAction> action = ActionOfEvent(event)) actions.push_back(*action);
  }
  pending_.erase(0, at);
  return actions;
}

}  // namespace earsight
