/*
 * Runs the Direct3D side of drawing: it creates the device with its default states, fills the
 * matrix stacks, times and brackets frames, and passes figures to a registered host. Create must
 * come first for real output; without a device the frame, state and triangle calls skip the device
 * work. BeginScene measures time from the start stored by the last EndScene, so the two belong in
 * pairs. The effect registry and the device are counted references, given up together by
 * ReleaseDevice.
 */
#include "render/d3d_visualizator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "services/debug_info.h"
#include "services/settings.h"
#include "foundation/error_report.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "render/dx_lock.h"
#include "render/light.h"

using platform::RenderState;
using platform::StageState;
namespace tso = platform::tso;
namespace rs = platform::rs;

namespace {

// Not owned. While it is null, both figure drawing methods do nothing and return 1.
IFigureDrawHost* g_figureHost = nullptr;

constexpr DisplayResult kSceneEndFailed = platform::kDeviceSceneEndFailed;

} // namespace

void SetFigureDrawHost(IFigureDrawHost* host) {
    g_figureHost = host;
}

CD3DVisualizator* GetRenderDevice() {
    // Lives for the whole run.
    static CD3DVisualizator* device = new CD3DVisualizator();
    return device;
}

CD3DVisualizator::CD3DVisualizator() = default;

CD3DVisualizator::~CD3DVisualizator() {
    DropOwnLight();
    ReleaseDevice();
}

// A clock set in time_ replaces the system one. Frame times are unsigned differences of these
// 32-bit values, so they stay right when the counter wraps.
std::uint32_t CD3DVisualizator::Now() const {
    return time_ ? time_() : GetMillisecondTime();
}

// ---- creation ----

