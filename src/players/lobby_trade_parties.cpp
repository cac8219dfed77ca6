/*
 * Turns items into byte blocks and back, keeps the two parties of a lobby trade, and settles a
 * trade between two parties. Blocks are always decoded into a scratch party, whose managers take
 * whatever a refused block leaves behind. Rebuilding and settling share one pattern: check
 * everything, work on temporary parties, and copy over the real ones last. In a settlement the
 * decoded blocks serve only to count pieces; the goods moved come from the giver's own stacks.
 */
#include "players/lobby_trade_parties.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "foundation/stream.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "players/party_items.h"

namespace {

constexpr std::int32_t kMaxTradeCount = CItemManager::kMaxTextCount;

// Holds full copies of the parties, so later changes to the live ones do not reach an exchange
// carried out from it. The caller party stays empty when the snapshot was taken without one.
class CTradeSnapshot : public ITradeSnapshot {
public:
    CTradeSnapshot() {
        offered.Init();
        partner.Init();
        caller.Init();
    }
    CParty offered;
    CParty partner;
    CParty caller;
};

// Limits which class codes a block can have the item manager create; both ends of the range are
// included.
bool IsItemKind(std::int32_t kind) {
    return kind >= 0x3004 && kind <= 0x3009;
}

} // namespace

std::vector<std::uint8_t> EncodeTradeItem(const CBaseObject& object) {
    auto* item = dynamic_cast<CItem*>(const_cast<CBaseObject*>(&object));
    if (!item)
        return {};
    CMemoryStream stream;
    // The block carries no version number, so this must match the version DecodeTradeItem sets
    // before reading.
    stream.SetVersion(kNewestStreamVersion);
    CSpell* spell = item->GetSpell();
    // The spell precedes the item, so the reader has registered it under its key before it loads
    // the item's state.
    stream.WriteInt32(spell ? spell->GetKey() : -1);
    if (spell) {
        stream.WriteInt32(spell->GetType());
        stream.WriteInt32(spell->GetUserWord());
        spell->Save(stream);
    }
    stream.WriteInt32(item->GetType());
    stream.WriteInt32(item->GetUserWord());
    item->Save(stream);
    const int size = stream.GetSize();
    const std::uint8_t* bytes = stream.GetBuffer();
    return size > 0 && bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}

CItem* DecodeTradeItem(const std::uint8_t* data, std::size_t size, CParty& into) {
    // At most 1,048,576 bytes, which also keeps the later cast to int within range.
    if (!data || size == 0 || size > (1u << 20))
        return nullptr;
    if (!into.IsInitialised())
        into.Init();
    CSpellManager* spells = into.GetSpellManager();
    CBaseManager* items = into.GetItemManager();
    if (!spells || !items)
        return nullptr;
    CMemoryStream stream;
    stream.Write(data, static_cast<int>(size));
    stream.Seek(0);
    stream.SetVersion(kNewestStreamVersion);
    const std::int32_t spellKey = stream.ReadInt32();
    if (!stream.IsGood())
        return nullptr;
    // Every key but -1 is a spell's, key 0 included.
    if (spellKey != -1) {
        const std::int32_t kind = stream.ReadInt32();
        const std::int32_t word = stream.ReadInt32();
        // The value -1 was dealt with above, so this refuses the other negative keys, such as -2.
        if (!stream.IsGood() || spellKey < 0 || kind != kSpellKindCode)
            return nullptr;
        auto* spell = dynamic_cast<CSpell*>(spells->RegisterInstant(kind, spellKey));
        if (!spell)
            return nullptr; // a key already in use
        spell->SetUserWord(word);
        if (!spell->LoadChecked(stream) || !stream.IsGood())
            return nullptr;
    }
    const std::int32_t kind = stream.ReadInt32();
    const std::int32_t word = stream.ReadInt32();
    if (!stream.IsGood() || !IsItemKind(kind))
        return nullptr;
    // The block holds no key for the item itself, unlike the spell, so -1 is passed in place of
    // one.
    auto* item = dynamic_cast<CItem*>(items->RegisterInstant(kind, -1));
    if (!item)
        return nullptr;
    item->SetUserWord(word);
    // A block must end exactly where the item's state ends; even one byte left over refuses it.
    if (!item->LoadChecked(stream) || !stream.IsGood() || stream.GetRemaining() != 0 || item->count < 1 ||
        item->count > kMaxTradeCount)
        return nullptr;
    return item;
}

