/*
 * Turns lobby objects into bytes and back, and makes an empty object for a type id. A payload
 * carries no field names or tags, so each Read must take the fields in the order and widths its
 * Write used. A session gets one factory per type from RegisterGameObjectTypes, and Read then
 * fills the object. References are coded through the current link. Most Read methods carry on
 * after a failure, so the reader's error must be checked before the fields are used.
 */
#include "net/lobby_objects.h"

#include <algorithm>
#include <cstring>

#include "net/net_cursor.h"
#include "net/net_session.h"

// Cuts the text at its first zero byte, which the reader would take for the end, then at the 127
// bytes ReadLobbyText accepts. A 200-byte name goes out as 127 bytes and a zero.
void WriteLobbyText(CNetWriter& out, const std::string& text) {
    std::size_t length = std::min(text.find('\0'), text.size());
    length = std::min(length, kMaxLobbyText);
    out.WriteBytes(text.data(), length);
    out.WriteUInt8(0);
}

std::string ReadLobbyText(CNetReader& in) {
    std::string text;
    for (;;) {
        const std::uint8_t c = in.ReadUInt8();
        // Tested before the byte is used, or the result of a failed read could pass for text or
        // for the closing zero.
        if (in.Failed()) {
            in.SetError();
            return {};
        }
        if (c == 0)
            return text;
        // Comes after the zero check, so 127 bytes and a zero pass, while a 128th nonzero byte is
        // refused.
        if (text.size() >= kMaxLobbyText) {
            in.SetError();
            return {};
        }
        text.push_back(static_cast<char>(c));
    }
}

void WriteLobbyRef(CNetWriter& out, CReplicatedObject* object) {
    if (CNetLink* link = CNetLink::Current()) {
        link->WriteObjectRef(out, object);
        return;
    }
    // Without a link the same three fields that ReadLobbyRef skips are still written, so whatever
    // follows stays in place.
    out.WriteBit(false);
    out.WriteUInt8(0);
    out.WriteUInt16(0);
}

CReplicatedObject* ReadLobbyRef(CNetReader& in) {
    if (CNetLink* link = CNetLink::Current())
        return link->ReadObjectRef(in);
    in.ReadBit();
    in.ReadUInt8();
    in.ReadUInt16();
    return nullptr;
}

