/*
 * Cuts surface triangles down to the part a projected rectangle covers and writes the pieces to a
 * mesh. Begin must come first: it attaches the mesh and derives the axes and offsets that turn a
 * point into (u, v) by two dot products. AddTriangle then sends each triangle through Clip, which
 * calls itself once per stage and ends in Emit. End trims the arrays and detaches the mesh;
 * without one, Reserve, AddTriangle and End do nothing.
 */
#include "terrain/decal_builder.h"

#include <algorithm>
#include <cmath>

#include "foundation/error_report.h"

namespace {

using ClipVertex = DecalBuilder::ClipVertex;

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 Scale(const Vector3& a, float s) {
    return Vector3{a.x * s, a.y * s, a.z * s};
}

// The vector across the direction, scaled to 1 / its squared length.
Vector3 AxisAcross(const Vector3& edge, const Vector3& d) {
    // d must have unit length for this to remove the part along it. Dividing by the squared length
    // makes the edge itself measure 1: edge (4, 0, 0) across (0, 0, -1) gives (0.25, 0, 0), and
    // their dot product is 1. An edge parallel to d has nothing across and gives the zero vector.
    const Vector3 across = Sub(edge, Scale(d, Dot(edge, d)));
    const float length2 = Dot(across, across);
    return length2 > 0.0f ? Scale(across, 1.0f / length2) : Vector3{};
}

// The point on edge A-B where the distance is 0.
ClipVertex Cut(const ClipVertex& a, float da, const ClipVertex& b, float db) {
    // Needs one end inside (>= 0) and the other outside (< 0), so the divisor is never 0. With da
    // = 1 and db = -3, k is -0.25 and the result is 0.75 A + 0.25 B, a quarter of the way along.
    const float k = 1.0f / (db - da);
    return ClipVertex{(db * a.x - da * b.x) * k, (db * a.y - da * b.y) * k, (db * a.z - da * b.z) * k,
                      (db * a.u - da * b.u) * k, (db * a.v - da * b.v) * k};
}

// The near plane, then the four sides of the unit square; Distance must answer for each.
constexpr int kStages = 5;

} // namespace

int ClipTriangle(const ClipVertex& p, const ClipVertex& q, const ClipVertex& r, float a, float b, float c,
                 ClipVertex out[2][3]) {
    // One bit per corner: P 1, Q 2, R 4. Distances 1, -1 and 0 give 5, since a corner exactly on
    // the boundary counts as inside.
    const int inside = (a >= 0.0f ? 1 : 0) | (b >= 0.0f ? 2 : 0) | (c >= 0.0f ? 4 : 0);
    auto pq = [&] { return Cut(p, a, q, b); };
    auto pr = [&] { return Cut(p, a, r, c); };
    auto qr = [&] { return Cut(q, b, r, c); };
    switch (inside) {
    case 0:
        return 0;
    case 7:
        out[0][0] = p, out[0][1] = q, out[0][2] = r;
        return 1;
    case 1:
        out[0][0] = p, out[0][1] = pq(), out[0][2] = pr();
        return 1;
    case 2:
        out[0][0] = pq(), out[0][1] = q, out[0][2] = qr();
        return 1;
    case 4:
        out[0][0] = pr(), out[0][1] = qr(), out[0][2] = r;
        return 1;
    // Two corners inside leave a four-sided piece, here P, Q, QR, PR, which is split along the
    // diagonal from Q to PR. The shared cut point is computed once, so both halves meet exactly.
    case 3: {
        const ClipVertex ipr = pr();
        out[0][0] = p, out[0][1] = q, out[0][2] = ipr;
        out[1][0] = q, out[1][1] = qr(), out[1][2] = ipr;
        return 2;
    }
    case 5: {
        const ClipVertex iqr = qr();
        out[0][0] = p, out[0][1] = iqr, out[0][2] = r;
        out[1][0] = p, out[1][1] = pq(), out[1][2] = iqr;
        return 2;
    }
    default: { // Q and R
        const ClipVertex ipr = pr();
        out[0][0] = ipr, out[0][1] = q, out[0][2] = r;
        out[1][0] = q, out[1][1] = ipr, out[1][2] = pq();
        return 2;
    }
    }
}

