/*
 * Lights and draws one frame of the client world. Draw brings the day lighting up to date first,
 * because the fog, sun, clear and sky colours come from dayLight_, then runs the passes switched
 * on in flags_ with Pump called between them. lastLitHour_ carries the relighting state from frame
 * to frame, and a negative value forces the next relight. Render states are set around each pass,
 * and the view matrices stay on their stacks until the effects are drawn.
 */
#include "world/world_client_draw.h"

#include <cmath>

#include "foundation/error_report.h"
#include "foundation/string_helpers.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "render/light.h"
#include "services/settings.h"
#include "terrain/sky.h"
#include "terrain/visibility_fog.h"
#include "terrain/weather.h"

namespace {

// The range of sectors drawn around the camera.
constexpr float kViewRadius = 100.0f;

// Display flags of the frame's passes.
constexpr std::int32_t kDrawGround = 0x100;
constexpr std::int32_t kDrawEffects = 0x400;
constexpr std::int32_t kDrawSky = 0x1000;
constexpr std::int32_t kDrawHitPoints = 0x2000;

Vector3 Rgb(const std::array<float, 4>& colour) {
    return {colour[0], colour[1], colour[2]};
}

// The fourth component is replaced by 1, so the source's own fourth value never reaches the sky.
SkyColour Sky(const std::array<float, 4>& colour) {
    return {colour[0], colour[1], colour[2], 1.0f};
}

// Skips a null device, so the passes can run their course without a Direct3D device.
void SetState(platform::Device3D* device, platform::RenderState state, std::uint32_t value) {
    if (device)
        device->SetRenderState(state, value);
}

} // namespace

// A cave with terrain set "X" gives "LightsCaveX.ini", and the same set above ground
// "LightsX.ini".
std::string CWorldClient::DayLightFileName(const std::string& terrainSet, bool cave) {
    return std::string("Lights") + (cave ? "Cave" : "") + terrainSet + ".ini";
}

// Returns 1 on every path, so the result does not tell success. A refused name or an unreadable
// file leaves dayLights_ as it was.
int CWorldClient::LoadDayLightTables(const std::string& name) {
    // The name comes from the zone's terrain set: only a file of the config folder.
    if (!IsPlainName(name) || name.find(':') != std::string::npos) {
        DebugTrace("CWorldClient::LoadDayLightTables().\nLights file \"%s\" is not a plain name.\n",
                   name.c_str());
        return 1;
    }
    std::string text;
    if (!ReadWholeFile(ResolveHostPath(GetWorkPath() + "config/" + name), text)) {
        DebugTrace("CWorldClient::LoadDayLightTables().\nCan't read lights file \"%s\".\n", name.c_str());
        return 1;
    }
    ReadDayLightText(text, dayLights_);
    return 1;
}

int CWorldClient::ApplyDayLighting() {
    return ApplyDayLighting(graphics_.GetRenderDevice());
}

// Returns 0 when the terrain's light is still good for this hour, and 1 when it was renewed or
// when there is no active device to light. The fog, sun, clear colour and sky are refreshed on
// each call before that choice.
int CWorldClient::ApplyDayLighting(CVisualizator* device) {
    if (!device || !(device->GetFlags() & kDeviceActive))
        return 1;
    RefreshExitMarkers();
    const float h = DayHour(tickCount_, hoursPerTick_, timeOffset_);
    const CSettings& settings = GetSettings();
    const DayFogSettings fog{settings.fogDayStartDistance, settings.fogNightStartDistance};
    // An hour below the last lit one, such as 5.5 after 7, puts the mark back to -1 and so forces
    // the relight below.
    if (lastLitHour_ > h)
        lastLitHour_ = -1.0f;
    // A map load, a new clock or a step back in time shows the new light at
    // once; the hourly changes spread over the terrain's relight period.
    const bool forced = lastLitHour_ < 0.0f;
    const bool cave = skyMode_ == 1;
    dayLight_ = ComputeDayLight(dayLights_, h, cave, fog);

    if (CDXTransformLibrary* library = device->GetTransformLibrary())
        if (CGeometryProcessor* processor = library->GetGeometryProcessor())
            processor->SetFogRange(dayLight_.fogStart, settings.farClipDistance);
    CLight* sun = device->GetLight();
    if (sun) {
        sun->SetDirectional(Rgb(dayLight_.sun), dayLight_.sunDirection);
        device->SetLightAndAmbient(sun, dayLight_.ambient[0], dayLight_.ambient[1], dayLight_.ambient[2]);
    }
    device->SetClearColor(dayLight_.background);
    if (sky_) {
        if (dayLight_.blackDome) {
            const SkyColour black{0.0f, 0.0f, 0.0f, 1.0f};
            sky_->SetLight(kCaveSunDirection, black, black, black);
        } else {
            sky_->SetLight(dayLight_.sunDirection, Sky(dayLight_.sky), Sky(dayLight_.sun),
                           Sky(dayLight_.ambient));
        }
    }

    // The mark is a whole hour: lighting at 7.6 stores 7, so 7.9 returns here and 8.0 relights. A
    // mark of -1 lets any hour from 0 up through.
    if (h - lastLitHour_ < 1.0f)
        return 0;
    lastLitHour_ = std::floor(h);
    // Figures keep their lighting between frames and renew it only now and
    // then: a new clock (the server's time after a frame drawn before it
    // came, a step back) must show on them at once too.
    if (forced)
        for (const auto& [key, object] : objects_)
            if (object)
                object->SetFlags(object->GetFlags() & ~kObjectLightingSettled);
    if (terrain_ && terrain_->IsLoaded()) {
        CLight light(kLightTypeDirectional);
        light.SetDirectional(Rgb(dayLight_.sun), dayLight_.sunDirection);
        const float ambient[4] = {dayLight_.ambient[0], dayLight_.ambient[1], dayLight_.ambient[2], 1.0f};
        // The interval is zero only while SetSun runs, then goes back to its old value so that
        // later hourly changes are spread again.
        const int interval = terrain_->GetRelightInterval();
        if (forced)
            terrain_->SetRelightInterval(0);
        terrain_->SetSun(light, ambient);
        if (forced)
            terrain_->SetRelightInterval(interval);
    }
    return 1;
}

