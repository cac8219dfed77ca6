/*
 * Finds coarse routes on a graph in which blocks of 8 x 8 tiles are the nodes; per layer a block
 * has a centre tile, eight link costs and a region number. RebuildArea fills these by tile
 * searches in a fixed order: centres, links, FinishLinks, regions, as each step reads earlier
 * results. FindBlockPath seeds one front at the start and one at the goal, and Search grows both
 * until they meet and joins their traces. The tile search and the fronts are members reused
 * between calls, so each use must leave them reset, and one finder cannot serve two threads at
 * once.
 */
#include "ai/path_finder.h"

#include <algorithm>
#include <atomic>

#include "ai/ai_map.h"
#include "ai/window_search_cache.h"
#include "foundation/stream.h"

// Starts as a graph of a single block without links, so the tables are never empty.
CPathFinder::CPathFinder() {
    for (int l = 0; l < kGraphLayers; ++l) {
        links_[l].assign(8, -1);
        centres_[l].assign(1, 0);
        regions_[l].assign(1, 0);
    }
    ResetFront(fronts_[0]);
    ResetFront(fronts_[1]);
    BumpGeneration();
}

void CPathFinder::BumpGeneration() {
    // Shared by all finders, so no two of them ever hold the same number; atomic, so finders on
    // different threads may draw from it.
    static std::atomic<std::uint64_t> counter{0};
    generation_ = ++counter;
}

void CPathFinder::Resize(CAIMap* map) {
    BumpGeneration();
    map_ = map;
    search_.Init(map, false);
    // Only whole blocks count: a map 100 tiles wide gives 12, and its last 4 tiles are assigned to
    // the last block by BlockOfTile. A map narrower than 8 tiles still gets one block.
    width_ = map ? std::clamp(map->GetWidth() / 8, 1, kMaxGraphSide) : 1;
    height_ = map ? std::clamp(map->GetHeight() / 8, 1, kMaxGraphSide) : 1;
    const std::size_t count = std::size_t(width_) * std::size_t(height_);
    for (int l = 0; l < kGraphLayers; ++l) {
        // Tables of the right size keep their contents, even for another map, so the graph
        // describes the new map only after a rebuild or a load.
        if (links_[l].size() != count * 8)
            links_[l].assign(count * 8, -1);
        if (centres_[l].size() != count)
            centres_[l].assign(count, 0);
        if (regions_[l].size() != count)
            regions_[l].assign(count, 0);
    }
    ResetFront(fronts_[0]);
    ResetFront(fronts_[1]);
}

// Wipes every node and fits the table to the graph, which costs time in proportion to the map.
// Between searches ClearFront does the cheaper job.
void CPathFinder::ResetFront(Front& f) {
    const std::size_t count = std::size_t(width_) * std::size_t(height_);
    if (f.nodes.size() != count)
        f.nodes.assign(count, Node{});
    for (Node& n : f.nodes)
        n = Node{kUnreachable, 0, 0, 0, 0, 0};
    f.touched.clear();
    f.open.Clear();
    f.best = -1;
    f.links = nullptr;
}

// Restores only the listed nodes, so any code that changes a node must also pass it through Touch,
// or the change leaks into the next search.
void CPathFinder::ClearFront(Front& f) {
    for (int i : f.touched)
        f.nodes[std::size_t(i)] = Node{kUnreachable, 0, 0, 0, 0, 0};
    f.touched.clear();
    f.open.Clear();
    f.best = -1;
}

