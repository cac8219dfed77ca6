/*
 * Answers prototype, unit-stats and preset questions from the units database. The two record
 * lookups try their own map first; on a miss they copy the database record field by field, store
 * the copy and hand out a pointer into the map. The preset question goes to the database on each
 * call.
 */
#include "units/unit_prototype_source.h"

#include <cstring>

#include "units/units_database.h"

namespace {

// The parameter-block words of a unit-stats record are copied bit for bit.
float WordAsFloat(const std::uint8_t (&word)[4]) {
    float value = 0.0f;
    // Copying the bytes avoids alignment and aliasing trouble; on a little-endian machine 00 00 80
    // 3F gives 1.0.
    std::memcpy(&value, word, sizeof value);
    return value;
}

} // namespace

const UnitPrototypeFields* CUnitPrototypeSource::FindPrototype(const std::string& name) {
    auto found = prototypes_.find(name);
    if (found != prototypes_.end())
        return &found->second;
    const std::int32_t index = database_.FindPrototypeIndex(name);
    const UnitPrototype* p = index < 0 ? nullptr : database_.GetPrototype(static_cast<std::size_t>(index));
    // A failed lookup stores nothing, so the next call asks the database again.
    if (!p)
        return nullptr;
    UnitPrototypeFields fields;
    fields.index = index;
    fields.statsIndex = p->statsIndex;
    for (int i = 0; i < 3; ++i)
        fields.morph[i] = p->morph[i];
    fields.hitPoints = p->hitPoints;
    fields.secondValue = p->mana;
    fields.armourFactor = p->protectionFactor;
    fields.armour = p->armor;
    fields.weapon1 = p->weapon;
    fields.weapon2 = p->secondWeapon;
    fields.spells = p->spells;
    // Map nodes stay put when others are added, so earlier pointers hold until Forget.
    return &prototypes_.emplace(name, std::move(fields)).first->second;
}

const UnitStatsFields* CUnitPrototypeSource::GetStatsRecord(int index) {
    // Tested before the cast below, which would turn -1 into a huge index.
    if (index < 0)
        return nullptr;
    auto found = stats_.find(index);
    if (found != stats_.end())
        return &found->second;
    const UnitStatsRecord* s = database_.GetStatsRecord(static_cast<std::size_t>(index));
    if (!s)
        return nullptr;
    UnitStatsFields fields;
    fields.kind = s->objectKind;
    fields.thirdValue = WordAsFloat(s->hitPointWord);
    fields.sixthValue = WordAsFloat(s->manaWord);
    fields.figureLift = s->offsetTerm;
    for (int kind = 0; kind < 7; ++kind)
        fields.damageKinds[kind] = s->naturalProtection[kind];
    return &stats_.emplace(index, fields).first->second;
}

bool CUnitPrototypeSource::HasHeroPreset(const std::string& name) {
    return database_.FindHeroPreset(name) != nullptr;
}
