/*
 * Turns a player's orders into numbered records for the server and acts on the records that come
 * back. The send methods append to outgoing_ and put nothing on the wire themselves; Update adds
 * the login or the view position, and Flush squeezes the queue into one message for the link. In
 * the other direction Receive unsqueezes one message into incoming_, and Parse hands its records
 * to the handlers registered by id, which read their fields from that same stream. state_ decides
 * what Update sends, and the two codecs carry on from message to message, so Clear resets them
 * together with the state.
 */
#include "players/player_client.h"

#include <cstring>

#include "net/game_client_session.h"
#include "net/net_session.h"

namespace {

// The texts are matched to the members of MessageReportTexts by position, so their order matters.
// Each takes two ids, printed in hexadecimal.
const MessageReportTexts kClientTexts = {
    "Pkt read error prevID=%x curID=%x\n",
    "Packet has no handler prevID=%x curID=%x\n",
    "Error during parsing update prevID=%x curID=%x\n",
};

constexpr std::uint32_t kMaxEmbeddedStream = 100000;
// The limits handed to ReadMessageText: this one for zone and track names, the next for free text
// from the server.
constexpr int kMaxNameLength = 255;
constexpr int kMaxServerText = 4096;

// The screens the interface knows.
bool IsKnownScreen(std::int32_t screen) {
    // The list has a gap: 6 is refused just like 0 or 10, and OnScreen then fails the record
    // before anything has changed.
    switch (screen) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        return true;
    default:
        return false;
    }
}

void WriteLoginText(CStream& out, const char* text) {
    // The field goes out whole whatever the length of the text, so it is zeroed first and no stray
    // stack bytes are sent. The copy stops at 63 characters, which keeps a final zero: "Tango"
    // goes as 5 letters and 59 zeros.
    char field[64] = {};
    std::strncpy(field, text, sizeof field - 1);
    out.Write(field, sizeof field);
}

} // namespace

// The lowest bit of the first byte tells the reader which form follows. 127 bytes double to 254,
// even, and take one byte; 128 bytes give 257, odd, and take four. An empty stream is a single
// zero byte.
void WriteEmbeddedStream(CStream& out, const std::uint8_t* data, std::uint32_t size) {
    const std::uint64_t doubled = static_cast<std::uint64_t>(size) * 2;
    if (doubled <= 254)
        out.WriteUInt8(static_cast<std::uint8_t>(doubled));
    else
        out.WriteUInt32(static_cast<std::uint32_t>(doubled + 1));
    if (size > 0)
        out.Write(data, static_cast<int>(size));
}

// On success the result is rewound, ready to be read from its start. On failure it stays empty and
// the input is marked bad, so a caller that checks only the input's state notices too.
bool ReadEmbeddedStream(CStream& in, CMemoryStream& out) {
    out.Resize(0);
    std::uint32_t prefix = in.ReadUInt8();
    if (prefix & 1) {
        // The first byte is the low byte of a four-byte prefix.
        std::uint8_t rest[3] = {};
        if (in.Read(rest, 3) != 3)
            in.SetGood(false);
        prefix |= static_cast<std::uint32_t>(rest[0]) << 8 | static_cast<std::uint32_t>(rest[1]) << 16 |
                  static_cast<std::uint32_t>(rest[2]) << 24;
    }
    // Drops the marker bit in both forms: 254 gives 127, and 257 gives 128.
    const std::uint32_t length = prefix >> 1;
    // Checked before the buffer is made, because a damaged prefix could otherwise ask for an
    // allocation of up to two gigabytes.
    if (!in.IsGood() || length > kMaxEmbeddedStream) {
        in.SetGood(false);
        return false;
    }
    std::vector<std::uint8_t> bytes(length);
    if (length > 0 && in.Read(bytes.data(), static_cast<int>(length)) != static_cast<int>(length)) {
        in.SetGood(false);
        return false;
    }
    if (length > 0)
        out.Write(bytes.data(), static_cast<int>(length));
    out.Seek(0);
    out.SetGood(true);
    return true;
}

// Registering here lets the client parse before Init has run. Init may register again because
// RegisterHandlers empties the table first.
CPlayerClient::CPlayerClient(IPlayerClientWorld* world) : world_(world) {
    RegisterHandlers();
}

int CPlayerClient::Init() {
    Clear();
    RegisterHandlers();
    return 1;
}

