// A unit's brain as its server half holds it. Until the brain's
// motivations exist this one is quiet: it binds to its half, keeps no
// target and chooses nothing, so a unit does only what it is ordered.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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
    void ForgetObject(CMapObject* object) {
        seenFriends_.erase(std::remove(seenFriends_.begin(), seenFriends_.end(), object), seenFriends_.end());
    }
    // The friends the brain sees (none until its perception fills them).
    const std::vector<CMapObject*>& GetSeenFriends() const { return seenFriends_; }
    void SetSeenFriends(std::vector<CMapObject*> friends) { seenFriends_ = std::move(friends); }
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
    std::vector<CMapObject*> seenFriends_;
};
