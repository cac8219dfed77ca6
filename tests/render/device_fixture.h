// The 3D device layer over a headless window, with the device list and the
// devices coming from a recording source.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "platform/display.h"
#include "recording_device.h"
#include "render/dx_direct3d_device.h"

// Allocations the software GL driver keeps in memory the leak checker does not
// scan (its compiled shaders) are the driver's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libLLVM\nleak:libgallium\n";
}

namespace testdevice {

// One window for the whole run; kept to the end of the process so that the
// GL driver's allocations stay reachable.
inline platform::DisplayWindow* SharedWindow() {
    static platform::DisplayWindow* window = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        // The software rasteriser draws on the calling thread: no worker threads
        // for the leak checker to stop at exit.
        setenv("LP_NUM_THREADS", "0", 0);
        std::string error;
        return platform::DisplayWindow::Create("device test", 160, 120, false, &error).release();
    }();
    return window;
}

class RecordingSource final : public IGraphics3DSource {
public:
    RecordingGraphics* graphics = nullptr; // the last one made
    std::function<void(RecordingGraphics&)> setup;
    std::unique_ptr<platform::Graphics3D> Create(platform::DisplayDevice*) override {
        auto g = std::make_unique<RecordingGraphics>();
        g->devices = {RecordingGraphics::Info(kDeviceGuidHardware)};
        g->zFormats = {
            {kZFormatDepth, 16, 0}, {kZFormatDepth, 32, 0}, {kZFormatDepth | kZFormatStencil, 24, 8}};
        g->textureFormats = {Format565(), Format1555(), Format4444(), Format8888()};
        if (setup)
            setup(*g);
        graphics = g.get();
        return g;
    }
};

inline std::string FatalText(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalReport& e) {
        return e.what();
    }
    return "";
}

// A texture surface with its mip levels, each level filled with one colour
// (the colour flips for each level).
inline CDXRef<CDXDirectDrawSurface> MakeTextureFor(CDXDirect3DDevice& d, int side = 2, int levels = 1,
                                                   std::uint32_t fill = 0xFFFFFFFFu) {
    platform::SurfaceDesc desc;
    desc.flags =
        platform::kDescCaps | platform::kDescWidth | platform::kDescHeight | platform::kDescPixelFormat;
    desc.width = desc.height = side;
    desc.pixelFormat = Format8888();
    desc.caps = platform::kCapsTexture | platform::kCapsSystemMemory;
    if (levels > 1) {
        desc.flags |= platform::kDescMipMapCount;
        desc.mipMapCount = levels;
        desc.caps |= platform::kCapsMipMap | platform::kCapsComplex;
    }
    CDXRef<CDXDirectDrawSurface> s(d.CreateTextureSurface(desc));
    for (auto level = s->GetSurfacePtr(); level; level = level->Attached(platform::kCapsMipMap)) {
        platform::PixelView v;
        EXPECT_EQ(level->Lock(nullptr, 0, &v, nullptr), platform::kDisplayOk);
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x)
                v.Set(x, y, fill);
        level->Unlock();
        fill ^= 0x00FFFFFFu;
    }
    return s;
}

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(SharedWindow(), nullptr);
        SetGraphics3DSource(&source_);
    }
    void TearDown() override {
        SetGraphics3DSource(nullptr);
        SetFatalHandler(previous_);
    }

    std::unique_ptr<CDXDirect3DDevice> Open(int z = 16, int stencil = 0) {
        return std::make_unique<CDXDirect3DDevice>(SharedWindow(), nullptr, false, 160, 120, 32, 0, 1, z,
                                                   stencil);
    }
    RecordingDevice& Rec(CDXDirect3DDevice& d) { return *static_cast<RecordingDevice*>(d.GetDevice3D()); }

    FatalHandler previous_ = nullptr;
    RecordingSource source_;
};

} // namespace testdevice
