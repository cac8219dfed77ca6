/*
 * Divides the map into square sectors, lists the units and the other objects of each, and keeps
 * their footprints on the AI map in step. An object's stored grid tile ties it to its sector:
 * adding sets it, moving updates it, and removal finds the sector through it and resets it to -1.
 * Radius queries walk a shared table of sector offsets sorted by gap, then test each unit's exact
 * distance. SetSize must supply the map before objects can be added.
 */
#include "ai/sector_grid.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_map.h"
#include "mapobjects/map_object.h"

// ---------------------------------------------------------------------------
// Sectors and their interval pools

void CSector::Clear() {
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::vector<CMapObject*>().swap(objects);
    std::vector<CMapObject*>().swap(units);
    freeHead = -1;
    std::vector<IntervalPoolEntry>().swap(pool);
}

// Adds the room left for growth to the length of the free list, and stops walking once there is
// enough. With 32765 entries in the pool the growth room is 2, so a request for 3 needs one freed
// entry.
bool CSector::CanTake(int count) const {
    int available = kIntervalPoolLimit - int(pool.size());
    for (std::int32_t i = freeHead; i >= 0 && available < count; i = pool[std::size_t(i)].next)
        ++available;
    return available >= count;
}

// Freed entries are reused before the pool grows, and are reset so that no old link survives.
// Growth may move the pool, so hold indexes across this call, not references.
int CSector::NewEntry() {
    if (freeHead >= 0) {
        const int index = freeHead;
        freeHead = pool[std::size_t(index)].next;
        pool[std::size_t(index)] = IntervalPoolEntry{};
        return index;
    }
    if (int(pool.size()) >= kIntervalPoolLimit)
        return -1;
    pool.emplace_back();
    return int(pool.size()) - 1;
}

// The entry's own next field becomes the free-list link, so a caller walking a chain must read
// next before freeing. The entry must already be out of its chain and must not be freed twice, or
// the lists would run into each other.
void CSector::FreeEntry(int index) {
    pool[std::size_t(index)].next = std::int16_t(freeHead);
    freeHead = index;
}

// ---------------------------------------------------------------------------
// Offset table

namespace {

struct OffsetTable {
    std::vector<CellOffset> offsets;
    std::vector<std::pair<float, int>> thresholds; // gap, count of offsets with gap <= it

    OffsetTable() {
        for (int dy = -kCellOffsetReach; dy <= kCellOffsetReach; ++dy)
            for (int dx = -kCellOffsetReach; dx <= kCellOffsetReach; ++dx) {
                // Touching cells have no gap, hence the minus 1: offset (3, 2) gives a = 2, b = 1
                // and a gap of about 2.24.
                const float a = float(std::max(0, std::abs(dx) - 1));
                const float b = float(std::max(0, std::abs(dy) - 1));
                offsets.push_back({dx, dy, std::sqrt(a * a + b * b)});
            }
        // The centre shares gap 0 with its eight neighbours, so it needs a rule of its own to come
        // first.
        std::stable_sort(offsets.begin(), offsets.end(), [](const CellOffset& p, const CellOffset& q) {
            const bool pc = p.dx == 0 && p.dy == 0;
            const bool qc = q.dx == 0 && q.dy == 0;
            if (pc != qc)
                return pc;
            if (p.gap != q.gap)
                return p.gap < q.gap;
            if (p.dy != q.dy)
                return p.dy < q.dy;
            return p.dx < q.dx;
        });
        // Only the last offset of a run with equal gaps makes a threshold. The first ones are gap
        // 0 with 9 offsets, gap 1 with 21 and gap 1.41 with 25. Exact comparison works because
        // equal sums of small whole squares give the same root.
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const float g = offsets[i].gap;
            if (i + 1 < offsets.size() && offsets[i + 1].gap == g)
                continue;
            thresholds.push_back({g, int(i) + 1});
        }
        // Catches keys above the largest real gap, about 12.73.
        thresholds.push_back({1.0e30f, kCellOffsetCount});
    }
};

const OffsetTable& Table() {
    static const OffsetTable table;
    return table;
}

} // namespace

const std::vector<CellOffset>& GetCellOffsets() {
    return Table().offsets;
}

// Rounds the key up to the next threshold, so 0.5 takes the 21 offsets of gap 1. The result may
// include cells that are too far, but leaves out none with a gap below the key. NaN counts as a
// key of 0 or less.
int CellOffsetCountForKey(float key) {
    if (!(key > 0.0f))
        return 9;
    for (const auto& t : Table().thresholds)
        if (t.first >= key)
            return t.second;
    return kCellOffsetCount;
}

