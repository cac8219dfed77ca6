// The client session's search for servers: broadcasts on the local network,
// the address book's servers asked in turn, and the master list's servers.
#include <algorithm>
#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "net/link_sessions.h"

// The clock value travels inside the request, and OnInfo subtracts the value echoed in an answer
// from its own clock to get the ping. No send time has to be kept per server.
void CNetClientSession::SendGetInfo(const CNetAddress& address) {
    std::vector<std::uint8_t> bytes(5);
    bytes[0] = kDatagramGetInfo;
    const float clock = static_cast<float>(GetClock());
    std::uint32_t pattern = 0;
    // Copies the bit pattern of the float, not its rounded value, so the fraction survives the
    // trip as 32 plain bits.
    std::memcpy(&pattern, &clock, 4);
    PutU32LE(&bytes[1], pattern);
    SendTo(address, bytes);
}

// One step of the search, which broadcasts each time and then asks at most one single server. The
// queue goes first; a server of the address book gets its turn only in a step that finds the queue
// empty.
void CNetClientSession::SearchSessions() {
    for (CNetAddress broadcast : GetPort().GetBroadcastList()) {
        broadcast.SetPort(static_cast<std::uint16_t>(searchPort_));
        SendGetInfo(broadcast);
    }
    if (searchQueue_.empty()) {
        if (!known_.servers.empty()) {
            // Goes round the book: with three servers the index runs 0, 1, 2, 0. The comparison
            // also brings the index back into range after servers were removed, and the -1 set on
            // loading makes the first turn 0.
            knownIndex_ = knownIndex_ + 1 >= static_cast<int>(known_.servers.size()) ? 0 : knownIndex_ + 1;
            SendGetInfo(known_.servers[static_cast<std::size_t>(knownIndex_)].address);
        }
        // An address of all zeros with port 0 means that nothing is watched. A watched server is
        // only queued here, so the next step asks it.
        if (watched_.GetPort() != 0 || watched_.GetByte(0) != 0 || watched_.GetByte(1) != 0 ||
            watched_.GetByte(2) != 0 || watched_.GetByte(3) != 0)
            searchQueue_.push_back(watched_);
        return;
    }
    // A copy, because the erase below would leave a reference to the front element invalid.
    const CNetAddress next = searchQueue_.front();
    searchQueue_.erase(searchQueue_.begin());
    auto entry =
        std::find_if(searchList_.begin(), searchList_.end(),
                     [&](const TRefElement<CSessionInfo>& e) { return e.Get() && e->address == next; });
    // Only master-list servers outside the address book are counted against a limit; all other
    // queued addresses are asked however long they stay silent.
    if (entry != searchList_.end() && (*entry)->source == kSourceMaster && !known_.Find(next)) {
        // The first lookup creates the count at 0. OnInfo erases it, so it holds the requests sent
        // since the last answer.
        int& asked = masterQueries_[next];
        // With a limit of 3, three requests would go out unanswered and the fourth turn would drop
        // the server instead of asking it. The erase ends the life of the reference above, so the
        // count must not be touched after it.
        if (asked >= kMasterQueryLimit) {
            masterQueries_.erase(next);
            searchList_.erase(entry);
            // The set serves lookups and the queue keeps the order of arrival. Adding to the queue
            // only on a real insertion keeps an address from standing there twice.
            if (silent_.insert(next).second)
                silentOrder_.push_back(next);
            // Forgets the oldest silent server first, after which AddMasterListEntry accepts that
            // address again.
            if (silentOrder_.size() > kMaxSilentServers) {
                silent_.erase(silentOrder_.front());
                silentOrder_.pop_front();
            }
            return;
        }
        ++asked;
    }
    SendGetInfo(next);
}

CSessionInfo* CNetClientSession::NewSessionInfo() {
    return new CGameSessionInfo;
}

// Gives null for an index outside the list. The pointer belongs to the list's entry, which an
// answer can replace and UpdateSearch can erase, so indexes shift as well.
CSessionInfo* CNetClientSession::GetSessionInfo(int index) const {
    if (index < 0 || index >= static_cast<int>(searchList_.size()))
        return nullptr;
    return searchList_[static_cast<std::size_t>(index)].Get();
}

namespace {

// Skips empty entries and returns the end iterator when the address is not listed.
CNetClientSession::SearchList::iterator FindEntry(CNetClientSession::SearchList& list,
                                                  const CNetAddress& address) {
    return std::find_if(list.begin(), list.end(), [&](const TRefElement<CSessionInfo>& entry) {
        return entry.Get() && entry->address == address;
    });
}

} // namespace

// A server already in the book is not asked again here, but its search entry is still marked as
// known. When the book is full, a new address changes nothing at all.
void CNetClientSession::AddKnownServer(const CNetAddress& address) {
    if (!known_.Find(address)) {
        if (static_cast<int>(known_.servers.size()) >= CKnownServerList::kMaxServers)
            return;
        known_.servers.push_back({address, {}});
        SendGetInfo(address);
    }
    auto entry = FindEntry(searchList_, address);
    if (entry != searchList_.end()) {
        (*entry)->source = kSourceKnown;
        return;
    }
    // The new entry keeps the default lifetime of 0, so it stays listed without ageing until an
    // answer replaces it.
    CSessionInfo* info = NewSessionInfo();
    info->address = address;
    info->source = kSourceKnown;
    searchList_.emplace_back(info);
}

