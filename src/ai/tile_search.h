// Uniform-cost search over the tiles of a window of at most 32 x 32 tiles of
// the AI map, with 8-neighbour steps costed by tile type, height difference
// and clearance. Forward searches give the cost of reaching each tile from the
// start; reverse searches the cost of walking from each tile to the start.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/ai_map_types.h"
#include "ai/path_points.h"

class CAIMap;
class CMapObject;

class CTileSearch {
public:
    static constexpr int kSide = 34;

    CTileSearch();

    void Init(CAIMap* map, bool reverse);
    CAIMap* GetMap() const { return map_; }
    bool IsReverse() const { return reverse_ != 0; }
    // May be changed by the caller before a setup; no setup changes it.
    void SetReverse(bool reverse) { reverse_ = reverse ? 1 : 0; }

    bool SetupForLayer(int layer, int x0, int y0, int x1, int y1, int sx, int sy);
    bool SetWindow(int x0, int y0, int x1, int y1, int sx, int sy);
    bool SetupForUnit(CMapObject* unit, int ax, int ay, int bx, int by);
    bool ShiftWindow(int ax, int ay, int bx, int by, bool keepFinal);

    void RunAll();
    bool RunUntil(int x, int y);
    void Expand();

    int GetCost(int x, int y) const;
    void GetCurrent(int& x, int& y, int& cost) const;
    void TracePath(int x, int y, CPathPointList& out) const;
    void CopyDirections() const;

    void SuspendClearance();
    void RestoreClearance();
    void Reset();

    bool IsReady() const { return ready_ != 0; }
    int GetLayer() const { return layer_; }
    int GetClearanceValue() const { return clearanceValue_; }
    int GetOriginX() const { return x0_; }
    int GetOriginY() const { return y0_; }
    // Nodes expanded since Init (a work measure for callers and tests).
    std::uint64_t GetExpandedCount() const { return expanded_; }
    // The step cost of entering (nx, ny) from (ex, ey), window-independent.
    int StepCostBetween(int ex, int ey, int nx, int ny, int base) const;
    void SetContext(int layer, const StepCostContext& context, int clearanceValue);

private:
    struct Node {
        std::int32_t cost;
        std::uint32_t seq;
        std::uint8_t usable;
        std::uint8_t closed;
        std::uint8_t came;
        std::uint8_t open;
        std::uint8_t touched;
    };
    static int Index(int c, int r) { return r * kSide + c; }
    static int Col(int index) { return index % kSide; }
    static int Row(int index) { return index / kSide; }
    bool CheckWindow(int ax, int ay, int bx, int by);
    void Start(int sx, int sy);
    void Requeue(int index);
    void SelectBest();
    void Touch(int index);
    template <bool kReverse> void ExpandAs();

    CAIMap* map_ = nullptr;
    std::uint8_t reverse_ = 0;
    std::uint8_t ready_ = 0;
    std::uint8_t suspended_ = 0;
    std::vector<Node> nodes_;
    // A shift's touched nodes at their new places, and the tiles it queues
    // again.
    std::vector<int> shiftTouched_;
    std::vector<int> shiftQueue_;
    std::vector<std::uint8_t> savedClearance_;
    std::vector<int> touched_;
    // touched_[0 .. copied_) have had their directions copied to the map.
    mutable std::size_t copied_ = 0;
    CTileOpenSet open_;
    int current_ = -1;
    int x0_ = 0, y0_ = 0;
    int expandedCost_ = 0;
    StepCostContext context_;
    int layer_ = -1;
    int clearanceValue_ = 0;
    std::uint64_t expanded_ = 0;
};
