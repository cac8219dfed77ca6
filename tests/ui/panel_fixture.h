// A manager with fonts over a back buffer in CPU memory (any pixel format) or
// an OpenGL framebuffer, for the panel, element and drawing tests.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "render/display_env.h"
#include "test_support.h"
#include "ui/interface3d.h"

namespace paneltest {

class QuietShell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
    std::string GetText(const std::string& key) override {
        auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
    void DrawOverlays() override { ++overlays; }
    void GetCursorPosition(int& x, int& y) override {
        x = cursorX;
        y = cursorY;
    }
    int cursorX = 0;
    int cursorY = 0;
    std::map<std::string, std::string> texts;
    int overlays = 0;
};

// One window for the whole run, kept to the end so that the GL driver's
// allocations stay reachable.
inline platform::DisplayWindow* SharedWindow() {
    static platform::DisplayWindow* window = [] {
        std::string error;
        return platform::DisplayWindow::Create("panel test", 64, 48, false, &error).release();
    }();
    return window;
}

class PanelTest : public ::testing::Test {
protected:
    // A display of w x h with a memory back buffer of that format (null:
    // an OpenGL framebuffer in the display's format).
    void Open(int w, int h, const platform::SurfacePixelFormat* format) {
        platform::DisplayResult r = 0;
        device_ = platform::DisplayDevice::Create(nullptr, &r);
        ASSERT_NE(device_, nullptr);
        platform::SurfaceDesc d;
        d.flags = platform::kDescCaps | platform::kDescWidth | platform::kDescHeight;
        d.width = w;
        d.height = h;
        if (format) {
            d.flags |= platform::kDescPixelFormat;
            d.pixelFormat = *format;
            d.caps = platform::kCapsOffscreenPlain | platform::kCapsSystemMemory;
        } else {
            ASSERT_NE(SharedWindow(), nullptr);
            ASSERT_EQ(device_->SetCooperation(SharedWindow(), false), platform::kDisplayOk);
            d.caps = platform::kCapsOffscreenPlain | platform::kCapsVideoMemory | platform::kCaps3DDevice;
        }
        ASSERT_EQ(device_->CreateSurface(d, &back_), platform::kDisplayOk);
        ui_.Create(shell_, w, h, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(w));
    }
    void TearDown() override {
        ui_.SetBackBuffer(nullptr);
        ui_.fonts.Destroy();
    }
    // The back buffer's colour at a display pixel, 0xRRGGBB.
    std::uint32_t BackPixel(int x, int y) {
        platform::PixelView v;
        EXPECT_EQ(back_->Lock(nullptr, platform::kLockReadOnly, &v, nullptr), platform::kDisplayOk);
        const std::uint32_t c = platform::UnpackColour(v.format, v.Get(x, y)) & 0xFFFFFF;
        back_->Unlock();
        return c;
    }
    void FillBack(std::uint32_t argb) { back_->Fill(nullptr, platform::PackColour(back_->Format(), argb)); }

    testsupport::TempDir dir_;
    QuietShell shell_;
    CInterface3D ui_;
    std::unique_ptr<platform::DisplayDevice> device_;
    std::shared_ptr<platform::Surface> back_;
};

} // namespace paneltest
