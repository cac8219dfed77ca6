/*
 * Packs numbers, low byte first, and single flag bits into one bit stream, and unpacks them again.
 * A writer collects into its own buffer until Finish appends the result to the caller's vector; a
 * reader must ask for the same kinds of values in the same order, as nothing in the data marks
 * them.
 */
#include "net/net_cursor.h"

#include <cstring>

#include "foundation/little_endian.h"

CNetWriter::CNetWriter(std::int64_t room) {
    bits_.BeginWrite(buffer_, room);
    start_ = bits_.GetCursor();
}

void CNetWriter::WriteUInt16(std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    bits_.WriteBytes(b, 2);
}

void CNetWriter::WriteUInt32(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    bits_.WriteBytes(b, 4);
}

void CNetWriter::WriteFloat(float v) {
    std::uint32_t raw;
    // The bit pattern is copied unchanged: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&raw, &v, 4);
    WriteUInt32(raw);
}

void CNetWriter::Finish(std::vector<std::uint8_t>& out) {
    // The size is read from the cursor before EndWrite changes the stream.
    std::int64_t size = GetSize();
    bits_.EndWrite();
    const std::uint8_t* data = buffer_.GetData() + start_;
    out.insert(out.end(), data, data + size);
}

CNetReader::CNetReader(const std::uint8_t* data, std::size_t size)
    : view_(static_cast<const void*>(data), static_cast<std::int64_t>(size)) {
    bits_.BeginRead(view_, static_cast<std::int64_t>(size));
}

std::uint8_t CNetReader::ReadUInt8() {
    std::uint8_t v = 0;
    bits_.ReadBytes(&v, 1);
    return v;
}

std::uint16_t CNetReader::ReadUInt16() {
    std::uint8_t b[2] = {};
    bits_.ReadBytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CNetReader::ReadUInt32() {
    std::uint8_t b[4] = {};
    bits_.ReadBytes(b, 4);
    return GetU32LE(b);
}

float CNetReader::ReadFloat() {
    std::uint32_t raw = ReadUInt32();
    float v;
    std::memcpy(&v, &raw, 4);
    return v;
}
