/*
 * Checks the class code before the cast, so a null object or another class code gives null.
 */
#include "ai/ai_unit.h"

#include "mapobjects/map_object.h"

IAIUnit* AsAIUnit(CMapObject* object) {
    if (!object || object->GetClassCode() != kClassCodeUnit)
        return nullptr;
    return dynamic_cast<IAIUnit*>(object);
}
