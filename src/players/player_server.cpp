/*
 * Runs the server's end of one player's connection. Receive unsqueezes each waiting message into a
 * stream shared by all server halves and hands its records to the handlers, which check the
 * connection state before they touch the party or the world. Replies only collect in the outgoing
 * stream; Flush squeezes and sends them as one message. The state moves from logging in to in
 * game, may go to withdrawn and back while the party is out of the world, and ends at closed. Each
 * direction has its own codec state, which must stay in step with the peer's for as long as the
 * link lives.
 */
#include "players/player_server.h"

#include <cstring>

#include "foundation/random.h"

namespace {

// Server halves parse one message at a time, so they share one stream.
CMemoryStream& SharedIncoming() {
    // One stream serves every player, so its content lasts only until the next message is
    // unsqueezed. A handler must copy what it wants to keep.
    static CMemoryStream stream;
    return stream;
}

const MessageReportTexts kServerTexts = {
    "Serv pkt read error prevID=%x curID=%x",
    "Serv packet has no handler prevID=%x curID=%x",
    "Serv error during parsing command prevID=%x curID=%x",
};

constexpr std::uint8_t kLogin = 0x00;
constexpr std::uint8_t kPartyUpload = 0x08;
constexpr int kLoginTextField = 64;
// One less than the field, which leaves a byte for the terminating zero.
constexpr int kLoginTextLimit = 63;

} // namespace

CMemoryStream& ServerIncomingStream() {
    return SharedIncoming();
}

CPlayerServer::CPlayerServer(IPlayerServerWorld* world) : world_(world) {
    RegisterHandlers();
}

int CPlayerServer::Init() {
    Clear();
    RegisterHandlers();
    return 1;
}

// Returns the half to the state before a login. Both codecs start over, so this fits only a peer
// whose codecs are fresh as well. ClearInterest also gives back the references held in the sent
// tables.
void CPlayerServer::Clear() {
    state_ = kLoggingIn;
    outgoing_.Resize(0);
    outgoing_.SetGood(true);
    outCodec_.Reset();
    inCodec_.Reset();
    viewX_ = viewY_ = viewZ_ = 0;
    partyInWorld_ = 0;
    partyUploaded_ = false;
    ClearInterest();
    DrawPartyResendCountdown();
}

void CPlayerServer::DrawPartyResendCountdown() {
    // The remainder lies between 0 and 900, so the countdown runs from 900 to 1800.
    partyResendCountdown_ = 900 + static_cast<std::int32_t>(IsaacNextRandom() % 901u);
}

// The table is emptied first because both the constructor and Init call this.
void CPlayerServer::RegisterHandlers() {
    handlers_.Clear();
    handlers_.Register(0x00, [this] { return OnLogin(); });
    handlers_.Register(0x01, [this] { return OnLeave(); });
    handlers_.Register(0x02, [this] { return OnResendAll(); });
    handlers_.Register(0x04, [this] { return OnWithdrawParty(); });
    handlers_.Register(0x05, [this] { return OnReturnParty(); });
    handlers_.Register(0x08, [this] { return OnPartyUpload(); });
    handlers_.Register(0x09, [this] { return OnWorldLoaded(); });
    handlers_.Register(0x10, [this] { return OnPause(); });
    // Never sent by a client of ours: whoever sends it is not one.
    handlers_.Register(0x37, [] { return false; });
    handlers_.Register(0x38, [this] { return OnIgnoredValue(); });
    handlers_.Register(0x40, [this] { return OnViewPosition(); });
    handlers_.Register(0x50, [this] { return OnParty(); });
    RegisterOrderHandlers();
}

