// Seeds for the trade item blocks fuzz target: an int32 money amount, then
// blocks (a length byte and the block) written by the trade item writer:
// weapons with and without a spell, a quest item, and a pair that merges.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/item_save_writer.h"
#include "writers/trade_item_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Offer(std::int32_t money, const std::vector<Bytes>& blocks) {
    Bytes out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(money) >> (8 * i)));
    for (const Bytes& block : blocks) {
        out.push_back(static_cast<std::uint8_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    itemsavewriter::SavedItem saved;
    saved.id = 0;
    saved.count = 2;
    tradeitemwriter::TradeItem weapon;
    weapon.itemState = itemsavewriter::WeaponBytes(saved, {});
    tradeitemwriter::TradeItem charmed = weapon;
    charmed.spellKey = 3;
    charmed.spellState = tradeitemwriter::SpellStateBytes({});
    itemsavewriter::SavedItem charmedSaved = saved;
    charmedSaved.spellKey = 3;
    charmed.itemState = itemsavewriter::WeaponBytes(charmedSaved, {});
    tradeitemwriter::TradeItem quest;
    quest.itemKind = 0x3009;
    quest.itemState = itemsavewriter::OneWordItemBytes(saved, 42);
    const Bytes w = tradeitemwriter::TradeItemBlock(weapon);
    const Bytes c = tradeitemwriter::TradeItemBlock(charmed);
    const Bytes q = tradeitemwriter::TradeItemBlock(quest);
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"empty", Offer(0, {})},  {"weapon", Offer(25, {w})},    {"charmed", Offer(1, {c})},
        {"quest", Offer(0, {q})}, {"merging", Offer(3, {w, w})}, {"all", Offer(100, {w, c, q})},
    };
    for (const auto& [name, bytes] : seeds)
        folder.Save(name, bytes.data(), bytes.size());
    return folder.ExitCode();
}
