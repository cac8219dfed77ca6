// The interface of every placeable world object and of units: a second half
// (the map half, kind 71) with the side-specific state, the packed
// parameters, the spell-effect records, a script name, the base morph
// coefficients and the replicated state, cut into delta-coded state blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/delta_state.h"
#include "mapobjects/map_object_parameters.h"
#include "mapobjects/object3d.h"

class CMapObject;
class CMapObjectServer;
struct HitRecord;

// One spell effect on a map object.
struct EffectRecord {
    std::uint8_t code = 0;
    // Strength of the visual in sixteenths.
    std::uint8_t level = 0;
    std::int32_t ticksLeft = 0;
    float strength = 0.0f;
    std::int32_t further = 0;
    // Set: the client plays no ending sound.
    std::uint8_t noWarning = 0;
};

// Effect codes this subsystem reacts to.
namespace effect {
inline constexpr int kFireShield = 9;
inline constexpr int kInvisibility = 15;
inline constexpr int kStun = 25;
inline constexpr int kHolding = 28;
inline constexpr int kStrengthen = 29;
inline constexpr int kWeaken = 30;
inline constexpr int kEnlarge = 37;
inline constexpr int kShrink = 38;
bool IsSizeCode(int code);
} // namespace effect

// Flags word bits of map objects.
inline constexpr std::int32_t kMapObjectDead = 0x1;
inline constexpr std::int32_t kMapObjectStateChanged = 0x2;
inline constexpr std::int32_t kMapObjectHidden = 0x8;
inline constexpr std::int32_t kMapObjectNotDrawn = 0x40;
inline constexpr std::int32_t kMapObjectFootprint = 0x8000;
inline constexpr std::int32_t kMapObjectInvisible = 0x10000;
inline constexpr std::int32_t kMapObjectDynamic = 0x20000;
inline constexpr std::int32_t kMapObjectStunnedLook = 0x40000;
inline constexpr std::int32_t kMapObjectScience = 0x80000;
inline constexpr std::int32_t kMapObjectShowHitPoints = 0x400000;
inline constexpr std::int32_t kMapObjectHeld = 0x1000000;

// A zero-terminated text of a saved object or a message; false when the
// stream ends before the zero byte.
bool ReadSavedText(CStream& stream, std::string& out);

// Format version from which saves hold the base morph coefficients.
inline constexpr std::int32_t kSaveVersionBaseMorph = 79;

// The map half (kind 71) of a map object.
class CMapObjectSpecific : public CBaseObject {
public:
    static constexpr int kHalfKind = 71;

    int Init() override {
        object_ = nullptr;
        return 1;
    }
    void Done() override { object_ = nullptr; }
    int Segment() override { return 0; }

    CMapObject* GetObject() const { return object_; }
    void SetObject(CMapObject* object) { object_ = object; }

    // After state block 3 was read.
    virtual void OnStateReceived(bool /*created*/) {}
    virtual void OnLeaveGrid() {}
    virtual int OnHit(HitRecord& /*hit*/, CMapObject* /*attacker*/) { return 0; }
    virtual void ShowHitPoints(int /*number*/, int /*style*/) {}
    virtual bool IsDead() = 0;
    virtual bool IsDestroyed() = 0;
    virtual void SetLightMode(int /*mode*/) {}
    // The server half itself when this is one: cheaper than a cast in the
    // state passes, which ask for it for every changed object.
    virtual CMapObjectServer* AsMapObjectServer() { return nullptr; }

    // The half's part of a saved object. Reading checks everything before it
    // changes anything; false (nothing changed) when the data is cut short
    // or inconsistent. With apply false it only checks and consumes.
    virtual bool ReadSaved(CStream& /*stream*/, bool /*apply*/) { return true; }
    void Load(CStream& stream) override { ReadSaved(stream, true); }

protected:
    CMapObject* object_ = nullptr;
};

// What the create message carries ahead of the state stream.
struct MapObjectCreateHeader {
    std::int32_t key = -1;
    std::int32_t kind = 0;
    std::int32_t prototype = 0;
    std::int32_t flags = 0;
    float morph[3] = {0, 0, 0};
    std::string scriptName;
    std::string modelName;
    std::string primaryTextureSet;
    std::string secondaryTextureSet;
    std::vector<std::string> partNames;
    std::string unitName;
    std::int32_t templatePrototype = 0;
};

class CMapObject : public CObject3D {
public:
    static constexpr int kStateBlocks = 4;
    static constexpr int kMaxCarriedEffects = 255;

    CMapObject() = default;
    ~CMapObject() override;

    int Init() override;
    void Done() override;
    void Detach() override {}
    int Segment() override;
    void Load(CStream& stream) override { LoadState(stream); }
    void Save(CStream& stream) override;

    void AttachHalf(CBaseObject* half) override;
    bool IsInvisible() const override { return (flags_ & kMapObjectInvisible) != 0; }