// Reads into local tables and swaps them in at the end, so a false result leaves the graph as it
// was. Resize must come first, because the saved size has to match the current one.
bool CPathFinder::Load(CStream& stream) {
    BumpGeneration();
    const std::int32_t w = stream.ReadInt32();
    const std::int32_t h = stream.ReadInt32();
    if (!stream.IsGood() || w < 1 || w > kMaxGraphSide || h < 1 || h > kMaxGraphSide)
        return false;
    // Searches index the tables with the map's blocks.
    if (w != width_ || h != height_)
        return false;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    std::vector<std::int16_t> links[kGraphLayers];
    std::vector<std::uint8_t> centres[kGraphLayers];
    std::vector<std::int16_t> regions[kGraphLayers];
    // One row of blocks takes 19 bytes per block: eight links of 2 bytes, then the centres of 1
    // byte, then the regions of 2 bytes. The three groups follow one another, each for the whole
    // row.
    std::vector<std::uint8_t> row(std::size_t(w) * 19);
    for (int l = 0; l < kGraphLayers; ++l) {
        links[l].resize(count * 8);
        centres[l].resize(count);
        regions[l].resize(count);
        for (int by = 0; by < h; ++by) {
            if (stream.Read(row.data(), int(row.size())) != int(row.size()))
                return false;
            const std::uint8_t* p = row.data();
            const std::size_t base = std::size_t(by) * std::size_t(w);
            for (int bx = 0; bx < w * 8; ++bx, p += 2) {
                // The low byte comes first, and the cast to 16 bits signed turns FF FF back into
                // -1, the mark for no link. Anything lower is refused.
                const std::int16_t v = std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
                if (v < -1)
                    return false;
                links[l][base * 8 + std::size_t(bx)] = v;
            }
            for (int bx = 0; bx < w; ++bx, ++p) {
                // A centre is an offset inside its block, x in the low four bits and y in the high
                // four, so neither may exceed 7.
                if ((*p & 0xF) > 7 || (*p >> 4) > 7)
                    return false;
                centres[l][base + std::size_t(bx)] = *p;
            }
            for (int bx = 0; bx < w; ++bx, p += 2)
                regions[l][base + std::size_t(bx)] = std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
        }
    }
    for (int l = 0; l < kGraphLayers; ++l) {
        links_[l].swap(links[l]);
        centres_[l].swap(centres[l]);
        regions_[l].swap(regions[l]);
    }
    // The fronts may still point to the old link tables, which are freed on return; the reset
    // drops those pointers.
    ResetFront(fronts_[0]);
    ResetFront(fronts_[1]);
    return true;
}

// Writes the rows in exactly the grouping that Load reads; a change to one needs the same change
// in the other and in GetSavedSize.
void CPathFinder::Save(CStream& stream) const {
    stream.WriteInt32(width_);
    stream.WriteInt32(height_);
    for (int l = 0; l < kGraphLayers; ++l)
        for (int by = 0; by < height_; ++by) {
            const std::size_t base = std::size_t(by) * std::size_t(width_);
            for (std::size_t i = 0; i < std::size_t(width_) * 8; ++i)
                stream.WriteInt16(links_[l][base * 8 + i]);
            for (int bx = 0; bx < width_; ++bx)
                stream.WriteUInt8(centres_[l][base + std::size_t(bx)]);
            for (int bx = 0; bx < width_; ++bx)
                stream.WriteInt16(regions_[l][base + std::size_t(bx)]);
        }
}

int CPathFinder::GetSavedSize() const {
    // At most 256 x 256 blocks: 8 + 8 x 65,536 x 19 bytes fits an int.
    return 8 + kGraphLayers * width_ * height_ * 19;
}

namespace {
// The base the difference is taken against: the initial graph when it has the
// graph's size, else zeros of that size.
void DifferenceBase(CStream& initial, int size, CMemoryStream& base) {
    base.Clear();
    // A wrong size or a short read leads to the zeros. Saving and loading both come through here,
    // so with the same initial graph they arrive at the same base.
    if (initial.GetSize() == size) {
        initial.Seek(0);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (size > 0 && initial.Read(bytes.data(), size) == size) {
            base.Write(bytes.data(), size);
            base.Seek(0);
            return;
        }
        base.Clear();
    }
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size), 0);
    if (size > 0)
        base.Write(zeros.data(), size);
    base.Seek(0);
}
} // namespace

