// The lobby's replicated objects: what the hosting session publishes (player
// entries, chat and system lines, the open zone, quest actions, network
// variables, offered files and their chunks, party notices, forwarded trade
// offers and trade pairs) and what each client publishes (its profile, chat,
// requests, file choices, its trade offer and the items that go with it).
//
// Payloads are little-endian; a text is its bytes and a zero. Readers refuse
// (set the reader's error, which drops the peer) texts over kMaxLobbyText
// bytes, item data over kMaxItemDataBytes and offers over kMaxOfferItems.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "net/net_limits.h"
#include "net/net_link.h"
#include "net/replicated_object.h"

class CNetSession;

using CNetObject = CReplicatedObject;

constexpr std::size_t kMaxLobbyText = 127;
// An item block and its length word fit one object entry.
constexpr std::size_t kMaxItemDataBytes = kMaxObjectEncoding - 2;
constexpr std::int32_t kMaxOfferItems = 32;
constexpr int kFileChunkBytes = 64;

enum LobbyTypeId : std::uint8_t {
    kTypePlayerEntry = 1,
    kTypeTextLine,
    kTypeTextPair,
    kTypeObjectRef,
    kTypeClientProfile,
    kTypeChatLine,
    kTypeClientRequest,
    kTypeStateName,
    kTypeStateText,
    kTypeStateCounter,
    kTypeStateNote,
    kTypeObjectData,
    kTypeObjectChoice,
    kTypeStateEntry,
    kTypeTradeOffer,
    kTypeItemData,
    kTypeTradePair,
    kLastLobbyType = kTypeTradePair,
};

// Payload pieces shared by the classes (and the fuzz harnesses).
void WriteLobbyText(CNetWriter& out, const std::string& text);
// The text up to its zero; a missing zero or more than kMaxLobbyText bytes
// set the reader's error and give an empty text.
std::string ReadLobbyText(CNetReader& in);
// References through the link being coded; without one, a null reference.
void WriteLobbyRef(CNetWriter& out, CReplicatedObject* object);
CReplicatedObject* ReadLobbyRef(CNetReader& in);

// A class with a construction default for every field; Clear restores it.
template <class Self> class TLobbyObject : public CNetObject {
public:
    void Clear() override {
        static_cast<Self&>(*this) = Self();
        SetVersion(1);
    }
    CSharedObject* Clone() const override {
        auto* copy = new Self(static_cast<const Self&>(*this));
        return copy;
    }
};

class CNetPlayerEntry : public TLobbyObject<CNetPlayerEntry> {
public:
    std::string name;
    std::string heroKind;
    std::int32_t status = 1;
    std::uint8_t leader = 0;
    std::int32_t playerId = -1;
    std::int32_t serial = -1;
    std::int32_t colourSlot = -1; // not replicated
    std::int32_t joinedAt = 0;    // not replicated
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetTextLine : public TLobbyObject<CNetTextLine> {
public:
    std::int32_t number = 0;
    std::string text;
    TRefHandle<CNetLink> target; // not replicated: the only receiver, or everybody
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetTextPair : public TLobbyObject<CNetTextPair> {
public:
    std::string first;
    std::string second;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetObjectRef : public TLobbyObject<CNetObjectRef> {
public:
    TRefHandle<CReplicatedObject> object;
    TRefHandle<CNetLink> owner; // not replicated
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetClientProfile : public TLobbyObject<CNetClientProfile> {
public:
    std::string name;
    std::string heroKind;
    std::uint8_t host = 0;
    std::int32_t status = 4;
    std::int32_t playerId = -1;
    TRefHandle<CNetObjectRef> entryReference; // not replicated
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetChatLine : public TLobbyObject<CNetChatLine> {
public:
    std::string text;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetClientRequest : public TLobbyObject<CNetClientRequest> {
public:
    std::int32_t code = 0;
    std::string text;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetStateName : public TLobbyObject<CNetStateName> {
public:
    std::string text;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetStateText : public TLobbyObject<CNetStateText> {
public:
    std::string text;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetStateCounter : public TLobbyObject<CNetStateCounter> {
public:
    std::string name;
    float value = 0;
    std::int32_t serial = 0;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetObjectData;

class CNetStateNote : public TLobbyObject<CNetStateNote> {
public:
    std::uint16_t chunkCount = 0;
    std::int32_t size = 0;
    std::string name;
    std::vector<TRefElement<CNetObjectData>> chunks; // not replicated
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetObjectData : public TLobbyObject<CNetObjectData> {
public:
    TRefHandle<CReplicatedObject> file;
    std::uint16_t index = 0;
    std::array<std::uint8_t, kFileChunkBytes> data{};
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetObjectChoice : public TLobbyObject<CNetObjectChoice> {
public:
    TRefHandle<CReplicatedObject> object;
    TRefHandle<CNetLink> requester; // not replicated
    // Not replicated; on the server, for a file of more chunks than a peer
    // holds at once: the pieces in flight to the requester, each taking the
    // next chunk once the requester has it, and the next chunk to send.
    std::vector<TRefElement<CNetObjectData>> window;
    std::size_t nextChunk = 0;
    const CReplicatedObject* windowFile = nullptr; // compared only
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetStateEntry : public TLobbyObject<CNetStateEntry> {
public:
    enum Kind : std::int32_t {
        kShareExperience = 0,
        kShareMoney = 1,
        kGiveItem = 2,
        kTakeItem = 3,
        kDropQuestItems = 4
    };
    TRefHandle<CNetLink> target; // not replicated
    std::int32_t kind = 0;
    std::int32_t value = 0;
    std::string text;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetItemData : public CNetObject {
public:
    CNetItemData() { data.SetVersion(kNewestStreamVersion); }
    CMemoryStream data;
    void Clear() override;
    CSharedObject* Clone() const override;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
    // The stream's bytes from the start.
    std::vector<std::uint8_t> Bytes() const;
    void Assign(const std::uint8_t* bytes, std::size_t size);
};

class CNetTradeOffer : public TLobbyObject<CNetTradeOffer> {
public:
    // References only: on a receiving side the items are the link's objects.
    std::vector<TRefHandle<CNetItemData>> items;
    std::int32_t amount = 0;
    std::uint8_t confirmed = 0;
    std::int32_t acceptedVersion = 0;
    std::int32_t offerVersion = 1;
    TRefHandle<CReplicatedObject> from;
    TRefHandle<CReplicatedObject> to;
    std::uint8_t paired = 0; // not replicated
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

class CNetTradePair : public TLobbyObject<CNetTradePair> {
public:
    TRefHandle<CReplicatedObject> fromPlayer; // not replicated
    TRefHandle<CReplicatedObject> toPlayer;   // not replicated
    TRefHandle<CReplicatedObject> firstOffer;
    TRefHandle<CReplicatedObject> secondOffer;
    std::uint8_t done = 0;
    std::int32_t firstVersion = 0;
    std::int32_t secondVersion = 0;
    void Write(CNetWriter& out) const override;
    void Read(CNetReader& in) override;
};

// Registers the seventeen classes under ids 1..17 (replication mode 0).
void RegisterGameObjectTypes(CNetSession& session);
// A new object of a lobby type id, or null.
CNetObject* CreateLobbyObject(std::uint8_t typeId);
