/*
 * Keeps the map's footprint data and turns it into the movement codes that routes are planned on.
 * A stamped object goes one of two ways: a unit becomes a presence mask, while any other object
 * has its part boxes sampled into two lists, surfaces that replace the ground and ordinary
 * intervals that stand on it. ApplySurfaces and ApplyIntervals write those lists into the tiles
 * and undo their work when a pool is full. The touched rectangle then goes to RebuildArea, at once
 * or, between BeginUpdate and EndUpdate, as part of one growing rectangle. RebuildArea evaluates
 * the tiles layer by layer and ends with the block graph, which needs the finished codes.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "mapobjects/map_object.h"
#include "mapobjects/server_halves.h"
#include "services/log_channels.h"

namespace {

// Stamping an object of this class lets the block graph follow the change; StampParts switches the
// graph refresh off for other classes.
constexpr int kLeverClassCode = 93;

// Packs x into the upper and y into the lower 16 bits, so tile (3, 5) has the key 0x30005. Keys
// are unique as long as both coordinates stay below 65536.
std::uint32_t SavedKey(int x, int y) {
    return (std::uint32_t(x) << 16) | (std::uint32_t(y) & 0xFFFF);
}

// Meaningful only for a cell that holds its one interval in place: in a list cell the same bits
// are the low part of the pool index.
int IntervalKind(std::uint32_t cell) {
    return int((cell >> kCellKindShift) & 7);
}

bool FiniteVector(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Clearing bit 63 keeps unit owners apart from those of PushOwner, which set it, so removing one
// can't hit the other in a shared presence layer.
PresenceOwner UnitOwner(const CMapObject* object) {
    // Equality only: owners are never ordered.
    return PresenceOwner(reinterpret_cast<std::uintptr_t>(object)) & ~(PresenceOwner(1) << 63);
}

// The owner is made from the tile alone, so a push can be withdrawn later without a stored handle,
// provided the same tile is given.
PresenceOwner PushOwner(int x, int y) {
    return (PresenceOwner(1) << 63) | PresenceOwner(std::uint32_t(x + (y << 16) + 0x8000000));
}

} // namespace

// ---------------------------------------------------------------------------
// Interval storage

bool CAIMap::AddInterval(int x, int y, int kind, int top, int bottom, int sight) {
    if (!IsInside(x, y))
        return false;
    // The values are cut to their field widths before storing, and RemoveInterval cuts them the
    // same way so that its comparison matches.
    kind &= 7;
    top &= 0x3FF;
    sight &= 3;
    std::uint32_t& cell = Cell(x, y);
    // A lone interval is packed into the cell itself and needs no pool entry. With type 3, sight
    // 2, kind 1, top 40 and bottom 10 the cell becomes 0x2828243, in which both the list bit and
    // the free bit are clear.
    if (cell & kCellFree) {
        cell = (cell & kCellTypeMask) | (std::uint32_t(sight) << kCellSightShift) |
               (std::uint32_t(kind) << kCellKindShift) | (std::uint32_t(top) << kCellTopShift) |
               ((std::uint32_t(bottom) & 0x3FF) << kCellBottomShift);
        Tile(x, y).flags |= kTileIntervals;
        return true;
    }
    // A second interval doesn't fit in the cell, so from here on the tile's intervals form a
    // linked list in the pool of its sector.
    CSector* sector = sectorGrid_.SectorOfTile(x, y);
    if (!sector)
        return false;
    const bool inPlace = (cell & kCellList) == 0;
    // Both entries are taken before anything changes, so a full pool leaves the tile as it was.
    if (!sector->CanTake(inPlace ? 2 : 1))
        return false;
    std::int32_t head;
    // The interval already in the cell moves to the pool first and becomes the tail of the list.
    // It has to be read before the cell is overwritten with an index below.
    if (inPlace) {
        const int moved = sector->NewEntry();
        IntervalPoolEntry& e = sector->pool[std::size_t(moved)];
        e.kind = std::uint8_t(IntervalKind(cell));
        e.top = std::int16_t((cell >> kCellTopShift) & 0x3FF);
        e.bottom = std::int16_t((cell >> kCellBottomShift) & 0x3FF);
        e.sight = std::uint8_t((cell >> kCellSightShift) & 3);
        e.next = -1;
        head = moved;
    } else {
        head = std::int32_t((cell >> kCellIndexShift) & kCellIndexMask);
    }
    const int added = sector->NewEntry();
    IntervalPoolEntry& e = sector->pool[std::size_t(added)];
    e.kind = std::uint8_t(kind);
    e.top = std::int16_t(top);
    e.bottom = std::int16_t(std::clamp(bottom, -32768, 32767));
    e.sight = std::uint8_t(sight);
    e.next = std::int16_t(head);
    // The new entry is the head. The cell now keeps just the type, the list bit and the index, so
    // kind, heights and sight must be read from the entries.
    cell = (cell & kCellTypeMask) | kCellList | (std::uint32_t(added) << kCellIndexShift);
    return true;
}

bool CAIMap::RemoveInterval(int x, int y, int kind, int top, int bottom, int sight) {
    if (!IsInside(x, y))
        return false;
    std::uint32_t& cell = Cell(x, y);
    if (cell & kCellFree)
        return false;
    // A lone interval is dropped without comparing its values, so callers must pass only intervals
    // they have added to this tile.
    if (!(cell & kCellList)) {
        cell = (cell & kCellTypeMask) | kCellFree;
        Tile(x, y).flags &= std::uint16_t(~kTileIntervals);
        return true;
    }
    CSector* sector = sectorGrid_.SectorOfTile(x, y);
    if (!sector)
        return false;
    kind &= 7;
    top &= 0x3FF;
    sight &= 3;
    std::int32_t head = std::int32_t((cell >> kCellIndexShift) & kCellIndexMask);
    std::int32_t previous = -1;
    // Unlinks the first entry that agrees in all four values. Equal intervals of two objects are
    // separate entries, so removing one leaves the other. The loop ends right after FreeEntry
    // because the freed entry's link must not be followed.
    for (std::int32_t i = head; i >= 0; i = sector->pool[std::size_t(i)].next) {
        const IntervalPoolEntry& e = sector->pool[std::size_t(i)];
        if (e.top == top && e.bottom == bottom && e.kind == kind && e.sight == sight) {
            if (previous < 0)
                head = e.next;
            else
                sector->pool[std::size_t(previous)].next = e.next;
            sector->FreeEntry(i);
            break;
        }
        previous = i;
    }
    if (head < 0) {
        cell = (cell & kCellTypeMask) | kCellFree;
        Tile(x, y).flags &= std::uint16_t(~kTileIntervals);
    } else if (sector->pool[std::size_t(head)].next < 0) {
        // One entry left goes back into the cell, which keeps the rule that a list has at least
        // two entries. It is copied by value because its fields are still needed after the entry
        // is freed.
        const IntervalPoolEntry e = sector->pool[std::size_t(head)];
        sector->FreeEntry(head);
        cell = (cell & kCellTypeMask) | (std::uint32_t(e.sight & 3) << kCellSightShift) |
               (std::uint32_t(e.kind & 7) << kCellKindShift) |
               (std::uint32_t(e.top & 0x3FF) << kCellTopShift) |
               ((std::uint32_t(e.bottom) & 0x3FF) << kCellBottomShift);
    } else {
        cell = (cell & kCellTypeMask) | kCellList | (std::uint32_t(head) << kCellIndexShift);
    }
    return true;
}

// Gives the same form for both kinds of storage. The output is cleared first, so a free or outside
// tile yields an empty vector, and a list comes newest first.
void CAIMap::GetTileIntervals(int x, int y, std::vector<TileInterval>& out) const {
    out.clear();
    if (!IsInside(x, y))
        return;
    const std::uint32_t cell = Cell(x, y);
    if (cell & kCellFree)
        return;
    if (!(cell & kCellList)) {
        out.push_back({IntervalKind(cell), int((cell >> kCellTopShift) & 0x3FF),
                       int((cell >> kCellBottomShift) & 0x3FF), int((cell >> kCellSightShift) & 3)});
        return;
    }
    const CSector* sector = sectorGrid_.SectorOfTile(x, y);
    if (!sector)
        return;
    for (std::int32_t i = std::int32_t((cell >> kCellIndexShift) & kCellIndexMask); i >= 0;
         i = sector->pool[std::size_t(i)].next) {
        const IntervalPoolEntry& e = sector->pool[std::size_t(i)];
        out.push_back({e.kind, e.top, e.bottom, e.sight});
    }
}

// ---------------------------------------------------------------------------
// Footprint lists on the map

bool CAIMap::ApplyIntervals(const CFootprintList& list, bool remove) {
    const std::vector<FootprintItem>& items = list.GetItems();
    // Items whose bottom is not below their top have no volume; adding and removing both skip
    // them, so the two stay symmetrical.
    if (remove) {
        for (const FootprintItem& item : items)
            if (IsInside(item.x, item.y) && item.bottom < item.top)
                RemoveInterval(item.x, item.y, item.kind, item.top, item.bottom, item.sight);
        return true;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FootprintItem& item = items[i];
        if (item.bottom >= item.top)
            continue;
        // An item outside the map also fails here and so refuses the whole list, whereas removal
        // passes over such items.
        if (!AddInterval(item.x, item.y, item.kind, item.top, item.bottom, item.sight)) {
            // Takes back the items before the failed one, so that a list is either wholly on the
            // map or not at all.
            for (std::size_t k = 0; k < i; ++k) {
                const FootprintItem& done = items[k];
                if (done.bottom < done.top)
                    RemoveInterval(done.x, done.y, done.kind, done.top, done.bottom, done.sight);
            }
            return false;
        }
    }
    return true;
}

// Takes one surface, stored as an interval of kind 4, off a tile and works out the ground that
// shows beneath. With saved ground at 100 and surfaces at 140 and 180, removing the upper one
// leaves height 140, and removing the other brings back 100 with the saved depth, type and water.
void CAIMap::RemoveSurfaceItem(const FootprintItem& item) {
    if (!RemoveInterval(item.x, item.y, 4, item.top, item.bottom, item.sight))
        return;
    AITile& tile = Tile(item.x, item.y);
    const std::uint32_t key = SavedKey(item.x, item.y);
    std::vector<TileInterval> rest;
    // Read after the removal, so that the surface just taken away no longer counts towards the
    // height.
    GetTileIntervals(item.x, item.y, rest);
    int highest = -1;
    for (const TileInterval& r : rest)
        if (r.kind == 4)
            highest = std::max(highest, r.top);
    if (highest >= 0) {
        const auto it = savedTiles_.find(key);
        const int saved = it != savedTiles_.end() ? it->second.height : 0;
        tile.height = std::uint16_t(std::max(saved, highest));
        return;
    }
    if (!(tile.flags & kTileCovered))
        return;
    // The last surface is gone: the saved ground returns and its record is erased, so that the
    // next covering saves the tile afresh. Without a record, the wetness follows the depth still
    // in the flags.
    const auto it = savedTiles_.find(key);
    bool wet = (tile.flags & kTileDepthMask) != 0;
    if (it != savedTiles_.end()) {
        tile.height = it->second.height;
        tile.flags = std::uint16_t((tile.flags & ~kTileDepthMask) | (it->second.depth & kTileDepthMask));
        Cell(item.x, item.y) = (Cell(item.x, item.y) & ~kCellTypeMask) | (it->second.type & kCellTypeMask);
        wet = it->second.water != 0;
        savedTiles_.erase(it);
    }
    tile.flags = std::uint16_t((tile.flags & ~(kTileCovered | kTileWater)) | (wet ? kTileWater : 0));
}

bool CAIMap::ApplySurfaces(const CFootprintList& list, bool remove) {
    const std::vector<FootprintItem>& items = list.GetItems();
    if (remove) {
        for (const FootprintItem& item : items)
            if (IsInside(item.x, item.y) && item.bottom < item.top)
                RemoveSurfaceItem(item);
        return true;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FootprintItem& item = items[i];
        if (!IsInside(item.x, item.y) || item.bottom >= item.top)
            continue;
        AITile& tile = Tile(item.x, item.y);
        const std::uint32_t key = SavedKey(item.x, item.y);
        // The ground is saved only when the first surface arrives. Saving again under a second one
        // would record the first surface as natural ground.
        const bool wasCovered = (tile.flags & kTileCovered) != 0;
        if (!wasCovered && savedTiles_.find(key) == savedTiles_.end())
            savedTiles_[key] = SavedTile{tile.height, std::uint8_t(tile.flags & kTileDepthMask),
                                         std::uint8_t(Cell(item.x, item.y) & kCellTypeMask),
                                         std::uint8_t((tile.flags & kTileWater) ? 1 : 0)};
        // The interval is added before height, flags or type change, so on failure this tile needs
        // no more than its fresh record dropped.
        if (!AddInterval(item.x, item.y, 4, item.top, item.bottom, item.sight)) {
            if (!wasCovered)
                savedTiles_.erase(key);
            // Undo the surfaces laid so far so that nothing is half applied.
            for (std::size_t k = 0; k < i; ++k) {
                const FootprintItem& done = items[k];
                if (IsInside(done.x, done.y) && done.bottom < done.top)
                    RemoveSurfaceItem(done);
            }
            return false;
        }
        // A covered tile counts as dry, and its height can only rise: a surface at 90 over ground
        // at 100 leaves 100. The type is 7 for as long as the tile is covered.
        tile.flags = std::uint16_t((tile.flags | kTileCovered) & ~(kTileDepthMask | kTileWater));
        tile.height = std::uint16_t(std::max<int>(tile.height, item.top & 0x3FF));
        Cell(item.x, item.y) = (Cell(item.x, item.y) & ~kCellTypeMask) | 7;
    }
    return true;
}

std::shared_ptr<const CPresenceMask> CAIMap::GetPresenceMask(float radius) const {
    return GetPresenceMaskForRadius(radius);
}

void CAIMap::StampUnit(CMapObject* object, bool remove) {
    IAIUnit* unit = AsAIUnit(object);
    if (remove) {
        // The presence lies where the unit entered: its current position and
        // dead state do not matter, so nothing is left behind.
        const int gx = object->GetGridTileX();
        const int gy = object->GetGridTileY();
        // Both layers are cleared, so the removal doesn't depend on what UsesSecondPresenceLayer
        // answers by now. The offset of 8 tiles must equal the one used when the mask was added
        // below.
        presence_[0].RemoveOwner(UnitOwner(object), gx - 8, gy - 8);
        presence_[1].RemoveOwner(UnitOwner(object), gx - 8, gy - 8);
        return;
    }
    if (!unit || object->IsDead())
        return;
    int tx, ty;
    const Vector3& p = object->GetLocalPosition();
    if (!AITileOfPoint(p.x, p.y, tx, ty))
        return;
    const std::shared_ptr<const CPresenceMask> mask = GetPresenceMask(unit->GetAIRadius());
    if (!mask)
        return;
    presence_[unit->UsesSecondPresenceLayer() ? 1 : 0].AddMask(UnitOwner(object), mask->values_, tx - 8,
                                                               ty - 8);
}

// Samples the six faces of each part's box into per-tile tops and bottoms, then applies or removes
// the result. Removal computes the same lists again from the object's present state, so it must
// run before the object is moved, turned or given other parts. The two member lists are scratch
// space, cleared on entry.
bool CAIMap::StampParts(CMapObject* object, bool remove) {
    ordinaryList_.Clear();
    surfaceList_.Clear();
    const Vector3 position = object->GetLocalPosition();
    const Quaternion q = object->GetLocalOrientation();
    int tx = 0, ty = 0;
    const bool placed = AITileOfPoint(position.x, position.y, tx, ty);
    const bool finitePlacement = FiniteVector(position) && std::isfinite(q.w) && std::isfinite(q.x) &&
                                 std::isfinite(q.y) && std::isfinite(q.z);
    const Vector3 base{position.x, position.y, position.z + (placed ? GroundHeightAt(tx, ty) : 0.0f)};

    const CMapObjectServer* server = object->GetServerHalf();
    const std::vector<std::string>& names =
        server && !server->GetPartNames().empty() ? server->GetPartNames() : object->GetPartNames();
    const std::vector<PartRecord>& records = object->GetPartRecords();
    // Allows four samples per map tile for one part, which bounds the work a huge box can cause; a
    // 512 x 512 map allows 1048576.
    const std::uint64_t sampleLimit = 4ull * std::uint64_t(width_) * std::uint64_t(height_);
    bool anySurface = false;
    for (const std::string& name : names) {
        const int index = object->FindBodyPartIndex(name.c_str());
        if (index < 0 || std::size_t(index) >= records.size()) {
            AiLog << "Bodypart \"" << name << "\" for object \"" << object->GetModel() << "\" not found"
                  << std::endl;
            continue;
        }
        const PartRecord& part = records[std::size_t(index)];
        if (part.flags & 0x800)
            continue;
        // For flags 0x488 the kind is 1, the sight is 2 and bit 0x400 makes the part a surface. A
        // surface's kind is not used later, since ApplySurfaces stores kind 4.
        const int kind = int((part.flags >> 3) & 7);
        const int sight = int((part.flags >> 6) & 0xF);
        const bool surface = (part.flags & 0x400) != 0;
        const float lo[3] = {part.first[0] + part.centre[0] + part.spare[0],
                             part.first[1] + part.centre[1] + part.spare[1],
                             part.first[2] + part.centre[2] + part.spare[2]};
        const float hi[3] = {part.second[0] + part.centre[0] + part.spare[0],
                             part.second[1] + part.centre[1] + part.spare[1],
                             part.second[2] + part.centre[2] + part.spare[2]};
        // A NaN or infinite value could not be converted to a tile or a height further down, so
        // the part is left out while the others go on.
        bool finite = finitePlacement;
        for (int k = 0; k < 3; ++k)
            finite = finite && std::isfinite(lo[k]) && std::isfinite(hi[k]);
        if (!finite) {
            AiLog << "Bodypart \"" << name << "\" of object \"" << object->GetModel()
                  << "\" has no finite box; no footprint" << std::endl;
            continue;
        }
        // The corners form a strip: each three in a row span one face, with the middle one as the
        // shared corner. The last two repeat the first two to close the box. The order must agree
        // with kNormals; corners 3, 4 and 5, for example, are the upper face and go with (0, 0,
        // 1).
        const Vector3 local[8] = {{hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]},
                                  {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]},
                                  {hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]}};
        Vector3 corners[8];
        for (int k = 0; k < 8; ++k) {
            Vector3 r;
            QuaternionRotateVector(r, q, local[k]);
            corners[k] = {r.x + base.x, r.y + base.y, r.z + base.z};
        }
        static const Vector3 kNormals[6] = {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0},
                                            {0, 0, 1},  {1, 0, 0},  {0, -1, 0}};
        // The sample counts of the six faces, checked before any is taken.
        double counts[6][2];
        double total = 0.0;
        bool usable = true;
        for (int f = 0; f < 6; ++f) {
            const Vector3& p0 = corners[f];
            const Vector3& p1 = corners[f + 1];
            const Vector3& p2 = corners[f + 2];
            const double e1 = std::hypot(double(p0.x) - p1.x, double(p0.y) - p1.y);
            const double e2 = std::hypot(double(p2.x) - p1.x, double(p2.y) - p1.y);
            // Edges are measured on the ground plane, at 1.5 samples per half-unit tile plus two.
            // An edge of 2 units covers 4 tiles and gets 8 samples, 0.25 units apart, so no tile
            // is stepped over. An upright edge has length 0 and gets 2.
            counts[f][0] = std::nearbyint(e1 * 2.0 * 1.5) + 2.0;
            counts[f][1] = std::nearbyint(e2 * 2.0 * 1.5) + 2.0;
            if (!std::isfinite(counts[f][0]) || !std::isfinite(counts[f][1])) {
                usable = false;
                break;
            }
            total += counts[f][0] * counts[f][1];
        }
        if (!usable || total > double(sampleLimit)) {
            AiLog << "Bodypart \"" << name << "\" of object \"" << object->GetModel()
                  << "\" is too large for the map; no footprint" << std::endl;
            continue;
        }
        CFootprintList& list = surface ? surfaceList_ : ordinaryList_;
        anySurface = anySurface || surface;
        for (int f = 0; f < 6; ++f) {
            const Vector3& p0 = corners[f];
            const Vector3& p1 = corners[f + 1];
            const Vector3& p2 = corners[f + 2];
            Vector3 normal;
            QuaternionRotateVector(normal, q, kNormals[f]);
            // Judged after rotation, so an overturned box still has its top where it really faces
            // up. Upright faces have no upward part and go to MergeBottom.
            const bool top = normal.z > 0.0f;
            const Vector3 e1{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
            const Vector3 e2{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
            const int s1 = int(counts[f][0]);
            const int s2 = int(counts[f][1]);
            for (int i = 0; i < s1; ++i) {
                // Samples sit in the middle of their steps, from 0.0625 to 0.9375 for 8 of them,
                // so a box ending on a tile border doesn't spill into the next tile.
                const float a = (float(i) + 0.5f) / float(s1);
                for (int j = 0; j < s2; ++j) {
                    const float b = (float(j) + 0.5f) / float(s2);
                    const float px = p1.x + e1.x * a + e2.x * b;
                    const float py = p1.y + e1.y * a + e2.y * b;
                    const float pz = p1.z + e1.z * a + e2.z * b;
                    int x, y;
                    if (!TileInside(px, py, x, y))
                        continue;
                    const double hz = std::nearbyint(double(pz) * heightScale_);
                    // Keeps heights within the 10 bits of the cell fields, whose largest value is
                    // 1023.
                    const int h = hz < 0.0 ? 0 : (hz > 1020.0 ? 1020 : int(hz));
                    if (top)
                        list.MergeTop(x, y, h, kind, sight);
                    else
                        list.MergeBottom(x, y, h, kind, sight);
                }
            }
        }
    }
    bool result = true;
    // Surfaces go first. If the ordinary intervals then fail, the surfaces are taken off again; if
    // the surfaces fail, the intervals aren't tried.
    if (anySurface && !ApplySurfaces(surfaceList_, remove))
        result = false;
    if (result) {
        result = ApplyIntervals(ordinaryList_, remove);
        if (!result && anySurface)
            ApplySurfaces(surfaceList_, true); // the object is not stamped at all
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    for (const CFootprintList* list : {&surfaceList_, &ordinaryList_}) {
        int a0, a1, b0, b1;
        if (!list->GetBox(a0, a1, b0, b1))
            continue;
        if (!any) {
            x0 = a0, x1 = a1, y0 = b0, y1 = b1;
            any = true;
        } else {
            x0 = std::min(x0, a0), x1 = std::max(x1, a1), y0 = std::min(y0, b0), y1 = std::max(y1, b1);
        }
    }
    if (any) {
        const std::uint8_t saved = graphUpdates_;
        // With an update open, the area is merely noted here, so the graph flag in force at
        // EndUpdate decides instead of this one.
        graphUpdates_ = std::uint8_t(graphUpdates_ && object->GetClassCode() == kLeverClassCode);
        // The margin of 3 is needed because a tile's code and slope also close tiles around it;
        // the slope pass alone reaches two tiles.
        RebuildOrWiden(x0 - 3, x1 + 3, y0 - 3, y1 + 3);
        graphUpdates_ = saved;
        changeTick_ = currentTick_;
    }
    return result;
}

// Units touch only the presence layers: no codes are rebuilt and the change tick stays. For them
// the result is true even when nothing was stamped, as with a dead unit.
bool CAIMap::StampFootprint(CMapObject* object, bool remove) {
    if (!object)
        return false;
    if (object->GetClassCode() == kClassCodeUnit) {
        StampUnit(object, remove);
        return true;
    }
    return StampParts(object, remove);
}

// While an update is open, changes join into one bounding rectangle: x ranges 10 to 12 and 40 to
// 42 become 10 to 42, and the tiles between are rebuilt too.
void CAIMap::RebuildOrWiden(int x0, int x1, int y0, int y1) {
    if (updateOpen_) {
        changeX0_ = std::min(changeX0_, x0);
        changeX1_ = std::max(changeX1_, x1);
        changeY0_ = std::min(changeY0_, y0);
        changeY1_ = std::max(changeY1_, y1);
    } else {
        RebuildArea(x0, x1, y0, y1);
    }
}

// Adds the list without refreshing the block graph, unless an open update defers the rebuild.
// After a failure the intervals are already undone, so nothing is rebuilt, but the value and the
// change tick are still set.
bool CAIMap::ApplyFootprintList(std::int32_t kind3Value, const CFootprintList& list) {
    const std::uint8_t saved = graphUpdates_;
    graphUpdates_ = 0;
    const bool ok = ApplyIntervals(list, false);
    int x0, x1, y0, y1;
    if (ok && list.GetBox(x0, x1, y0, y1))
        RebuildOrWiden(x0 - 3, x1 + 3, y0 - 3, y1 + 3);
    graphUpdates_ = saved;
    kind3Value_ = kind3Value;
    changeTick_ = currentTick_;
    return ok;
}

// The counterpart of ApplyFootprintList, to be given the same list. It leaves kind3Value_ as it
// is.
bool CAIMap::RemoveFootprintList(const CFootprintList& list) {
    const std::uint8_t saved = graphUpdates_;
    graphUpdates_ = 0;
    const bool ok = ApplyIntervals(list, true);
    int x0, x1, y0, y1;
    if (list.GetBox(x0, x1, y0, y1))
        RebuildOrWiden(x0 - 3, x1 + 3, y0 - 3, y1 + 3);
    graphUpdates_ = saved;
    changeTick_ = currentTick_;
    return ok;
}

// Copies the second presence grid around a point into presence layer 0 as a mask, or withdraws
// that copy. The copy is a snapshot: later changes of the second grid don't reach it. Both calls
// must name the same truncated tile, since owner and origin come from it.
void CAIMap::PushPresenceGrid(const Vector3& point, bool add) {
    const double px = std::trunc(2.0 * double(point.x));
    const double py = std::trunc(2.0 * double(point.y));
    // Checked before the conversion, because turning a NaN or an oversized double into an int is
    // undefined.
    if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 1.0e9 || std::fabs(py) > 1.0e9)
        return;
    const int x = int(px);
    const int y = int(py);
    const int ox = std::max(0, x - 7);
    const int oy = std::max(0, y - 7);
    std::uint8_t scratch[kPresenceMaskSide][kPresenceMaskSide] = {};
    if (add) {
        // The end is exclusive, so tile 100 copies columns 93 to 106. Near the low edge the window
        // is cut rather than shifted: tile 3 copies columns 0 to 9.
        const int xe = std::min(width_ - 1, x + 7);
        const int ye = std::min(height_ - 1, y + 7);
        for (int row = oy; row < ye; ++row)
            for (int col = ox; col < xe; ++col)
                if (IsInside(col, row))
                    scratch[row - oy][col - ox] = SecondPresence(col, row);
        presence_[0].AddMask(PushOwner(x, y), scratch, ox, oy);
    } else {
        presence_[0].RemoveOwner(PushOwner(x, y), ox, oy);
    }
}

// ---------------------------------------------------------------------------
// Evaluation and rebuild

int CAIMap::EvaluateTileCode(TileEvaluation& out, int layer, int walkerHeight, int x, int y) const {
    out = TileEvaluation{};
    if (!IsInside(x, y) || layer < 0 || layer >= kAILayerCount)
        return 0;
    const AITile& tile = Tile(x, y);
    const std::uint32_t cell = Cell(x, y);
    const int type = int(cell & kCellTypeMask);
    const int depth = tile.flags & kTileDepthMask;
    const TileDesc* desc = std::size_t(type) < tileDescs_.size() ? &tileDescs_[std::size_t(type)] : nullptr;
    // A dry tile without intervals takes the precomputed code of its type. The output then keeps
    // its zeros, so callers can't read heights, speed or cost from it.
    if ((cell & kCellFree) && depth == 0 && desc)
        return int((desc->defaultLayers >> (4 * layer)) & 0xF);
    int speed = 1024;
    int cost;
    const int b = walkerHeight;
    if (layer == 0) {
        // Layer 0 moves on the water's surface, so depth raises its base and never slows or stops
        // it.
        out.e = tile.height + depth;
        cost = 1;
    } else {
        out.e = tile.height;
        cost = desc ? desc->costMul : 1;
        // For layer 1 the wading height is 0, so any water closes the tile. With a walker height
        // of 20, other layers are closed from depth 19, get speed 800 and cost 30 more at depths
        // 11 to 18, and speed 880 at 1 to 10.
        const int wading = layer == 1 ? 0 : b;
        if (depth > 0) {
            if (depth == 63 || depth >= wading - 1) {
                speed = -1;
            } else if (wading < 1024) {
                if (depth > wading / 2) {
                    speed = 800;
                    cost += 30;
                } else {
                    speed = 880;
                }
            }
        }
    }
    out.d = out.e + b;
    std::vector<TileInterval> intervals;
    GetTileIntervals(x, y, intervals);
    for (const TileInterval& iv : intervals) {
        int kind = iv.kind;
        if (kind >= 5)
            kind = 2; // kinds beyond the table have no effect
        if (kind == 3) {
            out.kind3 = true;
            continue;
        }
        // Kinds 2 and 4 don't obstruct here. A surface of kind 4 has already done its work by
        // raising the tile's height.
        if (kind != 0 && kind != 1)
            continue;
        if (speed < 0 || iv.bottom > out.d || iv.top < out.e)
            continue;
        const double span = double(out.d - out.e);
        // The share of the body between e and d that the interval covers. For a body from 100 to
        // 140 and an interval from 120 to 200 it is 0.5: kind 0 adds 145 to the cost, which closes
        // the tile, while kind 1 adds 10 and cuts speed 1024 to 614. An interval that merely
        // touches the body weighs 0.
        const double w =
            span > 0.0 ? (double(std::min(iv.top, out.d)) - double(std::max(iv.bottom, out.e))) / span : 1.0;
        if (kind == 0) {
            cost += int(std::nearbyint(290.0 * w));
            speed = int(std::nearbyint(double(speed) * std::pow(0.6, 7.0 * w)));
        } else {
            cost += int(std::nearbyint(20.0 * w));
            speed = int(std::nearbyint(double(speed) * std::pow(0.6, 2.0 * w)));
        }
    }
    out.speed = speed;
    out.cost = cost;
    if (speed < 0 || cost > 70)
        return 0;
    // Doubling comes after the limit check, but MovementCodeFor applies the limit of 70 again: a
    // cost of 35 becomes 70 and stays open, while 36 becomes 72 and gives code 0.
    if (out.kind3) {
        cost *= 2;
        out.cost = cost;
    }
    return MovementCodeFor(speed, cost);
}

// Recomputes the codes of the given tiles, bounds inclusive; an inverted or outside rectangle does
// nothing. It uses the direction grid as scratch, so search directions in and around the area are
// lost.
void CAIMap::RebuildArea(int x0, int x1, int y0, int y1) {
    if (x1 < x0 || y1 < y0)
        return;
    const int ix0 = std::max(x0, 0), ix1 = std::min(x1, width_ - 1);
    const int iy0 = std::max(y0, 0), iy1 = std::min(y1, height_ - 1);
    if (ix1 < ix0 || iy1 < iy0)
        return;
    // The body test below looks at neighbours, so raw codes are needed up to 3 tiles beyond the
    // area. Offsets in the body lists must not reach further, or they would read bytes not filled
    // here.
    const int ox0 = std::max(ix0 - 3, 0), ox1 = std::min(ix1 + 3, width_ - 1);
    const int oy0 = std::max(iy0 - 3, 0), oy1 = std::min(iy1 + 3, height_ - 1);
    const auto dir = [&](int x, int y) -> std::uint8_t& {
        return directions_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    };
    TileEvaluation scratch;
    for (int layer = 0; layer < kAILayerCount; ++layer) {
        const int b = int(std::nearbyint(LayerWalkerHeight(layer) * heightScale_));
        for (int y = oy0; y <= oy1; ++y)
            for (int x = ox0; x <= ox1; ++x)
                dir(x, y) = std::uint8_t(EvaluateTileCode(scratch, layer, b, x, y));
        const std::uint32_t mask = 0xFu << (4 * layer);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                AITile& tile = Tile(x, y);
                tile.layers = (tile.layers & ~mask) | (std::uint32_t(dir(x, y)) << (4 * layer));
            }
        // Closes a tile when any tile under the walker's body is closed. It tests the raw codes in
        // the scratch grid, since testing the layers being cleared would let a closure spread from
        // tile to tile.
        for (const BodyOffset& o : BodyListOfLayer(layer))
            for (int y = iy0; y <= iy1; ++y)
                for (int x = ix0; x <= ix1; ++x)
                    if (IsInside(x + o.dx, y + o.dy) && dir(x + o.dx, y + o.dy) == 0)
                        Tile(x, y).layers &= ~mask;
    }

    // Finds the largest height step each slope table allows by counting entries from the centre
    // that aren't negative. If steps 0 to 12 are allowed, the count from -1 ends at 12. This
    // relies on the allowed entries being contiguous.
    int steepLimit = -1, gentleLimit = -1;
    for (int i = 0; i <= kSlopeCentre; ++i) {
        if (steepSlope_[kSlopeCentre + i] >= 0)
            ++steepLimit;
        if (gentleSlope_[kSlopeCentre + i] >= 0)
            ++gentleLimit;
    }
    const std::uint32_t layers56 = 0xFFu << 20;
    const std::uint32_t layer7 = 0xFu << 28;
    // Staying two tiles off the border keeps the neighbour accesses below inside the map.
    for (int y = std::max(iy0, 2); y <= std::min(iy1, height_ - 3); ++y)
        for (int x = std::max(ix0, 2); x <= std::min(ix1, width_ - 3); ++x) {
            const int h = Tile(x, y).height;
            const int steps[4] = {std::abs(Tile(x, y + 1).height - h), std::abs(Tile(x, y - 1).height - h),
                                  std::abs(Tile(x + 1, y).height - h), std::abs(Tile(x - 1, y).height - h)};
            const int largest = *std::max_element(steps, steps + 4);
            std::uint32_t neighbourMask;
            // With limits of 20 and 8, a step of 21 closes the tile for every layer and a step of
            // 12 leaves only layer 0. Either way the four neighbours lose layers 5 and 6, and
            // tiles within two orthogonal steps lose layer 7.
            if (largest > steepLimit) {
                Tile(x, y).layers = 0;
                neighbourMask = layers56;
            } else if (largest > gentleLimit) {
                Tile(x, y).layers &= 0xFu;
                neighbourMask = layers56;
            } else {
                continue;
            }
            Tile(x, y + 1).layers &= ~neighbourMask;
            Tile(x, y - 1).layers &= ~neighbourMask;
            Tile(x + 1, y).layers &= ~neighbourMask;
            Tile(x - 1, y).layers &= ~neighbourMask;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (std::abs(dx) + std::abs(dy) <= 2)
                        Tile(x + dx, y + dy).layers &= ~layer7;
        }

    // The three outermost rows and columns are closed in every layer. This must follow the code
    // pass, which would open them again. On a tiny map the listed rows can repeat or fall outside,
    // hence the range test.
    for (int y : {0, 1, 2, height_ - 3, height_ - 2, height_ - 1})
        if (y >= 0 && y < height_)
            for (int x = ox0; x <= ox1; ++x)
                Tile(x, y).layers = 0;
    for (int x : {0, 1, 2, width_ - 3, width_ - 2, width_ - 1})
        if (x >= 0 && x < width_)
            for (int y = oy0; y <= oy1; ++y)
                Tile(x, y).layers = 0;

    if (graphUpdates_)
        RefreshGraph(ox0, ox1, oy0, oy1);
}

void CAIMap::RefreshGraph(int x0, int x1, int y0, int y1) {
    // Tiles are half a unit, so the midpoint is a quarter of the sum. For tiles 10 to 30 both ways
    // the centre is (10, 10) and the radius about 7.8 units, one tile of slack included.
    const float ax = float(x1 - x0) * 0.5f + 1.0f;
    const float ay = float(y1 - y0) * 0.5f + 1.0f;
    const float radius = 0.5f * std::sqrt(ax * ax + ay * ay);
    const Vector3 centre{float(x0 + x1) * 0.25f, float(y0 + y1) * 0.25f, 0.0f};
    std::vector<CMapObject*> units;
    sectorGrid_.QueryRadius(centre, units, radius);
    // The units' presence must not count as an obstacle of the graph.
    const std::uint8_t saved = graphUpdates_;
    // With the flag off, a rebuild set off by taking units out or putting them back can't start a
    // graph refresh inside this one.
    graphUpdates_ = 0;
    for (CMapObject* unit : units)
        sectorGrid_.RemoveObject(unit);
    // Upper block bounds are exclusive; the blocks just right of and below the
    // area are recomputed too, since their link searches run into it.
    pathFinder_.RebuildArea(this, x0 / 8 - 1, x1 / 8 + 2, y0 / 8 - 1, y1 / 8 + 2);
    for (CMapObject* unit : units)
        sectorGrid_.AddObject(unit);
    graphUpdates_ = saved;
}

// Updates don't nest. A second call first rebuilds what the open one has gathered, so no change is
// lost, and a single EndUpdate closes the new one.
void CAIMap::BeginUpdate() {
    if (updateOpen_) {
        RebuildArea(changeX0_, changeX1_, changeY0_, changeY1_);
        updateOpen_ = 0;
    }
    // Starts with an inverted rectangle, which any change widens by min and max. If nothing
    // changes, RebuildArea sees the end before the start and returns.
    changeX0_ = 10000;
    changeX1_ = 0;
    changeY0_ = 10000;
    changeY1_ = 0;
    updateOpen_ = 1;
}

// The rectangle isn't cleared, so GetChangedRect still reports it until the next BeginUpdate.
void CAIMap::EndUpdate() {
    updateOpen_ = 0;
    RebuildArea(changeX0_, changeX1_, changeY0_, changeY1_);
}

// The context points into this map's own tables and must not outlive them. The slope pointer is
// set to the middle entry, so a signed height difference from -511 to 511 can index it directly.
void CAIMap::GetStepCostContext(int layer, StepCostContext& out) const {
    out = StepCostContext{};
    layer = std::clamp(layer, 0, kAILayerCount - 1);
    out.stepCost = stepCost_;
    out.slopeCentre = layer == 0 ? steepSlope_ + kSlopeCentre : gentleSlope_ + kSlopeCentre;
    out.shift = 4 * layer;
}

// An object that isn't a unit gets the plain context of layer 0, without speeds of its own.
void CAIMap::GetUnitStepCostContext(CMapObject* object, StepCostContext& out) const {
    IAIUnit* unit = AsAIUnit(object);
    GetStepCostContext(unit ? unit->GetAILayer() : 0, out);
    if (!unit)
        return;
    if (unit->HasUniformCost())
        out.stepCost = uniformCost_;
    unit->GetMoveSpeeds(out.moveSpeed, out.turnSpeed);
}

// The room left below a radius of 2 units, in sixteenths: radius 0.5 gives 24, and 2 or more gives
// 0. GetUnitClearanceValue uses the same scale, so the two can be compared.
int CAIMap::GetLayerClearanceValue(int layer) {
    if (layer < 0 || layer >= kAILayerCount)
        return 0;
    return std::max(0, int(std::nearbyint((2.0f - LayerWalkerRadius(layer)) * 16.0f)));
}

int CAIMap::GetUnitClearanceValue(float radius) {
    const double v = std::nearbyint((2.0 - double(radius)) * 16.0);
    // Written as a negated test so that a NaN radius also gives 0. The cap below keeps a hugely
    // negative radius from overflowing the int.
    if (!(v > 0.0))
        return 0;
    return v > 1e6 ? 1000000 : int(v);
}