void CPathFinder::SaveDifference(CStream& initial, CStream& out) const {
    CMemoryStream current, base;
    Save(current);
    DifferenceBase(initial, current.GetSize(), base);
    // Save leaves the position at the end, so the stream is rewound before it is compared.
    current.Seek(0);
    out.WriteDelta(base, current);
}

bool CPathFinder::LoadDifference(CStream& initial, CStream& difference) {
    BumpGeneration();
    // The expected size follows from the current dimensions, so Resize must have run for this map.
    // A delta that yields another size is refused before Load checks the values themselves.
    const int size = GetSavedSize();
    CMemoryStream base, graph;
    DifferenceBase(initial, size, base);
    if (!graph.ApplyDelta(base, difference) || graph.GetSize() != size)
        return false;
    graph.Seek(0);
    return Load(graph);
}

// Tells whether a unit starting at the tile can get from side to side of the block, left to right
// or top to bottom. The window has 9 tiles a side, so the far edges are the first column and row
// of the next blocks.
bool CPathFinder::CanCrossBlock(int layer, int bx, int by, int x, int y) {
    search_.SetReverse(false);
    const int tx = 8 * bx, ty = 8 * by;
    bool crosses = false;
    if (search_.SetupForLayer(layer, tx, ty, tx + 8, ty + 8, x, y)) {
        search_.RunAll();
        bool left = false, right = false, top = false, bottom = false;
        for (int i = 0; i <= 8; ++i) {
            left = left || search_.GetCost(tx, ty + i) < kUnreachable;
            right = right || search_.GetCost(tx + 8, ty + i) < kUnreachable;
            top = top || search_.GetCost(tx + i, ty) < kUnreachable;
            bottom = bottom || search_.GetCost(tx + i, ty + 8) < kUnreachable;
        }
        crosses = (left && right) || (top && bottom);
    }
    // Reset on both paths, since the next user sets up the same search object.
    search_.Reset();
    return crosses;
}

void CPathFinder::ComputeBlockCentres(int bx, int by) {
    BumpGeneration();
    if (!map_ || bx < 0 || by < 0 || bx >= width_ || by >= height_)
        return;
    for (int layer = 0; layer < kGraphLayers; ++layer) {
        int cx = 3, cy = 3, a = 0;
        bool c = false;
        // Scans growing squares around the middle, offsets 3..4 first and 0..7 last, so of equally
        // good tiles the one nearer the middle wins.
        for (int half = 1; half <= 4; ++half)
            for (int oy = 4 - half; oy <= 3 + half; ++oy)
                for (int ox = 4 - half; ox <= 3 + half; ++ox) {
                    const int x = 8 * bx + ox, y = 8 * by + oy;
                    if (!map_->IsInside(x, y))
                        continue;
                    const int d = map_->GetCode(x, y, layer);
                    // The cheap test comes before the costly tile search. Once a crossing tile is
                    // known, only a tile with a higher code is worth trying.
                    if (d == 0 || !(d > a || !c))
                        continue;
                    const bool e = CanCrossBlock(layer, bx, by, x, y);
                    // After the first crossing tile, only another crossing one replaces it. Before
                    // that, each tile with a nonzero code does, so a block that cannot be crossed
                    // still gets such a tile, and 3, 3 remains only if there is none.
                    if (e || !c) {
                        cx = ox;
                        cy = oy;
                        a = d;
                        c = e;
                    }
                }
        // Offsets 3 and 4 are packed as 3 + 4 * 16 = 67.
        centres_[layer][Cell(bx, by)] = std::uint8_t(cx | (cy << 4));
    }
}

// Searches the block and a ring of one block around it, tiles 8 * bx - 8 to 8 * bx + 16. The costs
// stay in search_, so the caller reads them and then resets it. A false result means that the
// search could not start at the tile.
bool CPathFinder::RunWindowSearch(int layer, bool reverse, int x, int y, int bx, int by, bool suspend) {
    search_.SetReverse(reverse);
    if (!search_.SetupForLayer(layer, 8 * bx - 8, 8 * by - 8, 8 * bx + 16, 8 * by + 16, x, y))
        return false;
    // Clearance is suspended only while the search runs and is restored before anyone else can use
    // the object.
    if (suspend)
        search_.SuspendClearance();
    search_.RunAll();
    if (suspend)
        search_.RestoreClearance();
    return true;
}

