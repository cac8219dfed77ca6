/*
 * Keeps a fog as a sorted map of cells that fade in and out. SetArea marks which cells are covered
 * and adds new ones at value 0; Segment then moves the values one step per tick and erases faded
 * cells. BuildSprites turns what remains into sprites with the value as alpha, while PrepareBounds
 * refreshes the culling bounds of large fogs after SetArea has added cells.
 */
#include "terrain/visibility_fog.h"

#include <algorithm>
#include <cmath>

#include "foundation/random.h"

namespace {

// Cell coordinates are stored as int16 and packed into a 32-bit key, so neither may exceed this.
constexpr std::int32_t kMaxCell = 32767;

// A word of the shared random table scaled into 0..0.5.
float HalfUnit() {
    return float(double(IsaacNextRandom(SharedRandom())) * (1.0 / 8589934592.0));
}

} // namespace

bool CVisibilityFog::SetArea(const FogArea& area) {
    if (area.width < 0 || area.height < 0)
        return false;
    const std::int64_t count = std::int64_t(area.width) * area.height;
    if (std::int64_t(area.cells.size()) != count || count > host_.GetMapCellCount())
        return false;
    if (count > 0) {
        const std::int64_t x1 = std::int64_t(area.x0) + area.width - 1;
        const std::int64_t y1 = std::int64_t(area.y0) + area.height - 1;
        if (area.x0 < 0 || area.y0 < 0 || x1 > kMaxCell || y1 > kMaxCell)
            return false;
    }
    // Reached only after the checks, so a refused area changes nothing. Cells absent from the new
    // area stay uncovered and fade out in Segment.
    for (auto& entry : cells_)
        entry.second.covered = 0;
    for (std::int32_t i = 0; i < area.height; ++i) {
        for (std::int32_t j = 0; j < area.width; ++j) {
            if (!area.cells[std::size_t(i) * std::size_t(area.width) + std::size_t(j)])
                continue;
            const std::int32_t cx = area.x0 + j;
            const std::int32_t cy = area.y0 + i;
            auto found = cells_.find(Key(cx, cy));
            if (found != cells_.end()) {
                found->second.covered = 1;
                continue;
            }
            FogCell cell;
            cell.cellX = std::int16_t(cx);
            cell.cellY = std::int16_t(cy);
            cell.covered = 1;
            cell.value = 0.0f;
            const float r1 = HalfUnit();
            const float r2 = HalfUnit();
            // Jitters the centre by up to a quarter cell either way: cx = 10 lands between 4.875
            // and 5.125.
            cell.x = (float(cx) + r1 - 0.25f) * 0.5f;
            cell.y = (float(cy) + r2 - 0.25f) * 0.5f;
            cell.z = host_.GetSurfaceHeight(cell.x, cell.y) + 0.5f;
            cell.phase = std::uint8_t(IsaacNextRandom(SharedRandom()) % kFrames);
            cells_.emplace(Key(cx, cy), cell);
            // Additions make the bounds stale; removals do not, since the old box still encloses
            // the rest.
            boundsValid_ = 0;
        }
    }
    return true;
}

int CVisibilityFog::Segment(int referenceCount) {
    for (auto it = cells_.begin(); it != cells_.end();) {
        FogCell& c = it->second;
        // Halves the distance to 1 or to 0: a new covered cell goes 0, 0.5, 0.75, and an uncovered
        // one at 1 drops below 0.01 on the seventh tick.
        c.value = c.covered ? 1.0f - (1.0f - c.value) * 0.5f : c.value * 0.5f;
        c.phase = std::uint8_t((c.phase + 1) % kFrames);
        if (c.value < 0.01f)
            it = cells_.erase(it);
        else
            ++it;
    }
    return referenceCount > 1 || !cells_.empty() ? 1 : 0;
}

void CVisibilityFog::ComputeBounds() {
    Vector3 low{1e30f, 1e30f, 1e30f};
    Vector3 high{-1e30f, -1e30f, -1e30f};
    for (const auto& entry : cells_) {
        const FogCell& c = entry.second;
        low = Vector3{std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
        high = Vector3{std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
    }
    high = Vector3{high.x + 0.5f, high.y + 0.5f, high.z + 0.5f};
    low = Vector3{low.x - 0.5f, low.y - 0.5f, low.z - 0.5f};
    // The corners are kept relative to the centre, so high_ is the half extent and its length the
    // radius of the enclosing sphere.
    centre_ = Vector3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    low_ = Vector3{low.x - centre_.x, low.y - centre_.y, low.z - centre_.z};
    high_ = Vector3{high.x - centre_.x, high.y - centre_.y, high.z - centre_.z};
    radius_ = std::sqrt(high_.x * high_.x + high_.y * high_.y + high_.z * high_.z);
    boundsFlags_ = 3;
    boundsValid_ = 1;
}

bool CVisibilityFog::PrepareBounds() {
    if (cells_.size() > kBoundedCells && !boundsValid_)
        ComputeBounds();
    // Bounds left from a larger fog would cull cells added outside them.
    return boundsValid_ != 0;
}

void CVisibilityFog::BuildSprites(std::vector<FogSprite>& out) const {
    out.clear();
    out.reserve(std::max<std::size_t>(cells_.size(), 4096));
    for (const auto& entry : cells_) {
        const FogCell& c = entry.second;
        // A value of 0.5 gives 127.5, rounded to alpha 128 over white.
        const std::uint32_t alpha = std::uint32_t(std::clamp(std::lround(c.value * 255.0f), 0L, 255L));
        out.push_back(FogSprite{Vector3{c.x, c.y, c.z}, 0.4f, alpha << 24 | 0xFFFFFFu, c.phase});
    }
}

void CVisibilityFog::Clear() {
    cells_.clear();
    boundsValid_ = 0;
}

// Frame 5 gives u 0.25 to 0.5 and v 0.75 down to 0.5.
void FogFrameRectangle(int frame, float& u0, float& v0, float& u1, float& v1) {
    u0 = float(frame % 4) * 0.25f;
    u1 = u0 + 0.25f;
    v0 = 1.0f - float(frame / 4) * 0.25f;
    v1 = 1.0f - float(frame / 4 + 1) * 0.25f;
}
