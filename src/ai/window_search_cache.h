// The window searches that the block graph runs around a tile with the
// clearance set aside (the blocks reachable from a start, the region marks
// around a goal) repeat from the same tile over unchanged ground many times
// a tick. Their costs depend only on the start, the direction, the layer,
// what the search reads of each tile of the window (the layer's movement
// code and the height, or that the tile lies off the map) and the map's
// step and slope tables, so they are kept per thread under the start and
// checked against that ground and those tables before they are reused.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class CAIMap;

class CWindowSearchCache {
public:
    // The window: tiles x0 .. x0 + kSide - 1 and y0 .. y0 + kSide - 1.
    static constexpr int kSide = 25;
    // Room for a few searches per unit of a crowded zone (300 units each
    // asking from their own tile and their goals'); about 5 KB each.
    static constexpr std::size_t kMaxEntries = 4096;

    // The kept costs of the search from (x, y) over the window at (x0, y0),
    // row by row, when the ground and tables read now are those they were
    // found on; none otherwise. The ground read is kept for Store.
    const std::int32_t* Find(const CAIMap& map, int layer, bool reverse, int x, int y, int x0, int y0);
    // Where the caller gathers the costs of a search Find missed.
    std::vector<std::int32_t>& Scratch() { return scratch_; }
    // Keeps the costs of the search Find last missed, and returns them.
    const std::int32_t* Store(const std::vector<std::int32_t>& costs);
    // Searches answered from kept costs in this thread (work measure).
    std::uint64_t GetHits() const { return hits_; }

private:
    struct Entry {
        std::vector<std::uint32_t> ground;
        std::vector<std::int32_t> costs;
    };
    bool TablesKept(const CAIMap& map) const;

    std::unordered_map<std::uint64_t, Entry> entries_;
    std::vector<std::uint32_t> ground_;
    std::vector<std::int32_t> tables_;
    std::vector<std::int32_t> scratch_;
    std::uint64_t missedKey_ = 0;
    bool missed_ = false;
    std::uint64_t hits_ = 0;
};

// The calling thread's cache.
CWindowSearchCache& ThreadWindowSearchCache();