    virtual void AnimateVisuals(float /*step*/) {}
    virtual void UpdateMorphFromEffects();
    virtual void OnEffectsChanged() {}
    virtual bool IsDynamic() const { return (flags_ & kMapObjectDynamic) != 0; }
    virtual void ResetMorph();
    // A hit made by `attacker` on behalf of `attackingObject`.
    virtual int OnHit(HitRecord& hit, CMapObject* attacker, CMapObject* attackingObject);
    virtual int PackParameters();
    virtual int RecalculateParameters(bool /*sizeEffect*/) { return 1; }
    virtual void SetParametersFromPrototype(const char* prototypeName);
    virtual void SetUnitParameters(const void* /*unitBlock*/) {}
    virtual void SetParameters(const CMapObjectParameters& block);
    virtual void UpdateLoad() {}
    virtual int IsScienceTarget() { return 0; }
    virtual bool HidesScienceCursor() { return false; }
    virtual int GetScienceParameter() { return -123; }
    virtual bool ApplyScience(CMapObject* unit);
    virtual int TestScience(CMapObject* /*unit*/) { return 0; }
    virtual bool GetPassabilityFlag() { return true; }
    virtual void GetApproachPoints(std::vector<Vector3>& out, float /*distance*/) {
        std::vector<Vector3>().swap(out);
    }
    virtual void AddEffect(const EffectRecord& record);
    virtual void SetHeld(bool /*on*/) {}
    virtual void SetLightMode(int mode);
    virtual Vector3 GetAimPoint();
    virtual bool ReadStateBlocks(bool isUpdate);
    virtual void WriteStateBlocks();
    virtual void SetHeightAboveTerrain(float height);
    virtual Vector3 PredictPosition(float /*time*/) { return localPosition_; }
    virtual Vector3 GetPosition() { return localPosition_; }
    virtual int GetUnitState() { return 0; }
    virtual bool IsDead();
    virtual void OnObjectRemoved(CMapObject* /*object*/) {}
    virtual void NotifyHalf() {}
    virtual void OnParametersChanged() {}
    virtual float GetMoveSpeed() { return 0.0f; }
    virtual float GetRadius() { return 0.75f; }

    // Effects.
    bool HasEffect(int code) const;
    float GetStrongestEffect(int code) const;
    void ClearEffects();
    const std::vector<EffectRecord>& GetEffects() const { return effects_; }
    std::vector<EffectRecord>& GetEffects() { return effects_; }
    bool IsStunned() const { return (flags_ & kMapObjectStunnedLook) != 0; }

    void SetScriptName(const std::string& name) { scriptName_ = name; }
    const std::string& GetScriptName() const { return scriptName_; }
    void ApplyLightSwitch(float value);
    void ClearArmourBonuses();
    void SetMapHalf(CMapObjectSpecific* half);
    CMapObjectSpecific* GetMapHalf() const { return mapHalf_; }
    // The map half when it is the server's.
    CMapObjectServer* GetServerHalf() const;
    int LeaveGrid();
    // The AI map tile the sector grid stored when the object entered it;
    // -1, -1 while the object is not in the grid. Written only by the grid.
    std::int32_t GetGridTileX() const { return footprintX_; }
    std::int32_t GetGridTileY() const { return footprintY_; }
    void SetGridTile(std::int32_t x, std::int32_t y) {
        footprintX_ = x;
        footprintY_ = y;
    }

    // Replication.
    void MarkChanged(int block);
    void ResetStateBaseline();
    void PrepareStateUpdate();
    // False when a block read does not consume its baseline exactly, a
    // block carries a value the world cannot take, or the stream is cut short.
    bool ReadState(bool isUpdate, CMemoryStream& stream);
    CDeltaStateSet& GetStateSet() { return stateSet_; }
    // Items 1 to 8 of the create message, then (after an update pass when
    // the state changed) the aligned creation stream.
    void WriteCreateMessage(CMemoryStream& stream);
    // The update message: key, then the aligned update stream.
    void WriteUpdateMessage(CMemoryStream& stream);
    // Reads items 1 to 8; false when they are cut short.
    static bool ReadCreateHeader(CStream& stream, MapObjectCreateHeader& header);

    // The saved form. False (object unchanged) when the data is cut short or a
    // count exceeds what the stream could hold.
    bool LoadState(CStream& stream);

    const PackedParameters& GetPackedParameters() const { return packed_; }
    void SetPackedParameters(const PackedParameters& packed) { packed_ = packed; }
    const float* GetBaseMorph() const { return baseMorph_; }
    void SetBaseMorph(float c0, float c1, float c2) {
        baseMorph_[0] = c0;
        baseMorph_[1] = c1;
        baseMorph_[2] = c2;
    }
    std::int32_t GetLastChangeTick() const { return lastChangeTick_; }
    std::int32_t GetActivityCounter() const { return activityCounter_; }
    void SetActivityCounter(std::int32_t v) { activityCounter_ = v; }
    float GetSavedValue() const { return savedValue_; }
    void SetSavedValue(float v) { savedValue_ = v; }

protected:
    CMapObjectSpecific* mapHalf_ = nullptr;
    // The half as a server half (when it is one and has the server half's
    // class code), found once when the half is set.
    CMapObjectServer* serverHalf_ = nullptr;
    std::int32_t activityCounter_ = 5;
    float savedValue_ = 1.0f;
    PackedParameters packed_{};
    std::vector<EffectRecord> effects_;
    std::string scriptName_;
    float baseMorph_[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t footprintX_ = -1;
    std::int32_t footprintY_ = -1;
    std::int32_t lastChangeTick_ = -1;
    CDeltaStateSet stateSet_;
};