void DecalBuilder::Begin(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                         const Vector3& origin, float depth) {
    mesh_ = &mesh;
    // The arrays keep their storage: the counts say what is in use, and End
    // trims the sizes to them.
    vertexCount_ = 0;
    indexCount_ = 0;
    full_ = false;
    inputDirection_ = direction;
    const float length = std::sqrt(Dot(direction, direction));
    // A direction of zero length falls back to straight down, which keeps the axes below defined.
    direction_ = length > 0.0f ? Scale(direction, 1.0f / length) : Vector3{0.0f, 0.0f, -1.0f};
    inputDirection_ = direction_;
    const Vector3 c0{rectangle.x[0], rectangle.y[0], rectangle.z[0]};
    const Vector3 c2{rectangle.x[2], rectangle.y[2], rectangle.z[2]};
    const Vector3 c3{rectangle.x[3], rectangle.y[3], rectangle.z[3]};
    uAxis_ = AxisAcross(Sub(c2, c3), direction_);
    vAxis_ = AxisAcross(Sub(c0, c3), direction_);
    corner_ = c3;
    // Makes u 0 at corner 3, so u is the dot product of the axis with the point's offset from that
    // corner.
    uOffset_ = -Dot(c3, uAxis_);
    vOffset_ = -Dot(c3, vAxis_);
    // Texture units per world unit: a rectangle 4 wide gives 0.25. SphereInside uses it to turn a
    // radius into a u or v span.
    uScale_ = std::sqrt(Dot(uAxis_, uAxis_));
    vScale_ = std::sqrt(Dot(vAxis_, vAxis_));
    const float dz = std::fabs(direction_.z);
    stepDirection_ = dz > 0.0f ? Scale(direction_, 1.0f / dz) : direction_;
    origin_ = origin;
    // The plane lies a third of the depth back against the direction. Looking down from z = 10
    // with depth 3 puts it at 10.99, and Distance is then 10.99 - z, negative above it.
    nearOffset_ = -Dot(direction_, Sub(origin, Scale(direction_, 0.33f * depth)));
}

// Only enlarges. It may run in the middle of a mesh, so it relies on SetSize keeping what was
// already written.
void DecalBuilder::Grow(int vertices) {
    // Room for `vertices` more vertices past what was emitted.
    const int total = std::min(vertexCount_ + vertices, kMaxVertices);
    const int groups = total / 4 + 1;
    if (mesh_->uvs.GetSize() < total + 4)
        mesh_->uvs.SetSize(total + 4);
    if (mesh_->positions.GetSize() < groups)
        mesh_->positions.SetSize(groups);
    if (mesh_->indices.GetSize() < indexCount_ + vertices)
        mesh_->indices.SetSize(indexCount_ + vertices);
}

void DecalBuilder::Reserve(int triangles) {
    if (!mesh_ || triangles <= 0)
        return;
    // The product is taken in 64 bits because a large triangle count times 3 would overflow an int
    // before the limit applies.
    Grow(int(std::min<std::int64_t>(std::int64_t(triangles) * 3, kMaxVertices)));
}

float DecalBuilder::Distance(int stage, const ClipVertex& p) const {
    switch (stage) {
    case 0:
        return direction_.x * p.x + direction_.y * p.y + direction_.z * p.z + nearOffset_;
    case 1:
        return p.u;
    case 2:
        return p.v;
    case 3:
        return 1.0f - p.u;
    default:
        return 1.0f - p.v;
    }
}

// Each stage yields at most two triangles, so one surface triangle ends as at most 32 pieces.
void DecalBuilder::Clip(int stage, const ClipVertex& p, const ClipVertex& q, const ClipVertex& r) {
    if (stage == kStages) {
        Emit(p, q, r);
        return;
    }
    ClipVertex out[2][3];
    const int n = ClipTriangle(p, q, r, Distance(stage, p), Distance(stage, q), Distance(stage, r), out);
    // The first result goes through every later stage before the second.
    for (int i = 0; i < n; ++i)
        Clip(stage + 1, out[i][0], out[i][1], out[i][2]);
}

