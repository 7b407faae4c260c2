#include "StdoutResult.h"

#include <cerrno>
#include <cstdio>

namespace earsight {

namespace {

int firstFailure = 0;  // errno of the first failed write, 0 while none failed

void Remember(int error) {
  if (firstFailure == 0) firstFailure = error != 0 ? error : EIO;
}

}  // namespace

void PrintResult(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Remember(errno);
}

QString StdoutFailure() {
  errno = 0;
  if (std::fflush(stdout) != 0) Remember(errno);
  // A write made elsewhere (printf) leaves only the stream's error mark.
  if (std::ferror(stdout)) Remember(0);
  return firstFailure == 0 ? QString() : qt_error_string(firstFailure);
}

int ResultStatus(const char* command, int status) {
  const QString failure = StdoutFailure();
  if (failure.isEmpty()) return status;
  std::fprintf(stderr, "earsight %s: cannot write the result: %s\n", command, qPrintable(failure));
  return 1;
}

}  // namespace earsight
