// The unit half: the one interface through which a unit and the rest of the
// program reach what a unit does in the world it lives in. The client half
// (looks and sounds) and the server half (orders, combat, brain) both
// derive from it; a half that has nothing to do for an operation does
// nothing or answers a fixed default, so callers never ask which they hold.
#pragma once

#include <cstdint>

#include "ai/route.h"
#include "foundation/base_object.h"
#include "foundation/vector_math.h"

class CMapObject;
class CMaterial;
class CTexture;
class CUnit;
class IUnitPlayer;
struct CombatParams;
struct HitRecord;
class CUnitStats;
class CUnitServer;

class CUnitSpecific : public CBaseObject {
public:
    static constexpr int kHalfKind = 72;

    int Init() override {
        unit_ = nullptr;
        return 1;
    }
    void Done() override { unit_ = nullptr; }
    virtual void Reset() {}
    int Segment() override { return 0; }
    void Load(CStream& /*stream*/) override {}
    void Save(CStream& /*stream*/) override {}
    // The unit's load reads its half's saved state in two steps, so that a
    // refused unit changes nothing: ReadSaved reads and checks the state and
    // keeps it aside (false refuses the image), then ApplySaved takes it in,
    // or DropSaved forgets it. Halves that save nothing read nothing.
    virtual bool ReadSaved(CStream& /*stream*/) { return true; }
    virtual void ApplySaved() {}
    virtual void DropSaved() {}

    virtual int OnFigureCompleted() { return 1; }
    virtual void OnAnimationStateChanged() {}
    // The route the half follows; block 10 carries its motion.
    virtual CRoute* GetRoute() = 0;
    virtual void OnPlayerChanged(IUnitPlayer* /*player*/) {}
    virtual int Recalculate(int /*flag*/) { return 0; }
    virtual int OnAttacked(HitRecord& /*hit*/, CMapObject* /*attacker*/, CMapObject* /*attackingObject*/) {
        return 0;
    }
    virtual int OnHealed(float /*amount*/) { return 0; }
    virtual void RepackParameters() {}
    virtual void UpdateMovementLayers() {}
    virtual int GetConsiderLevel() = 0;
    // Index 0..3 of the unit's weapons; other values select none.
    virtual int SelectWeapon(int index) = 0;
    virtual bool PutOnArmor(std::uint32_t itemId) = 0;
    virtual bool TakeOffArmor(int armorKind) = 0;
    virtual void TakeOffAllArmor() {}
    virtual int OnEquipmentChanged() { return 0; }
    virtual int UpdateSkin() { return 0; }
    virtual int UpdateWounds() { return 0; }
    virtual int SetArmorLook(const std::uint32_t* /*ids*/, int /*count*/) { return 0; }
    virtual int SetWeaponLook(const std::uint32_t* /*ids*/, int /*count*/) { return 0; }
    virtual bool AddWeaponLook(std::uint32_t /*itemId*/) { return false; }
    virtual bool RemoveWeaponLook(std::uint32_t /*itemId*/) { return false; }
    // Armour of kind 3..6, and of kind 0..2: independent answers.
    virtual bool WearsOuterArmor() = 0;
    virtual bool WearsBodyArmor() = 0;
    virtual void OnEnemiesChanged() {}
    virtual int GetTameState() { return 0; }
    virtual int AdvanceTo(float /*time*/) { return 0; }
    virtual void RefreshMotion() {}
    virtual void OnObjectRemoved(CMapObject* /*object*/) {}
    virtual void StartFadeIn() {}
    virtual int OnMorphChanged() { return 0; }
    virtual void UpdatePerceptionFactors() {}
    // The half as the server's, or none (client halves).
    virtual CUnitServer* AsServerHalf() { return nullptr; }
    virtual void OnHitReaction(int /*location*/, float /*lostFraction*/, std::uint8_t /*hitFlags*/) {}
    virtual void OnElectricalHit(float /*value*/) {}
    virtual void OnBodyFallen() {}
    virtual int UpdateEffectFlags() { return 0; }
    virtual int GetCombatParams(CombatParams& out) = 0;
    virtual void QueueVoice(const void* /*phrase*/, int /*eventId*/) {}
    virtual void ClearVoices() {}
    virtual int RefreshPerception() {
        UpdatePerceptionFactors();
        return 0;
    }
    // The parameter block a server half keeps; none on other halves.
    virtual const CUnitStats* GetStats() { return nullptr; }
    // The point a client half lets shots leave from; false when it has none.
    virtual bool GetShotOrigin(Vector3& /*out*/) { return false; }
    // The client half's texture slots and the materials kept with them, as
    // a display-only unit binds its scene to them; none on other halves.
    virtual CTexture* GetTextureSet(std::uint32_t /*textureType*/) { return nullptr; }
    virtual CMaterial* GetSetMaterial(std::uint32_t /*textureType*/, std::int32_t /*materialNumber*/) {
        return nullptr;
    }

    CUnit* GetUnit() const { return unit_; }
    void SetUnit(CUnit* unit) { unit_ = unit; }

protected:
    // Not counted: the unit holds the half, not the other way round.
    CUnit* unit_ = nullptr;
};

// The server half (CUnitServer) lives in unit_server.h.

// Installs the makers of both halves in the two half factories.
void RegisterUnitHalves();
// Installs both halves and the map-object manager's makers of unit kinds
// 50, 51 and 52 and of display-only units (kind 57).
void RegisterUnitClasses();

#include "units/unit_client.h"
