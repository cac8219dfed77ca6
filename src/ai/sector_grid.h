// The map objects of a zone in square sectors of 32 x 32 AI-map tiles (16
// world units): radius queries for units visit only nearby sectors, and every
// object's footprint is stamped on the AI map while it is in the grid. Each
// sector also keeps the pool of footprint intervals of its tiles.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/vector_math.h"

class CAIMap;
class CMapObject;

inline constexpr int kSectorGridTiles = 32;
// Sectors are 16 world units wide.
inline constexpr float kSectorGridUnits = 16.0f;

// One footprint interval of a tile kept in its sector's pool.
struct IntervalPoolEntry {
    std::int16_t top = 0;
    std::int16_t bottom = 0;
    std::uint8_t kind = 0;
    std::uint8_t sight = 0;
    std::int16_t next = -1;
};

// The 16-bit links reach entries 0..32766; the 32,768th entry cannot be linked.
inline constexpr int kIntervalPoolLimit = 32767;

struct CSector {
    std::vector<CMapObject*> objects; // not units, in order of entry
    std::vector<CMapObject*> units;   // class code 80, in order of entry
    std::int32_t freeHead = -1;
    std::vector<IntervalPoolEntry> pool;

    void Clear();
    // Index of a fresh entry, -1 when the pool is full.
    int NewEntry();
    void FreeEntry(int index);
    // Entries that a fresh NewEntry could still hand out.
    bool CanTake(int count) const;
};

// One offset of the table of nearby cells, with its gap distance: the distance
// in cells between the centre cell's edge and the nearest edge of that cell.
struct CellOffset {
    int dx = 0;
    int dy = 0;
    float gap = 0.0f;
};

inline constexpr int kCellOffsetReach = 10;
inline constexpr int kCellOffsetCount = 441;

// The 441 offsets within +-10: (0, 0) first, then by gap distance, equal
// distances by dy, then dx. Built once.
const std::vector<CellOffset>& GetCellOffsets();
// The number of leading offsets whose gap distance is at most the smallest
// threshold not below the key (9 for a key <= 0; 441 beyond the last).
int CellOffsetCountForKey(float key);

// A one-entry cache in front of the lookup, for callers that ask repeatedly.
class CCellOffsetCache {
public:
    int Lookup(float key);

private:
    float lastKey_ = -1.0f;
    int lastCount_ = 9;
};

class CSectorGrid {
public:
    virtual ~CSectorGrid() = default;

    void SetSize(int widthTiles, int heightTiles, CAIMap* map);
    void Clear();

    bool AddObject(CMapObject* object);
    bool RemoveObject(CMapObject* object);
    bool MoveObject(CMapObject* object, const Vector3& position);
    // The units whose horizontal distance to the centre is below the radius,
    // nearest sectors first; nothing for a radius that is negative or not finite.
    void QueryRadius(const Vector3& centre, std::vector<CMapObject*>& out, float radius);
    // A sector's units, or null outside the grid.
    const std::vector<CMapObject*>* GetUnitList(int sx, int sy) const;
    const std::vector<CMapObject*>* GetObjectList(int sx, int sy) const;

    int GetAcross() const { return across_; }
    int GetDown() const { return down_; }
    // The sector of a tile (division toward zero), or null outside the grid.
    CSector* SectorOfTile(int tx, int ty);
    const CSector* SectorOfTile(int tx, int ty) const;

private:
    CSector* SectorAt(int sx, int sy);
    void AppendUnitsWithin(const CSector& sector, float mx, float my, float radius,
                           std::vector<CMapObject*>& out) const;

    int across_ = 0;
    int down_ = 0;
    std::vector<CSector> sectors_;
    CAIMap* map_ = nullptr;
    CCellOffsetCache cache_;
};
