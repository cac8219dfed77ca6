/*
 * Mirrors the lobby objects a server replicates to a client and publishes the client's own objects
 * back. Handlers registered at construction store arriving objects, tell the host, and drive two
 * longer jobs, file downloads and trades. A file note leads to a request within a byte bound, its
 * chunks gather under the note's serial, and the finished file is written before waiting files are
 * asked for. A trade starts with an own offer; offers carry version numbers, and goods move only
 * from a snapshot taken for the very versions the finished pair names.
 */
#include "net/game_client_session.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "foundation/little_endian.h"
#include "net/net_environment.h"
#include "net/session_info.h"
#include "platform/data_files.h"
#include "platform/replace_file.h"

namespace {

// A file name from the server becomes a path: a plain name only.
bool IsPlainFileName(const std::string& name) {
    // Any ".." refuses the name, even inside a longer one such as "a..b".
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    // The cast keeps bytes of 128 and above from turning negative where char is signed; without it
    // they would count as control characters and non-ASCII names would be refused.
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

// What a file asks of the bound on files asked for: its chunks, and at
// least one chunk, so that empty files count too.
std::int64_t NoteBytes(const CNetStateNote& note) {
    return std::max<std::int64_t>(note.chunkCount, 1) * kFileChunkBytes;
}

// Compares raw pointers rather than what Get returns, so an object can be taken out of its list
// whatever Get gives for it while it is being removed.
template <class T> void EraseHeld(std::vector<TRefHandle<T>>& list, const CReplicatedObject* object) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TRefHandle<T>& held) { return held.GetRaw() == object; }),
               list.end());
}

// Wraps a typed handler in the session's untyped one. An object that is not a T is skipped
// silently, so the handlers below need no check of their own.
template <class T>
void AddHandlerFor(CNetSession& session, CNetSession::HandlerKind kind, std::uint8_t type,
                   std::function<void(T&)> handler) {
    session.AddHandler(kind, type, [handler](CNetSession&, CReplicatedObject& object) {
        if (auto* typed = dynamic_cast<T*>(&object))
            handler(*typed);
    });
}

} // namespace

CGameClientSession::CGameClientSession(IClientLobbyHost& host) : host_(host) {
    SetProtocolMagic(static_cast<std::int32_t>(0xDEC0AD07u));
    RegisterGameObjectTypes(*this);
    // GetProfile dereferences this without a test, so the profile has to exist from construction
    // on.
    profile_ = TRefElement<CNetClientProfile>(new CNetClientProfile);
    RegisterHandlers();
}

// Lets go of the held objects in a fixed order, trade state first and the profile last, instead of
// the reverse declaration order the members would otherwise follow.
CGameClientSession::~CGameClientSession() {
    snapshots_.clear();
    pair_.Release();
    ownOffer_ = TRefElement<CNetTradeOffer>();
    offers_.clear();
    notices_.clear();
    timed_.clear();
    requests_.clear();
    chunks_.clear();
    notes_.clear();
    entries_.clear();
    lines_.clear();
    actions_.clear();
    counters_.clear();
    openZone_.Release();
    ownEntry_.Release();
    quest_.Release();
    profile_ = TRefElement<CNetClientProfile>();
}

