/*
 * Finds cheapest paths over a square window of map tiles, expanding the cheapest open tile first.
 * A setup method stores the cost tables and places the window, then Start queues the first tile;
 * each Expand closes the current tile, relaxes its eight neighbours and picks the next one. Costs,
 * paths and directions are then read from the nodes. Changed nodes are listed in touched_, which
 * lets Reset clean up cheaply, and Reset has to run before a new setup because Start does not
 * clear old nodes. ShiftWindow instead carries a search over to a moved window.
 */
#include "ai/tile_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"

namespace {
// The base is a step length in 1/1024 units: 1024 for a straight step and 1448, about 1024 times
// the square root of 2, for a diagonal one.
struct Neighbour {
    int dx, dy, base, came;
};
// Expansion order; `came` leads from the neighbour back to the expanded tile.
constexpr Neighbour kNeighbours[8] = {{-1, 1, 1448, 8}, {0, 1, 1024, 1},  {1, 1, 1448, 2},
                                      {1, 0, 1024, 3},  {-1, 0, 1024, 7}, {-1, -1, 1448, 6},
                                      {0, -1, 1024, 5}, {1, -1, 1448, 4}};
constexpr int kInner = CTileSearch::kSide - 2;

// The outer ring of the window is never usable. An expanded inner cell can therefore reach its
// neighbours by index offsets without leaving the node array.
bool InnerCell(int c, int r) {
    return c >= 1 && c <= kInner && r >= 1 && r <= kInner;
}
} // namespace

CTileSearch::CTileSearch() {
    Init(nullptr, false);
}

// Full rebuild of all nodes, for binding a map; Reset is the cheap way between searches. Suspended
// clearance must be restored before this call, as the saved bytes are wiped here.
void CTileSearch::Init(CAIMap* map, bool reverse) {
    map_ = map;
    reverse_ = reverse ? 1 : 0;
    nodes_.assign(std::size_t(kSide) * kSide, Node{});
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            Node& n = nodes_[std::size_t(Index(c, r))];
            n.cost = kUnreachable;
            n.usable = InnerCell(c, r) ? 1 : 0;
        }
    savedClearance_.assign(std::size_t(kSide) * kSide, 0);
    touched_.clear();
    copied_ = 0;
    open_.Clear();
    current_ = -1;
    ready_ = 0;
    suspended_ = 0;
    layer_ = -1;
    clearanceValue_ = 0;
    context_ = StepCostContext{};
}

void CTileSearch::SetContext(int layer, const StepCostContext& context, int clearanceValue) {
    layer_ = layer;
    context_ = context;
    // Tile clearance is a byte, so values outside 0 to 255 would compare no differently from the
    // nearest end.
    clearanceValue_ = std::clamp(clearanceValue, 0, 255);
}

bool CTileSearch::SetupForLayer(int layer, int x0, int y0, int x1, int y1, int sx, int sy) {
    if (!map_ || layer < 0 || layer >= kAILayerCount)
        return false;
    StepCostContext context;
    map_->GetStepCostContext(layer, context);
    // The context is stored before the window is checked, so it stays changed even when SetWindow
    // refuses.
    SetContext(layer, context, CAIMap::GetLayerClearanceValue(layer));
    return SetWindow(x0, y0, x1, y1, sx, sy);
}

