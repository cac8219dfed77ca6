// WAV sample images for tests, fuzz seeds and the sample data: 8- and 16-bit
// PCM and IMA ADPCM, mono or stereo, with chunks of any kind before or after
// the sound, odd lengths padded, and data chunks that claim more than they
// hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavewriter {

struct ExtraChunk {
    std::string id; // four characters
    std::vector<std::uint8_t> body;
};

struct WaveOptions {
    int channels = 1;
    int rate = 22050;
    int bits = 16; // 8 or 16 for PCM; ignored for ADPCM
    bool adpcm = false;
    int blockAlign = 256;             // ADPCM bytes per block (per channel header included)
    bool writeFact = true;            // ADPCM: the "fact" chunk with the frame count
    std::vector<ExtraChunk> before;   // chunks between "WAVE" and "fmt "
    std::vector<ExtraChunk> between;  // chunks between "fmt " and "data"
    std::vector<ExtraChunk> after;    // chunks after "data"
    std::uint32_t claimExtraData = 0; // added to the data chunk's length field only
    int formatTag = -1;               // replaces the format tag when 0 or more
};

// 16-bit frames (interleaved when stereo) to a WAV image; 8-bit keeps the
// high byte.
std::vector<std::uint8_t> WaveImage(const std::vector<std::int16_t>& samples, const WaveOptions& options);

// A sine tone of `hz` at `amplitude` (0..1), the same on every channel.
std::vector<std::int16_t> Tone(double hz, int rate, double seconds, int channels, double amplitude);

// IMA ADPCM blocks of `blockAlign` bytes for the frames; the last block is cut
// short after its last group.
std::vector<std::uint8_t> EncodeImaAdpcm(const std::vector<std::int16_t>& samples, int channels,
                                         int blockAlign);
int AdpcmFramesPerBlock(int channels, int blockAlign);

} // namespace wavewriter