// Queued orders that were not flushed are dropped, and a zone request still waiting for its answer
// is forgotten, so the next connection can ask again. The party upload choice is not reset here.
void CPlayerClient::Clear() {
    state_ = kNotLoggedIn;
    incoming_.Resize(0);
    outgoing_.Resize(0);
    incoming_.SetGood(true);
    outgoing_.SetGood(true);
    outCodec_.Reset();
    inCodec_.Reset();
    zoneChangePending_ = false;
    ClearObjectRecords();
}

// An empty refusal means the request may go. kPartyWithdrawn counts as logged in here, although
// Update sends no view position in that state.
bool CPlayerClient::MayRequestZone(const std::string& what) {
    std::string refusal;
    if (state_ != kLoggedIn && state_ != kPartyWithdrawn)
        refusal = "not logged in";
    else if (zoneChangePending_)
        refusal = "a zone change is already under way";
    if (refusal.empty())
        return true;
    if (world_)
        world_->LogLine(what + " refused: " + refusal);
    return false;
}

bool CPlayerClient::SendZoneChange(const std::string& zone, std::int32_t entry) {
    if (!MayRequestZone("zone change to \"" + zone + "\""))
        return false;
    outgoing_.WriteUInt8(0x06);
    WriteMessageText(outgoing_, zone);
    outgoing_.WriteInt32(entry);
    // Set when the request is queued, not when it is flushed, so a second request in the same tick
    // is already refused.
    zoneChangePending_ = true;
    return true;
}

bool CPlayerClient::SendZoneExit(std::int32_t index) {
    if (!MayRequestZone("zone exit " + std::to_string(index)))
        return false;
    outgoing_.WriteUInt8(0x03);
    outgoing_.WriteInt32(index);
    zoneChangePending_ = true;
    return true;
}

// The handlers capture this, so the table serves this one object. Each handler must read exactly
// the fields of its record, since the next record is read from where it stops; a false result
// reports the record as failed.
void CPlayerClient::RegisterHandlers() {
    handlers_.Clear();
    handlers_.Register(0x00, [this] { return OnLoginAccepted(); });
    handlers_.Register(0x01, [this] { return OnClosed(); });
    handlers_.Register(0x02, [this] { return OnWorldData(); });
    handlers_.Register(0x07, [this] { return OnScreen(); });
    handlers_.Register(0x08, [this] { return OnZoneChange(); });
    handlers_.Register(0x09, [this] { return OnEndOfGame(); });
    handlers_.Register(0x0a, [this] { return OnObjectTaken(); });
    handlers_.Register(0x0d, [this] { return OnMusic(); });
    handlers_.Register(0x12, [this] { return OnEvent(); });
    handlers_.Register(0x13, [this] { return OnTextEvent(); });
    handlers_.Register(0x17, [this] { return OnObjectsCleared(); });
    handlers_.Register(0x80, [this] { return OnParty(true); });
    handlers_.Register(0x83, [this] { return OnParty(false); });
    RegisterRecordHandlers();
    RegisterObjectHandlers();
}

int CPlayerClient::Update() {
    CPlayer* player = GetPlayer();
    CMessageLink* link = player ? player->GetLink() : nullptr;
    switch (state_) {
    case kNotLoggedIn:
        // Without a connected link the login simply waits for a later tick, which is no error.
        // Past this check the player exists too, because the link was obtained through it.
        if (!link || !link->IsConnected())
            return 1;
        // The party goes ahead of the login in the same message, so the server meets it first.
        if (partyUpload_) {
            outgoing_.WriteUInt8(0x08);
            player->GetParty().Write(outgoing_, true);
        }
        // The login is 137 bytes: the id, the version, two fields of 64 bytes and the party id.
        outgoing_.WriteUInt8(0x00);
        outgoing_.WriteUInt32(kVersion);
        // Fixed words every client sends; they are no secret and grant nothing.
        WriteLoginText(outgoing_, "Tango");
        WriteLoginText(outgoing_, "Plain blue kite");
        outgoing_.WriteInt32(player->partyId);
        // Set before the flush so that the login is written once. Until OnLoginAccepted moves the
        // state on, Update sends nothing and queued records stay in outgoing_.
        state_ = kLoginSent;
        return Flush();
    case kLoginSent:
        return 1;
    case kLoggedIn: {
        float x = 0, y = 0;
        if (world_)
            world_->GetViewFocus(x, y);
        // Comes after the orders queued since the last flush, so the server reads those first.
        // Without a world the position sent is (0, 0).
        outgoing_.WriteUInt8(0x40);
        outgoing_.WriteFloat(x);
        outgoing_.WriteFloat(y);
        return Flush();
    }
    default:
        return Flush();
    }
}