// Limits the search to the given rectangle, which must contain the start. Needs a context with
// both tables set, and returns false without one.
bool CTileSearch::SetWindow(int x0, int y0, int x1, int y1, int sx, int sy) {
    if (!map_ || !context_.stepCost || !context_.slopeCentre)
        return false;
    // Taken in 64 bits so that corners far apart cannot overflow the subtraction. A span of 28,
    // that is 29 tiles, is the largest that passes the next test.
    const std::int64_t w = std::llabs(std::int64_t(x1) - x0), h = std::llabs(std::int64_t(y1) - y0);
    if (w + 4 > 32 || h + 4 > 32 || sx < x0 || sx > x1 || sy < y0 || sy > y1)
        return false;
    // The start must be a real tile: its clearance and height are read.
    if (!map_->IsInside(sx, sy))
        return false;
    // The rectangle begins at column and row 1, inside the ring. For x0 = 10 and x1 = 14 the
    // origin is 9, the tiles take columns 1 to 5, and column 6 becomes the wall below.
    x0_ = std::min(x0, x1) - 1;
    y0_ = std::min(y0, y1) - 1;
    const int wi = int(w), hi = int(h);
    // The ring closes the low sides; these two loops shut the row and column just past the high
    // sides. The nodes are touched so that Reset opens them again.
    for (int c = 1; c <= wi + 1; ++c) {
        const int i = Index(c, hi + 2);
        nodes_[std::size_t(i)].usable = 0;
        Touch(i);
    }
    for (int r = 1; r <= hi + 2; ++r) {
        const int i = Index(wi + 2, r);
        nodes_[std::size_t(i)].usable = 0;
        Touch(i);
    }
    Start(sx, sy);
    return true;
}

// Places the window as well as checking it: on success the origin moves, on refusal it stays. Both
// points must be in the map and less than 32 tiles apart on each axis.
bool CTileSearch::CheckWindow(int ax, int ay, int bx, int by) {
    if (!map_ || std::abs(ax - bx) >= 32 || std::abs(ay - by) >= 32 || !map_->IsInside(ax, ay) ||
        !map_->IsInside(bx, by))
        return false;
    // Puts the middle of the two points 16 tiles in: for 40 and 50 the origin is 29, so they land
    // in columns 11 and 21. The second bound keeps the lower point out of the ring.
    x0_ = std::min((ax + bx) / 2 - 16, std::min(ax, bx) - 1);
    y0_ = std::min((ay + by) / 2 - 16, std::min(ay, by) - 1);
    return true;
}

bool CTileSearch::SetupForUnit(CMapObject* unit, int ax, int ay, int bx, int by) {
    IAIUnit* u = AsAIUnit(unit);
    if (!map_ || !u)
        return false;
    StepCostContext context;
    map_->GetUnitStepCostContext(unit, context);
    SetContext(std::clamp(u->GetAILayer(), 0, kAILayerCount - 1), context,
               CAIMap::GetUnitClearanceValue(u->GetAIRadius()));
    if (!CheckWindow(ax, ay, bx, by))
        return false;
    Start(ax, ay);
    return true;
}

// Expects nodes that are clean apart from walls. The zero direction marks the start, and TracePath
// stops on it.
void CTileSearch::Start(int sx, int sy) {
    const int i = Index(sx - x0_, sy - y0_);
    Node& s = nodes_[std::size_t(i)];
    s.cost = 0;
    s.came = 0;
    s.closed = 0;
    Touch(i);
    copied_ = 0;
    open_.Clear();
    s.open = 1;
    // The returned number identifies this queue entry as the node's newest. With only one tile
    // queued, it is also the current one, so SelectBest is not needed.
    s.seq = open_.Push(0, Col(i) & 3, i);
    current_ = i;
    expandedCost_ = 0;
    ready_ = 1;
}

// Lists each changed node once. Any change that skips this would survive Reset and leak into the
// next search.
void CTileSearch::Touch(int index) {
    Node& n = nodes_[std::size_t(index)];
    if (!n.touched) {
        n.touched = 1;
        touched_.push_back(index);
    }
}

// An improved node is pushed again and its old entry is left in the queue. Storing the new number
// makes the old entry stale, and SelectBest passes over it.
void CTileSearch::Requeue(int index) {
    Node& n = nodes_[std::size_t(index)];
    Touch(index);
    n.open = 1;
    n.seq = open_.Push(n.cost, Col(index) & 3, index);
}

