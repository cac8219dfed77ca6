/*
 * Converts server descriptions between objects and their stored forms: zero-terminated game info,
 * session records, the tagged list of known servers and the compressed master answer.
 * ReadMasterAnswer joins several of these: it unpacks the answer, reads an address and a
 * CSessionRecord for each server and passes a CGameSessionInfo to the callback. Names read from a
 * game info or a session record go through MaskControlBytes, and stored addresses through
 * ReadStoredAddress. Each stream reader takes the fields in the order its writer puts them, so the
 * two must change together.
 */
#include "net/session_info.h"

#include <algorithm>
#include <array>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "foundation/lz_codec.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"

namespace {

// A zero-terminated text of at most kMaxSessionText bytes.
bool ReadZeroText(CByteStream& in, std::string& out) {
    out.clear();
    for (;;) {
        std::uint8_t c = 0;
        if (in.Read(&c, 1) != 1 || in.HasError())
            return false;
        if (c == 0)
            break;
        // The check comes after the zero test, so a text of exactly kMaxSessionText bytes still
        // passes when its zero follows; one more byte fails.
        if (out.size() >= static_cast<std::size_t>(kMaxSessionText))
            return false;
        out.push_back(static_cast<char>(c));
    }
    MaskControlBytes(out);
    return true;
}

void WriteZeroText(CByteStream& out, const std::string& text) {
    // find gives npos when there is no zero, and min turns that into the full size. A text of
    // "ab", a zero and "cd" is written as "ab" and one zero; otherwise the reader would take "cd"
    // for the following field.
    const std::string plain = text.substr(0, std::min(text.find('\0'), text.size()));
    out.Write(plain.data(), static_cast<int>(plain.size()));
    out.WriteUInt8(0);
}

} // namespace

void MaskControlBytes(std::string& text) {
    for (char& c : text)
        if (static_cast<std::uint8_t>(c) < 32)
            c = '|';
}

// The 16 bytes follow the IPv4 socket address layout: family, port with the high byte first, four
// address bytes, eight zero bytes. Port bytes 0x1F 0x90 give 31 * 256 + 144 = 8080. On false, out
// is untouched.
bool ReadStoredAddress(const std::uint8_t bytes[16], CNetAddress& out) {
    if (GetU16LE(bytes) != CNetAddress::kFamilyInternet)
        return false;
    for (int i = 8; i < 16; ++i)
        if (bytes[i] != 0)
            return false;
    const auto port = static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
    out = CNetAddress::FromParts(bytes[4], bytes[5], bytes[6], bytes[7], port);
    return true;
}

// ---------------------------------------------------------------------------

void CSessionInfo::CopyBaseTo(CSessionInfo& other) const {
    other.address = address;
    other.timeToLive = timeToLive;
    other.ping = ping;
    other.otherVersion = otherVersion;
    other.source = source;
}

void CGameSessionInfo::ClearFields() {
    serverName = "?";
    gameType = 4;
    mapName = "?";
    players = 0;
    maxPlayers = 0;
    password = 0;
}

void CGameSessionInfo::Clear() {
    ClearFields();
}

// Fields are copied one by one, so a field added to the class must be added here as well.
CSharedObject* CGameSessionInfo::Clone() const {
    auto* copy = new CGameSessionInfo;
    CopyBaseTo(*copy);
    copy->serverName = serverName;
    copy->gameType = gameType;
    copy->mapName = mapName;
    copy->players = players;
    copy->maxPlayers = maxPlayers;
    copy->password = password;
    return copy;
}

void CGameSessionInfo::Write(CByteStream& out) const {
    WriteZeroText(out, serverName);
    out.WriteInt32(gameType);
    WriteZeroText(out, mapName);
    out.WriteUInt8(players);
    out.WriteUInt8(maxPlayers);
    out.WriteUInt8(password);
    out.UpdateEnd();
}

bool CGameSessionInfo::Read(CByteStream& in) {
    std::string name;
    std::string map;
    if (!ReadZeroText(in, name))
        return false;
    const std::int32_t type = in.ReadInt32();
    if (!ReadZeroText(in, map))
        return false;
    const std::uint8_t count = in.ReadUInt8();
    const std::uint8_t most = in.ReadUInt8();
    const std::uint8_t locked = in.ReadUInt8();
    // One check covers the numbers read above. The values sit in locals until it passes, so a
    // short stream leaves the object as it was.
    if (in.HasError())
        return false;
    serverName = std::move(name);
    gameType = type;
    mapName = std::move(map);
    players = count;
    maxPlayers = most;
    password = locked;
    return true;
}

// ---------------------------------------------------------------------------

void CSessionRecord::Write(CByteStream& out) const {
    out.WriteInt32(sessionId);
    out.WriteInt32(masterId);
    out.WriteString(serverName);
    out.WriteString(mapName);
    out.WriteUInt8(players);
    out.WriteUInt8(maxPlayers);
    out.WriteUInt8(password);
    out.WriteUInt8(gameType);
    out.WriteInt32(magic);
    out.UpdateEnd();
}

