/*
 * Tests the class code first; null or another object gives none.
 */
#include "mapobjects/map_unit.h"

#include "foundation/base_object.h"

IMapUnit* AsMapUnit(CBaseObject* object) {
    if (!object || object->GetClassCode() != kUnitClassCode)
        return nullptr;
    return dynamic_cast<IMapUnit*>(object);
}
