#include "players/lobby_trade_parties.h"

#include "foundation/stream.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "players/party_items.h"

namespace {

constexpr std::int32_t kMaxTradeCount = CItemManager::kMaxTextCount;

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

bool IsItemKind(std::int32_t kind) {
    return kind >= 0x3004 && kind <= 0x3009;
}

} // namespace

std::vector<std::uint8_t> EncodeTradeItem(const CBaseObject& object) {
    auto* item = dynamic_cast<CItem*>(const_cast<CBaseObject*>(&object));
    if (!item)
        return {};
    CMemoryStream stream;
    stream.SetVersion(kNewestStreamVersion);
    CSpell* spell = item->GetSpell();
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
    auto* item = dynamic_cast<CItem*>(items->RegisterInstant(kind, -1));
    if (!item)
        return nullptr;
    item->SetUserWord(word);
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
    CParty fresh;
    fresh.Init();
    fresh.SetMoney(money);
    for (CItem* item : made) {
        // Equal items merge; at most 32 stacks of a bounded count.
        if (!fresh.AddItem(item, true, true))
            return false;
    }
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
    if (parties && exchange_)
        exchange_(parties->partner, parties->offered, parties->caller);
}