// Connects each replicated type to the member that mirrors it. Lists are changed before the host
// is called, so a host that reads them through the getters inside its callback sees the new state.
void CGameClientSession::RegisterHandlers() {
    AddHandlerFor<CNetObjectRef>(*this, kOnCreate, kTypeObjectRef,
                                 [this](CNetObjectRef& o) { ownEntry_.Assign(&o); });
    AddHandlerFor<CNetObjectRef>(*this, kOnRemove, kTypeObjectRef, [this](CNetObjectRef& o) {
        // The raw comparison matters when a newer reference has already replaced this one:
        // removing the old object must not clear the new one. The other single handles follow the
        // same rule.
        if (ownEntry_.GetRaw() == &o)
            ownEntry_.Release();
    });
    AddHandlerFor<CNetPlayerEntry>(*this, kOnCreate, kTypePlayerEntry, [this](CNetPlayerEntry& o) {
        entries_.emplace_back(&o);
        host_.OnPlayerListChanged(1);
    });
    AddHandlerFor<CNetPlayerEntry>(*this, kOnUpdate, kTypePlayerEntry,
                                   [this](CNetPlayerEntry&) { host_.OnPlayerListChanged(0); });
    AddHandlerFor<CNetPlayerEntry>(*this, kOnRemove, kTypePlayerEntry, [this](CNetPlayerEntry& o) {
        EraseHeld(entries_, &o);
        host_.OnPlayerListChanged(1);
    });
    AddHandlerFor<CNetTextLine>(*this, kOnCreate, kTypeTextLine, [this](CNetTextLine& o) {
        lines_.emplace_back(&o);
        host_.AddChatLine(o.text);
    });
    AddHandlerFor<CNetTextLine>(*this, kOnRemove, kTypeTextLine,
                                [this](CNetTextLine& o) { EraseHeld(lines_, &o); });
    AddHandlerFor<CNetTextPair>(*this, kOnCreate, kTypeTextPair,
                                [this](CNetTextPair& o) { openZone_.Assign(&o); });
    AddHandlerFor<CNetTextPair>(*this, kOnRemove, kTypeTextPair, [this](CNetTextPair& o) {
        if (openZone_.GetRaw() == &o)
            openZone_.Release();
    });
    AddHandlerFor<CNetStateName>(*this, kOnCreate, kTypeStateName, [this](CNetStateName& o) {
        actions_.emplace_back(&o);
        host_.OnQuestAction(o.text, true);
    });
    AddHandlerFor<CNetStateName>(*this, kOnRemove, kTypeStateName, [this](CNetStateName& o) {
        EraseHeld(actions_, &o);
        host_.OnQuestAction(o.text, false);
    });
    AddHandlerFor<CNetStateText>(*this, kOnCreate, kTypeStateText, [this](CNetStateText& o) {
        quest_.Assign(&o);
        // A game that also runs the server session keeps the handle but does not load the campaign
        // data from it.
        if (!host_.RunsServerSession())
            host_.LoadCampaignData(o.text);
    });
    AddHandlerFor<CNetStateText>(*this, kOnRemove, kTypeStateText, [this](CNetStateText& o) {
        if (quest_.GetRaw() == &o)
            quest_.Release();
    });
    AddHandlerFor<CNetStateCounter>(*this, kOnCreate, kTypeStateCounter, [this](CNetStateCounter& o) {
        counters_.emplace_back(&o);
        host_.RebuildConstructionState();
    });
    AddHandlerFor<CNetStateCounter>(*this, kOnUpdate, kTypeStateCounter,
                                    [this](CNetStateCounter&) { host_.RebuildConstructionState(); });
    AddHandlerFor<CNetStateCounter>(*this, kOnRemove, kTypeStateCounter, [this](CNetStateCounter& o) {
        EraseHeld(counters_, &o);
        host_.RebuildConstructionState();
    });
    AddHandlerFor<CNetStateNote>(*this, kOnCreate, kTypeStateNote, [this](CNetStateNote& o) {
        notes_.emplace_back(&o);
        RequestWaitingFiles(&o);
    });
    // Undoes all that a note started: its request is no longer published, its partial buffer gives
    // its bytes back, and its serial leaves the settled set.
    AddHandlerFor<CNetStateNote>(*this, kOnRemove, kTypeStateNote, [this](CNetStateNote& o) {
        EraseHeld(notes_, &o);
        WithdrawRequestsFor(&o);
        ForgetAssembly(o.GetSerial());
        settledNotes_.erase(o.GetSerial());
    });
    AddHandlerFor<CNetObjectData>(*this, kOnCreate, kTypeObjectData, [this](CNetObjectData& o) {
        chunks_.emplace_back(&o);
        OnChunk(o);
    });
    // A piece of a large file comes again with the next chunk in it.
    AddHandlerFor<CNetObjectData>(*this, kOnUpdate, kTypeObjectData, [this](CNetObjectData& o) { OnChunk(o); });
    AddHandlerFor<CNetObjectData>(*this, kOnRemove, kTypeObjectData,
                                  [this](CNetObjectData& o) { EraseHeld(chunks_, &o); });
    AddHandlerFor<CNetStateEntry>(*this, kOnCreate, kTypeStateEntry,
                                  [this](CNetStateEntry& o) { notices_.emplace_back(&o); });
    AddHandlerFor<CNetTradeOffer>(*this, kOnCreate, kTypeTradeOffer, [this](CNetTradeOffer& o) {
        offers_.emplace_back(&o);
        // FindPartnerOffer searches offers_, so the offer has to be in the list before this test
        // can recognise it.
        if (FindPartnerOffer() == &o)
            OnPartnerChanged();
    });
    AddHandlerFor<CNetTradeOffer>(*this, kOnUpdate, kTypeTradeOffer, [this](CNetTradeOffer& o) {
        if (FindPartnerOffer() == &o)
            OnPartnerChanged();
    });
    AddHandlerFor<CNetTradeOffer>(*this, kOnRemove, kTypeTradeOffer,
                                  [this](CNetTradeOffer& o) { EraseHeld(offers_, &o); });
    // Item blocks are separate objects and may arrive after the offer that refers to them, so each
    // one that comes, changes or goes prompts another try at the partner party. The handler does
    // not check whose offer the item belongs to.
    for (auto kind : {kOnCreate, kOnUpdate, kOnRemove})
        AddHandlerFor<CNetItemData>(*this, kind, kTypeItemData,
                                    [this](CNetItemData&) { OnPartnerChanged(); });
    AddHandlerFor<CNetTradePair>(*this, kOnCreate, kTypeTradePair,
                                 [this](CNetTradePair& o) { OnPairCreated(o); });
    AddHandlerFor<CNetTradePair>(*this, kOnUpdate, kTypeTradePair, [this](CNetTradePair& o) {
        // CompleteExchange releases pair_, so a further update of the same finished pair no longer
        // matches and the goods are not exchanged twice.
        if (pair_.GetRaw() == &o && o.done)
            CompleteExchange(o);
    });
    AddHandlerFor<CNetTradePair>(*this, kOnRemove, kTypeTradePair, [this](CNetTradePair& o) {
        // A pair removed before it was done ends the exchange without moving goods. After a
        // completed one pair_ is already empty, so the late removal cannot drop an offer made
        // since.
        if (pair_.GetRaw() == &o)
            EndExchange();
    });
}

