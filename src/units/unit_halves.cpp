/*
 * Installs the factory functions through which the managers create units, display-only units and
 * the two kinds of unit half.
 */
#include "units/unit_halves.h"

#include <algorithm>

#include "foundation/client_half_manager.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/server_halves.h"
#include "units/combat_rules.h"
#include "units/fake_unit.h"
#include "units/unit.h"
#include "units/unit_server.h"


void RegisterUnitHalves() {
    RegisterClientHalfKind(kHalfKindUnit, []() -> CBaseObject* { return new CUnitClientSpecific; });
    CServerSpecificManager::RegisterHalfKind(CUnitSpecific::kHalfKind,
                                             []() -> CBaseObject* { return new CUnitServer; });
}

void RegisterUnitClasses() {
    RegisterUnitHalves();
    // The makers ignore the kind they are called with, so all three kinds produce the same class.
    // The halves are registered first, by the call above.
    for (int kind : {50, 51, 52})
        CMapObjectManager::RegisterUnitKind(kind, [](int) -> CMapObject* { return new CUnit; });
    CMapObjectManager::RegisterUnitKind(CFakeUnit::kKind, [](int) -> CMapObject* { return new CFakeUnit; });
}