void CTileSearch::SelectBest() {
    int node = -1, cost = kUnreachable;
    const bool found = open_.Top(
        [this](int i, std::uint32_t seq) {
            const Node& n = nodes_[std::size_t(i)];
            return n.open && !n.closed && n.seq == seq;
        },
        node, cost);
    // No valid entry means the search is exhausted; -1 is what ends the run loops.
    current_ = found && cost < kUnreachable ? node : -1;
}

// Cost of one step between two tiles, or -1 if it cannot be made. The first pair is the expanded
// tile and the second its neighbour. ExpandAs repeats this rule inline, so a change to one must be
// made in both.
int CTileSearch::StepCostBetween(int ex, int ey, int nx, int ny, int base) const {
    if (!map_ || !context_.stepCost || !context_.slopeCentre || !map_->IsInside(ex, ey) ||
        !map_->IsInside(nx, ny))
        return -1;
    const AITile& te = map_->Tile(ex, ey);
    const AITile& tn = map_->Tile(nx, ny);
    // A tile over the limit may still be entered if it is lower than the one being left, which
    // lets a unit work its way out of a tight place. With a limit of 3, going from 6 to 5 is
    // allowed and from 6 to 6 is not.
    if (tn.clearance > clearanceValue_ && tn.clearance >= te.clearance)
        return -1;
    // A reverse search spreads from the goal, so the real walk goes from the neighbour to the
    // expanded tile. Cost and slope are then those of entering the expanded tile.
    const AITile& entered = reverse_ ? te : tn;
    const AITile& left = reverse_ ? tn : te;
    const std::int64_t t = context_.stepCost[(entered.layers >> context_.shift) & 0xF];
    if (t < 0)
        return -1;
    // The slope table is addressed from its middle, so a descent gives a negative index. Steeper
    // differences must be refused before the lookup, as they lie outside the table.
    const int diff = int(entered.height) - int(left.height);
    if (diff < -kSlopeCentre || diff > kSlopeCentre)
        return -1;
    const std::int64_t s = context_.slopeCentre[diff];
    if (s < 0)
        return -1;
    // Both factors are fixed point with 1024 as one. A step cost of 2048 on a slope factor of 1024
    // gives 2048, and over a diagonal base of 1448 it becomes 2896.
    return SaturateCost((((s * t) >> 10) * base) >> 10);
}

void CTileSearch::Expand() {
    if (current_ < 0)
        return;
    if (reverse_)
        ExpandAs<true>();
    else
        ExpandAs<false>();
}

