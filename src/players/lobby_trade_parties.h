// The parties of an exchange between players in a lobby: what this player
// puts up (the offered party) and what the partner offers (the partner
// party, rebuilt from the partner's item blocks). An item block is the item
// with the spell it carries: int32 spell key (-1: none); with a spell, int32
// spell kind, int32 spell user word and the spell's state; then int32 item
// kind, int32 item user word and the item's state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/game_client_session.h"
#include "players/party.h"

class CItem;

// The block of one item; empty for an object that is no item.
std::vector<std::uint8_t> EncodeTradeItem(const CBaseObject& item);
// Reads one block into the party's managers: the item made (counted by the
// party's manager), or none when the block does not read whole, names a kind
// that is no item or spell kind, reuses a spell key or holds a count outside
// 1..1,000,000. A refused block may leave objects in the party's managers,
// so readers use a scratch party.
CItem* DecodeTradeItem(const std::uint8_t* data, std::size_t size, CParty& into);

// What one side of an exchange gives: money and one item block per item.
struct PartyTradeOffer {
    std::int32_t money = 0;
    std::vector<std::vector<std::uint8_t>> items;
};

// Carries out an exchange between two parties as the server holds them. The
// offers come from peers, so each must be covered by its giver's party:
// every (item kind, prototype, material) offered at most as many pieces as
// the party holds, and money between 0 and what the party has; both parties'
// money must stay within 32 bits afterwards. The pieces that move are the
// giver's own items, never the peer's blocks. False, with a reason in `why`
// when given and both parties as they were, when the exchange cannot be made.
bool SettlePartyTrade(CParty& first, const PartyTradeOffer& firstGives, CParty& second,
                      const PartyTradeOffer& secondGives, std::string* why = nullptr);

class CLobbyTradeParties : public ILobbyTradeParties {
public:
    // The exchange moves the goods of an accepted state: the partner party
    // comes to the player, the offered party leaves, `caller` is the
    // player's party as it was when accepting.
    using ExchangeHandler = std::function<void(CParty& partner, CParty& offered, CParty& caller)>;

    CLobbyTradeParties();
    ~CLobbyTradeParties() override;

    CParty& GetOfferedParty() { return offered_; }
    CParty& GetPartnerParty() { return partner_; }
    void SetExchangeHandler(ExchangeHandler handler) { exchange_ = std::move(handler); }

    std::int32_t GetOfferedMoney() override { return offered_.GetMoney(); }
    std::vector<std::vector<std::uint8_t>> EncodeOfferedItems() override;
    bool RebuildPartnerParty(std::int32_t money,
                             const std::vector<std::vector<std::uint8_t>>& blocks) override;
    void ClearParties() override;
    std::unique_ptr<ITradeSnapshot> TakeSnapshot(const CParty* caller) override;
    void PerformExchange(ITradeSnapshot& snapshot) override;

private:
    CParty offered_;
    CParty partner_;
    ExchangeHandler exchange_;
};
