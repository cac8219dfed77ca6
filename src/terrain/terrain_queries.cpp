// Height, surface, edge-fade and projection queries; sun, shadow march and wind.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "terrain/terrain.h"

namespace {

// Nearest integer, ties to even, for a value already known to be in range.
int Nearest(float v) {
    return int(std::nearbyint(v));
}

// The same as one conversion instruction where there is one: it rounds by
// the current mode, as nearbyint does, without a library call.
inline int NearestInRange(float v) {
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return Nearest(v);
#endif
}

// The plane through three points as its height at p0 and its slopes along x
// and y, so that a height there is two products and two sums. A triangle
// that is nearly a line in xy stands for the mean of its three heights.
struct PlaneTerms {
    float slopeX;
    float slopeY;
    float base;
};

PlaneTerms MakePlaneTerms(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    const float k = (p2.y - p0.y) * (p1.x - p0.x) - (p2.x - p0.x) * (p1.y - p0.y);
    if (std::fabs(k) < 0.01f)
        return PlaneTerms{0.0f, 0.0f, (p0.z + p1.z + p2.z) * 0.33333334f};
    // Normal of the plane: (p1 - p0) x (p2 - p0); its z component is k.
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    const float nx = ay * bz - az * by;
    const float ny = az * bx - ax * bz;
    return PlaneTerms{-nx / k, -ny / k, p0.z};
}

float PlaneHeightAt(const Vector3& p0, const Vector3& p1, const Vector3& p2, float x, float y) {
    const PlaneTerms t = MakePlaneTerms(p0, p1, p2);
    return t.base + (t.slopeX * (x - p0.x) + t.slopeY * (y - p0.y));
}

#if defined(__SSE2__)
// The first three steps of the height walk over the 2 x 2 cells below and to
// the left of the start vertex (cells 0..3: lower left, lower right, upper
// left, upper right; the walk starts in cell 3). Per cell it either stops
// there, steps down in y or steps down in x; anything else leaves the block.
// The index holds one bit per cell for each: stops, steps down << 4, steps
// left << 8. The entry is the cell where the walk stops, or -1 where it
// leaves the block.
constexpr std::array<std::int8_t, 4096> MakeBlockWalkTable() {
    std::array<std::int8_t, 4096> t{};
    for (int m = 0; m < 4096; ++m) {
        const auto stops = [m](int cell) { return (m >> cell & 1) != 0; };
        const auto down = [m](int cell) { return (m >> (4 + cell) & 1) != 0; };
        const auto left = [m](int cell) { return (m >> (8 + cell) & 1) != 0; };
        int cell = -1;
        if (stops(3))
            cell = 3;
        else if (down(3))
            cell = stops(1) ? 1 : (left(1) && stops(0) ? 0 : -1);
        else if (left(3))
            cell = stops(2) ? 2 : (down(2) && stops(0) ? 0 : -1);
        t[std::size_t(m)] = std::int8_t(cell);
    }
    return t;
}
constexpr std::array<std::int8_t, 4096> kBlockWalk = MakeBlockWalkTable();

inline __m128 Cross(__m128 p, __m128 q, __m128 r, __m128 s) {
    return _mm_sub_ps(_mm_mul_ps(p, q), _mm_mul_ps(r, s));
}
#endif

} // namespace

float TerrainPlaneHeightAt(const Vector3& p0, const Vector3& p1, const Vector3& p2, float x, float y) {
    return PlaneHeightAt(p0, p1, p2, x, y);
}

void CTerrain::CellCorners(int x, int y, int layer, const Vector3*& v00, const Vector3*& v10,
                           const Vector3*& v01, const Vector3*& v11) {
    // Inside one sector (and not on a column or row that belongs to the lower
    // sector) the four corners come from one sector lookup.
    const int sx = x >> 5, sy = y >> 5, lx = x & 31, ly = y & 31;
    if (x >= 0 && y >= 0 && sx < width_ && sy < height_ && (lx != 0 || sx == 0) && (ly != 0 || sy == 0)) {
        CTerrainSector* s = table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)];
        if (s == nullptr || s->GetStamp() < stamp_)
            s = GetSector(sx, sy, kSectorLoaded, true);
        const Vector3* p = s ? s->GetPosition(layer, lx, ly) : nullptr;
        if (p == nullptr) {
            v00 = v10 = v01 = v11 = nullptr;
            return;
        }
        v00 = p;
        v10 = p + 1;
        v01 = p + kSectorSide;
        v11 = p + kSectorSide + 1;
        return;
    }
    v00 = GetVertex(x, y, layer);
    v10 = GetVertex(x + 1, y, layer);
    v01 = GetVertex(x, y + 1, layer);
    v11 = GetVertex(x + 1, y + 1, layer);
}

