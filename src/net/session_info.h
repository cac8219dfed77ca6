// Session descriptions: what a server tells a searching client about itself
// (in info answers and cached in the address book), the record exchanged with
// the master server, the address book's known servers, and the master list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ref_object.h"
#include "platform/net_address.h"

class CByteStream;
class CTaggedArchive;

// Where a search entry came from.
enum SessionSource : std::int32_t {
    kSourceLan = 0,
    kSourceKnown = 1,
    kSourceMaster = 2,
};

// The longest text of a description or a record; longer ones fail the read.
constexpr int kMaxSessionText = 256;
// The protocol magic a master record carries.
constexpr std::int32_t kSessionRecordMagic = static_cast<std::int32_t>(0xDEC0AD07u);

// One entry of the search list.
class CSessionInfo : public CSharedObject {
public:
    static constexpr float kSilentPing = 9.999f;

    CNetAddress address;
    float timeToLive = 0; // seconds; 0 or less never ages
    float ping = kSilentPing;
    std::uint8_t otherVersion = 0;
    std::int32_t source = kSourceLan;

    // The encoding of the description (after the address fields above).
    virtual void Write(CByteStream& out) const = 0;
    // False when the data ends early or a text is too long or unterminated.
    virtual bool Read(CByteStream& in) = 0;

protected:
    void CopyBaseTo(CSessionInfo& other) const;
};

class CGameSessionInfo : public CSessionInfo {
public:
    CGameSessionInfo() { ClearFields(); }

    std::string serverName;
    std::int32_t gameType = 4;
    std::string mapName;
    std::uint8_t players = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t password = 0;

    void Clear() override;
    CSharedObject* Clone() const override;
    void Write(CByteStream& out) const override;
    bool Read(CByteStream& in) override;

private:
    void ClearFields();
};

// The description a server registers with the master server.
struct CSessionRecord {
    std::int32_t sessionId = 0;
    std::int32_t masterId = 0;
    std::string serverName;
    std::string mapName;
    std::uint8_t players = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t password = 0;
    std::uint8_t gameType = 0;
    std::int32_t magic = kSessionRecordMagic;

    void Write(CByteStream& out) const;
    // True when nothing was read beyond the data; texts over 256 bytes fail.
    bool Read(CByteStream& in);
};

// Bytes below 32 become '|', so outside texts cannot break lines or colour
// codes where they are shown.
void MaskControlBytes(std::string& text);

// The 16-byte address as stored in data: family 2 and eight zero bytes, or
// false.
bool ReadStoredAddress(const std::uint8_t bytes[16], CNetAddress& out);

// The servers of the address book, each with the bytes of the last
// description it sent (possibly none), and the list stamp sent with master
// list requests.
class CKnownServerList {
public:
    struct Entry {
        CNetAddress address;
        std::vector<std::uint8_t> description;
    };
    // Cached descriptions longer than the lobby's text bound are not kept:
    // such a server is loaded with its address alone.
    static constexpr std::int32_t kMaxCachedDescription = kMaxSessionText;
    // Servers an address book holds at most; the rest are ignored on load.
    static constexpr int kMaxServers = 1000;

    std::vector<Entry> servers;
    std::int32_t stamp = 0;

    Entry* Find(const CNetAddress& address);
    int IndexOf(const CNetAddress& address) const;
    void Serialize(CTaggedArchive& archive);
};

// The master server's TCP answer: [uint32 total length][squeezed data], the
// data a run of [16-byte address][record]. At most kMaxMasterEntries entries
// are handed on; false when the length disagrees or the data cannot be
// unsqueezed. Each entry is a new description that the callback may hold;
// it is released after the call otherwise.
constexpr std::size_t kMaxMasterAnswer = 1u << 20;
constexpr std::uint32_t kMaxMasterData = 4u << 20;
constexpr int kMaxMasterEntries = 1000;
bool ReadMasterAnswer(const std::vector<std::uint8_t>& answer,
                      const std::function<void(CGameSessionInfo*)>& onEntry);