int CPlayerClient::SendMoveOrder(const std::vector<std::int32_t>& unitKeys, const Vector3& point,
                                 std::int32_t flag) {
    return SendMove(0x30, unitKeys, point, flag);
}

int CPlayerClient::SendAttackMoveOrder(const std::vector<std::int32_t>& unitKeys, const Vector3& point,
                                       std::int32_t flag) {
    return SendMove(0x3a, unitKeys, point, flag);
}

// The count goes before the keys so that the reader knows where the list ends; an order for 3
// units takes 33 bytes. The flag is written ahead of the point, unlike in the parameter list.
int CPlayerClient::SendMove(std::uint8_t id, const std::vector<std::int32_t>& unitKeys, const Vector3& point,
                            std::int32_t flag) {
    outgoing_.WriteUInt8(id);
    outgoing_.WriteInt32(static_cast<std::int32_t>(unitKeys.size()));
    for (std::int32_t key : unitKeys)
        outgoing_.WriteInt32(key);
    outgoing_.WriteInt32(flag);
    outgoing_.WriteFloat(point.x);
    outgoing_.WriteFloat(point.y);
    outgoing_.WriteFloat(point.z);
    return 1;
}

int CPlayerClient::SendTargetOrder(const std::vector<std::int32_t>& unitKeys, std::int32_t targetKey,
                                   std::int32_t kind, std::int32_t flag) {
    outgoing_.WriteUInt8(0x31);
    outgoing_.WriteInt32(static_cast<std::int32_t>(unitKeys.size()));
    for (std::int32_t key : unitKeys)
        outgoing_.WriteInt32(key);
    // The order on the wire is flag, kind, target, the reverse of the parameters. All three are
    // 32-bit integers, so a swap would compile and go unnoticed.
    outgoing_.WriteInt32(flag);
    outgoing_.WriteInt32(kind);
    outgoing_.WriteInt32(targetKey);
    return 1;
}

int CPlayerClient::SendUseAtPoint(std::int32_t slot, std::int32_t unitKey, const Vector3& point,
                                  std::uint8_t flag) {
    SendAtPoint(slot, unitKey, point, flag);
    return 1;
}

int CPlayerClient::SendItemAtPoint(std::int32_t slot, std::int32_t unitKey, const Vector3& point,
                                   std::uint8_t flag) {
    // Setting bit 31 turns slot 2 into 0x80000002, which travels as a negative number. The casts
    // keep the bit operation unsigned.
    SendAtPoint(static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) | kQuickSlotBit), unitKey, point,
                flag);
    return 1;
}

int CPlayerClient::SendUseOnObject(std::int32_t slot, std::int32_t unitKey, std::int32_t targetKey,
                                   std::uint8_t flag) {
    SendOnObject(slot, unitKey, targetKey, flag);
    return 1;
}

int CPlayerClient::SendItemOnObject(std::int32_t slot, std::int32_t unitKey, std::int32_t targetKey,
                                    std::uint8_t flag) {
    SendOnObject(static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) | kQuickSlotBit), unitKey,
                 targetKey, flag);
    return 1;
}

// Spells and items share this record; only bit 31 of the slot tells them apart, so callers set it
// before they get here.
void CPlayerClient::SendAtPoint(std::int32_t slot, std::int32_t unitKey, const Vector3& point,
                                std::uint8_t flag) {
    outgoing_.WriteUInt8(0x32);
    outgoing_.WriteInt32(slot);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteFloat(point.x);
    outgoing_.WriteFloat(point.y);
    outgoing_.WriteFloat(point.z);
    outgoing_.WriteUInt8(flag);
}

void CPlayerClient::SendOnObject(std::int32_t slot, std::int32_t unitKey, std::int32_t targetKey,
                                 std::uint8_t flag) {
    outgoing_.WriteUInt8(0x33);
    outgoing_.WriteInt32(slot);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteInt32(targetKey);
    outgoing_.WriteUInt8(flag);
}

