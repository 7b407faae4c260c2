#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace earsight {

// Everyone who asked hears every event, in the order they asked; adding a
// listener never replaces another. Listeners are added while the program is
// wired, so telling them allocates nothing.
template <typename... Event>
class Listeners {
 public:
  void Add(std::function<void(Event...)> listener) { listeners_.push_back(std::move(listener)); }

  void Tell(Event... event) const {
    for (const auto& listener : listeners_) listener(event...);
  }

 private:
  std::vector<std::function<void(Event...)>> listeners_;
};

}  // namespace earsight