// Null until the server's reference has arrived, and also while it does not lead to a player
// entry; CreateTradeOffer then does nothing.
CNetPlayerEntry* CGameClientSession::GetOwnEntry() const {
    CNetObjectRef* reference = ownEntry_.Get();
    return reference ? dynamic_cast<CNetPlayerEntry*>(reference->object.Get()) : nullptr;
}

void CGameClientSession::OnConnected() {
    host_.OnConnected();
}

CSessionInfo* CGameClientSession::NewSessionInfo() {
    return new CGameSessionInfo;
}

void CGameClientSession::PostRequest(std::int32_t code, const std::string& text) {
    auto* request = new CNetClientRequest;
    request->code = code;
    request->text = text;
    // The size test keeps a lone quote from counting as both the opening and the closing one. With
    // code 2, the five characters "abc" in quotes become substr(1, 3), which is abc.
    if ((code == 2 || code == 3) && text.size() >= 2 && text.front() == '"' && text.back() == '"')
        request->text = text.substr(1, text.size() - 2);
    PostTimed(request, kTimedSeconds);
}

// The object stays published through CollectReplicated until Update has counted its seconds below
// zero. Null is ignored.
void CGameClientSession::PostTimed(CNetObject* object, float seconds) {
    if (object)
        timed_.emplace_back(seconds, TRefElement<CNetObject>(object));
}

void CGameClientSession::Update(double dt) {
    CNetClientSession::Update(dt);
    // Erasing returns the next entry, so the iterator advances only when the entry stays. An entry
    // at exactly 0 is kept: 60 seconds with steps of 1 last through the sixtieth update and go in
    // the sixty-first.
    for (auto it = timed_.begin(); it != timed_.end();) {
        it->first -= static_cast<float>(dt);
        it = it->first >= 0 ? it + 1 : timed_.erase(it);
    }
    ApplyPartyNotices();
}

void CGameClientSession::ApplyPartyNotices() {
    if (notices_.empty() || !host_.CanApplyPartyNotices())
        return;
    // The list is taken over before the host is called, so each notice is handed out once, and one
    // that arrives during a call goes to notices_ instead of disturbing this loop.
    std::vector<TRefHandle<CNetStateEntry>> notices;
    notices.swap(notices_);
    for (const auto& notice : notices)
        if (const CNetStateEntry* entry = notice.Get())
            host_.ApplyPartyNotice(entry->kind, entry->value, entry->text);
}

