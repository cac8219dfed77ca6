/*
 * Find packs a window search into a 64-bit key, reads the ground under the window and returns kept
 * costs only if that ground equals the entry's. A miss leaves key and ground in members, which
 * Store files with the caller's costs, so no other Find may come between the two.
 */
#include "ai/window_search_cache.h"

#include <cstring>

#include "ai/ai_map.h"

namespace {

constexpr std::size_t kTableSize = 16 + 2 * std::size_t(kSlopeEntries);

} // namespace

bool CWindowSearchCache::TablesKept(const CAIMap& map) const {
    // The size test comes first: until Find fills it, tables_ is empty and the compares would read
    // past its end.
    if (tables_.size() != kTableSize)
        return false;
    const std::int32_t* kept = tables_.data();
    return std::memcmp(kept, map.GetStepCostTable(), 16 * sizeof(std::int32_t)) == 0 &&
           std::memcmp(kept + 16, map.GetSteepSlope(), kSlopeEntries * sizeof(std::int32_t)) == 0 &&
           std::memcmp(kept + 16 + kSlopeEntries, map.GetGentleSlope(),
                       kSlopeEntries * sizeof(std::int32_t)) == 0;
}

const std::int32_t* CWindowSearchCache::Find(const CAIMap& map, int layer, bool reverse, int x, int y, int x0,
                                             int y0) {
    missed_ = false;
    const std::int64_t dx = std::int64_t(x) - x0, dy = std::int64_t(y) - y0;
    // x and y must fit 24 bits each and the offsets 5, or the key's fields would overlap. A
    // refusal leaves missed_ false, so Store keeps nothing.
    if (layer < 0 || layer >= kAILayerCount || !map.IsInside(x, y) || x >= (1 << 24) || y >= (1 << 24) ||
        dx < 0 || dy < 0 || dx >= kSide || dy >= kSide)
        return nullptr;
    if (!TablesKept(map)) {
        // The key says nothing of the tables, so costs found with the old ones must go.
        entries_.clear();
        tables_.assign(map.GetStepCostTable(), map.GetStepCostTable() + 16);
        tables_.insert(tables_.end(), map.GetSteepSlope(), map.GetSteepSlope() + kSlopeEntries);
        tables_.insert(tables_.end(), map.GetGentleSlope(), map.GetGentleSlope() + kSlopeEntries);
    }
    const int shift = 4 * layer;
    ground_.resize(std::size_t(kSide) * kSide);
    std::uint32_t* ground = ground_.data();
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            const int tx = x0 + c, ty = y0 + r;
            std::uint32_t word = 0xFFFFFFFFu;
            if (map.IsInside(tx, ty)) {
                const AITile& t = map.Tile(tx, ty);
                word = (((t.layers >> shift) & 0xFu) << 16) | t.height;
            }
            *ground++ = word;
        }
    // With x 100 and x0 88, dx is 12 and fills bits 52 to 56.
    const std::uint64_t key = std::uint64_t(x) | (std::uint64_t(y) << 24) | (std::uint64_t(layer) << 48) |
                              (std::uint64_t(reverse ? 1 : 0) << 51) | (std::uint64_t(dx) << 52) |
                              (std::uint64_t(dy) << 57);
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second.ground == ground_) {
        ++hits_;
        return it->second.costs.data();
    }
    missedKey_ = key;
    missed_ = true;
    return nullptr;
}

const std::int32_t* CWindowSearchCache::Store(const std::vector<std::int32_t>& costs) {
    // Without a miss the result points into the caller's own vector and lives no longer than its
    // contents.
    if (!missed_ || costs.size() != std::size_t(kSide) * kSide)
        return costs.data();
    missed_ = false;
    auto it = entries_.find(missedKey_);
    if (it == entries_.end()) {
        // A new key at the limit empties the whole map, which ends pointers returned earlier; a
        // known key is overwritten in place.
        if (entries_.size() >= kMaxEntries)
            entries_.clear();
        it = entries_.emplace(missedKey_, Entry{}).first;
    }
    it->second.ground = ground_;
    it->second.costs = costs;
    return it->second.costs.data();
}

CWindowSearchCache& ThreadWindowSearchCache() {
    thread_local CWindowSearchCache cache;
    return cache;
}
