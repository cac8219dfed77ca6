#include "units/unit_halves.h"

#include <algorithm>

#include "foundation/client_half_manager.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/server_halves.h"
#include "units/combat_rules.h"
#include "units/fake_unit.h"
#include "units/unit.h"
#include "units/unit_server.h"

namespace {

constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

// Both halves read the level from the experience the unit carries.
int ConsiderLevelOf(const CUnit* unit) {
    if (!unit)
        return kNoConsiderLevel;
    return ComputeConsiderLevel(GetRulesConfig(), static_cast<float>(unit->GetPackedStats().experience));
}

} // namespace

// ---------------------------------------------------------------------------
// Client half

int CUnitClientSpecific::Init() {
    unit_ = nullptr;
    std::fill(std::begin(armorLooks_), std::end(armorLooks_), kNoItem);
    std::fill(std::begin(weaponLooks_), std::end(weaponLooks_), kNoItem);
    shownWeapon_ = -1;
    route_.Clear();
    return 1;
}

int CUnitClientSpecific::GetConsiderLevel() {
    return ConsiderLevelOf(unit_);
}

int CUnitClientSpecific::SelectWeapon(int index) {
    shownWeapon_ = index >= 0 && index < 4 ? index : -1;
    return 1;
}

int CUnitClientSpecific::SetArmorLook(const std::uint32_t* ids, int count) {
    for (int i = 0; i < 7; ++i)
        armorLooks_[i] = ids && i < count ? ids[i] : kNoItem;
    return 1;
}

int CUnitClientSpecific::SetWeaponLook(const std::uint32_t* ids, int count) {
    std::fill(std::begin(weaponLooks_), std::end(weaponLooks_), kNoItem);
    for (int i = 0; ids && i < count && i < 4; ++i)
        if (ids[i] != kNoItem)
            AddWeaponLook(ids[i]);
    return 1;
}

bool CUnitClientSpecific::AddWeaponLook(std::uint32_t itemId) {
    for (std::uint32_t& look : weaponLooks_)
        if (look == kNoItem) {
            look = itemId;
            return true;
        }
    return false;
}

bool CUnitClientSpecific::RemoveWeaponLook(std::uint32_t itemId) {
    for (std::uint32_t& look : weaponLooks_)
        if (look == itemId) {
            look = kNoItem;
            return true;
        }
    return false;
}

bool CUnitClientSpecific::WearsOuterArmor() {
    for (int kind = 3; kind <= 6; ++kind)
        if (armorLooks_[kind] != kNoItem)
            return true;
    return false;
}

bool CUnitClientSpecific::WearsBodyArmor() {
    for (int kind = 0; kind <= 2; ++kind)
        if (armorLooks_[kind] != kNoItem)
            return true;
    return false;
}

int CUnitClientSpecific::GetCombatParams(CombatParams& out) {
    out = CombatParams{};
    return 0;
}

void RegisterUnitHalves() {
    RegisterClientHalfKind(kHalfKindUnit, []() -> CBaseObject* { return new CUnitClientSpecific; });
    CServerSpecificManager::RegisterHalfKind(CUnitSpecific::kHalfKind,
                                             []() -> CBaseObject* { return new CUnitServer; });
}

void RegisterUnitClasses() {
    RegisterUnitHalves();
    for (int kind : {50, 51, 52})
        CMapObjectManager::RegisterUnitKind(kind, [](int) -> CMapObject* { return new CUnit; });
    CMapObjectManager::RegisterUnitKind(CFakeUnit::kKind, [](int) -> CMapObject* { return new CFakeUnit; });
}
