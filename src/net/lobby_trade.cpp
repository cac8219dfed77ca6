// Trade pairing in the hosting lobby: offers are forwarded to the players
// they name, two offers naming each other make a pair, and a pair is done
// when both sides confirmed the other's current offer and, on a server that
// keeps the players' parties, the goods have moved between them.
#include <algorithm>

#include "net/game_server_session.h"

void CGameServerSession::RegisterTradeHandlers() {
    // The static casts rely on the type id: these handlers are added for kTypeTradeOffer alone,
    // and its factory builds a CNetTradeOffer.
    AddHandler(kOnCreate, kTypeTradeOffer, [this](CNetSession&, CReplicatedObject& object) {
        OnTradeOffer(static_cast<CNetTradeOffer&>(object));
    });
    AddHandler(kOnUpdate, kTypeTradeOffer, [this](CNetSession&, CReplicatedObject& object) {
        OnTradeOfferUpdated(static_cast<CNetTradeOffer&>(object));
    });
    AddHandler(kOnRemove, kTypeTradeOffer, [this](CNetSession&, CReplicatedObject& object) {
        OnTradeOfferRemoved(static_cast<CNetTradeOffer&>(object));
    });
    // Item data starts no trade step of its own. It is only marked changed, since CollectTrade
    // lists these same objects for the offer's receiver.
    for (HandlerKind kind : {kOnCreate, kOnUpdate})
        AddHandler(kind, kTypeItemData,
                   [](CNetSession&, CReplicatedObject& object) { object.MarkChanged(); });
}

// The order of the offers does not matter: a pair made as (A, B) is also found for (B, A). Objects
// are compared by identity, not by player.
CNetTradePair* CGameServerSession::FindTradePair(const CNetTradeOffer* first,
                                                 const CNetTradeOffer* second) const {
    for (const auto& pair : pairs_) {
        CNetTradePair* p = pair.Get();
        if (!p)
            continue;
        const CReplicatedObject* a = p->firstOffer.Get();
        const CReplicatedObject* b = p->secondOffer.Get();
        if ((a == first && b == second) || (a == second && b == first))
            return p;
    }
    return nullptr;
}

CNetTradeOffer* CGameServerSession::FindCounterOffer(const CNetTradeOffer& offer) const {
    for (const ListedOffer& listed : offers_) {
        CNetTradeOffer* other = listed.offer.Get();
        // The sender is tested for null first, or an offer without a sender would match one
        // without a receiver. For an offer from A to B, only one from B to A counts.
        if (other && other != &offer && other->from.Get() && other->from.Get() == offer.to.Get() &&
            other->to.Get() == offer.from.Get())
            return other;
    }
    return nullptr;
}

bool CGameServerSession::ListOffer(CNetTradeOffer& offer) {
    // The publisher is taken from the current link, so without one there is no own entry and the
    // offer is refused.
    CNetLink* link = CNetLink::Current();
    CNetPlayerEntry* own = link ? EntryOf(*link) : nullptr;
    // From and to come from the client: the offer must be its own player's,
    // addressed to another player, and a peer has one live offer.
    if (!own || offer.from.Get() != own || !offer.to.Get() || offer.to.Get() == own)
        return false;
    for (const ListedOffer& listed : offers_)
        if (listed.offer.Get() && listed.publisher.Get() == link)
            return false;
    ListedOffer listed;
    listed.offer.Assign(&offer);
    listed.publisher.Assign(link);
    offers_.push_back(std::move(listed));
    return true;
}

// A first offer from A to B sends B a request notice. When B's offer to A arrives, it finds A's
// offer and a pair is made instead, with no second notice.
void CGameServerSession::OnTradeOffer(CNetTradeOffer& offer) {
    if (!ListOffer(offer))
        return;
    if (CNetTradeOffer* counter = FindCounterOffer(offer)) {
        auto* pair = new CNetTradePair;
        pair->firstOffer.Assign(&offer);
        pair->secondOffer.Assign(counter);
        // The players are stored on the pair itself, so CollectTrade can match it without going
        // through the offers.
        pair->fromPlayer.Assign(offer.from.Get());
        pair->toPlayer.Assign(offer.to.Get());
        pairs_.emplace_back(pair);
        offer.paired = 1;
        counter->paired = 1;
        return;
    }
    auto* from = dynamic_cast<CNetPlayerEntry*>(offer.from.Get());
    auto* to = dynamic_cast<CNetPlayerEntry*>(offer.to.Get());
    if (from && to)
        PostEvent(kEventTradeRequested, &from->name, to);
}

