// WAV sample images as the sound packs hold them: RIFF chunks walked by their
// lengths, 8- or 16-bit PCM or IMA ADPCM, mono or stereo (also behind the
// extensible format header). ADPCM is decoded
// when the image is read, so every sample reaches the output as 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio_output.h"

namespace sound {

constexpr std::uint16_t kWavePcm = 0x0001;
constexpr std::uint16_t kWaveImaAdpcm = 0x0011;
constexpr std::uint16_t kWaveExtensible = 0xFFFE;

// What the format and data chunks say.
struct WaveInfo {
    std::uint16_t formatTag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::uint32_t dataLength = 0;  // bytes of the data chunk inside the image
    std::uint32_t sampleCount = 0; // frames (ADPCM: from the "fact" chunk or the blocks)
};

// Reads the image. False with a reason for anything but the formats above,
// a missing format or data chunk, or a damaged header. A data chunk that
// claims more than the image holds is cut at the image's end.
bool ReadWave(const std::uint8_t* image, std::size_t size, WaveInfo& info, platform::PcmSound& pcm,
              std::string* error);

// Seconds of sound the info describes: ADPCM by its sample count, PCM by the
// data length over bits x channels (0 when that is 0).
float GetWaveDuration(const WaveInfo& info);

} // namespace sound