CLobbyTradeParties::CLobbyTradeParties() {
    offered_.Init();
    partner_.Init();
}

CLobbyTradeParties::~CLobbyTradeParties() = default;

std::vector<std::vector<std::uint8_t>> CLobbyTradeParties::EncodeOfferedItems() {
    std::vector<std::vector<std::uint8_t>> blocks;
    // Null entries are skipped, so a block's index need not equal the item's index in the party.
    for (const CBaseObject* item : offered_.GetItems())
        if (item)
            blocks.push_back(EncodeTradeItem(*item));
    return blocks;
}

bool CLobbyTradeParties::RebuildPartnerParty(std::int32_t money,
                                             const std::vector<std::vector<std::uint8_t>>& blocks) {
    if (money < 0)
        return false;
    // Every block is read into a scratch party first: one that fails leaves
    // the partner party as it was.
    CParty scratch;
    scratch.Init();
    std::vector<CItem*> made;
    for (const auto& block : blocks) {
        CItem* item = DecodeTradeItem(block.data(), block.size(), scratch);
        if (!item)
            return false;
        made.push_back(item);
    }
    // The decoded items belong to the managers of `scratch`, which must therefore live until the
    // items have been added here.
    CParty fresh;
    fresh.Init();
    fresh.SetMoney(money);
    for (CItem* item : made) {
        // Equal items merge; at most 32 stacks of a bounded count.
        if (!fresh.AddItem(item, true, true))
            return false;
    }
    // Reached only when every block was read and every item found room, so the partner party
    // changes completely or not at all.
    partner_.CopyFrom(fresh);
    return true;
}

void CLobbyTradeParties::ClearParties() {
    // Copies of an empty party: the parties also take managers of the item
    // family installed now, should they predate it.
    CParty empty;
    empty.Init();
    offered_.CopyFrom(empty);
    partner_.CopyFrom(empty);
}

std::unique_ptr<ITradeSnapshot> CLobbyTradeParties::TakeSnapshot(const CParty* caller) {
    auto snapshot = std::make_unique<CTradeSnapshot>();
    snapshot->offered.CopyFrom(offered_);
    snapshot->partner.CopyFrom(partner_);
    if (caller)
        snapshot->caller.CopyFrom(*caller);
    return snapshot;
}

void CLobbyTradeParties::PerformExchange(ITradeSnapshot& snapshot) {
    auto* parties = dynamic_cast<CTradeSnapshot*>(&snapshot);
    // All three arguments have the same type, so a swapped pair would still compile. The order is
    // that of ExchangeHandler: partner first, then offered, unlike the member order in the
    // snapshot. Without a handler, or with a snapshot of another class, nothing happens.
    if (parties && exchange_)
        exchange_(parties->partner, parties->offered, parties->caller);
}