void CNetClientSession::RemoveKnownServer(const CNetAddress& address) {
    const int index = known_.IndexOf(address);
    if (index >= 0)
        known_.servers.erase(known_.servers.begin() + index);
    searchList_.erase(std::remove_if(searchList_.begin(), searchList_.end(),
                                     [&](const TRefElement<CSessionInfo>& entry) {
                                         return entry.Get() && entry->address == address;
                                     }),
                      searchList_.end());
}

// Replaces the whole book but only adds to the search list: an address already listed keeps its
// entry, which may be fresher than the cached description.
void CNetClientSession::LoadKnownServers(const CKnownServerList& list) {
    known_ = list;
    knownIndex_ = -1;
    for (const CKnownServerList::Entry& server : known_.servers) {
        if (FindEntry(searchList_, server.address) != searchList_.end())
            continue;
        CSessionInfo* info = NewSessionInfo();
        if (!server.description.empty()) {
            CByteView cached(server.description.data(), static_cast<std::int64_t>(server.description.size()));
            // A failed read may already have filled some fields, so they are cleared and the
            // server is listed by its address alone.
            if (!info->Read(cached))
                info->Clear();
        }
        // Set after the read so that neither Read nor Clear can overwrite the address and source.
        info->address = server.address;
        info->source = kSourceKnown;
        searchList_.emplace_back(info);
    }
}

void CNetClientSession::AddMasterListEntry(CSessionInfo* description) {
    if (!description)
        return;
    const CNetAddress address = description->address;
    if (silent_.count(address))
        return; // it never answered
    // A server already listed keeps its description and source; the new description is then not
    // stored, yet the address is still queued below.
    if (FindEntry(searchList_, address) == searchList_.end()) {
        description->source = kSourceMaster;
        description->timeToLive = kMasterLifetime;
        searchList_.emplace_back(description);
    }
    if (std::find(searchQueue_.begin(), searchQueue_.end(), address) == searchQueue_.end())
        searchQueue_.push_back(address);
}

// The data starts with the echoed clock and the protocol magic, four bytes each, and the
// description follows. Nothing in the lists changes until all of it has been read.
void CNetClientSession::OnInfo(const CNetAddress& from, const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return;
    float echoed = 0;
    const std::uint32_t pattern = GetU32LE(data);
    std::memcpy(&echoed, &pattern, 4);
    const auto magic = static_cast<std::int32_t>(GetU32LE(data + 4));
    // The lowest byte may differ: against 0x1234, a magic of 0x1235 passes and is flagged as
    // another version, while 0x1334 is refused.
    if ((magic >> 8) != (GetProtocolMagic() >> 8))
        return;
    TRefHandle<CSessionInfo> info(NewSessionInfo());
    CByteView body(data + 8, static_cast<std::int64_t>(size - 8));
    if (!info->Read(body))
        return;
    info->address = from;
    info->otherVersion = magic != GetProtocolMagic() ? 1 : 0;

    CKnownServerList::Entry* known = known_.Find(from);
    auto existing = FindEntry(searchList_, from);
    // The local network is tested first, so a book server found there counts as known but gets the
    // local lifetime.
    if (GetPort().IsLanAddress(from)) {
        info->source = known ? kSourceKnown : kSourceLan;
        info->timeToLive = kLanLifetime;
    } else if (known) {
        info->source = kSourceKnown;
        // Book servers are asked in turn, so a longer book means a longer wait between answers:
        // ten servers add 5 seconds.
        info->timeToLive = kLanLifetime + 0.5f * static_cast<float>(known_.servers.size());
    } else if (existing == searchList_.end()) {
        return; // nobody asked this host
    } else {
        info->source = kSourceMaster;
        info->timeToLive = kMasterLifetime;
    }
    info->ping = static_cast<float>(GetClock()) - echoed;
    masterQueries_.erase(from); // an answer keeps a master-list server searched

    if (existing != searchList_.end())
        *existing = TRefElement<CSessionInfo>(std::move(info));
    else
        searchList_.emplace_back(std::move(info));

    if (known) {
        // Only the description's own bytes are cached, as it was read; one
        // longer than the book keeps is not cached at all.
        const std::size_t used = static_cast<std::size_t>(body.GetPosition());
        if (used <= static_cast<std::size_t>(CKnownServerList::kMaxCachedDescription))
            known->description.assign(data + 8, data + 8 + used);
        else
            known->description.clear();
    }
}

void CNetClientSession::UpdateSearch(double dt) {
    for (auto it = searchList_.begin(); it != searchList_.end();) {
        CSessionInfo* info = it->Get();
        if (!info) {
            it = searchList_.erase(it);
            continue;
        }
        if (info->timeToLive > 0) {
            info->timeToLive -= static_cast<float>(dt);
            if (info->timeToLive <= 0) {
                // A book server stays listed as silent, and its lifetime of 0 stops further ageing
                // until it answers again. Others leave the list, and erase already returns the
                // next entry, hence no increment.
                if (known_.Find(info->address)) {
                    info->ping = CSessionInfo::kSilentPing;
                    info->timeToLive = 0;
                } else {
                    it = searchList_.erase(it);
                    continue;
                }
            }
        }
        ++it;
    }
}
