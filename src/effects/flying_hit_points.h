// The numbers that rise over a wounded unit for three seconds while they
// fade, with word labels under some, and markers shown for one frame. They
// run on the wrapping millisecond clock, so they move on while the game is
// paused.
#pragma once

#include <cstdint>
#include <vector>

#include "render/draw_helpers.h"
#include "render/geometry_types.h"

class CVisualizator;
class IEffectsWorld;

struct HitPointEntry {
    std::int32_t objectId;
    std::int32_t value;
    std::int32_t flags;
    std::uint32_t time;
};

class CFlyingHitPoints {
public:
    static constexpr std::int32_t kLabelFirst = 0x1;
    static constexpr std::int32_t kLabelSecond = 0x2;
    // Delayed by half a second, drawn in cyan, with the third label.
    static constexpr std::int32_t kDelayed = 0x8;
    static constexpr std::int32_t kMarker = std::int32_t(0x80000000u);
    static constexpr std::int32_t kLifetime = 3000;

    using Clock = std::uint32_t (*)();

    explicit CFlyingHitPoints(IEffectsWorld* world = nullptr);
    ~CFlyingHitPoints();

    void Init();
    // Releases the texture and drops every entry.
    void Clear();
    // Holds the texture "numbers" (type 6).
    void SetTexture(const char* name = "numbers");
    void Add(std::int32_t objectId, std::int32_t value, std::int32_t flags);
    // 1 when drawn, 0 without a texture or when it cannot be bound.
    int Draw(CVisualizator& device, int width, int height);

    const std::vector<HitPointEntry>& GetEntries() const { return entries_; }
    void SetClock(Clock clock) { clock_ = clock; }

    // The options screen's switch; on by default.
    static bool& DisplayOption();

private:
    void Quad(float x0, float y0, float w, float h, std::uint32_t colour, float u0, float vTop, float u1,
              float vBottom, float shift);

    IEffectsWorld* world_;
    TextureReference texture_;
    std::vector<HitPointEntry> entries_;
    std::vector<TexturedVertex> vertices_;
    std::vector<std::uint16_t> indices_;
    Clock clock_;
};