void DecalBuilder::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    if (!mesh_ || full_)
        return;
    auto make = [this](const Vector3& p) {
        // u and v are linear in the position, so interpolating them in Cut gives the same values
        // as projecting the cut point anew.
        return ClipVertex{p.x, p.y, p.z, Dot(uAxis_, p) + uOffset_, Dot(vAxis_, p) + vOffset_};
    };
    Clip(0, make(a), make(b), make(c));
}

void DecalBuilder::Emit(const ClipVertex& p, const ClipVertex& q, const ClipVertex& r) {
    if (full_)
        return;
    // Vertices come in threes, so the last triangle that fits brings the count to 65,535. full_
    // also drops the remaining pieces of the triangle being clipped.
    if (vertexCount_ + 3 > kMaxVertices) {
        full_ = true;
        DebugTrace("DecalBuilder::AddTriangle.\n Mesh full at %d vertices.\n", vertexCount_);
        return;
    }
    // The cascade may split one triangle into many more than were reserved.
    if (mesh_->uvs.GetSize() < vertexCount_ + 3 || mesh_->positions.GetSize() < (vertexCount_ + 3) / 4 + 1 ||
        mesh_->indices.GetSize() < indexCount_ + 3)
        Grow(std::max(3, vertexCount_ / 2));
    const ClipVertex* v[3] = {&p, &q, &r};
    // Fetched after Grow, since resizing may move the storage.
    PositionBlock* groups = mesh_->positions.GetBlocks();
    float* uv = mesh_->uvs.GetData();
    std::uint16_t* indices = mesh_->indices.GetData();
    for (const ClipVertex* x : v) {
        // Vertex 6 goes to group 1, lane 2, with its uv pair at floats 12 and 13. Vertices are not
        // shared, so each index is simply its vertex's own number.
        PositionBlock& g = groups[vertexCount_ / 4];
        const int lane = vertexCount_ % 4;
        g.x[lane] = x->x;
        g.y[lane] = x->y;
        g.z[lane] = x->z;
        uv[2 * vertexCount_] = x->u;
        uv[2 * vertexCount_ + 1] = x->v;
        indices[indexCount_++] = std::uint16_t(vertexCount_);
        ++vertexCount_;
    }
}

// Tests the square around the sphere in (u, v), so a sphere just off a corner may still pass. The
// near plane plays no part.
bool DecalBuilder::SphereInside(const Vector3& centre, float radius) const {
    const float cu = Dot(uAxis_, centre) + uOffset_;
    const float cv = Dot(vAxis_, centre) + vOffset_;
    if (cv - radius * vScale_ > 1.0f || cv + radius * vScale_ < 0.0f)
        return false;
    if (cu - radius * uScale_ > 1.0f || cu + radius * uScale_ < 0.0f)
        return false;
    return true;
}

void DecalBuilder::End() {
    if (!mesh_)
        return;
    // Rounds up to whole groups: 6 vertices take 2 groups and 8 uv pairs, and lanes 6 and 7 are
    // filled below. An empty mesh leaves early because the filling reads vertex 0.
    const int groups = (vertexCount_ + 3) / 4;
    if (groups == 0) {
        mesh_->positions.SetSize(0);
        mesh_->uvs.SetSize(0);
        mesh_->indices.SetSize(0);
        mesh_ = nullptr;
        return;
    }
    mesh_->positions.SetSize(groups);
    mesh_->uvs.SetSize(groups * 4);
    mesh_->indices.SetSize(indexCount_);
    PositionBlock* g = mesh_->positions.GetBlocks();
    float* uv = mesh_->uvs.GetData();
    // Spare lanes draw nothing but are transformed with the rest.
    for (int n = vertexCount_; n < groups * 4; ++n) {
        g[n / 4].x[n % 4] = g[0].x[0];
        g[n / 4].y[n % 4] = g[0].y[0];
        g[n / 4].z[n % 4] = g[0].z[0];
        uv[2 * n] = uv[0];
        uv[2 * n + 1] = uv[1];
    }
    mesh_ = nullptr;
}
