/*
 * Finds the ground point under a screen position and lays decal rectangles onto the ground.
 * Picking turns the screen point into a line described by its height, then searches for the height
 * at which line and ground agree. Projection feeds terrain triangles and the meshes of objects
 * with bridge surfaces to a decal builder, between its Begin and End. The builder and the vertex
 * buffer are members reused from call to call, so one projection has to finish before the next
 * starts.
 */
#include "world/world_client_ground.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "models/figure.h"
#include "render/d3d_visualizator.h"
#include "world/world_client.h"

namespace {

constexpr int kMaxFixedPointSteps = 100;
constexpr int kMaxAveragingSteps = 100;
constexpr float kGroundTolerance = 0.01f;

// Rows for row vectors: rotation of q, translation p in row 3.
Matrix4 PlacementMatrix(const Quaternion& q, const Vector3& p) {
    // The quaternion must have unit length, or the result is no pure rotation. A quarter turn
    // about z, w = z = 0.7071, gives m(0, 0) = 0 and m(0, 1) = 1, so the x axis turns onto y.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    Matrix4 m;
    m(0, 0) = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m(0, 1) = 2.0f * x * y + 2.0f * w * z;
    m(0, 2) = 2.0f * x * z - 2.0f * w * y;
    m(1, 0) = 2.0f * x * y - 2.0f * w * z;
    m(1, 1) = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m(1, 2) = 2.0f * y * z + 2.0f * w * x;
    m(2, 0) = 2.0f * x * z + 2.0f * w * y;
    m(2, 1) = 2.0f * y * z - 2.0f * w * x;
    m(2, 2) = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m(3, 0) = p.x;
    m(3, 1) = p.y;
    m(3, 2) = p.z;
    return m;
}

// Takes the fourth coordinate as 1 and does not divide by it, so it fits placements but not
// projections.
Vector3 Apply(const Matrix4& m, float x, float y, float z) {
    return {x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
            x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
}

// With row vectors the left factor acts first: Product(a, b) applies a, then b.
Matrix4 Product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * r + k] * b.m[4 * k + c];
            out.m[4 * r + c] = sum;
        }
    return out;
}

float Length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// ---- ground picking ----

Vector3 CWorldClient::ScreenToGround(int x, int y, CDXTransformLibrary* library) {
    return SearchGround(x, y, library, true);
}

Vector3 CWorldClient::ScreenToTerrain(int x, int y, CDXTransformLibrary* library) {
    return SearchGround(x, y, library, false);
}

