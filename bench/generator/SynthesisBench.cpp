// One stereo block as playback makes it (the left and the right mono block, then
// their interleave) at block multipliers 1, 4 and 32. The counter "realtime" is
// the block's playing time over the time it took to make: playback needs more
// than 1, the goal is at least 100.
#include <benchmark/benchmark.h>

#include <vector>

#include "generator/Synthesis.h"

namespace earsight {
namespace {

void BM_StereoBlock(benchmark::State& state, int32_t shape1, int32_t shape2) {
  const int32_t blockBytes = static_cast<int32_t>(state.range(0)) * 1024;
  const int32_t wordCount = blockBytes / 2;
  GeneratorParameters parameters;
  parameters.Song1Shape = shape1;
  parameters.Song1Freq = 1000;
  parameters.Song1LeftLevel = 20000;
  parameters.Song1RightLevel = 12000;
  parameters.Song2Shape = shape2;
  parameters.Song2Freq = 100;
  parameters.Song2LeftLevel = 8000;
  parameters.Song2RightLevel = 16000;
  std::vector<int16_t> stereo(static_cast<size_t>(wordCount)), left(wordCount / 2 + 1), right(wordCount / 2 + 1);
  double leftClock = 0, rightClock = 0;
  for (auto _ : state) {
    SynthesizeStereoBlock(parameters, stereo.data(), left.data(), right.data(), wordCount, leftClock, rightClock);
    benchmark::DoNotOptimize(stereo.data());
    benchmark::ClobberMemory();
  }
  const double blockSeconds = static_cast<double>(wordCount / 2) / kGeneratorSampleRate;
  state.counters["realtime"] =
      benchmark::Counter(blockSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frames"] = wordCount / 2;
}

BENCHMARK_CAPTURE(BM_StereoBlock, sine_and_square, kSine, kSquare)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StereoBlock, two_squares, kSquare, kSquare)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StereoBlock, two_sines, kSine, kSine)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace earsight

BENCHMARK_MAIN();
