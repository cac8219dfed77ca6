// The server world as its units' server halves see it: the tick, the pause,
// the zone's AI map, the number of units, light and bodies that fall. Each
// server world registers itself while it exists, and a half finds the world
// whose map-object manager made its unit.
#pragma once

#include "mapobjects/map_object_services.h"
#include "units/unit_hit_world.h"
#include "units/unit_links.h"
#include "units/unit_server.h"

class CUnitLogic;
class CWorldServer;

class CWorldUnitServer : public IUnitServerWorld {
public:
    explicit CWorldUnitServer(CWorldServer& world) : world_(world) {}

    std::int32_t GetTick() const override;
    bool IsPaused() const override;
    // The world's own AI map once a zone's map is loaded into it; none while
    // the world answers through an AI map installed from outside.
    CAIMap* GetAIMap() override;
    IRouteObjects* GetRouteObjects() override;
    int CountUnits() override;
    void AnnounceBodyFallen(CUnit& unit) override;
    float GetNightLevel() const override;
    float GetLightFactor() const override;
    // The owning player's client learns where the order goes: the point,
    // the kind and flag, the tick estimate and, unless the kind is 3, the
    // route's motion plan. Units without a player tell nobody.
    void SendOrderFeedback(CUnit& unit, int kind, int flag, const CRoute* route, const Vector3& point,
                           float ticks) override;
    // The owning player's god-mode byte (0 for anything but a player).
    int GetGodModeLevel(IUnitPlayer* player) override;
    // The alarm level the player's server half worked out with its last
    // status record (2: in combat); 0 for anything but a player.
    int GetAlertState(IUnitPlayer* player) override;
    void InvokeAlarm(int number, const Vector3& at) override;
    bool GetAlarmPoint(int number, Vector3& out) override;
    void ActivateUnit(CUnit& unit) override;
    IUnitHitWorld* GetHitWorld() override { return &hits_; }
    // The world's items; the world has no effect objects yet.
    CBaseManager* GetItemObjects() override;
    // The item recharges in the world's ticking list; a hero's item takes
    // the charges off its party's copy too.
    void MarkItemChanged(CUnit& unit, IUnitItem& link, float spent) override;

    // Combat and casts: the difficulty in force, spells applied by the world
    // from the unit, the unit's noise on the stimulus map, the bodies'
    // belongings and the players' seen sets. Arrows fly as the world's
    // effects when its effect manager is installed; cast effects stay at the
    // interface's answers. Spell classes are the spell link's records.
    int GetDifficulty() const override;
    bool ShootArrow(CUnit& shooter, CMapObject& target, const Vector3& from, const HitRecord& blow) override;
    bool GetSpellClassInfo(const CSpell& spell, SpellClassInfo& out) override;
    void ApplySpell(CSpell& spell, CUnit& caster, const Vector3& origin, CMapObject* target,
                    const Vector3& targetPoint) override;
    void EmitNoise(CUnit& unit, float loudness, int kind) override;
    bool CanLootBody(CMapObject& body, IUnitPlayer* player) override;
    bool PlayerSees(IUnitPlayer* player, CMapObject& object) override;

private:
    // What hits, deaths and skills reach: activation, the side relations,
    // experience, a witness's sight, the traces of the dead, loot and removal.
    class HitWorld : public IUnitHitWorld {
    public:
        explicit HitWorld(CWorldServer& world) : world_(world) {}
        void ActivateObject(CUnit& unit) override;
        void OnAttack(CUnit& attacker, CUnit& victim) override;
        std::uint32_t GetFriendMask(int side) override;
        bool IsNetworkGame() override;
        void GiveExperience(IUnitPlayer* player, float amount) override;
        // The unit's brain looks over its nearby units at once, with the
        // zone's AI map; the shared perception context is left as it was.
        void RefreshSight(CUnit& unit) override;
        // The zone's stimulus map drops the unit's traces.
        void ForgetTraces(CUnit& unit) override;
        // The looter's player takes what the world keeps for the body, or
        // what the loot collector finds on it.
        bool TakeBodyLoot(CUnit& body, IUnitPlayer& looter) override;
        void RemoveObject(CUnit& unit) override;

    private:
        CWorldServer& world_;
    };

    CWorldServer& world_;
    HitWorld hits_{world_};
};

// The brain of the unit behind a world object, or none.
CUnitLogic* FindUnitBrain(CMapObject* object);
// The server half of the unit behind a world object, or none.
CUnitServer* FindUnitHalf(CMapObject* object);

// The server world as its map objects see it. The tick is the world's segment
// count, the one the per-player update compares change ticks with, so an
// object changed in a segment goes to the players in that segment. Heights of
// the server's objects stay relative to the ground, as their position block
// carries them to the clients, which add their own terrain. The server draws
// nothing, but its objects read their figures' bounds (a unit's sizes come
// from them) through the figure manager the world links.
class CWorldMapObjectServer : public IMapObjectWorld {
public:
    explicit CWorldMapObjectServer(CWorldServer& world) : world_(world) {}

    std::int32_t GetCurrentTick() const override;
    float GetGroundHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject& object, const Vector3& position) override;
    CFigureManager* GetFigureManager() override;

private:
    CWorldServer& world_;
};

// The server world as its units see it: items of the world's item manager,
// saved players found by number, the zone's AI map. Positions stay relative
// to the ground, as for the map objects, but the ground height under a point
// is the AI map's: sight lines run from eyes to aim points over the map's
// own heights, so both ends must stand on them. The server has no local
// player, no night sight and no footprints to show.
class CWorldServerUnits : public IUnitWorld {
public:
    explicit CWorldServerUnits(CWorldServer& world) : world_(world) {}

    bool IsServerWorld() const override { return true; }
    // The unit link of the item of that key, or none for an unknown key or
    // an object that is not an item.
    IUnitItem* FindItem(std::int32_t id) override;
    IUnitPlayer* FindPlayerByNumber(std::int32_t number) override;
    IUnitPlayer* GetLocalPlayer() override { return nullptr; }
    bool TakesForeignUnits() const override { return false; }
    bool HasAIMap() const override;
    bool IsLayerOpen(int layer, const Vector3& at) override;
    float GetGroundHeight(float x, float y) override;

private:
    CWorldServer& world_;
};

// Created and destroyed server worlds register and leave. The first one
// installs the halves' and the map objects' locators; the last to leave puts
// the previous ones back.
void RegisterUnitServerWorld(CWorldServer& world);
void UnregisterUnitServerWorld(CWorldServer& world);
// The registered world's view for a map-object manager; none for another.
IUnitServerWorld* FindWorldForUnits(CBaseManager* manager);
IMapObjectWorld* FindWorldForMapObjects(CBaseManager* manager);
IUnitWorld* FindServerWorldForUnits(CBaseManager* manager);
// Points the brains' shared perception at a registered world: its side
// relations and viewers, and its own AI map once loaded (none before).
// Nothing for a world that is not registered.
void ShareWorldPerception(CWorldServer& world);
