// The render device on the software OpenGL driver for the environment's
// drawing tests: a 160 x 120 target read back after the scene, and a texture
// catalog whose named textures are plain colours made on that device.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/texture.h"
#include "services/settings.h"

namespace envdraw {

// One texture of the catalog: a plain colour, or none for names it was not
// given (the draws must then refuse to bind).
class ColourTexture final : public ITextureHandle {
public:
    void AddRef() override { ++references; }
    void Release() override { --references; }
    void SetName(const char* n) override { name = n ? n : ""; }
    bool IsLoaded() const override { return true; }
    CTexture* GetTexture() override { return texture.get(); }

    std::string name;
    int references = 0;
    std::unique_ptr<CTexture> texture;
};

class ColourCatalog final : public ITextureCatalog {
public:
    ITextureHandle* FindTexture(int type, const char* name) override {
        auto it = named.find(name ? name : "");
        if (it == named.end())
            return nullptr;
        types[it->first] = type;
        return it->second.get();
    }
    ITextureHandle* RegisterTexture(int) override {
        spare.push_back(std::make_unique<ColourTexture>());
        return spare.back().get();
    }
    int LoadTexture(ITextureHandle*) override { return 1; }

    std::map<std::string, std::unique_ptr<ColourTexture>> named;
    std::map<std::string, int> types;
    std::vector<std::unique_ptr<ColourTexture>> spare;
};

struct Rgb {
    int r, g, b;
};

inline Rgb RgbOf(std::uint32_t argb) {
    return Rgb{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
}

// Source over destination with the source's alpha byte, per channel.
inline Rgb Blend(Rgb source, Rgb destination, int alpha) {
    auto mix = [alpha](int s, int d) { return int(std::lround((s * alpha + d * (255 - alpha)) / 255.0)); };
    return Rgb{mix(source.r, destination.r), mix(source.g, destination.g), mix(source.b, destination.b)};
}

// Channel by channel product of two colours, as the texture stage makes it.
inline Rgb Modulate(Rgb a, Rgb b) {
    return Rgb{int(std::lround(a.r * b.r / 255.0)), int(std::lround(a.g * b.g / 255.0)),
               int(std::lround(a.b * b.b / 255.0))};
}

class EnvironmentDevice : public ::testing::Test {
protected:
    static constexpr std::uint32_t kBackground = 0x00203040u;

    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(testdevice::SharedWindow(), nullptr);
        SetGraphics3DSource(nullptr);
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 160;
        settings.videoHeight = 120;
        settings.videoColorDepth = 32;
        settings.drawingTarget = -1;
        device.Create(testdevice::SharedWindow(), settings);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        device.SetClearColor(kBackground);
        SetTextureCatalog(&catalog);
    }
    void TearDown() override {
        SetTextureCatalog(nullptr);
        catalog.named.clear();
        device.Destroy();
        SetFatalHandler(previous_);
    }

    // A named texture of one colour on the device.
    void AddTexture(const std::string& name, std::uint32_t argb) {
        auto handle = std::make_unique<ColourTexture>();
        handle->name = name;
        handle->texture = std::make_unique<CTexture>();
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        platform::SurfacePixelFormat format;
        ASSERT_TRUE(d3d->FindTextureFormat(kTextureCode8888, &format));
        handle->texture->SetPixelFormat(format);
        MmpHeader header;
        header.width = header.height = 8;
        header.levelCount = 1;
        ASSERT_EQ(handle->texture->CreateSurface(d3d, header), 1);
        platform::Surface* surface = handle->texture->GetSurface()->GetSurface();
        platform::PixelView view;
        ASSERT_EQ(surface->Lock(nullptr, 0, &view, nullptr), platform::kDisplayOk);
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
                view.Set(x, y, argb);
        ASSERT_EQ(surface->Unlock(), platform::kDisplayOk);
        catalog.named[name] = std::move(handle);
    }

    void Begin() { ASSERT_EQ(device.BeginScene(), 1); }
    void End() { ASSERT_EQ(device.EndScene(), 1); }

    Rgb Pixel(int x, int y) {
        platform::Surface* render = device.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y));
        render->Unlock();
        return RgbOf(argb);
    }

    // Where a world point lands on the screen through the object-to-screen stack.
    void ScreenOf(const Vector3& p, float& x, float& y) {
        const Matrix4& m = device.GetTransformLibrary()->TopMatrix(kStackObjectToScreen);
        const float sx = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3);
        const float sy = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3);
        const float w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
        x = sx / w;
        y = sy / w;
    }

    // Both stacks the draws read take the matrix on top of the view.
    void PushView(const Matrix4& m) {
        CDXTransformLibrary* library = device.GetTransformLibrary();
        ASSERT_TRUE(library->PushMatrix(m, kStackObjectToClip));
        ASSERT_TRUE(library->PushMatrix(m, kStackObjectToScreen));
    }
    void PopView() {
        CDXTransformLibrary* library = device.GetTransformLibrary();
        library->PopMatrix(kStackObjectToClip);
        library->PopMatrix(kStackObjectToScreen);
    }

    CD3DVisualizator device;
    ColourCatalog catalog;

private:
    FatalHandler previous_ = nullptr;
};

// Channels within one step of each other.
inline ::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 1) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.r << "," << got.g << "," << got.b << " want "
                                         << want.r << "," << want.g << "," << want.b;
}

} // namespace envdraw
