// The client's 3D half (kind 70) of every figure-carrying object: draws the
// figure parts grouped by texture set and material with the lights that
// reach the object, keeps the screen rectangle for picking, renders a soft
// shadow of the figure into a 64 x 64 texture laid onto the ground, keeps a
// unit's wounds texture over its skin and changes the materials' colours for
// visual effects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapobjects/object3d.h"
#include "render/material.h"

class CFigure;
class CLight;
class CMaterial;
class CMaterialManager;
class CTexture;
class CTextureManager;
class CVisualizator;

// A shadow footprint laid onto the ground (and bridges) by the client world.
class IShadowMesh {
public:
    virtual ~IShadowMesh() = default;
    virtual int GetTriangleCount() const = 0;
    // The mesh's bounding sphere in world space.
    virtual void GetBounds(Vector3& centre, float& radius) const = 0;
    // Draws the mesh with the texture, the diffuse colour (ARGB), the edge
    // fade in the second colour's top byte, and the depth factor.
    virtual void Draw(CVisualizator& device, CTexture* texture, std::uint32_t colour, std::uint8_t fade,
                      float depthFactor) = 0;
};

// What the 3D halves draw with; the client world implements it.
class IObjectDrawWorld {
public:
    virtual ~IObjectDrawWorld() = default;
    virtual CVisualizator* GetDevice() = 0;
    virtual CTextureManager* GetTextureManager() = 0;
    virtual CMaterialManager* GetMaterialManager() = 0;
    // Every light of the world, on or off.
    virtual void GetLights(std::vector<CLight*>& out) = 0;
    // The terrain's edge fade at the point, 255 away from the map's edge.
    virtual std::uint8_t GetEdgeFade(float x, float y) = 0;
    // Projects the footprint along the direction onto the ground and
    // bridges; none when nothing is hit. Corner 3 is where the image's first
    // pixel lies, corner 2 the end of its first row, corner 0 the start of
    // its last row.
    virtual std::unique_ptr<IShadowMesh> ProjectShadow(const Vector3 corners[4], const Vector3& direction,
                                                       const Vector3& origin, float radius,
                                                       bool noBasePart) = 0;
    // Whether the sphere is not wholly outside the view.
    virtual bool IsSphereInView(const Vector3& centre, float radius) = 0;
};

class CObject3DClientSpecific : public CObject3DSpecific {
public:
    static constexpr int kClassCode = 55;
    static constexpr int kShadowSide = 64;
    // Half flags.
    static constexpr std::int32_t kShadowStale = 0x8;
    static constexpr std::int32_t kShadowAlwaysVisible = 0x20;
    // A texture-set flag: the set's transparency shapes the shadow (foliage).
    static constexpr std::int32_t kTextureShadowAlpha = 0x2000;

    struct MaterialEntry {
        std::uint32_t key = 0;
        CMaterial* material = nullptr; // counted
        std::vector<CFigure*> parts;   // counted
        std::vector<MaterialDescription> colourStack;
    };
    struct Slot {
        std::uint32_t kind = 0;
        CTexture* set = nullptr; // counted
        std::vector<MaterialEntry> entries;
    };
    struct KindedSet {
        std::uint32_t kind = 0;
        CTexture* set = nullptr; // counted
    };

    ~CObject3DClientSpecific() override;
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CObject3DClientSpecific"; }
    int GetClassCode() const override { return kClassCode; }

    int OnPartAdded(CFigure* part) override;
    int RemovePartByName(const char* name) override;
    int OnPartRemoved(CFigure* part) override;
    CFigure* FindPart(const char* name) override;
    CFigure* FindPartByType(int type) override;
    void GetScale(float& x, float& y, float& z) override;
    int Draw(int pass, ScreenRect* rect) override;
    int DrawShadow(int pass) override;
    void OnFigureComplete() override;
    int HitTestPoint(const Vector3& point) override;
    int HitTestRectParts(const ScreenRect& rect) override;
    int HitTestPointParts(const Vector3& point) override;
    void PushColours(bool push) override;
    std::int64_t GetDrawTextureKey() const override;
    std::int64_t GetDrawFigureKey() const override;
    std::uint32_t GetRelightStamp() const override { return settledTime_; }
    bool CastsShadowIntoView() override { return IsShadowVisible(); }
    void SetHighlight(bool on) override { highlighted_ = on; }
    void SetSelectionMark(bool on) override { selectionMark_ = on; }
    bool IsHighlighted() const { return highlighted_; }
    bool HasSelectionMark() const { return selectionMark_; }

