// Cursors over the object entries of a data packet. Flag bits and ordinary
// bytes share one sequence: bits are packed least significant first into a
// flag byte that sits where the first of its eight bits was written, and a
// reader that needs a bit and has none left takes the byte at its position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_stream.h"

class CNetWriter {
public:
    // Room for `room` bytes; writes beyond it are dropped and set the error.
    explicit CNetWriter(std::int64_t room);
    CNetWriter(const CNetWriter&) = delete;
    CNetWriter& operator=(const CNetWriter&) = delete;

    void WriteBit(bool bit) { bits_.WriteBits(bit ? 1u : 0u, 1); }
    void WriteUInt8(std::uint8_t v) { bits_.WriteBytes(&v, 1); }
    void WriteUInt16(std::uint16_t v);
    void WriteUInt32(std::uint32_t v);
    void WriteInt32(std::int32_t v) { WriteUInt32(static_cast<std::uint32_t>(v)); }
    void WriteFloat(float v);
    void WriteBytes(const void* data, std::size_t size) {
        bits_.WriteBytes(data, static_cast<std::int64_t>(size));
    }

    // Bytes used so far, the open flag byte included.
    std::int64_t GetSize() const { return bits_.GetCursor() - start_; }
    bool HasError() const { return bits_.HasError(); }

    // A point to come back to: what was written after it is forgotten.
    CBitStream Mark() const { return bits_; }
    void Rewind(const CBitStream& mark) { bits_ = mark; }

    // Stores the open flag byte and appends the bytes to `out`.
    void Finish(std::vector<std::uint8_t>& out);

private:
    CByteBuffer buffer_;
    CBitStream bits_;
    std::int64_t start_ = 0;
};

class CNetReader {
public:
    CNetReader(const std::uint8_t* data, std::size_t size);
    CNetReader(const CNetReader&) = delete;
    CNetReader& operator=(const CNetReader&) = delete;

    bool ReadBit() { return bits_.ReadBit() != 0; }
    std::uint8_t ReadUInt8();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    float ReadFloat();
    bool ReadBytes(void* data, std::size_t size) {
        return bits_.ReadBytes(data, static_cast<std::int64_t>(size));
    }

    // Set by any read past the end; the missing bytes read as zero.
    bool HasError() const { return bits_.HasError(); }
    void SetError() { failed_ = true; }
    bool Failed() const { return failed_ || bits_.HasError(); }
    std::int64_t GetAvailable() const { return bits_.GetAvailable(); }

private:
    CByteView view_;
    CBitStream bits_;
    bool failed_ = false;
};
