/*
 * Builds the block of a trade item from its parts. SpellStateBytes lays out a spell's state, and
 * TradeItemBlock copies ready state bytes in behind their kind and word. The caller carries the
 * first result over into spellState, or puts other bytes there for a damaged block.
 */
#include "writers/trade_item_writer.h"

#include <cstring>

#include "writers/res_writer.h"

namespace tradeitemwriter {

namespace {

using reswriter::AppendU32;

void AppendI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    AppendU32(out, std::uint32_t(v));
}

void AppendF32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    // Copies the bit pattern: 1.0f goes out as 0x3F800000, not as the integer 1.
    std::memcpy(&bits, &v, 4);
    AppendU32(out, bits);
}

} // namespace

// No padding between fields: two bytes, eleven 4-byte values, eight rune bytes and two more 4-byte
// values, so 2 + 44 + 8 + 8 = 62.
std::vector<std::uint8_t> SpellStateBytes(const SavedSpell& spell) {
    std::vector<std::uint8_t> out;
    out.push_back(spell.prototypeIndex);
    out.push_back(spell.visualSize);
    AppendI32(out, spell.duration);
    AppendF32(out, spell.strength);
    AppendF32(out, spell.radius);
    AppendF32(out, spell.carriedFirst);
    AppendF32(out, spell.range);
    AppendI32(out, spell.targetCount);
    AppendI32(out, spell.spellFlags);
    AppendF32(out, spell.manaCost);
    AppendI32(out, spell.rankCount);
    AppendF32(out, spell.value);
    AppendF32(out, spell.carriedSecond);
    out.insert(out.end(), spell.runes.begin(), spell.runes.end());
    AppendI32(out, spell.flags);
    AppendI32(out, spell.requiredSkillLevel);
    return out;
}

std::vector<std::uint8_t> TradeItemBlock(const TradeItem& item) {
    std::vector<std::uint8_t> out;
    AppendI32(out, item.spellKey);
    // With key -1 the item's kind follows the key at once, and the spell members are ignored even
    // when set.
    if (item.spellKey != -1) {
        AppendI32(out, item.spellKind);
        AppendI32(out, item.spellWord);
        out.insert(out.end(), item.spellState.begin(), item.spellState.end());
    }
    AppendI32(out, item.itemKind);
    AppendI32(out, item.itemWord);
    out.insert(out.end(), item.itemState.begin(), item.itemState.end());
    return out;
}

} // namespace tradeitemwriter
