/*
 * Keeps the hosting side's lobby state: who is connected, who leads, what was said and who may log
 * in. Input arrives through the handlers the constructor registers, and those that need the sender
 * read it from CNetLink::Current(). A CNetObjectRef in references_ ties each link (owner) to its
 * player entry (object), and most checks on a peer go through that pair. nextLineNumber_ is shared
 * by entries and text lines, and so decides which lines a newcomer is sent. Results leave through
 * CollectReplicated, which picks the objects for one link, while Update ages timed lists and times
 * the master announcements.
 */
#include "net/game_server_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "net/net_environment.h"
#include "net/session_info.h"

// Returned by reference, so a caller can both take the next serial and reset the counter. The
// static lives for the whole process, so serials run on across sessions.
std::int32_t& PlayerEntrySerialCounter() {
    static std::int32_t counter = 0;
    return counter;
}

// The limit counts kept bytes only, so dropped ones cost nothing: "^1Bob" with limit 3 gives
// "Bob". A "^" at the very end moves i past the size and simply ends the loop.
std::string CleanLobbyText(const std::string& text, std::size_t limit) {
    std::string clean;
    for (std::size_t i = 0; i < text.size() && clean.size() < limit; ++i) {
        // Unsigned, so that bytes from 128 up are kept; as a signed char they would be negative
        // and fall under the test for values below 32.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '^') {
            ++i; // the colour code's character goes with it
            continue;
        }
        if (c < 32)
            continue;
        clean.push_back(static_cast<char>(c));
    }
    return clean;
}

// An empty hostSource falls back to FirstInterfaceAddress(). Whatever port the found address
// carries is replaced by gamePort, which is narrowed to 16 bits.
std::string OpenZoneAddressText(int gamePort, const HostAddressSource& hostSource) {
    std::optional<CNetAddress> host = hostSource ? hostSource() : FirstInterfaceAddress();
    CNetAddress address = host ? *host : CNetAddress::FromParts(127, 0, 0, 1, 0);
    address.SetPort(static_cast<std::uint16_t>(gamePort));
    return NetAddressToText(address);
}

namespace {

// A zone name from a peer names a file: no separators, no parent step, no
// drive letter.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32)
            return false;
    // Refuses ".." anywhere in the name, so "a..b" fails too, not just a whole parent step.
    return name.find("..") == std::string::npos;
}

// The size test comes first because the loop indexes name by the prefix's length. An empty prefix
// matches every name.
bool StartsWithNoCase(const std::string& name, const std::string& prefix) {
    if (prefix.size() > name.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Compares raw pointers and never reads through object. The remaining elements keep their order,
// which OnProfileRemoved relies on when it passes the lead to the first entry left.
template <class T> void EraseObject(std::vector<TRefElement<T>>& list, const T* object) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TRefElement<T>& element) { return element.GetRaw() == object; }),
               list.end());
}

} // namespace

CGameServerSession::CGameServerSession(int gameType, ILobbyHost& host) : host_(host), gameType_(gameType) {
    SetProtocolMagic(kProtocolMagic);
    RegisterGameObjectTypes(*this);
    // The static_cast is unchecked: it holds only as long as the type constant given to AddHandler
    // belongs to the class named in the cast. The same goes for the handlers below.
    AddHandler(kOnCreate, kTypeClientProfile, [this](CNetSession&, CReplicatedObject& object) {
        OnProfileCreated(static_cast<CNetClientProfile&>(object));
    });
    AddHandler(kOnUpdate, kTypeClientProfile, [this](CNetSession&, CReplicatedObject& object) {
        OnProfileUpdated(static_cast<CNetClientProfile&>(object));
    });
    AddHandler(kOnRemove, kTypeClientProfile, [this](CNetSession&, CReplicatedObject& object) {
        OnProfileRemoved(static_cast<CNetClientProfile&>(object));
    });
    AddHandler(kOnCreate, kTypeChatLine, [this](CNetSession&, CReplicatedObject& object) {
        OnChatLine(static_cast<CNetChatLine&>(object));
    });
    AddHandler(kOnCreate, kTypeClientRequest, [this](CNetSession&, CReplicatedObject& object) {
        OnClientRequest(static_cast<CNetClientRequest&>(object));
    });
    RegisterCampaignHandlers();
    RegisterTradeHandlers();
    RefreshQuestChoices();
}