int CCellOffsetCache::Lookup(float key) {
    // The initial pair of -1 and 9 is already a correct answer, so no separate empty state is
    // needed.
    if (key != lastKey_) {
        lastKey_ = key;
        lastCount_ = CellOffsetCountForKey(key);
    }
    return lastCount_;
}

// ---------------------------------------------------------------------------
// The grid

void CSectorGrid::SetSize(int widthTiles, int heightTiles, CAIMap* map) {
    // Only whole sectors count: 100 tiles make 3 sectors, and tiles 96 to 99 belong to none, so
    // AddObject refuses objects there.
    across_ = std::max(0, widthTiles / kSectorGridTiles);
    down_ = std::max(0, heightTiles / kSectorGridTiles);
    sectors_.resize(std::size_t(across_) * std::size_t(down_));
    map_ = map;
}

// Works on the grid alone and does not touch the objects or their footprints. With the map gone,
// adding, removing and moving return false until the next SetSize.
void CSectorGrid::Clear() {
    across_ = down_ = 0;
    std::vector<CSector>().swap(sectors_);
    map_ = nullptr;
}

CSector* CSectorGrid::SectorAt(int sx, int sy) {
    if (sx < 0 || sy < 0 || sx >= across_ || sy >= down_)
        return nullptr;
    // Sectors are stored row by row: with 4 across, sector (1, 2) is at index 9.
    return &sectors_[std::size_t(sy) * std::size_t(across_) + std::size_t(sx)];
}

CSector* CSectorGrid::SectorOfTile(int tx, int ty) {
    return SectorAt(tx / kSectorGridTiles, ty / kSectorGridTiles);
}

const CSector* CSectorGrid::SectorOfTile(int tx, int ty) const {
    return const_cast<CSectorGrid*>(this)->SectorOfTile(tx, ty);
}

const std::vector<CMapObject*>* CSectorGrid::GetUnitList(int sx, int sy) const {
    CSector* sector = const_cast<CSectorGrid*>(this)->SectorAt(sx, sy);
    return sector ? &sector->units : nullptr;
}

const std::vector<CMapObject*>* CSectorGrid::GetObjectList(int sx, int sy) const {
    CSector* sector = const_cast<CSectorGrid*>(this)->SectorAt(sx, sy);
    return sector ? &sector->objects : nullptr;
}

namespace {

// Adding, moving and removing all choose the list here, so an object's class code must not change
// while it is in the grid.
std::vector<CMapObject*>& ListOf(CSector& sector, CMapObject* object) {
    return object->GetClassCode() == kClassCodeUnit ? sector.units : sector.objects;
}

// Erasing keeps the order of entry, and a list that becomes empty releases its memory.
bool Unlink(std::vector<CMapObject*>& list, CMapObject* object) {
    const auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end())
        return false;
    list.erase(it);
    if (list.empty())
        std::vector<CMapObject*>().swap(list);
    return true;
}

} // namespace

// Meant for an object not yet in the grid, as the lists are not searched for duplicates. If
// stamping fails, the list entry and the stored tile are put back as they were.
bool CSectorGrid::AddObject(CMapObject* object) {
    if (!object || !map_)
        return false;
    const Vector3& p = object->GetLocalPosition();
    int tx, ty;
    if (!AITileOfPoint(p.x, p.y, tx, ty))
        return false;
    CSector* sector = SectorOfTile(tx, ty);
    if (!sector)
        return false;
    std::vector<CMapObject*>& list = ListOf(*sector, object);
    list.push_back(object);
    // The stored tile is where a unit's presence goes, so it is set first.
    const int oldX = object->GetGridTileX();
    const int oldY = object->GetGridTileY();
    object->SetGridTile(tx, ty);
    if (!map_->StampFootprint(object, false)) {
        object->SetGridTile(oldX, oldY);
        Unlink(list, object);
        return false;
    }
    object->SetFlags(object->GetFlags() | kMapObjectFootprint);
    return true;
}

// Finds the sector by the stored tile rather than the present position. A negative tile means the
// object is not in the grid.
bool CSectorGrid::RemoveObject(CMapObject* object) {
    if (!object || !map_)
        return false;
    const int gx = object->GetGridTileX();
    const int gy = object->GetGridTileY();
    if (gx < 0 || gy < 0)
        return false;
    CSector* sector = SectorOfTile(gx, gy);
    if (!sector || !Unlink(ListOf(*sector, object), object))
        return false;
    // Erased while the stored tile still names the place where the footprint was put.
    if (!map_->StampFootprint(object, true))
        return false;
    object->LeaveGrid();
    object->SetGridTile(-1, -1);
    object->SetFlags(object->GetFlags() & ~kMapObjectFootprint);
    return true;
}

