// A map object of the server world's tables: the world keeps every placed
// object, unit, lever, fire and trap through this entry, which answers the
// world's questions from the map object behind it.
#pragma once

#include <cstdint>

#include "world/world_links.h"

#include <string>

class CBaseManager;
class CMapObject;
class CSectorGrid;

// Whether the figure manager can build the model's skeleton: a zone file or
// zone state naming a model the packs do not hold is refused, not fatal.
bool WorldHasModel(CBaseManager* figures, const std::string& model);

class CWorldMapObjectEntry : public IWorldObject {
public:
    // The entry holds one reference on the object for each of its own; the
    // grid (may be none) is where the object is found by position.
    CWorldMapObjectEntry(CMapObject& object, CSectorGrid* grid) : object_(object), grid_(grid) {}

    void AddRef() override;
    void Release() override;
    std::int32_t GetId() const override;
    int GetClassCode() const override;
    int GetTypeCode() const override;
    std::int32_t GetFlags() const override;
    void SetFlags(std::int32_t flags) override;
    Vector3 GetPosition() const override;
    float GetOrientation() const override;
    int Segment() override;
    std::int32_t GetActivityCounter() const override;
    void SetActivityCounter(std::int32_t counter) override;
    std::int32_t GetChangeTick() const override;
    // Leaves the sector grid (not a magic trap, which never enters it), lets
    // go of its player, half and carried items.
    void Detach() override;
    void RefreshPerception() override {}

    // Units answer as units without a brain until brains are built.
    int GetPlayerNumber() const override { return -1; }
    float GetPerceptionReach() const override { return 0.0f; }
    // A unit keeps ticking while its server half is busy by the tick's rule.
    bool IsBusy() const override;
    bool IsDead() const override;
    // A unit's brain takes the record that answers the alarm.
    bool OnAlarm(int level) override;
    int GetSide() const override;
    // A unit sees what its brain's perception lists as seen; other objects see nothing.
    bool SeesObject(std::int32_t id) const override;
    void ReactToAttacker(IWorldObject& /*attacker*/) override {}
    IMapUnit* GetMapUnit() override;
    CMapObject* GetMapObject() override { return &object_; }
    bool IsDynamicObject() const override;
    void OnObjectRemoved(IWorldObject& removed) override;

private:
    ~CWorldMapObjectEntry() override = default;

    CMapObject& object_;
    CSectorGrid* grid_;
    std::int32_t refs_ = 0;
};
