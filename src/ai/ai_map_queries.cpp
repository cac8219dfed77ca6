/*
 * Answers questions about where units can stand or move and what they can see on a map of square
 * tiles 0.5 world units wide. Queries turn a world point into a tile, then read that tile's
 * height, flags, movement code or crowding, with unit radius and layer deciding what counts as
 * passable. Lines across the map share one fixed-point walk, prepared by StartWalk and stepped by
 * GetMaxStepAlong and IsLineOfSight; the visibility grid runs that sight test tile by tile. Tile
 * heights are integers, converted to and from world heights through heightScale_.
 * SetObjectOrientation and CanStandAt take an object out of the sector grid for a moment and put
 * it back only if it was there.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "mapobjects/map_object.h"

namespace {

// Indexed by the low two bits of an interval's sight value. Entry 0 blocks sight and entry 3
// leaves it unchanged; the others dim it a little at each step.
constexpr float kSightFactors[4] = {0.0f, 0.98f, 0.99f, 1.0f};
// Ray heights stay within this many height units so 16.16 sums cannot overflow.
constexpr std::int64_t kRayHeightLimit = 32767;

// A segment walked in 16.16 fixed point of tile units.
struct FixedWalk {
    // Position and change per step. Shifting right by 16 gives the tile index: 2.5 tiles is
    // 163840, and 163840 >> 16 is 2.
    std::int64_t x = 0, y = 0, dx = 0, dy = 0;
    std::int64_t steps = 0;
    // Kept unrounded beside steps, so that slopes per step are divided by the true length.
    double halfLength = 0.0; // L / 0.5
};

// Outside also covers non-finite coordinates. The cases stay apart because each caller has its own
// answer for them.
enum class WalkStart { Ok, ZeroLength, Outside };

// World coordinates are doubled to get tiles. The upper bound is exclusive: on a map 100 tiles
// wide, x = 49.9 is inside and x = 50 is outside.
bool PointInside(const CAIMap& map, const Vector3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return false;
    const double x = 2.0 * double(p.x);
    const double y = 2.0 * double(p.y);
    return x >= 0.0 && y >= 0.0 && x < double(map.GetWidth()) && y < double(map.GetHeight());
}

// Fills w only as far as the result allows, so a caller may step it only after Ok. Zero length is
// tested before the bounds, so two equal finite points off the map still give ZeroLength.
WalkStart StartWalk(const CAIMap& map, const Vector3& from, const Vector3& to, FixedWalk& w) {
    const bool finite = std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(from.z) &&
                        std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z);
    if (!finite)
        return WalkStart::Outside;
    const double dx = double(to.x) - from.x;
    const double dy = double(to.y) - from.y;
    const double dz = double(to.z) - from.z;
    // Height counts towards the length, so a steep line covers less ground per step. From (1,1,0)
    // to (4,1,4) the length is 5, giving 10 steps of 0.6 tile in x.
    const double length = double(float(std::sqrt(dx * dx + dy * dy + dz * dz)));
    w.halfLength = length / 0.5;
    if (w.halfLength == 0.0)
        return WalkStart::ZeroLength;
    // Both ends are checked before fixed-point values are formed from them.
    if (!PointInside(map, from) || !PointInside(map, to))
        return WalkStart::Outside;
    w.x = std::int64_t(std::nearbyint(double(from.x) * 65536.0 / 0.5));
    w.y = std::int64_t(std::nearbyint(double(from.y) * 65536.0 / 0.5));
    // Rounding may end the walk slightly before or past the target: a half length of 10.6 gives 11
    // steps.
    w.steps = std::int64_t(std::nearbyint(w.halfLength));
    w.dx = std::int64_t(std::nearbyint(dx / w.halfLength * 65536.0 / 0.5));
    w.dy = std::int64_t(std::nearbyint(dy / w.halfLength * 65536.0 / 0.5));
    // The end actually reached is tested, since rounding can carry it over the map edge. The walk
    // is straight, so if its first and last positions are inside, the ones between are too; the
    // callers index tiles without further tests because of this.
    const std::int64_t ex = w.x + w.steps * w.dx;
    const std::int64_t ey = w.y + w.steps * w.dy;
    if (w.x < 0 || w.y < 0 || ex < 0 || ey < 0 || (w.x >> 16) >= map.GetWidth() ||
        (w.y >> 16) >= map.GetHeight() || (ex >> 16) >= map.GetWidth() || (ey >> 16) >= map.GetHeight())
        return WalkStart::Outside;
    return WalkStart::Ok;
}

// Converts a world height to tile height units and clamps it, so extreme heights flatten at the
// limit.
std::int64_t RayHeight(float z, float scale) {
    const double h = std::nearbyint(double(z) * double(scale));
    return std::int64_t(std::clamp(h, -double(kRayHeightLimit), double(kRayHeightLimit)));
}

} // namespace

// ---------------------------------------------------------------------------
// Openness and place

bool CAIMap::IsLayerOpen(int layer, const Vector3& point) const {
    // The layer is checked before it reaches GetCode. A movement code of 0 means closed.
    int x, y;
    if (layer < 0 || layer >= kAILayerCount || !TileInside(point.x, point.y, x, y))
        return false;
    return GetCode(x, y, layer) != 0;
}

// An object that is not an AI unit gets false here, whereas CanUnitFitAt gives it true.
bool CAIMap::IsUnitTileOpen(CMapObject* object) const {
    const IAIUnit* unit = AsAIUnit(object);
    if (!unit)
        return false;
    return IsLayerOpen(unit->GetAILayer(), object->GetLocalPosition());
}

// The unit's own tile is tried first, with a height difference of 0, so an open own tile can be
// enough for true. Otherwise one of the eight tiles around it must be open with a positive slope
// entry.
bool CAIMap::HasOpenNeighbour(CMapObject* object) const {
    const IAIUnit* unit = AsAIUnit(object);
    int x, y;
    if (!unit || !TileInside(object->GetLocalPosition().x, object->GetLocalPosition().y, x, y))
        return false;
    const int layer = unit->GetAILayer();
    if (layer < 0 || layer >= kAILayerCount)
        return false;
    // Points at the middle of the table so that it can be indexed by a signed height difference.
    const std::int32_t* slope = (layer == 0 ? steepSlope_ : gentleSlope_) + kSlopeCentre;
    static const int kOrder[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                     {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int h = Tile(x, y).height;
    for (const auto& o : kOrder) {
        const int nx = x + o[0];
        const int ny = y + o[1];
        if (!IsInside(nx, ny) || GetCode(nx, ny, layer) == 0)
            continue;
        // The clamp keeps the index within kSlopeCentre of the middle. From height 100 to 90 the
        // entry read is slope[-10].
        const int diff = std::clamp(int(Tile(nx, ny).height) - h, -kSlopeCentre, kSlopeCentre);
        if (slope[diff] > 0)
            return true;
    }
    return false;
}

// On false, reason tells why: 1 for the tile's clearance value, 2 for its second presence, 0 for a
// null object or a point off the map. An object that is not an AI unit always fits once the point
// is inside.
bool CAIMap::CanUnitFitAt(CMapObject* object, float px, float py, int& reason) const {
    reason = 0;
    int x, y;
    if (!object || !TileInside(px, py, x, y))
        return false;
    const IAIUnit* unit = AsAIUnit(object);
    if (!unit)
        return true;
    // The unit fits while its value is at least the tile's: 3 passes on a tile of 3 and fails on a
    // tile of 4.
    const int t = GetUnitClearanceValue(unit->GetAIRadius());
    if (t < Tile(x, y).clearance) {
        reason = 1;
        return false;
    }
    if (t < SecondPresence(x, y)) {
        reason = 2;
        return false;
    }
    return true;
}

// A looser CanUnitFitAt with the same reason codes, which lets a unit leave a tile that is already
// too crowded for it.
bool CAIMap::CanUnitStepTo(CMapObject* object, float px, float py, int& reason) const {
    reason = 0;
    int x, y;
    if (!object || !TileInside(px, py, x, y))
        return false;
    const IAIUnit* unit = AsAIUnit(object);
    if (!unit)
        return true;
    const int t = GetUnitClearanceValue(unit->GetAIRadius());
    int ux = -1, uy = -1;
    // Without a tile of its own the unit gets no such leave, and the short-circuit on own keeps
    // the -1 indices from being used.
    const bool own = TileInside(object->GetLocalPosition().x, object->GetLocalPosition().y, ux, uy);
    const int first = Tile(x, y).clearance;
    const int second = SecondPresence(x, y);
    // A unit may always step to a less crowded tile.
    if (first > t && !(own && Tile(ux, uy).clearance >= first)) {
        reason = 1;
        return false;
    }
    if (second > t && !(own && SecondPresence(ux, uy) >= second)) {
        reason = 2;
        return false;
    }
    return true;
}

// target is both the wish and the result. It changes only when another tile is chosen, and then
// only in x and y; on false it is left as given.
bool CAIMap::FindFreePlaceNear(CMapObject* object, const Vector3& start, Vector3& target) {
    const IAIUnit* unit = AsAIUnit(object);
    int sx, sy, tx, ty;
    if (!unit || !AITileOfPoint(start.x, start.y, sx, sy) || !AITileOfPoint(target.x, target.y, tx, ty))
        return false;
    // A start on the outermost ring of tiles is refused.
    if (!(sx > 0 && sx < width_ - 1 && sy > 0 && sy < height_ - 1))
        return false;
    const int layer = unit->GetAILayer();
    // Candidates must share the start's region, so that the place found belongs to the same area.
    // Region 0 switches this test off.
    const int region = pathFinder_.GetRegionAt(layer, sx, sy);
    const std::vector<CellOffset>& offsets = GetCellOffsets();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // Added in 64 bits and bounds-checked before narrowing, as offsets may lead off the map.
        const std::int64_t x = std::int64_t(tx) + offsets[i].dx;
        const std::int64_t y = std::int64_t(ty) + offsets[i].dy;
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            continue;
        // Centre of the tile in world units: tile 7 gives 3.75.
        const float cx = (float(x) + 0.5f) * 0.5f;
        const float cy = (float(y) + 0.5f) * 0.5f;
        int reason;
        if (!CanUnitFitAt(object, cx, cy, reason) || layer < 0 || layer >= kAILayerCount ||
            GetCode(int(x), int(y), layer) == 0)
            continue;
        if (region != 0 && pathFinder_.GetRegionAt(layer, int(x), int(y)) != region)
            continue;
        // The first offset keeps the caller's exact point instead of snapping it to a tile centre,
        // which relies on that entry being the zero offset. The first candidate to pass wins, so
        // the list's order sets the preference.
        if (i != 0) {
            target.x = cx;
            target.y = cy;
        }
        return true;
    }
    return false;
}

// Returns the first match in the order of the sector query, which need not be the nearest. The
// object itself, dead objects and objects that are not AI units are skipped.
CMapObject* CAIMap::FindBlockingUnit(CMapObject* object, const Vector3& point) {
    const IAIUnit* unit = AsAIUnit(object);
    if (!unit)
        return nullptr;
    std::vector<CMapObject*> near;
    sectorGrid_.QueryRadius(point, near, 10.0f);
    const float radius = unit->GetAIRadius();
    const int t = GetUnitClearanceValue(radius);
    int ux = 0, uy = 0;
    const bool unitPlaced = AITileOfPoint(object->GetLocalPosition().x, object->GetLocalPosition().y, ux, uy);
    for (CMapObject* other : near) {
        const IAIUnit* o = AsAIUnit(other);
        if (other == object || !o || other->IsDead())
            continue;
        const Vector3& p = other->GetLocalPosition();
        const float dx = p.x - point.x;
        const float dy = p.y - point.y;
        const float reach = o->GetAIRadius() + radius;
        // Circles that only touch do not block.
        if (!(dx * dx + dy * dy < reach * reach))
            continue;
        // The other unit's presence mask can overrule the circle test, read at the asking unit's
        // current tile rather than at point. Without a mask, or beyond its 16 by 16 tiles, the
        // circles alone decide.
        const std::shared_ptr<const CPresenceMask> mask = GetPresenceMask(o->GetAIRadius());
        int ox, oy;
        if (mask && unitPlaced && AITileOfPoint(p.x, p.y, ox, oy)) {
            const std::int64_t mx = std::int64_t(ux) - ox;
            const std::int64_t my = std::int64_t(uy) - oy;
            // Adding 8 turns offsets -8 to 7 into indices 0 to 15, row first. A unit at tile
            // (20,30) beside another at (23,28) has offsets -3 and 2 and reads At(10, 5).
            if (mx >= -8 && mx <= 7 && my >= -8 && my <= 7 && mask->At(int(my) + 8, int(mx) + 8) < t)
                continue;
        }
        return other;
    }
    return nullptr;
}

bool CAIMap::IsOnCheapTile(CMapObject* object) const {
    const IAIUnit* unit = AsAIUnit(object);
    int x, y;
    if (!unit || !TileInside(object->GetLocalPosition().x, object->GetLocalPosition().y, x, y))
        return false;
    StepCostContext context;
    // Must run before stepCost is indexed, since the context starts with a null table.
    GetUnitStepCostContext(object, context);
    const int layer = std::clamp(unit->GetAILayer(), 0, kAILayerCount - 1);
    int code = GetCode(x, y, layer);
    // Tiles with a kind 3 interval get their code evaluated anew for the walker's height on this
    // layer, in place of the stored one.
    if (TileHasKind3(x, y)) {
        TileEvaluation evaluation;
        code = EvaluateTileCode(evaluation, layer,
                                int(std::nearbyint(LayerWalkerHeight(layer) * heightScale_)), x, y);
    }
    const std::int32_t cost = context.stepCost[code];
    return cost > 0 && cost < 12000;
}

// ---------------------------------------------------------------------------
// Heights, water and types

float CAIMap::GetTileHeight(int x, int y) const {
    if (!IsInside(x, y))
        return 0.0f;
    return float(Tile(x, y).height) / heightScale_;
}

float CAIMap::GetSurfaceHeight(const Vector3& point) const {
    int x, y;
    if (!TileInside(point.x, point.y, x, y))
        return 0.0f;
    const AITile& tile = Tile(x, y);
    // The low flag bits hold a depth in the same units as the height; it is added before scaling.
    return float(tile.height + (tile.flags & kTileDepthMask)) / heightScale_;
}

bool CAIMap::IsWater(const Vector3& point) const {
    int x, y;
    return TileInside(point.x, point.y, x, y) && (Tile(x, y).flags & kTileWater) != 0;
}

int CAIMap::GetTileType(const Vector3& point) const {
    int x, y;
    if (!TileInside(point.x, point.y, x, y))
        return -1;
    return int(Cell(x, y) & kCellTypeMask);
}

// Off the map, or for a type without a description, entry 0 is returned. The reference points into
// tileDescs_ or to a static empty description, so do not keep it across changes to tileDescs_.
const TileDesc& CAIMap::GetTileDesc(const Vector3& point) const {
    static const TileDesc kNone;
    if (tileDescs_.empty())
        return kNone;
    const int type = GetTileType(point);
    if (type < 0 || std::size_t(type) >= tileDescs_.size())
        return tileDescs_[0];
    return tileDescs_[std::size_t(type)];
}

bool CAIMap::TileHasKind3(int x, int y) const {
    if (!IsInside(x, y))
        return false;
    std::vector<TileInterval> intervals;
    GetTileIntervals(x, y, intervals);
    for (const TileInterval& iv : intervals)
        if (iv.kind == 3)
            return true;
    return false;
}

bool CAIMap::IsInKind3Zone(const Vector3& point) const {
    int x, y;
    return TileInside(point.x, point.y, x, y) && TileHasKind3(x, y);
}

// Compares the four side neighbours, not the diagonals. Border tiles give 0 because a neighbour
// would lie off the map.
float CAIMap::GetMaxStepAround(const Vector3& point) const {
    int x, y;
    if (!TileInside(point.x, point.y, x, y) || x == 0 || y == 0 || x == width_ - 1 || y == height_ - 1)
        return 0.0f;
    const int h = Tile(x, y).height;
    const int largest = std::max({std::abs(Tile(x, y + 1).height - h), std::abs(Tile(x, y - 1).height - h),
                                  std::abs(Tile(x + 1, y).height - h), std::abs(Tile(x - 1, y).height - h)});
    return float(largest) / heightScale_;
}

// Finds the largest height change between successive samples, up or down. Tile heights 10, 14, 9
// give 5, divided by heightScale_. Equal points give a fixed 1 and lines off the map a fixed 100,
// whatever the ground.
float CAIMap::GetMaxStepAlong(const Vector3& from, const Vector3& to) const {
    FixedWalk w;
    switch (StartWalk(*this, from, to, w)) {
    case WalkStart::ZeroLength:
        return 1.0f;
    case WalkStart::Outside:
        return 100.0f;
    case WalkStart::Ok:
        break;
    }
    int previous = Tile(int(w.x >> 16), int(w.y >> 16)).height;
    int largest = 0;
    for (std::int64_t i = 0; i < w.steps; ++i) {
        w.x += w.dx;
        w.y += w.dy;
        const int h = Tile(int(w.x >> 16), int(w.y >> 16)).height;
        largest = std::max(largest, std::abs(h - previous));
        previous = h;
    }
    return float(largest) / heightScale_;
}

// ---------------------------------------------------------------------------
// Sight

float CAIMap::IsLineOfSight(const Vector3& from, const Vector3& to) const {
    FixedWalk w;
    switch (StartWalk(*this, from, to, w)) {
    case WalkStart::ZeroLength:
        return 1.0f;
    case WalkStart::Outside:
        return 0.0f;
    case WalkStart::Ok:
        break;
    }
    if (w.steps < 1)
        return 1.0f;
    const std::int64_t j = RayHeight(from.z, heightScale_);
    const std::int64_t k = RayHeight(to.z, heightScale_);
    // Height change per step in 16.16, so the ray rises or falls evenly along the walk.
    const std::int64_t m = std::int64_t(std::nearbyint(double(k - j) * 65536.0 / w.halfLength));
    std::int64_t ray = j * 65536;
    float result = 1.0f;
    std::vector<TileInterval> intervals;
    // Both ends lie inside the map, so every step does: no test per step.
    const AITile* tiles = tiles_.data();
    const std::size_t stride = std::size_t(width_);
    // The tiles a few steps ahead are fetched early: the walk is bound by
    // waiting for tiles, and its path is known from the start.
    constexpr std::int64_t kAhead = 8;
    std::int64_t aheadX = w.x + kAhead * w.dx, aheadY = w.y + kAhead * w.dy;
    for (std::int64_t i = 0; i < w.steps; ++i) {
        w.x += w.dx;
        w.y += w.dy;
        ray += m;
        // The bound keeps the early address inside the tiles the walk will really visit. At step i
        // it is the tile read at step i + 8.
        if (i + kAhead < w.steps) {
            aheadX += w.dx;
            aheadY += w.dy;
            __builtin_prefetch(&tiles[std::size_t(aheadY >> 16) * stride + std::size_t(aheadX >> 16)]);
        }
        const std::int64_t h = ray >> 16;
        const std::size_t at = std::size_t(w.y >> 16) * stride + std::size_t(w.x >> 16);
        // Ground level with the ray already blocks it.
        if (std::int64_t(tiles[at].height) >= h)
            return 0.0f;
        if (!(tiles[at].flags & kTileIntervals))
            continue;
        const int x = int(w.x >> 16);
        const int y = int(w.y >> 16);
        GetTileIntervals(x, y, intervals);
        for (const TileInterval& iv : intervals) {
            if (iv.bottom <= h && h <= iv.top) {
                // Applied per step, not per tile or object, so depth matters: ten steps inside
                // intervals of factor 0.98 leave about 0.82. The floor of 0.0001 keeps this
                // outcome apart from ground, which returns 0.
                result *= kSightFactors[iv.sight & 3];
                if (result < 0.0001f)
                    return 0.0001f;
            }
        }
    }
    return result;
}

// Builds a square grid of side by side bytes around the eye; map tile (i, j) is at (j - originY) *
// side + (i - originX). If the square misses the map, grid stays empty although side and origin
// are set, so test the grid before reading it.
void CAIMap::MarkVisibleTiles(const Vector3& eye, float radius, const Vector3& direction, float coneCos,
                              float targetHeight, std::vector<std::uint8_t>& grid, int& originX, int& originY,
                              int& side) const {
    grid.clear();
    originX = originY = side = 0;
    int ex, ey;
    if (!(std::isfinite(radius) && radius > 0.0f) || !AITileOfPoint(eye.x, eye.y, ex, ey) ||
        !std::isfinite(eye.z))
        return;
    // No tile of the map lies farther than its own size from an eye inside it.
    const double span = double(std::max(width_, height_)) + std::abs(double(ex)) + std::abs(double(ey));
    // A radius of 3.2 gives n = 7 and a side of 14; with the eye on tile 20 the columns are 13 to
    // 26. The cap by span keeps a huge radius from overflowing the int.
    const int n = int(std::min(std::nearbyint(2.0 * double(radius) - 0.5) + 1.0, span + 1.0));
    side = 2 * n;
    originX = ex - n;
    originY = ey - n;
    const int i0 = int(std::max<std::int64_t>(std::int64_t(ex) - n, 0));
    const int i1 = int(std::min<std::int64_t>(std::int64_t(ex) + n, width_));
    const int j0 = int(std::max<std::int64_t>(std::int64_t(ey) - n, 0));
    const int j1 = int(std::min<std::int64_t>(std::int64_t(ey) + n, height_));
    if (i0 >= i1 || j0 >= j1)
        return;
    grid.assign(std::size_t(side) * std::size_t(side), 0);
    MarkVisibleWindow(eye, radius, direction, coneCos, targetHeight, i0, j0, i1, j1, grid.data(), originX, originY,
                      side);
}

// Only writes ones, so the caller must clear out beforehand. The window is clipped to the map, and
// out must cover what remains. A coneCos of -1 or less drops the cone test, and a targetHeight
// below -100 drops the sight test.
void CAIMap::MarkVisibleWindow(const Vector3& eye, float radius, const Vector3& direction, float coneCos,
                               float targetHeight, int i0, int j0, int i1, int j1, std::uint8_t* out, int outX,
                               int outY, std::int64_t stride) const {
    i0 = std::max(i0, 0);
    j0 = std::max(j0, 0);
    i1 = std::min(i1, width_);
    j1 = std::min(j1, height_);
    const bool cone = coneCos > -1.0f;
    const bool sightTest = targetHeight >= -100.0f;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            // A tile is judged by its low corner, not its centre.
            const float px = 0.5f * float(i);
            const float py = 0.5f * float(j);
            const float rx = px - eye.x;
            const float ry = py - eye.y;
            const float rz = -eye.z;
            const float a = std::sqrt(rx * rx + ry * ry);
            if (!(a <= radius))
                continue;
            if (cone && !(coneCos * a <= rx * direction.x + ry * direction.y + rz * direction.z))
                continue;
            bool visible = true;
            if (sightTest) {
                const float f = IsLineOfSight(eye, Vector3{px, py, targetHeight + GetTileHeight(i, j)});
                // Dimmed sight shortens the reach: with radius 20 and a factor of 0.5, tiles are
                // seen up to 10 units away.
                visible = radius * f >= a;
            }
            if (visible)
                out[std::size_t((std::int64_t(j) - outY) * stride + (std::int64_t(i) - outX))] = 1;
        }
}

// ---------------------------------------------------------------------------
// Grid operations of the map

void CAIMap::SetObjectOrientation(CMapObject* object, const Quaternion& orientation) {
    if (!object)
        return;
    // Taken out before the turn and added after it, so the grid never holds the object while its
    // orientation changes.
    const bool inGrid = sectorGrid_.RemoveObject(object);
    object->SetLocalOrientation(orientation);
    if (inGrid)
        sectorGrid_.AddObject(object);
}

// Tests the place with the object out of the sector grid. The result is stored first so that the
// object is put back on either outcome. Objects that are not AI units pass at once, without a
// bounds check.
bool CAIMap::CanStandAt(CMapObject* object, const Vector3& point) {
    const IAIUnit* unit = AsAIUnit(object);
    if (!unit)
        return true;
    const bool inGrid = sectorGrid_.RemoveObject(object);
    int reason;
    const bool result =
        CanUnitFitAt(object, point.x, point.y, reason) && IsLayerOpen(unit->GetAILayer(), point);
    if (inGrid)
        sectorGrid_.AddObject(object);
    return result;
}
