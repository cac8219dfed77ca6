// Session search data built byte by byte for tests and fuzz seeds: session
// descriptions, master records and answers, the address book, and the
// payloads of the lobby's replicated objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

using Bytes = std::vector<std::uint8_t>;

// a.b.c.d:port as 16 stored bytes (family 2, port in network order, zeros).
Bytes StoredAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port);

struct SessionFields {
    std::string serverName = "Server";
    std::int32_t gameType = 1;
    std::string mapName = "map";
    std::uint8_t players = 1;
    std::uint8_t maxPlayers = 8;
    std::uint8_t password = 0;
};
// The description of an info answer (zero-terminated texts).
Bytes SessionDescription(const SessionFields& fields);
// A whole info datagram: [5][echo float][magic][description].
Bytes InfoDatagram(float echo, std::int32_t magic, const SessionFields& fields);

struct RecordFields {
    std::int32_t sessionId = 1;
    std::int32_t masterId = 0;
    std::string serverName = "Server";
    std::string mapName = "map";
    std::uint8_t players = 1;
    std::uint8_t maxPlayers = 8;
    std::uint8_t password = 0;
    std::uint8_t gameType = 1;
    std::int32_t magic = static_cast<std::int32_t>(0xDEC0AD07u);
};
// A master record (length-prefixed texts).
Bytes SessionRecord(const RecordFields& fields);

struct MasterEntry {
    Bytes address; // 16 bytes
    RecordFields record;
};
// [uint32 length][squeezed run of address and record]; `lengthDelta` is
// added to the announced length.
Bytes MasterAnswer(const std::vector<MasterEntry>& entries, std::int32_t lengthDelta = 0);
// The same around raw data bytes (for cut or foreign records).
Bytes MasterAnswerOfData(const Bytes& data, std::int32_t lengthDelta = 0);

struct KnownServer {
    Bytes address; // 16 bytes
    Bytes description;
    // Written as field 2 in place of the description's length when not
    // negative (a damaged book).
    std::int32_t statedLength = -1;
};
// The address book file: the known-server record and the list stamp.
Bytes AddressBook(const std::vector<KnownServer>& servers, std::int32_t stamp);

// Payloads of the lobby objects.
class LobbyPayload {
public:
    LobbyPayload& Text(const std::string& text); // bytes and a zero
    LobbyPayload& Int32(std::int32_t value);
    LobbyPayload& UInt16(std::uint16_t value);
    LobbyPayload& UInt8(std::uint8_t value);
    LobbyPayload& Raw(const Bytes& bytes);
    // A null reference as a data packet codes it: a flag bit, type and id.
    // Bits share flag bytes as the packet cursor packs them, counted from the
    // payload's start.
    LobbyPayload& NullRef();
    // [uint16 n][n bytes]
    LobbyPayload& ItemBlock(const Bytes& bytes);
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
    int bitsLeft_ = 0;
};

} // namespace writers
