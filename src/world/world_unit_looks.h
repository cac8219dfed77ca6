// The snapshot's table of unit looks, built from the units of the world's
// map-object manager: a world object entered is found by its id among the
// manager's objects.
#pragma once

#include "units/unit_appearance.h"
#include "world/world_links.h"

class CBaseManager;

class CWorldUnitLooks : public IAppearanceTable {
public:
    explicit CWorldUnitLooks(CBaseManager& objects) : objects_(objects), registry_(AppearanceItemLimits{}) {}

    // Starts a new table measured against the item tables as loaded now.
    void Clear() override;
    // An object that is not a unit of the manager enters nothing.
    void Enter(IWorldObject& unit) override;
    void Write(CMemoryStream& stream) override;

    const UnitAppearanceRegistry& GetRegistry() const { return registry_; }

private:
    CBaseManager& objects_;
    UnitAppearanceRegistry registry_;
};
