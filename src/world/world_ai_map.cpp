// The world's questions answered from the zone's AI map and its sector grid.
#include "world/world_ai_map.h"

#include <cmath>

#include "mapobjects/map_object.h"

int CWorldAIMap::GetTilesX() const {
    // With a size of 0, a caller's loop over the tiles does not run at all.
    return map_.IsLoaded() ? map_.GetWidth() : 0;
}

int CWorldAIMap::GetTilesY() const {
    return map_.IsLoaded() ? map_.GetHeight() : 0;
}

std::uint16_t CWorldAIMap::GetTileHeight(int column, int row) const {
    // Inside checks both that the map is loaded and that the tile is in range, so a bad index
    // never reaches the map's arrays.
    return Inside(column, row) ? map_.Tile(column, row).height : std::uint16_t(0);
}

std::uint16_t CWorldAIMap::GetTileWord(int column, int row) const {
    // Only the low 16 bits of the cell are handed out; 0x00051234 reads as 0x1234.
    return Inside(column, row) ? std::uint16_t(map_.Cell(column, row) & 0xFFFFu) : std::uint16_t(0);
}

float CWorldAIMap::GetSurfaceHeight(float x, float y) const {
    return map_.IsLoaded() ? map_.GetSurfaceHeight(Vector3{x, y, 0.0f}) : 0.0f;
}

bool CWorldAIMap::IsWater(float x, float y) const {
    return map_.IsLoaded() && map_.IsWater(Vector3{x, y, 0.0f});
}

float CWorldAIMap::GetLargestStep(const Vector3& from, const Vector3& to) const {
    // An unloaded map is no ground to cross.
    return map_.IsLoaded() ? map_.GetMaxStepAlong(from, to) : 100.0f;
}

int CWorldAIMap::GetSectorsX() const {
    return map_.IsLoaded() ? map_.GetSectorGrid().GetAcross() : 0;
}

int CWorldAIMap::GetSectorsY() const {
    return map_.IsLoaded() ? map_.GetSectorGrid().GetDown() : 0;
}

void CWorldAIMap::CollectSectorUnits(int column, int row, float radiusInSectors,
                                     std::vector<std::int32_t>& ids) {
    // An infinite or NaN radius is refused before it is used to look up a count of offsets.
    if (!map_.IsLoaded() || !std::isfinite(radiusInSectors))
        return;
    const CSectorGrid& grid = map_.GetSectorGrid();
    const std::vector<CellOffset>& offsets = GetCellOffsets();
    // The count selects a leading run of the offset table, and the loop also stops at the table's
    // end if the count is larger.
    const int count = CellOffsetCountForKey(radiusInSectors);
    for (int i = 0; i < count && i < int(offsets.size()); ++i) {
        // Sector indices are tiles divided by 32: adding +-10 cannot overflow.
        const std::vector<CMapObject*>* units =
            grid.GetUnitList(column + offsets[std::size_t(i)].dx, row + offsets[std::size_t(i)].dy);
        // A sector without a list adds nothing, and the walk goes on with the next offset.
        if (!units)
            continue;
        for (const CMapObject* unit : *units)
            ids.push_back(unit->GetKey());
    }
}

void CWorldAIMap::QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& ids) {
    if (!map_.IsLoaded())
        return;
    std::vector<CMapObject*> units;
    // The grid fills a local list of objects; their keys are then appended to ids, which is not
    // emptied first, so a caller that wants only this answer must pass an empty vector.
    map_.GetSectorGrid().QueryRadius(point, units, radius);
    for (const CMapObject* unit : units)
        ids.push_back(unit->GetKey());
}
