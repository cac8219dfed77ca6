// What the objects' 3D halves draw with in the client world: the render
// device, the texture, material and light managers, the terrain's edge fade,
// the view test, and shadow footprints laid onto the ground and bridges.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/base_manager.h"
#include "models/figure.h"
#include "models/figure_manager.h"
#include "models/model_set.h"
#include "render/d3d_visualizator.h"
#include "render/figure_flags.h"
#include "render/light.h"
#include "render/texture.h"
#include "terrain/decal_builder.h"
#include "terrain/environment_draw.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_client.h"

namespace {

// A shadow footprint: the projected mesh with its bounds.
class CShadowMesh final : public IShadowMesh {
public:
    int GetTriangleCount() const override { return mesh_.indices.GetSize() / 3; }
    // Meaningful only after MeasureBounds has run on the finished mesh; before that the radius is
    // 0.
    void GetBounds(Vector3& centre, float& radius) const override {
        centre = centre_;
        radius = radius_;
    }
    void Draw(CVisualizator& device, CTexture* texture, std::uint32_t colour, std::uint8_t fade,
              float depthFactor) override {
        auto* d3dDevice = dynamic_cast<CD3DVisualizator*>(&device);
        CDXDirect3DDevice* d3d = d3dDevice ? d3dDevice->GetDirect3DDevice() : nullptr;
        // Positions are stored in blocks of four vertices, so this counts blocks, not vertices. A
        // mesh with no blocks or no indices returns before any device state is touched.
        const int groups = mesh_.positions.GetSize();
        if (!d3d || groups == 0 || mesh_.indices.GetSize() == 0)
            return;
        CBlendedDrawState state(d3d->GetDevice3D(), false);
        device.SetTexture(0, texture);
        d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
        ProjectedMeshParams params;
        params.positions = mesh_.positions.GetBlocks();
        params.texCoords = mesh_.uvs.GetData();
        params.blockCount = std::uint32_t(groups);
        params.indices = mesh_.indices.GetData();
        params.indexCount = std::uint32_t(mesh_.indices.GetSize());
        params.diffuse = colour;
        // The fade travels in the top byte of the specular colour, with the other three bytes
        // zero: a fade of 128 gives 0x80000000. The cast comes first so that the shift works on 32
        // unsigned bits.
        params.specular = std::uint32_t(fade) << 24;
        params.depthScale = depthFactor;
        d3d->DrawProjectedMesh(params);
        // Unbinds the footprint's texture so that stage 0 does not keep pointing at it after the
        // draw.
        device.SetTexture(0, nullptr);
    }

    // The sphere around every vertex the mesh uses.
    void MeasureBounds() {
        const PositionBlock* blocks = mesh_.positions.GetBlocks();
        const int lanes = mesh_.positions.GetSize() * 4;
        // The limits start inverted, so the first vertex replaces both of them. Coordinates must
        // stay within 1e30 in size for this to hold.
        Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (int i = 0; i < lanes; ++i) {
            // Vertex i sits in block i / 4 at slot i % 4, so vertex 6 is slot 2 of block 1.
            const PositionBlock& b = blocks[i / 4];
            lo.x = std::min(lo.x, b.x[i % 4]);
            lo.y = std::min(lo.y, b.y[i % 4]);
            lo.z = std::min(lo.z, b.z[i % 4]);
            hi.x = std::max(hi.x, b.x[i % 4]);
            hi.y = std::max(hi.y, b.y[i % 4]);
            hi.z = std::max(hi.z, b.z[i % 4]);
        }
        // The centre is the middle of the bounding box and the radius is half its diagonal, so the
        // sphere encloses the box but may be larger than the tightest one. Half sizes of 3, 4 and
        // 12 give a radius of 13.
        centre_ = Vector3{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
        const Vector3 half{hi.x - centre_.x, hi.y - centre_.y, hi.z - centre_.z};
        // With no vertices the inverted limits cancel to a centre of zero, but the half sizes
        // would be about -1e30, so the radius is set to 0 instead of being measured.
        radius_ = lanes > 0 ? VectorLength(half) : 0.0f;
    }

    CDecalMesh& Mesh() { return mesh_; }

private:
    CDecalMesh mesh_;
    Vector3 centre_;
    float radius_ = 0.0f;
};

class CObjectDrawWorld final : public IObjectDrawWorld {
public:
    explicit CObjectDrawWorld(CWorldClient& world) : world_(world) {}