CGameServerSession::~CGameServerSession() {
    finished_.clear();
    pairs_.clear();
    offers_.clear();
    notices_.clear();
    fileChoices_.clear();
    // A file holds its chunks and a chunk can hold its file, so the two keep each other alive.
    // Releasing the chunks' side breaks that ring before files_ is cleared; without it the counts
    // would never reach zero.
    for (auto& file : files_)
        if (file.Get())
            for (auto& chunk : file->chunks)
                if (chunk.Get())
                    chunk->file.Release();
    files_.clear();
    questActions_.clear();
    variables_.clear();
    currentQuest_ = TRefElement<CNetStateText>();
    lines_.clear();
    references_.clear();
    entries_.clear();
    openZone_ = TRefElement<CNetTextPair>();
}

// ---------------------------------------------------------------------------
// Settings

void CGameServerSession::EnableMasterServer(bool on) {
    // Switching off only stops the announcements made by Update; the address stays. If the host
    // text is empty or does not parse, masterAddress_ also keeps its earlier value.
    masterOn_ = on;
    if (!on)
        return;
    CNetAddress address;
    const std::string hostName = host_.GetMasterHost();
    if (!hostName.empty() && address.Parse(hostName, kDefaultMasterPort))
        masterAddress_ = address;
}

void CGameServerSession::SetPassword(const std::string& text) {
    // The field is zero-filled first, so a short password is padded with zeros and nothing of a
    // longer earlier one remains. Text beyond kPasswordBytes is cut, and a full field has no
    // terminator. A zero first byte means that no password is asked for.
    std::memset(password_, 0, sizeof password_);
    std::memcpy(password_, text.data(), std::min(text.size(), sizeof password_));
}

// ---------------------------------------------------------------------------
// Logins and descriptions

bool CGameServerSession::AcceptLogin(const CNetAddress& sender, const std::uint8_t* payload, std::size_t size,
                                     std::uint8_t& reason) {
    // The reason is set ahead of each check, so a plain return false already carries the right
    // one. It has meaning only when the result is false: an accepted login leaves kRefusedFull in
    // it.
    reason = kRefusedBanned;
    if (banned_.count(sender))
        return false;
    if (password_[0] != 0) {
        reason = kRefusedPassword;
        // Counted per host: a new port is no new chance.
        CNetAddress hostOnly = sender;
        hostOnly.SetPort(0);
        if (!passwordFailures_.count(hostOnly) && passwordFailures_.size() >= kMaxPasswordHosts) {
            // Hosts from anywhere must not grow the table without end: those
            // whose window and lock have run out are forgotten first.
            for (auto it = passwordFailures_.begin(); it != passwordFailures_.end();)
                it = GetClock() - it->second.windowStart > kPasswordWindow && it->second.lockedUntil <= GetClock()
                         ? passwordFailures_.erase(it)
                         : std::next(it);
        }
        // Stands in when the table is still full after the sweep and this host is not in it. Its
        // count is lost on return. The size is tested before operator[] because that call would
        // add the host.
        PasswordFailures untracked;
        PasswordFailures& failures = passwordFailures_.size() < kMaxPasswordHosts || passwordFailures_.count(hostOnly)
                                         ? passwordFailures_[hostOnly]
                                         : untracked;
        // During a lock even the right password is refused, since this test comes before the
        // comparison.
        if (failures.lockedUntil > GetClock())
            return false;
        // Every byte is compared, so the time taken tells nothing; a payload
        // shorter than the field is a wrong password.
        std::uint8_t difference = size < static_cast<std::size_t>(kPasswordBytes) ? 1 : 0;
        for (int i = 0; i < kPasswordBytes; ++i) {
            const std::uint8_t given = static_cast<std::size_t>(i) < size ? payload[i] : 0;
            // Differences are gathered with OR, so one unequal byte keeps the result nonzero
            // whatever follows: 0x61 against 0x63 gives 0x02, and later equal bytes cannot clear
            // it.
            difference = static_cast<std::uint8_t>(difference | (given ^ password_[i]));
        }
        if (difference != 0) {
            // The window starts at the first wrong password and does not slide. With failures at
            // 100, 130 and 150 s, the third locks the host until 210 and sets the count to 0, so
            // the next failure after the lock opens a new window.
            if (GetClock() - failures.windowStart > kPasswordWindow || failures.count == 0) {
                failures.windowStart = GetClock();
                failures.count = 0;
            }
            if (++failures.count >= kWrongPasswordLimit) {
                failures.lockedUntil = GetClock() + kPasswordWindow;
                failures.count = 0;
                NetLogLine("Logins refused for a while after wrong passwords from ", hostOnly);
            }
            return false;
        }
        // A right password wipes the host's earlier failures. The failures reference may point at
        // the erased record, so it must not be used after this line.
        passwordFailures_.erase(hostOnly);
    }
    reason = kRefusedFull;
    // Logins still being accepted count as taken places, so a burst cannot overshoot the limit:
    // with a maximum of 8, 7 links and 1 pending accept, 8 < 8 fails and the login is refused.
    return static_cast<int>(GetLinks().size() + GetPendingAccepts().size()) < maxPlayers_;
}