// Reads straight into the fields, so after false the record may be half filled and should be
// thrown away, as ReadMasterAnswer does.
bool CSessionRecord::Read(CByteStream& in) {
    sessionId = in.ReadInt32();
    masterId = in.ReadInt32();
    if (!in.ReadString(serverName, kMaxSessionText) || !in.ReadString(mapName, kMaxSessionText))
        return false;
    MaskControlBytes(serverName);
    MaskControlBytes(mapName);
    players = in.ReadUInt8();
    maxPlayers = in.ReadUInt8();
    password = in.ReadUInt8();
    gameType = in.ReadUInt8();
    magic = in.ReadInt32();
    return !in.HasError();
}

// ---------------------------------------------------------------------------

CKnownServerList::Entry* CKnownServerList::Find(const CNetAddress& address) {
    const int index = IndexOf(address);
    // The pointer aims into the servers vector, so adding entries or loading the list can leave it
    // dangling.
    return index < 0 ? nullptr : &servers[static_cast<std::size_t>(index)];
}

int CKnownServerList::IndexOf(const CNetAddress& address) const {
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (servers[i].address == address)
            return static_cast<int>(i);
    return -1;
}

void CKnownServerList::Serialize(CTaggedArchive& archive) {
    if (!archive.IsLoading()) {
        archive.OpenRecord(1);
        for (Entry& entry : servers) {
            archive.OpenRecord(1);
            std::array<std::uint8_t, 16> bytes = entry.address.GetBytes();
            archive.SerializeData(1, bytes.data(), 16);
            auto length = static_cast<std::int32_t>(entry.description.size());
            archive.SerializeInt32(2, length);
            archive.SerializeData(3, entry.description.data(), length);
            archive.CloseRecord();
        }
        archive.CloseRecord();
        archive.SerializeInt32(2, stamp);
        return;
    }
    if (archive.OpenRecord(1)) {
        const int count = std::min(archive.CountFields(1), kMaxServers);
        // Entries are gathered apart and replace servers once the loop ends; if the outer record
        // cannot be opened, servers stays as it was and only the stamp is read.
        std::vector<Entry> loaded;
        loaded.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 1; i <= count; ++i) {
            archive.SetOrdinal(i);
            if (!archive.OpenRecord(1))
                break;
            std::uint8_t bytes[16] = {};
            archive.SerializeData(1, bytes, 16);
            std::int32_t length = 0;
            archive.SerializeInt32(2, length);
            Entry entry;
            // An address that is not a plain IPv4 one is no server to ask.
            const bool usable = ReadStoredAddress(bytes, entry.address);
            // The stated length must be the stored one: a book damaged or
            // edited by hand keeps the address and loses only the description.
            if (length > 0 && length <= kMaxCachedDescription && archive.FieldLength(3) == length) {
                entry.description.resize(static_cast<std::size_t>(length));
                archive.SerializeData(3, entry.description.data(), length);
            }
            archive.CloseRecord();
            // The first entry for an address wins. The test waits until the record is closed, so
            // skipping an entry leaves the archive at the right level.
            if (usable && std::none_of(loaded.begin(), loaded.end(),
                                       [&](const Entry& e) { return e.address == entry.address; }))
                loaded.push_back(std::move(entry));
        }
        archive.CloseRecord();
        servers = std::move(loaded);
    }
    // The loop moved the ordinal from server to server, while the stamp is a single field and so
    // the first of its number.
    archive.SetOrdinal(1);
    archive.SerializeInt32(2, stamp);
}

// ---------------------------------------------------------------------------

bool ReadMasterAnswer(const std::vector<std::uint8_t>& answer,
                      const std::function<void(CGameSessionInfo*)>& onEntry) {
    // The first four bytes, little-endian, state the size of the whole answer, themselves
    // included: a 100-byte answer starts 64 00 00 00 and leaves 96 compressed bytes. Fewer than
    // four bytes must be refused first, or the subtraction below would wrap.
    if (answer.size() < 4 || answer.size() > kMaxMasterAnswer)
        return false;
    if (GetU32LE(answer.data()) != answer.size())
        return false;
    CByteView squeezed(answer.data() + 4, static_cast<std::int64_t>(answer.size() - 4));
    CByteBuffer data;
    CLzCodec codec;
    if (!codec.Decompress(squeezed, data, kMaxMasterData))
        return false;
    data.UpdateEnd();
    CByteView records(data.GetData(), data.GetDataEnd());
    int entries = 0;
    while (records.GetRemaining() >= 16 && entries < kMaxMasterEntries) {
        std::uint8_t bytes[16];
        records.Read(bytes, 16);
        CSessionRecord record;
        // A damaged record ends the list, yet entries already delivered stand and the result is
        // true. The record is read before its address is judged, so that continue lands on the
        // start of the next one.
        if (!record.Read(records))
            break;
        CNetAddress address;
        if (!ReadStoredAddress(bytes, address))
            continue;
        auto* info = new CGameSessionInfo;
        info->address = address;
        info->serverName = record.serverName;
        info->mapName = record.mapName;
        info->players = record.players;
        info->maxPlayers = record.maxPlayers;
        info->password = record.password;
        info->gameType = record.gameType;
        ++entries;
        // The handle keeps info alive during the call; a callback that wants it longer must take
        // its own handle.
        TRefHandle<CGameSessionInfo> held(info);
        onEntry(info);
    }
    return true;
}
