/*
 * Clear must come before the units of a new table are entered, since it replaces the registry with
 * an empty one; Write streams what was built since.
 */
#include "world/world_unit_looks.h"

#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "gamedata/items_database.h"
#include "units/unit.h"

void CWorldUnitLooks::Clear() {
    registry_ = UnitAppearanceRegistry(GetAppearanceItemLimits(GetItemsDatabase()));
}

void CWorldUnitLooks::Enter(IWorldObject& unit) {
    if (auto* found = dynamic_cast<CUnit*>(objects_.FindInstant(unit.GetId())))
        registry_.Build(*found);
}

void CWorldUnitLooks::Write(CMemoryStream& stream) {
    registry_.Write(stream);
}