// Both sectors are checked before anything changes, so a target outside the grid leaves the object
// untouched. The old footprint must be erased before the position and tile change, since the new
// one is stamped from them.
bool CSectorGrid::MoveObject(CMapObject* object, const Vector3& position) {
    if (!object || !map_)
        return false;
    const int gx = object->GetGridTileX();
    const int gy = object->GetGridTileY();
    int nx, ny;
    if (gx < 0 || gy < 0 || !AITileOfPoint(position.x, position.y, nx, ny))
        return false;
    CSector* from = SectorOfTile(gx, gy);
    CSector* to = SectorOfTile(nx, ny);
    if (!from || !to)
        return false;
    if (!map_->StampFootprint(object, true))
        return false;
    const Vector3 old = object->GetLocalPosition();
    object->SetLocalPosition(position);
    object->SetGridTile(nx, ny);
    // When the new place is refused, position and tile are restored first and the old footprint is
    // then stamped again from them.
    if (!map_->StampFootprint(object, false)) {
        object->SetLocalPosition(old);
        object->SetGridTile(gx, gy);
        map_->StampFootprint(object, false);
        return false;
    }
    // Lists change only after the stamp succeeds, so the rollback above need not touch them. A
    // move within one sector keeps the unit's place in the list; crossing puts it at the end of
    // the new one.
    if (from != to && Unlink(ListOf(*from, object), object))
        ListOf(*to, object).push_back(object);
    object->SetFlags(object->GetFlags() | kMapObjectFootprint);
    return true;
}

void CSectorGrid::AppendUnitsWithin(const CSector& sector, float mx, float my, float radius,
                                    std::vector<CMapObject*>& out) const {
    for (CMapObject* unit : sector.units) {
        const Vector3& u = unit->GetLocalPosition();
        const float dx = u.x - mx;
        const float dy = u.y - my;
        // Compares squares to avoid a root. The test is strict, so a radius of 0 finds nothing,
        // and height plays no part.
        if (dx * dx + dy * dy < radius * radius)
            out.push_back(unit);
    }
}

// The output is emptied first, even when the radius or centre is then refused. Results follow the
// order of sectors and entry, not each unit's own distance.
void CSectorGrid::QueryRadius(const Vector3& centre, std::vector<CMapObject*>& out, float radius) {
    out.clear();
    if (!std::isfinite(radius) || radius < 0.0f)
        return;
    int tx, ty;
    if (!AITileOfPoint(centre.x, centre.y, tx, ty))
        return;
    const int cx = tx / kSectorGridTiles;
    const int cy = ty / kSectorGridTiles;
    // Sectors are 16 units wide; the key is the radius in sectors.
    const float key = radius / kSectorGridUnits;
    // The nearest cells outside the table are 11 away, a gap of 10, so a smaller key cannot reach
    // them. A radius of 24 gives key 1.5, which rounds up to gap 2 and visits 37 offsets.
    const bool beyondTable = key >= float(kCellOffsetReach);
    const int n = beyondTable ? kCellOffsetCount : cache_.Lookup(key);
    const std::vector<CellOffset>& offsets = GetCellOffsets();
    for (int i = 0; i < n; ++i) {
        const std::int64_t sx = std::int64_t(cx) + offsets[std::size_t(i)].dx;
        const std::int64_t sy = std::int64_t(cy) + offsets[std::size_t(i)].dy;
        if (sx < 0 || sy < 0 || sx >= across_ || sy >= down_)
            continue;
        AppendUnitsWithin(*SectorAt(int(sx), int(sy)), centre.x, centre.y, radius, out);
    }
    if (!beyondTable)
        return;
    // The table reaches 10 sectors; larger radii visit the rest in row order.
    for (int sy = 0; sy < down_; ++sy)
        for (int sx = 0; sx < across_; ++sx) {
            // Skips the square the table has already covered, so no sector is visited twice.
            if (std::abs(std::int64_t(sx) - cx) <= kCellOffsetReach &&
                std::abs(std::int64_t(sy) - cy) <= kCellOffsetReach)
                continue;
            AppendUnitsWithin(*SectorAt(sx, sy), centre.x, centre.y, radius, out);
        }
}