namespace {

// Items are told apart for an exchange by kind, prototype and material.
using TradeKey = std::pair<int, std::uint32_t>;

TradeKey KeyOf(const CItem& item) {
    return {item.GetClassCode(), item.itemId};
}

bool Fail(std::string* why, const char* reason) {
    if (why)
        *why = reason;
    return false;
}

// The pieces of each kind an offer names; false when a block does not read.
bool CountOffered(const PartyTradeOffer& offer, std::map<TradeKey, std::int64_t>& pieces) {
    // One scratch party serves all blocks of the offer, so a spell key used in two of them refuses
    // the whole offer.
    CParty scratch;
    scratch.Init();
    for (const auto& block : offer.items) {
        CItem* item = DecodeTradeItem(block.data(), block.size(), scratch);
        if (!item || item->count < 1)
            return false;
        // Blocks with the same key add up: counts 5 and 7 ask for 12 pieces. The sum is 64-bit
        // because 3,000 blocks of 1,000,000 pieces would already exceed 32 bits.
        pieces[KeyOf(*item)] += item->count;
    }
    return true;
}

bool Covers(const CParty& party, const std::map<TradeKey, std::int64_t>& pieces) {
    std::map<TradeKey, std::int64_t> held;
    // Pieces are summed over all stacks, so stacks of 5 and 7 cover 12 pieces but not 13. A
    // negative count is taken as 0 and cannot lower the sum.
    for (const CBaseObject* object : party.GetItems())
        if (const auto* item = dynamic_cast<const CItem*>(object))
            held[KeyOf(*item)] += std::max(item->count, 0);
    for (const auto& [key, count] : pieces) {
        auto it = held.find(key);
        if (it == held.end() || it->second < count)
            return false;
    }
    return true;
}

// Moves the pieces from the giver's stacks to the taker; false when the
// taker cannot hold them.
bool MovePieces(CParty& giver, CParty& taker, const std::map<TradeKey, std::int64_t>& pieces) {
    for (const auto& [key, total] : pieces) {
        // Stacks are used up in list order. To move 12 pieces from stacks of 10 and 5, the first
        // goes whole and leaves 2 to find; the second then gives 2 and keeps 3.
        std::int64_t left = total;
        // A copy of the list: taking a whole stack removes it from the party.
        const std::vector<CBaseObject*> stacks = giver.GetItems();
        for (CBaseObject* object : stacks) {
            auto* item = dynamic_cast<CItem*>(object);
            if (left == 0)
                break;
            if (!item || KeyOf(*item) != key || item->count < 1)
                continue;
            const std::int32_t had = item->count;
            const auto take = static_cast<std::int32_t>(std::min<std::int64_t>(left, had));
            // The stack shows only the pieces to move while AddItem reads it, then gets its own
            // count back, whether or not the taker accepted them.
            item->count = take;
            const bool added = taker.AddItem(item, true, true) != nullptr;
            item->count = had;
            if (!added)
                return false;
            if (take == had)
                giver.RemoveItem(item, true);
            else
                item->count = had - take;
            left -= take;
        }
        if (left != 0)
            return false;
    }
    return true;
}

} // namespace

bool SettlePartyTrade(CParty& first, const PartyTradeOffer& firstGives, CParty& second,
                      const PartyTradeOffer& secondGives, std::string* why) {
    // With one party on both sides the second copy back would overwrite the first: a party with
    // 100 that gives itself 10 would end with 110.
    if (&first == &second)
        return Fail(why, "a party cannot trade with itself");
    std::map<TradeKey, std::int64_t> firstPieces;
    std::map<TradeKey, std::int64_t> secondPieces;
    if (!CountOffered(firstGives, firstPieces) || !CountOffered(secondGives, secondPieces))
        return Fail(why, "an offered item does not read");
    // Negative money is refused because subtracting it would add to the giver and take from the
    // other side.
    if (firstGives.money < 0 || secondGives.money < 0 || firstGives.money > first.GetMoney() ||
        secondGives.money > second.GetMoney())
        return Fail(why, "offered money is not the party's");
    if (!Covers(first, firstPieces) || !Covers(second, secondPieces))
        return Fail(why, "an offered item is not the party's");
    // Computed in 64 bits, so the sum cannot wrap before it is tested. If the first has 100, gives
    // 30 and gets 50, it ends with 120.
    const std::int64_t firstMoney =
        std::int64_t{first.GetMoney()} - firstGives.money + std::int64_t{secondGives.money};
    const std::int64_t secondMoney =
        std::int64_t{second.GetMoney()} - secondGives.money + std::int64_t{firstGives.money};
    constexpr std::int64_t kMaxMoney = std::numeric_limits<std::int32_t>::max();
    // Only the upper bound needs a test: each side gives no more than it has and receives at least
    // 0, so neither result can be negative.
    if (firstMoney > kMaxMoney || secondMoney > kMaxMoney)
        return Fail(why, "the money would overflow");

    // Both moves run on copies, so a party that cannot take the goods leaves
    // both as they were.
    CParty newFirst;
    CParty newSecond;
    newFirst.CopyFrom(first);
    newSecond.CopyFrom(second);
    // The second party takes in the first's goods before it hands over its own. Those arrivals
    // only add to its stacks, so what Covers found in the original party is still there to give.
    if (!MovePieces(newFirst, newSecond, firstPieces) || !MovePieces(newSecond, newFirst, secondPieces))
        return Fail(why, "a party cannot hold the goods");
    newFirst.SetMoney(static_cast<std::int32_t>(firstMoney));
    newSecond.SetMoney(static_cast<std::int32_t>(secondMoney));
    // Every check and both moves have succeeded by now, and no later step can refuse the trade
    // with only one party updated.
    first.CopyFrom(newFirst);
    second.CopyFrom(newSecond);
    return true;
}