namespace {

void WriteFloatBits(CNetWriter& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    out.WriteUInt32(bits);
}

float ReadFloatBits(CNetReader& in) {
    const std::uint32_t bits = in.ReadUInt32();
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace

void CNetPlayerEntry::Write(CNetWriter& out) const {
    WriteLobbyText(out, name);
    WriteLobbyText(out, heroKind);
    out.WriteInt32(status);
    out.WriteUInt8(leader);
    out.WriteInt32(playerId);
    out.WriteInt32(serial);
}
void CNetPlayerEntry::Read(CNetReader& in) {
    name = ReadLobbyText(in);
    heroKind = ReadLobbyText(in);
    status = in.ReadInt32();
    leader = in.ReadUInt8();
    playerId = in.ReadInt32();
    serial = in.ReadInt32();
}

void CNetTextLine::Write(CNetWriter& out) const {
    out.WriteInt32(number);
    WriteLobbyText(out, text);
}
void CNetTextLine::Read(CNetReader& in) {
    number = in.ReadInt32();
    text = ReadLobbyText(in);
}

void CNetTextPair::Write(CNetWriter& out) const {
    WriteLobbyText(out, first);
    WriteLobbyText(out, second);
}
void CNetTextPair::Read(CNetReader& in) {
    first = ReadLobbyText(in);
    second = ReadLobbyText(in);
}

void CNetObjectRef::Write(CNetWriter& out) const {
    WriteLobbyRef(out, object.Get());
}
void CNetObjectRef::Read(CNetReader& in) {
    object.Assign(ReadLobbyRef(in));
}

void CNetClientProfile::Write(CNetWriter& out) const {
    WriteLobbyText(out, name);
    WriteLobbyText(out, heroKind);
    out.WriteInt32(status);
    out.WriteUInt8(host);
    out.WriteInt32(playerId);
}
void CNetClientProfile::Read(CNetReader& in) {
    name = ReadLobbyText(in);
    heroKind = ReadLobbyText(in);
    status = in.ReadInt32();
    host = in.ReadUInt8();
    playerId = in.ReadInt32();
}

void CNetChatLine::Write(CNetWriter& out) const {
    WriteLobbyText(out, text);
}
void CNetChatLine::Read(CNetReader& in) {
    text = ReadLobbyText(in);
}

void CNetClientRequest::Write(CNetWriter& out) const {
    out.WriteInt32(code);
    WriteLobbyText(out, text);
}
void CNetClientRequest::Read(CNetReader& in) {
    code = in.ReadInt32();
    text = ReadLobbyText(in);
}

void CNetStateName::Write(CNetWriter& out) const {
    WriteLobbyText(out, text);
}
void CNetStateName::Read(CNetReader& in) {
    text = ReadLobbyText(in);
}

void CNetStateText::Write(CNetWriter& out) const {
    WriteLobbyText(out, text);
}
void CNetStateText::Read(CNetReader& in) {
    text = ReadLobbyText(in);
}

void CNetStateCounter::Write(CNetWriter& out) const {
    WriteLobbyText(out, name);
    WriteFloatBits(out, value);
    out.WriteInt32(serial);
}
void CNetStateCounter::Read(CNetReader& in) {
    name = ReadLobbyText(in);
    value = ReadFloatBits(in);
    serial = in.ReadInt32();
}

// The chunks list stays behind; the receiver gets the count, size and name, and the bytes travel
// in CNetObjectData objects.
void CNetStateNote::Write(CNetWriter& out) const {
    out.WriteUInt16(chunkCount);
    out.WriteInt32(size);
    WriteLobbyText(out, name);
}
void CNetStateNote::Read(CNetReader& in) {
    chunkCount = in.ReadUInt16();
    size = in.ReadInt32();
    name = ReadLobbyText(in);
}

// The whole 64-byte array goes out for each chunk with no length word, so this payload does not
// say how many bytes are in use.
void CNetObjectData::Write(CNetWriter& out) const {
    WriteLobbyRef(out, file.Get());
    out.WriteUInt16(index);
    out.WriteBytes(data.data(), data.size());
}
void CNetObjectData::Read(CNetReader& in) {
    file.Assign(ReadLobbyRef(in));
    index = in.ReadUInt16();
    if (!in.ReadBytes(data.data(), data.size()))
        in.SetError();
}

void CNetObjectChoice::Write(CNetWriter& out) const {
    WriteLobbyRef(out, object.Get());
}
void CNetObjectChoice::Read(CNetReader& in) {
    object.Assign(ReadLobbyRef(in));
}

void CNetStateEntry::Write(CNetWriter& out) const {
    out.WriteInt32(kind);
    out.WriteInt32(value);
    WriteLobbyText(out, text);
}
void CNetStateEntry::Read(CNetReader& in) {
    kind = in.ReadInt32();
    value = in.ReadInt32();
    text = ReadLobbyText(in);
}

// ---------------------------------------------------------------------------

void CNetItemData::Clear() {
    // This class does not use TLobbyObject, so it restores the constructor's stream version and
    // the template's object version 1 itself.
    data.Clear();
    data.SetVersion(kNewestStreamVersion);
    SetVersion(1);
}

// Copies through Bytes and Assign, so the two objects do not share a buffer. Both versions are set
// separately because the bytes do not include them.
CSharedObject* CNetItemData::Clone() const {
    auto* copy = new CNetItemData;
    copy->SetVersion(GetVersion());
    const std::vector<std::uint8_t> bytes = Bytes();
    copy->Assign(bytes.data(), bytes.size());
    copy->data.SetVersion(data.GetVersion());
    return copy;
}

// Returns a copy, which stays valid when the stream changes. No size or no buffer gives an empty
// vector, which the trade code takes as data not yet arrived.
std::vector<std::uint8_t> CNetItemData::Bytes() const {
    auto& stream = const_cast<CMemoryStream&>(data);
    const int size = stream.GetSize();
    const std::uint8_t* begin = data.GetBuffer();
    return size > 0 && begin ? std::vector<std::uint8_t>(begin, begin + size) : std::vector<std::uint8_t>();
}

void CNetItemData::Assign(const std::uint8_t* bytes, std::size_t size) {
    // Sized first so the buffer has room for the copy; the size test spares memcpy the null
    // pointer an empty vector may give.
    data.SetSize(static_cast<int>(size));
    if (size > 0)
        std::memcpy(data.GetBuffer(), bytes, size);
}

void CNetItemData::Write(CNetWriter& out) const {
    std::vector<std::uint8_t> bytes = Bytes();
    if (bytes.size() > kMaxItemDataBytes)
        bytes.clear(); // never published whole; an empty block reads as missing data
    out.WriteUInt16(static_cast<std::uint16_t>(bytes.size()));
    out.WriteBytes(bytes.data(), bytes.size());
}

void CNetItemData::Read(CNetReader& in) {
    const std::uint16_t length = in.ReadUInt16();
    // The claimed length is checked against the limit and the bytes left before anything is
    // allocated: 50 with 20 left is refused.
    if (in.Failed() || length > kMaxItemDataBytes || static_cast<std::int64_t>(length) > in.GetAvailable()) {
        in.SetError();
        return;
    }
    // Read into a temporary, so a failed read leaves the object's old data as it was.
    std::vector<std::uint8_t> bytes(length);
    if (!in.ReadBytes(bytes.data(), bytes.size())) {
        in.SetError();
        return;
    }
    Assign(bytes.data(), bytes.size());
}

void CNetTradeOffer::Write(CNetWriter& out) const {
    // Capped before it is written, so the count equals the number of references that follow: 40
    // items give a count of 32 and 32 references.
    const std::size_t count = std::min(items.size(), static_cast<std::size_t>(kMaxOfferItems));
    out.WriteInt32(static_cast<std::int32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        WriteLobbyRef(out, items[i].Get());
    out.WriteInt32(amount);
    out.WriteUInt8(confirmed);
    out.WriteInt32(acceptedVersion);
    out.WriteInt32(offerVersion);
    WriteLobbyRef(out, from.Get());
    WriteLobbyRef(out, to.Get());
}

void CNetTradeOffer::Read(CNetReader& in) {
    const std::int32_t count = in.ReadInt32();
    // Must come before the vector is sized, as a negative count would convert to a huge size_t.
    // Returning here leaves the offer's old fields unchanged.
    if (in.Failed() || count < 0 || count > kMaxOfferItems) {
        in.SetError();
        return;
    }
    // A slot stays null when its reference gives no item, so count and positions are kept.
    // CollectTrade holds such an offer back and ReadTradeSide rejects it.
    std::vector<TRefHandle<CNetItemData>> read(static_cast<std::size_t>(count));
    for (auto& element : read) {
        // Another type in an item's place counts as a missing item.
        if (auto* item = dynamic_cast<CNetItemData*>(ReadLobbyRef(in)))
            element.Assign(item);
    }
    amount = in.ReadInt32();
    confirmed = in.ReadUInt8();
    acceptedVersion = in.ReadInt32();
    offerVersion = in.ReadInt32();
    from.Assign(ReadLobbyRef(in));
    to.Assign(ReadLobbyRef(in));
    items = std::move(read);
}

// fromPlayer and toPlayer are left out; the receiver gets the two offers and the versions they
// were completed at.
void CNetTradePair::Write(CNetWriter& out) const {
    WriteLobbyRef(out, firstOffer.Get());
    WriteLobbyRef(out, secondOffer.Get());
    out.WriteUInt8(done);
    out.WriteInt32(firstVersion);
    out.WriteInt32(secondVersion);
}
void CNetTradePair::Read(CNetReader& in) {
    firstOffer.Assign(ReadLobbyRef(in));
    secondOffer.Assign(ReadLobbyRef(in));
    done = in.ReadUInt8();
    firstVersion = in.ReadInt32();
    secondVersion = in.ReadInt32();
}

// ---------------------------------------------------------------------------

CNetObject* CreateLobbyObject(std::uint8_t typeId) {
    // The caller takes charge of the new object. A new type needs a case here as well as an enum
    // value, or its factory returns null.
    switch (typeId) {
    case kTypePlayerEntry:
        return new CNetPlayerEntry;
    case kTypeTextLine:
        return new CNetTextLine;
    case kTypeTextPair:
        return new CNetTextPair;
    case kTypeObjectRef:
        return new CNetObjectRef;
    case kTypeClientProfile:
        return new CNetClientProfile;
    case kTypeChatLine:
        return new CNetChatLine;
    case kTypeClientRequest:
        return new CNetClientRequest;
    case kTypeStateName:
        return new CNetStateName;
    case kTypeStateText:
        return new CNetStateText;
    case kTypeStateCounter:
        return new CNetStateCounter;
    case kTypeStateNote:
        return new CNetStateNote;
    case kTypeObjectData:
        return new CNetObjectData;
    case kTypeObjectChoice:
        return new CNetObjectChoice;
    case kTypeStateEntry:
        return new CNetStateEntry;
    case kTypeTradeOffer:
        return new CNetTradeOffer;
    case kTypeItemData:
        return new CNetItemData;
    case kTypeTradePair:
        return new CNetTradePair;
    default:
        return nullptr;
    }
}

void RegisterGameObjectTypes(CNetSession& session) {
    // The ids must run without gaps up to kLastLobbyType. The type is captured by value, so each
    // factory keeps its own id after the loop moves on: 16 makes a CNetItemData.
    for (int id = kTypePlayerEntry; id <= kLastLobbyType; ++id) {
        const auto type = static_cast<std::uint8_t>(id);
        session.RegisterType(type, [type] { return CreateLobbyObject(type); });
    }
}
