// What the client world's environment visuals ask of it: the prints (ground
// material, edge fade, wet weather, light colour), the visibility fog
// (surface heights, map size) and the weather (clock and camera).
#pragma once

#include "terrain/terrain_prints.h"
#include "terrain/visibility_fog.h"
#include "terrain/weather.h"

class CWorldClient;

class CWorldClientEnvironment : public IPrintsHost, public IVisibilityFogHost, public IWeatherWorld {
public:
    explicit CWorldClientEnvironment(CWorldClient& world) : world_(world) {}

    // IPrintsHost
    int GetMaterialAt(float x, float y) override;
    std::uint8_t GetEdgeFade(float x, float y) override;
    bool IsWeatherWet() override;
    Vector3 GetLightColour() override;
    // IVisibilityFogHost
    float GetSurfaceHeight(float x, float y) override;
    std::int64_t GetMapCellCount() override;
    // IWeatherWorld
    int GetTickCount() override;
    float GetClientTime() override;
    Vector3 GetCameraPosition() override;

private:
    CWorldClient& world_;
};

// The brightness a blood print takes: the sun's, raised by every light of
// the list (other than the sun and those switched off) whose range reaches
// the print in x and y, measured at the print on the ground; as an opaque
// grey 0xFF000000 + level x 0x10101.
std::uint32_t BloodPrintColour(float sunBrightness, const std::vector<CLight*>& lights, const CLight* sun,
                               float x, float y, float groundHeight);
