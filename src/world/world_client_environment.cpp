/*
 * Answers the questions of the print, fog and weather code by passing them on to the client world
 * at each call, with nothing stored here. Questions about the terrain get a neutral answer while
 * none is loaded, so a zone change needs no special case in the callers. The free function at the
 * end works out the grey of a blood print from the lights around it.
 */
#include "world/world_client_environment.h"

#include <algorithm>
#include <cmath>

#include "render/camera.h"
#include "render/light.h"
#include "world/world_client.h"

int CWorldClientEnvironment::GetMaterialAt(float x, float y) {
    CTerrain* terrain = world_.GetTerrain();
    return terrain && terrain->IsLoaded() ? terrain->GetMaterialAt(x, y) : 0;
}

std::uint8_t CWorldClientEnvironment::GetEdgeFade(float x, float y) {
    CTerrain* terrain = world_.GetTerrain();
    return terrain && terrain->IsLoaded() ? terrain->GetEdgeFade(x, y) : 255;
}

bool CWorldClientEnvironment::IsWeatherWet() {
    return world_.GetWeather().GetMode() != CWeather::kClear;
}

Vector3 CWorldClientEnvironment::GetLightColour() {
    // Full light until the day lighting sets the sun's colour.
    return {1.0f, 1.0f, 1.0f};
}

float CWorldClientEnvironment::GetSurfaceHeight(float x, float y) {
    return world_.GetSurfaceHeightOverBridges(x, y);
}

std::int64_t CWorldClientEnvironment::GetMapCellCount() {
    CTerrain* terrain = world_.GetTerrain();
    if (!terrain || !terrain->IsLoaded())
        return 0;
    // Cells are half a unit wide, so each side is doubled before it is floored: 10.3 by 4 gives 20
    // x 8 = 160.
    const double w = std::floor(static_cast<double>(terrain->GetMapWidth()) * 2.0);
    const double h = std::floor(static_cast<double>(terrain->GetMapHeight()) * 2.0);
    return w > 0.0 && h > 0.0 ? static_cast<std::int64_t>(w * h) : 0;
}

int CWorldClientEnvironment::GetTickCount() {
    return world_.GetTickCount();
}

float CWorldClientEnvironment::GetClientTime() {
    return static_cast<float>(world_.GetTickCount()) + world_.GetInterpolationFactor();
}

Vector3 CWorldClientEnvironment::GetCameraPosition() {
    return GetCamera().GetLocalPosition();
}

std::uint32_t BloodPrintColour(float sunBrightness, const std::vector<CLight*>& lights, const CLight* sun,
                               float x, float y, float groundHeight) {
    float best = sunBrightness;
    for (const CLight* light : lights) {
        if (!light || light == sun || (light->GetFlags() & CLight::kFlagOff))
            continue;
        const Vector3& at = light->GetLocalPosition();
        const float dx = at.x - x, dy = at.y - y;
        // "At most" the range: a light exactly at its range still counts.
        if (!(dx * dx + dy * dy <= light->State().rangeSquared))
            continue;
        // The brightest source wins and lights are not added up: a sun of 0.3 with lamps of 0.5
        // and 0.4 gives 0.5.
        best = std::max(best, light->GetLuminanceAt({x, y, groundHeight}));
    }
    const float clamped = std::min(1.0f, std::max(0.0f, best));
    // A brightness of 0.5 becomes 127.5, rounded to 128 = 0x80, and the product copies it into
    // three bytes: 0xFF808080.
    const auto level = static_cast<std::uint32_t>(std::nearbyint(255.0f * clamped));
    return 0xFF000000u + level * 0x10101u;
}