// Builds the list afresh from the current members and ignores the link, so dropping an object from
// its member is enough to stop listing it.
void CGameClientSession::CollectReplicated(CNetLink&, ReplicatedList& out) {
    if (profile_.Get())
        out.push_back({profile_.Get(), 1});
    for (auto& [left, object] : timed_)
        if (object.Get())
            out.push_back({object.Get(), 1});
    for (auto& request : requests_)
        if (request.Get())
            out.push_back({request.Get(), 1});
    if (CNetTradeOffer* offer = ownOffer_.Get()) {
        out.push_back({offer, 1});
        // The offer only holds handles to its items, so each item block is listed as an object of
        // its own.
        for (auto& item : offer->items)
            if (item.Get())
                out.push_back({item.Get(), 1});
    }
}

bool CGameClientSession::ReadMasterList(const std::vector<std::uint8_t>& answer) {
    return ReadMasterAnswer(answer, [this](CGameSessionInfo* info) { AddMasterListEntry(info); });
}

float CGameClientSession::MasterListProgress(const std::vector<std::uint8_t>& received) {
    if (received.size() < 4)
        return 0;
    // The length is the master's word: one of 0 shows no progress, and
    // more bytes than announced show a full bar, never more.
    const std::uint32_t total = GetU32LE(received.data());
    if (total == 0)
        return 0;
    // The received count includes the four length bytes. With 200 announced, 50 bytes give 0.25,
    // and 300 give 1.5, which is clamped to 1.
    const double part = static_cast<double>(received.size()) / static_cast<double>(total);
    return static_cast<float>(std::clamp(part, 0.0, 1.0));
}

// Drops the requests for a note, and along the way those that no longer hold an object. Their
// bytes then stop counting in the next RequestWaitingFiles.
void CGameClientSession::WithdrawRequestsFor(const CNetStateNote* note) {
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [&](const TRefElement<CNetObjectChoice>& request) {
                                       return !request.Get() || request->object.GetRaw() == note;
                                   }),
                    requests_.end());
}

// The bytes already asked for are summed anew from requests_ on each call, so no running total has
// to be kept in step when requests are withdrawn.
void CGameClientSession::RequestWaitingFiles(CNetStateNote* only) {
    std::int64_t asked = 0;
    std::set<const CReplicatedObject*> requested;
    for (const auto& request : requests_) {
        auto* note = request.Get() ? dynamic_cast<CNetStateNote*>(request->object.Get()) : nullptr;
        if (!note)
            continue;
        requested.insert(note);
        asked += NoteBytes(*note);
    }
    auto consider = [&](CNetStateNote* note) {
        if (!note || requested.count(note) || settledNotes_.count(note->EnsureSerial()))
            return;
        // A name that is no plain name, or a file already there, is never asked for.
        if (!IsPlainFileName(note->name) || DataFileExists(host_.GetMapsFolder() + "/" + note->name)) {
            // Settled until the note is removed, so the name and the disk are not checked again on
            // later passes.
            settledNotes_.insert(note->GetSerial());
            return;
        }
        // Files are asked for while what they need fits the bound; the rest
        // wait for those to be written.
        const std::int64_t bytes = NoteBytes(*note);
        // The file is passed over, not settled, and the pass goes on. With 60 MiB asked for, a
        // file needing 5 MiB waits, while a later one needing 3 MiB still fits the 64 MiB.
        if (asked + bytes > kMaxAssemblyBytes)
            return;
        asked += bytes;
        requested.insert(note);
        auto* request = new CNetObjectChoice;
        request->object.Assign(note);
        requests_.emplace_back(request);
    };
    if (only) {
        consider(only);
        return;
    }
    for (const auto& held : notes_)
        consider(held.Get());
}

// Returns exactly the bytes OnChunk added for this buffer, since the buffer keeps its size
// throughout. An unknown serial does nothing, so callers need not check first.
void CGameClientSession::ForgetAssembly(std::uint64_t serial) {
    auto it = assemblies_.find(serial);
    if (it == assemblies_.end())
        return;
    assemblyBytes_ -= static_cast<std::int64_t>(it->second.bytes.size());
    assemblies_.erase(it);
}