// Handles all waiting messages and returns false when the connection should not go on: no player
// or link, a failed read, a bad message or a closed state. A dropped outcome does not end the
// loop.
bool CPlayerServer::Receive() {
    CPlayer* player = GetPlayer();
    if (state_ == kClosed || !player)
        return false;
    CMessageLink* link = player->GetLink();
    if (!link)
        return false;
    CMemoryStream& in = SharedIncoming();
    while (link->HasData()) {
        CMemoryStream message;
        if (!link->Receive(message))
            return false;
        if (!UnsqueezeMessage(message, inCodec_, in)) {
            ReportProtocolError("Serv unsqueeze error prevID=%x curID=%x", 0xFF, 0xFF);
            return false;
        }
        // Before the login only the login and the party upload are let through. The second test
        // stops parsing once a handler has closed the half, so records after a leave in the same
        // message are not run.
        const auto outcome = handlers_.Parse(
            in, kServerTexts,
            [this](std::uint8_t id) { return state_ != kLoggingIn || id == kLogin || id == kPartyUpload; },
            [this] { return state_ == kClosed; });
        switch (outcome) {
        case CMessageHandlerTable::Outcome::kError:
        case CMessageHandlerTable::Outcome::kStopped:
            return false;
        case CMessageHandlerTable::Outcome::kDone:
        case CMessageHandlerTable::Outcome::kDropped:
            break;
        }
    }
    return true;
}

// The outgoing stream is emptied whether or not the send worked. A message that cannot be squeezed
// to fit or sent is never retried; the link is closed instead. Without a link nothing is touched
// and the queued records stay.
bool CPlayerServer::Flush() {
    CPlayer* player = GetPlayer();
    CMessageLink* link = player ? player->GetLink() : nullptr;
    if (!link)
        return false;
    CMemoryStream squeezed;
    const int raw = outgoing_.GetSize();
    bool sent = SqueezeMessage(outgoing_, outCodec_, squeezed, LargestSqueezedMessage(link));
    if (sent && player->traceSizes && world_)
        world_->LogLine("server to client, size = " + std::to_string(raw) + " squeezed to " +
                        std::to_string(squeezed.GetSize()));
    sent = sent && link->Send(squeezed);
    outgoing_.Resize(0);
    outgoing_.SetGood(true);
    if (!sent) {
        // The codec has moved on without the peer: nothing later could be read.
        if (world_)
            world_->LogLine("Closing the link of player " + std::to_string(player->GetNumber()) + ": " +
                            (link->IsConnected() ? "a message of " + std::to_string(raw) +
                                                       " bytes could not be sent"
                                                 : std::string("the peer has gone")));
        state_ = kClosed;
        link->Close();
    }
    return sent;
}

// The order is what the client sees: in game mode 2 the final party comes before the goodbye byte
// 0x01, and one Flush carries both. The party leaves the world before it is written. A second call
// finds the state closed and adds no second goodbye, but still flushes.
void CPlayerServer::Close() {
    CPlayer* player = GetPlayer();
    if (state_ == kInGame && player && world_) {
        if (partyInWorld_) {
            world_->RemovePartyFromWorld(*player);
            partyInWorld_ = 0;
        }
        if (world_->GetGameMode() == 2)
            SendParty();
    }
    if (state_ != kClosed) {
        state_ = kClosed;
        outgoing_.WriteUInt8(0x01);
    }
    Flush();
}

// The party is written to a stream of its own first, so that it travels as one block. Every send
// draws a new countdown, so a party sent for another reason also puts off the next periodic one.
void CPlayerServer::SendParty() {
    CPlayer* player = GetPlayer();
    if (!player)
        return;
    CMemoryStream block;
    player->GetParty().Write(block, true);
    outgoing_.WriteUInt8(0x80);
    outgoing_.WriteBlock(block);
    DrawPartyResendCountdown();
}

// Does nothing unless the party is in the world. The world's current values must be copied into
// the party before it is written, and ClearPartyItems must wait until after the write.
void CPlayerServer::ResendParty() {
    CPlayer* player = GetPlayer();
    if (state_ != kInGame || !partyInWorld_ || !player)
        return;
    if (world_) {
        world_->LogLine("Resending party of player " + std::to_string(player->GetNumber()));
        world_->SyncPartyFromWorld(*player);
    }
    SendParty();
    if (world_)
        world_->ClearPartyItems(*player);
}

void CPlayerServer::SendPartyVariable(const std::string& name, float value) {
    if (CPlayer* player = GetPlayer())
        player->GetParty().GetVariables().Set(name, value);
    outgoing_.WriteUInt8(0x81);
    WriteMessageText(outgoing_, name);
    outgoing_.WriteFloat(value);
}

void CPlayerServer::SendScreen(std::int32_t screen, std::int32_t value) {
    outgoing_.WriteUInt8(0x07);
    outgoing_.WriteInt32(screen);
    outgoing_.WriteInt32(value);
}