Vector3 CWorldClient::SearchGround(int screenX, int screenY, CDXTransformLibrary* library, bool bridges) {
    if (!library)
        if (CVisualizator* device = graphics_.GetRenderDevice())
            library = device->GetTransformLibrary();
    // With an empty view stack the view remembered in frameView_ serves; with neither, the search
    // gives up with a default vector.
    if (!library || (library->GetDepth(kStackView) == 0 && !hasFrameView_))
        return {};
    const Matrix4 view = library->GetDepth(kStackView) > 0 ? library->TopMatrix(kStackView) : frameView_;
    // The view is pushed only to read it combined with the viewport and projection. It is popped
    // at once, so the stack is left as it was found.
    if (!library->PushMatrix(view, kStackViewportProjection))
        return {};
    const Matrix4 M = library->TopMatrix(kStackViewportProjection);
    library->PopMatrix(kStackViewportProjection);
    const float* m = M.m;
    const float sx = static_cast<float>(screenX), sy = static_cast<float>(screenY);

    // For a height z the screen equations are linear in x and y; Cramer's
    // rule gives the ray x(z) = Nx + Hx z, y(z) = Ny + Hy z.
    const float a11 = m[0] - sx * m[12], a12 = m[1] - sx * m[13];
    // M is read for column vectors here, unlike in Apply: m[0..3] yield x, m[4..7] yield y, and
    // m[12..15] the divisor, which is why that row is multiplied by sx and sy.
    const float a21 = m[4] - sy * m[12], a22 = m[5] - sy * m[13];
    // This is a11 * a22 - a12 * a21 multiplied out, where the sx * sy terms cancel. It is 0 when a
    // height does not fix a single point, as for a line of sight that runs level.
    const float det =
        (m[0] * m[5] - m[1] * m[4]) + sx * (m[4] * m[13] - m[5] * m[12]) + sy * (m[1] * m[12] - m[0] * m[13]);
    if (det == 0.0f || !std::isfinite(det))
        return {};
    const float b1 = sx * m[15] - m[3], c1 = sx * m[14] - m[2];
    const float b2 = sy * m[15] - m[7], c2 = sy * m[14] - m[6];
    const float nx = (b1 * a22 - a12 * b2) / det, hx = (c1 * a22 - a12 * c2) / det;
    const float ny = (a11 * b2 - b1 * a21) / det, hy = (a11 * c2 - c1 * a21) / det;

    Vector3 last;
    // Gives the ground height below the line's point at height z and leaves that point in last,
    // which is what the search returns. Negative coordinates are pulled up to 0; an infinite one
    // resets the point.
    auto height = [&](float z) {
        last.x = std::max(0.0f, nx + hx * z);
        last.y = std::max(0.0f, ny + hy * z);
        if (!std::isfinite(last.x) || !std::isfinite(last.y)) {
            last = {};
            return 0.0f;
        }
        last.z = bridges ? GetGroundHeightOverBridges(last.x, last.y) : GetGroundHeight(last.x, last.y);
        return last.z;
    };
    const float half = (terrain_ ? terrain_->GetMaxHeight() : 0.0f) * 0.5f;
    // The first guess lies midway between half the greatest terrain height and the ground found
    // from there.
    float z = (half + height(half)) * 0.5f;
    // Each step takes the ground height just found as the next guess. Over gentle ground this
    // closes in on the crossing, where the two heights differ by at most 0.01.
    for (int i = 0; i < kMaxFixedPointSteps; ++i) {
        const float h = height(z);
        if (std::fabs(h - z) <= kGroundTolerance)
            return last;
        z = h;
    }
    // Steep ground can make the plain steps jump back and forth, say between heights 0 and 4.
    // Going only half way moves the guess to 2 and can break such a cycle. If this does not settle
    // either, the last point tried is returned.
    for (int i = 0; i < kMaxAveragingSteps; ++i) {
        const float h = height(z);
        if (std::fabs(h - z) <= kGroundTolerance)
            return last;
        z = (z + h) * 0.5f;
    }
    return last;
}

// ---- projection onto the ground ----

void CWorldClient::ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& corners, const Vector3& direction,
                                     const Vector3& centre, float depth, bool skipTerrainUnderBridges,
                                     bool includeBridges) {
    if (groundProjection_)
        groundProjection_->Project(mesh, corners, direction, centre, depth, skipTerrainUnderBridges,
                                   includeBridges);
}

float CWorldGroundProjection::GetGroundHeight(float x, float y) {
    return world_.GetGroundHeightOverBridges(x, y);
}

void CWorldGroundProjection::ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle,
                                               const Vector3& direction, const Vector3& origin, float depth) {
    Project(mesh, rectangle, direction, origin, depth, true, true);
}

std::size_t CWorldGroundProjection::GrownCapacity(std::size_t capacity, std::size_t needed) {
    if (needed <= capacity)
        return capacity;
    // The step is 4 from a capacity of 0, 100 from 800 and 1024 from 16000; needing 801 at 800
    // thus gives 900.
    const std::size_t step = std::clamp<std::size_t>(capacity / 8, 4, 1024);
    return std::max(needed, capacity + step);
}