// Puts one chunk into its file's buffer and, once the last missing index has come, writes the file
// and frees its place for waiting ones.
void CGameClientSession::OnChunk(CNetObjectData& chunk) {
    auto* note = dynamic_cast<CNetStateNote*>(chunk.file.Get());
    if (!note || note->name.empty())
        return;
    // Only a file this client asked for is written.
    const bool requested = std::any_of(requests_.begin(), requests_.end(), [&](const auto& request) {
        return request.Get() && request->object.Get() == note;
    });
    if (!requested)
        return;
    // The note's pieces must agree: a size within the bound and the chunk
    // count it needs.
    const std::int64_t size = note->size;
    const std::uint64_t serial = note->EnsureSerial();
    // The division rounds up: a size one byte over a full chunk needs 2 chunks, and so does a size
    // of exactly two chunks.
    if (!IsPlainFileName(note->name) || size < 0 || size > kMaxFileBytes ||
        note->chunkCount != (size + kFileChunkBytes - 1) / kFileChunkBytes) {
        NetLogLine("ERROR: Offered file refused: " + note->name);
        WithdrawRequestsFor(note);
        ForgetAssembly(serial);
        settledNotes_.insert(serial);
        return;
    }
    // Chunks count by distinct index below the count.
    if (chunk.index >= note->chunkCount)
        return;
    auto it = assemblies_.find(serial);
    if (it != assemblies_.end() && (it->second.size != note->size || it->second.count != note->chunkCount)) {
        ForgetAssembly(serial); // the note changed under its chunks: start again
        it = assemblies_.end();
    }
    if (it == assemblies_.end()) {
        // The buffer covers whole chunks, so a short last chunk has a full slot. The total is
        // checked before anything is allocated.
        const std::int64_t bytes = static_cast<std::int64_t>(note->chunkCount) * kFileChunkBytes;
        if (assemblyBytes_ + bytes > kMaxAssemblyBytes)
            return;
        Assembly assembly;
        assembly.size = note->size;
        assembly.count = note->chunkCount;
        assembly.bytes.assign(static_cast<std::size_t>(bytes), 0);
        assembly.arrived.assign(note->chunkCount, false);
        assemblyBytes_ += bytes;
        it = assemblies_.emplace(serial, std::move(assembly)).first;
    }
    Assembly& assembly = it->second;
    // A chunk sent twice is counted once; otherwise repeats could bring the count to its goal
    // while other chunks are still missing.
    if (!assembly.arrived[chunk.index]) {
        assembly.arrived[chunk.index] = true;
        ++assembly.distinct;
    }
    std::copy(chunk.data.begin(), chunk.data.end(),
              assembly.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.index) * kFileChunkBytes);
    if (assembly.distinct != assembly.count)
        return;
    // Cuts the unused tail of the last slot: a file one byte longer than a chunk has a buffer of
    // two chunks, of which only size bytes are written.
    std::string contents(assembly.bytes.begin(), assembly.bytes.begin() + assembly.size);
    // The assembly reference is dead after this call, so the contents are copied out first.
    ForgetAssembly(serial);
    const std::string folder = host_.GetMapsFolder();
    MakeDataFolder(folder);
    std::string error;
    if (ReplaceFileContents(folder + "/" + note->name, contents, &error))
        written_.push_back(note->name);
    else
        NetLogLine("ERROR: Downloaded file not written: " + note->name + " " + error);
    WithdrawRequestsFor(note);
    settledNotes_.insert(serial); // written or not, it is not asked for again
    // Has to come after the withdrawal, which frees this file's share of the bound, and after the
    // note is settled, or a file that could not be written would be asked for again at once.
    RequestWaitingFiles();
}

// The new offer names both players but carries no goods until UpdateTradeOffer fills it.
void CGameClientSession::CreateTradeOffer(CNetPlayerEntry* partner) {
    CNetPlayerEntry* own = GetOwnEntry();
    if (!own || !partner)
        return;
    auto* offer = new CNetTradeOffer;
    offer->from.Assign(own);
    offer->to.Assign(partner);
    ownOffer_ = TRefElement<CNetTradeOffer>(offer);
    ownOfferWhole_ = true;
    // A new partner: the partner party shows nothing of it yet.
    partnerBuiltSerial_ = 0;
    partnerBuiltVersion_ = -1;
    // Snapshots are matched by version numbers alone, so those of an earlier offer could be
    // mistaken for the new offer's.
    snapshots_.clear();
}

// With no own offer FindPartnerOffer finds nothing, so accepting and rebuilding the partner party
// both come to a stop.
void CGameClientSession::DropTradeOffer() {
    ownOffer_ = TRefElement<CNetTradeOffer>();
    ownOfferWhole_ = true;
}