// The terms of PlaneHeightAt for one triangle, so that the height there
// comes out the same to the last bit.
CTerrain::GroundPlane CTerrain::MakeGroundPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    const PlaneTerms t = MakePlaneTerms(p0, p1, p2);
    return GroundPlane{t.slopeX, t.slopeY, t.base};
}

bool CTerrain::IsSectorCurrent(int sx, int sy) const {
    const CTerrainSector* s = table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)];
    return s != nullptr && s->GetStamp() >= stamp_ && (s->GetFlags() & kSectorLoaded) != 0;
}

// True when the sectors owning the nine vertices around (X0, Y0) are loaded
// and already used this tick, so that the walk would not touch the cache
// there either; the tick is remembered for the vertex.
bool CTerrain::CheckGroundBlock(int X0, int Y0) {
    const auto owner = [](int v) { return (v & 31) == 0 && v > 0 ? (v >> 5) - 1 : v >> 5; };
    const int ox0 = owner(X0 - 1), ox1 = owner(X0 + 1), oy0 = owner(Y0 - 1), oy1 = owner(Y0 + 1);
    if (!IsSectorCurrent(ox0, oy0) || !IsSectorCurrent(ox1, oy0) || !IsSectorCurrent(ox0, oy1) ||
        !IsSectorCurrent(ox1, oy1))
        return false;
    // The walk's own test of a folded cell, which no point changes.
    const std::size_t stride = groundStride_;
    int folded = 0;
    for (int cell = 0; cell < 4; ++cell) {
        const std::size_t i = std::size_t(Y0 - 1 + (cell >> 1)) * stride + std::size_t(X0 - 1 + (cell & 1));
        const std::size_t corners[4] = {i, i + 1, i + stride, i + stride + 1};
        GroundCell& g = groundCells_[i];
        for (int k = 0; k < 4; ++k) {
            g.cornerX[k] = groundX_[corners[k]];
            g.cornerY[k] = groundY_[corners[k]];
        }
        const auto vertex = [&](std::size_t v) { return Vector3{groundX_[v], groundY_[v], groundZ_[v]}; };
        const Vector3 a = vertex(corners[0]), b = vertex(corners[1]), c = vertex(corners[2]),
                      d = vertex(corners[3]);
        if ((d.x - b.x) * (a.y - b.y) - (a.x - b.x) * (d.y - b.y) <= 0.0f ||
            (a.x - c.x) * (d.y - c.y) - (d.x - c.x) * (a.y - c.y) <= 0.0f) {
            folded |= 1 << cell;
            g.planes[0] = g.planes[1] = GroundPlane{0.0f, 0.0f, (c.z + d.z) / 2.0f};
        } else {
            g.planes[0] = MakeGroundPlane(a, b, d);
            g.planes[1] = MakeGroundPlane(a, d, c);
        }
    }
    GroundCell& centre = groundCells_[std::size_t(Y0) * stride + std::size_t(X0)];
    centre.blockStamp = stamp_;
    centre.blockFolded = folded;
    return true;
}

