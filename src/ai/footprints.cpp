/*
 * Gathers map tiles into lists and writes soft presence values onto the AI map. A footprint list
 * keeps its items in one vector and chains them by index through 16 buckets, so a tile can be
 * found again while heights are merged into it. A presence mask is a 16 x 16 patch of falling
 * values, shared by radii that round to the same step. A presence layer cuts such a patch into 4 x
 * 4 blocks, stores each as a cell with its owner and writes the maximum to the map. Removal
 * rebuilds that maximum from the remaining cells and needs the position used when adding.
 */
#include "ai/footprints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_map.h"

// ---------------------------------------------------------------------------
// Footprint lists

void CFootprintList::Clear() {
    // The heads hold indices into the vector, so both must be emptied together.
    items_.clear();
    std::fill(std::begin(heads_), std::end(heads_), -1);
}

FootprintItem* CFootprintList::Find(int x, int y) {
    // Masking gives a bucket from 0 to 15 for negative sums too: tile (-1, 0) lands in bucket 15.
    // Tiles with equal sums share a bucket, so both coordinates are still compared.
    for (std::int32_t i = heads_[(x + y) & 15]; i >= 0; i = items_[std::size_t(i)].next) {
        FootprintItem& item = items_[std::size_t(i)];
        if (item.x == x && item.y == y)
            return &item;
    }
    return nullptr;
}

// Links the item in without looking for an existing one, so the merging methods call Find first to
// keep one item a tile. The reference is good only until the next Append, which may move the
// vector.
FootprintItem& CFootprintList::Append(int x, int y) {
    const int bucket = (x + y) & 15;
    FootprintItem item;
    item.x = x;
    item.y = y;
    item.next = heads_[bucket];
    heads_[bucket] = std::int32_t(items_.size());
    items_.push_back(item);
    return items_.back();
}

void CFootprintList::MergeTop(int x, int y, int h, int kind, int sight) {
    if (FootprintItem* item = Find(x, y)) {
        item->top = std::max(item->top, h);
        // The lower kind and sight win, whatever the order of the calls.
        item->kind = std::uint8_t(std::min<int>(item->kind, kind));
        item->sight = std::uint8_t(std::min<int>(item->sight, sight));
        return;
    }
    FootprintItem& item = Append(x, y);
    // No bottom is known yet, so the largest value lets the first MergeBottom win: a later h of 40
    // gives bottom 40.
    item.bottom = std::numeric_limits<std::int32_t>::max();
    item.top = h;
    item.kind = std::uint8_t(kind);
    item.sight = std::uint8_t(sight);
}

void CFootprintList::MergeBottom(int x, int y, int h, int kind, int sight) {
    if (FootprintItem* item = Find(x, y)) {
        // An existing item keeps its kind and sight; they are used only when this call creates it.
        item->bottom = std::min(item->bottom, h);
        return;
    }
    FootprintItem& item = Append(x, y);
    item.bottom = h;
    item.top = 0;
    item.kind = std::uint8_t(kind);
    item.sight = std::uint8_t(sight);
}

bool CFootprintList::GetBox(int& x0, int& x1, int& y0, int& y1) const {
    // The outputs are left untouched when there is nothing to measure.
    if (items_.empty())
        return false;
    x0 = y0 = std::numeric_limits<int>::max();
    x1 = y1 = std::numeric_limits<int>::min();
    for (const FootprintItem& item : items_) {
        x0 = std::min(x0, item.x);
        x1 = std::max(x1, item.x);
        y0 = std::min(y0, item.y);
        y1 = std::max(y1, item.y);
    }
    return true;
}

