// The render device's figure draws reach the figures' client halves once
// figure drawing is installed.
#include <gtest/gtest.h>

#include <memory>

#include "services/settings.h"
#include "foundation/client_half_manager.h"
#include "models/figure_client_half.h"
#include "models/figure_draw_host.h"
#include "models/figure_manager.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/geometry_processor.h"
#include "render/test_render_device.h"
#include "test_support.h"
#include "writers/figure_writer.h"

namespace {

using namespace testdevice;

// Figure flags (the figure's own header cannot sit beside the render device's).
constexpr std::int32_t kLit = 0x10;
constexpr std::int32_t kDrawn = 0x40;

// Puts a render device, a transform library and a loaded sample figure together, so each test
// starts with a figure that has a client half and with an empty device log.
class FigureDrawHostTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 160;
        settings.videoHeight = 120;
        settings.videoColorDepth = 32;
        settings.videoZBufferDepth = 16;
        settings.drawingTarget = -1;
        device_ = std::make_unique<TestRenderDevice>();
        device_->Create(SharedWindow(), settings);
        library_ = new CDXTransformLibrary("", &geometry_);
        device_->UseLibrary(library_);
        library_->PushMatrix(Matrix4{}, kStackObjectToClip);
        library_->PushMatrix(Matrix4{}, kStackObjectToScreen);
        // Process-wide hook, which TearDown takes out again with RemoveFigureDrawing.
        InstallFigureDrawing();

        // The sample body from the sample packs, loaded by the figure manager
        // with its half from the client-half factory.
        figurewriter::WriteSampleFigurePacks(dir_.path().string());
        // GetSettings() is shared by the whole program, so the old path is kept for TearDown to
        // put back. The new one ends in a slash, which the directory's own path lacks.
        previousPath_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
        // Has to come before CreateFigure: a figure gets its half from the factory in place at
        // that moment, and the assertion on GetFigureClientHalf below depends on it.
        manager_.SetHalfFactory(&halfFactory_);
        ASSERT_EQ(manager_.Create(nullptr), 1);
        figure_ = manager_.CreateFigure("sample", "body", true);
        ASSERT_NE(figure_, nullptr);
        ASSERT_EQ(manager_.LoadFigure(figure_, manager_.LoadModelSet("sample"), 0, 0, 0), 1);
        ASSERT_NE(GetFigureClientHalf(figure_), nullptr);
        // Drops whatever setting up has logged, so that Draws() counts from zero in each test.
        Rec(*device_->GetDirect3DDevice()).ClearLog();
    }
    // Finishes the manager while the device still exists, then takes back what outlives the
    // fixture: the resources path, the installed drawing and the registered figure half kind. The
    // device goes before the base fixture is torn down.
    void TearDown() override {
        manager_.Done();
        GetSettings().resourcesPath = previousPath_;
        RemoveFigureDrawing();
        RegisterClientHalfKind(kHalfKindFigure, nullptr);
        device_.reset();
        DeviceFixture::TearDown();
    }
    // A running total since SetUp cleared the log, which is why a second draw is expected to give
    // 2 and not 1.
    std::size_t Draws() { return Rec(*device_->GetDirect3DDevice()).Lines("drawi").size(); }

    CSoftwareGeometryProcessor geometry_{GeometryPath::Scalar};
    CDXTransformLibrary* library_ = nullptr;
    std::unique_ptr<TestRenderDevice> device_;
    testsupport::TempDir dir_;
    std::string previousPath_;
    CClientSpecificManager halves_;
    CClientFigureHalfFactory halfFactory_{&halves_};
    CFigureManager manager_;
    CFigure* figure_ = nullptr;
};

// Goes through both ways of drawing a figure. Each must return 1 and add one logged draw, and the
// flags left on the figure show that its own code ran: kDrawn after the first, kLit after the full
// one.
TEST_F(FigureDrawHostTest, RenderDeviceDrawsThroughTheHalf) {
    ViewRect rect{};
    EXPECT_EQ(device_->DrawObject(figure_, 0, 0, 0, 0xFF, &rect), 1);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_TRUE(GetFigureFlags(figure_) & kDrawn);
    EXPECT_EQ(device_->DrawObjectFull(figure_, LightList{}, nullptr, 0xFF, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Draws(), 2u);
    EXPECT_TRUE(GetFigureFlags(figure_) & kLit);
}

// A result of 1 does not mean something was drawn: a hidden figure and a figure without a half
// both return it while the log stays empty. Hence the draw count is checked beside each result.
TEST_F(FigureDrawHostTest, HiddenFigureAndFigureWithoutHalf) {
    CBaseObject* object = GetFigureObject(figure_);
    object->SetFlags(object->GetFlags() | kFigureHidden);
    EXPECT_EQ(device_->DrawObject(figure_, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(device_->DrawObjectFull(figure_, LightList{}, nullptr, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Draws(), 0u);
    // Clears the flag again, so the draws that follow are not skipped for being hidden.
    object->SetFlags(object->GetFlags() & ~kFigureHidden);
    // A figure made where no half is given is never drawn.
    manager_.SetHalfFactory(nullptr);
    CFigure* bare = manager_.CreateFigure("sample", "arm", true);
    manager_.LoadFigure(bare, manager_.LoadModelSet("sample"), 0, 0, 0);
    EXPECT_EQ(device_->DrawObject(bare, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_FALSE(GetFigureFlags(bare) & kDrawn);
}

} // namespace
