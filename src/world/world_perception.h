// The server world as perception and alarms see it: the friend masks of its
// side relations, and unit events sent to the players whose visible set holds
// the unit. Unit server halves hand it to their alarm step.
#pragma once

#include <cstdint>

#include "ai/perception.h"
#include "mapobjects/map_object.h"
#include "world/world_server.h"

class CWorldPerception : public IPerceptionWorld {
public:
    explicit CWorldPerception(CWorldServer& world) : world_(world) {}

    std::uint32_t GetFriendMask(int side) const override {
        return world_.GetSideRelations().GetFriendMask(side);
    }
    // A unit the world does not hold has no viewers.
    void SendUnitEventToViewers(CMapObject& unit, int event) override {
        if (IWorldObject* object = world_.GetObjectById(unit.GetKey()))
            world_.SendUnitEventToViewers(*object, event);
    }

private:
    CWorldServer& world_;
};