// The ground's height where the walk is known to stay in the block of four
// cells below and left of its start; false where the full walk is needed.
// Only GetHeight calls this, and its fast path is most of the query's cost.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline int
CTerrain::GetGroundHeightInBlock(float x, float y, float& height) {
#if defined(__SSE2__)
    const int X0 = NearestInRange(x), Y0 = NearestInRange(y);
    // Almost every walk stops within three steps in the four cells below and
    // left of its start. Those steps are taken for all four cells at once,
    // with the walk's own expressions, and a table follows the walk through
    // them, so no branch depends on where the point lies. The triangle the
    // walk stops on gives its plane from the cell table. The block is used
    // only when the sectors owning its nine vertices are loaded and already
    // used this tick: then the walk would not touch the cache either.
    if (unsigned(X0) - 1u >= groundBlockSpanX_ || unsigned(Y0) - 1u >= groundBlockSpanY_)
        return kBlockLeaves;
    const std::size_t stride = groundStride_;
    // Cells 0 and 1 of the block, then 2 and 3 a row up. Each cell holds its
    // own corners a, b, c, d, and the cells' corners a are corners a, b, c,
    // d of cell 0: so cell 0 gives every cell's corner a as one vector,
    // cell 1 every corner b, cell 2 every corner c and cell 3 every corner d.
    const GroundCell* lower = groundCells_.data() + std::size_t(Y0 - 1) * stride + std::size_t(X0 - 1);
    const GroundCell* upper = lower + stride;
    // The check is a call, kept off this path so that it saves no registers.
    if (upper[1].blockStamp != stamp_)
        return kBlockUnchecked;
    const int deg = upper[1].blockFolded;
    const __m128 ax = _mm_load_ps(lower[0].cornerX), ay = _mm_load_ps(lower[0].cornerY);
    const __m128 bx = _mm_load_ps(lower[1].cornerX), by = _mm_load_ps(lower[1].cornerY);
    const __m128 cx = _mm_load_ps(upper[0].cornerX), cy = _mm_load_ps(upper[0].cornerY);
    const __m128 dx = _mm_load_ps(upper[1].cornerX), dy = _mm_load_ps(upper[1].cornerY);
    const __m128 px = _mm_set1_ps(x), py = _mm_set1_ps(y), zero = _mm_setzero_ps();
    const __m128 below = _mm_cmpgt_ps(
        Cross(_mm_sub_ps(px, ax), _mm_sub_ps(dy, ay), _mm_sub_ps(py, ay), _mm_sub_ps(dx, ax)), zero);
    const int side = _mm_movemask_ps(below);
    // Below the diagonal the walk's two edge tests turn on corner b (down,
    // then right), above it on corner c (left, then up). Both pairs are
    // worked out for every cell, so that neither waits for the side, and the
    // side picks one pair per cell.
    const __m128 bxp = _mm_sub_ps(bx, px), byp = _mm_sub_ps(by, py);
    const __m128 cxp = _mm_sub_ps(cx, px), cyp = _mm_sub_ps(cy, py);
    const int downs = _mm_movemask_ps(
        _mm_cmpgt_ps(Cross(_mm_sub_ps(ay, by), bxp, _mm_sub_ps(ax, bx), byp), zero));
    const int rights = _mm_movemask_ps(
        _mm_cmplt_ps(Cross(_mm_sub_ps(dy, by), bxp, _mm_sub_ps(dx, bx), byp), zero));
    const int lefts = _mm_movemask_ps(
        _mm_cmplt_ps(Cross(_mm_sub_ps(ay, cy), cxp, _mm_sub_ps(ax, cx), cyp), zero));
    const int ups = _mm_movemask_ps(
        _mm_cmpgt_ps(Cross(_mm_sub_ps(dy, cy), cxp, _mm_sub_ps(dx, cx), cyp), zero));
    const int moves = (side & downs) | (~side & lefts);
    const int leaves = (side & rights) | (~side & ups);
    // The table asks whether a cell stops before it asks where the walk
    // goes from there, so a folded cell needs no other bits cleared.
    const int stop = deg | (~(moves | leaves) & 15);
    const int down = side & moves;
    const int left = ~side & moves;
    const int cell = kBlockWalk[std::size_t(stop | down << 4 | left << 8)];
    if (cell < 0)
        return kBlockLeaves;

    const GroundCell& found = (cell >> 1 ? upper : lower)[cell & 1];
    const GroundPlane& plane = found.planes[(side >> cell & 1) ^ 1];
    height = plane.base + (plane.slopeX * (x - found.cornerX[0]) + plane.slopeY * (y - found.cornerY[0]));
    return kBlockFound;
#else
    (void)x;
    (void)y;
    (void)height;
    return kBlockLeaves;
#endif
}