CNetTradeOffer* CGameClientSession::FindPartnerOffer() const {
    CNetTradeOffer* own = ownOffer_.Get();
    if (!own)
        return nullptr;
    // The partner's offer is the mirror image of the own one: for an own offer from A to B, it is
    // the one from B to A.
    for (const auto& offer : offers_)
        if (offer.Get() && offer->from.Get() == own->to.Get() && offer->to.Get() == own->from.Get())
            return offer.Get();
    return nullptr;
}

// Every call raises the version and withdraws the acceptance, even when the goods turn out the
// same, so call it only when the offered party may have changed.
void CGameClientSession::UpdateTradeOffer() {
    CNetTradeOffer* offer = ownOffer_.Get();
    if (!offer)
        return;
    std::vector<TRefHandle<CNetItemData>> aside;
    aside.swap(offer->items);
    offer->amount = parties_ ? parties_->GetOfferedMoney() : 0;
    ownOfferWhole_ = true;
    if (parties_) {
        for (const std::vector<std::uint8_t>& block : parties_->EncodeOfferedItems()) {
            // An offer holds a bounded number of items of a bounded size;
            // what does not fit cannot be given, so the offer cannot be accepted.
            if (block.empty() || block.size() > kMaxItemDataBytes ||
                offer->items.size() >= static_cast<std::size_t>(kMaxOfferItems)) {
                ownOfferWhole_ = false;
                continue;
            }
            // Equal blocks keep their object, and the rest get new ones. If the offer held A and B
            // and the party now gives B and C, B is reused, C is created and A is dropped.
            auto same = std::find_if(aside.begin(), aside.end(), [&](const TRefHandle<CNetItemData>& item) {
                return item.Get() && item->Bytes() == block;
            });
            if (same != aside.end()) {
                offer->items.push_back(*same);
                // Each old object is used once, so two identical items still take two objects.
                aside.erase(same);
                continue;
            }
            auto* item = new CNetItemData;
            item->Assign(block.data(), block.size());
            offer->items.emplace_back(item);
        }
    }
    ++offer->offerVersion;
    offer->confirmed = 0;
    offer->MarkChanged();
}

// Serial and version must both match, since a different offer can have the same version number. A
// serial of 0 means that nothing has been built.
bool CGameClientSession::IsPartnerPartyCurrent() const {
    CNetTradeOffer* partner = FindPartnerOffer();
    return partner && partnerBuiltSerial_ != 0 && partner->GetSerial() == partnerBuiltSerial_ &&
           partner->offerVersion == partnerBuiltVersion_;
}

// All or nothing: each early return leaves the built serial and version alone, so
// IsPartnerPartyCurrent stays false for a newer offer and AcceptTrade refuses it until a later
// arrival completes the data.
void CGameClientSession::RebuildPartnerParty() {
    CNetTradeOffer* partner = FindPartnerOffer();
    if (!partner || !parties_)
        return;
    std::vector<std::vector<std::uint8_t>> blocks;
    blocks.reserve(partner->items.size());
    for (const auto& held : partner->items) {
        const CNetItemData* item = held.Get();
        if (!item || item->IsDead())
            return; // the data has not all arrived
        blocks.push_back(item->Bytes());
        if (blocks.back().empty())
            return;
    }
    // A peer's money is never negative; a block that does not read leaves
    // the partner party as it was, as while data is missing.
    if (partner->amount < 0 || !parties_->RebuildPartnerParty(partner->amount, blocks))
        return;
    partnerBuiltSerial_ = partner->EnsureSerial();
    partnerBuiltVersion_ = partner->offerVersion;
    // Snapshots of older partner versions can go now: building version 5 drops those taken for 3
    // and 4 and keeps those for 5.
    snapshots_.erase(std::remove_if(snapshots_.begin(), snapshots_.end(),
                                    [&](const Snapshot& snapshot) {
                                        return snapshot.partnerVersion < partner->offerVersion;
                                    }),
                     snapshots_.end());
}

void CGameClientSession::OnPartnerChanged() {
    // Comes first because the rebuild may return early; an acceptance must not outlast a change
    // that cannot be shown yet.
    WithdrawAcceptance();
    RebuildPartnerParty();
}

// Returns the own offer, or null without one, whether or not it was accepted. Snapshots stay, so
// an exchange already under way for the accepted versions can still find its state.
CNetTradeOffer* CGameClientSession::WithdrawAcceptance() {
    CNetTradeOffer* offer = ownOffer_.Get();
    if (offer && offer->confirmed) {
        offer->confirmed = 0;
        offer->MarkChanged();
    }
    return offer;
}

