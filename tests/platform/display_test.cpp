/*
 * Draws into framebuffer and memory surfaces and reads the pixels back through locks, to check
 * fills, blits, orientation and surface creation. The fixture opens a window and a device for each
 * test, and the tests make their surfaces through one helper. Colours are packed into the target's
 * own format before writing and unpacked after reading, with the top byte masked off, so that the
 * expected values can be written as plain RGB.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/display.h"
#include "render/display_env.h"

namespace {

using namespace platform;

// Registered during static initialisation, before the tests run. The framework owns the object and
// deletes it, so the pointer is never used.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

class FramebufferTest : public ::testing::Test {
protected:
    // The window comes first because the device is tied to it by SetCooperation. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        std::string error;
        window_ = DisplayWindow::Create("test", 64, 48, false, &error);
        ASSERT_NE(window_, nullptr) << error;
        DisplayResult r = 0;
        device_ = DisplayDevice::Create(nullptr, &r);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->SetCooperation(window_.get(), false), kDisplayOk);
    }
    std::shared_ptr<Surface> Make(std::uint32_t caps, int w, int h,
                                  const SurfacePixelFormat* format = nullptr) {
        // The pixel format flag is set only when a format is passed; otherwise the caller asks the
        // finished surface for its format.
        SurfaceDesc d;
        d.flags = kDescCaps | kDescWidth | kDescHeight | (format ? kDescPixelFormat : 0);
        d.width = w;
        d.height = h;
        d.caps = caps;
        if (format)
            d.pixelFormat = *format;
        std::shared_ptr<Surface> s;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one. On failure the caller may get a null pointer.
        EXPECT_EQ(device_->CreateSurface(d, &s), kDisplayOk);
        return s;
    }
    std::unique_ptr<DisplayWindow> window_;
    // Declared after the window, so it is destroyed before the window it was tied to.
    std::unique_ptr<DisplayDevice> device_;
};

TEST_F(FramebufferTest, FillLockAndWriteBackKeepTopRowFirst) {
    auto target = Make(kCapsOffscreenPlain | kCapsVideoMemory | kCaps3DDevice, 8, 6);
    ASSERT_EQ(target->GetKind(), Surface::Kind::Framebuffer);
    const SurfacePixelFormat f = target->Format();
    ASSERT_EQ(target->Fill(nullptr, PackColour(f, 0xFF102030)), kDisplayOk);
    // Left, top, right, bottom, with right and bottom excluded: this covers rows 0 and 1 only.
    PixelRect top{0, 0, 8, 2};
    ASSERT_EQ(target->Fill(&top, PackColour(f, 0xFFFF0000)), kDisplayOk);
    PixelView v;
    ASSERT_EQ(target->Lock(nullptr, kLockWait, &v, nullptr), kDisplayOk);
    EXPECT_EQ(UnpackColour(f, v.Get(3, 0)) & 0xFFFFFF, 0xFF0000u);
    // Row 5 is the last of the six rows. If the rows came back upside down, the red band would
    // show here.
    EXPECT_EQ(UnpackColour(f, v.Get(3, 5)) & 0xFFFFFF, 0x102030u);
    v.Set(7, 5, PackColour(f, 0xFF00FF00)); // written through the lock
    ASSERT_EQ(target->Unlock(), kDisplayOk);
    PixelView again;
    PixelRect corner{6, 4, 8, 6};
    ASSERT_EQ(target->Lock(&corner, kLockReadOnly, &again, nullptr), kDisplayOk);
    EXPECT_EQ(again.width, 2);
    // Coordinates in a partial lock count from its corner: (1, 1) in the view is (7, 5) on the
    // surface, the pixel written through the first lock.
    EXPECT_EQ(UnpackColour(f, again.Get(1, 1)) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(UnpackColour(f, again.Get(0, 0)) & 0xFFFFFF, 0x102030u);
    // A surface takes one lock at a time; the second is refused as busy until Unlock.
    EXPECT_EQ(target->Lock(nullptr, 0, &again, nullptr), kDisplaySurfaceBusy);
    ASSERT_EQ(target->Unlock(), kDisplayOk);
}

TEST_F(FramebufferTest, KeyedBlitFromMemoryOntoTheFramebuffer) {
    auto target = Make(kCapsOffscreenPlain | kCapsVideoMemory | kCaps3DDevice, 8, 8);
    const SurfacePixelFormat f = target->Format();
    // The sprite takes the target's format, so the packed colours and the key mean the same on
    // both surfaces.
    auto sprite = Make(kCapsOffscreenPlain | kCapsSystemMemory, 2, 2, &f);
    ASSERT_EQ(sprite->GetKind(), Surface::Kind::Memory);
    target->Fill(nullptr, PackColour(f, 0xFF000000));
    const std::uint32_t key = PackColour(f, 0xFFFF00FF);
    sprite->Fill(nullptr, PackColour(f, 0xFFFFFFFF));
    PixelRect one{1, 1, 2, 2};
    sprite->Fill(&one, key);
    sprite->SetSourceColourKey(true, key);
    ASSERT_EQ(target->BlitFast(3, 4, *sprite, nullptr, true), kDisplayOk);
    PixelView v;
    ASSERT_EQ(target->Lock(nullptr, kLockReadOnly, &v, nullptr), kDisplayOk);
    EXPECT_EQ(UnpackColour(f, v.Get(3, 4)) & 0xFFFFFF, 0xFFFFFFu);
    // The sprite starts at (3, 4), so its keyed pixel (1, 1) falls on (4, 5), where the black
    // background must stay.
    EXPECT_EQ(UnpackColour(f, v.Get(4, 5)) & 0xFFFFFF, 0x000000u); // keyed out
    EXPECT_EQ(UnpackColour(f, v.Get(2, 4)) & 0xFFFFFF, 0x000000u);
    target->Unlock();
}

TEST_F(FramebufferTest, UnkeyedBlitKeepsOrientation) {
    auto target = Make(kCapsOffscreenPlain | kCapsVideoMemory | kCaps3DDevice, 8, 8);
    const SurfacePixelFormat f = target->Format();
    auto sprite = Make(kCapsOffscreenPlain | kCapsSystemMemory, 3, 2, &f);
    target->Fill(nullptr, PackColour(f, 0xFF000000));
    PixelView s;
    ASSERT_EQ(sprite->Lock(nullptr, 0, &s, nullptr), kDisplayOk);
    // The red values run 0x20, 0x40, 0x60 in the top row and 0x80, 0xA0, 0xC0 in the bottom row.
    // All six differ, so a flip in either direction is seen.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            s.Set(x, y,
                  PackColour(f, 0xFF000000u | static_cast<std::uint32_t>((y * 3 + x + 1) * 0x20) << 16));
    sprite->Unlock();
    // Leaves out column 0, so the first pixel copied is the 0x40 one and the one below it is 0xA0.
    PixelRect part{1, 0, 3, 2};
    ASSERT_EQ(target->BlitFast(5, 6, *sprite, &part, false), kDisplayOk);
    PixelView v;
    ASSERT_EQ(target->Lock(nullptr, kLockReadOnly, &v, nullptr), kDisplayOk);
    EXPECT_EQ(UnpackColour(f, v.Get(5, 6)) & 0xFFFFFF, 0x400000u);
    EXPECT_EQ(UnpackColour(f, v.Get(6, 6)) & 0xFFFFFF, 0x600000u);
    EXPECT_EQ(UnpackColour(f, v.Get(5, 7)) & 0xFFFFFF, 0xA00000u);
    EXPECT_EQ(UnpackColour(f, v.Get(4, 6)) & 0xFFFFFF, 0x000000u);
    target->Unlock();
    // Stretched onto the framebuffer through the pixel path.
    PixelRect big{0, 0, 6, 4};
    ASSERT_EQ(target->Blit(&big, *sprite, nullptr, false), kDisplayOk);
    ASSERT_EQ(target->Lock(nullptr, kLockReadOnly, &v, nullptr), kDisplayOk);
    // The 3x2 sprite is doubled to 6x4, so target pixel (5, 3) comes from sprite pixel (2, 1),
    // which holds 0xC0.
    EXPECT_EQ(UnpackColour(f, v.Get(5, 3)) & 0xFFFFFF, 0xC00000u);
    target->Unlock();
}

TEST_F(FramebufferTest, SixteenBitModeAndMipChains) {
    ASSERT_EQ(device_->SetDisplayMode(64, 48, 16, 0), kDisplayOk);
    EXPECT_EQ(device_->DisplayFormat(), Format565());
    EXPECT_EQ(device_->SetDisplayMode(64, 48, 24, 0), kDisplayInvalidMode);
    SurfaceDesc d;
    d.flags = kDescCaps | kDescWidth | kDescHeight | kDescMipMapCount;
    d.width = 8;
    d.height = 4;
    // The three levels measure 8x4, 4x2 and 2x1. Each level hands out the next one as its
    // attachment, and the last has none.
    d.mipMapCount = 3;
    d.caps = kCapsTexture | kCapsMipMap | kCapsComplex | kCapsSystemMemory;
    std::shared_ptr<Surface> head;
    ASSERT_EQ(device_->CreateSurface(d, &head), kDisplayOk);
    auto level1 = head->Attached(kCapsTexture | kCapsMipMap);
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ(level1->Width(), 4);
    auto level2 = level1->Attached(kCapsTexture | kCapsMipMap);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->Height(), 1);
    EXPECT_EQ(level2->Attached(kCapsTexture | kCapsMipMap), nullptr);
    // No YUV or overlay surfaces on this display.
    SurfaceDesc yuv;
    yuv.flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
    yuv.width = yuv.height = 100;
    yuv.caps = kCapsVideoMemory;
    yuv.pixelFormat.flags = kPixelFourCC;
    yuv.pixelFormat.fourCC = 0x32595559; // "YUY2"
    std::shared_ptr<Surface> none;
    // Only the refusal is checked, not its code, and the output pointer must stay null.
    EXPECT_NE(device_->CreateSurface(yuv, &none), kDisplayOk);
    EXPECT_EQ(none, nullptr);
}

} // namespace