    CVisualizator* GetDevice() override { return world_.GetGraphics().GetRenderDevice(); }
    CTextureManager* GetTextureManager() override { return world_.GetGraphics().GetTextureManager(); }
    CMaterialManager* GetMaterialManager() override { return world_.GetGraphics().GetMaterialManager(); }
    // Replaces the caller's list with the light manager's lights, then the device's own light. The
    // pointers are borrowed. Without a light manager the list stays empty, and the device's light
    // is not added either.
    void GetLights(std::vector<CLight*>& out) override {
        out.clear();
        CLightManager* lights = world_.GetGraphics().GetLightManager();
        if (!lights)
            return;
        CInstantIterator it;
        for (CBaseObject* object = it.First(lights); object; object = it.Next())
            if (auto* light = dynamic_cast<CLight*>(object))
                out.push_back(light);
        // The device's light may also be registered with the manager, so it is searched for first;
        // otherwise it could appear in the list twice.
        if (CVisualizator* device = GetDevice())
            if (CLight* sun = device->GetLight())
                if (std::find(out.begin(), out.end(), sun) == out.end())
                    out.push_back(sun);
    }
    std::uint8_t GetEdgeFade(float x, float y) override {
        CTerrain* terrain = world_.GetTerrain();
        // Without a loaded terrain there is no edge to fade towards, so the result is the highest
        // byte value.
        return terrain && terrain->IsLoaded() ? terrain->GetEdgeFade(x, y) : std::uint8_t(255);
    }
    // Hands the caller a new mesh to own, or null when the world has no ground projection. A
    // projection that adds nothing still returns a mesh, whose Draw then does nothing, so a
    // non-null result does not mean there is something to see.
    std::unique_ptr<IShadowMesh> ProjectShadow(const Vector3 corners[4], const Vector3& direction,
                                               const Vector3& origin, float radius, bool) override {
        IGroundProjection* ground = world_.GetGroundProjection();
        if (!ground)
            return nullptr;
        // The four corners fill exactly one position block, one corner per slot, with w set to 1
        // as for points.
        PositionBlock rectangle{};
        for (int i = 0; i < 4; ++i) {
            rectangle.x[i] = corners[i].x;
            rectangle.y[i] = corners[i].y;
            rectangle.z[i] = corners[i].z;
            rectangle.w[i] = 1.0f;
        }
        auto mesh = std::make_unique<CShadowMesh>();
        ground->ProjectOntoGround(mesh->Mesh(), rectangle, direction, origin, radius);
        // The bounds are not kept up to date by the mesh, so they must be measured after the
        // projection has filled it.
        mesh->MeasureBounds();
        return mesh;
    }
    bool IsSphereInView(const Vector3& centre, float radius) override {
        CVisualizator* device = GetDevice();
        CDXTransformLibrary* library = device ? device->GetTransformLibrary() : nullptr;
        // Without a device or its transform library nothing can be tested, and the sphere counts
        // as visible so that objects are not dropped by mistake.
        if (!library)
            return true;
        BoundsRecord b{};
        b.flags = kBoundsCube;
        b.centre[0] = centre.x;
        b.centre[1] = centre.y;
        b.centre[2] = centre.z;
        b.radius = radius;
        // Only a result of fully outside hides the sphere; one that crosses the edge of the view
        // still counts as in view.
        return library->TestBounds(b) != kClipOutside;
    }

private:
    CWorldClient& world_;
};

} // namespace

// Created on the first call and owned by this world, so callers must not delete the pointer. The
// object keeps a reference back to the world.
IObjectDrawWorld* CWorldClient::GetObjectDrawWorld() {
    if (!objectDraw_)
        objectDraw_ = std::make_unique<CObjectDrawWorld>(*this);
    return objectDraw_.get();
}

// A light the terrain does not hold is left alone, as is every light while there is no terrain.
void CWorldClient::MoveTerrainLight(CLight& light, const Vector3& move) {
    if (terrain_ && terrain_->HoldsLight(&light))
        terrain_->MoveLight(&light, move);
}

namespace {

// The humanoid kind whose hair part follows its prototype.
constexpr std::int32_t kHumanoidKind = 50;
// The weapon class of bows.
constexpr std::int32_t kBowClass = 5;

} // namespace

const UnitPrototype* CWorldClient::FindUnitPrototype(std::int32_t index) const {
    auto* source = dynamic_cast<CUnitPrototypeSource*>(prototypes_);
    // Negative indices must be refused before the cast to size_t, which would turn -1 into a huge
    // index.
    if (!source || index < 0)
        return nullptr;
    return source->GetDatabase().GetPrototype(static_cast<std::size_t>(index));
}

// Works on a copy, so the header keeps its own list. Only kind 50 with one of the two human models
// is changed, and there only the first entry that is exactly "hr".
std::vector<std::string> CWorldClient::CopyPartNames(const MapObjectCreateHeader& header) const {
    std::vector<std::string> parts = header.partNames;
    if (header.kind != kHumanoidKind || (header.modelName != "unhuma" && header.modelName != "unhufe"))
        return parts;
    // Humans wear the hair of their prototype; a prototype this client does
    // not know shows none.
    const auto hair = std::find(parts.begin(), parts.end(), "hr");
    if (hair == parts.end())
        return parts;
    const UnitPrototype* prototype = FindUnitPrototype(header.prototype);
    if (!prototype || prototype->hairNumber == -1) {
        parts.erase(hair);
        return parts;
    }
    char name[32];
    // The number is padded to two digits, so 3 gives "hr.03" and 12 gives "hr.12". The new name
    // takes the old entry's place, which keeps the order of the parts.
    std::snprintf(name, sizeof name, "hr.%.2d", static_cast<int>(prototype->hairNumber));
    *hair = name;
    return parts;
}

// Builds in a fixed order: check the model set, create the parts, drop unwanted ones, load
// geometry, measure, then tell the halves. Each early return comes before the object is changed.
void CWorldClient::BuildObjectFigure(CMapObject& object, const MapObjectCreateHeader& header) {
    if (header.modelName.empty())
        return;
    CFigureManager* figures = graphics_.GetFigureManager();
    if (!figures)
        return;
    // A model the packs do not hold (or whose skeleton they lack, for an
    // animated object) leaves the object without a figure.
    CModelSet* held = figures->LoadModelSet(header.modelName);
    if (!held || (object.GetAnimationSystem() && !held->HasEntry(header.modelName)))
        return;
    const bool unit = object.GetClassCode() == kClassCodeUnit;
    auto* half = dynamic_cast<CObject3DClientSpecific*>(object.GetHalf());
    if (half)
        half->SetTextureSets(header.primaryTextureSet, header.secondaryTextureSet);
    object.CreateFigure(header.modelName, CopyPartNames(header), false);
    // The golem's figure holds every weapon it could carry; it shows only
    // the bow's or the sling's.
    if (header.modelName == "unmogo") {
        const UnitPrototype* prototype = FindUnitPrototype(header.prototype);
        // Weapon class 5 removes "rh3.pike00" and keeps "sling". Any other class, or an unknown
        // prototype, removes "sling" and keeps "rh3.pike00".
        const bool bow = prototype && prototype->weaponClass == kBowClass;
        for (const char* part : {"rh3.axeth00", "rh3.sword00", bow ? "rh3.pike00" : "sling"})
            object.RemovePartByName(part);
    }
    // The parts get their geometry from the model set; a part the set does
    // not hold stays empty.
    CModelSet* set = object.GetModelSet();
    const float* morph = object.GetMorphCoefficients();
    // Parts already flagged as loaded are skipped, so their geometry is not loaded a second time.
    // The same three morph coefficients go to every part loaded here.
    for (CFigure* part : object.GetParts())
        if (part && set && !(part->GetFlags() & kFigureLoaded) && set->HasEntry(part->GetName()))
            figures->LoadFigure(part, set, morph[0], morph[1], morph[2]);
    // Comes after the loading loop so that the bounds can take the parts' new geometry into
    // account.
    object.ComputeBounds();
    // A unit's figure moves and changes with its equipment; the others are
    // lit once.
    if (!unit) {
        // The flag is added to those already set, so the loaded flag and others survive.
        for (CFigure* part : object.GetParts())
            if (part)
                part->SetFlags(part->GetFlags() | kFigureStatic);
        object.SetFlags(object.GetFlags() | kObjectStaticFigure);
    }
    // The general half is told first and the unit's own half after it, both once parts, geometry
    // and bounds are in place.
    if (half)
        half->OnFigureComplete();
    if (auto* copy = unit ? dynamic_cast<CUnit*>(&object) : nullptr)
        if (CUnitSpecific* unitHalf = copy->GetHalf())
            unitHalf->OnFigureCompleted();
    // An animated object plays the animation named like its model from its
    // first frame.
    if (object.GetAnimationSystem()) {
        object.PlayAnimation(header.modelName.c_str());
        object.RestartAnimation();
    }
}
