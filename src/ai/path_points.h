// Points of block and tile routes, the eight step directions, and the open
// set that both route searches expand from.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <vector>

// Directions 1..8 (0 = none); row y grows downward.
inline constexpr int kDirDx[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
inline constexpr int kDirDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr int kUnreachable = INT_MAX;

inline constexpr int OppositeDirection(int d) {
    return d == 0 ? 0 : ((d + 3) % 8) + 1;
}
// 0 when (dx, dy) is not a single 8-neighbour step.
inline constexpr int DirectionOf(int dx, int dy) {
    for (int d = 1; d <= 8; ++d)
        if (kDirDx[d] == dx && kDirDy[d] == dy)
            return d;
    return 0;
}
// A 64-bit sum brought back to an int cost; what no longer fits means unreachable.
inline constexpr int SaturateCost(std::int64_t v) {
    return v >= std::int64_t(INT_MAX) ? INT_MAX : int(v);
}

struct PathPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t speed = 0;
    std::uint16_t flags = 0;
    bool SamePlace(const PathPoint& o) const { return x == o.x && y == o.y; }
    bool operator==(const PathPoint&) const = default;
};

class CPathPointList {
public:
    void Clear() { points_.clear(); }
    bool Empty() const { return points_.empty(); }
    std::size_t Size() const { return points_.size(); }
    void AddHead(int x, int y) { points_.push_front(PathPoint{std::int16_t(x), std::int16_t(y), 0, 0}); }
    void AddTail(int x, int y) { points_.push_back(PathPoint{std::int16_t(x), std::int16_t(y), 0, 0}); }
    void AppendList(const CPathPointList& other) {
        points_.insert(points_.end(), other.points_.begin(), other.points_.end());
    }
    CPathPointList ReversedCopy() const {
        CPathPointList out;
        out.points_.assign(points_.rbegin(), points_.rend());
        return out;
    }
    void RemoveRepeats() {
        std::deque<PathPoint> kept;
        for (const PathPoint& p : points_)
            if (kept.empty() || !kept.back().SamePlace(p))
                kept.push_back(p);
        points_.swap(kept);
    }
    const PathPoint& operator[](std::size_t i) const { return points_[i]; }
    PathPoint& operator[](std::size_t i) { return points_[i]; }
    void PushHead(const PathPoint& p) { points_.push_front(p); }
    void PushTail(const PathPoint& p) { points_.push_back(p); }
    void PopHead() { points_.pop_front(); }
    bool operator==(const CPathPointList& o) const { return points_ == o.points_; }
    const PathPoint& Front() const { return points_.front(); }
    const PathPoint& Back() const { return points_.back(); }
    const std::deque<PathPoint>& Points() const { return points_; }

private:
    std::deque<PathPoint> points_;
};

// The open nodes of a uniform-cost search. Nodes leave in order of cost, then
// of list number, and among equal keys the node queued last leaves first: the
// order of per-list sorted insertion, without its linear insertion scans.
// Entries made stale by a later requeue are skipped when they surface.
class COpenSet {
public:
    void Clear() {
        heap_.clear();
        seq_ = 0;
    }
    // Returns the sequence number the node must keep to stay current.
    std::uint32_t Push(int cost, int list, int node) {
        const std::uint32_t s = ++seq_;
        // Cost (offset to stay ordered when negative) and list share one key.
        const std::uint64_t biased = std::uint64_t(std::int64_t(cost) + kBias);
        const Entry e{(biased << 8) | std::uint64_t(std::uint8_t(list)), s, node};
        std::size_t i = heap_.size();
        heap_.push_back(e);
        while (i > 0) {
            const std::size_t p = (i - 1) / 2;
            if (!Before(e, heap_[p]))
                break;
            heap_[i] = heap_[p];
            i = p;
        }
        heap_[i] = e;
        return s;
    }
    bool Empty() const { return heap_.empty(); }
    // The best entry after dropping stale ones; `current(node, seq)` says
    // whether an entry is still the node's open entry.
    template <class Current> bool Top(Current current, int& node, int& cost) {
        while (!heap_.empty()) {
            const Entry& e = heap_.front();
            if (current(e.node, e.seq)) {
                node = e.node;
                cost = int(std::int64_t(e.key >> 8) - kBias);
                return true;
            }
            Pop();
        }
        return false;
    }
    void Pop() {
        const Entry last = heap_.back();
        heap_.pop_back();
        const std::size_t n = heap_.size();
        if (n == 0)
            return;
        // Moves the hole down the cheaper children, then places the last entry.
        std::size_t i = 0;
        for (;;) {
            std::size_t c = 2 * i + 1;
            if (c >= n)
                break;
            if (c + 1 < n && Before(heap_[c + 1], heap_[c]))
                ++c;
            if (!Before(heap_[c], last))
                break;
            heap_[i] = heap_[c];
            i = c;
        }
        heap_[i] = last;
    }
    std::size_t Size() const { return heap_.size(); }

private:
    static constexpr std::int64_t kBias = std::int64_t(1) << 31;
    struct Entry {
        std::uint64_t key; // (cost + kBias) << 8 | list
        std::uint32_t seq;
        int node;
    };
    static bool Before(const Entry& a, const Entry& b) {
        return a.key < b.key || (a.key == b.key && a.seq > b.seq);
    }
    std::vector<Entry> heap_;
    std::uint32_t seq_ = 0;
};
