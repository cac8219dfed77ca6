// The item blocks of a partner's trade offer, as a peer sends them: an int32
// money amount, then up to 32 blocks, each a length byte and its bytes. A
// refused offer must leave the partner party as it was; an accepted one
// holds the money and at most one stack per block, and its items encode and
// read again without harm.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/item.h"
#include "party_fuzz_support.h"
#include "players/lobby_trade_parties.h"

namespace {

std::string Summary(const CParty& party) {
    std::string text = std::to_string(party.GetMoney());
    for (const CBaseObject* object : party.GetItems()) {
        const auto* item = dynamic_cast<const CItem*>(object);
        if (!item)
            return "not an item";
        text += " " + std::to_string(item->itemId) + "x" + std::to_string(item->count) +
                (item->GetSpell() ? "+spell" : "");
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 16384)
        return 0;
    SetUpPartyFuzzing();
    std::int32_t money = 0;
    std::memcpy(&money, data, 4);
    std::vector<std::vector<std::uint8_t>> blocks;
    std::size_t at = 4;
    while (at < size && blocks.size() < 32) {
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        blocks.emplace_back(data + at, data + at + take);
        at += take;
    }

    CLobbyTradeParties parties;
    parties.RebuildPartnerParty(17, {});
    const std::string before = Summary(parties.GetPartnerParty());
    if (!parties.RebuildPartnerParty(money, blocks)) {
        if (Summary(parties.GetPartnerParty()) != before)
            __builtin_trap();
        return 0;
    }
    const CParty& partner = parties.GetPartnerParty();
    if (partner.GetMoney() != money || partner.GetItems().size() > blocks.size())
        __builtin_trap();
    if (Summary(partner) == "not an item")
        __builtin_trap();
    std::vector<std::vector<std::uint8_t>> again;
    for (const CBaseObject* item : partner.GetItems())
        again.push_back(EncodeTradeItem(*item));
    CLobbyTradeParties other;
    other.RebuildPartnerParty(money, again);
    return 0;
}
