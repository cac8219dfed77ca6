// A lit, textured figure of the sample model drawn through the figure loader,
// the figure's client half and the 3D device layer on OpenGL, read back from
// the render surface.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/settings.h"
#include "foundation/client_half_manager.h"
#include "models/figure.h"
#include "models/figure_client_half.h"
#include "models/figure_draw_device.h"
#include "models/figure_loader.h"
#include "models/figure_mesh.h"
#include "render/device_fixture.h"
#include "render/dx_lock.h"
#include "render/geometry_processor.h"
#include "render/light.h"
#include "render/material.h"
#include "test_support.h"
#include "writers/figure_writer.h"

namespace {

using namespace testdevice;

class MeshOwner final : public CFigureOwner {
public:
    CFigureMesh* GetFigureMesh() override { return mesh; }
    CFigureMesh* mesh = nullptr;
};

class FigurePixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(SharedWindow(), nullptr);
        SetGraphics3DSource(nullptr);
        previousGeometry_ = SetFigureGeometryProcessor(&geometry_);
        device_ =
            std::make_unique<CDXDirect3DDevice>(SharedWindow(), nullptr, false, 160, 120, 32, 0, 1, 16, 0);
        device_->AddRef(); // the figure device layer counts it too
        library_ = new CDXTransformLibrary("", &geometry_);
        library_->AddRef();
        device_->SetTransformLibrary(library_);
        platform::Device3D* d = device_->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 1);
        d->SetRenderState(platform::RenderState::ZFunc, platform::rs::kCmpLessEqual);
        figurewriter::WriteSampleFigurePacks(dir_.path().string());
    }
    void TearDown() override {
        device_->SetTransformLibrary(nullptr);
        library_->Release();
        device_.reset();
        SetFigureGeometryProcessor(previousGeometry_);
        SetGraphics3DSource(nullptr);
        SetFatalHandler(previous_);
    }

    std::uint32_t Pixel(int x, int y) {
        platform::Surface* render = device_->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t rgb = platform::UnpackColour(view.format, view.Get(x, y)) & 0xFFFFFF;
        render->Unlock();
        return rgb;
    }

    FatalHandler previous_ = nullptr;
    CGeometryProcessor* previousGeometry_ = nullptr;
    CSoftwareGeometryProcessor geometry_;
    CDXTransformLibrary* library_ = nullptr;
    std::unique_ptr<CDXDirect3DDevice> device_;
    testsupport::TempDir dir_;
};

void ExpectChannels(std::uint32_t pixel, int r, int g, int b) {
    EXPECT_NEAR(int(pixel >> 16), r, 1) << std::hex << pixel;
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), g, 1) << std::hex << pixel;
    EXPECT_NEAR(int(pixel & 0xFF), b, 1) << std::hex << pixel;
}

TEST_F(FigurePixelTest, LitTexturedSampleFigure) {
    // The sample body is a square of half side 1 at z = 0 holding one
    // triangle: (-1, -1), (1, -1), (1, 1). Figure space maps to pixels as
    // x' = 80 + 40x, y' = 60 - 40y, depth 0.5; to clip space as half of that.
    Matrix4 screen, clip;
    screen(0, 0) = 40.0f;
    screen(0, 3) = 80.0f;
    screen(1, 1) = -40.0f;
    screen(1, 3) = 60.0f;
    screen(2, 2) = 0.0f;
    screen(2, 3) = 0.5f;
    clip(0, 0) = 0.5f;
    clip(1, 1) = 0.5f;
    clip(2, 2) = 0.0f;
    clip(2, 3) = 0.5f;
    library_->PushMatrix(screen, kStackObjectToScreen);
    library_->PushMatrix(clip, kStackObjectToClip);
    library_->PushMatrix(Matrix4{}, kStackObjectToWorld);

    CDirect3DFigureDevice layer(device_.get());
    CFigureLoader loader(&layer, dir_.path().string() + "/", &geometry_);
    CFigureMesh* mesh = loader.GetLinkedFigure("sample", 0, 0, 0, false);
    ASSERT_TRUE(mesh->HasPart("body"));
    MeshOwner owner;
    owner.mesh = mesh;

    // The figure itself, loaded from the same model set, for its bounds.
    CClientSpecificManager halves;
    RegisterFigureClientHalf();
    CCopiedFigure figure;
    figure.Init();
    figure.SetName("body");
    int size = 0;
    void* image = loader.GetModelSet("sample")->GetParts().OpenFile("body", &size);
    ASSERT_NE(image, nullptr);
    ImageCursor cursor(image, std::uint64_t(size));
    ASSERT_EQ(figure.LoadImage(cursor, 0, 0, 0), 1);
    figure.SetClientHalf(dynamic_cast<CFigureSpecific*>(halves.RegisterInstant(69, -1)));
    figure.SetFigureOwner(&owner);

    // Ambient light 1 over the material's ambient (1, 0.5, 0.25), plus a
    // light from straight above over its diffuse (0, 0.25, 0.5).
    geometry_.SetAmbient(1.0f, 1.0f, 1.0f);
    CMaterial material;
    material.Init();
    MaterialDescription& m = material.Description();
    m.ambient[0] = 1.0f;
    m.ambient[1] = 0.5f;
    m.ambient[2] = 0.25f;
    m.diffuse[0] = 0.0f;
    m.diffuse[1] = 0.25f;
    m.diffuse[2] = 0.5f;
    m.diffuse[3] = 1.0f;
    CLight sun;
    sun.SetDirectional(Vector3{1, 1, 1}, Vector3{0, 0, -1});
    CLight* lights[1] = {&sun};
    GetSettings().objectsLightingCoeff = 1.0f;

    auto texture = MakeTextureFor(*device_, 4, 1, 0);
    auto staging = MakeTextureFor(*device_, 4, 1, 0xFF8040C0u);
    ASSERT_EQ(device_->LoadTexture(texture.Get(), staging.Get()), platform::kDeviceOk);
    device_->SetSurface(0, texture.Get());
    device_->ApplyStageZeroBlock(kBlockModulateDiffuse);

    platform::Device3D* d = device_->GetDevice3D();
    {
        CDXLock lock;
        ASSERT_EQ(d->BeginScene(), platform::kDeviceOk);
    }
    device_->Clear(0x00102030u);
    ViewRect rect{};
    auto* half = GetFigureClientHalf(&figure);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->DrawFull(layer, LightList{lights, 1}, &material, 0xFF, &rect, nullptr, nullptr), 1);
    {
        CDXLock lock;
        ASSERT_EQ(d->EndScene(), platform::kDeviceOk);
    }
    EXPECT_TRUE(figure.GetFlags() & kFigureDrawn);
    EXPECT_TRUE(figure.GetFlags() & kFigureLit);
    // Lit colour (1, 0.75, 0.75) -> (255, 191, 191), times the texture (0x80, 0x40, 0xC0).
    ExpectChannels(Pixel(110, 90), 0x80, (0x40 * 191 + 127) / 255, (0xC0 * 191 + 127) / 255);
    ExpectChannels(Pixel(118, 30), 0x80, (0x40 * 191 + 127) / 255, (0xC0 * 191 + 127) / 255);
    // Above the triangle's long edge, and outside the square: the clear colour.
    EXPECT_EQ(Pixel(50, 30), 0x102030u);
    EXPECT_EQ(Pixel(140, 60), 0x102030u);
    // The part's screen rectangle covers the square's corners.
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 120);
    EXPECT_EQ(rect.bottom, 100);
    figure.SetFigureOwner(nullptr);
    figure.Done();
    RegisterClientHalfKind(69, nullptr);
}

} // namespace
