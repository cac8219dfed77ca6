// Footprint lists (per-tile vertical intervals gathered from an object's body
// parts or laid by spells), the shared presence masks of units and the two
// presence layers that keep walkers apart on the AI map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/vector_math.h"

class CAIMap;

struct FootprintItem {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t bottom = 0;
    std::int32_t top = 0;
    std::uint8_t kind = 0;
    std::uint8_t sight = 0;
    std::int32_t next = -1;
};

class CFootprintList {
public:
    CFootprintList() { Clear(); }
    void Clear();
    FootprintItem* Find(int x, int y);
    // A new item of the tile at the end of the list (the caller fills it).
    FootprintItem& Append(int x, int y);
    void MergeTop(int x, int y, int h, int kind, int sight);
    void MergeBottom(int x, int y, int h, int kind, int sight);
    // Tiles of a spell area, clipped to the map: kind 3, sight 3, bottom 0, top 1.
    // A centre, radius or direction that is not finite, or an empty width, gives
    // an empty list.
    void AddDisc(const CAIMap& map, const Vector3& centre, float radius);
    void AddDirectedDisc(const CAIMap& map, const Vector3& centre, float width, const Vector3& direction);

    const std::vector<FootprintItem>& GetItems() const { return items_; }
    std::vector<FootprintItem>& GetItems() { return items_; }
    bool IsEmpty() const { return items_.empty(); }
    // Bounding box of the items' tiles; false when empty.
    bool GetBox(int& x0, int& x1, int& y0, int& y1) const;

private:
    std::vector<FootprintItem> items_;
    std::int32_t heads_[16];
};

inline constexpr int kPresenceMaskSide = 16;

// The soft presence a unit leaves around it: 16 x 16 values centred at (8, 8).
class CPresenceMask {
public:
    explicit CPresenceMask(float radius);
    float GetRadius() const { return radius_; }
    std::uint8_t At(int row, int column) const { return values_[row][column]; }
    std::uint8_t values_[kPresenceMaskSide][kPresenceMaskSide] = {};

private:
    float radius_;
};

// Radius above 2.0 takes the 2.0 mask; 0.2 or less, or not finite, has none.
std::shared_ptr<const CPresenceMask> GetPresenceMaskForRadius(float radius);

// Owners of presence cells: units by their object, pushed windows by a tile key.
using PresenceOwner = std::uint64_t;

class CPresenceLayer {
public:
    static constexpr int kBuckets = 1024;

    CPresenceLayer() { Clear(); }
    // which 0: the tiles' clearance bytes; 1: the second presence grid.
    void Bind(CAIMap* map, int which) {
        map_ = map;
        which_ = which;
    }
    void Clear();
    void AddMask(PresenceOwner owner, const std::uint8_t (&mask)[kPresenceMaskSide][kPresenceMaskSide],
                 int ox, int oy);
    void RemoveOwner(PresenceOwner owner, int ox, int oy);
    std::size_t GetCellCount() const;

private:
    struct Cell {
        std::int32_t next = -1;
        std::int32_t bx = 0;
        std::int32_t by = 0;
        PresenceOwner owner = 0;
        std::uint8_t values[16] = {};
    };
    static int Bucket(int bx, int by) { return (17 * bx + by) & (kBuckets - 1); }
    void WriteCell(int bx, int by, const std::uint8_t* values, bool merge);

    CAIMap* map_ = nullptr;
    int which_ = 0;
    std::int32_t heads_[kBuckets];
    std::int32_t free_ = -1;
    std::vector<Cell> cells_;
    std::size_t used_ = 0;
};
