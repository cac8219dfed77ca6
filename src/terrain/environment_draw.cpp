/*
 * Helpers for drawing over the terrain: binding a texture that may still be loading, switching to
 * alpha blending for the length of a scope, and projecting a rectangle onto the ground.
 * CTerrainGroundProjection drives its builder_ through one whole mesh per call, with the terrain
 * supplying the triangles.
 */
#include "terrain/environment_draw.h"

#include <algorithm>

#include "platform/device_3d.h"
#include "render/texture.h"
#include "render/visualizator.h"
#include "terrain/terrain.h"

using platform::RenderState;

// Returns 1 once the texture is set; on 0 the stage keeps what it had. The load is finished first,
// so that the texture and its surface can be asked for.
int BindTextureReference(CVisualizator& device, int stage, TextureReference& reference) {
    if (!reference.texture)
        return 0;
    FinishTextureLoad(reference);
    CTexture* texture = reference.texture->GetTexture();
    if (!texture || !texture->GetSurface())
        return 0;
    device.SetTexture(stage, texture);
    return 1;
}

namespace {

// saved_ is matched to this list by position, and a state the constructor changes must be listed
// here to be restored.
constexpr RenderState kSavedStates[6] = {RenderState::AlphaBlend, RenderState::SourceBlend,
                                         RenderState::DestBlend,  RenderState::AlphaTest,
                                         RenderState::ZWrite,     RenderState::CullMode};

} // namespace

// Without bothSides the cull mode stays as the caller had it. A null device makes both constructor
// and destructor do nothing.
CBlendedDrawState::CBlendedDrawState(platform::Device3D* device, bool depthWrites, bool bothSides)
    : device_(device) {
    if (!device_)
        return;
    for (int i = 0; i < 6; ++i)
        device_->GetRenderState(kSavedStates[i], &saved_[i]);
    device_->SetRenderState(RenderState::AlphaBlend, 1);
    device_->SetRenderState(RenderState::SourceBlend, platform::rs::kBlendSrcAlpha);
    device_->SetRenderState(RenderState::DestBlend, platform::rs::kBlendInvSrcAlpha);
    device_->SetRenderState(RenderState::AlphaTest, 0);
    device_->SetRenderState(RenderState::ZWrite, depthWrites ? 1 : 0);
    if (bothSides)
        device_->SetRenderState(RenderState::CullMode, platform::rs::kCullNone);
}

// Nested objects are destroyed innermost first, so each gives back the states it found.
CBlendedDrawState::~CBlendedDrawState() {
    if (!device_)
        return;
    for (int i = 0; i < 6; ++i)
        device_->SetRenderState(kSavedStates[i], saved_[i]);
}

float CTerrainGroundProjection::GetGroundHeight(float x, float y) {
    if (!terrain_.IsLoaded())
        return 0.0f;
    // Points off the map take the height at its nearest edge.
    x = std::clamp(x, 0.0f, terrain_.GetMapWidth());
    y = std::clamp(y, 0.0f, terrain_.GetMapHeight());
    return terrain_.GetHeight(x, y, 0);
}

void CTerrainGroundProjection::ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle,
                                                 const Vector3& direction, const Vector3& origin,
                                                 float depth) {
    builder_.Begin(mesh, rectangle, direction, origin, depth);
    // Corners 0 and 2 across from each other with corner 1 between: the
    // terrain takes the fourth as 0 + 2 - 1, which is corner 3.
    const Vector3 c0{rectangle.x[0], rectangle.y[0], rectangle.z[0]};
    const Vector3 c1{rectangle.x[1], rectangle.y[1], rectangle.z[1]};
    const Vector3 c2{rectangle.x[2], rectangle.y[2], rectangle.z[2]};
    // For corners 0, 1, 2 at (0, 4), (4, 4), (4, 0) the fourth is (0, 0). The call must stay
    // between Begin and End, as the builder takes triangles only then.
    terrain_.ProjectOntoTerrain(builder_, c0, c2, c1);
    builder_.End();
}