int CPlayerClient::SendWeaponChoice(std::int32_t unitKey, std::uint8_t slot) {
    outgoing_.WriteUInt8(0x34);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteUInt8(slot);
    return 1;
}

int CPlayerClient::SendMovementMode(std::int32_t unitKey, std::uint8_t posture) {
    outgoing_.WriteUInt8(0x35);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteUInt8(posture);
    return 1;
}

int CPlayerClient::SendInitiative(std::int32_t unitKey, std::uint8_t mode) {
    outgoing_.WriteUInt8(0x3b);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteUInt8(mode);
    return 1;
}

int CPlayerClient::SendObjectAction(std::int32_t unitKey, std::int32_t objectKey, std::int32_t action,
                                    std::int32_t parameter, std::int32_t flag) {
    // A single unit goes as a list of one, which gives both kinds of 0x36 record the same layout.
    SendUse({unitKey}, flag, action, parameter, objectKey);
    return 1;
}

int CPlayerClient::SendBodyAction(const std::vector<std::int32_t>& unitKeys, std::int32_t targetKey,
                                  std::int32_t flag) {
    SendUse(unitKeys, flag, kBodyAction, -1, targetKey);
    return 1;
}

void CPlayerClient::SendUse(const std::vector<std::int32_t>& unitKeys, std::int32_t flag, std::int32_t action,
                            std::int32_t parameter, std::int32_t targetKey) {
    outgoing_.WriteUInt8(0x36);
    outgoing_.WriteInt32(static_cast<std::int32_t>(unitKeys.size()));
    for (std::int32_t key : unitKeys)
        outgoing_.WriteInt32(key);
    outgoing_.WriteInt32(flag);
    outgoing_.WriteInt32(action);
    outgoing_.WriteInt32(parameter);
    outgoing_.WriteInt32(targetKey);
}

int CPlayerClient::SendFollow(std::int32_t unitKey, std::int32_t targetKey) {
    outgoing_.WriteUInt8(0x39);
    outgoing_.WriteInt32(unitKey);
    outgoing_.WriteInt32(targetKey);
    return 1;
}

// Called when a unit joins or leaves the player, and by OnScreen for all of the player's units.
void CPlayerClient::OnUnitOwnerChanged(IPlayerUnit* unit) {
    CPlayer* player = GetPlayer();
    if (!unit || !player)
        return;
    const std::int32_t key = unit->GetUnitKey();
    // The interface hears of it in every game, single player too.
    const bool belongs = player->FindUnit(key) == unit;
    if (world_)
        world_->OnHeroChanged(key, belongs);
    // The cast gives null when there is no client session, and the profile is then left alone.
    auto* session = dynamic_cast<CGameClientSession*>(GlobalClientSession().Get());
    if (!session)
        return;
    // Only a party of exactly one hero names the player by a unit; with two heroes, or for a unit
    // that is not the hero, the profile keeps its value.
    const auto& heroes = player->GetParty().GetHeroes();
    if (heroes.size() != 1 || heroes.front().unitId != key)
        return;
    // The session tells the other players which unit is this player's hero.
    CNetClientProfile& profile = session->GetProfile();
    profile.playerId = belongs ? key : -1;
    profile.MarkChanged();
}

bool CPlayerClient::StartRecording(const std::string& fileName) {
    CPlayer* player = GetPlayer();
    CMessageLink* link = player ? player->GetLink() : nullptr;
    if (!link)
        return false;
    if (!link->StartRecording(fileName)) {
        // Nothing half made: no recording and no request for one.
        link->StopRecording();
        return false;
    }
    // The recording starts from a world the server sends whole.
    outgoing_.WriteUInt8(0x02);
    return true;
}

void CPlayerClient::StopRecording() {
    CPlayer* player = GetPlayer();
    if (CMessageLink* link = player ? player->GetLink() : nullptr)
        link->StopRecording();
}