// The step rule of StepCostBetween, with the expanded tile read once and the
// neighbours reached by offsets from it; the bounds test is left out where
// the whole 3 x 3 around the expanded tile lies in the map.
template <bool kReverse> void CTileSearch::ExpandAs() {
    // Closing happens even if no neighbour can be relaxed, otherwise SelectBest would return the
    // same tile for ever.
    Node& e = nodes_[std::size_t(current_)];
    e.closed = 1;
    e.open = 0;
    Touch(current_);
    expandedCost_ = e.cost;
    ++expanded_;
    const int ex = x0_ + Col(current_), ey = y0_ + Row(current_);
    if (map_ && context_.stepCost && context_.slopeCentre && map_->IsInside(ex, ey) &&
        InnerCell(Col(current_), Row(current_))) {
        const int width = map_->GetWidth();
        // Requires a full tile of map on all four sides; at the map's border each neighbour is
        // tested on its own.
        const bool interior = ex >= 1 && ey >= 1 && ex + 1 < width && ey + 1 < map_->GetHeight();
        const AITile* te = &map_->Tile(ex, ey);
        const std::int32_t* stepCost = context_.stepCost;
        const std::int32_t* slope = context_.slopeCentre;
        const int shift = context_.shift;
        const int clearance = clearanceValue_;
        const int expanded = expandedCost_;
        // Written out per neighbour so that each offset is a constant.
        // Only inner cells are ever queued, so every neighbour lies in the
        // window (the outer ring is never usable).
        const auto relax = [&](const Neighbour& nb) {
            const int ni = current_ + nb.dy * kSide + nb.dx;
            Node& n = nodes_[std::size_t(ni)];
            // A step never costs less than zero, so a neighbour already as cheap as the expanded
            // tile cannot improve. This drops closed tiles before their map data is read.
            if (expanded >= n.cost || !n.usable)
                return;
            if (!interior && !map_->IsInside(ex + nb.dx, ey + nb.dy))
                return;
            // Tiles are reached by row offset from the expanded one, which relies on the map
            // storing them row by row at its width.
            const AITile& tn = te[std::ptrdiff_t(nb.dy) * width + nb.dx];
            if (tn.clearance > clearance && tn.clearance >= te->clearance)
                return;
            const AITile& entered = kReverse ? *te : tn;
            const AITile& left = kReverse ? tn : *te;
            const std::int64_t t = stepCost[(entered.layers >> shift) & 0xF];
            if (t < 0)
                return;
            const int diff = int(entered.height) - int(left.height);
            if (diff < -kSlopeCentre || diff > kSlopeCentre)
                return;
            const std::int64_t sc = slope[diff];
            if (sc < 0)
                return;
            const int k = SaturateCost((((sc * t) >> 10) * nb.base) >> 10);
            const int total = SaturateCost(std::int64_t(expanded) + k);
            // Equal totals do not replace the earlier one, so among equal paths the order of
            // expansion and of kNeighbours decides the direction.
            if (total >= n.cost)
                return;
            n.cost = total;
            n.came = std::uint8_t(nb.came);
            Requeue(ni);
        };
        relax(kNeighbours[0]);
        relax(kNeighbours[1]);
        relax(kNeighbours[2]);
        relax(kNeighbours[3]);
        relax(kNeighbours[4]);
        relax(kNeighbours[5]);
        relax(kNeighbours[6]);
        relax(kNeighbours[7]);
    }
    SelectBest();
}

void CTileSearch::RunAll() {
    while (ready_ && current_ >= 0)
        Expand();
}

// Stops when the target becomes current, before it is expanded. Its cost is final then, but
// GetCost still reports it as unreachable because it is not closed; GetCurrent gives it.
bool CTileSearch::RunUntil(int x, int y) {
    const int c = x - x0_, r = y - y0_;
    // A target outside the window becomes -2, which no current index equals. The search then runs
    // dry and the answer is false.
    const int target = (c >= 0 && r >= 0 && c < kSide && r < kSide) ? Index(c, r) : -2;
    while (ready_ && current_ >= 0 && current_ != target)
        Expand();
    return current_ >= 0 && current_ == target;
}

int CTileSearch::GetCost(int x, int y) const {
    const std::int64_t c = std::int64_t(x) - x0_, r = std::int64_t(y) - y0_;
    if (c < 0 || r < 0 || c >= kSide || r >= kSide)
        return kUnreachable;
    const Node& n = nodes_[std::size_t(Index(int(c), int(r)))];
    // The cost of an open tile may still fall, so only closed tiles report one.
    return n.closed ? n.cost : kUnreachable;
}

// With no current tile only the cost is written; x and y keep the caller's values.
void CTileSearch::GetCurrent(int& x, int& y, int& cost) const {
    if (current_ < 0) {
        cost = kUnreachable;
        return;
    }
    const Node& n = nodes_[std::size_t(current_)];
    x = x0_ + Col(current_);
    y = y0_ + Row(current_);
    cost = n.cost;
}