namespace {

// The tile range [lo, hi] of a disc's square, clipped to [0, size - 1]; false
// when nothing is left.
bool DiscRange(double centreHalf, double r2, int size, int& lo, int& hi) {
    // One tile of slack on each side covers the rounding, and the callers' circle test drops the
    // surplus. Centre 10, r2 4 and size 12 give 5 to 15, clipped to 5 to 11.
    const double a = std::nearbyint(centreHalf - r2) - 1.0;
    const double b = std::nearbyint(centreHalf + r2) + 1.0;
    if (b < 0.0 || a > double(size - 1))
        return false;
    // Clamped while still double, so a huge finite radius cannot overflow the conversion to int.
    lo = int(std::max(a, 0.0));
    hi = int(std::min(b, double(size - 1)));
    return lo <= hi;
}

bool Finite3(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void CFootprintList::AddDisc(const CAIMap& map, const Vector3& centre, float radius) {
    Clear();
    if (!Finite3(centre) || !std::isfinite(radius))
        return;
    // Positions are doubled to reach tile coordinates, and the radius gains one tile. Radius 1
    // gives 3: around tile (10, 10), tile (12, 12) is in, as 8 < 9, and (13, 10) is out, as 9 is
    // not below 9.
    const double r2 = 2.0 * double(radius) + 1.0;
    const double cx = 2.0 * double(centre.x);
    const double cy = 2.0 * double(centre.y);
    int i0, i1, j0, j1;
    if (!DiscRange(cx, r2, map.GetWidth(), i0, i1) || !DiscRange(cy, r2, map.GetHeight(), j0, j1))
        return;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const double ddx = cx - i;
            const double ddy = cy - j;
            if (ddx * ddx + ddy * ddy < r2 * r2) {
                // The list was just cleared and the loops meet each tile once, so no Find is
                // needed against duplicates.
                FootprintItem& item = Append(i, j);
                item.bottom = 0;
                item.top = 1;
                item.kind = 3;
                item.sight = 3;
            }
        }
}

void CFootprintList::AddDirectedDisc(const CAIMap& map, const Vector3& centre, float width,
                                     const Vector3& direction) {
    Clear();
    if (!Finite3(centre) || !Finite3(direction) || !std::isfinite(width))
        return;
    const double dx = direction.x;
    const double dy = direction.y;
    const double dz = direction.z;
    // The length of the direction, height included, serves as the radius of the disc.
    const double r = 2.0 * std::sqrt(dx * dx + dy * dy + dz * dz) + 1.0;
    const double m = std::sqrt(dx * dx + dy * dy) * (2.0 * double(width) + 1.0);
    // A direction with no horizontal part makes m zero, and a width of -0.5 or less makes it zero
    // or negative. Both leave the list empty before m is used as a divisor; the negated test also
    // catches NaN.
    if (!(m > 0.0) || !std::isfinite(r) || !std::isfinite(m))
        return;
    const double cx = 2.0 * double(centre.x);
    const double cy = 2.0 * double(centre.y);
    int i0, i1, j0, j1;
    if (!DiscRange(cx, r, map.GetWidth(), i0, i1) || !DiscRange(cy, r, map.GetHeight(), j0, j1))
        return;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const double ddx = cx - i;
            const double ddy = cy - j;
            if (ddx * ddx + ddy * ddy >= r * r)
                continue;
            if (((cy - j) * dx - (cx - i) * dy) / m < 1.0) {
                FootprintItem& item = Append(i, j);
                item.bottom = 0;
                item.top = 1;
                item.kind = 3;
                item.sight = 3;
            }
        }
}

// ---------------------------------------------------------------------------
// Presence masks

CPresenceMask::CPresenceMask(float radius) : radius_(radius) {
    for (int row = 0; row < kPresenceMaskSide; ++row)
        for (int col = 0; col < kPresenceMaskSide; ++col) {
            const int dy = row - 8;
            const int dx = col - 8;
            // The value drops by 8 for each tile of distance from (8, 8). Radius 1.0 gives 48 at
            // the centre, 40 one tile away and 0 from six tiles on.
            const double v =
                std::nearbyint((double(radius) + 2.0 - 0.5 * std::sqrt(double(dx * dx + dy * dy))) * 16.0);
            values_[row][col] = v > 0.0 ? std::uint8_t(std::min(v, 255.0)) : 0;
        }
}

std::shared_ptr<const CPresenceMask> GetPresenceMaskForRadius(float radius) {
    static std::map<int, std::shared_ptr<const CPresenceMask>> cache;
    if (!std::isfinite(radius) || radius <= 0.2f)
        return nullptr;
    // Larger radii would pass the byte range; the largest unit radius is 2.0.
    radius = std::min(radius, 2.0f);
    // Rounded to tenths plus one, so radius 1.0 gives step 11 and a mask built for 1.1. Steps run
    // from 3 to 21, which limits the cache to 19 masks.
    const int step = int(std::nearbyint(radius * 10.0f + 1.0f));
    auto it = cache.find(step);
    if (it == cache.end())
        it = cache.emplace(step, std::make_shared<const CPresenceMask>(float(step) * 0.1f)).first;
    return it->second;
}