// Measures the way from this block's centre to its neighbours' centres, which must therefore be
// computed already. The links hold for one direction only until FinishLinks evens them out.
void CPathFinder::ComputeBlockLinks(int bx, int by) {
    BumpGeneration();
    if (!map_ || bx < 0 || by < 0 || bx >= width_ || by >= height_)
        return;
    for (int layer = 0; layer < kGraphLayers; ++layer) {
        const int centre = centres_[layer][Cell(bx, by)];
        const bool ran =
            RunWindowSearch(layer, false, 8 * bx + (centre & 0xF), 8 * by + (centre >> 4), bx, by, false);
        for (int k = 1; k <= 8; ++k) {
            const int nx = bx + kDirDx[k], ny = by + kDirDy[k];
            int link = -1;
            if (ran && nx >= 0 && ny >= 0 && nx < width_ && ny < height_) {
                const int nc = centres_[layer][Cell(nx, ny)];
                const int t = search_.GetCost(8 * nx + (nc & 0xF), 8 * ny + (nc >> 4));
                // Tile costs are scaled down by 128 and capped to fit 16 bits: 1300 becomes 10. A
                // cost below 128 gives 0, which is still a link, as only negative values mean
                // none.
                if (t < kUnreachable)
                    link = std::min(t / 128, 32767);
            }
            SetLink(layer, bx, by, k, link);
        }
        search_.Reset();
    }
}

// Gives each pair of neighbours the same link in both directions, the smaller of the two. Costs 10
// and 12 both become 10, while 10 and -1 both become -1, so a way closed from one side is closed
// from both. The flood in LabelRegions and the goal front of a search depend on this symmetry.
void CPathFinder::FinishLinks() {
    BumpGeneration();
    for (int layer = 0; layer < kGraphLayers; ++layer) {
        for (int by = 0; by < height_; ++by)
            for (int bx = 0; bx < width_; ++bx)
                for (int k = 1; k <= 8; ++k) {
                    const int nx = bx + kDirDx[k], ny = by + kDirDy[k];
                    if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)
                        SetLink(layer, bx, by, k, -1);
                }
        for (int by = 0; by < height_; ++by)
            for (int bx = 0; bx < width_; ++bx)
                for (int k = 1; k <= 8; ++k) {
                    const int nx = bx + kDirDx[k], ny = by + kDirDy[k];
                    if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)
                        continue;
                    const int o = OppositeDirection(k);
                    // Each pair is visited from both sides, but the second visit finds equal
                    // values and changes nothing.
                    const int v = std::min(Link(layer, bx, by, k), Link(layer, nx, ny, o));
                    SetLink(layer, bx, by, k, v);
                    SetLink(layer, nx, ny, o, v);
                }
    }
}

// Floods along the links, so two blocks get the same number when a chain of links joins them.
// Numbers start at 1 because 0 marks a block not labelled yet; a block without links forms a
// region of its own.
void CPathFinder::LabelRegions() {
    BumpGeneration();
    for (int layer = 0; layer < kGraphLayers; ++layer) {
        std::vector<std::int16_t>& regions = regions_[layer];
        std::fill(regions.begin(), regions.end(), std::int16_t(0));
        int next = 1;
        for (int by = 0; by < height_; ++by)
            for (int bx = 0; bx < width_; ++bx) {
                if (regions[Cell(bx, by)] != 0)
                    continue;
                // Past the 16-bit range every further region shares the last number.
                const std::int16_t number = std::int16_t(std::min(next, 32767));
                ++next;
                regions[Cell(bx, by)] = number;
                floodA_.assign(1, BlockPair{bx, by});
                while (!floodA_.empty()) {
                    floodB_.clear();
                    for (const BlockPair& p : floodA_)
                        for (int k = 1; k <= 8; ++k) {
                            if (Link(layer, p.bx, p.by, k) < 0)
                                continue;
                            const int nx = p.bx + kDirDx[k], ny = p.by + kDirDy[k];
                            if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_ ||
                                regions[Cell(nx, ny)] != 0)
                                continue;
                            // Labelled when it is listed, not when it is expanded, so no block
                            // enters the next wave twice.
                            regions[Cell(nx, ny)] = number;
                            floodB_.push_back(BlockPair{nx, ny});
                        }
                    floodA_.swap(floodB_);
                }
            }
    }
}