void CWorldGroundProjection::Project(CDecalMesh& mesh, const PositionBlock& rectangle,
                                     const Vector3& direction, const Vector3& origin, float depth,
                                     bool skipTerrainUnderBridges, bool includeBridges) {
    builder_.Begin(mesh, rectangle, direction, origin, depth);
    CTerrain* terrain = world_.GetTerrain();
    // The origin alone decides whether the terrain is left out, even where the rectangle reaches
    // beyond the bridge.
    if (terrain && terrain->IsLoaded() &&
        !(skipTerrainUnderBridges && world_.GetBridges().IsOverBridge(origin.x, origin.y))) {
        // Corners 0 and 2 across from each other with corner 1 between.
        const Vector3 c0{rectangle.x[0], rectangle.y[0], rectangle.z[0]};
        const Vector3 c1{rectangle.x[1], rectangle.y[1], rectangle.z[1]};
        const Vector3 c2{rectangle.x[2], rectangle.y[2], rectangle.z[2]};
        terrain->ProjectOntoTerrain(builder_, c0, c2, c1);
    }
    if (includeBridges) {
        // Each object with bridge surfaces once, in the surfaces' order.
        std::vector<std::int32_t> keys;
        // An object can own several surfaces; without this check its triangles would enter the
        // decal once for each of them.
        for (const BridgeSurface& s : world_.GetBridges().GetSurfaces())
            if (std::find(keys.begin(), keys.end(), s.key) == keys.end())
                keys.push_back(s.key);
        for (std::int32_t key : keys)
            if (CMapObject* object = world_.FindObject(key))
                AddObjectMeshes(*object);
    }
    builder_.End();
}

void CWorldGroundProjection::AddObjectMeshes(CMapObject& object) {
    const Vector3& position = object.GetLocalPosition();
    const Vector3& offset = object.GetBoundsCentre();
    const float radius = object.GetBoundsRadius();
    // A first test that needs no rotation: however the object is turned, its bounds centre stays
    // within the offset's length of the position. An offset of (3, 4, 0) with radius 2 gives a
    // sphere of 7.
    if (!builder_.SphereInside(position, Length(offset) + radius))
        return;
    // The world placement is brought up to date from the local one before the matrix is asked for,
    // since all vertices below go through it.
    object.SetWorldOrientation(object.GetLocalOrientation());
    object.SetWorldPosition(position);
    Matrix4 world;
    object.GetWorldMatrix(world);
    Vector3 turned;
    // The bounds centre turned with the object allows a tighter test with the plain radius.
    QuaternionRotateVector(turned, object.GetLocalOrientation(), offset);
    if (!builder_.SphereInside({position.x + turned.x, position.y + turned.y, position.z + turned.z}, radius))
        return;
    for (CFigure* part : object.GetParts()) {
        if (!part)
            continue;
        const FigureDrawDescription& mesh = part->GetDrawDescription();
        // Positions are packed in blocks of four and positionCount counts the blocks, so vertex 6
        // is lane 2 of block 1.
        const std::size_t positions = 4u * static_cast<std::size_t>(mesh.positionCount);
        if (!mesh.positions || !mesh.indices || !mesh.wedges || positions == 0)
            continue;
        const Matrix4 placed =
            Product(PlacementMatrix(part->GetLocalOrientation(), part->GetLocalPosition()), world);
        if (scratch_.capacity() < positions)
            scratch_.reserve(GrownCapacity(scratch_.capacity(), positions));
        scratch_.resize(positions);
        for (std::size_t i = 0; i < positions; ++i) {
            const PositionBlock& b = mesh.positions[i / 4];
            scratch_[i] = Apply(placed, b.x[i % 4], b.y[i % 4], b.z[i % 4]);
        }
        const std::uint32_t triangles = mesh.indexCount / 3;
        // The cap limits only the room asked for; the loop still goes through all triangles.
        builder_.Reserve(static_cast<int>(std::min<std::uint32_t>(triangles, 65536)));
        for (std::uint32_t t = 0; t < triangles; ++t) {
            Vector3 corner[3];
            bool good = true;
            for (int k = 0; k < 3 && good; ++k) {
                const std::uint16_t index = mesh.indices[3 * t + static_cast<std::uint32_t>(k)];
                // An index leads to a wedge and the wedge to a position. Both are checked before
                // use, and one bad corner drops the whole triangle.
                good = index < mesh.wedgeCount && mesh.wedges[index].position < positions;
                if (good)
                    corner[k] = scratch_[mesh.wedges[index].position];
            }
            if (good)
                builder_.AddTriangle(corner[0], corner[1], corner[2]);
        }
    }
}