void CGameServerSession::OnTradeOfferUpdated(CNetTradeOffer& offer) {
    const bool listed = std::any_of(offers_.begin(), offers_.end(),
                                    [&](const ListedOffer& l) { return l.offer.Get() == &offer; });
    if (!listed) {
        OnTradeOffer(offer); // an offer refused before may be valid now
        return;
    }
    CNetLink* link = CNetLink::Current();
    CNetPlayerEntry* own = link ? EntryOf(*link) : nullptr;
    if (!own || offer.from.Get() != own) {
        OnTradeOfferRemoved(offer); // a changed sender ends the offer
        return;
    }
    offer.MarkChanged();
    CNetTradeOffer* counter = FindCounterOffer(offer);
    CNetTradePair* pair = counter ? FindTradePair(&offer, counter) : nullptr;
    if (!pair)
        return;
    auto* a = dynamic_cast<CNetTradeOffer*>(pair->firstOffer.Get());
    auto* b = dynamic_cast<CNetTradeOffer*>(pair->secondOffer.Get());
    // A pair already done is left alone, so a further update does not settle it again.
    if (!a || !b || pair->done)
        return;
    // Each side must have accepted the version the other now has. With a at version 3 and b at 5,
    // a must have accepted 5 and b 3; if b moves on to 6, a's acceptance no longer counts.
    if (a->confirmed && a->acceptedVersion == b->offerVersion && b->confirmed &&
        b->acceptedVersion == a->offerVersion) {
        // With no settlement_ the confirmations alone complete the pair. A failed settlement
        // leaves it open, and a later update of either offer tries again.
        if (settlement_ && !SettlePair(*a, *b))
            return;
        pair->done = 1;
        pair->firstVersion = a->offerVersion;
        pair->secondVersion = b->offerVersion;
        pair->MarkChanged();
    }
}

namespace {

// The side an offer gives; false while its data has not all arrived or it
// cannot be what a player gives (negative money).
bool ReadTradeSide(const CNetTradeOffer& offer, TradeSide& side) {
    side.player = dynamic_cast<CNetPlayerEntry*>(offer.from.Get());
    side.money = offer.amount;
    if (!side.player || side.money < 0)
        return false;
    // The side may be partly filled when the result is false, so use it only after true. An offer
    // with no items and no money still passes.
    side.items.clear();
    for (const auto& held : offer.items) {
        const CNetItemData* item = held.Get();
        if (!item || item->IsDead() || item->Bytes().empty())
            return false;
        side.items.push_back(item->Bytes());
    }
    return true;
}

} // namespace

// The caller has already tested settlement_, which is used here without a check. Both sides are
// read in full before SettleTrade is called, so incomplete data on either side stops the trade
// before goods move.
bool CGameServerSession::SettlePair(const CNetTradeOffer& first, const CNetTradeOffer& second) {
    TradeSide a;
    TradeSide b;
    if (!ReadTradeSide(first, a) || !ReadTradeSide(second, b) || a.player == b.player)
        return false;
    return settlement_->SettleTrade(a, b);
}

void CGameServerSession::OnTradeOfferRemoved(CNetTradeOffer& offer) {
    const bool listed = std::any_of(offers_.begin(), offers_.end(),
                                    [&](const ListedOffer& l) { return l.offer.GetRaw() == &offer; });
    if (!listed)
        return; // a refused offer was never announced
    // Dropping the entry also frees the publisher's one place in the list, so ListOffer can take
    // its next offer.
    offers_.erase(std::remove_if(offers_.begin(), offers_.end(),
                                 [&](const ListedOffer& l) { return l.offer.GetRaw() == &offer; }),
                  offers_.end());
    CNetTradeOffer* counter = FindCounterOffer(offer);
    CNetTradePair* pair = counter ? FindTradePair(&offer, counter) : nullptr;
    // Only an offer that was not paired posts the cancel notice.
    if (!offer.paired) {
        auto* from = dynamic_cast<CNetPlayerEntry*>(offer.from.Get());
        auto* to = dynamic_cast<CNetPlayerEntry*>(offer.to.Get());
        if (from && to)
            PostEvent(kEventTradeCanceled, &from->name, to);
    }
    if (!pair)
        return;
    // A done pair moves to finished_, so CollectTrade can still report it to both players; an
    // unfinished one is just dropped. The new handle is taken before the erase below releases the
    // one in pairs_.
    if (pair->done)
        finished_.emplace_back(kNoticeSeconds, TRefHandle<CNetTradePair>(pair));
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                                [&](const TRefHandle<CNetTradePair>& p) { return p.GetRaw() == pair; }),
                 pairs_.end());
}

void CGameServerSession::CollectTrade(CNetPlayerEntry* own, ReplicatedList& out) {
    if (!own)
        return;
    for (const ListedOffer& listed : offers_) {
        CNetTradeOffer* offer = listed.offer.Get();
        if (!offer || offer->to.Get() != own)
            continue;
        // An offer is held back until each of its item handles gives an object, so the receiver is
        // not sent one with gaps. An offer without items counts as whole.
        const bool whole =
            std::all_of(offer->items.begin(), offer->items.end(),
                        [](const TRefHandle<CNetItemData>& item) { return item.Get() != nullptr; });
        if (!whole)
            continue;
        out.push_back({offer, 2});
        for (const auto& item : offer->items)
            out.push_back({item.Get(), 2});
    }
    // Offers go only to the player they are addressed to, but a pair goes to both: for A's offer
    // to B, B gets the offer and its items, and each gets the pair.
    auto involves = [&](const CNetTradePair* pair) {
        return pair && (pair->fromPlayer.Get() == own || pair->toPlayer.Get() == own);
    };
    for (const auto& pair : pairs_)
        if (involves(pair.Get()))
            out.push_back({pair.Get(), 2});
    for (const auto& [left, pair] : finished_)
        if (involves(pair.Get()))
            out.push_back({pair.Get(), 2});
}
