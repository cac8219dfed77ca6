// Writes the saved form of a spell at work in a zone (position, caster and
// target keys, target point, phase, the spell, its identifier, the keys of
// its three effects, ticks left, flags and the position again) from a plain
// description, so tests and fuzz seeds can make sound and damaged streams.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace spellobjectwriter {

struct SavedSpellObject {
    std::array<float, 3> position{};
    std::int32_t casterKey = -1;
    std::int32_t targetKey = -1;
    std::array<float, 3> targetPoint{};
    std::int32_t phase = 0;
    // The spell: effect record, eight numbers, runes, flags word, skill level.
    std::uint8_t prototypeIndex = 0;
    std::uint8_t visualSize = 16;
    std::int32_t duration = 0;
    float strength = 0.0f;
    float radius = 0.0f;
    float carriedFirst = 0.0f;
    float range = 0.0f;
    std::int32_t targetCount = 1;
    std::int32_t spellFlags = 0;
    float manaCost = 0.0f;
    std::int32_t rankCount = 0;
    float value = 0.0f;
    float carriedSecond = 0.0f;
    std::array<std::uint8_t, 8> runes{};
    std::int32_t spellObjectFlags = 0;
    std::int32_t skillLevel = 0;
    // Spell type << 16 | sequence number.
    std::int32_t identifier = 0;
    std::int32_t mainKey = -1;
    std::int32_t soundKey = -1;
    std::int32_t lightKey = -1;
    std::int32_t ticksLeft = 0;
    std::int32_t flags = 0;
    // Loading takes this one as the position.
    std::array<float, 3> positionAgain{};
};

std::vector<std::uint8_t> SpellObjectBytes(const SavedSpellObject& object);
// A zone state's record of a spell at work: the saved form, then the value
// the spell was created with.
std::vector<std::uint8_t> ZoneSpellRecordBytes(const SavedSpellObject& object, std::int32_t creationValue);

} // namespace spellobjectwriter
