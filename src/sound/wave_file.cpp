/*
 * Turns a RIFF WAVE image in memory into interleaved 16-bit samples and a short description of
 * them. ReadWave first walks the chunks and only remembers where the format, data and fact chunks
 * lie, so their order in the image does not matter; it then checks the header fields and converts.
 * PCM is converted directly, while ADPCM goes block by block through DecodeAdpcmBlock, which
 * appends to the same sample vector. Each block carries its own start values, so no decoder state
 * passes from one block to the next. GetWaveDuration needs only the filled WaveInfo.
 */
#include "sound/wave_file.h"

#include <algorithm>
#include <cstring>

#include "foundation/little_endian.h"

namespace sound {
namespace {

// Indexed by AdpcmState::index, which has to stay within 0 to 88; both places that set it clamp it
// to that range.
constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a nibble. Small differences move the step index down by one,
// large ones raise it by up to 8, so the step size follows the loudness of the signal.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kMaxRate = 384000;

// The running decoder of one channel. Each nibble changes both fields, so a channel's nibbles have
// to be fed in order and to its own state.
struct AdpcmState {
    int predictor = 0;
    int index = 0;

    // Bit 3 is the sign and bits 2 to 0 add a whole, a half and a quarter step to a base of an
    // eighth. From predictor 0 and index 0 (step 7), nibble 7 gives 0 + 7 + 3 + 1 = 11, and the
    // index becomes 8, so the next step is 16.
    std::int16_t Next(int nibble) {
        const int step = kStepTable[index];
        int diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        predictor += (nibble & 8) ? -diff : diff;
        // Clamping the stored predictor, not just the returned value, keeps later differences
        // working from a value in 16-bit range and makes the cast below lossless.
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble & 7], 0, 88);
        return static_cast<std::int16_t>(predictor);
    }
};

// Returns false so that callers can leave with the reason in one statement; a null error pointer
// just loses the text.
bool Fail(std::string* error, const char* reason) {
    if (error)
        *error = reason;
    return false;
}

// One block (possibly cut short at the end of the data) of interleaved IMA
// ADPCM: a 4-byte header per channel, then groups of 4 bytes (8 samples) per
// channel in turn.
void DecodeAdpcmBlock(const std::uint8_t* block, std::size_t size, int channels, std::size_t framesPerBlock,
                      std::vector<std::int16_t>& out) {
    const std::size_t header = 4u * static_cast<std::size_t>(channels);
    // A tail too short for the channel headers adds no frames.
    if (size < header)
        return;
    // Two states and two rows of decoded samples, so channels must be 1 or 2; ReadWave checks that
    // before it gets here.
    AdpcmState state[2];
    for (int c = 0; c < channels; ++c) {
        // The cast to 16 bits makes the value signed before it widens: 0xFFFF starts the channel
        // at -1, not at 65535.
        state[c].predictor = static_cast<std::int16_t>(GetU16LE(block + 4 * c));
        // The byte can hold up to 255, which would read past the step table.
        state[c].index = std::min<int>(block[4 * c + 2], 88);
        // The header's value is itself the first frame of the block, which is why the frame count
        // below starts at 1.
        out.push_back(static_cast<std::int16_t>(state[c].predictor));
    }
    std::size_t frames = 1;
    const std::size_t group = 4u * static_cast<std::size_t>(channels);
    // A group holds 8 samples of one channel and then 8 of the next, while the output alternates
    // channels frame by frame, so a whole group is decoded before it is written.
    std::int16_t decoded[2][8];
    // Only whole groups are decoded; bytes left over at the end of a shortened block are dropped.
    for (std::size_t at = header; at + group <= size && frames < framesPerBlock; at += group) {
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* bytes = block + at + 4 * c;
            for (int i = 0; i < 4; ++i) {
                // The low nibble is the earlier sample of the two.
                decoded[c][2 * i] = state[c].Next(bytes[i] & 0x0F);
                decoded[c][2 * i + 1] = state[c].Next(bytes[i] >> 4);
            }
        }
        // framesPerBlock can fall inside a group, in which case the rest of that group is decoded
        // but not written.
        for (int i = 0; i < 8 && frames < framesPerBlock; ++i, ++frames)
            for (int c = 0; c < channels; ++c)
                out.push_back(decoded[c][i]);
    }
}

} // namespace

