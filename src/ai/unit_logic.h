// A unit's brain as its server half holds it. Until the brain's
// motivations exist this one is quiet: it binds to its half, keeps no
// target and chooses nothing, so a unit does only what it is ordered.
#pragma once

#include <cstdint>

#include "ai/unit_brain_host.h"

class CMapObject;

class CUnitLogic {
public:
    void Bind(IUnitBrainHost* host) { host_ = host; }
    IUnitBrainHost* GetHost() const { return host_; }
    // Forgets the target it was tracking.
    void ResetTargets() {}
    // Once per tick of a living unit, after its alarm state.
    void ChooseMotivation() {}
    // An object left the world.
    void ForgetObject(CMapObject* /*object*/) {}
    // The owning player's unit the brain follows or defends, if any.
    bool HasPlayerTarget() const { return false; }
    CMapObject* GetPlayerTarget() const { return nullptr; }
    // The brain's own action state (6: approaching on its own).
    int GetActionState() const { return 0; }
    void RebuildAttackOptions() {}
    // Drops the entries its perception list flags as no longer hostile.
    void DropFlaggedEnemies() {}

private:
    IUnitBrainHost* host_ = nullptr;
};
