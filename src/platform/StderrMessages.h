#pragma once

#include <cstdio>

#include "MessageSink.h"

namespace earsight {

// Messages the windows would show in boxes go to stderr.
class StderrMessages : public MessageSink {
 public:
  void ShowError(const QString& message) override { std::fprintf(stderr, "earsight: %s\n", qPrintable(message)); }
  void ShowMessage(const QString& message) override { ShowError(message); }
};

}  // namespace earsight