void CD3DVisualizator::Create(platform::DisplayWindow* window, const CSettings& settings) {
    // A CGameException thrown by a step in this block ends the setup there, and its text goes to
    // ReportError; what was already assigned stays.
    try {
        CVisualizator::Create(window, settings);

        CDXDirectDraw::EnumerateDrivers();
        const CDXDriverRecord* driver = CDXDirectDraw::FindHardware3DDriver();
        // -1 keeps the driver found by the hardware search; another value replaces it with the
        // driver of that index.
        if (settings.drawingTarget != -1)
            driver = CDXDirectDraw::DriverByIndex(settings.drawingTarget);
        if (!driver)
            ReportError("Can't find any driver with HW 3D.\n");

        auto* device = new CDXDirect3DDevice(window, driver->GuidPointer(), settings.fullScreen != 0,
                                             settings.videoWidth, settings.videoHeight,
                                             settings.videoColorDepth, 0, 1, settings.videoZBufferDepth, 0);
        // The new device is complete and referenced before the old one is released, so a
        // constructor that throws leaves device_ as it was.
        device->AddRef();
        if (device_)
            device_->Release();
        device_ = device;
        device_->SetTransformLibrary(transformLibrary_);

        // Set before BuildView, which hands both distances to the geometry processor. The clip
        // distances and field of view come from the camera instead, so the camera must have its
        // projection by now.
        fogStart_ = settings.fogDayStartDistance;
        fogEnd_ = settings.farClipDistance;
        const platform::PixelRect& v = device_->GetViewport();
        BuildView(ViewRect{v.left, v.top, v.right, v.bottom}, 1.3333334f, true);

        platform::Device3D* d = device_->GetDevice3D();
        d->SetRenderState(RenderState::ZEnable, device_->GetZEnable());
        d->SetRenderState(RenderState::ZWrite, 1);
        d->SetRenderState(RenderState::FillMode, rs::kFillSolid);
        d->SetRenderState(RenderState::ShadeMode, rs::kShadeGouraud);

        platform::Device3DCaps caps;
        DisplayResult r = d->GetCaps(&caps);
        if (IsFailure(r))
            ReportDirectXError(r, "Can't get device description.\n");
        // Every surface of this display can carry mip levels, so Mipmapping stays as set.
        const int mipmapping = settings.mipmapping;

        // Filtering 0 selects point sampling, 1 and 2 linear; other values leave the magnify and
        // minify states alone. Without mipmapping the mip filter is switched off whatever the
        // filtering is.
        for (int stage = 0; stage < caps.maxSimultaneousTextures && stage < platform::kStageCount; ++stage) {
            if (settings.filtering == 0) {
                d->SetStageState(stage, StageState::MagFilter, tso::kFilterPoint);
                d->SetStageState(stage, StageState::MinFilter, tso::kFilterPoint);
            } else if (settings.filtering == 1 || settings.filtering == 2) {
                d->SetStageState(stage, StageState::MagFilter, tso::kFilterLinear);
                d->SetStageState(stage, StageState::MinFilter, tso::kFilterLinear);
            }
            if (mipmapping) {
                if (settings.filtering >= 0 && settings.filtering <= 2)
                    d->SetStageState(stage, StageState::MipFilter, tso::kMipPoint);
            } else {
                d->SetStageState(stage, StageState::MipFilter, tso::kMipNone);
            }
        }

        // Blending is on from the start, but One and Zero write the source colour unchanged until
        // SetBlendModes picks other factors. The alpha test passes only values above 200, so a
        // pixel with alpha 200 is dropped.
        d->SetRenderState(RenderState::AlphaBlend, 1);
        d->SetRenderState(RenderState::AlphaTest, 1);
        d->SetRenderState(RenderState::AlphaFunc, rs::kCmpGreater);
        d->SetRenderState(RenderState::AlphaRef, 200);
        d->SetRenderState(RenderState::SourceBlend, rs::kBlendOne);
        d->SetRenderState(RenderState::DestBlend, rs::kBlendZero);
        d->SetRenderState(RenderState::CullMode, rs::kCullClockwise);
        d->SetRenderState(RenderState::SpecularEnable, static_cast<std::uint32_t>(settings.specular));
        d->SetRenderState(RenderState::Dither, static_cast<std::uint32_t>(settings.dithering));
        d->SetRenderState(RenderState::TexturePerspective,
                          static_cast<std::uint32_t>(settings.perspectiveCorrection));
        d->SetRenderState(RenderState::Antialias, settings.antialiasing ? 2u : 0u);
        d->SetRenderState(RenderState::FogEnable, 1);
        d->SetRenderState(RenderState::FogVertexMode, rs::kFogLinear);
        d->SetRenderState(RenderState::FogColour, 0);
        d->SetRenderState(RenderState::Extents, 0);
        // With both states off Direct3D neither clips primitives nor lights vertices, so that work
        // has to be done before the vertices are submitted.
        d->SetRenderState(RenderState::Clipping, 0);
        d->SetRenderState(RenderState::Lighting, 0);
        d->SetRenderState(RenderState::Ambient, 0);

        flags_ |= kDeviceCreated;
        // Starts far above real frame times so that the first frame time other than zero replaces
        // it.
        minFrameTime_ = 0x80000000u;
        maxFrameTime_ = averageFrameTime_ = totalTime_ = totalFrames_ = windowTime_ = windowFrames_ = 0;
        // Gives the first BeginScene a base; otherwise its frame time would be the whole clock
        // value.
        previousFrameStart_ = Now();

        CLight* light = nullptr;
        // With a manager the light is registered there and ownLight_ stays as it is; only without
        // one does this object own the light, which DropOwnLight later detaches and frees.
        if (lightManager_) {
            light = static_cast<CLight*>(lightManager_->RegisterInstant(kLightTypeDirectional, -1));
        } else {
            ownLight_ = std::make_unique<CLight>(kLightTypeDirectional);
            light = ownLight_.get();
        }
        if (light) {
            light->SetDirectional(Vector3{1.0f, 1.0f, 1.0f}, Vector3{5.0f, 5.0f, -8.0f});
            light->SetRange(1000000.0f);
            SetLight(light);
        }
        // Comes after device_ is set so that the colour reaches the device too. It is opaque grey,
        // 50 in each channel, and replaces an ambient colour set before Create.
        SetAmbientColor(0xFF323232u);

        auto* registry = new CRenderEffectRegistry(d, settings.drawingTarget != 0);
        registry->AddRef();
        registry_ = registry;
    } catch (const CGameException& e) {
        ReportError("%s", e.GetMessage());
    }
}