// Without a link the queue is kept and 1 returned; with a link that is no longer connected it is
// dropped and 0 returned. Otherwise the queue is emptied whether or not the sending works.
int CPlayerClient::Flush() {
    CPlayer* player = GetPlayer();
    CMessageLink* link = player ? player->GetLink() : nullptr;
    if (!link)
        return 1;
    if (!link->IsConnected()) {
        outgoing_.Resize(0);
        return 0;
    }
    // Taken before the queue is emptied, since both log lines below report it.
    const int raw = outgoing_.GetSize();
    CMemoryStream squeezed;
    bool sent = SqueezeMessage(outgoing_, outCodec_, squeezed, LargestSqueezedMessage(link));
    if (sent && player->traceSizes && world_)
        world_->LogLine("client to server, size = " + std::to_string(raw) +
                        " squeezed size = " + std::to_string(squeezed.GetSize()));
    // A message that could not be squeezed is not offered to the link, but it still leads to the
    // close below.
    sent = sent && link->Send(squeezed);
    outgoing_.Resize(0);
    outgoing_.SetGood(true);
    if (!sent) {
        // The codec has moved on without the server: close rather than desynchronise.
        if (world_)
            world_->LogLine(link->IsConnected() ? "Closing the link: a message of " + std::to_string(raw) +
                                                      " bytes could not be sent"
                                                : std::string("Closing the link: the server has gone"));
        link->Close();
    }
    return sent ? 1 : 0;
}

// Having nothing to read is a success. A message waiting is handled whole, so one call may run
// many handlers.
int CPlayerClient::Receive() {
    CPlayer* player = GetPlayer();
    CMessageLink* link = player ? player->GetLink() : nullptr;
    if (!link)
        return 0;
    if (!link->HasData())
        return 1;
    CMemoryStream message;
    if (!link->Receive(message))
        return 0;
    // No record has been read at this point, so 0xFF is reported in place of both ids.
    if (!UnsqueezeMessage(message, inCodec_, incoming_))
        return ReportProtocolError("Unsqueeze error prevID=%x curID=%x\n", 0xFF, 0xFF);
    return Parse();
}

int CPlayerClient::Parse() {
    // Once the server has closed the link, the records after its notice
    // belong to a connection that is gone: they are not acted on.
    const auto linkGone = [this] {
        const CPlayer* player = GetPlayer();
        return !player || !player->GetLink();
    };
    // Fixed at the size on arrival. AppendIncoming makes the stream longer but leaves this mark,
    // which is how it tells the server's own records from appended ones.
    messageEnd_ = incoming_.GetSize();
    const bool done =
        handlers_.Parse(incoming_, kClientTexts, {}, linkGone) == CMessageHandlerTable::Outcome::kDone;
    messageEnd_ = -1;
    return done ? 1 : 0;
}

bool CPlayerClient::AppendIncoming(const std::uint8_t* bytes, int size) {
    // With a message of 40 bytes, its last record ends at position 40 and may still append. A
    // record behind that mark has moved the position past 40 once its id is read, so it is
    // refused. Outside a parse the mark is -1 and the test does not apply.
    if (messageEnd_ >= 0 && incoming_.GetPosition() > messageEnd_)
        return false;
    if (!bytes || size <= 0)
        return true;
    // Writing at the end moves the position that the running handler reads from, so the position
    // and the good flag are put back afterwards. A read that had already failed stays failed.
    const int at = incoming_.GetPosition();
    const bool good = incoming_.IsGood();
    incoming_.Seek(incoming_.GetSize());
    incoming_.Write(bytes, size);
    incoming_.Seek(at);
    incoming_.SetGood(good);
    return true;
}

bool CPlayerClient::OnLoginAccepted() {
    const std::int32_t key = incoming_.ReadInt32();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !player || !world_)
        return false;
    // The state moves on only once the world has accepted the key. After a refusal it stays at
    // kLoginSent, and Update sends no orders.
    if (!world_->SetPlayerKey(*player, key))
        return false;
    state_ = kLoggedIn;
    return true;
}

bool CPlayerClient::OnClosed() {
    if (CPlayer* player = GetPlayer())
        player->CloseLink();
    return true;
}

bool CPlayerClient::OnWorldData() {
    CMemoryStream data;
    // The data is taken out in full before the tables are cleared, so a damaged stream leaves them
    // as they were.
    if (!ReadEmbeddedStream(incoming_, data) || !world_)
        return false;
    if (CPlayer* player = GetPlayer())
        player->ClearTables();
    return world_->ReadWorldData(data);
}