std::string CGameServerSession::MapText() {
    return currentQuestName_.empty() ? std::string() : host_.BuildQuestText(currentQuestName_);
}

bool CGameServerSession::MakeSessionInfo(std::vector<std::uint8_t>& out) {
    CGameSessionInfo info;
    info.serverName = serverName_;
    info.gameType = gameType_;
    info.mapName = MapText();
    // The count travels in one byte. It is capped before the cast because 256 would otherwise wrap
    // to 0; the maximum is clamped for the same reason, which also turns a negative setting into
    // 0.
    info.players = static_cast<std::uint8_t>(std::min<std::size_t>(GetLinks().size(), 255));
    info.maxPlayers = static_cast<std::uint8_t>(std::clamp(maxPlayers_, 0, 255));
    info.password = password_[0] != 0 ? 1 : 0;
    CByteBuffer buffer;
    info.Write(buffer);
    out.assign(buffer.GetData(), buffer.GetData() + buffer.GetDataEnd());
    return true;
}

// Sends masterId_ as it stands: 0 until OnMasterPacket has taken one from a reply, and that id in
// the announcements after it.
void CGameServerSession::AnnounceToMaster() {
    CSessionRecord record;
    record.sessionId = sessionId_;
    record.masterId = masterId_;
    record.serverName = serverName_;
    record.mapName = MapText();
    record.players = static_cast<std::uint8_t>(std::min<std::size_t>(GetLinks().size(), 255));
    record.maxPlayers = static_cast<std::uint8_t>(std::clamp(maxPlayers_, 0, 255));
    record.password = password_[0] != 0 ? 1 : 0;
    record.gameType = static_cast<std::uint8_t>(gameType_ & 0xFF);
    CByteBuffer buffer;
    record.Write(buffer);
    SendTo(masterAddress_,
           std::vector<std::uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetDataEnd()));
}

void CGameServerSession::OnMasterPacket(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    // The size test guards the two 32-bit little-endian reads below, at offsets 0 and 4. The first
    // must repeat our session id, or the second is not taken as the master's id.
    if (from != masterAddress_ || size < 8)
        return;
    if (static_cast<std::int32_t>(GetU32LE(data)) == sessionId_)
        masterId_ = static_cast<std::int32_t>(GetU32LE(data + 4));
}

void CGameServerSession::Update(double dt) {
    CNetServerSession::Update(dt);
    AgeTimedLists(static_cast<float>(dt));
    if (!masterOn_)
        return;
    // The countdown starts at 0, so the first update with a positive dt announces at once: 0 - 0.1
    // is below 0. It is then set to the full kMasterPeriod, also when no master host is configured
    // and nothing is sent.
    masterCountdown_ -= static_cast<float>(dt);
    if (masterCountdown_ < 0) {
        masterCountdown_ = kMasterPeriod;
        if (!host_.GetMasterHost().empty())
            AnnounceToMaster();
    }
}

// ---------------------------------------------------------------------------
// Players

CNetObjectRef* CGameServerSession::FindEntryReference(const CNetLink& link) const {
    for (const auto& reference : references_)
        if (reference.Get() && reference->owner.Get() == &link)
            return reference.Get();
    return nullptr;
}

// Null when the link has no reference yet, and also when the reference's object is gone or is no
// player entry, so callers must test the result.
CNetPlayerEntry* CGameServerSession::EntryOf(const CNetLink& link) const {
    CNetObjectRef* reference = FindEntryReference(link);
    return reference ? dynamic_cast<CNetPlayerEntry*>(reference->object.Get()) : nullptr;
}

bool CGameServerSession::IsPeerReadyForGameLink(CNetLink& link) {
    CNetPlayerEntry* entry = EntryOf(link);
    // The status is the one the peer last reported in its profile; a peer without an entry is
    // never ready.
    return entry && entry->status == 3;
}

