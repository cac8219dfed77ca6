// MP3 images of known tones, encoded by LAME, for the tests and the sample
// speech.
#pragma once

#include <cstdint>
#include <vector>

namespace mp3writer {

// 16-bit frames (interleaved when stereo) at `rate` to a constant-bit-rate MP3.
std::vector<std::uint8_t> EncodeMp3(const std::vector<std::int16_t>& samples, int channels, int rate,
                                    int kbps = 128);

} // namespace mp3writer
