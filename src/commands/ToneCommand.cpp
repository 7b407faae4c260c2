// earsight tone [--shape1 S] [--freq1 F] [--left1 L] [--right1 R]
//               [--shape2 S] [--freq2 F] [--left2 L] [--right2 R]
//               [--multiplier M] [--blocks N] --out FILE.wav
//
// Writes the blocks that continuous playback of the tone generator would play
// from time 0, exactly as they go to the sound device (before the output
// volume), to a 16-bit stereo 44100 Hz WAV file. Nothing is played.
#include <QStringList>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

#include "Commands.h"
#include "audio/WavWriter.h"
#include "generator/Synthesis.h"
#include "platform/AudioFormat.h"

namespace earsight {

namespace {

// The ranges and defaults in this text are typed by hand. The code takes them from the table in
// Read and the initializers in ToneOptions, so a change there has to be repeated here.
constexpr char kHelp[] =
    "Usage: earsight tone [--shape1 S] [--freq1 F] [--left1 L] [--right1 R]\n"
    "                     [--shape2 S] [--freq2 F] [--left2 L] [--right2 R]\n"
    "                     [--multiplier M] [--blocks N] --out FILE.wav\n"
    "\n"
    "Writes N consecutive stereo blocks of the tone generator, as continuous\n"
    "playback makes them from time 0, to FILE.wav (16-bit stereo, 44100 Hz), as\n"
    "they go to the sound device, before the output volume. Nothing is played.\n"
    "FILE.wav appears only when complete; one of 4 GiB or more is written as RF64.\n"
    "The defaults are the generator window's start-up settings.\n"
    "\n"
    "Options:\n"
    "  --shape1 S, --shape2 S  waveform of the first and second song:\n"
    "                          0 silence, 1 sine, 2 square (default 2)\n"
    "  --freq1 F, --freq2 F    frequency in hertz, 1..20000 (default 100)\n"
    "  --left1 L, --right1 R   first song's level in the left and right channel,\n"
    "  --left2 L, --right2 R   and the second song's, 0..32767 (default 20000)\n"
    "  --multiplier M          block size multiplier, 1..1024, fractions cut off\n"
    "                          (a block is 1024 x M bytes, 256 x M frames; default 32)\n"
    "  --blocks N              how many blocks, 1..65536 (default 1)\n"
    "  --out FILE.wav          the file to write (required)\n"
    "\n"
    "Exit status: 0 the file was written, 1 it could not be written, 2 bad usage.\n";

// Settings of one run. Index 0 of each array belongs to the first song and index 1 to the second.
// The initializers are the defaults: Read touches a field only when its option was given. The
// multiplier stays a double because fractions are accepted and cut off later, in RunTone.
struct ToneOptions {
  int shape[2] = {kSquare, kSquare};
  int freq[2] = {100, 100};
  int left[2] = {20000, 20000};
  int right[2] = {20000, 20000};
  double multiplier = 32;
  int blocks = 1;
  QString out;
};

// Fills options from a parsed command line; returns an error text for bad usage.
QString Read(const CommandLine& line, ToneOptions& options) {
  if (!line.Positional().isEmpty()) return QStringLiteral("unexpected argument '%1'").arg(line.Positional().first());
  // Ties each whole-number option to the field it fills and to its lowest and highest value. The
  // same bounds go into the error message, so a new option of this kind needs one row here, its
  // name in RunTone's list and a line in the help.
  const struct {
    const char* name;
    int* target;
    int low, high;
  } integers[] = {{"shape1", &options.shape[0], 0, 2},      {"shape2", &options.shape[1], 0, 2},
                  {"freq1", &options.freq[0], 1, 20000},    {"freq2", &options.freq[1], 1, 20000},
                  {"left1", &options.left[0], 0, 32767},    {"left2", &options.left[1], 0, 32767},
                  {"right1", &options.right[0], 0, 32767},  {"right2", &options.right[1], 0, 32767},
                  {"blocks", &options.blocks, 1, 65536}};
  for (const auto& option : integers) {
    // An option may be given several times. Each value is checked and goes to the same field, so
    // with --freq1 200 --freq1 300 the result is 300, while a bad first value is still refused.
    for (const QString& value : line.Values(option.name)) {
      if (!ParseInt(value, option.low, option.high, *option.target))
        return QStringLiteral("--%1 takes a whole number from %2 to %3, not '%4'")
            .arg(QLatin1String(option.name))
            .arg(option.low)
            .arg(option.high)
            .arg(value);
    }
  }
  // Fractions are cut off, so anything below 1025 gives at most 1024.
  for (const QString& value : line.Values("multiplier"))
    if (!ParseNumber(value, 1, std::nextafter(1025.0, 0.0), options.multiplier))
      return QStringLiteral("--multiplier takes a number from 1 to 1024, not '%1'").arg(value);
  for (const QString& value : line.Values("out")) {
    if (value.isEmpty()) return QStringLiteral("--out needs a file name");
    options.out = value;
  }
  // Catches an --out that was never given; one given with an empty value has already been refused
  // in the loop.
  if (options.out.isEmpty()) return QStringLiteral("--out FILE.wav is required");
  return {};
}

}  // namespace

int RunTone(const QStringList& args) {
  CommandLine line({"shape1=", "freq1=", "left1=", "right1=", "shape2=", "freq2=", "left2=", "right2=",
                    "multiplier=", "blocks=", "out=", "help"});
  const std::optional<UsageError> misuse = line.Parse(args);
  // Help is tested before misuse, so a request for it wins over a usage error found by Parse.
  if (line.WantsHelp()) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  ToneOptions options;
  // Read runs only if parsing succeeded; either way an empty text means the usage is good.
  const QString usage = misuse ? misuse->message : Read(line, options);
  if (!usage.isEmpty()) {
    std::fprintf(stderr, "earsight tone: %s\nTry 'earsight tone --help'.\n", qPrintable(usage));
    return 2;
  }

  GeneratorParameters parameters;
  parameters.Song1Shape = options.shape[0];
  parameters.Song1Freq = options.freq[0];
  parameters.Song1LeftLevel = options.left[0];
  parameters.Song1RightLevel = options.right[0];
  parameters.Song2Shape = options.shape[1];
  parameters.Song2Freq = options.freq[1];
  parameters.Song2LeftLevel = options.left[1];
  parameters.Song2RightLevel = options.right[1];
  // Cutting the fraction before the shift keeps the size a multiple of 1024, so the divisions
  // below leave no remainder: 2.9 gives 2 and 2048 bytes. The largest, 1024, gives 1048576, well
  // within 32 bits.
  const int32_t blockBytes = static_cast<int32_t>(std::trunc(options.multiplier)) << 10;

  // A reader of stdout that leaves must not end the program with the file half written.
  std::signal(SIGPIPE, SIG_IGN);
  WavWriter wav;
  // The total number of frames is handed over before any block is made. It is multiplied in 64
  // bits because 65536 blocks of 262144 frames are 17179869184, too many for an int.
  if (!wav.Open(options.out, int64_t{options.blocks} * (blockBytes / kBytesPerFrame))) {
    std::fprintf(stderr, "earsight tone: %s\n", qPrintable(wav.Error()));
    return 1;
  }
  // Sizes count 16-bit samples, not bytes. The default block of 32768 bytes has 16384 interleaved
  // samples, and each channel buffer holds 8192 plus one.
  std::vector<int16_t> stereo(static_cast<size_t>(blockBytes) / 2);
  std::vector<int16_t> left(static_cast<size_t>(blockBytes) / 4 + 1), right(left.size());
  // The clocks live outside the loop so that each block carries on where the previous one ended;
  // setting them to 0 per block would restart the waves.
  double leftClock = 0, rightClock = 0;
  for (int k = 0; k < options.blocks && !wav.Failed(); ++k) {
    SynthesizeStereoBlock(parameters, stereo.data(), left.data(), right.data(), blockBytes / 2, leftClock, rightClock);
    wav.Append(stereo.data(), blockBytes / kBytesPerFrame);
  }
  // Closing comes before the error check so that a failure while finishing the file is reported
  // too, as is one that ended the loop early.
  wav.Close();
  if (!wav.Error().isEmpty()) {
    std::fprintf(stderr, "earsight tone: %s\n", qPrintable(wav.Error()));
    return 1;
  }
  return 0;
}

}  // namespace earsight