bool CGameServerSession::IsLeaderPeer(CNetLink& link) {
    for (const auto& reference : references_) {
        if (!reference.Get() || reference->owner.Get() != &link)
            continue;
        auto* entry = dynamic_cast<CNetPlayerEntry*>(reference->object.Get());
        if (entry && entry->leader)
            return true;
    }
    return false;
}

std::int32_t CGameServerSession::GetLeaderPlayerId() {
    for (const auto& entry : entries_)
        if (entry.Get() && entry->leader)
            return entry->playerId;
    // -1 stands for no leader, as in an empty lobby.
    return -1;
}

CNetPlayerEntry* CGameServerSession::FindPlayerEntryById(std::int32_t playerId) {
    for (const auto& entry : entries_)
        if (entry.Get() && entry->playerId == playerId)
            return entry.Get();
    return nullptr;
}

void CGameServerSession::OnProfileCreated(CNetClientProfile& profile) {
    // The profile is credited to the link being served now. Without a current link there is no
    // owner to record, so no entry is made.
    CNetLink* link = CNetLink::Current();
    // One player per peer: a further profile from the same peer is ignored.
    if (!link || FindEntryReference(*link))
        return;
    auto* entry = new CNetPlayerEntry;
    auto* reference = new CNetObjectRef;
    entries_.emplace_back(entry);
    references_.emplace_back(reference);
    // Cleaned and cut once here, and OnProfileUpdated does not touch the name again, so chat lines
    // and name searches can use the entry's name as it is.
    entry->name = CleanLobbyText(profile.name, kMaxNameBytes);
    entry->status = profile.status;
    entry->heroKind = CleanLobbyText(profile.heroKind, kMaxLobbyText);
    entry->playerId = profile.playerId;
    for (std::int32_t slot = 1;; ++slot) {
        // Takes the lowest slot no listed entry uses, so a leaver's slot is filled again: with 1,
        // 2 and 4 in use the newcomer gets 3. It ends because the list is finite. OnChatLine
        // prints the slot as the name's colour code.
        if (std::none_of(entries_.begin(), entries_.end(), [&](const TRefElement<CNetPlayerEntry>& other) {
                return other.Get() && other->colourSlot == slot;
            })) {
            entry->colourSlot = slot;
            break;
        }
    }
    entry->serial = PlayerEntrySerialCounter()++;
    // Must be read before the connect event at the end is posted. That line then gets this very
    // number, and CollectReplicated sends only higher ones, so newcomers see neither older lines
    // nor their own arrival.
    entry->joinedAt = nextLineNumber_;
    reference->object.Assign(entry);
    reference->owner.Assign(link);
    // Lets the update and removal handlers get from the profile to its entry without looking at
    // the current link.
    profile.entryReference.Assign(reference);
    CNetAddress own;
    if (host_.GetOwnClientAddress(own)) {
        // The host flag counts only from this process's own client session.
        entry->leader = profile.host != 0 && link->GetAddress() == own ? 1 : 0;
    } else {
        // The new reference is already in the list, so a size of 1 means this is the only player,
        // who then leads.
        entry->leader = references_.size() == 1 ? 1 : 0;
    }
    PostEvent(kEventPlayerConnected, &entry->name, nullptr);
}

void CGameServerSession::OnProfileUpdated(CNetClientProfile& profile) {
    CNetObjectRef* reference = profile.entryReference.Get();
    auto* entry = reference ? dynamic_cast<CNetPlayerEntry*>(reference->object.Get()) : nullptr;
    if (!entry)
        return;
    // Only the status and player id follow the profile; name, hero kind, colour slot and
    // leadership stay as set at creation. MarkChanged comes after the writes.
    entry->status = profile.status;
    entry->playerId = profile.playerId;
    entry->MarkChanged();
}

void CGameServerSession::OnProfileRemoved(CNetClientProfile& profile) {
    CNetObjectRef* reference = profile.entryReference.Get();
    if (!reference)
        return;
    if (auto* entry = dynamic_cast<CNetPlayerEntry*>(reference->object.Get())) {
        // Read before the entry leaves the list, because dropping the last hold on it may destroy
        // it. From then on entry serves only as a pointer value to compare.
        const bool wasLeader = entry->leader != 0;
        reference->object.Release();
        EraseObject(entries_, entry);
        if (wasLeader) {
            // New entries are appended, so the first one left is the longest-standing player. If
            // none is left, there is no leader.
            for (auto& next : entries_) {
                if (next.Get()) {
                    next->leader = 1;
                    next->MarkChanged();
                    break;
                }
            }
        }
    }
    profile.entryReference.Release();
    EraseObject(references_, reference);
}