void CPlayerServer::RemoveObject(std::int32_t key) {
    outgoing_.WriteUInt8(0x0a);
    outgoing_.WriteInt32(key);
}

// The client reads this as its active item record and sets the item's value to the float, here 0,
// before adding it. Returns 0 without writing for a null item.
int CPlayerServer::AddActiveItem(CBaseObject* item) {
    if (!item)
        return 0;
    outgoing_.WriteUInt8(0x14);
    outgoing_.WriteInt32(item->GetKey());
    outgoing_.WriteFloat(0.0f);
    return 1;
}

void CPlayerServer::SendEvent(std::int32_t, std::int32_t value) {
    // The first payload byte carries nothing; it is written as zero.
    outgoing_.WriteUInt8(0x12);
    outgoing_.WriteUInt8(0);
    outgoing_.WriteInt32(value);
}

void CPlayerServer::SendStringEvent(std::int32_t, const std::string& text) {
    outgoing_.WriteUInt8(0x13);
    WriteMessageText(outgoing_, text);
}

void CPlayerServer::SendWeaponBroken(std::int32_t unitId, std::int32_t slot) {
    outgoing_.WriteUInt8(0x16);
    outgoing_.WriteInt32(unitId);
    outgoing_.WriteInt32(slot);
}

// Reads the whole login, then checks the state, version, texts and party in that order. Only when
// all pass does the half enter the game and queue the player's key followed by the party.
bool CPlayerServer::OnLogin() {
    CMemoryStream& in = SharedIncoming();
    // The whole record first: nothing changes on a cut-short login.
    const std::uint32_t version = in.ReadUInt32();
    char name[kLoginTextField] = {};
    char password[kLoginTextField] = {};
    in.Read(name, kLoginTextField);
    in.Read(password, kLoginTextField);
    const std::int32_t partyId = in.ReadInt32();
    if (!in.IsGood() || state_ != kLoggingIn || !world_ || !GetPlayer())
        return false;
    if (version != kClientVersion) {
        outgoing_.WriteUInt8(0x11);
        WriteMessageText(outgoing_, world_->GetWrongVersionText());
        // The refusal text is only queued at this point. It reaches the client if Flush or Close
        // follows, while Drop would throw it away.
        state_ = kClosed;
        return false;
    }
    // The name and password are no secret and grant nothing; they only have
    // to be plain text. The lobby's session password is the real check.
    if (!IsPrintableText(name, kLoginTextLimit, 1) || !IsPrintableText(password, kLoginTextLimit, 1))
        return false;
    CPlayer& player = *GetPlayer();
    if (!world_->PreparePartyAtLogin(player, partyId))
        return false;
    state_ = kInGame;
    // All notices are marked pending, so a newly joined client is due each of them.
    player.pendingNotices = CPlayer::kAllNotices;
    outgoing_.WriteUInt8(0x00);
    outgoing_.WriteInt32(player.GetKey());
    SendParty();
    return true;
}

bool CPlayerServer::OnLeave() {
    Close();
    return true;
}

bool CPlayerServer::OnResendAll() {
    if (CPlayer* player = GetPlayer())
        player->ResendAll();
    SendParty();
    return true;
}

// Takes the party out of the world and hands it to the client. The withdrawn state set at the end
// is what OnParty and OnReturnParty require, so an edited party is accepted only between these two
// records.
bool CPlayerServer::OnWithdrawParty() {
    const std::int32_t screen = SharedIncoming().ReadInt32();
    CPlayer* player = GetPlayer();
    if (!SharedIncoming().IsGood() || state_ != kInGame || !player || !world_)
        return false;
    player->screen = screen;
    world_->RemovePartyFromWorld(*player);
    partyInWorld_ = 0;
    SendParty();
    SendScreen(screen, world_->GetTickCount());
    // The screen has just been sent directly, so its pending notice is cleared to keep it from
    // going out twice.
    player->pendingNotices &= ~CPlayer::kNoticeScreen;
    state_ = kWithdrawn;
    return true;
}

