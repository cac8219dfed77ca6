// The AI map's store of unit traces and its noises. Traces sit in a time
// wheel of 1024 ticks by 16 sides and in a grid of 8 x 8 world-unit cells;
// the wheel expires them when it comes back to their slot, a death removes
// its unit's traces, and zone saves carry them. Nothing in the AI makes new
// traces: a zone's traces come only from its save. Noises go straight to the
// hostile listeners' heard lists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector_math.h"

class CAIMap;
class CStream;
class IPerceptionUnit;

inline constexpr int kStimulusWheelTicks = 1024;
inline constexpr int kStimulusSides = 16;
// World units of a cell side.
inline constexpr float kStimulusCellUnits = 8.0f;
// Noises reach no further than this from their point (horizontally).
inline constexpr float kNoiseQueryRadius = 50.0f;
// The delay of a step noise.
inline constexpr std::int32_t kStepNoiseDelay = 26;
inline constexpr std::size_t kNormalTableBytes = 4096;
// Bytes of one saved trace after its leading 1.
inline constexpr int kSavedTraceBytes = 36;

struct CStimulusTrace {
    float x = 0.0f;
    float y = 0.0f;
    std::uint8_t payloadA[8] = {};
    std::int32_t tick = 0;
    std::uint8_t payloadB[8] = {};
    std::int32_t unitId = 0;
    std::int32_t side = 0;
    CStimulusTrace* cellNext = nullptr;
    CStimulusTrace* cellPrev = nullptr;
    CStimulusTrace* slotNext = nullptr;
};

// The program-wide pool traces come from: blocks of 1024, recycled through a
// free list, never freed one by one.
class CStimulusTracePool {
public:
    static constexpr int kBlock = 1024;
    CStimulusTrace* Take();
    void Give(CStimulusTrace* trace);
    // Traces handed out and not given back (for tests and the fuzz harness).
    std::int64_t GetLiveCount() const { return live_; }
    static CStimulusTracePool& Shared();

private:
    std::vector<std::unique_ptr<CStimulusTrace[]>> blocks_;
    CStimulusTrace* free_ = nullptr;
    std::int64_t live_ = 0;
};

class CStimulusMap {
public:
    CStimulusMap() { Reset(); }
    ~CStimulusMap();
    CStimulusMap(const CStimulusMap&) = delete;
    CStimulusMap& operator=(const CStimulusMap&) = delete;
    // The AI map constructs its members anew in place; traces move with the map.
    CStimulusMap(CStimulusMap&& other) noexcept;
    CStimulusMap& operator=(CStimulusMap&& other) noexcept;

    // Binds the map, sizes the grid for a zone of width x height world units
    // and reads "normal.dat" from "aiinfo.res" under the resource path. 0 when
    // the pack or its member is missing, with the reason in `error`; the grid
    // is sized either way.
    int Init(CAIMap* map, float worldWidth, float worldHeight, const std::string& resourcePath,
             std::string& error);
    // Tick -1, wheel emptied, grid 1 x 1 and empty.
    void Reset();
    // Expires the traces of wheel slot (tick & 1023).
    void Tick(std::int32_t tick);
    void RemoveUnitTraces(const IPerceptionUnit& unit);
    void RemoveTracesOf(std::int32_t unitId, std::int32_t side);

    // Every trace, cells row by row, sides 0..15, list order; a 0 byte closes.
    void Save(CStream& stream) const;
    // Replaces the traces with those of the section, appended in saved order.
    // Traces outside the grid or at a point that is not finite are dropped. A
    // section that the stream cannot back changes nothing and answers false.
    bool Load(CStream& stream);

    // A noise of loudness L heard after `delay` ticks by every hostile unit
    // within 50 world units of the point (the emitter's position by default)
    // whose hearing reaches it and that is not already on high alert.
    void EmitNoise(IPerceptionUnit& emitter, float loudness, std::int32_t delay,
                   const Vector3* point = nullptr);
    // A moving unit's step: a noise of its step loudness on the tile's step
    // factor. It leaves no trace.
    void EmitStep(IPerceptionUnit& unit);

    std::int32_t GetCurrentTick() const { return currentTick_; }
    int GetCellsAcross() const { return across_; }
    int GetCellsDown() const { return down_; }
    float GetWorldWidth() const { return worldWidth_; }
    float GetWorldHeight() const { return worldHeight_; }
    // The traces of one cell and side in list order (empty outside the grid).
    std::vector<const CStimulusTrace*> GetCellTraces(int cx, int cy, int side) const;
    // The traces filed in one wheel slot of a side.
    std::vector<const CStimulusTrace*> GetSlotTraces(int slot, int side) const;
    std::int64_t GetTraceCount() const;
    // The cell of a world point, false outside the grid or for a point that is not finite.
    bool CellOf(float x, float y, int& cx, int& cy) const;
    // The table read from "normal.dat" (kept, not used by the AI).
    static const std::array<std::uint8_t, kNormalTableBytes>& GetNormalTable();

private:
    void FreeAll();
    CStimulusTrace*& CellHead(int cx, int cy, int side) {
        return cells_[(std::size_t(cy) * std::size_t(across_) + std::size_t(cx)) * kStimulusSides +
                      std::size_t(side)];
    }
    CStimulusTrace* const& CellHead(int cx, int cy, int side) const {
        return cells_[(std::size_t(cy) * std::size_t(across_) + std::size_t(cx)) * kStimulusSides +
                      std::size_t(side)];
    }
    void UnlinkFromCell(CStimulusTrace* trace);
    void Link(CStimulusTrace* trace, int cx, int cy);

    CAIMap* map_ = nullptr;
    std::int32_t currentTick_ = -1;
    std::vector<CStimulusTrace*> wheel_; // 1024 x 16 heads
    int across_ = 1;
    int down_ = 1;
    std::vector<CStimulusTrace*> cells_; // across x down x 16 heads
    float worldWidth_ = 0.0f;
    float worldHeight_ = 0.0f;
};