void CGameServerSession::OnLinkLost(CNetLink& link) {
    // Works only while the player's entry is still listed; a link that never sent a profile goes
    // without a line. The name is copied so the event text does not depend on the entry.
    if (CNetPlayerEntry* entry = EntryOf(link)) {
        const std::string name = entry->name;
        PostEvent(kEventPlayerLostConnection, &name, nullptr);
    }
}

void CGameServerSession::OnLinkRemoved(CNetLink& link) {
    if (CNetPlayerEntry* entry = EntryOf(link)) {
        const std::string name = entry->name;
        PostEvent(kEventPlayerDisconnected, &name, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Text lines

void CGameServerSession::PostTextLine(const std::string& text, CNetPlayerEntry* target) {
    // Owned by this function until emplace_back hands it to lines_, hence the delete on the early
    // return. The number it took is then skipped, which does no harm because numbers are only
    // compared for order.
    auto* line = new CNetTextLine;
    line->number = nextLineNumber_++;
    line->text = text.substr(0, kMaxLobbyText);
    if (target) {
        for (const auto& reference : references_) {
            if (reference.Get() && reference->object.Get() == target) {
                line->target.Assign(reference->owner.Get());
                break;
            }
        }
        if (!line->target.Get()) {
            delete line; // the target has no peer: nobody would see it
            return;
        }
    }
    lines_.emplace_back(line);
    // Oldest lines go first; past kMaxTextLines each new line pushes out one.
    while (lines_.size() > kMaxTextLines)
        lines_.erase(lines_.begin());
}

void CGameServerSession::PostEvent(int code, const std::string* argument, CNetPlayerEntry* target) {
    PostTextLine(host_.FormatNetworkEvent(code, argument), target);
}

void CGameServerSession::PostEventToNonLeaders(int code, const std::string* argument) {
    // Targets are gathered first, so the walk over entries_ is finished before PostEvent calls
    // into the host. Each target gets a line of its own, and each counts towards kMaxTextLines.
    std::vector<CNetPlayerEntry*> targets;
    for (const auto& entry : entries_)
        if (entry.Get() && !entry->leader)
            targets.push_back(entry.Get());
    for (CNetPlayerEntry* entry : targets)
        PostEvent(code, argument, entry);
}

bool CGameServerSession::TakeMessageAllowance(const CNetLink& link) {
    Allowance& allowance = allowances_[link.GetAddress()];
    // A fixed window per address, with a negative start marking a fresh record. Five messages
    // within a second pass and the sixth is refused, until a full second after the window opened.
    // Chat lines and requests draw on the same allowance.
    if (allowance.windowStart < 0 || GetClock() - allowance.windowStart >= 1.0) {
        allowance.windowStart = GetClock();
        allowance.used = 0;
    }
    return ++allowance.used <= kMessagesPerSecond;
}

void CGameServerSession::OnChatLine(CNetChatLine& line) {
    CNetLink* link = CNetLink::Current();
    CNetPlayerEntry* entry = link ? EntryOf(*link) : nullptr;
    if (!entry || !TakeMessageAllowance(*link))
        return;
    const std::string text = CleanLobbyText(line.text, kMaxChatBytes);
    char buffer[256];
    // The colour code is added after cleaning, so a peer cannot bring codes of its own: slot 2,
    // name Ann and text hi give "^2Ann^7: hi". The cuts to kMaxNameBytes and kMaxChatBytes keep
    // the whole within the buffer.
    std::snprintf(buffer, sizeof buffer, "^%i%s^7: %s", static_cast<int>(entry->colourSlot),
                  entry->name.c_str(), text.c_str());
    PostTextLine(buffer, nullptr);
}

void CGameServerSession::OnClientRequest(CNetClientRequest& request) {
    CNetLink* link = CNetLink::Current();
    // The code range is tested before the allowance, so an unknown code uses none of it, while a
    // known one does even if the sender turns out not to be the leader.
    if (!link || request.code < 0 || request.code > 3 || !TakeMessageAllowance(*link))
        return;
    switch (request.code) {
    case 0: {
        CNetPlayerEntry* entry = EntryOf(*link);
        if (entry && entry->leader && IsPlainName(request.text))
            host_.SelectZone(request.text);
        break;
    }
    case 2:
        if (IsLeaderPeer(*link))
            KickPlayer(request.text);
        break;
    case 3:
        if (IsLeaderPeer(*link))
            BanPlayer(request.text);
        break;
    case 1: {
        CNetPlayerEntry* entry = EntryOf(*link);
        if (entry && entry->leader)
            OnQuestRequest(request.text);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Kick and ban

CNetLink* CGameServerSession::FindPeerByPlayerName(const std::string& text) {
    // Walks entries in joining order and returns the first match that has a live link and is not
    // the leader, so the leader can be neither kicked nor banned, and a match without a link does
    // not hide a later one.
    for (const auto& entry : entries_) {
        if (!entry.Get() || !StartsWithNoCase(entry->name, text))
            continue;
        CNetLink* candidate = nullptr;
        for (const auto& reference : references_) {
            if (reference.Get() && reference->object.Get() == entry.Get()) {
                candidate = reference->owner.Get();
                break;
            }
        }
        if (candidate && !IsLeaderPeer(*candidate))
            return candidate;
    }
    return nullptr;
}

void CGameServerSession::RemoveLinkByPlayerName(const std::string& text, bool ban) {
    // Each round removes one match, so every player but the leader whose name starts with the text
    // goes. The bound ends the loop even if a match should keep turning up.
    for (std::size_t guard = 0; guard <= GetLinks().size() + entries_.size(); ++guard) {
        CNetLink* link = FindPeerByPlayerName(text);
        if (!link)
            return;
        PostEvent(ban ? kEventPlayerBanned : kEventPlayerKicked, &text, nullptr);
        // Copied because it is needed for the ban, the disconnect message and the lookup, and the
        // link itself may not outlive RemoveClient.
        const CNetAddress address = link->GetAddress();
        if (ban)
            banned_.insert(address);
        SendDisconnect(address, link->GetLinkId());
        const auto position = FindLink(address);
        // The address alone is not proof: it may by now belong to another link, which must not be
        // removed in place of the one found.
        if (position == GetLinks().end() || position->Get() != link) {
            // A reference to a link that is gone: drop it so the search ends.
            for (auto& reference : references_)
                if (reference.Get() && reference->owner.Get() == link)
                    reference->owner.Release();
            continue;
        }
        RemoveClient(position);
    }
}

void CGameServerSession::KickPlayer(const std::string& text) {
    RemoveLinkByPlayerName(text, false);
}

void CGameServerSession::BanPlayer(const std::string& text) {
    RemoveLinkByPlayerName(text, true);
}

// ---------------------------------------------------------------------------
// The open zone and replication

void CGameServerSession::SetOpenZone(const std::string& address, const std::string& zone) {
    // Builds a new object rather than editing the old one; the assignment drops this session's
    // hold on the previous pair.
    auto* pair = new CNetTextPair;
    pair->first = address;
    pair->second = zone;
    openZone_ = TRefElement<CNetTextPair>(pair);
}

void CGameServerSession::ClearOpenZone() {
    openZone_ = TRefElement<CNetTextPair>();
}

void CGameServerSession::CollectReplicated(CNetLink& link, ReplicatedList& out) {
    for (const auto& entry : entries_)
        if (entry.Get())
            out.push_back({entry.Get(), 2});
    for (const auto& variable : variables_)
        if (variable.Get())
            out.push_back({variable.Get(), 2});
    CNetPlayerEntry* own = nullptr;
    for (const auto& reference : references_) {
        // References go only to the link that owns them, so a peer gets its own and not those of
        // others. The first also yields its entry, which the text lines, campaign and trade parts
        // below need.
        if (!reference.Get() || reference->owner.Get() != &link)
            continue;
        out.push_back({reference.Get(), 2});
        if (!own)
            own = dynamic_cast<CNetPlayerEntry*>(reference->object.Get());
    }
    if (own) {
        for (const auto& line : lines_) {
            if (!line.Get() || line->number <= own->joinedAt)
                continue;
            // A line for one peer whose link is gone goes to nobody.
            if (line->target.GetRaw() && line->target.Get() != &link)
                continue;
            out.push_back({line.Get(), 2});
        }
    }
    CollectCampaign(link, own, out);
    CollectTrade(own, out);
}