float CTerrain::GetHeight(float x, float y, int layer) {
    // The block is inside the map, and a point that is not finite never
    // finds one: the range test of the walk is not needed first. Every
    // other way out is a tail call.
    float height = 0.0f;
    if (layer == 0) {
        const int found = GetGroundHeightInBlock(x, y, height);
        if (found == kBlockFound)
            return height;
        if (found == kBlockUnchecked)
            return CheckedGroundHeight(x, y);
    }
    return WalkHeight(x, y, layer);
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
float CTerrain::CheckedGroundHeight(float x, float y) {
    float height = 0.0f;
    if (CheckGroundBlock(NearestInRange(x), NearestInRange(y)) &&
        GetGroundHeightInBlock(x, y, height) == kBlockFound)
        return height;
    return WalkHeight(x, y, 0);
}

// Kept out of GetHeight, so that the common path saves no registers for it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
float CTerrain::WalkHeight(float x, float y, int layer) {
    if (!loaded_ || !(x >= -1.0f && x <= mapWidth_ + 1.0f && y >= -1.0f && y <= mapHeight_ + 1.0f))
        return 0.0f;
    int X0 = NearestInRange(x), Y0 = NearestInRange(y);
    // The walk mostly stays in one sector: its layer is looked up once.
    int heldSx = -1, heldSy = -1;
    const Vector3* held = nullptr;
    for (int i = 1;; ++i) {
        const Vector3 *v00, *v10, *v01, *v11;
        const int sx = X0 >> 5, sy = Y0 >> 5, lx = X0 & 31, ly = Y0 & 31;
        if (X0 >= 0 && Y0 >= 0 && sx < width_ && sy < height_ && (lx != 0 || sx == 0) &&
            (ly != 0 || sy == 0)) {
            if (sx != heldSx || sy != heldSy) {
                CTerrainSector* s = table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)];
                if (s == nullptr || s->GetStamp() < stamp_)
                    s = GetSector(sx, sy, kSectorLoaded, true);
                held = s ? s->GetLayerPositions(layer) : nullptr;
                heldSx = sx;
                heldSy = sy;
            }
            if (held == nullptr)
                return 0.0f;
            v00 = held + ly * kSectorSide + lx;
            v10 = v00 + 1;
            v01 = v00 + kSectorSide;
            v11 = v01 + 1;
        } else {
            // Whatever the lookups there do to the cache, the held layer is looked up again.
            heldSx = -1;
            CellCorners(X0, Y0, layer, v00, v10, v01, v11);
            if (v00 == nullptr || v11 == nullptr)
                return 0.0f;
            // Only the diagonal corners: no triangle to stand on.
            if (v10 == nullptr && v01 == nullptr)
                return 0.0f;
            if (v10 == nullptr)
                return PlaneHeightAt(*v00, *v11, *v01, x, y);
            if (v01 == nullptr)
                return PlaneHeightAt(*v00, *v10, *v11, x, y);
        }
        const Vector3 &a = *v00, &b = *v10, &c = *v01, &d = *v11;
        if ((d.x - b.x) * (a.y - b.y) - (a.x - b.x) * (d.y - b.y) <= 0.0f ||
            (a.x - c.x) * (d.y - c.y) - (d.x - c.x) * (a.y - c.y) <= 0.0f)
            return (c.z + d.z) / 2.0f;
        const float side = (x - a.x) * (d.y - a.y) - (y - a.y) * (d.x - a.x);
        if (side > 0.0f) {
            if (i >= 10)
                return PlaneHeightAt(a, b, d, x, y);
            if ((a.y - b.y) * (b.x - x) - (a.x - b.x) * (b.y - y) > 0.0f) {
                --Y0;
                continue;
            }
            if ((d.y - b.y) * (b.x - x) - (d.x - b.x) * (b.y - y) < 0.0f) {
                ++X0;
                continue;
            }
            return PlaneHeightAt(a, b, d, x, y);
        }
        if (i >= 10)
            return PlaneHeightAt(a, d, c, x, y);
        if ((a.y - c.y) * (c.x - x) - (a.x - c.x) * (c.y - y) < 0.0f) {
            --X0;
            continue;
        }
        if ((d.y - c.y) * (c.x - x) - (d.x - c.x) * (c.y - y) > 0.0f) {
            ++Y0;
            continue;
        }
        return PlaneHeightAt(a, d, c, x, y);
    }
}

void CTerrain::GetGroundAndWaterDepth(float x, float y, float& ground, float& depth) {
    ground = GetHeight(x, y, 0);
    const float water = GetHeight(x, y, 1);
    depth = water - ground > 0.0f ? water - ground : 0.0f;
}

int CTerrain::GetMaterialAt(float x, float y) {
    if (!loaded_ || !(x >= -1.0f && x <= mapWidth_ + 1.0f && y >= -1.0f && y <= mapHeight_ + 1.0f))
        return kSurfaceNone;
    const int X = Nearest(x), Y = Nearest(y);
    if (X < 0 || Y < 0 || X >= width_ * kSectorUnits || Y >= height_ * kSectorUnits)
        return kSurfaceNone;
    CTerrainSector* s = GetSector(X / kSectorUnits, Y / kSectorUnits, kSectorBuilt, true);
    if (s == nullptr)
        return kSurfaceNone;
    const int tile = ((Y % kSectorUnits) / 2) * kSectorTileSide + (X % kSectorUnits) / 2;
    if (s->HasWater() && s->GetWaterMaterial(tile) >= 0 && GetHeight(x, y, 0) < GetHeight(x, y, 1))
        return GetSurfaceKind(s->GetWaterTileId(tile));
    return GetSurfaceKind(s->GetGroundTileId(tile));
}

