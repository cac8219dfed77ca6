// What the environment's draws share: binding a counted texture reference to
// a stage of the render device, the blended state the ground marks, the fog
// and the weather draw in, and the client world's ground projection over the
// terrain alone.
#pragma once

#include <cstdint>

#include "render/draw_helpers.h"
#include "terrain/decal_builder.h"
#include "terrain/terrain_prints.h"

class CTerrain;
class CVisualizator;
namespace platform {
class Device3D;
}

// Loads the referenced texture when needed and binds it to the stage. 0 when
// the reference holds no texture of the device (nothing is bound then).
int BindTextureReference(CVisualizator& device, int stage, TextureReference& reference);

// Alpha blending over what is drawn (source alpha, inverse source alpha),
// alpha testing off, depth writes as asked and, for particles that face the
// camera whichever way they are wound, culling off, for one scope; the
// states met are put back at its end. A device without a 3D device is left
// alone.
class CBlendedDrawState {
public:
    CBlendedDrawState(platform::Device3D* device, bool depthWrites, bool bothSides = false);
    ~CBlendedDrawState();
    CBlendedDrawState(const CBlendedDrawState&) = delete;
    CBlendedDrawState& operator=(const CBlendedDrawState&) = delete;

private:
    platform::Device3D* device_;
    std::uint32_t saved_[6] = {};
};

// The ground projection the client world installs until bridges come: the
// ground height of the terrain clamped into the map, and projection onto the
// terrain's triangles only.
class CTerrainGroundProjection : public IGroundProjection {
public:
    explicit CTerrainGroundProjection(CTerrain& terrain) : terrain_(terrain) {}

    float GetGroundHeight(float x, float y) override;
    void ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                           const Vector3& origin, float depth) override;

private:
    CTerrain& terrain_;
    DecalBuilder builder_;
};
