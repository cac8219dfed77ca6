// The figure-carrying core of every world object. The client world builds
// real figure parts that draw; the server world keeps only the part names and
// part records (bounds) of the same model. A 3D half (kind 70) does the
// side-specific work. The object also answers the questions asked of its
// model's animation database.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/positioned_object.h"
#include "models/animation_system.h"
#include "render/geometry_types.h"
#include "services/interface_host.h"

class AnimationRecord;
class CAnimationDatabase;
class CCarriedEmitter;
class CFigure;
class CFigureManager;
class CModelSet;
class CObject3D;

// The 56-byte part record: flags, box centre, radius, box minimum and
// maximum, and the part's rest position in the object.
using PartRecord = BoundsRecord;

inline constexpr std::uint32_t kPartPlaced = 0x4;
inline constexpr std::uint32_t kPartCrown = 0x10 | 0x80;
inline constexpr std::uint32_t kPartBase = 0x400;
inline constexpr std::uint32_t kPartEmpty = 0x800;
// Parts named FENCE hinder walkers a little and let the eye through
// (footprint kind 1 in bits 3-5, sight class 1 in bits 6-9).
inline constexpr std::uint32_t kPartFence = 0x8 | 0x40;

// Fields of an animation record read by world objects and units.
// The value handed to unit orders that play the record (offset 16).
std::int32_t AnimationOrderValue(const AnimationRecord& record);
// Bit 4 needs a weapon, bit 5 armour; bits 22-24 a death direction (offset 24).
std::uint32_t AnimationRequirement(const AnimationRecord& record);
// Percent used by the random choice (offset 28).
std::uint32_t AnimationChance(const AnimationRecord& record);

// Flags word bits of world objects.
// Bit 5: some part drawn in the object's last frame was pickable; the client
// half's drawing keeps it and picking asks it, so it means nothing else.
inline constexpr std::int32_t kObjectPickable = 0x20;
inline constexpr std::int32_t kObjectFigureComplete = 0x80;
inline constexpr std::int32_t kObjectStaticFigure = 0x200;
inline constexpr std::int32_t kObjectLightingSettled = 0x400;
inline constexpr std::int32_t kObjectSecondFigureKind = 0x1000;

// Bounds flags.
inline constexpr std::uint32_t kBoundsValid = 0x1;
inline constexpr std::uint32_t kBoundsBoxValid = 0x2;

inline constexpr int kClassCodeUnit = 80;
inline constexpr int kClassCodeBuilding = 84;
inline constexpr int kKindUnit = 50;

// Parts parked farther than this from the origin do not widen the box.
inline constexpr float kParkedDistanceSquared = 1e9f;

// The 3D half (kind 70) of a world object.
class CObject3DSpecific : public CBaseObject {
public:
    static constexpr int kHalfKind = 70;

    CObject3D* GetObject() const { return object_; }
    void SetObject(CObject3D* object) { object_ = object; }

    virtual int OnPartAdded(CFigure* part) = 0;
    virtual int RemovePartByName(const char* name) = 0;
    virtual int OnPartRemoved(CFigure* part) = 0;
    virtual CFigure* FindPart(const char* name) = 0;
    virtual CFigure* FindPartByType(int type) = 0;
    virtual void GetScale(float& x, float& y, float& z) {
        x = 1.0f;
        y = 1.0f;
        z = 1.0f;
    }
    virtual int Draw(int /*pass*/, ScreenRect* /*rect*/) { return 0; }
    virtual int DrawShadow(int /*pass*/) { return 0; }
    virtual void OnFigureComplete() {}
    virtual int HitTestPoint(const Vector3& /*point*/) { return 0; }
    virtual int HitTestRectParts(const ScreenRect& /*rect*/) { return 0; }
    virtual int HitTestPointParts(const Vector3& /*point*/) { return 0; }
    virtual void PushColours(bool /*push*/) {}

    // What the client world's draw lists ask of a half. Keys group objects
    // that share a texture or a figure; kNoDrawKey is no texture.
    static constexpr std::int64_t kNoDrawKey = INT64_MIN;
    virtual std::int64_t GetDrawTextureKey() const { return kNoDrawKey; }
    virtual std::int64_t GetDrawFigureKey() const { return 0; }
    // The clock reading (milliseconds) of the half's last relighting.
    virtual std::uint32_t GetRelightStamp() const { return 0; }
    // The shadow reaches the view (shadows on for the class, and the shadow
    // flagged visible or its bounds not outside the frustum).
    virtual bool CastsShadowIntoView() { return false; }
    // The look of a selected or hovered object: the figure's highlight and
    // the selection mark, each on or off.
    virtual void SetHighlight(bool /*on*/) {}
    virtual void SetSelectionMark(bool /*on*/) {}
    // The selection mark and highlight of a selected object, switched off.
    virtual void ClearSelectionLook() {
        SetSelectionMark(false);
        SetHighlight(false);
    }

protected:
    CObject3D* object_ = nullptr;
};

class CObject3D : public CPositionedObject, public CAnimationOwner {
public:
    CObject3D() = default;
    ~CObject3D() override;

    int Init() override;
    void Done() override;
    void Detach() override { DetachParticles(); }
    int Segment() override { return 0; }

    virtual bool IsAnimationSuitable(const AnimationRecord& /*record*/) { return true; }
    // Only a half of kind 70 is taken.
    virtual void AttachHalf(CBaseObject* half);
    virtual void CopyFrom(const CObject3D& other);
    virtual bool IsInvisible() const { return false; }
    virtual int Draw(int pass);
    virtual int DrawWithRect(int pass);
    virtual int DrawShadow(int pass);
    virtual int CompleteFigure();

