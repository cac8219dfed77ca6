/*
 * Flattens a saved spell object into bytes, with no tags, counts or padding between fields.
 * SpellObjectBytes fixes the order, and ZoneSpellRecordBytes adds one number behind the same
 * bytes. The helpers reduce signed numbers, floats and points to AppendU32.
 */
#include "writers/spell_object_writer.h"

#include <cstring>

#include "writers/res_writer.h"

namespace spellobjectwriter {

namespace {

using reswriter::AppendU32;

void AppendI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    AppendU32(out, std::uint32_t(v));
}

void AppendF32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    // Keeps the float's exact bits; a plain conversion to an integer would lose the fraction.
    std::memcpy(&bits, &v, 4);
    AppendU32(out, bits);
}

void AppendPoint(std::vector<std::uint8_t>& out, const std::array<float, 3>& p) {
    for (float f : p)
        AppendF32(out, f);
}

} // namespace

std::vector<std::uint8_t> SpellObjectBytes(const SavedSpellObject& o) {
    std::vector<std::uint8_t> out;
    AppendPoint(out, o.position);
    AppendI32(out, o.casterKey);
    AppendI32(out, o.targetKey);
    AppendPoint(out, o.targetPoint);
    AppendI32(out, o.phase);
    // Two single bytes at offsets 36 and 37, so the duration starts at 38 and later numbers are
    // not aligned to four.
    out.push_back(o.prototypeIndex);
    out.push_back(o.visualSize);
    AppendI32(out, o.duration);
    AppendF32(out, o.strength);
    AppendF32(out, o.radius);
    AppendF32(out, o.carriedFirst);
    AppendF32(out, o.range);
    AppendI32(out, o.targetCount);
    AppendI32(out, o.spellFlags);
    AppendF32(out, o.manaCost);
    AppendI32(out, o.rankCount);
    AppendF32(out, o.value);
    AppendF32(out, o.carriedSecond);
    // Goes out without a length, so the number of runes shifts whatever follows.
    out.insert(out.end(), o.runes.begin(), o.runes.end());
    AppendI32(out, o.spellObjectFlags);
    AppendI32(out, o.skillLevel);
    AppendI32(out, o.identifier);
    AppendI32(out, o.mainKey);
    AppendI32(out, o.soundKey);
    AppendI32(out, o.lightKey);
    AppendI32(out, o.ticksLeft);
    AppendI32(out, o.flags);
    // Taken from its own field, so it can differ from the position written first.
    AppendPoint(out, o.positionAgain);
    return out;
}

std::vector<std::uint8_t> ZoneSpellRecordBytes(const SavedSpellObject& object, std::int32_t creationValue) {
    std::vector<std::uint8_t> out = SpellObjectBytes(object);
    AppendI32(out, creationValue);
    return out;
}

} // namespace spellobjectwriter
