// Traps: the mushroom trap a unit places during play, which goes off once
// when a unit comes near after its placer has left, and the magic trap of a
// zone file, which casts a spell at units of the sides it targets inside its
// zones. Both act only in the server world, reached through the interface
// below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "mapobjects/map_object.h"

class CBaseManager;
class CMobMagicTrapRecord;
class IMapUnit;

// What world objects with behaviour of their own ask of the server world.
class IMapObjectServerWorld {
public:
    virtual ~IMapObjectServerWorld() = default;
    // The units within the radius of the point, from the sector grid.
    virtual void QueryUnits(const Vector3& centre, float radius, std::vector<IMapUnit*>& out) = 0;
    virtual float GetGroundHeight(float x, float y) = 0;
    // Compiles and starts a line of world script.
    virtual void RunWorldScript(const std::string& text) = 0;
    // A new spell from a descriptor, holding one reference for the caller; or none.
    virtual CBaseObject* CreateSpell(const std::string& descriptor) = 0;
    // The spell of that key in the world's spell manager, or none.
    virtual CBaseObject* FindSpell(std::int32_t key) = 0;
    // Spell flag bit 28: the spell is aimed at units.
    virtual bool SpellAimsAtUnits(CBaseObject* spell) = 0;
    // Casts with no caster from the origin at the unit (or none) and point.
    virtual void ApplySpell(CBaseObject* spell, const Vector3& origin, IMapUnit* target,
                            const Vector3& point) = 0;
    virtual std::int32_t GetCurrentTick() { return 0; }
    // A lever switch re-fits the passability around the lever: the units
    // within the reach are lifted out of the sector grid, the AI map's update
    // begins (with the lever's passability flag) and the lever leaves the
    // grid; the end puts the lever back, ends the update and moves each
    // lifted unit with no open tile to a free place (stopping it) before it
    // re-enters the grid.
    virtual void BeginLeverSwitch(CMapObject& /*lever*/, float /*reach*/, bool /*passable*/,
                                  std::vector<IMapUnit*>& /*lifted*/) {}
    virtual void EndLeverSwitch(CMapObject& /*lever*/, const std::vector<IMapUnit*>& /*lifted*/) {}
};

// How an object finds the server world of its manager (none: the object is
// not in the server world).
using MapObjectServerWorldLocator = IMapObjectServerWorld* (*)(CBaseManager* manager);
MapObjectServerWorldLocator SetMapObjectServerWorldLocator(MapObjectServerWorldLocator locator);
IMapObjectServerWorld* FindMapObjectServerWorld(const CBaseObject& object);

inline constexpr std::int32_t kTrapArmed = 0x80000;    // bit 19
inline constexpr std::int32_t kTrapWaiting = 0x100000; // bit 20
inline constexpr std::int32_t kTrapBit6 = 0x40;

class CTrapObject : public CMapObject {
public:
    static constexpr int kClassCode = 85;
    static constexpr float kReach = 1.0f;

    int Init() override;
    int Segment() override;
    void Load(CStream& stream) override { LoadTrap(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CTrapObject"; }
    int GetClassCode() const override { return kClassCode; }
    bool IsDynamic() const override { return true; }
    int IsScienceTarget() override { return 1; }
    int TestScience(CMapObject* /*unit*/) override { return 1; }
    // Disarms an armed trap.
    bool ApplyScience(CMapObject* unit) override;

    // Armed under the unit that places it: it waits until no unit is near.
    void Arm() { flags_ |= kTrapArmed | kTrapWaiting; }
    bool LoadTrap(CStream& stream);

    std::int32_t savedWord = 0;
};

struct MagicTrapZone {
    float x = 0.0f, y = 0.0f, radius = 0.0f;
};
struct MagicTrapPoint {
    float x = 0.0f, y = 0.0f;
};

class CMagicTrapObject : public CMapObject {
public:
    static constexpr int kClassCode = 97;

    ~CMagicTrapObject() override;
    int Init() override;
    void Done() override;
    int Segment() override;
    void Load(CStream& stream) override { LoadTrap(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CMagicTrapObject"; }
    int GetClassCode() const override { return kClassCode; }
    bool IsDynamic() const override { return true; }
    void OnObjectRemoved(CMapObject* object) override;

    void SetFromRecord(const CMobMagicTrapRecord& record);
    // False (trap unchanged) when the saved form is cut short or a count does
    // not fit the stream.
    bool LoadTrap(CStream& stream);

    // The units of targeted sides inside the zones, each once, in zone order.
    void CollectTargets(IMapObjectServerWorld& world, std::vector<IMapUnit*>& out);
    void Fire(IMapObjectServerWorld& world, std::vector<IMapUnit*> units);

    void SetSpell(CBaseObject* spell);
    CBaseObject* GetSpell() const { return spell_; }

    std::int32_t targetSides = -1;
    std::vector<MagicTrapZone> zones;
    std::vector<MagicTrapPoint> points;
    // Keys of the units inside the zones.
    std::vector<std::int32_t> tracked;
    std::int32_t period = 10;
    std::int32_t countdown = 0;
    bool aimAtOne = false;

private:
    CBaseObject* spell_ = nullptr;
};