// Only pushes and never clears, so the stacks must be in their starting state; ResetView resets
// them first for that reason.
void CD3DVisualizator::BuildView(const ViewRect& viewport, float aspect, bool setFog) {
    CDXTransformLibrary* library = transformLibrary_;
    if (!library)
        return;
    float nearDistance = 1.0f, farDistance = 2000.0f, fieldOfView = 0.8975979f;
    GetCamera().GetProjection(nearDistance, farDistance, fieldOfView);
    Matrix4 projection, view, flip;
    CDXTransformLibrary::Perspective(&projection, fieldOfView, aspect, nearDistance, farDistance);
    CDXTransformLibrary::ViewportMatrix(&view, viewport);
    CDXTransformLibrary::FlipMatrix(&flip);
    library->PushMatrix(projection, kStackProjection);
    library->PushMatrix(view, kStackViewport);
    library->PushMatrix(flip, kStackFlip);
    // The combined stacks read the tops of the three basic stacks, which therefore have to be
    // pushed first. The order viewport, flip, projection matters, because matrix products do not
    // commute.
    for (int target : {kStackObjectToScreen, kStackViewportProjection}) {
        library->PushMatrix(library->TopMatrix(kStackViewport), target);
        library->PushMatrix(library->TopMatrix(kStackFlip), target);
        library->PushMatrix(library->TopMatrix(kStackProjection), target);
    }
    // These two leave out the viewport factor, so their results stay in clip space rather than
    // pixels.
    for (int target : {kStackObjectToClip, kStackViewToClip}) {
        library->PushMatrix(library->TopMatrix(kStackFlip), target);
        library->PushMatrix(library->TopMatrix(kStackProjection), target);
    }
    if (CGeometryProcessor* gp = library->GetGeometryProcessor()) {
        // The geometry processor gets the projection transposed, unlike the stacks.
        gp->SetProjection(Transposed(library->TopMatrix(kStackProjection)));
        gp->SetViewportSize(static_cast<float>(viewport.right - viewport.left),
                            static_cast<float>(viewport.bottom - viewport.top));
        if (setFog)
            gp->SetFogRange(fogStart_, fogEnd_);
    }
}

// The aspect follows the viewport, unlike the fixed 4:3 in Create: 1280 by 1024 gives 1.25. The
// height must not be zero, as it is the divisor. The fog range is left as it was.
int CD3DVisualizator::ResetView(const ViewRect& viewport) {
    if (!transformLibrary_)
        return 0;
    transformLibrary_->ResetStacks();
    const float aspect = static_cast<float>(viewport.right - viewport.left) /
                         static_cast<float>(viewport.bottom - viewport.top);
    BuildView(viewport, aspect, false);
    return 1;
}

void CD3DVisualizator::ReleaseDevice() {
    // The registry was built on this device's interface, so it goes first. Each member is cleared
    // before its release, so code reached during the release finds null, and a second call does
    // nothing.
    if (registry_) {
        CRenderEffectRegistry* registry = registry_;
        registry_ = nullptr;
        ReleaseRefCounted32(registry);
    }
    if (device_) {
        CDXDirect3DDevice* device = device_;
        device_ = nullptr;
        device->Release();
    }
}

void CD3DVisualizator::DropOwnLight() {
    // Detached before it is freed, or light_ would point at a dead object. A light set by someone
    // else stays in place.
    if (ownLight_ && light_ == ownLight_.get())
        SetLight(nullptr);
    ownLight_.reset();
}

void CD3DVisualizator::Destroy() {
    CVisualizator::Destroy();
    ownLight_.reset();
    flags_ &= ~kDeviceCreated;
    ReleaseDevice();
}

// ---- frames ----

int CD3DVisualizator::BeginScene() {
    // An inactive device counts no frame at all, whereas a missing one below still updates the
    // timing and returns 1.
    if ((flags_ & kDeviceActive) == 0)
        return 0;
    const std::uint32_t now = Now();
    frameTime_ = now - previousFrameStart_;
    frameStart_ = now;
    // A zero time, from two frames within one millisecond, would pin the minimum at 0. Frames of
    // 1000 ms or more stay out of the maximum, yet still enter the totals and the window.
    if (frameTime_ < minFrameTime_ && frameTime_ != 0)
        minFrameTime_ = frameTime_;
    if (frameTime_ > maxFrameTime_ && frameTime_ < 1000)
        maxFrameTime_ = frameTime_;
    totalTime_ += frameTime_;
    ++totalFrames_;
    windowTime_ += frameTime_;
    ++windowFrames_;
    // The average is refreshed once the window holds a second: 63 frames of 16 ms make 1008 ms,
    // and the average becomes 16. The division drops fractions.
    if (windowTime_ >= 1000) {
        averageFrameTime_ = windowFrames_ ? windowTime_ / windowFrames_ : 0;
        windowTime_ = 0;
        windowFrames_ = 0;
    }
    if (!device_)
        return 1;
    Clear();
    // Counts start again for each scene; EndScene publishes the vertex and triangle counts.
    device_->verticesDrawn = device_->trianglesDrawn = device_->drawCalls = device_->textureSwitches = 0;
    DisplayResult r;
    {
        // Held for the device call alone, so the lock is gone before an error is reported.
        CDXLock lock;
        r = device_->GetDevice3D()->BeginScene();
    }
    device_->SetLastResult(r);
    if (IsFailure(r))
        ReportDirectXError(r, "Can't begin scene.\n");
    return 1;
}

