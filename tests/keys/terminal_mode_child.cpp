// Takes its standard input (a pseudo-terminal) as the keys reader does, says
// "taken" on stdout, waits for one key, then ends the way its argument names.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "keys/TerminalMode.h"

namespace {

volatile sig_atomic_t interrupted = 0;
extern "C" void OwnHandler(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const char* ending = argv[1];
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (std::strcmp(ending, "own-handler") == 0) std::signal(SIGINT, OwnHandler);
  earsight::TerminalMode mode(STDIN_FILENO);
  if (!mode.Taken()) return 65;
  [[maybe_unused]] ssize_t done = write(STDOUT_FILENO, "taken\n", 6);
  char key = 0;
  if (read(STDIN_FILENO, &key, 1) != 1) return 66;
  if (std::strcmp(ending, "return") == 0) return 0;
  if (std::strcmp(ending, "exit") == 0) std::exit(3);
  if (std::strcmp(ending, "abort") == 0) std::abort();
  if (std::strcmp(ending, "own-handler") == 0) {
    raise(SIGINT);
    return interrupted ? 4 : 67;
  }
  const struct {
    const char* name;
    int signal;
  } signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}, {"SIGSEGV", SIGSEGV}};
  for (const auto& s : signals)
    if (std::strcmp(ending, s.name) == 0) raise(s.signal);
  return 68;
}
