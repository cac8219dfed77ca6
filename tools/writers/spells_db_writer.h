// Writes "spells.sdb": block 1 spell prototypes, block 2 runes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace spellswriter {

struct Prototype {
    std::string name, identifier;
    float baseValue = 0;
    std::int32_t school = 0, skillIndex = 0;
    float manaCost = 0;
    std::int32_t rankCount = 0;
    float carriedFirst = 0, range = 0, area = 0, effect = 0;
    std::int32_t targetKind = 0;
    std::uint32_t targetCount = 0, duration = 0;
    float carriedSecond = 0;
    std::int32_t baseSkillLevel = 0;
    std::array<float, 3> lightColour{};
    float lightRange = 0, lightDivisor = 0;
    // r, t, a, e, d.
    std::array<std::uint8_t, 5> runePermissions{1, 1, 1, 1, 1};
    std::int32_t traderMask = 0;
    // The number in the prototype's picture names (field 18; left out when 0).
    std::int32_t picture = 0;
};

struct Rune {
    std::string name;
    // Written as four bytes: up to three characters and zeros.
    std::string code;
    float value = 0, mana = 0, factor = 0;
    std::int32_t skillLevel = 0, traderMask = 0;
};

dbwriter::Record PrototypeRecord(const Prototype& p);
dbwriter::Record RuneRecord(const Rune& r);

std::vector<std::uint8_t> SpellsImage(const std::vector<dbwriter::Record>& prototypes,
                                      const std::vector<dbwriter::Record>& runes);

} // namespace spellswriter