// Follows directions back to the start and adds each tile at the head, so the list runs from the
// start to the given tile. A tile never reached has direction 0 and yields just itself, so check
// its cost first.
void CTileSearch::TracePath(int x, int y, CPathPointList& out) const {
    out.Clear();
    int c = x - x0_, r = y - y0_;
    if (c < 0 || r < 0 || c >= kSide || r >= kSide)
        return;
    // A came-from chain never revisits a node; the bound only guards the walk.
    for (int guard = 0; guard < kSide * kSide; ++guard) {
        const Node& n = nodes_[std::size_t(Index(c, r))];
        out.AddHead(x0_ + c, y0_ + r);
        if (n.came == 0)
            return;
        c += kDirDx[n.came];
        r += kDirDy[n.came];
        if (c < 0 || r < 0 || c >= kSide || r >= kSide)
            return;
    }
}

void CTileSearch::CopyDirections() const {
    if (!map_)
        return;
    // A tile copied before keeps its direction (a reached tile's direction
    // is never 0 but at the start, whose cost nothing improves): only the
    // tiles touched since are looked at.
    const std::size_t from = std::min(copied_, touched_.size());
    copied_ = touched_.size();
    for (std::size_t k = from; k < touched_.size(); ++k) {
        const int index = touched_[k];
        const Node& n = nodes_[std::size_t(index)];
        const int x = x0_ + Col(index), y = y0_ + Row(index);
        // Walls shut by SetWindow are among the touched but have no cost, and the ends of the
        // window may lie off the map.
        if (n.cost == kUnreachable || !map_->IsInside(x, y))
            continue;
        // A direction already in the map is kept, whoever wrote it, so the direction bytes must be
        // cleared before an unrelated search copies its own.
        std::uint8_t& d = map_->DirectionByte(x, y);
        if (d == 0)
            d = n.came;
    }
}

// Zeroes the clearance in the map itself, so everything reading these tiles sees the change until
// it is restored. The window must not move in between, because RestoreClearance finds the tiles by
// the same origin.
void CTileSearch::SuspendClearance() {
    if (!map_ || suspended_)
        return;
    for (int r = 1; r <= kInner; ++r)
        for (int c = 1; c <= kInner; ++c) {
            const int x = x0_ + c, y = y0_ + r;
            if (!map_->IsInside(x, y))
                continue;
            std::uint8_t& b = map_->Tile(x, y).clearance;
            savedClearance_[std::size_t(Index(c, r))] = b;
            b = 0;
        }
    suspended_ = 1;
}

void CTileSearch::RestoreClearance() {
    if (!map_ || !suspended_)
        return;
    for (int r = 1; r <= kInner; ++r)
        for (int c = 1; c <= kInner; ++c) {
            const int x = x0_ + c, y = y0_ + r;
            if (map_->IsInside(x, y))
                map_->Tile(x, y).clearance = savedClearance_[std::size_t(Index(c, r))];
        }
    suspended_ = 0;
}

