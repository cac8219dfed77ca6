// The 3D device layer on the real OpenGL device and the display's surfaces:
// draws land in the render surface, which reads back through a lock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "services/settings.h"
#include "device_fixture.h"
#include "render/d3d_visualizator.h"
#include "render/dx_lock.h"

namespace {

using namespace testdevice;

// Opens a device with no recording source set, so the tests check pixels instead of logged calls.
// The device is built afresh for each test, while the window under it is shared by the whole run.
class DeviceOnOpenGLTest : public ::testing::Test {
protected:
    // The throwing handler goes in before the device is built, so a fatal error during
    // construction surfaces as an exception that fails the test. The source is cleared before
    // construction too, because the device gets its graphics object while it is being opened.
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(SharedWindow(), nullptr);
        SetGraphics3DSource(nullptr);
        device_ =
            std::make_unique<CDXDirect3DDevice>(SharedWindow(), nullptr, false, 160, 120, 32, 0, 1, 16, 0);
        platform::Device3D* d = device_->GetDevice3D();
        // With culling off, the winding of a rectangle's triangles does not matter. With
        // less-equal as the depth test, a smaller z is nearer and a draw at the stored depth still
        // passes; the depths used in the tests rely on this.
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 1);
        d->SetRenderState(platform::RenderState::ZFunc, platform::rs::kCmpLessEqual);
    }
    // The device is destroyed while the throwing handler is still installed, and the handler that
    // was there before comes back last.
    void TearDown() override {
        device_.reset();
        SetFatalHandler(previous_);
    }

    // Reads one pixel of the render surface as 0xRRGGBB. The surface's own format is unpacked
    // first and the alpha byte is masked off, so expected values are written without alpha. The
    // surface is unlocked again before returning, so draws and reads can alternate.
    std::uint32_t Pixel(int x, int y) {
        platform::Surface* render = device_->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFF;
        render->Unlock();
        return argb;
    }

    // Draws an axis-aligned rectangle in screen coordinates, with the texture stretched once
    // across it. Left and top edges are covered, right and bottom ones are not: 10..50 by 10..40
    // fills x 10 to 49 and y 10 to 39.
    void Rect(float x0, float y0, float x1, float y1, float z, std::uint32_t colour) {
        const TexturedVertex v[4] = {{x0, y0, z, 1, colour, 0xFF000000u, 0, 0},
                                     {x1, y0, z, 1, colour, 0xFF000000u, 1, 0},
                                     {x1, y1, z, 1, colour, 0xFF000000u, 1, 1},
                                     {x0, y1, z, 1, colour, 0xFF000000u, 0, 1}};
        // Two triangles share the diagonal from corner 0 to corner 2, so each rectangle counts as
        // one draw call and two triangles.
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        device_->DrawIndexedLocked(platform::PrimitiveType::TriangleList, kTexturedVertexFormat, v, 4, idx, 6,
                                   0);
        EXPECT_EQ(device_->GetLastResult(), platform::kDeviceOk);
    }

    FatalHandler previous_ = nullptr;
    std::unique_ptr<CDXDirect3DDevice> device_;
};

TEST_F(DeviceOnOpenGLTest, DrawsIntoTheRenderSurfaceWithItsZBuffer) {
    EXPECT_EQ(device_->GetDeviceGuid(), platform::kDeviceGuidHardware);
    EXPECT_EQ(device_->GetZBufferFormat().depthBits, 32); // the render surface's depth is offered
    platform::Device3D* d = device_->GetDevice3D();
    {
        // The lock is held just for the direct call on the device; the inner block releases it
        // before the clear and the draws.
        CDXLock lock;
        ASSERT_EQ(d->BeginScene(), platform::kDeviceOk);
    }
    device_->Clear(0x00102030u);
    // Stage 0 passes the diffuse colour straight through, so the pixels show the vertex colours
    // whatever texture state the device starts with.
    d->SetStageState(0, platform::StageState::ColourOp, platform::tso::kSelectArg1);
    d->SetStageState(0, platform::StageState::ColourArg1, platform::tso::kArgDiffuse);
    Rect(10, 10, 50, 40, 0.5f, 0xFFFF0000u);
    Rect(30, 20, 80, 60, 0.7f, 0xFF00FF00u); // behind the first where they overlap
    {
        CDXLock lock;
        ASSERT_EQ(d->EndScene(), platform::kDeviceOk);
    }
    // The rectangles overlap at x 30 to 49, y 20 to 39. There the green one at 0.7 fails against
    // the stored 0.5, so (49,39) stays red, while (50,39), one pixel to the right, is green.
    // (80,59) lies on the excluded right edge and keeps the clear colour.
    EXPECT_EQ(Pixel(0, 0), 0x102030u);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(49, 39), 0xFF0000u);
    EXPECT_EQ(Pixel(50, 39), 0x00FF00u);
    EXPECT_EQ(Pixel(79, 59), 0x00FF00u);
    EXPECT_EQ(Pixel(80, 59), 0x102030u);
    EXPECT_EQ(device_->drawCalls, 2u);
    EXPECT_EQ(device_->trianglesDrawn, 4u);
}

