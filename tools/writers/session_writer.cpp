/*
 * Builds session search data as raw bytes: addresses, descriptions, records, master answers, the
 * address book file and lobby payloads. Small helpers append numbers and texts to a byte vector;
 * larger forms embed the smaller ones, as when MasterAnswer joins addresses and records and passes
 * the run to MasterAnswerOfData for packing. Only the address book goes through an archive
 * instead.
 */
#include "writers/session_writer.h"

#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/lz_codec.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"

namespace writers {

namespace {

// Low byte first, whatever the byte order of the machine.
void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutZeroText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The lowest bit of the first byte tells the two prefix forms apart. A text of 6 bytes gets the
// single byte 12; one of 200 gets 401 in four bytes, 91 01 00 00 in hex. The limit is 128 because
// 127 * 2 still fits a byte.
void PutPrefixedText(Bytes& out, const std::string& text) {
    const auto n = static_cast<std::uint32_t>(text.size());
    if (n < 128)
        out.push_back(static_cast<std::uint8_t>(n * 2));
    else
        Put32(out, n * 2 + 1);
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

Bytes StoredAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    Bytes out(16, 0);
    out[0] = 2;
    // High byte first, the reverse of Put32: port 8080 is stored as 1F 90 in hex.
    out[2] = static_cast<std::uint8_t>(port >> 8);
    out[3] = static_cast<std::uint8_t>(port & 0xFF);
    out[4] = a;
    out[5] = b;
    out[6] = c;
    out[7] = d;
    return out;
}

Bytes SessionDescription(const SessionFields& f) {
    Bytes out;
    PutZeroText(out, f.serverName);
    Put32(out, static_cast<std::uint32_t>(f.gameType));
    PutZeroText(out, f.mapName);
    out.push_back(f.players);
    out.push_back(f.maxPlayers);
    out.push_back(f.password);
    return out;
}

Bytes InfoDatagram(float echo, std::int32_t magic, const SessionFields& fields) {
    Bytes out{5};
    std::uint32_t bits = 0;
    // Copies the bit pattern, so the float comes back exactly.
    std::memcpy(&bits, &echo, 4);
    Put32(out, bits);
    Put32(out, static_cast<std::uint32_t>(magic));
    Bytes description = SessionDescription(fields);
    out.insert(out.end(), description.begin(), description.end());
    return out;
}

Bytes SessionRecord(const RecordFields& f) {
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(f.sessionId));
    Put32(out, static_cast<std::uint32_t>(f.masterId));
    PutPrefixedText(out, f.serverName);
    PutPrefixedText(out, f.mapName);
    out.push_back(f.players);
    out.push_back(f.maxPlayers);
    out.push_back(f.password);
    // One byte after the password here, while SessionDescription writes the game type as four
    // bytes after the server name.
    out.push_back(f.gameType);
    Put32(out, static_cast<std::uint32_t>(f.magic));
    return out;
}

Bytes MasterAnswerOfData(const Bytes& data, std::int32_t lengthDelta) {
    CByteView input(data.data(), static_cast<std::int64_t>(data.size()));
    CByteBuffer squeezed;
    CLzCodec codec;
    if (data.empty())
        squeezed.WriteUInt32(0); // an empty block: the codec takes no empty input
    else
        codec.Compress(input, squeezed);
    squeezed.UpdateEnd();
    Bytes out;
    // The announced length counts its own four bytes. A negative lengthDelta works through
    // unsigned wrap-around: 20 with a delta of -3 announces 17.
    const auto total = static_cast<std::uint32_t>(4 + squeezed.GetDataEnd());
    Put32(out, total + static_cast<std::uint32_t>(lengthDelta));
    out.insert(out.end(), squeezed.GetData(), squeezed.GetData() + squeezed.GetDataEnd());
    return out;
}

Bytes MasterAnswer(const std::vector<MasterEntry>& entries, std::int32_t lengthDelta) {
    Bytes data;
    for (const MasterEntry& entry : entries) {
        data.insert(data.end(), entry.address.begin(), entry.address.end());
        Bytes record = SessionRecord(entry.record);
        data.insert(data.end(), record.begin(), record.end());
    }
    return MasterAnswerOfData(data, lengthDelta);
}

Bytes AddressBook(const std::vector<KnownServer>& servers, std::int32_t stamp) {
    CTaggedArchive archive;
    CMemoryStream file;
    archive.Open(file, false, 1);
    archive.OpenRecord(1);
    for (const KnownServer& server : servers) {
        archive.OpenRecord(1);
        Bytes address = server.address;
        // Pads or cuts the copy, because 16 bytes are taken from it whatever the description
        // supplied.
        address.resize(16, 0);
        archive.SerializeData(1, address.data(), 16);
        auto length = static_cast<std::int32_t>(server.description.size());
        // Only field 2 takes the stated length; field 3 below still carries the real bytes with
        // their real length.
        std::int32_t stated = server.statedLength >= 0 ? server.statedLength : length;
        archive.SerializeInt32(2, stated);
        Bytes description = server.description;
        archive.SerializeData(3, description.data(), length);
        archive.CloseRecord();
    }
    archive.CloseRecord();
    archive.SerializeInt32(2, stamp);
    archive.Close(file);
    Bytes out(static_cast<std::size_t>(file.GetSize()));
    if (!out.empty())
        std::memcpy(out.data(), file.GetBuffer(), out.size());
    return out;
}

LobbyPayload& LobbyPayload::Text(const std::string& text) {
    PutZeroText(bytes_, text);
    return *this;
}
LobbyPayload& LobbyPayload::Int32(std::int32_t value) {
    Put32(bytes_, static_cast<std::uint32_t>(value));
    return *this;
}
LobbyPayload& LobbyPayload::UInt16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}
LobbyPayload& LobbyPayload::UInt8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}
LobbyPayload& LobbyPayload::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
// The first call writes four bytes: flag byte, type and two-byte id. The next seven write three
// each, and the ninth opens a new flag byte. Other methods leave bitsLeft_ alone, so a flag byte
// stays open across whatever they append.
LobbyPayload& LobbyPayload::NullRef() {
    if (bitsLeft_ == 0) { // a new flag byte where the bit is written
        bytes_.push_back(0);
        bitsLeft_ = 8;
    }
    --bitsLeft_; // the bit is 0
    bytes_.push_back(0);
    return UInt16(0);
}
LobbyPayload& LobbyPayload::ItemBlock(const Bytes& bytes) {
    // The count has 16 bits, so it matches the data only up to 65,535 bytes.
    UInt16(static_cast<std::uint16_t>(bytes.size()));
    return Raw(bytes);
}

} // namespace writers