bool ReadWave(const std::uint8_t* image, std::size_t size, WaveInfo& info, platform::PcmSound& pcm,
              std::string* error) {
    // Both results are emptied first, so nothing from an earlier image survives. After a later
    // failure info may already hold header fields, but no samples have been written.
    info = {};
    pcm = {};
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE image");
    const std::uint8_t* fmt = nullptr;
    std::uint64_t fmtLength = 0;
    const std::uint8_t* data = nullptr;
    std::uint64_t dataLength = 0;
    bool haveFact = false;
    std::uint32_t factSamples = 0;
    // Kept in 64 bits because a chunk may claim nearly 4 GB, and adding that to a 32-bit position
    // could wrap back into the image.
    std::uint64_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint8_t* chunk = image + pos;
        const std::uint64_t length = GetU32LE(chunk + 4);
        const std::uint64_t body = pos + 8;
        // The loop condition ensures body is at most size, so the subtraction cannot wrap. Later
        // reads use this shortened length, not the claimed one.
        const std::uint64_t available = std::min<std::uint64_t>(length, size - body);
        // The first chunk of each kind counts; later ones with the same name are skipped.
        if (!fmt && std::memcmp(chunk, "fmt ", 4) == 0) {
            fmt = image + body;
            fmtLength = available;
        } else if (!data && std::memcmp(chunk, "data", 4) == 0) {
            data = image + body;
            dataLength = available;
        } else if (!haveFact && std::memcmp(chunk, "fact", 4) == 0 && available >= 4) {
            haveFact = true;
            factSamples = GetU32LE(image + body);
        }
        // Chunks start at even offsets, so an odd length is followed by a pad byte: a body at 20
        // with length 5 puts the next chunk at 26. A claimed length beyond the image ends the
        // loop.
        pos = body + length + (length & 1);
    }
    // The fields read below end with the bit count at offsets 14 and 15, so 16 bytes are the least
    // that will do.
    if (!fmt || fmtLength < 16)
        return Fail(error, "no format chunk");
    if (!data)
        return Fail(error, "no data chunk");
    info.formatTag = GetU16LE(fmt);
    // The extensible header names its format in the first word of its
    // sub-format.
    if (info.formatTag == kWaveExtensible && fmtLength >= 40)
        info.formatTag = GetU16LE(fmt + 24);
    info.channels = GetU16LE(fmt + 2);
    // Limited before the cast so that a rate with its top bit set does not turn negative; the
    // range check below then refuses it.
    info.rate = static_cast<int>(std::min<std::uint32_t>(GetU32LE(fmt + 4), 0x7FFFFFFF));
    const int blockAlign = GetU16LE(fmt + 12);
    info.bits = GetU16LE(fmt + 14);
    info.dataLength = static_cast<std::uint32_t>(dataLength);
    // Everything after this relies on the channel count being 1 or 2, from the divisions to the
    // decoder's fixed arrays.
    if (info.channels != 1 && info.channels != 2)
        return Fail(error, "only mono and stereo samples are played");
    if (info.rate <= 0 || info.rate > kMaxRate)
        return Fail(error, "bad sample rate");
    pcm.channels = info.channels;
    pcm.rate = info.rate;
    if (info.formatTag == kWavePcm) {
        if (info.bits != 8 && info.bits != 16)
            return Fail(error, "only 8- and 16-bit PCM is played");
        // Only whole frames are kept. In 16-bit stereo a frame is 4 bytes, so 10 bytes of data
        // give 2 frames and the last 2 bytes are ignored.
        const std::size_t frameBytes = static_cast<std::size_t>(info.channels) * (info.bits / 8);
        const std::size_t frames = static_cast<std::size_t>(dataLength) / frameBytes;
        pcm.samples.resize(frames * info.channels);
        // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512. 16-bit samples are taken as they stand.
        for (std::size_t i = 0; i < pcm.samples.size(); ++i)
            pcm.samples[i] = info.bits == 8 ? static_cast<std::int16_t>((data[i] - 128) * 256)
                                            : static_cast<std::int16_t>(GetU16LE(data + 2 * i));
        info.sampleCount = static_cast<std::uint32_t>(frames);
        return true;
    }
    if (info.formatTag == kWaveImaAdpcm) {
        if (info.bits != 4)
            return Fail(error, "IMA ADPCM must have 4 bits per sample");
        const std::size_t header = 4u * static_cast<std::size_t>(info.channels);
        // A block needs its headers and at least one group, and the rest must be whole groups; a
        // group is as large as the headers, so header serves as divisor. This also rules out a
        // block size of 0, on which the loop below would not advance.
        if (static_cast<std::size_t>(blockAlign) <= header || (blockAlign - header) % header != 0)
            return Fail(error, "bad ADPCM block size");
        // Frames a block of this size can hold: the header's sample and 8 per
        // group of 4 bytes a channel.
        const std::size_t capacity = (static_cast<std::size_t>(blockAlign) - header) * 2 / info.channels + 1;
        std::size_t framesPerBlock = capacity;
        // The format chunk may state its own frame count per block. A smaller count cuts each
        // block short, and one above the capacity is lowered to it.
        if (fmtLength >= 20 && GetU16LE(fmt + 16) >= 2) {
            const std::size_t given = GetU16LE(fmt + 18);
            if (given == 0)
                return Fail(error, "bad ADPCM block size");
            framesPerBlock = std::min(given, capacity);
        }
        // Room for all full blocks plus one more for a shortened last block, so that decoding need
        // not grow the vector.
        pcm.samples.reserve(static_cast<std::size_t>(dataLength) / blockAlign * framesPerBlock *
                                info.channels +
                            framesPerBlock * info.channels);
        for (std::uint64_t at = 0; at < dataLength; at += static_cast<std::uint64_t>(blockAlign)) {
            const std::size_t blockSize =
                static_cast<std::size_t>(std::min<std::uint64_t>(blockAlign, dataLength - at));
            DecodeAdpcmBlock(data + at, blockSize, info.channels, framesPerBlock, pcm.samples);
        }
        std::size_t frames = pcm.FrameCount();
        // The last block is usually padded, and the fact chunk's count trims that padding. A count
        // larger than what was decoded is ignored, since those frames do not exist.
        if (haveFact && factSamples < frames) {
            frames = factSamples;
            pcm.samples.resize(frames * info.channels);
        }
        info.sampleCount = static_cast<std::uint32_t>(frames);
        return true;
    }
    return Fail(error, "unsupported sample format");
}

// 16-bit stereo with 176400 data bytes has 32 bits a frame, which makes 44100 frames, or one
// second at a rate of 44100. A rate of 0 or less gives 0 instead of a division by it.
float GetWaveDuration(const WaveInfo& info) {
    if (info.rate <= 0)
        return 0.0f;
    std::uint32_t samples = 0;
    if (info.formatTag == kWaveImaAdpcm) {
        samples = info.sampleCount;
    } else {
        const std::uint32_t frameBits =
            static_cast<std::uint32_t>(info.bits) * static_cast<std::uint32_t>(info.channels);
        if (frameBits == 0)
            return 0.0f;
        // Multiplied in 64 bits because the bit count of a data chunk of 512 MB or more does not
        // fit in 32.
        samples = static_cast<std::uint32_t>(std::uint64_t{info.dataLength} * 8 / frameBits);
    }
    return static_cast<float>(samples) / static_cast<float>(info.rate);
}

} // namespace sound