bool CTileSearch::ShiftWindow(int ax, int ay, int bx, int by, bool keepFinal) {
    // CheckWindow overwrites the origin, and a shift that turns out too large has to put it back
    // for the old search to remain usable.
    const int oldX0 = x0_, oldY0 = y0_;
    if (!ready_ || !CheckWindow(ax, ay, bx, by)) {
        x0_ = oldX0;
        y0_ = oldY0;
        return false;
    }
    if (std::abs(x0_ - oldX0) >= 31 || std::abs(y0_ - oldY0) >= 31) {
        x0_ = oldX0;
        y0_ = oldY0;
        return false;
    }
    const int dx = x0_ - oldX0, dy = y0_ - oldY0;
    // The smallest cost on the old window's edge among the tiles that stay
    // in the window.
    int u = kUnreachable;
    // A path through newly admitted tiles has to cross this edge, so it cannot improve a tile
    // cheaper than the edge's minimum.
    const auto edge = [&](int oc, int orow) {
        if (InnerCell(oc - dx, orow - dy))
            u = std::min(u, nodes_[std::size_t(Index(oc, orow))].cost);
    };
    for (int oc = 1; oc <= kInner; ++oc) {
        edge(oc, 1);
        edge(oc, kInner);
    }
    for (int orow = 2; orow < kInner; ++orow) {
        edge(1, orow);
        edge(kInner, orow);
    }
    // Only touched nodes differ from an unreached node. Those that stay keep
    // their order among the touched, so the tiles whose directions were
    // copied still come first.
    shiftTouched_.clear();
    std::size_t copied = 0;
    for (std::size_t k = 0; k < touched_.size(); ++k) {
        const int index = touched_[k];
        // Nodes move against the origin: when it goes from 10 to 13, dx is 3 and tile 18 passes
        // from column 8 to column 5.
        const int c = Col(index) - dx, r = Row(index) - dy;
        if (InnerCell(Col(index), Row(index)) && InnerCell(c, r)) {
            shiftTouched_.push_back(Index(c, r));
            copied += k < copied_ ? 1 : 0;
        }
    }
    // The window's nodes move row by row (each node to its tile's new
    // place); the tiles that come in start unreached. Rows are taken in
    // the order that reads each row before it is written. The ring is never
    // touched, so it stays shut.
    Node fresh{};
    fresh.cost = kUnreachable;
    fresh.usable = 1;
    // New columns whose old column was also an inner one. For dx = 3 that is 1 to kInner - 3, and
    // the last three columns start fresh.
    const int cLo = std::max(1, 1 - dx), cHi = std::min(kInner, kInner - dx);
    for (int k = 0; k < kInner; ++k) {
        const int r = dy >= 0 ? 1 + k : kInner - k;
        Node* row = &nodes_[std::size_t(Index(0, r))];
        if (InnerCell(1, r + dy) && cLo <= cHi) {
            // With dy = 0 source and target share a row and may overlap, hence memmove rather than
            // memcpy.
            std::memmove(static_cast<void*>(row + cLo), &nodes_[std::size_t(Index(cLo + dx, r + dy))],
                         std::size_t(cHi - cLo + 1) * sizeof(Node));
            std::fill(row + 1, row + cLo, fresh);
            std::fill(row + cHi + 1, row + kInner + 1, fresh);
        } else {
            std::fill(row + 1, row + kInner + 1, fresh);
        }
    }
    touched_.swap(shiftTouched_);
    copied_ = copied;
    open_.Clear();
    // Open tiles (with keepFinal, every tile that may still improve) are
    // queued again, row by row: the order among equal keys follows the
    // order of queueing.
    shiftQueue_.clear();
    for (int index : touched_) {
        Node& n = nodes_[std::size_t(index)];
        n.open = 0;
        if (n.cost == kUnreachable)
            continue;
        // Tiles below the edge minimum count as final. With u = 5000 a tile at 4000 stays closed,
        // while one at 5000 is queued again.
        if (keepFinal)
            n.closed = n.cost < u ? 1 : 0;
        if (!n.closed)
            shiftQueue_.push_back(index);
    }
    // Node indices grow along a row and then by row, so sorting them gives the row order.
    std::sort(shiftQueue_.begin(), shiftQueue_.end());
    for (int index : shiftQueue_)
        Requeue(index);
    SelectBest();
    return true;
}

void CTileSearch::Reset() {
    // Must run while the origin still describes the window whose clearance was saved.
    if (suspended_)
        RestoreClearance();
    for (int index : touched_) {
        Node& n = nodes_[std::size_t(index)];
        n.cost = kUnreachable;
        n.came = 0;
        n.closed = 0;
        n.open = 0;
        n.touched = 0;
        // Opens again the walls that SetWindow shut, while the ring stays unusable. The map, the
        // search direction and the cost tables are kept for the next setup.
        n.usable = InnerCell(Col(index), Row(index)) ? 1 : 0;
    }
    touched_.clear();
    copied_ = 0;
    open_.Clear();
    current_ = -1;
    ready_ = 0;
    layer_ = -1;
    clearanceValue_ = 0;
}
