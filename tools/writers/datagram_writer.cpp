/*
 * Builds each kind of datagram as a byte vector, with numbers in little-endian order whatever the
 * host's own. The first byte tells the kind, from 0 for data packets to 255 for BuildMaster, and
 * the fields follow without padding. BuildDataPacket appends the output of BuildEntries as its
 * tail, while BuildFrame works on a finished message and only puts a length before it.
 */
#include "datagram_writer.h"

#include <cstring>

namespace writers {
namespace {

void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

Bytes BuildEntries(const std::vector<EntryFields>& entries) {
    Bytes out;
    // An index and not a pointer, because the push_backs below may move the buffer while this flag
    // byte still collects bits.
    std::size_t flagAt = 0;
    int bitsUsed = 8; // no flag byte open
    for (const EntryFields& e : entries) {
        // A new flag byte is opened only when an entry needs it, so no entries give no bytes, and
        // nine entries give one flag byte at the start and a second just before the ninth entry.
        if (bitsUsed == 8) {
            flagAt = out.size();
            out.push_back(0);
            bitsUsed = 0;
        }
        // Bits fill from the lowest up: update, no update, update leaves 0x05 in the flag byte.
        if (e.update)
            out[flagAt] = static_cast<std::uint8_t>(out[flagAt] | (1u << bitsUsed));
        ++bitsUsed;
        out.push_back(e.type);
        Put16(out, e.id);
        out.insert(out.end(), e.payload.begin(), e.payload.end());
    }
    return out;
}

Bytes BuildDataPacket(const DataPacketFields& fields) {
    Bytes out;
    out.push_back(0);
    Put16(out, fields.sequence);
    Put16(out, fields.ackBase);
    Put32(out, fields.ackMask);
    Put16(out, fields.blockOffset);
    // The length has to fit one byte, so a longer block is cut to its first 255 bytes and the
    // length always matches what follows. The block starts at offset 12.
    const std::size_t length = fields.block.size() > 255 ? 255 : fields.block.size();
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), fields.block.begin(), fields.block.begin() + static_cast<std::ptrdiff_t>(length));
    // The count is one byte too, so at most 255 entries can be counted.
    out.push_back(static_cast<std::uint8_t>(fields.entries.size()));
    Bytes entries = BuildEntries(fields.entries);
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

Bytes BuildDisconnect(std::int32_t linkId) {
    Bytes out{1};
    Put32(out, static_cast<std::uint32_t>(linkId));
    return out;
}

Bytes BuildGetInfo(float clock) {
    Bytes out{3};
    std::uint32_t raw;
    // Copies the float's bits, so that 1.0f goes out as 00 00 80 3F.
    std::memcpy(&raw, &clock, 4);
    Put32(out, raw);
    return out;
}

Bytes BuildLogin(std::int32_t magic, std::int32_t linkId, std::int32_t rate, const Bytes& payload) {
    Bytes out{4};
    Put32(out, static_cast<std::uint32_t>(magic));
    Put32(out, static_cast<std::uint32_t>(linkId));
    Put32(out, static_cast<std::uint32_t>(rate));
    // The payload has no length of its own; it runs to the end of the datagram.
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes BuildInfo(const std::uint8_t echo[4], std::int32_t magic, const Bytes& description) {
    Bytes out{5};
    // Reads exactly four bytes from `echo`, copied in the order given.
    out.insert(out.end(), echo, echo + 4);
    Put32(out, static_cast<std::uint32_t>(magic));
    out.insert(out.end(), description.begin(), description.end());
    return out;
}

Bytes BuildAccepted(std::int32_t linkId) {
    Bytes out{6};
    Put32(out, static_cast<std::uint32_t>(linkId));
    return out;
}

Bytes BuildRejected(std::int32_t linkId, std::uint8_t reason) {
    Bytes out{7};
    Put32(out, static_cast<std::uint32_t>(linkId));
    out.push_back(reason);
    return out;
}

Bytes BuildMaster(std::int32_t sessionId, std::int32_t masterId) {
    Bytes out{255};
    Put32(out, static_cast<std::uint32_t>(sessionId));
    Put32(out, static_cast<std::uint32_t>(masterId));
    return out;
}

Bytes BuildFrame(const Bytes& message) {
    Bytes out;
    // The length leaves out its own four bytes: a 3-byte message makes a 7-byte frame starting 03
    // 00 00 00.
    Put32(out, static_cast<std::uint32_t>(message.size()));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

} // namespace writers