    CTexture* GetTextureSet(std::uint32_t kind);
    CMaterial* GetMaterialEntry(std::uint32_t kind, std::uint32_t key);
    void ReplaceTextureSet(CTexture* set);
    int SetTextureSets(const std::string& primary, const std::string& secondary);
    void ApplyMaterials();
    void PulseAlpha(float step);
    void PulseGlow(float step);
    void ResetAlpha();
    void ResetGlow();
    int SetWoundsTexture(const std::string& name);
    void ReleaseWoundsTexture();
    bool ShadowEnabled() const;
    bool IsShadowVisible();
    void ClearShadow();
    // Renders the figure's outline seen from the lights into the 64 x 64
    // image, copies it into the shadow texture when there is one, and lays
    // the footprint onto the ground. False (no shadow) when nothing casts one.
    bool RenderShadow(IObjectDrawWorld& world);
    void SetScale(const Vector3& scale) { scale_ = scale; }
    // The figure nodes' opacity, 1 opaque: a unit's fade-in sets it. The
    // parts are drawn with their materials' alpha times it. A value that is
    // no number counts as opaque; others are held to 0..1.
    void SetNodeOpacity(float opacity);
    float GetNodeOpacity() const { return nodeOpacity_; }
    // The colour the ground shadow is drawn with: white at alpha 128, for a
    // unit 128 times its opacity, rounded.
    std::uint32_t ShadowColour() const;
    // The 8-bit transparency of a texture set whose flag asks for it, as the
    // shadow's rasteriser reads it; empty when the set has no pixels to read.
    static std::vector<std::uint8_t> ShadowAlphaMap(CTexture& set, int& width, int& height);

    // Kinds 1..16 other than 2, 5, 10 and 12 use the primary slot.
    static bool IsPrimaryKind(std::uint32_t kind);
    // The summed direction of the lights, normalised, never lower than 20
    // degrees above the horizon; straight down when no light contributes.
    static Vector3 ShadowDirection(const std::vector<CLight*>& lights, const Vector3& at);
    // The value the pulse gives at a clock reading (0.2 .. 0.7 and back).
    static float PulseValue(float clock);
    // The mapping of a shadow-plane box onto pixels 0..63; false (nothing to
    // map) for an empty or flat box.
    static bool ShadowMapping(const float box[4], PixelMapping& out);

    const Slot* GetPrimarySlot() const { return primary_.get(); }
    const Slot* GetSecondarySlot() const { return secondary_.get(); }
    const std::vector<KindedSet>& GetTextureSets() const { return textureSets_; }
    const std::vector<CMaterial*>& GetMaterials() const { return materials_; }
    CTexture* GetShadowTexture() const { return shadowTexture_; }
    const IShadowMesh* GetShadowMesh() const { return shadowMesh_.get(); }
    const float* GetShadowBox() const { return shadowBox_; }
    std::int32_t GetHalfFlags() const { return halfFlags_; }
    void SetHalfFlags(std::int32_t flags) { halfFlags_ = flags; }
    CTexture* GetWoundsTexture() const { return woundsTexture_; }
    // The wounds texture is layered over the primary set in the draw.
    bool HasWoundsLayers() const { return woundsLayered_; }
    const std::string& GetPrimaryName() const { return primaryName_; }
    const std::string& GetSecondaryName() const { return secondaryName_; }
    // The last 64 x 64 shadow image (4-4-4-4 pixels), kept for the copy.
    const std::vector<std::uint16_t>& GetShadowImage() const { return shadowImage_; }
    // The lines this half put on the log (each problem once).
    const std::vector<std::string>& GetReported() const { return reported_; }

private:
    IObjectDrawWorld* FindDrawWorld() const;
    void FreeSlot(std::unique_ptr<Slot>& slot);
    void ReleaseAll();
    // Puts a problem on the log once for this object.
    void Report(const std::string& text);

    std::unique_ptr<Slot> primary_;
    std::unique_ptr<Slot> secondary_;
    std::vector<KindedSet> textureSets_;
    std::vector<CMaterial*> materials_; // counted
    int materialCursor_ = -1;
    std::unique_ptr<IShadowMesh> shadowMesh_;
    CTexture* shadowTexture_ = nullptr; // counted
    float shadowBox_[4] = {0, 0, 0, 0};
    Vector3 shadowCentre_;
    float shadowRadius_ = 0.0f;
    CTexture* woundsTexture_ = nullptr; // counted
    bool woundsLayered_ = false;
    std::string primaryName_ = "none";
    std::string secondaryName_ = "none";
    std::uint32_t settledTime_ = 0;
    Vector3 scale_{1.0f, 1.0f, 1.0f};
    std::int32_t halfFlags_ = 0;
    float nodeOpacity_ = 1.0f;
    bool highlighted_ = false;
    bool selectionMark_ = false;
    float pulseClock_ = 0.0f;
    ScreenRect rect_{};
    std::vector<std::uint16_t> shadowImage_;
    std::vector<std::string> reported_;
};

// The client 3D half's maker for the client-half factory (kind 70).
CBaseObject* MakeClientObjectHalf();
