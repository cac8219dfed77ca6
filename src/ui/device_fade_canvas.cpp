/*
 * Blends a plain coloured rectangle over the current frame through the render device, and reads
 * that device's viewport and depth setting. Each method calls device_() afresh and passes the
 * answer through Direct3D, so a device that comes or goes between calls is noticed. FillRect works
 * in a fixed order: read the states, change them, draw two triangles, write the old values back.
 */
#include "ui/device_fade_canvas.h"

#include <array>
#include <utility>

#include "platform/device_3d.h"
#include "render/d3d_visualizator.h"
#include "render/dx_direct3d_device.h"
#include "render/geometry_types.h"

namespace {

// Gives null when the visualizator, its Direct3D wrapper or the wrapped device is absent, so
// callers need one test before they use GetDevice3D().
CDXDirect3DDevice* Direct3D(CD3DVisualizator* device) {
    CDXDirect3DDevice* d3d = device != nullptr ? device->GetDirect3DDevice() : nullptr;
    return d3d != nullptr && d3d->GetDevice3D() != nullptr ? d3d : nullptr;
}

} // namespace

// The defaults are written first, so the four outputs are set even when no device answers.
void CDeviceFadeCanvas::GetViewport(int& x, int& y, int& width, int& height) {
    x = y = 0;
    width = 800;
    height = 600;
    if (CDXDirect3DDevice* d3d = Direct3D(device_())) {
        const platform::PixelRect& v = d3d->GetViewport();
        x = v.left;
        y = v.top;
        width = v.Width();
        height = v.Height();
    }
}

void CDeviceFadeCanvas::SetZBufferEnabled(bool on) {
    // Switching on restores the wrapper's own z mode, not a plain 1, so a device set to run
    // without depth stays that way.
    if (CDXDirect3DDevice* d3d = Direct3D(device_()))
        d3d->GetDevice3D()->SetRenderState(platform::RenderState::ZEnable, on ? d3d->GetZEnable() : 0);
}

void CDeviceFadeCanvas::FillRect(int x, int y, int width, int height, std::uint32_t argb) {
    CDXDirect3DDevice* d3d = Direct3D(device_());
    if (d3d == nullptr || width <= 0 || height <= 0)
        return;
    platform::Device3D* d = d3d->GetDevice3D();
    using platform::RenderState;
    using platform::StageState;
    // What the rectangle changes, to be put back after it.
    const std::array<RenderState, 4> states{RenderState::AlphaBlend, RenderState::AlphaTest,
                                            RenderState::SourceBlend, RenderState::DestBlend};
    const std::array<StageState, 6> stageStates{StageState::ColourOp,  StageState::ColourArg1,
                                                StageState::ColourArg2, StageState::AlphaOp,
                                                StageState::AlphaArg1, StageState::AlphaArg2};
    std::array<std::uint32_t, 4> savedStates{};
    std::array<std::uint32_t, 6> savedStage{};
    // These reads must come before the first SetRenderState below, or the fade's own values would
    // be saved and put back.
    for (std::size_t i = 0; i < states.size(); ++i)
        d->GetRenderState(states[i], &savedStates[i]);
    for (std::size_t i = 0; i < stageStates.size(); ++i)
        d->GetStageState(0, stageStates[i], &savedStage[i]);

    // The result is colour * alpha + frame * (1 - alpha): black with alpha 0x80 roughly halves the
    // brightness of the frame.
    d->SetRenderState(RenderState::AlphaBlend, 1);
    d->SetRenderState(RenderState::AlphaTest, 0);
    d->SetRenderState(RenderState::SourceBlend, platform::rs::kBlendSrcAlpha);
    d->SetRenderState(RenderState::DestBlend, platform::rs::kBlendInvSrcAlpha);
    // Colour and alpha straight from the vertices.
    d->SetStageState(0, StageState::ColourOp, platform::tso::kSelectArg1);
    d->SetStageState(0, StageState::ColourArg1, platform::tso::kArgDiffuse);
    d->SetStageState(0, StageState::AlphaOp, platform::tso::kSelectArg1);
    d->SetStageState(0, StageState::AlphaArg1, platform::tso::kArgDiffuse);
    d3d->SetSurface(0, nullptr);

    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + width), b = static_cast<float>(y + height);
    // Corners run left-top, left-bottom, right-bottom, right-top, and the right and bottom edges
    // are x + width and y + height: x 10 with width 20 spans 10 to 30.
    const UntexturedVertex quad[4] = {{l, t, 0.0f, 1.0f, argb, 0xFF000000u},
                                      {l, b, 0.0f, 1.0f, argb, 0xFF000000u},
                                      {r, b, 0.0f, 1.0f, argb, 0xFF000000u},
                                      {r, t, 0.0f, 1.0f, argb, 0xFF000000u}};
    // Two triangles share the diagonal from corner 0 to corner 2.
    static const std::uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    d3d->DrawIndexedLocked(platform::PrimitiveType::TriangleList, kUntexturedVertexFormat, quad, 4, kIndices, 6,
                           0);

    for (std::size_t i = 0; i < states.size(); ++i)
        d->SetRenderState(states[i], savedStates[i]);
    for (std::size_t i = 0; i < stageStates.size(); ++i)
        d->SetStageState(0, stageStates[i], savedStage[i]);
}
