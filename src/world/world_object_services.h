// The server world as its traps and levers reach it: the units near a point,
// the ground, a line of world script, spells by descriptor and by key, casts
// with no caster, and the passability re-fit around a switching lever.
#pragma once

#include "mapobjects/trap_objects.h"

class CWorldServer;

class CWorldObjectServices : public IMapObjectServerWorld {
public:
    explicit CWorldObjectServices(CWorldServer& world) : world_(world) {}

    void QueryUnits(const Vector3& centre, float radius, std::vector<IMapUnit*>& out) override;
    float GetGroundHeight(float x, float y) override;
    void RunWorldScript(const std::string& text) override;
    CBaseObject* CreateSpell(const std::string& descriptor) override;
    CBaseObject* FindSpell(std::int32_t key) override;
    bool SpellAimsAtUnits(CBaseObject* spell) override;
    void ApplySpell(CBaseObject* spell, const Vector3& origin, IMapUnit* target, const Vector3& point) override;
    std::int32_t GetCurrentTick() override;
    void BeginLeverSwitch(CMapObject& lever, float reach, bool passable, std::vector<IMapUnit*>& lifted) override;
    void EndLeverSwitch(CMapObject& lever, const std::vector<IMapUnit*>& lifted) override;

private:
    // The zone's own AI map when the world runs on it and it is loaded.
    class CAIMap* OwnAIMap();

    CWorldServer& world_;
};
