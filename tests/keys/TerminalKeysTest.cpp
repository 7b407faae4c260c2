/*
 * Tests the way from bytes typed at a terminal to key actions, and that the terminal gets its own
 * mode back. Byte strings go through the decoder cut at each place, and characters and function
 * keys are looked up in the table that the help and the README must match. A fixture opens a
 * pseudo-terminal, types at its master end while TerminalKeys reads the slave end, and keeps the
 * first mode for comparison. The rate limit runs on a clock moved by hand and, in a flood, on real
 * time. The last test lets a child program take the terminal and end in different ways.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <QFile>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "keys/KeyRateLimit.h"
#include "keys/ScreenOffKeys.h"
#include "keys/TerminalKeyDecoder.h"
#include "keys/TerminalKeys.h"
#include "support/EventLoop.h"

extern char** environ;

namespace earsight {

// GoogleTest finds this through the namespace of its argument, so it has to stay outside the
// unnamed namespace. The first field that is set decides what is printed.
void PrintTo(const TerminalKey& key, std::ostream* out) {
  if (key.functionKey != 0) *out << 'F' << key.functionKey;
  else if (key.arrow != Arrow::None) *out << "arrow " << static_cast<int>(key.arrow);
  else *out << "'" << key.typed << "'";
}

namespace {

using Keys = std::vector<TerminalKey>;
constexpr TerminalKey F(int n) { return {'\0', n, Arrow::None}; }
constexpr TerminalKey C(char c) { return {c, 0, Arrow::None}; }
constexpr TerminalKey A(Arrow arrow) { return {'\0', 0, arrow}; }

struct DecoderCase {
  const char* name;
  std::string bytes;
  Keys keys;
};

const DecoderCase kDecoderCases[] = {
    {"plain keys", "o n+", {C('o'), C(' '), C('n'), C('+')}},
    {"xterm F1..F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
    {"xterm F5..F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
    {"rxvt F1", "\x1b[11~", {F(1)}},
    {"Linux console F1..F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
    {"with modifiers", "\x1b[15;5~\x1b[1;2P", {F(5), F(1)}},
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {A(Arrow::Up), A(Arrow::Down), A(Arrow::Right), A(Arrow::Left)}},
    {"arrows in application mode and with modifiers", "\x1bOD\x1bOC\x1b[1;5D\x1b[1;2C",
     {A(Arrow::Left), A(Arrow::Right), A(Arrow::Left), A(Arrow::Right)}},
    {"Home and Delete give no key", "\x1b[H\x1bOH\x1b[3~x", {C('x')}},
    {"ESC and one byte (Alt with a key) give no key", "\x1bq\x1bOPm", {F(1), C('m')}},
    {"a terminal's string is no keys", "\x1bP+q\x1b\\n\x1b]0;q+n\a\x1b_qq\x1b\\s", {C('n'), C('s')}},
    {"an ESC with intermediates", "\x1b(Bq\x1b#8", {C('q')}},
    {"an endless string lets keys through after a while", "\x1bP" + std::string(1025, 'x') + "q", {C('q')}},
    {"a lone Esc before a control", "\x1b\nq", {C('\n'), C('q')}},
    {"two Escs before a sequence", "\x1b\x1b\x1b[17~", {F(6)}},
    {"a sequence broken by a newline", "\x1b[1\nq", {C('\n'), C('q')}},
    {"UTF-8 gives no key", "\xc3\xa9m", {C('m')}},
    {"an endless sequence is skipped to its end", "\x1b[" + std::string(40, '1') + "~s", {C('s')}},
    {"an unfinished sequence waits", "m\x1b[1", {C('m')}},
};

// Every way of cutting the bytes in two gives the same keys as one read, and so
// does one byte a read.
TEST(TerminalKeyDecoder, DecodesKeysWhereverTheReadsSplitThem) {
  for (const DecoderCase& c : kDecoderCases) {
    // A new decoder for each run, as the last case ends inside a sequence and its unfinished part
    // would spoil the next run.
    TerminalKeyDecoder whole;
    EXPECT_EQ(whole.Feed(c.bytes), c.keys) << c.name;
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      TerminalKeyDecoder split;
      Keys keys = split.Feed(std::string_view(c.bytes).substr(0, cut));
      const Keys rest = split.Feed(std::string_view(c.bytes).substr(cut));
      keys.insert(keys.end(), rest.begin(), rest.end());
      EXPECT_EQ(keys, c.keys) << c.name << ", cut at " << cut;
    }
    TerminalKeyDecoder bytewise;
    Keys keys;
    for (const char byte : c.bytes) {
      const Keys got = bytewise.Feed(std::string_view(&byte, 1));
      keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, c.keys) << c.name << ", one byte a read";
  }
}

TEST(ScreenOffKeys, TypedAndFunctionKeysGiveTheirActions) {
  const struct {
    char typed;
    std::optional<KeyAction> action;
  } typed[] = {
      {' ', KeyAction::StartStop},    {'o', KeyAction::Once},         {'O', KeyAction::Once},
      {'n', KeyAction::NextMode},     {'p', KeyAction::PreviousMode}, {'+', KeyAction::VolumeUp},
      {'=', KeyAction::VolumeUp},     {'-', KeyAction::VolumeDown},   {'<', KeyAction::BalanceLeft},
      {',', KeyAction::BalanceLeft},  {'>', KeyAction::BalanceRight}, {'.', KeyAction::BalanceRight},
      {'m', KeyAction::Mute},         {'e', KeyAction::Explain},      {'l', KeyAction::SpeakLatency},
      {'s', KeyAction::ToggleSpeech}, {'q', KeyAction::Quit},         {'Q', KeyAction::Quit},
      {'?', KeyAction::Help},
      {'x', std::nullopt},            {'\n', std::nullopt},           {'\0', std::nullopt},
      {'\x1b', std::nullopt},         {'5', std::nullopt},
  };
  // On a US keyboard '=' and '+' share a key, as do ',' and '<' and also '.' and '>', so volume up
  // and balance work with or without Shift.
  for (const auto& c : typed) EXPECT_EQ(ActionOfTyped(c.typed), c.action) << "'" << c.typed << "'";
  EXPECT_EQ(ActionOfFunctionKey(5), KeyAction::Once);
  EXPECT_EQ(ActionOfFunctionKey(6), KeyAction::StartStop);
  EXPECT_EQ(ActionOfFunctionKey(1), KeyAction::Help);
  for (const int unused : {0, 4, 7, 12}) EXPECT_EQ(ActionOfFunctionKey(unused), std::nullopt) << unused;
}

// The help lists every key of the table once, in its order.
TEST(ScreenOffKeys, HelpListsEveryKey) {
  const QStringList lines = ScreenOffKeyHelpLines();
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(ScreenOffKeys().size()));
  // The descriptions line up: "space, F6, play/pause" has 21 characters and two spaces follow, and
  // shorter key texts are filled up to the same 23.
  EXPECT_EQ(lines.first().toStdString(), "  space, F6, play/pause  start or stop the repeating run");
  EXPECT_EQ(lines.at(4).toStdString(), "  + or =, volume up      volume up");
  EXPECT_EQ(lines.last().toStdString(), "  q                      quit");
}

// The README's list of the keys is the table's, line for line.
TEST(ScreenOffKeys, TheReadmeListsTheTablesKeys) {
  QFile readme(QStringLiteral(EARSIGHT_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList text = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
  // indexOf compares whole lines here, so the heading and the fences, indented by two spaces and
  // without a language, have to stand in the README exactly like this.
  const qsizetype section = text.indexOf(QStringLiteral("## Without a screen"));
  ASSERT_GE(section, 0);
  const qsizetype open = text.indexOf(QStringLiteral("  ```"), section);
  const qsizetype close = text.indexOf(QStringLiteral("  ```"), open + 1);
  ASSERT_GT(open, section);
  ASSERT_GT(close, open);
  QStringList listed;
  for (qsizetype i = open + 1; i < close; ++i) listed << text[i].mid(2);  // the list item's indent
  EXPECT_EQ(listed.join(QLatin1Char('\n')).toStdString(), ScreenOffKeyHelpLines().join(QLatin1Char('\n')).toStdString());
}

// Compares the four flag words and the control characters; line speeds are left out.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The test types at the master end and the reader under test gets the slave end. The mode saved in
// SetUp is what the tests compare with once a reader or a child has gone.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // Line mode and echo must be on at first, or finding them off later would prove nothing.
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    ASSERT_NE(before.c_lflag & ECHO, 0u);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Type(std::string_view bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  termios Now() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }
  // The reader has taken every byte typed so far.
  bool AllRead() const {
    int waiting = -1;
    return ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 0;
  }

  int master = -1, slave = -1;
  termios before{};
};

TEST_F(PseudoTerminal, KeysTypedArriveAsActionsAndTheModeComesBack) {
  std::vector<KeyAction> actions;
  {
    // Lives in a block of its own, because its destructor gives the mode back and the check after
    // the block needs that done.
    TerminalKeys keys(slave);
    ASSERT_TRUE(keys.Reading());
    QObject::connect(&keys, &TerminalKeys::keyAction, [&](KeyAction action) { actions.push_back(action); });
    EXPECT_EQ(Now().c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(Now().c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
    Type("o n-x>");
    // F5 cut inside its sequence, the halves read apart.
    Type("\x1b[1");
    // Without this wait both halves could arrive in one read, and the cut would go untested.
    ASSERT_TRUE(testing::SpinUntil([&] { return AllRead(); }, 10000));
    Type("5~\x1bOQ\x1b[[Eq");
    // Eight actions are due: five from the first line, where x gives none, two from F5 in its two
    // forms, and the quit; F2 gives none. That stays under the burst of ten, so the rate limit
    // drops nothing. The spin afterwards lets a surplus action show.
    ASSERT_TRUE(testing::SpinUntil([&] { return actions.size() >= 8; }, 10000));
    testing::Spin(20);
  }
  const std::vector<KeyAction> expected = {KeyAction::Once,       KeyAction::StartStop,    KeyAction::NextMode,
                                           KeyAction::VolumeDown, KeyAction::BalanceRight, KeyAction::Once,
                                           KeyAction::Once,       KeyAction::Quit};
  EXPECT_EQ(actions, expected);
  EXPECT_TRUE(SameMode(Now(), before));
}

// A flood of input (a paste of a hundred thousand keys) acts for a burst of
// keys only; the quit key after it comes at once, and the count is told.
TEST_F(PseudoTerminal, AFloodIsDroppedAndTheQuitKeyAfterItComesAtOnce) {
  std::vector<KeyAction> actions;
  QStringList messages;
  TerminalKeys keys(slave);
  QObject::connect(&keys, &TerminalKeys::keyAction, [&](KeyAction action) { actions.push_back(action); });
  QObject::connect(&keys, &TerminalKeys::message, [&](const QString& line) { messages << line; });
  // Typed from a second thread because a terminal buffers only a limited number of bytes: write
  // blocks until the event loop of this thread has let the reader take some, and it may accept
  // fewer bytes than offered.
  std::thread paste([this] {
    const std::string flood(100000, 'n');
    for (size_t at = 0; at < flood.size();) {
      const ssize_t wrote = write(master, flood.data() + at, std::min<size_t>(4096, flood.size() - at));
      if (wrote <= 0) break;
      at += static_cast<size_t>(wrote);
    }
    write(master, "q", 1);
  });
  ASSERT_TRUE(testing::SpinUntil([&] { return !actions.empty() && actions.back() == KeyAction::Quit; }, 60000));
  paste.join();
  // Ten at once, and five a second while it lasted: a few dozen at most.
  EXPECT_LE(actions.size(), 60u);
  ASSERT_TRUE(testing::SpinUntil([&] { return !messages.isEmpty(); }, 10000));
  EXPECT_TRUE(messages.first().endsWith(QLatin1String(" keys dropped: more than 5 a second came")))
      << messages.first().toStdString();
}

TEST(KeyRateLimit, ABurstThenAFewASecondAndQuitAlways) {
  std::chrono::steady_clock::time_point now{};
  // The limit gets its time from this function, which reads now by reference, so adding to now
  // replaces real waiting.
  KeyRateLimit limit([&now] { return now; });
  int taken = 0;
  for (int i = 0; i < 30; ++i) taken += limit.Take(KeyAction::NextMode);
  EXPECT_EQ(taken, 10);
  EXPECT_TRUE(limit.Take(KeyAction::Quit)) << "quit is never dropped";
  // One second brings five keys back, though the quit went through in between.
  now += std::chrono::seconds(1);
  taken = 0;
  for (int i = 0; i < 30; ++i) taken += limit.Take(KeyAction::NextMode);
  EXPECT_EQ(taken, 5);
  // 20 of the first 30 and 25 of the next 30 were dropped, 45 in all; taking the news also clears
  // the count.
  EXPECT_EQ(limit.TakeDroppedNews(), QStringLiteral("45 keys dropped: more than 5 a second came"));
  EXPECT_TRUE(limit.TakeDroppedNews().isEmpty());
  now += std::chrono::seconds(10);
  taken = 0;
  for (int i = 0; i < 30; ++i) taken += limit.Take(KeyAction::NextMode);
  EXPECT_EQ(taken, 10) << "no more than a burst after a long quiet";
}

TEST_F(PseudoTerminal, NoTerminalNoKeysAndTheModeUntouched) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    TerminalKeys fromPipe(pipeEnds[0]);
    EXPECT_FALSE(fromPipe.Reading());
    TerminalKeys first(slave);
    TerminalKeys second(slave);  // one terminal mode at a time
    EXPECT_TRUE(first.Reading());
    EXPECT_FALSE(second.Reading());
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // The second reader is destroyed before the first. Only the first had changed the mode, so it
  // alone has one to put back.
  EXPECT_TRUE(SameMode(Now(), before));
}

TEST_F(PseudoTerminal, AHangUpStopsTheReading) {
  TerminalKeys keys(slave);
  ASSERT_TRUE(keys.Reading());
  close(master);
  // Keeps TearDown from closing the number a second time, when it may already belong to another
  // file.
  master = -1;
  EXPECT_TRUE(testing::SpinUntil([&] { return !keys.Reading(); }, 10000));
}

// A program that takes the terminal and ends each way a program can end: the
// terminal has its own mode back every time.
TEST_F(PseudoTerminal, EveryWayOutRestoresTheTerminal) {
  const struct {
    const char* ending;
    int exitCode;  // -1: killed by `signal`
    int signal;
  } cases[] = {
      {"return", 0, 0},          {"exit", 3, 0},           {"own-handler", 4, 0},
      {"SIGINT", -1, SIGINT},    {"SIGTERM", -1, SIGTERM}, {"SIGHUP", -1, SIGHUP},
      {"SIGQUIT", -1, SIGQUIT},  {"abort", -1, SIGABRT},   {"SIGSEGV", -1, SIGSEGV},
  };
  for (const auto& c : cases) {
    int out[2];
    // O_CLOEXEC keeps the child from inheriting the two ends themselves; the copy that dup2 makes
    // for its standard output stays open.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, slave, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(EARSIGHT_TERMINAL_CHILD), const_cast<char*>(c.ending), nullptr};
    // Default dispositions and no blocked signal, whatever the test runner left.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, EARSIGHT_TERMINAL_CHILD, &files, &attributes, argv, environ), 0) << c.ending;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    // With this copy closed, a child that dies before it says anything ends the wait at once, by
    // end of file, rather than after 30 s.
    close(out[1]);
    pollfd ready{out[0], POLLIN, 0};
    char said[7] = {};
    // The six bytes are the word and its newline; the seventh of the buffer stays zero and ends
    // the string for the comparison.
    const bool taken = poll(&ready, 1, 30000) == 1 && read(out[0], said, 6) == 6;
    close(out[0]);
    EXPECT_TRUE(taken) << c.ending;
    EXPECT_STREQ(said, "taken\n") << c.ending;
    // Proves that the child did change the mode, or the comparison after its end would hold
    // without any restoring.
    EXPECT_EQ(Now().c_lflag & (ICANON | ECHO), 0u) << c.ending;
    Type("k");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << c.ending;
    // A child ended by a signal has to be seen as killed by that signal, so restoring the mode
    // must not turn the ending into a plain exit.
    if (c.exitCode >= 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << c.ending << " status " << status;
    } else if (c.signal == SIGSEGV) {
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.ending;  // a sanitizer may report it first
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.ending << " status " << status;
    }
    // The slave end held open by the fixture keeps the terminal and its mode there to be read
    // after the child has gone.
    EXPECT_TRUE(SameMode(Now(), before)) << c.ending;
    tcsetattr(slave, TCSANOW, &before);  // the next case starts from the same mode
  }
}

}  // namespace
}  // namespace earsight
