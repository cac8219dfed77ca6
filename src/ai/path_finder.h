// The coarse level of route finding: the zone's AI graph of 8 x 8-tile blocks
// (per movement layer a centre tile, links to the eight neighbour blocks and a
// region number per block) and a two-sided uniform-cost search over it. The
// fine work inside blocks is done by a tile search the finder owns.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/path_points.h"
#include "ai/tile_search.h"

class CAIMap;
class CStream;

inline constexpr int kGraphLayers = 8;
inline constexpr int kMaxGraphSide = 256;

struct BlockPair {
    std::int32_t bx = 0;
    std::int32_t by = 0;
};

struct ReachableBlock {
    std::int32_t bx = 0;
    std::int32_t by = 0;
    std::int32_t cost = 0;
};

class CPathFinder {
public:
    CPathFinder();

    void Resize(CAIMap* map);
    // Refuses (false, graph unchanged) sizes other than the bound map's block
    // grid, centre offsets above 7, link costs below -1 and short streams.
    bool Load(CStream& stream);
    void Save(CStream& stream) const;
    // The bytes Save writes for the bound map's grid.
    int GetSavedSize() const;
    // A zone's saved state keeps the graph as the run-length difference from
    // the graph the zone was loaded with (`initial`, the bytes read from the
    // zone's files). An initial graph of another size (empty when the graph
    // was computed from the map) counts as zeros of the graph's size, so the
    // difference then carries the whole graph.
    void SaveDifference(CStream& initial, CStream& out) const;
    // Rebuilds the graph from `initial` and a difference written by
    // SaveDifference. Refuses (false, graph unchanged) a difference that does
    // not give a whole graph of the bound map that Load accepts.
    bool LoadDifference(CStream& initial, CStream& difference);
    // Recomputes blocks bx0 <= bx < bx1, by0 <= by < by1 (clipped), then
    // finishes the links and labels the regions of the whole grid.
    void RebuildArea(CAIMap* map, int bx0, int bx1, int by0, int by1);
    void RebuildAll(CAIMap* map) { RebuildArea(map, 0, width_, 0, height_); }

    bool FindBlockPath(int layer, int sx, int sy, int gx, int gy, CPathPointList& path,
                       const std::vector<BlockPair>& blocked);
    void GetReachableBlocks(int layer, bool reverse, int x, int y, std::vector<ReachableBlock>& out);
    int GetRegionAt(int layer, int x, int y);
    bool MarkRegionArea(int layer, int x, int y, int region);

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int Link(int layer, int bx, int by, int direction) const {
        return links_[std::size_t(layer)][Cell(bx, by) * 8 + std::size_t(direction - 1)];
    }
    void SetLink(int layer, int bx, int by, int direction, int value) {
        BumpGeneration();
        links_[std::size_t(layer)][Cell(bx, by) * 8 + std::size_t(direction - 1)] = std::int16_t(value);
    }
    int Centre(int layer, int bx, int by) const { return centres_[std::size_t(layer)][Cell(bx, by)]; }
    int Region(int layer, int bx, int by) const { return regions_[std::size_t(layer)][Cell(bx, by)]; }
    // Block nodes expanded by each front since construction (work measure).
    std::uint64_t GetExpandedCount(int front) const { return fronts_[front & 1].expanded; }
    // Changes with every change of the graph: a block path found at one
    // generation holds while the generation stays the same.
    std::uint64_t GetGeneration() const { return generation_; }
    void FinishLinks();
    void LabelRegions();
    void ComputeBlockCentres(int bx, int by);
    void ComputeBlockLinks(int bx, int by);

private:
    struct Node {
        std::int32_t cost;
        std::uint32_t seq;
        std::uint8_t came;
        std::uint8_t closed;
        std::uint8_t open;
        std::uint8_t touched;
    };
    struct Front {
        std::vector<Node> nodes;
        COpenSet open;
        std::vector<int> touched;
        const std::int16_t* links = nullptr;
        int best = -1;
        int current = 0;
        std::uint64_t expanded = 0;
    };
    std::size_t Cell(int bx, int by) const { return std::size_t(by) * std::size_t(width_) + std::size_t(bx); }
    void ResetFront(Front& f);
    void ClearFront(Front& f);
    void Touch(Front& f, int index);
    void Requeue(Front& f, int index);
    void SelectBest(Front& f);
    void ExpandFront(Front& f);
    bool SeedFront(Front& f, int layer, bool reverse, int x, int y);
    bool Search(CPathPointList& path);
    void TraceBack(const Front& f, int index, CPathPointList& out) const;
    bool CanCrossBlock(int layer, int bx, int by, int x, int y);
    void BlockOfTile(int x, int y, int& bx, int& by) const;
    bool RunWindowSearch(int layer, bool reverse, int x, int y, int bx, int by, bool suspend);

    CAIMap* map_ = nullptr;
    int width_ = 1;
    int height_ = 1;
    std::vector<std::int16_t> links_[kGraphLayers];
    std::vector<std::uint8_t> centres_[kGraphLayers];
    std::vector<std::int16_t> regions_[kGraphLayers];
    Front fronts_[2];
    CTileSearch search_;
    std::vector<BlockPair> floodA_, floodB_;
    // Generations are drawn from one counter for every graph of the process,
    // so two graphs never share one.
    void BumpGeneration();
    std::uint64_t generation_ = 0;
};
