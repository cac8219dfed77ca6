// What a unit's brain asks of the unit's server half. The half lives above
// this library and implements it; the brain holds it without owning it.
#pragma once

#include "foundation/vector_math.h"

class CMapObject;

class IUnitBrainHost {
public:
    virtual ~IUnitBrainHost() = default;
    // The unit the half drives, or none while the half has no unit.
    virtual CMapObject* GetBrainUnit() = 0;
    // The point of the current move order, else of the pending one.
    virtual bool GetMoveTarget(Vector3& out) = 0;
    // The current order has finished or failed.
    virtual bool IsOrderDone() const = 0;
};