// The upper bounds are exclusive and everything is clipped to the graph. A null map keeps the
// current one; a different map resizes the tables first.
void CPathFinder::RebuildArea(CAIMap* map, int bx0, int bx1, int by0, int by1) {
    BumpGeneration();
    if (map && map != map_)
        Resize(map);
    bx0 = std::max(bx0, 0);
    by0 = std::max(by0, 0);
    bx1 = std::min(bx1, width_);
    by1 = std::min(by1, height_);
    // All centres come before any link, because a block's links are measured to the centres of its
    // neighbours.
    for (int by = by0; by < by1; ++by)
        for (int bx = bx0; bx < bx1; ++bx)
            ComputeBlockCentres(bx, by);
    for (int by = by0; by < by1; ++by)
        for (int bx = bx0; bx < bx1; ++bx)
            ComputeBlockLinks(bx, by);
    // Runs over the whole graph, since links across the border of the area involve blocks outside
    // it. Those keep their old value and the smaller one wins, so such a link can fall here but
    // not rise.
    FinishLinks();
    ResetFront(fronts_[0]);
    ResetFront(fronts_[1]);
    LabelRegions();
}

void CPathFinder::BlockOfTile(int x, int y, int& bx, int& by) const {
    // Clamping gives the tiles beyond the last whole block, and tiles outside the map, to the
    // nearest edge block.
    bx = std::clamp(x / 8, 0, width_ - 1);
    by = std::clamp(y / 8, 0, height_ - 1);
}

namespace {

constexpr int kWindowSide = CWindowSearchCache::kSide;

// The cost of a tile from the costs of the window at (x0, y0).
int WindowCost(const std::int32_t* costs, int x0, int y0, int x, int y) {
    const int c = x - x0, r = y - y0;
    // A tile outside the window was not searched, so it counts as unreachable.
    if (c < 0 || r < 0 || c >= kWindowSide || r >= kWindowSide)
        return kUnreachable;
    return costs[std::size_t(r * kWindowSide + c)];
}

// The costs of the suspended window search from (x, y) over the window of
// block (bx, by), tiles 8 * bx - 8 .. 8 * bx + 16 (and so in y), row by
// row: kept ones, or those `run` finds now with `search`; none when it
// cannot start there.
template <class Run>
const std::int32_t* WindowCosts(const CAIMap& map, CTileSearch& search, int layer, bool reverse, int x, int y,
                                int bx, int by, Run run) {
    const int x0 = 8 * bx - 8, y0 = 8 * by - 8;
    CWindowSearchCache& cache = ThreadWindowSearchCache();
    // Direction, start tile and window are all part of the key, since each of them changes the
    // costs. The returned array belongs to the thread's cache, not to the caller.
    if (const std::int32_t* kept = cache.Find(map, layer, reverse, x, y, x0, y0))
        return kept;
    const bool ran = run();
    std::vector<std::int32_t>& costs = cache.Scratch();
    if (ran) {
        costs.resize(std::size_t(kWindowSide) * kWindowSide);
        // The costs are copied out before the reset below, after which the search no longer holds
        // them.
        for (int r = 0; r < kWindowSide; ++r)
            for (int c = 0; c < kWindowSide; ++c)
                costs[std::size_t(r * kWindowSide + c)] = search.GetCost(x0 + c, y0 + r);
    }
    search.Reset();
    return ran ? cache.Store(costs) : nullptr;
}

} // namespace

