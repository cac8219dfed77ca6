// Interface figures drawn by the render device on the software OpenGL driver
// at two display sizes, read back from the render surface: the virtual
// screen's rectangles land on exactly their pixels, texture rectangles mirror
// the picture, and the figure's colour multiplies the texture.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/client_half_manager.h"
#include "models/figure_file.h"
#include "models/figure_client_half.h"
#include "models/figure_draw_host.h"
#include "models/interface_figure.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/dx_lock.h"
#include "render/texture.h"
#include "services/settings.h"
#include "writers/figure_writer.h"
#include "writers/menu_model_writer.h"

namespace {

using testdevice::SharedWindow;

struct Rgb {
    int r, g, b;
};

// The picture's quarters: red top left, green top right, blue bottom left,
// white bottom right (rows counted from the top of the picture).
std::uint32_t Quarter(int px, int py) {
    if (py < 128)
        return px < 128 ? 0xFFFF0000u : 0xFF00FF00u;
    return px < 128 ? 0xFF0000FFu : 0xFFFFFFFFu;
}

class InterfaceFigurePixelTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        ASSERT_NE(SharedWindow(), nullptr);
        SetGraphics3DSource(nullptr);
        width_ = GetParam();
        height_ = width_ * 3 / 4;
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = width_;
        settings.videoHeight = height_;
        settings.videoColorDepth = 32;
        settings.drawingTarget = -1;
        device_.Create(SharedWindow(), settings);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        device_.SetClearColor(0x00000000u);
        ASSERT_EQ(device_.ResetView(ViewRect{0, 0, width_, height_}), 1);
        InstallFigureDrawing();
        RegisterFigureClientHalf();

        CDXDirect3DDevice* d3d = device_.GetDirect3DDevice();
        platform::SurfacePixelFormat format;
        ASSERT_TRUE(d3d->FindTextureFormat(kTextureCode8888, &format));
        texture_.SetPixelFormat(format);
        MmpHeader header;
        header.width = header.height = 256;
        header.levelCount = 1;
        ASSERT_EQ(texture_.CreateSurface(d3d, header), 1);
        platform::Surface* surface = texture_.GetSurface()->GetSurface();
        platform::PixelView view;
        ASSERT_EQ(surface->Lock(nullptr, 0, &view, nullptr), platform::kDisplayOk);
        // Interface pictures are kept with their bottom row first: a
        // picture row py is the texture's v = 1 - py / 256.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                view.Set(x, y, platform::PackColour(view.format, Quarter(x, 255 - y)));
        ASSERT_EQ(surface->Unlock(), platform::kDisplayOk);

        figure_.Init();
        figure_.SetClientHalf(dynamic_cast<CFigureSpecific*>(halves_.RegisterInstant(69, -1)));
        figure_.texture = &texture_;
    }
    void TearDown() override {
        figure_.texture = nullptr;
        figure_.Done();
        RemoveFigureDrawing();
        device_.Destroy();
        SetFatalHandler(previous_);
    }

    // One frame with the figure drawn over black.
    void DrawFrame() {
        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        CDXDirect3DDevice* d3d = device_.GetDirect3DDevice();
        platform::Device3D* d = d3d->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 0);
        d->SetRenderState(platform::RenderState::AlphaBlend, 0);
        d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
        EXPECT_EQ(figure_.Draw(&device_), 1);
        ASSERT_EQ(device_.EndScene(), 1);
    }

    Rgb Pixel(int x, int y) {
        platform::Surface* render = device_.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y));
        render->Unlock();
        return Rgb{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    }
    // A virtual-screen point's pixel.
    Rgb VirtualPixel(int x, int y) { return Pixel(x * width_ / 800, y * width_ / 800); }

    static ::testing::AssertionResult Near(Rgb got, Rgb want) {
        if (std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got " << got.r << "," << got.g << "," << got.b << " want "
                                             << want.r << "," << want.g << "," << want.b;
    }

    FatalHandler previous_ = nullptr;
    int width_ = 800, height_ = 600;
    CD3DVisualizator device_;
    CClientSpecificManager halves_;
    CTexture texture_;
    CI3DFigure figure_;
};

TEST_P(InterfaceFigurePixelTest, QuadCoversExactlyItsRectangle) {
    // The bottom-right quarter of the picture is white.
    ASSERT_TRUE(figure_.BuildQuad(10.0f, 100.0f, 100, 100, 200, 200, 160, 160, 224, 224));
    DrawFrame();
    const int lo = 100 * width_ / 800, hi = 200 * width_ / 800;
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    struct Case {
        int x, y;
        Rgb want;
    };
    const Case cases[] = {
        {lo, lo, white},         {hi - 1, lo, white},        {lo, hi - 1, white},
        {hi - 1, hi - 1, white}, {(lo + hi) / 2, lo, white}, {lo - 1, lo, black},
        {lo, lo - 1, black},     {hi, hi - 1, black},        {hi - 1, hi, black},
        {hi, hi, black},         {lo - 1, lo - 1, black},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(Pixel(c.x, c.y), c.want)) << c.x << "," << c.y;
}