std::uint8_t CTerrain::GetEdgeFade(float x, float y, bool truncate) {
    if (!(flags_ & kTerrainEdgeFade))
        return 255;
    const float f = GetFadeDistance();
    // A distance of 0 or less would divide by zero: no fade.
    if (!(f > 0.0f) || !std::isfinite(f))
        return 255;
    const float margins[4] = {mapWidth_ - f - x - 1.0f, mapHeight_ - f - y - 1.0f, y - f - 1.0f,
                              x - f - 1.0f};
    float sum = 0.0f;
    bool any = false;
    for (float m : margins)
        if (m < 0.0f) {
            sum += m * m;
            any = true;
        }
    if (!any)
        return 255;
    const float v = std::sqrt(sum);
    const float scaled = std::min(v, f) / f * 255.0f;
    const int drop = truncate ? int(scaled) : int(std::nearbyint(scaled));
    return std::uint8_t(255 - drop);
}

void CTerrain::ProjectOntoTerrain(IDecalBuilder& builder, const Vector3& p, const Vector3& q,
                                  const Vector3& r) {
    if (!loaded_)
        return;
    const Vector3 dir = builder.GetProjectionDirection();
    const Vector3 corners[4] = {p, q, r, {p.x + q.x - r.x, p.y + q.y - r.y, p.z + q.z - r.z}};
    for (const Vector3& c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            return;
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z))
        return;
    const int maxX = width_ * kSectorUnits - 1, maxY = height_ * kSectorUnits - 1;
    float h = r.z, sweep = 0.0f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The lowest height only falls, to one of finitely many vertex heights; the
    // cap keeps a pathological direction from walking long.
    for (int round = 0; round < 256; ++round) {
        float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
        for (const Vector3& c : corners) {
            const float mx = c.x + dir.x * sweep, my = c.y + dir.y * sweep;
            lx = std::min(lx, mx);
            ly = std::min(ly, my);
            hx = std::max(hx, mx);
            hy = std::max(hy, my);
        }
        lx -= 1.0f;
        ly -= 1.0f;
        hx += 1.0f;
        hy += 1.0f;
        if (!(hx >= 0.0f && hy >= 0.0f && lx <= float(maxX) && ly <= float(maxY)))
            return; // outside the map: no triangles
        x0 = std::clamp(Nearest(std::max(lx, -1.0f)), 0, maxX);
        y0 = std::clamp(Nearest(std::max(ly, -1.0f)), 0, maxY);
        x1 = std::clamp(Nearest(std::min(hx, float(maxX) + 1.0f)), 0, maxX);
        y1 = std::clamp(Nearest(std::min(hy, float(maxY) + 1.0f)), 0, maxY);
        float lowest = h;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (const Vector3* v = GetVertex(x, y, 0))
                    lowest = std::min(lowest, v->z);
        if (lowest == h)
            break;
        sweep += h - lowest;
        h = lowest;
    }
    builder.Reserve(4 * ((x1 - x0 + 1) * (y1 - y0 + 1) + 5 * (x1 - x0 + y1 - y0 + 1)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Vector3* v00 = GetVertex(x, y, 0);
            const Vector3* v10 = GetVertex(x + 1, y, 0);
            const Vector3* v01 = GetVertex(x, y + 1, 0);
            const Vector3* v11 = GetVertex(x + 1, y + 1, 0);
            if (!v00 || !v10 || !v01 || !v11)
                continue;
            const Vector3 a = *v00, b = *v10, c = *v01, d = *v11;
            builder.AddTriangle(a, b, d);
            builder.AddTriangle(a, d, c);
        }
}

// ---- sun ----

