// Timed changes of the water levels of terrain materials. The server keeps the
// list, ticks it, saves it with the zone and sends it to the players; the
// client applies the received values to its terrain.
#pragma once

#include <cstdint>
#include <vector>

class CByteStream;
class CTerrain;

struct WaterRamp {
    std::int32_t material = 0;
    std::int32_t ticksLeft = 0;
    float value = 0.0f;
    float step = 0.0f;
};

inline constexpr std::size_t kWaterRampSize = 16;

class CWaterRamps {
public:
    // Starts or retargets the material's ramp. Script input: a negative
    // material or a non-finite target is refused (false).
    bool Set(int material, float target, int ticks);
    // One server tick; true when any ramp advanced.
    bool Tick();
    // Stream form: uint32 count, then count x 16 bytes.
    void Save(CByteStream& stream) const;
    // Replaces the list. The stream comes from saves and servers: a count that
    // its bytes cannot back, a material named twice or negative, or a value or
    // step that is not finite refuses the whole stream and keeps the list.
    bool Load(CByteStream& stream);
    // Load, then each value to the terrain's material.
    bool ReadAndApply(CByteStream& stream, CTerrain& terrain);
    void SetSize(std::size_t count);
    void RemoveAll() { ramps_.clear(); }

    const std::vector<WaterRamp>& GetRamps() const { return ramps_; }

private:
    std::vector<WaterRamp> ramps_;
};
