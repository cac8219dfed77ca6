// MP3 samples from the sound packs, decoded whole to 16-bit stereo.
#include <cstddef>
#include <cstdint>

#include "platform/audio_output.h"

// Decodes arbitrary bytes as MP3 and traps unless the result is either whole 44100 Hz stereo
// within the limit or an error text with no samples.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::PcmSound pcm;
    std::string error;
    // Counted in bytes: 16777216, so at most 8388608 samples.
    constexpr std::size_t kLimit = std::size_t{16} << 20;
    if (platform::DecodeMp3(data, size, pcm, &error, kLimit)) {
        if (pcm.channels != 2 || pcm.rate != 44100 || pcm.samples.empty() || pcm.samples.size() % 2 != 0 ||
            pcm.samples.size() * 2 > kLimit)
            __builtin_trap();
    } else if (error.empty() || !pcm.samples.empty()) {
        __builtin_trap();
    }
    return 0;
}
