/*
 * Builds RIFF/WAVE images in memory from interleaved 16-bit frames, as PCM or IMA ADPCM. WaveImage
 * fills the format, fact and sound bodies first, wraps them through PutChunk in file order, and
 * adds the RIFF header last, when the total size is known. Compressed sound comes from
 * EncodeImaAdpcm, which keeps one Encoder per channel; both take their block length from
 * AdpcmFramesPerBlock, so header and data agree. Tone makes input in the same interleaved layout.
 */
#include "writers/wave_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace wavewriter {
namespace {

constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code without its sign bit: codes 0 to 3 shrink the step by one entry, 4 to 7 grow
// it by two to eight.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// `extraLength` raises only the length field; no bytes are added for it.
void PutChunk(std::vector<std::uint8_t>& out, const std::string& id, const std::vector<std::uint8_t>& body,
              std::uint32_t extraLength = 0) {
    if (id.size() != 4)
        throw std::invalid_argument("chunk ids have four characters");
    out.insert(out.end(), id.begin(), id.end());
    Put32(out, static_cast<std::uint32_t>(body.size()) + extraLength);
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start on even offsets. The pad byte stays out of the chunk's own length: a 3-byte
    // body states 3 and takes 4.
    if (body.size() & 1)
        out.push_back(0);
}

// Tracks what a decoder will have reconstructed, not the true signal, so quantizing errors don't
// pile up.
struct Encoder {
    int predictor = 0;
    int index = 0;

    // From predictor 0 and index 0 (step 7), sample 10 gives code 6: 10 >= 7 sets bit 4 and leaves
    // 3, 3 >= 3 sets bit 2 and leaves 0. The predictor becomes 7 + 3 = 10 and the index 6.
    int Encode(int sample) {
        const int step = kStepTable[index];
        int diff = sample - predictor;
        int nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // Summed from the same truncated shifts a decoder uses; taking it from `diff` instead
        // would let the two drift apart.
        int delta = step >> 3;
        if (diff >= step) {
            nibble |= 4;
            diff -= step;
            delta += step;
        }
        if (diff >= step >> 1) {
            nibble |= 2;
            diff -= step >> 1;
            delta += step >> 1;
        }
        if (diff >= step >> 2) {
            nibble |= 1;
            delta += step >> 2;
        }
        predictor += (nibble & 8) ? -delta : delta;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble & 7], 0, 88);
        return nibble;
    }
};

} // namespace

// Each channel's 4-byte header holds one whole sample, hence the + 1; every other byte holds two.
// For 256 bytes, mono gives 252 * 2 + 1 = 505 frames, stereo 249.
int AdpcmFramesPerBlock(int channels, int blockAlign) {
    return (blockAlign - 4 * channels) * 2 / channels + 1;
}

// Takes one or two channels. `blockAlign` less the headers must be a multiple of 4 * `channels`,
// the size of one group, or full blocks come out longer than stated.
std::vector<std::uint8_t> EncodeImaAdpcm(const std::vector<std::int16_t>& samples, int channels,
                                         int blockAlign) {
    const std::size_t frames = samples.size() / channels;
    const std::size_t perBlock = static_cast<std::size_t>(AdpcmFramesPerBlock(channels, blockAlign));
    std::vector<std::uint8_t> out;
    Encoder enc[2];
    for (std::size_t start = 0; start < frames; start += perBlock) {
        const std::size_t count = std::min(perBlock, frames - start);
        for (int c = 0; c < channels; ++c) {
            // The block's first frame is stored exactly, which restarts the predictor; the step
            // index carries on from the previous block.
            enc[c].predictor = samples[start * channels + c];
            Put16(out, static_cast<std::uint16_t>(enc[c].predictor));
            out.push_back(static_cast<std::uint8_t>(enc[c].index));
            out.push_back(0);
        }
        // Groups of 8 frames; the last group is filled with its last frame.
        for (std::size_t f = 1; f < count; f += 8) {
            // Channels alternate in runs of 4 bytes, 8 samples each. In a last block of 10 frames,
            // the second group repeats frame 9 eight times.
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < 8; i += 2) {
                    auto at = [&](std::size_t k) {
                        const std::size_t frame = start + std::min(f + k, count - 1);
                        return samples[frame * channels + c];
                    };
                    // The earlier sample must be encoded first, as each call moves the state; it
                    // goes in the low half of the byte.
                    const int lo = enc[c].Encode(at(i));
                    const int hi = enc[c].Encode(at(i + 1));
                    out.push_back(static_cast<std::uint8_t>(lo | (hi << 4)));
                }
            }
        }
    }
    return out;
}

std::vector<std::int16_t> Tone(double hz, int rate, double seconds, int channels, double amplitude) {
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v =
            std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate) * amplitude * 32767.0;
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<std::int16_t>(std::lround(v));
    }
    return out;
}

std::vector<std::uint8_t> WaveImage(const std::vector<std::int16_t>& samples, const WaveOptions& o) {
    std::vector<std::uint8_t> fmt;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> fact;
    const std::uint32_t frames = static_cast<std::uint32_t>(samples.size() / o.channels);
    if (o.adpcm) {
        Put16(fmt, o.formatTag >= 0 ? o.formatTag : 0x11);
        Put16(fmt, o.channels);
        Put32(fmt, o.rate);
        const int perBlock = AdpcmFramesPerBlock(o.channels, o.blockAlign);
        // Average bytes per second, multiplied in 64 bits to avoid overflow: 22050 * 256 / 505 =
        // 11177.
        Put32(fmt, static_cast<std::uint32_t>(std::uint64_t{static_cast<std::uint32_t>(o.rate)} *
                                              o.blockAlign / perBlock));
        Put16(fmt, o.blockAlign);
        Put16(fmt, 4);
        // Size of the format extension, which is the frames-per-block field that follows.
        Put16(fmt, 2);
        Put16(fmt, perBlock);
        data = EncodeImaAdpcm(samples, o.channels, o.blockAlign);
        Put32(fact, frames);
    } else {
        const int bytes = o.bits / 8;
        Put16(fmt, o.formatTag >= 0 ? o.formatTag : 1);
        Put16(fmt, o.channels);
        Put32(fmt, o.rate);
        Put32(fmt, o.rate * o.channels * bytes);
        Put16(fmt, o.channels * bytes);
        Put16(fmt, o.bits);
        // 8-bit PCM is unsigned around 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
        for (std::int16_t s : samples) {
            if (o.bits == 8)
                data.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
            else
                Put16(data, static_cast<std::uint16_t>(s));
        }
    }
    std::vector<std::uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const ExtraChunk& c : o.before)
        PutChunk(body, c.id, c.body);
    PutChunk(body, "fmt ", fmt);
    if (o.adpcm && o.writeFact)
        PutChunk(body, "fact", fact);
    for (const ExtraChunk& c : o.between)
        PutChunk(body, c.id, c.body);
    PutChunk(body, "data", data, o.claimExtraData);
    for (const ExtraChunk& c : o.after)
        PutChunk(body, c.id, c.body);
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // Counts "WAVE", chunk headers and pad bytes, but not `claimExtraData`, so it stays the real
    // size.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace wavewriter
