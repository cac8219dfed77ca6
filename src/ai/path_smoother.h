// Re-plans a tile route as a chain of unit moves in which each move is chosen
// together with the one before it, so that turns cost extra and gentle curves
// through the lanes beside the first route become possible. A dynamic
// programme along the route with 9 states per route tile, repeated on its own
// output while the cost falls.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/ai_map_types.h"
#include "ai/path_points.h"

class CAIMap;
class CMapObject;

struct SmoothMove {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const SmoothMove&) const = default;
};

struct SmoothTransition {
    int from = 0, to = 0;
    int x0 = 0, y0 = 0;
    int dx = 0, dy = 0;
    int turn = 0;
    int length = 0;
    int back = 0;
};

struct SmoothingEntry {
    std::vector<std::pair<int, int>> carries;
    std::vector<SmoothTransition> entering;
    std::vector<SmoothTransition> inner;
};

struct SmoothingTable {
    SmoothingEntry entries[9][9];
};

// The moves of a template of type 0..8 relative to its route tile (type 0:
// outward or inward form).
std::vector<SmoothMove> SmoothingTemplate(int type, bool outward);
// The one table every smoother reads; built on first use and never changed.
const SmoothingTable& BuildSmoothingTable();

class CPathSmoother {
public:
    static constexpr int kMaxPasses = 16;

    // The cost of the last pass; 0 for routes of fewer than 3 points; the
    // largest int (route unchanged) when no chain reaches the goal or the
    // route is not a chain of 8-neighbour steps.
    int Smooth(CMapObject* unit, CAIMap& map, CPathPointList& route, int heading, float goalOffset);
    int SmoothFor(const StepCostContext& context, int layer, int clearanceValue, CAIMap& map,
                  CPathPointList& route, int heading, float goalOffset);
    int GetPassCount() const { return passes_; }

private:
    struct State {
        std::int64_t cost;
        int chain;
    };
    struct ChainRecord {
        int back;
        int pred;
    };
    bool Blocked(int sx, int sy, int ex, int ey, std::int64_t& unitCost) const;
    void Step(int X, int Y, const SmoothingEntry& e, const State* p, State* s);
    std::int64_t Pass(const CPathPointList& route, int heading, float goalOffset, CPathPointList& out);

    CAIMap* map_ = nullptr;
    StepCostContext context_;
    int layer_ = 0;
    int clearanceValue_ = 0;
    // The cost of a turn of 0..4 eighths under the context's factor.
    int turnCosts_[5] = {0, 0, 0, 0, 0};
    std::vector<ChainRecord> pool_;
    std::vector<PathPoint> points_;
    std::size_t used_ = 0;
    int passes_ = 0;
};