int CWorldClient::Draw(CD3DVisualizator& device, const ClientFrameView& view) {
    if (!terrain_ || !terrain_->IsLoaded())
        return 0;
    ApplyDayLighting(&device);
    // The map's edge fades into the sky's colour.
    device.SetFogColor(dayLight_.background);
    CDXTransformLibrary* library = device.GetTransformLibrary();
    frameView_ = view.view;
    hasFrameView_ = true;
    // The same test guards the pops further down. A return added in between would have to pop all
    // three stacks itself.
    if (library) {
        library->PushMatrix(view.view, kStackView);
        library->PushMatrix(view.view, kStackObjectToScreen);
        library->PushMatrix(view.view, kStackObjectToClip);
    }
    CDXDirect3DDevice* direct = device.GetDirect3DDevice();
    platform::Device3D* d3d = direct ? direct->GetDevice3D() : nullptr;
    using platform::RenderState;

    // Without depth writes the sky cannot hide anything drawn after it. The culling, specular and
    // depth write states are put back for the ground.
    if ((flags_ & kDrawSky) && sky_) {
        SetState(d3d, RenderState::AlphaTest, 0);
        SetState(d3d, RenderState::ZWrite, 0);
        SetState(d3d, RenderState::CullMode, platform::rs::kCullNone);
        SetState(d3d, RenderState::SpecularEnable, 1);
        sky_->Draw(device, view.eye, graphics_.GetClientTime());
        SetState(d3d, RenderState::CullMode, platform::rs::kCullClockwise);
        SetState(d3d, RenderState::SpecularEnable, 0);
        SetState(d3d, RenderState::ZWrite, 1);
    }
    Pump();

    const CSettings& settings = GetSettings();
    if (flags_ & kDrawGround) {
        terrain_->SetEyePosition(view.eye);
        terrain_->SetDetailDistances(settings.lod1, settings.lod2);
        terrain_->SetViewRange(view.eye.x, view.eye.y, kViewRadius);
        terrain_->DrawGround(device);
    }

    DrawObjects(device, view);
    Pump();

    // The object pass can leave alpha testing on, so it is switched off for the water. The view
    // range is given again, not counted on to outlast the passes in between.
    if (flags_ & kDrawGround) {
        terrain_->SetViewRange(view.eye.x, view.eye.y, kViewRadius);
        SetState(d3d, RenderState::AlphaTest, 0);
        terrain_->DrawWater(device);
    }
    Pump();

    // Effects blend over the finished scene. Depth writes are off so that one translucent effect
    // does not cut out another drawn behind it later.
    if (flags_ & kDrawEffects) {
        SetState(d3d, RenderState::AlphaBlend, 1);
        SetState(d3d, RenderState::SourceBlend, platform::rs::kBlendSrcAlpha);
        SetState(d3d, RenderState::DestBlend, platform::rs::kBlendInvSrcAlpha);
        SetState(d3d, RenderState::AlphaTest, 0);
        SetState(d3d, RenderState::ZWrite, 0);
        if (fog_)
            fog_->Draw(device);
        if (effects_)
            effects_->DrawScene(device, view.orientation, view.eye);
        weather_.Draw(device);
        SetState(d3d, RenderState::ZWrite, 1);
    }
    Pump();
    if (library) {
        library->PopMatrix(kStackObjectToClip);
        library->PopMatrix(kStackObjectToScreen);
        library->PopMatrix(kStackView);
    }

    // A hitPointsDrawer_ takes the place of the effects' own drawing. Depth testing is off so that
    // the scene cannot cover the figures, and afterwards returns to the device's own setting, or
    // to on without a device.
    if ((flags_ & kDrawHitPoints) && (hitPointsDrawer_ || effects_)) {
        SetState(d3d, RenderState::ZEnable, 0);
        if (hitPointsDrawer_) {
            hitPointsDrawer_(device);
        } else {
            CDXDirectDrawSurface* surface = direct ? direct->GetRenderSurface() : nullptr;
            effects_->DrawHitPoints(device, surface ? surface->GetWidth() : 0,
                                    surface ? surface->GetHeight() : 0);
        }
        SetState(d3d, RenderState::ZEnable, direct ? direct->GetZEnable() : 1);
    }
    return 1;
}

// ---- the lights the objects' client halves make ----

CLight* CWorldClient::CreatePointLight() {
    // The added reference goes to the caller. Null comes back without a light manager, or when
    // what it registers is not a CLight.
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
