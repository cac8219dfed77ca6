// Datagrams of the UDP protocol, built byte by byte for tests and fuzz seeds:
// every kind, data packets with a stream block and object entries, and the
// frames of message links.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

using Bytes = std::vector<std::uint8_t>;

// One object entry: an update carries the object's own encoding.
struct EntryFields {
    bool update = true;
    std::uint8_t type = 0;
    std::uint16_t id = 0;
    Bytes payload;
};

struct DataPacketFields {
    std::uint16_t sequence = 0;
    std::uint16_t ackBase = 0;
    std::uint32_t ackMask = 0;
    std::uint16_t blockOffset = 0;
    Bytes block; // at most 255 bytes
    std::vector<EntryFields> entries;
};

// The entries with their flag bits packed into flag bytes placed where the
// first of each eight bits is written.
Bytes BuildEntries(const std::vector<EntryFields>& entries);
// [0][sequence][ack base][ack mask][block offset][block length][block][count][entries]
Bytes BuildDataPacket(const DataPacketFields& fields);
Bytes BuildDisconnect(std::int32_t linkId);
Bytes BuildGetInfo(float clock);
Bytes BuildLogin(std::int32_t magic, std::int32_t linkId, std::int32_t rate, const Bytes& payload);
Bytes BuildInfo(const std::uint8_t echo[4], std::int32_t magic, const Bytes& description);
Bytes BuildAccepted(std::int32_t linkId);
Bytes BuildRejected(std::int32_t linkId, std::uint8_t reason);
Bytes BuildMaster(std::int32_t sessionId, std::int32_t masterId);
// [uint32 length][bytes]
Bytes BuildFrame(const Bytes& message);

} // namespace writers