TEST_F(DeviceOnOpenGLTest, DepthClearedInRectanglesLetsDrawsThroughOnlyThere) {
    platform::Device3D* d = device_->GetDevice3D();
    d->SetStageState(0, platform::StageState::ColourOp, platform::tso::kSelectArg1);
    d->SetStageState(0, platform::StageState::ColourArg1, platform::tso::kArgDiffuse);
    device_->Clear(0x00102030u);
    // Nearest everywhere, farthest in two rectangles (one partly off the
    // target, clipped) and an empty one that clears nothing.
    device_->ClearDepth(0.0f);
    // Rectangles are left, top, right, bottom with the far edges excluded. On the 160x120 target
    // the second one is cut to x 150 to 159, y 100 to 119; the third has zero width.
    const platform::PixelRect rects[] = {{10, 10, 30, 20}, {150, 100, 200, 140}, {60, 60, 60, 80}};
    device_->ClearDepth(1.0f, rects, 3);
    // At depth 0.5 this full-size draw fails where the z-buffer holds 0.0 and passes where it was
    // cleared to 1.0, so red marks exactly the cleared areas.
    Rect(0, 0, 160, 120, 0.5f, 0xFFFF0000u);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(29, 19), 0xFF0000u);
    EXPECT_EQ(Pixel(30, 19), 0x102030u);
    EXPECT_EQ(Pixel(29, 20), 0x102030u);
    EXPECT_EQ(Pixel(9, 10), 0x102030u);
    EXPECT_EQ(Pixel(159, 119), 0xFF0000u);
    EXPECT_EQ(Pixel(149, 119), 0x102030u);
    EXPECT_EQ(Pixel(60, 70), 0x102030u);
    // The colour was left alone by the depth clears; the whole z-buffer back
    // at the farthest lets the next draw through everywhere.
    device_->ClearDepth(1.0f);
    Rect(0, 0, 160, 120, 0.5f, 0xFF00FF00u);
    EXPECT_EQ(Pixel(60, 70), 0x00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
}

TEST_F(DeviceOnOpenGLTest, LoadedTextureSurfaceIsSampled) {
    // The texture starts as zeros and the staging surface holds the colour, so a sampled 0x8040C0
    // shows that the load carried the pixels over.
    auto texture = MakeTextureFor(*device_, 4, 1, 0);
    auto staging = MakeTextureFor(*device_, 4, 1, 0xFF8040C0u);
    ASSERT_EQ(device_->LoadTexture(texture.Get(), staging.Get()), platform::kDeviceOk);
    device_->SetSurface(0, texture.Get());
    device_->ApplyStageZeroBlock(kBlockModulateDiffuse);
    device_->Clear(0);
    // Shifting the rectangle by half a pixel lines the 4x4 texture up with pixels 0 to 3. At x = 2
    // the coordinate is (2 + 0.5) / 4 = 0.625, the centre of texel 2, so no neighbour is blended
    // in.
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 2), 0x8040C0u);
    // The stage-0 block multiplies by the diffuse colour.
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.4f, 0xFF808080u);
    const std::uint32_t p = Pixel(1, 1);
    // Red is 0x80 * 0x80 = 16384, which gives 64 after the rounded division by 255; blue is 0xC0 *
    // 0x80 = 24576, which gives 96. A difference of one is allowed for the rasteriser's own
    // rounding.
    EXPECT_NEAR(static_cast<int>(p >> 16), (0x80 * 0x80 + 127) / 255, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), (0xC0 * 0x80 + 127) / 255, 1);
}

