// Sound pack samples from outside: the RIFF chunks, PCM and IMA ADPCM.
#include <cstddef>
#include <cstdint>

#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sound::WaveInfo info;
    platform::PcmSound pcm;
    std::string error;
    if (sound::ReadWave(data, size, info, pcm, &error)) {
        // What was read is whole frames of a layout the output plays.
        if ((pcm.channels != 1 && pcm.channels != 2) || pcm.rate <= 0 ||
            pcm.samples.size() % pcm.channels != 0)
            __builtin_trap();
        if (pcm.FrameCount() != info.sampleCount || info.dataLength > size)
            __builtin_trap();
        const float seconds = sound::GetWaveDuration(info);
        if (!(seconds >= 0.0f))
            __builtin_trap();
        volatile std::int64_t sum = 0;
        for (std::int16_t s : pcm.samples)
            sum = sum + s;
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
