// What units and display-only units ask of the client world: its items, the
// local player, heights over bridges, the night level, footprints, and the
// managers a scene loads its materials and figure halves through. Units made
// by the client world's map-object manager find it by their manager.
#pragma once

#include "models/scene_unit.h"
#include "units/unit_links.h"

class CWorldClient;

class CWorldClientUnits : public IUnitWorld, public ISceneWorld {
public:
    explicit CWorldClientUnits(CWorldClient& world) : world_(world) {}

    // IUnitWorld
    bool IsServerWorld() const override { return false; }
    // The item of that key in the client's item manager (its unit link), or
    // none for an unknown key or an object that is not an item.
    IUnitItem* FindItem(std::int32_t id) override;
    // Saved players are resolved on the server only.
    IUnitPlayer* FindPlayerByNumber(std::int32_t) override { return nullptr; }
    IUnitPlayer* GetLocalPlayer() override;
    // The player client keeps no flag that takes other players' units, so
    // a client gives them no player.
    bool TakesForeignUnits() const override { return false; }
    bool HasAIMap() const override { return false; }
    bool IsLayerOpen(int, const Vector3&) override { return false; }
    float GetGroundHeight(float x, float y) override;
    float GetWaterSurfaceHeight(float x, float y) override;
    ISceneWorld* GetSceneWorld() override { return this; }
    float GetWorldNightLevel() const override;
    int RevealFootprints(const Vector3& at, float factor) override;

    // ISceneWorld
    CMaterialManager* GetMaterialManager() override;
    CFigureHalfFactory* GetFigureHalfFactory() override;
    // The display flag 0x10000 shows mapping warnings in a box as well.
    bool ShowsMappingWarnings() const override;

private:
    CWorldClient& world_;
};

// Makes units of the world's map-object manager find `world` (after any
// world found before); none forgets it again.
void LocateClientUnits(CWorldClient* world, IUnitWorld* units);