// Lists the blocks among the start block and its eight neighbours whose centre the tile search
// links with (x, y). The costs are raw tile costs, not yet divided by 128 like the links. The list
// is cleared first, so it is empty after any failure.
void CPathFinder::GetReachableBlocks(int layer, bool reverse, int x, int y,
                                     std::vector<ReachableBlock>& out) {
    out.clear();
    if (!map_ || layer < 0 || layer >= kGraphLayers)
        return;
    int bx, by;
    BlockOfTile(x, y, bx, by);
    const auto run = [&] { return RunWindowSearch(layer, reverse, x, y, bx, by, true); };
    if (const std::int32_t* costs = WindowCosts(*map_, search_, layer, reverse, x, y, bx, by, run))
        for (int ny = by - 1; ny <= by + 1; ++ny)
            for (int nx = bx - 1; nx <= bx + 1; ++nx) {
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)
                    continue;
                const int c = centres_[layer][Cell(nx, ny)];
                const int t =
                    WindowCost(costs, 8 * bx - 8, 8 * by - 8, 8 * nx + (c & 0xF), 8 * ny + (c >> 4));
                if (t < kUnreachable)
                    out.push_back(ReachableBlock{nx, ny, t});
            }
}

// Lets the reachable blocks vote, because the tile's own block may have a centre that cannot be
// reached from it. Regions 2, 5, 2 give 2; in a tie the region met first wins, and 0 means that no
// block was reachable.
int CPathFinder::GetRegionAt(int layer, int x, int y) {
    std::vector<ReachableBlock> blocks;
    GetReachableBlocks(layer, false, x, y, blocks);
    std::vector<std::pair<int, int>> tally;
    for (const ReachableBlock& b : blocks) {
        const int region = regions_[layer][Cell(b.bx, b.by)];
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == region; });
        if (it == tally.end())
            tally.push_back({region, 1});
        else
            ++it->second;
    }
    int best = 0, count = 0;
    for (const auto& e : tally)
        if (e.second > count) {
            best = e.first;
            count = e.second;
        }
    return best;
}

// Tells whether a block of the region, here or next door, can reach the tile, and records the
// answer in the map's direction bytes: 1 for yes, 2 for no.
bool CPathFinder::MarkRegionArea(int layer, int x, int y, int region) {
    if (!map_ || layer < 0 || layer >= kGraphLayers)
        return false;
    int bx, by;
    BlockOfTile(x, y, bx, by);
    std::vector<BlockPair> listed;
    for (int ny = by - 1; ny <= by + 1; ++ny)
        for (int nx = bx - 1; nx <= bx + 1; ++nx)
            if (nx >= 0 && ny >= 0 && nx < width_ && ny < height_)
                listed.push_back(BlockPair{nx, ny});
    const auto has = std::find_if(listed.begin(), listed.end(), [&](const BlockPair& p) {
        return regions_[layer][Cell(p.bx, p.by)] == region;
    });
    // With no block of the region nearby, the search is spared and only the 64 tiles of the tile's
    // own block are marked.
    if (has == listed.end()) {
        for (int ty = 8 * by; ty < 8 * by + 8; ++ty)
            for (int tx = 8 * bx; tx < 8 * bx + 8; ++tx)
                if (map_->IsInside(tx, ty))
                    map_->DirectionByte(tx, ty) = 2;
        return false;
    }
    bool result = false;
    // Searched in reverse, as the question is whether the centres reach the tile and not the other
    // way round.
    const auto run = [&] { return RunWindowSearch(layer, true, x, y, bx, by, true); };
    if (const std::int32_t* costs = WindowCosts(*map_, search_, layer, true, x, y, bx, by, run)) {
        const int x0 = 8 * bx - 8, y0 = 8 * by - 8;
        for (const BlockPair& p : listed) {
            if (regions_[layer][Cell(p.bx, p.by)] != region)
                continue;
            const int c = centres_[layer][Cell(p.bx, p.by)];
            if (WindowCost(costs, x0, y0, 8 * p.bx + (c & 0xF), 8 * p.by + (c >> 4)) < kUnreachable)
                result = true;
        }
        // Covers the 3 x 3 blocks, 24 tiles a side, one less than the window. Tiles without a
        // finite cost keep their old byte.
        for (int ty = 8 * by - 8; ty <= 8 * by + 15; ++ty)
            for (int tx = 8 * bx - 8; tx <= 8 * bx + 15; ++tx)
                if (map_->IsInside(tx, ty) && WindowCost(costs, x0, y0, tx, ty) < kUnreachable)
                    map_->DirectionByte(tx, ty) = result ? 1 : 2;
    }
    return result;
}

