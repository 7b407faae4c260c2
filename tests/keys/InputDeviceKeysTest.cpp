/*
 * Tests how kernel input events become key actions, from single records up to whole devices, files
 * and pipes. One table pairs events with the action each should give: it is checked record by
 * record, and also turned into a byte stream that the decoder and the reader get whole, cut or in
 * pieces. The reader tests collect signals in a small helper connected before Start, and wait for
 * them by spinning the event loop. Other tests cover which devices are picked automatically, the
 * error texts and the limit on how fast a device is read.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "keys/InputDeviceKeys.h"
#include "keys/InputEventDecoder.h"
#include "support/EventLoop.h"

namespace earsight {
namespace {

// The kernel's value for a key is 1 when pressed, 2 when repeated while held and 0 when released.
// An empty action means that the event must give nothing, as in the EV_ABS row, where KEY_SPACE
// stands in the value and not in the code.
struct EventCase {
  uint16_t type, code;
  int32_t value;
  std::optional<KeyAction> action;
};

// A recording as a keyboard, a keypad and a headset would send it.
const EventCase kRecording[] = {
    {EV_MSC, MSC_SCAN, 0x7002c, std::nullopt},
    {EV_KEY, KEY_SPACE, 1, KeyAction::StartStop},
    {EV_SYN, SYN_REPORT, 0, std::nullopt},
    {EV_KEY, KEY_SPACE, 2, std::nullopt},  // held: only the volume repeats
    {EV_KEY, KEY_SPACE, 0, std::nullopt},
    {EV_KEY, KEY_O, 1, KeyAction::Once},
    {EV_KEY, KEY_F5, 1, KeyAction::Once},
    {EV_KEY, KEY_F6, 1, KeyAction::StartStop},
    {EV_KEY, KEY_N, 1, KeyAction::NextMode},
    {EV_KEY, KEY_P, 1, KeyAction::PreviousMode},
    {EV_KEY, KEY_EQUAL, 1, KeyAction::VolumeUp},
    {EV_KEY, KEY_EQUAL, 2, KeyAction::VolumeUp},
    {EV_KEY, KEY_MINUS, 1, KeyAction::VolumeDown},
    {EV_KEY, KEY_KPPLUS, 1, KeyAction::VolumeUp},
    {EV_KEY, KEY_KPMINUS, 2, KeyAction::VolumeDown},
    {EV_KEY, KEY_COMMA, 1, KeyAction::BalanceLeft},
    {EV_KEY, KEY_COMMA, 2, std::nullopt},
    {EV_KEY, KEY_DOT, 1, KeyAction::BalanceRight},
    {EV_KEY, KEY_M, 1, KeyAction::Mute},
    {EV_KEY, KEY_E, 1, KeyAction::Explain},
    {EV_KEY, KEY_L, 1, KeyAction::SpeakLatency},
    {EV_KEY, KEY_S, 1, KeyAction::ToggleSpeech},
    {EV_KEY, KEY_PLAYPAUSE, 1, KeyAction::StartStop},
    {EV_KEY, KEY_PLAYCD, 1, KeyAction::StartStop},
    {EV_KEY, KEY_PAUSECD, 1, KeyAction::StartStop},
    {EV_KEY, KEY_NEXTSONG, 1, KeyAction::NextMode},
    {EV_KEY, KEY_PREVIOUSSONG, 1, KeyAction::PreviousMode},
    {EV_KEY, KEY_VOLUMEUP, 1, KeyAction::VolumeUp},
    {EV_KEY, KEY_VOLUMEUP, 2, KeyAction::VolumeUp},
    {EV_KEY, KEY_VOLUMEDOWN, 1, KeyAction::VolumeDown},
    {EV_KEY, KEY_VOLUMEDOWN, 0, std::nullopt},
    {EV_KEY, KEY_MUTE, 1, KeyAction::Mute},
    {EV_KEY, KEY_MUTE, 2, std::nullopt},
    {EV_KEY, KEY_Z, 1, std::nullopt},
    {EV_KEY, KEY_ENTER, 1, std::nullopt},
    {EV_KEY, BTN_LEFT, 1, std::nullopt},
    {EV_REL, REL_X, 1, std::nullopt},
    {EV_ABS, ABS_X, KEY_SPACE, std::nullopt},
    {EV_LED, LED_CAPSL, 1, std::nullopt},
    {EV_KEY, KEY_Q, 1, KeyAction::Quit},
};

// Gives the table as a device would deliver it: whole input_event structures one after another,
// 960 bytes for 40 records of 24.
std::string Recording() {
  std::string bytes;
  long usec = 0;
  for (const EventCase& c : kRecording) {
    input_event event{};
    event.time.tv_sec = 1700000000;
    // Times go on by 8 ms a record; 40 records end at 320000 microseconds, below the full second
    // that tv_usec must not reach.
    event.time.tv_usec = usec += 8000;
    event.type = c.type;
    event.code = c.code;
    event.value = c.value;
    bytes.append(reinterpret_cast<const char*>(&event), sizeof event);
  }
  return bytes;
}

// The table's actions in order, without the empty ones. The last is the quit, which the file test
// takes off again because its record is cut.
std::vector<KeyAction> Expected() {
  std::vector<KeyAction> actions;
  for (const EventCase& c : kRecording)
    if (c.action) actions.push_back(*c.action);
  return actions;
}

TEST(InputEventDecoder, EachRecordGivesItsAction) {
  for (const EventCase& c : kRecording) {
    input_event event{};
    event.type = c.type;
    event.code = c.code;
    event.value = c.value;
    EXPECT_EQ(ActionOfEvent(event), c.action) << "type " << c.type << " code " << c.code << " value " << c.value;
  }
}

// Records cut anywhere across two reads decode as one read does; what is left
// of a record waits.
TEST(InputEventDecoder, RecordsCutAcrossReadsWaitForTheirRest) {
  const std::string bytes = Recording();
  // With 24-byte records the cuts run from 1 to 71, so they fall inside each of the first three
  // and also on the borders at 24 and 48. A cut at 30 leaves one record decoded and 6 bytes
  // pending.
  for (size_t cut = 1; cut < 3 * sizeof(input_event); ++cut) {
    InputEventDecoder decoder;
    std::vector<KeyAction> actions = decoder.Feed(std::string_view(bytes).substr(0, cut));
    EXPECT_EQ(decoder.Pending(), cut % sizeof(input_event)) << cut;
    const std::vector<KeyAction> rest = decoder.Feed(std::string_view(bytes).substr(cut));
    actions.insert(actions.end(), rest.begin(), rest.end());
    EXPECT_EQ(actions, Expected()) << "cut at " << cut;
    EXPECT_EQ(decoder.Pending(), 0u);
  }
}

TEST(InputDevices, AutoTakesDevicesWithMediaOrKeypadKeys) {
  const struct {
    const char* name;
    std::vector<uint16_t> keys;
    bool taken;
  } cases[] = {
      {"a headset", {KEY_PLAYPAUSE, KEY_VOLUMEUP, KEY_VOLUMEDOWN}, true},
      {"a remote", {KEY_NEXTSONG}, true},
      {"a keypad", {KEY_KP1, KEY_KPENTER}, true},
      {"a full keyboard", {KEY_A, KEY_SPACE, KEY_KP0, KEY_MUTE}, true},
      {"a power button", {KEY_POWER}, false},
      {"a mouse", {BTN_LEFT, BTN_RIGHT}, false},
      {"a keyboard without keypad or media keys", {KEY_A, KEY_SPACE, KEY_F5}, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    // One bit a key code, in the kernel's layout: code 164, KEY_PLAYPAUSE, is bit 4 of byte 20.
    // The + 1 makes room for KEY_MAX itself.
    std::vector<uint8_t> bits(KEY_MAX / 8 + 1);
    for (const uint16_t code : c.keys) bits[code / 8] |= static_cast<uint8_t>(1u << (code % 8));
    EXPECT_EQ(HasMediaOrKeypadKeys(bits), c.taken) << c.name;
  }
  EXPECT_FALSE(HasMediaOrKeypadKeys({0xff}));  // too short to hold any of them
}

TEST(InputDevices, AMissingPermissionSaysWhatToDo) {
  const struct {
    int error;
    const char* line;
  } cases[] = {
      {EACCES,
       "cannot read /dev/input/event3: Permission denied \u2014 add yourself to the 'input' group (sudo adduser $USER "
       "input) and log in again"},
      {ENOENT, "cannot read /dev/input/event3: No such file or directory"},
      {ENODEV, "cannot read /dev/input/event3: No such device"},
  };
  // Only EACCES brings the advice about the group; joining it would not help where the device is
  // missing.
  for (const auto& c : cases)
    EXPECT_EQ(CannotReadMessage(QStringLiteral("/dev/input/event3"), c.error).toStdString(), c.line) << c.error;
}

// Connects before Start can be called, so no signal is missed, and keeps what came for the tests
// to compare.
struct Reader {
  // The 100 is the time between looks for devices in milliseconds, which the message of the "auto"
  // test gives as 0.1 s.
  explicit Reader(const QString& device, const QString& folder = QStringLiteral("/dev/input"))
      : keys(InputDeviceOptions{device, false, folder, 100}) {
    QObject::connect(&keys, &InputDeviceKeys::keyAction, [this](KeyAction action) { actions.push_back(action); });
    QObject::connect(&keys, &InputDeviceKeys::message, [this](const QString& line) { messages << line; });
    QObject::connect(&keys, &InputDeviceKeys::ended, [this] { ended = true; });
  }
  InputDeviceKeys keys;
  std::vector<KeyAction> actions;
  QStringList messages;
  bool ended = false;
};

// A recorded file, whose last record is cut short, read to its end.
TEST(InputDevices, ARecordingInAFileIsReadToItsEnd) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("keys.events"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = Recording();
  // Five bytes short: the last record keeps 19 of its 24, the numbers in the message expected
  // below. It is the quit, so that action must not come.
  file.write(bytes.data(), static_cast<qint64>(bytes.size() - 5));
  file.close();
  Reader reader(path);
  QString error;
  ASSERT_TRUE(reader.keys.Start(&error)) << error.toStdString();
  EXPECT_EQ(reader.keys.Open(), QStringList{path});
  ASSERT_TRUE(testing::SpinUntil([&] { return reader.ended; }, 10000));
  std::vector<KeyAction> expected = Expected();
  expected.pop_back();  // the cut quit
  EXPECT_EQ(reader.actions, expected);
  EXPECT_EQ(reader.messages,
            QStringList{path + QStringLiteral(" ends in a part of an event record (19 of 24 bytes), ignored")});
  EXPECT_TRUE(reader.keys.Open().isEmpty());
}

// A pipe, written in pieces that cut records, until its writer closes it.
TEST(InputDevices, EventsFromAPipeArriveAsActions) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("keys.fifo"));
  ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  Reader reader(path);
  QString error;
  ASSERT_TRUE(reader.keys.Start(&error)) << error.toStdString();
  // Has to follow Start: opening a pipe's write end with O_NONBLOCK fails with ENXIO while nobody
  // has it open for reading.
  const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0) << std::strerror(errno);
  const std::string bytes = Recording();
  // 100 bytes are four records and 4 bytes of a fifth, so the first piece ends inside a record;
  // the sixth, at 600 bytes, ends on a border. The short spin gives the reader a chance to take a
  // piece before the next is written.
  for (size_t at = 0; at < bytes.size(); at += 100) {
    const size_t piece = std::min<size_t>(100, bytes.size() - at);
    ASSERT_EQ(::write(writer, bytes.data() + at, piece), static_cast<ssize_t>(piece));
    testing::Spin(1);
  }
  EXPECT_TRUE(testing::SpinUntil([&] { return reader.actions.size() == Expected().size(); }, 10000));
  // A pipe reports its end only after its last writer has closed it, so having all the actions
  // must not count as the end.
  EXPECT_FALSE(reader.ended) << "the writer is still there";
  ::close(writer);
  ASSERT_TRUE(testing::SpinUntil([&] { return reader.ended; }, 10000));
  EXPECT_EQ(reader.actions, Expected());
  EXPECT_TRUE(reader.messages.isEmpty()) << reader.messages.join(QLatin1Char('\n')).toStdString();
}

TEST(InputDevices, AMissingDeviceIsAnErrorOfStart) {
  Reader reader(QStringLiteral("/nonexistent/event7"));
  QString error;
  EXPECT_FALSE(reader.keys.Start(&error));
  EXPECT_EQ(error.toStdString(), "cannot read /nonexistent/event7: No such file or directory");
  EXPECT_TRUE(reader.keys.Open().isEmpty());
}

// "auto" reads only devices that report media or keypad keys: files named like
// devices are none, and that none was found is said once, not at every look.
TEST(InputDevices, AutoTakesNoFileForADevice) {
  QTemporaryDir dir;
  for (const char* name : {"event0", "event1", "mouse0"}) {
    QFile file(dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The files hold real events, so actions would show up if one of them were read.
    const std::string bytes = Recording();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  Reader reader(QStringLiteral("auto"), dir.path());
  QString error;
  // Finding no device is not an error in this mode: the reader starts and keeps looking.
  ASSERT_TRUE(reader.keys.Start(&error));
  testing::Spin(350);  // a few looks again, 100 ms apart
  EXPECT_TRUE(reader.keys.Open().isEmpty());
  EXPECT_TRUE(reader.actions.empty());
  EXPECT_FALSE(reader.ended);
  EXPECT_EQ(reader.messages, QStringList{QStringLiteral("no input device with media or keypad keys in %1 yet; "
                                                        "looking again every 0.1 s")
                                             .arg(dir.path())});
}

// A device that never stops sending (here /dev/zero: records of nothing) is
// read at a bounded pace, told once, and still read: it cannot take a core.
TEST(InputDevices, ADeviceThatFloodsIsReadAtABoundedPace) {
  // A record of zeros is a whole one of type EV_SYN, so it counts as read but gives no action, and
  // the input never ends.
  Reader reader(QStringLiteral("/dev/zero"));
  QString error;
  ASSERT_TRUE(reader.keys.Start(&error)) << error.toStdString();
  const auto start = std::chrono::steady_clock::now();
  testing::Spin(2500);
  // At 2.5 s the bound below is (2 + 1) x (2000 + 64) = 6192 records. The measured time is used
  // because a spin may run longer than asked.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(reader.keys.RecordsRead(), 0u);
  // Each second, begun or whole, reads at most the pace and one read past it.
  EXPECT_LE(reader.keys.RecordsRead(), (static_cast<uint64_t>(seconds) + 1) * (InputDeviceKeys::kMaxRecordsPerSecond + 64));
  EXPECT_EQ(reader.messages, QStringList{QStringLiteral("/dev/zero sends more than 2000 event records a second, more "
                                                        "than any keyboard; it is read at that pace")});
  EXPECT_TRUE(reader.actions.empty());
  EXPECT_EQ(reader.keys.Open(), QStringList{QStringLiteral("/dev/zero")});
}

}  // namespace
}  // namespace earsight
