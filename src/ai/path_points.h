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
        heap_.push_back(Entry{cost, list, s, node});
        SiftUp(heap_.size() - 1);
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
                cost = e.cost;
                return true;
            }
            Pop();
        }
        return false;
    }
    void Pop() {
        heap_.front() = heap_.back();
        heap_.pop_back();
        if (!heap_.empty())
            SiftDown(0);
    }
    std::size_t Size() const { return heap_.size(); }

private:
    struct Entry {
        int cost;
        int list;
        std::uint32_t seq;
        int node;
    };
    static bool Before(const Entry& a, const Entry& b) {
        if (a.cost != b.cost)
            return a.cost < b.cost;
        if (a.list != b.list)
            return a.list < b.list;
        return a.seq > b.seq;
    }
    void SiftUp(std::size_t i) {
        while (i > 0) {
            const std::size_t p = (i - 1) / 2;
            if (!Before(heap_[i], heap_[p]))
                break;
            std::swap(heap_[i], heap_[p]);
            i = p;
        }
    }
    void SiftDown(std::size_t i) {
        for (;;) {
            std::size_t best = i;
            const std::size_t l = 2 * i + 1, r = l + 1;
            if (l < heap_.size() && Before(heap_[l], heap_[best]))
                best = l;
            if (r < heap_.size() && Before(heap_[r], heap_[best]))
                best = r;
            if (best == i)
                return;
            std::swap(heap_[i], heap_[best]);
            i = best;
        }
    }
    std::vector<Entry> heap_;
    std::uint32_t seq_ = 0;
};
