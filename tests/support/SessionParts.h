#pragma once

#include <QTemporaryDir>

#include "FakeWaveOutDevice.h"
#include "Fakes.h"
#include "session/Session.h"

namespace earsight::testing {

// What a session needs besides its capture driver, as a test gives it: the
// messages recorded, the sound on a clock the test turns, the pulses on a fake
// device, the snapshots in a folder of the test's own.
struct SessionParts {
  SessionOptions Options(CaptureDriver& driver) {
    SessionOptions options;
    options.messages = &messages;
    options.driver = &driver;
    options.audioBackend = &audio;
    options.waveOut = &waveOut;
    options.snapshotDir = dir.path();
    return options;
  }

  QTemporaryDir dir;
  RecordingMessages messages;
  ManualAudioBackend audio;
  FakeWaveOutDevice waveOut;
};

}  // namespace earsight::testing
