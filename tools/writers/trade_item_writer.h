// Writes the item blocks that a lobby trade offer carries: the spell key
// (-1: none), with a spell its kind, user word and state, then the item's
// kind, user word and state. The states come from the item save writer and
// SpellStateBytes, so tests and fuzz seeds can make sound and damaged blocks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tradeitemwriter {

struct SavedSpell {
    std::uint8_t prototypeIndex = 0;
    std::uint8_t visualSize = 16;
    std::int32_t duration = 0;
    float strength = 1, radius = 0, carriedFirst = 0, range = 1;
    std::int32_t targetCount = 1, spellFlags = 0;
    float manaCost = 1;
    std::int32_t rankCount = 1;
    float value = 5, carriedSecond = 0;
    std::array<std::uint8_t, 8> runes{};
    std::int32_t flags = 0, requiredSkillLevel = 0;
};

// The 62 bytes of a spell's saved state.
std::vector<std::uint8_t> SpellStateBytes(const SavedSpell& spell);

struct TradeItem {
    std::int32_t spellKey = -1;
    std::int32_t spellKind = 0x3002;
    std::int32_t spellWord = 0;
    std::vector<std::uint8_t> spellState;
    std::int32_t itemKind = 0x3004; // a weapon
    std::int32_t itemWord = 0;
    std::vector<std::uint8_t> itemState;
};

std::vector<std::uint8_t> TradeItemBlock(const TradeItem& item);

} // namespace tradeitemwriter
