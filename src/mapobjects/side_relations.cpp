/*
 * Holds two 32-bit masks per side, one of friends and one of enemies, where bit j of row i is side
 * i's view of side j; neutral is neither bit set. SetRelation edits one row only, so a mutual
 * change takes two calls. Units carry their own enemy masks, adjusted by SetRelation on request
 * and by OnAttack, so a unit can have an enemy that its side's row does not list.
 */
#include "mapobjects/side_relations.h"

#include <vector>

#include "foundation/base_manager.h"
#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "mapobjects/map_unit.h"

CSideRelations::CSideRelations() {
    for (int i = 0; i < kSides; ++i)
        friends_[static_cast<std::size_t>(i)] = 1u << i;
}

void CSideRelations::SetRelation(int side, int other, int relation, bool updateUnits) {
    // Scripts pass any number here; a row that does not exist is left alone.
    if (!ValidSide(side))
        return;
    // Taking the low 5 bits keeps the shift below 32, where it would become undefined; side 35
    // lands on bit 3.
    const std::uint32_t bit = 1u << (other & 31);
    auto& f = friends_[static_cast<std::size_t>(side)];
    auto& h = hostile_[static_cast<std::size_t>(side)];
    switch (relation) {
    case kFriendly:
        // Setting a bit in one mask clears it in the other, so this call cannot leave a side both
        // friendly and hostile.
        f |= bit;
        h &= ~bit;
        break;
    case kNeutral:
        f &= ~bit;
        h &= ~bit;
        break;
    case kHostile:
        h |= bit;
        f &= ~bit;
        break;
    default:
        break;
    }
    if (!updateUnits || !units_)
        return;
    CInstantIterator it;
    for (CBaseObject* object = it.First(units_); object; object = it.Next()) {
        if (object->GetClassCode() != kUnitClassCode)
            continue;
        IMapUnit* unit = AsMapUnit(object);
        if (!unit || unit->GetSide() != side)
            continue;
        // Just this one bit is changed, so other enemies the unit gained, for instance through
        // OnAttack, stay.
        const std::uint32_t mask = unit->GetEnemySides();
        unit->SetEnemySides(relation == kHostile ? (mask | bit) : (mask & ~bit));
    }
}

int CSideRelations::GetRelation(int side, int other) const {
    if (!ValidSide(side))
        return kNeutral;
    const std::uint32_t bit = 1u << (other & 31);
    if (friends_[static_cast<std::size_t>(side)] & bit)
        return kFriendly;
    if (hostile_[static_cast<std::size_t>(side)] & bit)
        return kHostile;
    return kNeutral;
}

std::uint32_t CSideRelations::GetHostileMask(int side) const {
    return ValidSide(side) ? hostile_[static_cast<std::size_t>(side)] : 0xFFFFFFFFu;
}

std::uint32_t CSideRelations::GetFriendMask(int side) const {
    return ValidSide(side) ? friends_[static_cast<std::size_t>(side)] : 0u;
}

void CSideRelations::OnAttack(IMapUnit* attacker, IMapUnit* victim) {
    if (!attacker || !victim)
        return;
    const int victimSide = victim->GetSide();
    // A unit whose side number lies outside the table has no row to consult.
    if (!ValidSide(victimSide))
        return;
    const std::uint32_t attackerBit = 1u << (attacker->GetSide() & 31);
    // The victim's own view decides; how the attacker's side regards the victim plays no part.
    if (friends_[static_cast<std::size_t>(victimSide)] & attackerBit)
        return;
    victim->AddEnemySides(attackerBit);
    if (!victim->HasPlayer())
        return;
    std::vector<IMapUnit*> team;
    victim->GetPlayerUnits(team);
    for (IMapUnit* unit : team)
        if (unit && unit != victim)
            unit->AddEnemySides(attackerBit);
}

void CSideRelations::Save(CStream& stream) const {
    for (std::uint32_t row : friends_)
        stream.WriteUInt32(row);
    for (std::uint32_t row : hostile_)
        stream.WriteUInt32(row);
}

bool CSideRelations::Load(CStream& stream) {
    std::uint8_t bytes[kSavedSize];
    if (stream.Read(bytes, kSavedSize) != kSavedSize) {
        stream.SetGood(false);
        return false;
    }
    for (int i = 0; i < kSides; ++i) {
        // Row 5 takes its friends from bytes 20 to 23 and its enemies from 148 to 151, as the
        // hostile rows start at 32 * 4 = 128.
        friends_[static_cast<std::size_t>(i)] = GetU32LE(bytes + 4 * i);
        hostile_[static_cast<std::size_t>(i)] = GetU32LE(bytes + 128 + 4 * i);
    }
    return true;
}