// Unlike Close, this queues no party and no goodbye, and it discards whatever was waiting to be
// sent. The party is still taken out of the world.
void CPlayerServer::Drop() {
    CPlayer* player = GetPlayer();
    if (state_ == kInGame && player && world_ && partyInWorld_) {
        world_->RemovePartyFromWorld(*player);
        partyInWorld_ = 0;
    }
    state_ = kClosed;
    outgoing_.Resize(0);
    outgoing_.SetGood(true);
}

bool CPlayerServer::OnReturnParty() {
    CPlayer* player = GetPlayer();
    if (state_ != kWithdrawn || !player || !world_)
        return false;
    state_ = kInGame;
    player->screen = world_->GetWorldScreen();
    world_->AddPartyToWorld(*player);
    partyInWorld_ = 1;
    player->pendingNotices |= CPlayer::kNoticeScreen;
    return true;
}

// The party is read into a local object before any check. It must hold exactly one hero, and only
// a stored upload sets partyUploaded_, so a refused one does not use up the single try.
bool CPlayerServer::OnPartyUpload() {
    CParty party;
    const bool read = party.Read(SharedIncoming(), true);
    CPlayer* player = GetPlayer();
    // Before the login only, and once per connection: each upload stores a
    // party in the game data.
    if (!read || !SharedIncoming().IsGood() || state_ != kLoggingIn || partyUploaded_ || !player || !world_)
        return false;
    if (party.GetHeroes().size() != 1)
        return false;
    partyUploaded_ = true;
    player->partyId = world_->StoreUploadedParty(party);
    return true;
}

bool CPlayerServer::OnWorldLoaded() {
    CPlayer* player = GetPlayer();
    if (state_ != kAwaitingWorld || !player || !world_)
        return false;
    state_ = kInGame;
    // The party may already be in the world; the flag keeps it from being added twice.
    if (!partyInWorld_) {
        world_->AddPartyToWorld(*player);
        partyInWorld_ = 1;
    }
    return true;
}

// A pause from someone other than the session's leader is ignored but returns true, as it is a
// valid record and must not cost the player the link. Resuming, game mode 1 and games without a
// session skip the leader check.
bool CPlayerServer::OnPause() {
    const std::uint8_t paused = SharedIncoming().ReadUInt8();
    CPlayer* player = GetPlayer();
    if (!SharedIncoming().IsGood() || !world_ || !player)
        return false;
    std::int32_t leader = -1;
    if (paused != 0 && world_->GetGameMode() != 1 && orders_ && orders_->GetSessionLeader(leader)) {
        // In a session only its leader pauses; anyone may go on.
        const auto& heroes = player->GetParty().GetHeroes();
        if (heroes.empty() || heroes.front().unitId != leader)
            return true;
        orders_->PostLeaderPaused(leader);
    }
    world_->SetPaused(paused != 0);
    return true;
}

// The two values are read only to move past them, so that the next record in the message starts at
// the right byte.
bool CPlayerServer::OnIgnoredValue() {
    SharedIncoming().ReadInt32();
    SharedIncoming().ReadInt32();
    return SharedIncoming().IsGood();
}

// Both floats are read and checked before either is stored, so a cut record cannot leave a mixed
// position.
bool CPlayerServer::OnViewPosition() {
    const float x = SharedIncoming().ReadFloat();
    const float y = SharedIncoming().ReadFloat();
    if (!SharedIncoming().IsGood())
        return false;
    viewX_ = x;
    viewY_ = y;
    return true;
}

bool CPlayerServer::OnParty() {
    CMemoryStream block;
    if (!SharedIncoming().ReadBlock(block))
        return false;
    CParty party;
    // Parsing starts at the block's first byte, wherever ReadBlock left the position.
    block.Seek(0);
    CPlayer* player = GetPlayer();
    if (!party.Read(block, false) || state_ != kWithdrawn || !player)
        return false;
    // The returning party must be the one that left: same heroes, same units.
    const auto& sent = player->GetParty().GetHeroes();
    const auto& back = party.GetHeroes();
    if (sent.size() != back.size())
        return false;
    // Heroes are compared place by place, so units 4, 7 coming back as 7, 4 are refused too.
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (sent[i].unitId != back[i].unitId)
            return false;
    // The party comes back without its variables: the player's own quest,
    // zone and time values stay as they are.
    party.GetVariables() = player->GetParty().GetVariables();
    player->SetParty(party);
    return true;
}
