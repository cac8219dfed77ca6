// Points of block and tile routes, the eight step directions, and the open
// set that both route searches expand from.
#pragma once

#include <algorithm>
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

// A binary heap of entries that each name a node, with each node's place
// kept: a node holds at most one entry, and queueing it again moves that
// entry up or down in place instead of leaving a stale one behind. `Entry`
// has a `node` and a static `Before(a, b)`, true when a leaves first.
template <class Entry> class CPlacedHeap {
public:
    void Clear() {
        for (const Entry& e : heap_)
            where_[std::size_t(e.node)] = -1;
        heap_.clear();
    }
    // Puts the node's entry in, in place of the one it had.
    void Put(const Entry& e) {
        if (std::size_t(e.node) >= where_.size())
            where_.resize(std::size_t(e.node) + 1, -1);
        const std::int32_t at = where_[std::size_t(e.node)];
        if (at < 0) {
            heap_.push_back(e);
            SiftUp(heap_.size() - 1, e);
        } else if (Entry::Before(e, heap_[std::size_t(at)])) {
            SiftUp(std::size_t(at), e);
        } else {
            SiftDown(std::size_t(at), e);
        }
    }
    bool Empty() const { return heap_.empty(); }
    std::size_t Size() const { return heap_.size(); }
    const Entry& Front() const { return heap_.front(); }
    void Pop() {
        where_[std::size_t(heap_.front().node)] = -1;
        const Entry last = heap_.back();
        heap_.pop_back();
        if (!heap_.empty())
            SiftDown(0, last);
    }

private:
    void Place(std::size_t i, const Entry& e) {
        heap_[i] = e;
        where_[std::size_t(e.node)] = std::int32_t(i);
    }
    // Moves the hole at i up past the entries `e` goes before, then fills it.
    void SiftUp(std::size_t i, const Entry& e) {
        while (i > 0) {
            const std::size_t p = (i - 1) / 2;
            if (!Entry::Before(e, heap_[p]))
                break;
            Place(i, heap_[p]);
            i = p;
        }
        Place(i, e);
    }
    // Moves the hole at i down the better children, then fills it with `e`;
    // the better child is picked without a branch.
    void SiftDown(std::size_t i, const Entry& e) {
        const std::size_t n = heap_.size();
        for (;;) {
            std::size_t c = 2 * i + 1;
            if (c + 1 < n)
                c += std::size_t(Entry::Before(heap_[c + 1], heap_[c]));
            else if (c >= n)
                break;
            if (!Entry::Before(heap_[c], e))
                break;
            Place(i, heap_[c]);
            i = c;
        }
        Place(i, e);
    }
    std::vector<Entry> heap_;
    // Each node's place in the heap, -1 when it has none.
    std::vector<std::int32_t> where_;
};

// The open nodes of a uniform-cost search. Nodes leave in order of cost, then
// of list number, and among equal keys the node queued last leaves first: the
// order of per-list sorted insertion, without its linear insertion scans.
// A requeue replaces the node's entry in place (its caller keeps only the
// newest sequence number, so an older entry could never be taken anyway).
// Entries of nodes the caller has closed are skipped when they surface.
class COpenSet {
public:
    void Clear() {
        heap_.Clear();
        seq_ = 0;
    }
    // Returns the sequence number the node must keep to stay current.
    // Node numbers are small and not negative (they index a table).
    std::uint32_t Push(int cost, int list, int node) {
        const std::uint32_t s = ++seq_;
        // Cost (offset to stay ordered when negative) and list share one key.
        const std::uint64_t biased = std::uint64_t(std::int64_t(cost) + kBias);
        heap_.Put(Entry{(biased << 8) | std::uint64_t(std::uint8_t(list)), s, node});
        return s;
    }
    bool Empty() const { return heap_.Empty(); }
    // The best entry after dropping stale ones; `current(node, seq)` says
    // whether an entry is still the node's open entry.
    template <class Current> bool Top(Current current, int& node, int& cost) {
        while (!heap_.Empty()) {
            const Entry& e = heap_.Front();
            if (current(e.node, e.seq)) {
                node = e.node;
                cost = int(std::int64_t(e.key >> 8) - kBias);
                return true;
            }
            heap_.Pop();
        }
        return false;
    }
    void Pop() { heap_.Pop(); }
    std::size_t Size() const { return heap_.Size(); }

private:
    static constexpr std::int64_t kBias = std::int64_t(1) << 31;
    struct Entry {
        std::uint64_t key; // (cost + kBias) << 8 | list
        std::uint32_t seq;
        int node;
        static bool Before(const Entry& a, const Entry& b) {
            return a.key < b.key || (a.key == b.key && a.seq > b.seq);
        }
    };
    CPlacedHeap<Entry> heap_;
    std::uint32_t seq_ = 0;
};

// The open tiles of one window of a tile search: the order of COpenSet (cost,
// then list number, then newest queueing) for costs 0..INT_MAX-1 and lists
// 0..3, with cost, list and queueing folded into one 64-bit key so that the
// heap compares keys once. A window queues each tile at most once per
// neighbour expanded plus once per start or window shift, far below the 2^31
// numbers the key keeps for queueing order.
class CTileOpenSet {
public:
    void Clear() {
        heap_.Clear();
        seq_ = 0;
    }
    // Returns the sequence number the node must keep to stay current.
    std::uint32_t Push(int cost, int list, int node) {
        const std::uint32_t s = seq_ < kSeqMask ? ++seq_ : seq_;
        const std::uint64_t c = std::uint64_t(std::clamp(cost, 0, INT_MAX));
        heap_.Put(Entry{(c << 33) | (std::uint64_t(list & 3) << 31) | std::uint64_t(kSeqMask - s), node});
        return s;
    }
    bool Empty() const { return heap_.Empty(); }
    // The best entry after dropping stale ones; `current(node, seq)` says
    // whether an entry is still the node's open entry.
    template <class Current> bool Top(Current current, int& node, int& cost) {
        while (!heap_.Empty()) {
            const Entry& e = heap_.Front();
            if (current(e.node, kSeqMask - std::uint32_t(e.key & kSeqMask))) {
                node = e.node;
                cost = int(e.key >> 33);
                return true;
            }
            heap_.Pop();
        }
        return false;
    }

private:
    static constexpr std::uint32_t kSeqMask = 0x7FFFFFFFu;
    struct Entry {
        std::uint64_t key; // cost << 33 | list << 31 | (kSeqMask - seq)
        std::int32_t node;
        static bool Before(const Entry& a, const Entry& b) { return a.key < b.key; }
    };
    CPlacedHeap<Entry> heap_;
    std::uint32_t seq_ = 0;
};

// A way point of a long route: a block centre on the block path (or the goal
// tile), with its block.
struct RouteWayPoint {
    std::int32_t x = 0, y = 0, bx = 0, by = 0;
    bool operator==(const RouteWayPoint&) const = default;
};