int CD3DVisualizator::EndScene() {
    if (device_) {
        DisplayResult r;
        {
            CDXLock lock;
            r = device_->GetDevice3D()->EndScene();
        }
        device_->SetLastResult(r);
        // This one failure is kept as the last result but raises no report.
        if (IsFailure(r) && r != kSceneEndFailed)
            ReportDirectXError(r, "Can't end scene.\n");
        char text[64];
        // A 20 ms frame gives 50. The division is in floating point, so a frame time of 0 yields
        // an infinity instead of an integer trap.
        std::snprintf(text, sizeof text, "%g", 1000.0 / static_cast<double>(frameTime_));
        GetDebugInfo().Set("FPS", text);
        std::snprintf(text, sizeof text, "%d", static_cast<int>(device_->verticesDrawn));
        GetDebugInfo().Set("num verts", text);
        std::snprintf(text, sizeof text, "%d", static_cast<int>(device_->trianglesDrawn));
        GetDebugInfo().Set("num trias", text);
    }
    // Done here rather than in BeginScene, and also without a device, so the next frame time runs
    // from start to start, including the time between scenes.
    previousFrameStart_ = frameStart_;
    return 1;
}

// ---- state ----

int CD3DVisualizator::SetFogColor(std::uint32_t colour) {
    // Without a device the colour is not stored, yet the call still returns 1.
    if (device_ && IsFailure(device_->GetDevice3D()->SetRenderState(RenderState::FogColour, colour)))
        ReportError("Can't set fog color 0x%X.\n", colour);
    return 1;
}

// The device holds its own copy of the colour, so both must change together.
void CD3DVisualizator::SetAmbientColor(std::uint32_t colour) {
    CVisualizator::SetAmbientColor(colour);
    if (device_)
        device_->ambientColour = colour;
}

int CD3DVisualizator::Clear() {
    if (device_)
        device_->Clear(clearColor_);
    return 1;
}

std::uint32_t CD3DVisualizator::GetZBufferMode() {
    return device_ ? device_->GetZEnable() : 1u;
}

int CD3DVisualizator::SetBlendModes(std::uint32_t sourceBlend, std::uint32_t destinationBlend) {
    if (!device_)
        return 1;
    platform::Device3D* d = device_->GetDevice3D();
    DisplayResult r = d->SetRenderState(RenderState::SourceBlend, sourceBlend);
    if (IsFailure(r))
        ReportDirectXError(r, "Can't set source alpha blend mode.\n");
    r = d->SetRenderState(RenderState::DestBlend, destinationBlend);
    if (IsFailure(r))
        ReportDirectXError(r, "Can't set destination alpha blend mode.\n");
    return 1;
}

int CD3DVisualizator::SetTexture(int stage, CTexture* texture) {
    return device_ ? device_->SetTexture(stage, texture) : 1;
}

int CD3DVisualizator::DrawTransformed(TexturedVertex* vertices, std::uint32_t vertexCount,
                                      std::uint16_t* indices, std::uint32_t indexCount) {
    return device_ ? device_->DrawTriangleList(vertices, vertexCount, indices, indexCount) : 1;
}

// A hidden figure, like a missing one, counts as success. The host receives device_ as it stands,
// which is null before Create.
int CD3DVisualizator::DrawObjectFull(CFigure* figure, const LightList& lights, CMaterial* material,
                                     std::uint8_t fog, ViewRect* rect, CTexture* first, CTexture* second) {
    if (!g_figureHost || !figure || (g_figureHost->GetFigureFlags(figure) & kFigureHidden))
        return 1;
    return g_figureHost->DrawFigureFull(figure, device_, lights, material, fog, rect, first, second);
}