    // Figure building (client world).
    int CreateFigure(const std::string& modelName, const std::vector<std::string>& partNames, bool complete);
    int LoadFigures(const std::string& modelName, const std::vector<std::string>& partNames);
    CFigure* LoadFigure(const std::string& partName, CModelSet* modelSet);
    // Part names and records with the bounds (server world).
    void LoadFigureParts(const std::string& modelName);
    void SetMorphCoefficients(float c0, float c1, float c2);

    // Parts.
    int AddPart(CFigure* part);
    // A part created but not yet given its geometry.
    void AddDeferredPart(CFigure* part);
    int RemovePart(CFigure* part);
    int RemovePartByName(const char* name);
    CFigure* FindPart(const char* name) const;
    CFigure* FindPartByPrefix(const char* text) const;
    CFigure* FindPartByType(int type) const;
    void CollectPartsByPrefix(const char* text, std::vector<CFigure*>& out) const;
    int SetPartFlags(std::int32_t mask);
    int ClearPartFlags(std::int32_t mask);
    void SetPartsColour(std::uint32_t colour);
    void SetPartsSecondColour(std::uint32_t colour);
    int FindBodyPartIndex(const char* name) const;
    static void SetEmptyFlag(PartRecord& record, bool on);
    // The BASE, CROWN and EMPTY name tests (letter case ignored).
    static std::uint32_t PartFlagsForName(const std::string& name);

    // Bounds and placement.
    void ComputeBounds();
    // Sets the box directly (objects without parts, tools and tests).
    void SetBounds(const Vector3& minimum, const Vector3& maximum) { StoreBox(minimum, maximum); }
    void ComputeWorldBounds();
    Vector3 GetNodeWorldPosition(const CAnimationNode& node) const;

    // Animation.
    void SetAnimationSystem(CAnimationSystem2* system);
    CAnimationSystem2* GetAnimationSystem() const { return animation_; }
    void SetHalf(CObject3DSpecific* half);
    CObject3DSpecific* GetHalf() const { return half_; }
    void SetAnimation(const char* name);
    int PlayAnimation(const char* name);
    void RestartAnimation();
    int AttachToAnimation(CFigure* part);

    // Animation database.
    const CAnimationDatabase* GetAnimationDatabase();
    float GetSizeFactor(float morph) override;
    const AnimationRecord* GetAnimationRecord(int index);
    const AnimationRecord* FindAnimationRecordOfKind(int kind);
    const AnimationRecord* ChooseAnimation(std::uint32_t request);
    const AnimationRecord* ChooseAnimationOfGroup(std::uint32_t request);

    // Particles.
    void AddParticle(CCarriedEmitter* emitter);
    void RemoveParticle(CCarriedEmitter* emitter);
    void DetachParticles();
    const std::vector<CCarriedEmitter*>& GetParticles() const { return particles_; }

    // CAnimationOwner.
    std::string GetModelName() const override { return modelName_; }
    void GetBuildCoefficients(float& a, float& b, float& c) const override {
        a = morph_[0];
        b = morph_[1];
        c = morph_[2];
    }
    Vector3 GetRootOffset() const override { return rootOffset_; }

    const std::string& GetModel() const { return modelName_; }
    void SetModelName(const std::string& name) { modelName_ = name; }
    const float* GetMorphCoefficients() const { return morph_; }
    void SetRootOffset(const Vector3& offset) { rootOffset_ = offset; }
    const std::vector<CFigure*>& GetParts() const { return parts_; }
    const std::vector<CFigure*>& GetDeferredParts() const { return deferred_; }
    const std::vector<std::string>& GetPartNames() const { return partNames_; }
    const std::vector<PartRecord>& GetPartRecords() const { return partRecords_; }
    std::uint32_t GetBoundsFlags() const { return boundsFlags_; }
    const Vector3& GetBoundsCentre() const { return boundsCentre_; }
    float GetBoundsRadius() const { return boundsRadius_; }
    const Vector3& GetNegativeExtents() const { return negativeExtents_; }
    const Vector3& GetPositiveExtents() const { return positiveExtents_; }
    const ScreenRect& GetScreenRect() const { return screenRect_; }
    void SetScreenRect(const ScreenRect& rect) { screenRect_ = rect; }
    CModelSet* GetModelSet() const { return modelSet_; }

protected:
    CFigureManager* FindFigureManager() const;
    // Stores the box as centre, extents and radius and marks it valid.
    void StoreBox(const Vector3& minimum, const Vector3& maximum);
    // Appends, counts, owns, attaches and announces a part not yet held.
    void TakePart(CFigure* part);

    CObject3DSpecific* half_ = nullptr;
    CAnimationSystem2* animation_ = nullptr;
    const CAnimationDatabase* database_ = nullptr;
    std::string modelName_;
    std::vector<CCarriedEmitter*> particles_;
    float morph_[3] = {0.0f, 0.0f, 0.0f};
    std::vector<CFigure*> parts_;
    std::vector<CFigure*> deferred_;
    // Borrowed from the figure manager's cache.
    CModelSet* modelSet_ = nullptr;
    Vector3 rootOffset_;
    ScreenRect screenRect_;
    std::vector<std::string> partNames_;
    std::uint32_t boundsFlags_ = 0;
    Vector3 boundsCentre_;
    float boundsRadius_ = 0.0f;
    Vector3 negativeExtents_;
    Vector3 positiveExtents_;
    std::vector<PartRecord> partRecords_;
};