void CTerrain::SetSun(const CLight& sun, const float ambient[4]) {
    for (int k = 0; k < 4; ++k)
        ambient_colour_[k] = ambient[k];
    sun_.State() = sun.State();
    const float* d = sun.State().description.direction;
    float t[3] = {-d[0], -d[1], -d[2]};
    for (float& c : t)
        if (std::fabs(c) < 0.01f)
            c = c < 0.0f ? -0.01f : 0.01f;
    const float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    if (!std::isfinite(len) || len <= 0.0f)
        return;
    for (float& c : t)
        c /= len;
    gainX_ = t[2] / t[0];
    gainY_ = t[2] / t[1];
    inverseGainX_ = t[0] / t[2];
    inverseGainY_ = t[1] / t[2];
    xSteps_ = Nearest(95.0f * t[0]);
    ySteps_ = Nearest(95.0f * t[1]);
    sunSet_ = true;

    if (relightInterval_ <= 0) {
        for (CTerrainSector* s : cache_)
            s->ClearLit();
        return;
    }
    std::vector<CTerrainSector*> lit;
    for (CTerrainSector* s : cache_)
        if (s->GetFlags() & kSectorLit)
            lit.push_back(s);
    std::sort(lit.begin(), lit.end(), [](const CTerrainSector* a, const CTerrainSector* b) {
        return a->GetY() != b->GetY() ? a->GetY() < b->GetY() : a->GetX() < b->GetX();
    });
    const float n = float(lit.size());
    for (std::size_t k = 0; k < lit.size(); ++k) {
        const float delay = float(k) * float(relightInterval_ - 1) / n;
        lit[k]->ScheduleRelight(Nearest(delay));
        if (lit[k]->GetRelightDelay() == 0)
            lit[k]->ClearLit();
    }
}

void CTerrain::SetRelightInterval(int ticks) {
    relightInterval_ = ticks;
    if (ticks < 0)
        relightCountdown_ = -1;
    else if (relightCountdown_ < ticks)
        relightCountdown_ = ticks;
}

int CTerrain::IsVertexSunlit(const Vector3& position) {
    if (!sunSet_ || litSector_ == nullptr)
        return 1;
    int dx = xSteps_, dy = ySteps_, ex = 1, ey = 1;
    float gx = gainX_, gy = gainY_;
    if (dx < 0 || (dx == 0 && gx < 0.0f)) {
        dx = -dx;
        gx = -gx;
        ex = -1;
    }
    if (dy < 0 || (dy == 0 && gy < 0.0f)) {
        dy = -dy;
        gy = -gy;
        ey = -1;
    }
    if (gx < 0.0f || gy < 0.0f)
        return sun_.State().description.direction[2] < 0.0f ? 1 : 0;
    float l = position.z;
    int e = 0;
    const int t = 2 * dx - dy;
    const int n = std::max(dx, dy);
    CTerrainSector* sector = litSector_;
    int b = litColumn_, a = litRow_;
    // Moves to the neighbouring sector when a step leaves this one; false
    // when that sector cannot be had (the march then counts as lit).
    auto cross = [&](int& index, bool alongX) -> bool {
        int sx = sector->GetX(), sy = sector->GetY();
        if (index == -1) {
            index = 31;
            (alongX ? sx : sy) -= 1;
        } else if (index == 33) {
            index = 1;
            (alongX ? sx : sy) += 1;
        } else {
            return true;
        }
        sector = GetSector(sx, sy, kSectorLoaded, true);
        return sector != nullptr;
    };
    for (int i = 0; i < n; ++i) {
        const Vector3* v = sector->GetPosition(0, b, a);
        if (v != nullptr && v->z > l)
            return 0;
        if (e <= t) {
            b += ex;
            l += gx;
            e += 2 * dy;
            if (b == -1 || b == 33) {
                if (!cross(b, true))
                    return 1;
                continue;
            }
        }
        if (!(e < dx && dx > dy)) {
            a += ey;
            l += gy;
            e -= 2 * dx;
            if (a == -1 || a == 33) {
                if (!cross(a, false))
                    return 1;
            }
        }
    }
    return 1;
}

// ---- wind ----

void CTerrain::SetWind(const Vector3& direction, float strength) {
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        !std::isfinite(strength))
        return;
    const float s = std::clamp(strength, 0.0f, 1.0f);
    waveStrength_ = s;
    waveAmplitude_ = 0.3f * s;
    phaseSpeed_ = s * 3.14159265f / 21.0f;
    Vector3 d = direction;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0.0f) {
        d.x /= len;
        d.y /= len;
        d.z /= len;
    }
    windBase_ = d;
    const float scale = (std::asin(1.0f - s) + 1.5715823f) * 3.14159265f / 7.0f;
    d.x *= scale;
    d.y *= scale;
    wind_ = d;
}

void CTerrain::SetWindStrength(float strength) {
    SetWind(windBase_, strength);
}