// The flag keeps each node in the list once, however often it is changed.
void CPathFinder::Touch(Front& f, int index) {
    Node& n = f.nodes[std::size_t(index)];
    if (!n.touched) {
        n.touched = 1;
        f.touched.push_back(index);
    }
}

// Adds a new queue entry rather than moving the old one. The stored sequence number names the
// newest entry, and SelectBest ignores those that no longer match.
void CPathFinder::Requeue(Front& f, int index) {
    Node& n = f.nodes[std::size_t(index)];
    Touch(f, index);
    n.open = 1;
    n.seq = f.open.Push(n.cost, int(std::size_t(index) % std::size_t(width_)) & 7, index);
}

// Finds the cheapest entry that is still valid, or sets best to -1 when the front has nothing left
// to expand. Closing the node in ExpandFront is what makes its entry invalid.
void CPathFinder::SelectBest(Front& f) {
    int node = -1, cost = kUnreachable;
    const bool found = f.open.Top(
        [&f](int i, std::uint32_t seq) {
            const Node& n = f.nodes[std::size_t(i)];
            return n.open && !n.closed && n.seq == seq;
        },
        node, cost);
    f.best = found && cost < kUnreachable ? node : -1;
}

// Settles the best node, offers its neighbours a way through it and picks the next best. Link
// costs are not negative, so a closed node is never improved again.
void CPathFinder::ExpandFront(Front& f) {
    if (f.best < 0)
        return;
    const int index = f.best;
    Node& e = f.nodes[std::size_t(index)];
    e.closed = 1;
    e.open = 0;
    f.current = e.cost;
    ++f.expanded;
    const int bx = int(std::size_t(index) % std::size_t(width_)),
              by = int(std::size_t(index) / std::size_t(width_));
    for (int d = 1; d <= 8; ++d) {
        // Directions run from 1 to 8 and link slots from 0 to 7. Direction 0 is left free to mean
        // "no predecessor".
        const int l = f.links[std::size_t(index) * 8 + std::size_t(d - 1)];
        if (l < 0)
            continue;
        const int nx = bx + kDirDx[d], ny = by + kDirDy[d];
        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)
            continue;
        const int ni = int(Cell(nx, ny));
        Node& n = f.nodes[std::size_t(ni)];
        // Summed in 64 bits, so the comparison cannot overflow; SaturateCost brings the result
        // back into range.
        const std::int64_t total = std::int64_t(f.current) + l;
        // A blocked node has cost -1, so this test turns away every way into it.
        if (f.current >= n.cost || total >= n.cost)
            continue;
        n.cost = SaturateCost(total);
        // Stores the direction back to the node just expanded, which TraceBack follows.
        n.came = std::uint8_t(OppositeDirection(d));
        Requeue(f, ni);
    }
    SelectBest(f);
}

// Starts a front at every block whose centre the tile search connects, so the route need not begin
// with the tile's own block. The seeds keep direction 0, where a trace ends. Returns false when
// none could be used.
bool CPathFinder::SeedFront(Front& f, int layer, bool reverse, int x, int y) {
    std::vector<ReachableBlock> blocks;
    GetReachableBlocks(layer, reverse, x, y, blocks);
    bool seeded = false;
    for (const ReachableBlock& b : blocks) {
        const int index = int(Cell(b.bx, b.by));
        Node& n = f.nodes[std::size_t(index)];
        // Divided by 128 to match the scale of the links. A blocked node, at -1, is below any such
        // cost and never becomes a seed.
        const int cost = b.cost / 128;
        if (cost <= n.cost) {
            n.cost = cost;
            Requeue(f, index);
            seeded = true;
        }
    }
    SelectBest(f);
    return seeded;
}