TEST_P(InterfaceFigurePixelTest, TextureRectanglesPlaceAndMirrorThePicture) {
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    struct Case {
        const char* name;
        float tx1, ty1, tx2, ty2;
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {"upright", 0, 0, 256, 256, red, green, blue, white},
        {"mirrored", 256, 0, 0, 256, green, red, white, blue},
        {"upside down", 0, 256, 256, 0, blue, white, red, green},
        {"turned", 256, 256, 0, 0, white, blue, green, red},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(figure_.BuildQuad(10.0f, 100.0f, 200, 100, 456, 356, c.tx1, c.ty1, c.tx2, c.ty2));
        DrawFrame();
        EXPECT_TRUE(Near(VirtualPixel(260, 160), c.topLeft)) << c.name;
        EXPECT_TRUE(Near(VirtualPixel(396, 160), c.topRight)) << c.name;
        EXPECT_TRUE(Near(VirtualPixel(260, 296), c.bottomLeft)) << c.name;
        EXPECT_TRUE(Near(VirtualPixel(396, 296), c.bottomRight)) << c.name;
    }
}

TEST_P(InterfaceFigurePixelTest, ColourMultipliesTheTextureAndSolidColourReplacesIt) {
    ASSERT_TRUE(figure_.BuildQuad(10.0f, 100.0f, 300, 300, 400, 400, 160, 160, 224, 224));
    figure_.colour[0] = 0.5f;
    DrawFrame();
    EXPECT_TRUE(Near(VirtualPixel(350, 350), Rgb{128, 255, 255}));
    // A hidden figure leaves the frame as it was cleared.
    figure_.visible = 0;
    DrawFrame();
    EXPECT_TRUE(Near(VirtualPixel(350, 350), Rgb{0, 0, 0}));
    figure_.visible = 1;
    figure_.colour[0] = 1.0f;
    figure_.argb = 0xFF336699u;
    figure_.SetFlags(figure_.GetFlags() | kI3DSolidColour);
    DrawFrame();
    EXPECT_TRUE(Near(VirtualPixel(350, 350), Rgb{0x33, 0x66, 0x99}));
}

// The interface's quad figure is one-sided. The interface's eye stands at
// the origin and looks along +z at its figures, so it sees a figure's -z
// side: that is the quad's front, and turned half round about y the quad
// shows its back, which the culling of the object pass drops. The effects'
// two-sided quad shows from both sides.
TEST_P(InterfaceFigurePixelTest, AOneSidedQuadShowsItsFrontOnly) {
    const figurewriter::Bytes oneSided = figurewriter::WriteInterfaceQuadFigure(1.0f);
    const figurewriter::Bytes twoSided = figurewriter::WriteFlatQuadFig(1.0f, 1.0f, 1.4142136f, true);
    struct Case {
        const char* name;
        const figurewriter::Bytes* image;
        bool turned;
        bool shown;
    };
    const Case cases[] = {
        {"one-sided, front", &oneSided, false, true},
        {"one-sided, back", &oneSided, true, false},
        {"two-sided, front", &twoSided, false, true},
        {"two-sided, back", &twoSided, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CI3DFigure quad;
        quad.Init();
        quad.SetClientHalf(dynamic_cast<CFigureSpecific*>(halves_.RegisterInstant(69, -1)));
        ImageCursor at(c.image->data(), c.image->size());
        ASSERT_TRUE(quad.LoadImage(at, 0.0f, 0.0f, 0.0f));
        // As the figure manager leaves an interface figure: never culled whole.
        quad.GetBoundsRecord().flags = 0;
        quad.SetLocalPosition(Vector3{0.0f, 0.0f, 5.0f});
        // Half a turn about y: w = cos 90 degrees, y = sin 90 degrees.
        quad.SetLocalOrientation(c.turned ? Quaternion{0.0f, 0.0f, 1.0f, 0.0f} : Quaternion{});
        quad.argb = 0xFF336699u;
        quad.SetFlags(quad.GetFlags() | kI3DSolidColour);

        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        CDXDirect3DDevice* d3d = device_.GetDirect3DDevice();
        platform::Device3D* d = d3d->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullClockwise);
        d->SetRenderState(platform::RenderState::ZEnable, 0);
        d->SetRenderState(platform::RenderState::AlphaBlend, 0);
        d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
        EXPECT_EQ(quad.Draw(&device_), 1);
        ASSERT_EQ(device_.EndScene(), 1);
        quad.Done();

        const Rgb colour{0x33, 0x66, 0x99}, black{0, 0, 0};
        // The middle of the screen and a point inside each corner of the quad.
        for (const auto& [x, y] : {std::pair{400, 300}, {340, 250}, {460, 250}, {340, 350}, {460, 350}})
            EXPECT_TRUE(Near(VirtualPixel(x, y), c.shown ? colour : black)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(DisplaySizes, InterfaceFigurePixelTest, ::testing::Values(800, 1024));

} // namespace