TEST_F(DeviceOnOpenGLTest, TexturePaintedAfterItsUploadIsSampledAnew) {
    auto texture = MakeTextureFor(*device_, 4, 1, 0);
    auto staging = MakeTextureFor(*device_, 4, 1, 0xFF8040C0u);
    ASSERT_EQ(device_->LoadTexture(texture.Get(), staging.Get()), platform::kDeviceOk);
    device_->ApplyStageZeroBlock(kBlockModulateDiffuse);
    device_->SetSurface(0, texture.Get());
    device_->Clear(0);
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 2), 0x8040C0u);

    // Painted through a lock while it stays bound, then through a fill: each
    // change reaches the next draw.
    platform::Surface* surface = texture->GetSurface();
    platform::PixelView view;
    ASSERT_EQ(surface->Lock(nullptr, 0, &view, nullptr), platform::kDisplayOk);
    // Just this texel changes, so the next draw must show the new colour at (2,2) and the loaded
    // one at (1,1).
    view.Set(2, 2, 0xFF10E020u);
    ASSERT_EQ(surface->Unlock(), platform::kDisplayOk);
    device_->SetSurface(0, texture.Get());
    // Each draw in this test is nearer than the one before (0.5, 0.4, 0.3), so the depth test
    // cannot hide a new result behind an old one.
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.4f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 2), 0x10E020u);
    EXPECT_EQ(Pixel(1, 1), 0x8040C0u);

    ASSERT_EQ(surface->Fill(nullptr, 0xFF2040FFu), platform::kDisplayOk);
    device_->SetSurface(0, texture.Get());
    Rect(-0.5f, -0.5f, 3.5f, 3.5f, 0.3f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(1, 1), 0x2040FFu);

    // A read-only lock changes nothing and uploads nothing new.
    const std::uint64_t version = surface->ContentVersion();
    ASSERT_EQ(surface->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
    ASSERT_EQ(surface->Unlock(), platform::kDisplayOk);
    EXPECT_EQ(surface->ContentVersion(), version);
}

// Goes through the higher-level device class, which creates its own 3D device, so the handler and
// the source are set here by hand instead of by the fixture.
TEST(RenderDeviceOnOpenGL, CreatedDeviceDrawsScreenRectanglesByThePixelRules) {
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    ASSERT_NE(SharedWindow(), nullptr);
    SetGraphics3DSource(nullptr);
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = 160;
    settings.videoHeight = 120;
    settings.videoColorDepth = 32;
    settings.drawingTarget = -1;
    {
        CD3DVisualizator device;
        device.Create(SharedWindow(), settings);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        // The background is white because the drawn rectangles come out black; an untouched pixel
        // therefore reads 0xFFFFFF.
        device.SetClearColor(0x00FFFFFFu);
        ASSERT_EQ(device.BeginScene(), 1);
        EXPECT_EQ(device.DrawRect(10, 20, 30, 25, -1, false), 1);
        // With the diffuse alpha in play, alpha 100 fails the game's alpha test
        // (greater than 200) and nothing is drawn; -1 (255) passes.
        device.GetDirect3DDevice()->ApplyStageZeroBlock(kBlockModulateDiffuse);
        // The return value reports that the draw was issued, not that pixels appeared: it is 1
        // here too, although the alpha test drops the whole rectangle and (50,22) stays white.
        EXPECT_EQ(device.DrawRect(40, 20, 60, 25, 100, false), 1);
        EXPECT_EQ(device.DrawRect(70, 20, 80, 25, -1, false), 1);
        ASSERT_EQ(device.EndScene(), 1);
        platform::Surface* render = device.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        ASSERT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        auto at = [&](int x, int y) {
            return platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFF;
        };
        EXPECT_EQ(at(10, 20), 0x000000u);
        EXPECT_EQ(at(29, 24), 0x000000u);
        EXPECT_EQ(at(30, 24), 0xFFFFFFu); // right edge excluded
        EXPECT_EQ(at(29, 25), 0xFFFFFFu); // bottom edge excluded
        EXPECT_EQ(at(9, 20), 0xFFFFFFu);
        EXPECT_EQ(at(10, 19), 0xFFFFFFu);
        EXPECT_EQ(at(50, 22), 0xFFFFFFu);
        EXPECT_EQ(at(75, 22), 0x000000u);
        render->Unlock();
        device.Destroy();
    }
    SetFatalHandler(previous);
}

} // namespace