// Walks from the node back to its seed and puts each block at the head, so the list runs from seed
// to node. The guard limits the walk to about the number of blocks, should the directions ever
// form a loop.
void CPathFinder::TraceBack(const Front& f, int index, CPathPointList& out) const {
    out.Clear();
    int bx = index % width_, by = index / width_;
    for (int guard = 0; guard <= width_ * height_; ++guard) {
        out.AddHead(bx, by);
        const int came = f.nodes[Cell(bx, by)].came;
        if (came == 0)
            return;
        bx += kDirDx[came];
        by += kDirDy[came];
        if (bx < 0 || by < 0 || bx >= width_ || by >= height_)
            return;
    }
}

// Expands both fronts by one node per round and stops as soon as the next node of one is already
// closed in the other. That first meeting is taken as it is. When either front runs dry without a
// meeting, there is no path.
bool CPathFinder::Search(CPathPointList& path) {
    Front& a = fronts_[0];
    Front& b = fronts_[1];
    for (;;) {
        ExpandFront(a);
        ExpandFront(b);
        int meet = -1;
        if (a.best < 0)
            return false;
        const Node& na = b.nodes[std::size_t(a.best)];
        if (na.closed && na.cost < kUnreachable) {
            meet = a.best;
        } else {
            if (b.best < 0)
                return false;
            const Node& nb = a.nodes[std::size_t(b.best)];
            if (nb.closed && nb.cost < kUnreachable)
                meet = b.best;
        }
        if (meet < 0)
            continue;
        CPathPointList fromStart, fromGoal;
        // One trace runs from start to meeting block, the other from goal to meeting block. The
        // second is reversed before joining, and as the meeting block then stands twice, A B M and
        // M C, the repeat is removed.
        TraceBack(a, meet, fromStart);
        TraceBack(b, meet, fromGoal);
        fromStart.AppendList(fromGoal.ReversedCopy());
        fromStart.RemoveRepeats();
        path = fromStart;
        return true;
    }
}

// Expects both fronts clean and leaves them clean on every way out past the first check. The path
// is written only on success.
bool CPathFinder::FindBlockPath(int layer, int sx, int sy, int gx, int gy, CPathPointList& path,
                                const std::vector<BlockPair>& blocked) {
    if (!map_ || layer < 0 || layer >= kGraphLayers)
        return false;
    for (Front& f : fronts_) {
        // Both fronts use the same table: FinishLinks made the links equal in both directions, so
        // the goal front can follow them backwards.
        f.links = links_[layer].data();
        f.open.Clear();
        f.best = -1;
    }
    for (const BlockPair& p : blocked) {
        if (p.bx < 0 || p.by < 0 || p.bx >= width_ || p.by >= height_)
            continue;
        const int index = int(Cell(p.bx, p.by));
        for (Front& f : fronts_)
            if (f.nodes[std::size_t(index)].cost == kUnreachable) {
                // The cost of -1 lies below every real one, so neither seeds nor expansion can
                // take the block. Touch has it restored afterwards, and a block listed twice fails
                // the test above the second time.
                f.nodes[std::size_t(index)].cost = -1;
                Touch(f, index);
            }
    }
    // If the start cannot be seeded the goal is not tried, but both fronts are cleared below all
    // the same, as the blocked marks are in both.
    bool found = SeedFront(fronts_[0], layer, false, sx, sy) && SeedFront(fronts_[1], layer, true, gx, gy);
    if (found)
        found = Search(path);
    ClearFront(fronts_[0]);
    ClearFront(fronts_[1]);
    return found;
}