// ---------------------------------------------------------------------------
// Presence layers

void CPresenceLayer::Clear() {
    // Forgets the cells only; bytes already written to the map stay as they are.
    std::fill(std::begin(heads_), std::end(heads_), -1);
    free_ = -1;
    cells_.clear();
    used_ = 0;
}

std::size_t CPresenceLayer::GetCellCount() const {
    return used_;
}

// With merge set a byte can only rise, which suits a new cell. Without it the bytes are replaced,
// so the caller must pass the maximum over all cells of the block.
void CPresenceLayer::WriteCell(int bx, int by, const std::uint8_t* values, bool merge) {
    if (!map_)
        return;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Widened so the multiplication cannot overflow. Blocks may hang over the map's edge;
            // their outside tiles are skipped.
            const std::int64_t x = std::int64_t(bx) * 4 + c;
            const std::int64_t y = std::int64_t(by) * 4 + r;
            if (x < 0 || y < 0 || x >= map_->GetWidth() || y >= map_->GetHeight())
                continue;
            std::uint8_t& target =
                which_ == 0 ? map_->Tile(int(x), int(y)).clearance : map_->SecondPresence(int(x), int(y));
            const std::uint8_t v = values[r * 4 + c];
            target = merge ? std::max(target, v) : v;
        }
}

void CPresenceLayer::AddMask(PresenceOwner owner,
                             const std::uint8_t (&mask)[kPresenceMaskSide][kPresenceMaskSide], int ox,
                             int oy) {
    // The patch may start up to 3 tiles into a block, and 3 + 16 fits in five blocks of 4. An ox
    // of -3 gives offset 1 in block -1, which begins at tile -4.
    std::uint8_t frame[20][20] = {};
    const int fx = ox & 3;
    const int fy = oy & 3;
    for (int r = 0; r < kPresenceMaskSide; ++r)
        for (int c = 0; c < kPresenceMaskSide; ++c)
            frame[fy + r][fx + c] = mask[r][c];
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) {
            std::uint8_t values[16];
            bool any = false;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    values[r * 4 + c] = frame[row * 4 + r][col * 4 + c];
                    any = any || values[r * 4 + c] != 0;
                }
            // A block of zeros could not raise any byte, so it gets no cell.
            if (!any)
                continue;
            // Freed cells are reused before the pool grows. Growth may move the cells, so the
            // reference is taken only afterwards.
            std::int32_t index = free_;
            if (index >= 0) {
                free_ = cells_[std::size_t(index)].next;
            } else {
                index = std::int32_t(cells_.size());
                cells_.emplace_back();
            }
            Cell& cell = cells_[std::size_t(index)];
            cell.bx = (ox >> 2) + col;
            cell.by = (oy >> 2) + row;
            cell.owner = owner;
            std::memcpy(cell.values, values, 16);
            const int bucket = Bucket(cell.bx, cell.by);
            cell.next = heads_[bucket];
            heads_[bucket] = index;
            ++used_;
            WriteCell(cell.bx, cell.by, cell.values, true);
        }
}

// Visits the same 25 blocks as AddMask, so ox and oy must fall in the blocks used then; cells
// elsewhere would stay behind.
void CPresenceLayer::RemoveOwner(PresenceOwner owner, int ox, int oy) {
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) {
            const int bx = (ox >> 2) + col;
            const int by = (oy >> 2) + row;
            const int bucket = Bucket(bx, by);
            std::uint8_t maximum[16] = {};
            bool freed = false;
            std::int32_t* link = &heads_[bucket];
            while (*link >= 0) {
                const std::int32_t index = *link;
                Cell& cell = cells_[std::size_t(index)];
                if (cell.bx != bx || cell.by != by) {
                    link = &cell.next;
                    continue;
                }
                // The cell leaves its chain before its next field is reused for the free list. The
                // link does not advance, as it already holds the following index.
                if (cell.owner == owner) {
                    *link = cell.next;
                    cell.next = free_;
                    free_ = index;
                    --used_;
                    freed = true;
                    continue;
                }
                for (int k = 0; k < 16; ++k)
                    maximum[k] = std::max(maximum[k], cell.values[k]);
                link = &cell.next;
            }
            // A maximum cannot be undone from the bytes alone. If this owner gave a tile 48 and
            // another gave 30, the tile now drops to 30; with no cells left it drops to 0.
            if (freed)
                WriteCell(bx, by, maximum, false);
        }
}