int CD3DVisualizator::DrawObject(CFigure* figure, std::int32_t unused0, std::int32_t unused1,
                                 std::int32_t unused2, std::uint8_t fog, ViewRect* rect) {
    if (!g_figureHost || !figure || (g_figureHost->GetFigureFlags(figure) & kFigureHidden))
        return 1;
    return g_figureHost->DrawFigure(figure, device_, unused0, unused1, unused2, fog, rect);
}

// ---- gamma and surfaces ----

bool CD3DVisualizator::SetGamma(float brightness, float contrast, float gamma) {
    if (!device_)
        return false;
    platform::Device3D* d = device_->GetDevice3D();
    if (!d->HasGammaControl())
        return false;
    // Kept as given, before clamping, so GetGamma returns what was asked for, even if the device
    // refuses the ramp.
    brightness_ = brightness;
    contrast_ = contrast;
    gamma_ = gamma;
    const float b = std::clamp(brightness, -1.0f, 1.0f) * 0.5f;
    const float k = std::clamp(contrast, -1.0f, 1.0f) * 0.5f;
    const float g = std::clamp(gamma, -1.0f, 1.0f) * 0.5f;
    // Slope of the contrast line: contrast 1 gives k = 0.5 and s = 3, contrast -1 gives 1/3. The
    // offset o keeps middle grey fixed: for s = 3 it is -1, and 0.5 * 3 - 1 is 0.5 again.
    float s = std::fabs(k) * 4.0f + 1.0f;
    if (k < 0.0f)
        s = 1.0f / s;
    const float o = (1.0f - s) * 0.5f;
    // An exponent below 1 brightens the middle tones: gamma 1 gives 1/3.5, about 0.29, while gamma
    // -1 gives 1/0.75, about 1.33, and darkens them.
    float e = 1.0f;
    if (g > 0.0f)
        e = 1.0f / (g * 5.0f + 1.0f);
    else if (g < 0.0f)
        e = 1.0f / (g * 0.5f + 1.0f);
    platform::GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        float v = std::pow(static_cast<float>(i) / 255.0f, e) * s + o;
        // Clamped before brightness is added, so that brightness shifts the clipped curve. At
        // contrast 1 an input of 0.2 falls to -0.4, is raised to 0, and brightness 0.5 then makes
        // it 0.25; with one final clamp it would be 0.
        v = std::clamp(v, 0.0f, 1.0f);
        v = std::clamp(v + b, 0.0f, 1.0f);
        // 65280 is 255 * 256, so full intensity becomes 0xFF00 and stays within 16 bits.
        const auto entry = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v * 65280.0f));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
    }
    const DisplayResult r = d->SetGammaRamp(ramp, false);
    return !IsFailure(r);
}

void CD3DVisualizator::GetGamma(float* brightness, float* contrast, float* gamma) {
    *brightness = brightness_;
    *contrast = contrast_;
    *gamma = gamma_;
}

void CD3DVisualizator::ApplyGamma() {
    if (device_) {
        CDXLock lock;
        device_->SetLastResult(device_->GetDevice3D()->ApplyGamma());
    }
}

bool CD3DVisualizator::RestoreSurfaces() {
    if (!device_)
        return false;
    // In full screen the cooperative level is claimed again before the mode is set from the render
    // surface's size and depth. An exception here is only traced, and the textures are still
    // restored.
    if (device_->IsFullScreen()) {
        try {
            const platform::PixelRect rect = device_->GetViewport();
            device_->SetCooperativeLevel(true, &rect);
            CDXDirectDrawSurface* render = device_->GetRenderSurface();
            if (render)
                device_->SetDisplayMode(render->GetWidth(), render->GetHeight(), render->GetBitsPerPixel(),
                                        0);
        } catch (const CGameException& e) {
            DebugTrace("%s", e.GetMessage());
        }
    }
    // Surfaces of this display are never lost; only the textures are made again.
    CDXLock lock;
    ITextureService* textures = GetTextureService();
    // Without a texture service there is nothing to restore, which counts as success.
    return textures ? textures->RestoreAllTextures() : true;
}