bool CPlayerClient::OnScreen() {
    const std::int32_t screen = incoming_.ReadInt32();
    const std::int32_t tick = incoming_.ReadInt32();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !IsKnownScreen(screen) || !player || !world_)
        return false;
    // The old screen is saved before it is overwritten. If the server names the current screen
    // again, both fields end up equal.
    player->previousScreen = player->screen;
    player->screen = screen;
    world_->SwitchScreen(screen, tick);
    // The new screen hears of every unit of the player again.
    std::vector<IPlayerUnit*> units;
    for (const auto& entry : player->GetUnits())
        units.push_back(entry.second);
    for (IPlayerUnit* unit : units)
        OnUnitOwnerChanged(unit);
    return true;
}

bool CPlayerClient::OnZoneChange() {
    std::string zone;
    if (!ReadMessageText(incoming_, zone, kMaxNameLength))
        return false;
    const std::int32_t entry = incoming_.ReadInt32();
    if (!incoming_.IsGood() || !IsPlainName(zone) || !world_)
        return false;
    // Cleared only after the record has passed its checks, so a malformed answer does not end the
    // wait for the real one.
    zoneChangePending_ = false;
    world_->RequestZoneChange(zone, entry);
    return true;
}

bool CPlayerClient::OnEndOfGame() {
    // A defeat answers a zone change instead of the change.
    zoneChangePending_ = false;
    if (world_)
        world_->OnEndOfGame();
    return world_ != nullptr;
}

bool CPlayerClient::OnObjectTaken() {
    const std::int32_t key = incoming_.ReadInt32();
    if (!incoming_.IsGood())
        return false;
    if (CPlayer* player = GetPlayer())
        player->RemoveObject(key);
    // The interface learns that the player's objects changed.
    if (world_)
        world_->OnObjectsReceived({}, 0, 0);
    return true;
}

bool CPlayerClient::OnMusic() {
    std::string track;
    if (!ReadMessageText(incoming_, track, kMaxNameLength) || !IsPlainName(track) || !world_)
        return false;
    // The music system adds the file's ending.
    world_->PlayTrack(track);
    return true;
}

bool CPlayerClient::OnEvent() {
    // The first byte is not used, but it must be read, or the value would start one byte too
    // early.
    incoming_.ReadUInt8();
    const std::int32_t value = incoming_.ReadInt32();
    if (!incoming_.IsGood() || !world_)
        return false;
    world_->SetScriptEventValue(value);
    return true;
}

bool CPlayerClient::OnTextEvent() {
    std::string text;
    if (!ReadMessageText(incoming_, text, kMaxServerText) || !world_)
        return false;
    world_->OnServerText(text);
    return true;
}

bool CPlayerClient::OnObjectsCleared() {
    if (CPlayer* player = GetPlayer())
        player->ClearObjects();
    if (world_)
        world_->OnObjectsReceived({}, 0, 0);
    return true;
}

// The party comes as a block of its own. Taking the block out whole moves incoming_ to the next
// record no matter how much of it Read uses.
bool CPlayerClient::OnParty(bool withVariables) {
    CMemoryStream block;
    if (!incoming_.ReadBlock(block))
        return false;
    block.Seek(0);
    CPlayer* player = GetPlayer();
    if (!player || !world_)
        return false;
    if (!withVariables) {
        // A party update carries no variables: the party keeps its own.
        // Read leaves the party as it was when the form is bad.
        return player->GetParty().Read(block, false);
    }
    // Read into a separate party, so a malformed record leaves the player's own untouched.
    CParty party;
    if (!party.Read(block, true))
        return false;
    // A copy, made before SetParty replaces the party these variables belong to.
    CNamedVariables kept = player->GetParty().GetVariables();
    player->SetParty(party);
    // From here on the player's party is used, not the local one, which ends with this method.
    CParty& own = player->GetParty();
    // In a network game the client keeps its own variables.
    if (world_->IsNetworkGame())
        own.GetVariables() = kept;
    // Items whose value lies below their limit become active: 3 against 10 does, 10 against 10
    // does not. Empty entries are skipped.
    for (CBaseObject* item : own.GetItems())
        if (item && world_->GetItemLimit(*item) > world_->GetItemValue(*item))
            player->AddActiveItem(item);
    // Runs after the kept variables are back, so that the world sees the final set. The interface
    // is told last, when items and variables are both in place.
    world_->ApplyPartyVariables(own.GetVariables());
    world_->LogLine("party received on client");
    world_->OnPartyReceived(*player);
    return true;
}
