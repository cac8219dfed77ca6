// The squeeze codec: an LZ77 coder with a 1 KB window that persists from one
// block to the next, so that short, repetitive messages on one link compress
// well. Each end of a link keeps one codec per direction; both start from a
// reset codec and see the same blocks in the same order.
//
// Block: [u32 raw length n][tokens]. Each token starts with one bit: 0 for a
// literal (the next raw byte), 1 for a match (length code, offset code). Bits
// are packed least significant first into bit bytes that sit where their
// first bit was written, between the literal bytes.
#pragma once

#include <cstdint>

#include "foundation/byte_stream.h"

class CLzCodec {
public:
    static constexpr int kWindowSize = 1024;
    // Longest match the encoder writes and the farthest it looks back.
    static constexpr int kMaxEncodedLength = 225;
    static constexpr int kMaxEncodedDistance = 797;

    CLzCodec();

    // Empties the window and the tables; the start of every link or file.
    void Reset();

    // Codes the whole data of `input` (from its start to its data end) as one
    // block at the output's position; leaves the input's position after the data.
    void Compress(CByteStream& input, CByteBuffer& output);

    // Reads one block at the input's position and appends the bytes it
    // produces at the output's position; the input's position then lies after
    // the block. The block's raw length must not exceed maxRawLength, and every
    // bit and byte is read within the input's data. On a bad block: false,
    // the input's error flag set, neither position moved, nothing counted as
    // output data, and the codec refuses further blocks until it is reset
    // (its window no longer matches the peer's).
    bool Decompress(CByteStream& input, CByteBuffer& output, std::uint32_t maxRawLength);

    // A block failed since the last reset.
    bool IsBroken() const { return broken_; }

private:
    void WriteLiteral(std::uint8_t b);
    void WriteMatch(int first, int start, int length);

    // Encoder: byte i mirrored at i + 1,024 so that matches compare without
    // wrapping. The decoder uses the first half.
    std::uint8_t window_[2 * kWindowSize];
    // Per window index, the distance back to the previous index whose byte
    // pair had the same hash (1 to 1,024; 1,024 = none).
    std::int32_t chainLinks_[kWindowSize];
    // Per pair hash, the window index where it was seen last.
    std::int32_t hashHeads_[kWindowSize];
    CBitStream writer_;
    // Encoder: window index of the latest byte; decoder: of the next byte.
    std::int32_t position_ = 0;
    std::int32_t matchStart_ = -1;
    std::int32_t matchLength_ = 0;
    std::int32_t previousByte_ = 0;
    bool broken_ = false;
};
