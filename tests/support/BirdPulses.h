#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/AudioEngine.h"
#include "generator/Synthesis.h"

namespace earsight::testing {

// The six generator fields a bird sweep sets for one band.
struct PulseFields {
  int32_t se1LLev = 0, se1RLev = 0, se2LLev = 0, se2RLev = 0, seLfreq = 0, seRfreq = 0;
};

// The 4096-byte block a band's pulse plays: two square waves from time 0 with
// the band's fields, under the stereo volume word.
inline std::vector<int16_t> ExpectedPulse(const PulseFields& f, uint32_t volumeWord) {
  GeneratorParameters p;
  p.Song1Shape = kSquare;
  p.Song2Shape = kSquare;
  p.Song1Freq = f.seLfreq;
  p.Song2Freq = f.seRfreq;
  p.Song1LeftLevel = f.se1LLev;
  p.Song1RightLevel = f.se1RLev;
  p.Song2LeftLevel = f.se2LLev;
  p.Song2RightLevel = f.se2RLev;
  std::vector<int16_t> stereo(2048), left(1025), right(1025), out(2048);
  double leftClock = 0, rightClock = 0;
  SynthesizeStereoBlock(p, stereo.data(), left.data(), right.data(), 2048, leftClock, rightClock);
  const std::vector<int32_t> mix(stereo.begin(), stereo.end());
  ApplyVolume(out.data(), mix.data(), out.size(), volumeWord);
  return out;
}

// Where each block starts (in frames), each found at or after the end of the
// one before; -1 from the first one not found on.
inline std::vector<int64_t> FindInOrder(const std::vector<int16_t>& samples,
                                        const std::vector<std::vector<int16_t>>& blocks, int64_t from = 0) {
  std::vector<int64_t> found;
  const int64_t frames = static_cast<int64_t>(samples.size()) / 2;
  for (const auto& block : blocks) {
    const int64_t length = static_cast<int64_t>(block.size()) / 2;
    int64_t at = -1;
    for (int64_t p = std::max<int64_t>(from, 0); p >= 0 && p + length <= frames; ++p) {
      if (std::equal(block.begin(), block.end(), samples.begin() + 2 * p)) {
        at = p;
        break;
      }
    }
    found.push_back(at);
    from = at < 0 ? -1 : at + length;
  }
  return found;
}

}  // namespace earsight::testing