ITradeSnapshot* CGameClientSession::AcceptTrade(const CParty* caller) {
    CNetTradeOffer* own = ownOffer_.Get();
    CNetTradeOffer* partner = FindPartnerOffer();
    // Accepting goods the partner party does not show would exchange
    // something other than what the player saw.
    if (!own || !partner || !parties_ || !ownOfferWhole_ || !IsPartnerPartyCurrent())
        return nullptr;
    // Nor can an offer be accepted that no longer shows what the offered
    // party would give.
    const std::vector<std::vector<std::uint8_t>> blocks = parties_->EncodeOfferedItems();
    // Amount, item count and each block in order are compared, so even the same items in another
    // order need an UpdateTradeOffer before they can be accepted.
    if (own->amount != parties_->GetOfferedMoney() || blocks.size() != own->items.size())
        return nullptr;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (!own->items[i].Get() || own->items[i]->Bytes() != blocks[i])
            return nullptr;
    own->confirmed = 1;
    // Ties the acceptance to the partner version the player saw; a later version is not covered by
    // it.
    own->acceptedVersion = partner->offerVersion;
    own->MarkChanged();
    // Accepting again after a withdrawal, with neither version changed, gives back the earlier
    // snapshot instead of taking a second one.
    for (Snapshot& snapshot : snapshots_)
        if (snapshot.partnerVersion == own->acceptedVersion && snapshot.ownVersion == own->offerVersion)
            return snapshot.parties.get();
    Snapshot snapshot;
    snapshot.partnerVersion = own->acceptedVersion;
    snapshot.ownVersion = own->offerVersion;
    snapshot.parties = parties_->TakeSnapshot(caller);
    if (!snapshot.parties)
        return nullptr;
    snapshots_.push_back(std::move(snapshot));
    // The pointer stays valid when the vector grows, because the entries move while the snapshot
    // itself stays where its unique_ptr points.
    return snapshots_.back().parties.get();
}

void CGameClientSession::OnPairCreated(CNetTradePair& pair) {
    pair_.Assign(&pair);
    // A pair first seen already done (its creation was lost and resent) ends
    // the exchange as its completion would: clearing the snapshots first
    // would let the other side exchange alone.
    if (pair.done) {
        CompleteExchange(pair);
        return;
    }
    snapshots_.clear();
    if (!parties_)
        return;
    // The partner party is empty from here on, so the built serial and version are reset with it;
    // otherwise IsPartnerPartyCurrent would vouch for goods no longer shown.
    parties_->ClearParties();
    partnerBuiltSerial_ = 0;
    partnerBuiltVersion_ = -1;
    // The own offer must not go on showing goods the offered party no longer holds.
    CNetTradeOffer* own = ownOffer_.Get();
    // An offer that is already empty is left alone, which spares it a new version.
    if (own && (!own->items.empty() || own->amount != 0))
        UpdateTradeOffer();
    RebuildPartnerParty();
}

// Performs the exchange for the state both sides agreed on. If no snapshot matches, or the own
// offer is not in the pair, no goods move here, but the exchange still ends.
void CGameClientSession::CompleteExchange(CNetTradePair& pair) {
    CNetTradeOffer* own = ownOffer_.Get();
    if (own && (pair.firstOffer.Get() == own || pair.secondOffer.Get() == own)) {
        // The pair lists the offers in either order, so the versions are sorted into own and
        // partner first. With own second, firstVersion 7 and secondVersion 4, the snapshot needed
        // has own version 4 and partner version 7.
        const bool ownFirst = pair.firstOffer.Get() == own;
        const std::int32_t ownVersion = ownFirst ? pair.firstVersion : pair.secondVersion;
        const std::int32_t partnerVersion = ownFirst ? pair.secondVersion : pair.firstVersion;
        for (Snapshot& snapshot : snapshots_)
            if (snapshot.ownVersion == ownVersion && snapshot.partnerVersion == partnerVersion &&
                snapshot.parties && parties_) {
                parties_->PerformExchange(*snapshot.parties);
                break;
            }
    }
    EndExchange();
}

// The common end for finished and abandoned exchanges. A further trade needs a new
// CreateTradeOffer; the parties themselves are not touched.
void CGameClientSession::EndExchange() {
    pair_.Release();
    ownOffer_ = TRefElement<CNetTradeOffer>();
    ownOfferWhole_ = true;
    snapshots_.clear();
}
