#include "world/world_client_draw.h"

#include "render/d3d_visualizator.h"
#include "render/light.h"
#include "services/settings.h"
#include "terrain/sky.h"
#include "terrain/visibility_fog.h"
#include "terrain/weather.h"
#include "world/world_client.h"

namespace {

const Vector3 kStandInSun{0.5f, 0.5f, -0.70710677f};
constexpr float kStandInSunLevel = 0.8f;
constexpr float kStandInAmbient = 0.35f;
// The haze the sky and the map's edge fade into: the sky's own colour at
// the horizon.
constexpr std::uint32_t kStandInHaze = 0xFFA0C0E0u;
// The dome shows its texture's colours.
constexpr float kStandInSkyLevel = 1.0f;
// The range of sectors drawn around the camera.
constexpr float kViewRadius = 100.0f;

} // namespace

void ApplyStandInDayLight(CWorldClient& world) {
    CTerrain* terrain = world.GetTerrain();
    if (terrain && terrain->IsLoaded()) {
        CLight sun(kLightTypeDirectional);
        sun.SetDirectional({kStandInSunLevel, kStandInSunLevel, kStandInSunLevel}, kStandInSun);
        const float ambient[4] = {kStandInAmbient, kStandInAmbient, kStandInAmbient, 1.0f};
        terrain->SetSun(sun, ambient);
    }
    if (CSky* sky = world.GetSky()) {
        const SkyColour skyColour{kStandInSkyLevel, kStandInSkyLevel, kStandInSkyLevel, 1.0f};
        const SkyColour sunColour{kStandInSunLevel, kStandInSunLevel, kStandInSunLevel, 1.0f};
        sky->SetLight(kStandInSun, skyColour, sunColour, sunColour);
    }
}

int DrawClientZone(CWorldClient& world, CD3DVisualizator& device, const Vector3& eye) {
    CTerrain* terrain = world.GetTerrain();
    if (!terrain || !terrain->IsLoaded())
        return 0;
    device.SetFogColor(kStandInHaze);
    if (CSky* sky = world.GetSky())
        sky->Draw(device, eye, world.GetGraphics().GetClientTime());
    const CSettings& settings = GetSettings();
    terrain->SetEyePosition(eye);
    terrain->SetDetailDistances(settings.lod1, settings.lod2);
    terrain->SetViewRange(eye.x, eye.y, kViewRadius);
    int result = terrain->DrawGround(device);
    // Objects draw through their client halves; one without a half draws
    // nothing and the frame goes on.
    for (const auto& entry : world.GetObjects()) {
        CMapObject* object = entry.second;
        if (!object)
            continue;
        object->DrawShadow(0);
        object->Draw(0);
    }
    terrain->SetViewRange(eye.x, eye.y, kViewRadius);
    if (!terrain->DrawWater(device))
        result = 0;
    if (CVisFogManager* fog = world.GetFog())
        fog->Draw(device);
    world.GetWeather().Draw(device);
    return result;
}

// ---- the lights the objects' client halves make ----

CLight* CWorldClient::CreatePointLight() {
    CLightManager* lights = graphics_.GetLightManager();
    if (!lights)
        return nullptr;
    auto* light = dynamic_cast<CLight*>(lights->RegisterInstant(kLightTypePoint, -1));
    if (light)
        light->AddRef();
    return light;
}

void CWorldClient::AddTerrainLight(CLight& light) {
    if (terrain_)
        terrain_->AddLight(&light);
}

void CWorldClient::RemoveTerrainLight(CLight& light) {
    // The terrain lets go of a light it does not hold as well: only what it
    // holds goes (a light lit before the map loaded never got there).
    if (terrain_ && terrain_->HoldsLight(&light))
        terrain_->RemoveLight(&light);
}
