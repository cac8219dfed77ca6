// The render device against a recording 3D device and a geometry processor
// that gives set answers: creation and its state table, frame statistics,
// scenes, gamma, driver choice, and the drawing primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "services/debug_info.h"
#include "services/settings.h"
#include "device_fixture.h"
#include "fake_geometry.h"
#include "render/d3d_visualizator.h"
#include "render/light.h"
#include "test_render_device.h"

namespace {

using namespace testdevice;
using platform::RenderState;
using platform::StageState;
namespace tso = platform::tso;
namespace rs = platform::rs;

// The device reads its clock through the plain function FakeNow, so the time sits in a global that
// a test sets by hand. Nothing here advances it, so the time between two frames is exactly the
// difference between the values assigned.
std::uint32_t g_now = 0;
std::uint32_t FakeNow() {
    return g_now;
}

// SetUp only fills in settings_. The device appears when a test calls Create or Ready, so a test
// that wants other settings must change them before that call. To apply a later change, the tests
// drop device_ and create it again.
class RenderDeviceTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        settings_.fullScreen = 0;
        settings_.videoWidth = 160;
        settings_.videoHeight = 120;
        settings_.videoColorDepth = 32;
        settings_.videoZBufferDepth = 16;
        settings_.drawingTarget = -1;
        settings_.filtering = 1;
        settings_.mipmapping = 0;
        // The first frame is measured from this value: a frame at 1040 lasts 40 ms, and one at
        // 1025 lasts 25 ms.
        g_now = 1000;
    }
    void TearDown() override {
        // The device goes before the base fixture is torn down, the reverse of SetUp. Left to the
        // destructor of device_, it would outlive whatever DeviceFixture::TearDown takes away.
        device_.reset();
        DeviceFixture::TearDown();
    }

    void Create() {
        device_ = std::make_unique<TestRenderDevice>();
        // The clock is replaced before Create, so the start time of the first frame also comes
        // from g_now and not from the real clock.
        device_->SetTimeSource(FakeNow);
        device_->Create(SharedWindow(), settings_);
    }
    // Created, with the fake geometry and a started scene, log cleared.
    void Ready() {
        Create();
        library_ = new CDXTransformLibrary("", &geometry_);
        device_->UseLibrary(library_);
        // Without kDeviceActive, BeginScene returns 0 and does nothing. Ready only sets the flag;
        // a test that needs a scene calls BeginScene itself.
        device_->SetFlags(device_->GetFlags() | kDeviceActive);
        // The calls made during creation are dropped here, so a test can compare the whole log
        // with just the calls it caused.
        R().ClearLog();
    }
    // Both shortcuts dereference the current device. They work only between Create and Destroy,
    // and after a second Create they name the new device, so a reference from before must not be
    // kept.
    RecordingDevice& R() { return Rec(*device_->GetDirect3DDevice()); }
    CDXDirect3DDevice& D() { return *device_->GetDirect3DDevice(); }

    CSettings settings_;
    FakeGeometry geometry_;
    CDXTransformLibrary* library_ = nullptr;
    std::unique_ptr<TestRenderDevice> device_;
};

// ---- creation ----

TEST_F(RenderDeviceTest, CreateSetsTheStateTableInOrder) {
    settings_.specular = 1;
    settings_.dithering = 0;
    settings_.antialiasing = 1;
    Create();
    EXPECT_TRUE(device_->GetFlags() & kDeviceCreated);
    std::vector<std::string> states;
    // The log mixes several kinds of call. Only lines that start with "rs " are kept, and their
    // order is preserved.
    for (const auto& line : R().log)
        if (line.rfind("rs ", 0) == 0)
            states.push_back(line);
    // Vectors compare element by element, so a state that is added, left out or moved fails the
    // test. Each entry is the state number and its value in decimal; StateCalls shows 34 to be the
    // fog colour and 19 and 20 the two blend factors.
    const std::vector<std::string> expected = {
        "rs 7=1",   "rs 14=1", "rs 8=3",   "rs 9=2",   "rs 27=1",  "rs 15=1", "rs 25=5", "rs 24=200",
        "rs 19=2",  "rs 20=1", "rs 22=2",  "rs 29=1",  "rs 26=0",  "rs 4=1",  "rs 2=2",  "rs 28=1",
        "rs 140=3", "rs 34=0", "rs 138=0", "rs 136=0", "rs 137=0", "rs 139=0"};
    EXPECT_EQ(states, expected);
    // Filtering 1: linear on every stage the device runs at once; mipmapping off.
    EXPECT_EQ(R().Stage(0, StageState::MagFilter), tso::kFilterLinear);
    EXPECT_EQ(R().Stage(1, StageState::MinFilter), tso::kFilterLinear);
    EXPECT_EQ(R().Stage(2, StageState::MinFilter), 0u); // beyond two simultaneous textures
    EXPECT_EQ(R().Stage(0, StageState::MipFilter), tso::kMipNone);
    // Default light and ambient.
    ASSERT_NE(device_->GetLight(), nullptr);
    EXPECT_EQ(device_->GetAmbientColor(), 0xFF323232u);
    EXPECT_EQ(D().ambientColour, 0xFF323232u);
    // The stacks: projection, flip and viewport once; screen transforms three deep, clip two.
    CDXTransformLibrary* lib = device_->GetTransformLibrary();
    EXPECT_EQ(lib->GetDepth(kStackProjection), 1);
    EXPECT_EQ(lib->GetDepth(kStackFlip), 1);
    EXPECT_EQ(lib->GetDepth(kStackViewport), 1);
    EXPECT_EQ(lib->GetDepth(kStackObjectToScreen), 3);
    EXPECT_EQ(lib->GetDepth(kStackViewportProjection), 3);
    EXPECT_EQ(lib->GetDepth(kStackObjectToClip), 2);
    EXPECT_EQ(lib->GetDepth(kStackViewToClip), 2);
    // Flip x projection: y is negated.
    const Matrix4& clip = lib->TopMatrix(kStackObjectToClip);
    const Matrix4& proj = lib->TopMatrix(kStackProjection);
    EXPECT_FLOAT_EQ(clip(1, 1), -proj(1, 1));
    // Aspect 4/3 in the projection.
    EXPECT_FLOAT_EQ(proj(1, 1) / proj(0, 0), 1.3333334f);
    ASSERT_NE(device_->GetEffectRegistry(), nullptr);
    // Destroy clears the created flag and lets go of the 3D device and the effect registry, so R()
    // and D() must not be used after this line.
    device_->Destroy();
    EXPECT_FALSE(device_->GetFlags() & kDeviceCreated);
    EXPECT_EQ(device_->GetDirect3DDevice(), nullptr);
    EXPECT_EQ(device_->GetEffectRegistry(), nullptr);
}

TEST_F(RenderDeviceTest, FilteringAndMipmappingSettings) {
    settings_.filtering = 0;
    settings_.mipmapping = 1;
    Create();
    EXPECT_EQ(R().Stage(0, StageState::MagFilter), tso::kFilterPoint);
    EXPECT_EQ(R().Stage(1, StageState::MipFilter), tso::kMipPoint);
    // The filter settings take effect during creation, so a new device is needed to see the
    // changed value.
    device_.reset();
    // 0 gives point and 1 gives linear filtering, while 3 matches neither and sends nothing.
    // Mipmapping is still 1 from above, yet its state is left out as well.
    settings_.filtering = 3;
    Create();
    EXPECT_EQ(R().Lines("ss 0.16").size(), 0u); // no filter state at all
    EXPECT_EQ(R().Lines("ss 0.18").size(), 0u);
}

TEST_F(RenderDeviceTest, OnlyDrawingTargetZeroAllowsSeveralStagesPerPass) {
    settings_.drawingTarget = 0;
    Create();
    // Two stages in the first pass fit the two textures the device can apply at once. With target
    // -1 the same default effect is held to one stage, so the limit follows the setting.
    EXPECT_EQ(device_->GetEffectRegistry()->GetDefault(1)->GetFirstPassStages(), 2);
    device_.reset();
    settings_.drawingTarget = -1;
    Create();
    EXPECT_EQ(device_->GetEffectRegistry()->GetDefault(1)->GetFirstPassStages(), 1);
}

// Only the second of the two records reports 3D support. A search by ability and a choice by index
// therefore end on different drivers, which the test tells apart by the GUID.
class TwoDrivers final : public IDisplayDriverSource {
public:
    std::vector<CDXDriverRecord> Enumerate() override {
        CDXDriverRecord first;
        first.primary = true;
        first.name = "first";
        CDXDriverRecord second;
        second.primary = false;
        // The second record borrows the GUID of a driver the platform really lists; at(0) throws
        // if it lists none. The first record sets no GUID, so a null GetDriverGuid identifies it.
        second.guid = platform::EnumerateDisplayDrivers().at(0).guid;
        second.name = "second";
        return {first, second};
    }
    DisplayResult QueryCaps(const CDXDriverRecord& driver, platform::DisplayCaps* caps,
                            bool* failed) override {
        *failed = false;
        *caps = platform::DisplayCaps{};
        caps->has3D = driver.name == "second";
        return 0;
    }
};

TEST_F(RenderDeviceTest, DrawingTargetChoosesTheDriver) {
    TwoDrivers drivers;
    SetDisplayDriverSource(&drivers);
    // The search passes over record 0, whose caps lack 3D, and takes record 1. The non-null GUID
    // shows this.
    settings_.drawingTarget = -1; // the first with 3D: the second record
    Create();
    EXPECT_NE(D().GetDriverGuid(), nullptr);
    device_.reset();
    // An index from 0 up picks the record directly. Record 0 is used here although its caps say it
    // has no 3D.
    settings_.drawingTarget = 0; // the first record of the list
    Create();
    EXPECT_EQ(D().GetDriverGuid(), nullptr);
    device_.reset();
    settings_.drawingTarget = 2; // past the end
    // The list has indices 0 and 1, so 2 names no record and creation stops with a fatal error,
    // whose text FatalText returns.
    EXPECT_EQ(FatalText([&] { Create(); }), "Can't find driver by index.\n");
    // drivers lives on this test's stack, so the global source must be unset before the function
    // returns, or later tests would use a dangling pointer.
    SetDisplayDriverSource(nullptr);
}

// ---- frames ----

TEST_F(RenderDeviceTest, InactiveDeviceDoesNotBeginAScene) {
    // Create is used instead of Ready because Ready would set kDeviceActive.
    Create();
    R().ClearLog();
    // A marker value: if BeginScene went on to reset the counters, the 7 would be lost.
    D().drawCalls = 7;
    g_now = 1500;
    EXPECT_EQ(device_->BeginScene(), 0);
    EXPECT_TRUE(R().log.empty());
    EXPECT_EQ(device_->GetTotalFrames(), 0u);
    EXPECT_EQ(D().drawCalls, 7u);
}

TEST_F(RenderDeviceTest, FrameStatistics) {
    Create();
    device_->SetFlags(device_->GetFlags() | kDeviceActive);
    // The minimum starts at a huge value, so the first real frame time is sure to replace it.
    EXPECT_EQ(device_->GetMinFrameTime(), 0x80000000u);
    // The clock stands still between begin and end, so a frame's time is the distance from the
    // previous frame and not the time spent inside the scene.
    auto frame = [&](std::uint32_t at) {
        g_now = at;
        device_->BeginScene();
        device_->EndScene();
    };
    frame(1040); // 40
    EXPECT_EQ(device_->GetFrameTime(), 40u);
    EXPECT_EQ(device_->GetMinFrameTime(), 40u);
    EXPECT_EQ(device_->GetMaxFrameTime(), 40u);
    frame(1040); // 0: the minimum keeps 40
    EXPECT_EQ(device_->GetMinFrameTime(), 40u);
    frame(2240); // 1200: not a maximum, but counted
    EXPECT_EQ(device_->GetMaxFrameTime(), 40u);
    // 40 + 0 + 1200 = 1240. The zero frame and the 1200 ms frame are kept out of the minimum and
    // maximum, but both count towards the totals.
    EXPECT_EQ(device_->GetTotalTime(), 1240u);
    EXPECT_EQ(device_->GetTotalFrames(), 3u);
    // The window reached 1000 ms over three frames.
    EXPECT_EQ(device_->GetAverageFrameTime(), 1240u / 3u);
    EXPECT_EQ(device_->GetWindowTime(), 0u);
    frame(2260);
    EXPECT_EQ(device_->GetMinFrameTime(), 20u);
    EXPECT_EQ(device_->GetWindowFrames(), 1u);
    // The millisecond clock wraps.
    g_now = 0xFFFFFFF0u;
    device_->BeginScene();
    device_->EndScene();
    // The subtraction is unsigned and works modulo 2^32: 0x10 - 0xFFFFFFF0 = 0x20. A signed or
    // wider difference would give a wrong time at the wrap.
    frame(0x10);
    EXPECT_EQ(device_->GetFrameTime(), 0x20u);
}

TEST_F(RenderDeviceTest, SceneClearsResetsCountersAndPostsStatistics) {
    Ready();
    device_->SetClearColor(0x00402010u);
    // A leftover count that BeginScene has to set to zero; otherwise the statistics would add up
    // over several frames.
    D().verticesDrawn = 99;
    // 25 ms after the start at 1000, which gives the 40 frames per second posted below: 1000 / 25.
    g_now = 1025;
    EXPECT_EQ(device_->BeginScene(), 1);
    // The clear comes before the scene begins, and the log holds nothing else, so BeginScene sets
    // no states of its own here.
    EXPECT_EQ(R().log, (std::vector<std::string>{"clear 3 0x00402010 1 0", "begin scene"}));
    EXPECT_EQ(D().verticesDrawn, 0u);
    TexturedVertex v[3] = {};
    // Triangles are counted as a third of the indices, rounded down: 4 / 3 = 1.
    std::uint16_t idx[4] = {0, 1, 2, 0};
    device_->DrawTransformed(v, 3, idx, 4);
    EXPECT_EQ(device_->EndScene(), 1);
    const auto& rows = GetDebugInfo().GetEntries();
    EXPECT_EQ(rows.at("FPS"), "40");
    EXPECT_EQ(rows.at("num verts"), "3");
    EXPECT_EQ(rows.at("num trias"), "1");
}

TEST_F(RenderDeviceTest, EndSceneIgnoresOnlySceneEndFailed) {
    Ready();
    device_->BeginScene();
    R().endSceneResult = platform::kDeviceSceneEndFailed;
    EXPECT_EQ(device_->EndScene(), 1);
    R().endSceneResult = platform::kDeviceSceneNotInScene;
    const std::string text = FatalText([&] { device_->EndScene(); });
    // Only the start of the message is compared, since more text may follow the first line. The
    // full text is printed if the check fails.
    EXPECT_EQ(text.rfind("Can't end scene.\n", 0), 0u) << text;
    R().endSceneResult = platform::kDeviceOk;
    R().beginSceneResult = platform::kDeviceSceneInScene;
    EXPECT_EQ(FatalText([&] { device_->BeginScene(); }).rfind("Can't begin scene.\n", 0), 0u);
    // Both results are set back to success before the fixture tears the device down.
    R().beginSceneResult = platform::kDeviceOk;
}

// ---- gamma ----

TEST_F(RenderDeviceTest, NeutralGammaIsTheLinearRamp) {
    Ready();
    ASSERT_TRUE(device_->SetGamma(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(R().gammaSets, 1);
    EXPECT_FALSE(R().calibrate);
    for (int i = 0; i < 256; ++i) {
        const float v = static_cast<float>(i) / 255.0f;
        // The ramp value is cut off, not rounded. In exact arithmetic i / 255 x 65280 is i x 256,
        // but float rounding can land just below it and lose one, so the check against i x 256
        // allows a difference of 1.
        EXPECT_EQ(R().ramp.red[i], static_cast<std::uint16_t>(static_cast<std::uint32_t>(v * 65280.0f))) << i;
        EXPECT_NEAR(R().ramp.green[i], i * 256, 1) << i;
        EXPECT_EQ(R().ramp.blue[i], R().ramp.red[i]);
    }
    // The top of the ramp is 255 x 256 = 65280, not 65535.
    EXPECT_EQ(R().ramp.red[255], 65280);
}

TEST_F(RenderDeviceTest, BrightnessContrastAndGammaShapeTheRamp) {
    Ready();
    device_->SetGamma(2.0f, 0.0f, 0.0f); // clamped to 1, halved: +0.5
    // Entry 0 becomes 0 + 0.5, and 0.5 x 65280 = 32640. Entry 200 would be 200/255 + 0.5, about
    // 1.28, and is limited to 1.
    EXPECT_EQ(R().ramp.red[0], 32640);
    EXPECT_EQ(R().ramp.red[200], 65280);
    device_->SetGamma(0.0f, 1.0f, 0.0f); // contrast x3 about the middle
    // Contrast works as (v - 0.5) x 3 + 0.5, which is 3v - 1. Entry 0 gives -1 and is limited to
    // 0, while entry 170 gives 3 x 2/3 - 1 = 1, the full value.
    EXPECT_EQ(R().ramp.red[0], 0);
    EXPECT_EQ(R().ramp.red[85], 0);             // 85/255 x 3 - 1 = 0
    EXPECT_NEAR(R().ramp.red[128], 33024, 256); // just above the middle
    EXPECT_EQ(R().ramp.red[170], 65280);
    device_->SetGamma(0.0f, 0.0f, 1.0f); // exponent 1/3.5
    // 64/255 is about 0.251, and raised to 1/3.5 it is about 0.674, so entry 64 rises from 16384
    // to about 43980.
    const float expected = std::pow(64.0f / 255.0f, 1.0f / 3.5f) * 65280.0f;
    EXPECT_NEAR(R().ramp.red[64], expected, 1.0f);
    float b, c, g;
    device_->GetGamma(&b, &c, &g);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 0.0f);
}

TEST_F(RenderDeviceTest, NoGammaControlKeepsTheValues) {
    Ready();
    device_->SetGamma(0.25f, 0.5f, 0.75f);
    R().gammaControl = false;
    // The call fails before it stores anything, so the values of the last successful call stay
    // readable.
    EXPECT_FALSE(device_->SetGamma(1.0f, 1.0f, 1.0f));
    float b, c, g;
    device_->GetGamma(&b, &c, &g);
    EXPECT_EQ(b, 0.25f);
    EXPECT_EQ(c, 0.5f);
    EXPECT_EQ(g, 0.75f);
    device_->ApplyGamma();
    // ApplyGamma reaches the device even while the gamma control is missing. The count of exactly
    // 1 also shows that SetGamma does not go through it.
    EXPECT_EQ(R().gammaApplies, 1);
    // This object is never created and so has no 3D device; both calls must report failure.
    CD3DVisualizator bare;
    EXPECT_FALSE(bare.SetGamma(0, 0, 0));
    EXPECT_FALSE(bare.RestoreSurfaces());
}

// ---- state calls ----

TEST_F(RenderDeviceTest, StateCalls) {
    Ready();
    EXPECT_EQ(device_->SetFogColor(0x00808080u), 1);
    EXPECT_EQ(device_->SetBlendModes(rs::kBlendSrcAlpha, rs::kBlendInvSrcAlpha), 1);
    // The log prints values in decimal: 0x00808080 is 8421504. Each call sends its states once,
    // the source blend before the destination blend.
    EXPECT_EQ(R().log, (std::vector<std::string>{"rs 34=8421504", "rs 19=5", "rs 20=6"}));
    EXPECT_EQ(device_->GetZBufferMode(), 1u);
    device_->SetAmbientColor(0xFF102030u);
    EXPECT_EQ(D().ambientColour, 0xFF102030u);
}

// The two draw methods return 5 and 6, values the device does not produce for a hidden figure, so
// a test can see that the host's own result was passed back. DrawFigure gives 6 only if it was
// handed a device.
class HiddenFigures final : public IFigureDrawHost {
public:
    std::int32_t flags = 0;
    int draws = 0;
    std::int32_t GetFigureFlags(CFigure*) override { return flags; }
    int DrawFigureFull(CFigure*, CDXDirect3DDevice*, const LightList&, CMaterial*, std::uint8_t, ViewRect*,
                       CTexture*, CTexture*) override {
        ++draws;
        return 5;
    }
    int DrawFigure(CFigure*, CDXDirect3DDevice* device, std::int32_t, std::int32_t, std::int32_t,
                   std::uint8_t, ViewRect*) override {
        ++draws;
        return device ? 6 : 0;
    }
};

TEST_F(RenderDeviceTest, HiddenFigureIsNotDrawnAndReportsSuccess) {
    Ready();
    HiddenFigures host;
    SetFigureDrawHost(&host);
    auto* figure = reinterpret_cast<CFigure*>(&host); // only passed through
    host.flags = kFigureHidden;
    EXPECT_EQ(device_->DrawObject(figure, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(device_->DrawObjectFull(figure, LightList{}, nullptr, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(host.draws, 0);
    // A flag value that is not zero but lacks the hidden bit. The figure is drawn, so the device
    // tests that one bit and not the whole value.
    host.flags = 0x20;
    EXPECT_EQ(device_->DrawObject(figure, 0, 0, 0, 0, nullptr), 6);
    EXPECT_EQ(device_->DrawObjectFull(figure, LightList{}, nullptr, 0, nullptr, nullptr, nullptr), 5);
    // host is a local object, so it must be unregistered before it goes out of scope.
    SetFigureDrawHost(nullptr);
}

// ---- screen primitives ----

TEST_F(RenderDeviceTest, RectangleFillAndOutline) {
    Ready();
    // The arguments are left, top, right and bottom. A right edge of 9 lies before the left edge
    // of 10 and is refused without drawing.
    EXPECT_EQ(device_->DrawRect(10, 10, 9, 20, 0, false), 0);
    EXPECT_EQ(device_->DrawRect(10, 10, 20, 9, 0, false), 0);
    EXPECT_TRUE(R().draws.empty());
    EXPECT_EQ(device_->DrawRect(10, 10, 10, 20, 0, false), 1); // zero width is accepted
    ASSERT_EQ(R().draws.size(), 1u);
    R().ClearLog();
    auto tex = MakeTextureFor(D());
    // A texture is bound on purpose. The plain-coloured fill has to unbind it, which shows as a
    // null texture in the draw record and one more texture switch.
    D().SetSurface(0, tex.Get());
    const std::uint32_t switches = D().textureSwitches;
    EXPECT_EQ(device_->DrawRect(10, 20, 30, 40, -1, true), 1);
    ASSERT_EQ(R().draws.size(), 2u);
    const DrawRecord& fill = R().draws[0];
    EXPECT_EQ(fill.format, 0xC4u);
    EXPECT_EQ(fill.indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(fill.Vertex<UntexturedVertex>(0).diffuse, 0xFF000000u); // alpha -1: opaque black
    EXPECT_EQ(fill.Vertex<UntexturedVertex>(0).x, 11.0f);             // inset by the outline
    EXPECT_EQ(fill.Vertex<UntexturedVertex>(2).y, 39.0f);
    EXPECT_EQ(fill.texture0, nullptr);
    EXPECT_EQ(D().textureSwitches, switches + 1);
    const DrawRecord& frame = R().draws[1];
    EXPECT_EQ(frame.type, platform::PrimitiveType::LineStrip);
    // Four corners and the first one again, so the strip closes; vertex 4 is back at the left
    // edge, x = 10.
    EXPECT_EQ(frame.vertexCount, 5u);
    EXPECT_EQ(frame.Vertex<UntexturedVertex>(4).x, 10.0f);
    EXPECT_EQ(frame.shadeMode, rs::kShadeFlat);
    // The bias and flat shading apply to the outline only. The checks that follow make sure they
    // are put back, or later draws would inherit them.
    EXPECT_EQ(frame.zBias, 1u);
    EXPECT_EQ(frame.colourOp0, tso::kDisable);
    EXPECT_EQ(R().Render(RenderState::ZBias), 0u);
    EXPECT_EQ(R().Render(RenderState::ShadeMode), rs::kShadeGouraud);
    EXPECT_EQ(R().Stage(0, StageState::ColourOp), tso::kModulate);
    // ClearLog does not touch these counters, so the zero-width rectangle above is still in them:
    // 4 + 4 + 5 vertices. A line strip counts a third of its points, 5 / 3 = 1, hence 2 + 2 + 1
    // triangles.
    EXPECT_EQ(D().verticesDrawn, 4u + 4u + 5u);
    EXPECT_EQ(D().trianglesDrawn, 2u + 2u + 1u);
}

TEST_F(RenderDeviceTest, LineStripCountsAThirdOfItsPoints) {
    Ready();
    // One point makes no line, so the call returns 0.
    const ScreenPoint one[1] = {{0, 0}};
    EXPECT_EQ(device_->DrawLineStrip(one, 1, 0xFF0000u), 0);
    const ScreenPoint pts[7] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}, {3, 3}, {4, 4}};
    EXPECT_EQ(device_->DrawLineStrip(pts, 7, 0x00FF00u), 1);
    EXPECT_EQ(D().trianglesDrawn, 2u);
    EXPECT_EQ(D().verticesDrawn, 7u);
    ASSERT_EQ(R().draws.size(), 1u);
    // The caller's colour has no alpha, and the device sets it to 0xFF: 0x00FF00 becomes
    // 0xFF00FF00.
    EXPECT_EQ(R().draws[0].Vertex<UntexturedVertex>(2).diffuse, 0xFF00FF00u);
    EXPECT_EQ(R().draws[0].colourOp0, tso::kDisable);
    EXPECT_EQ(R().Stage(0, StageState::ColourOp), tso::kModulate);
}

TEST_F(RenderDeviceTest, QuadNeedsATexture) {
    Ready();
    EXPECT_EQ(device_->DrawQuad(nullptr, 0, 0, 1), 0);
    CTexture texture;
    texture.SetSize(64, 32);
    EXPECT_EQ(device_->DrawQuad(&texture, 10, 20, 0.5f), 1);
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& d = R().draws[0];
    EXPECT_EQ(d.type, platform::PrimitiveType::TriangleStrip);
    // The size is the texture size times the scale: 10 + 64 x 0.5 = 42 and 20 + 32 x 0.5 = 36.
    // Vertex 3 is therefore the corner opposite the given position.
    EXPECT_EQ(d.Vertex<TexturedVertex>(3).x, 42.0f);
    EXPECT_EQ(d.Vertex<TexturedVertex>(3).y, 36.0f);
    EXPECT_EQ(d.Vertex<TexturedVertex>(1).v, 1.0f);
    EXPECT_EQ(d.Vertex<TexturedVertex>(0).z, 0.9f);
    EXPECT_EQ(D().trianglesDrawn, 1u);
}

// ---- polylines, ribbons, arrows ----

TEST_F(RenderDeviceTest, PolylineDrawsOnlyWhenWhollyInside) {
    Ready();
    CPolyline line;
    line.colour = 0x123456u;
    line.points.AddPoint(Vector3{0, 0, 0});
    line.points.AddPoint(Vector3{1, 0, 0});
    // The fake's answer means 0 for wholly inside, 1 for partly inside and 2 for wholly outside. A
    // partly visible polyline is left out completely, yet the call still reports success.
    geometry_.transformResult = 1;
    EXPECT_EQ(device_->DrawPolyline(line), 1);
    EXPECT_TRUE(R().draws.empty());
    geometry_.transformResult = 0;
    EXPECT_EQ(device_->DrawPolyline(line), 1);
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& d = R().draws[0];
    EXPECT_EQ(d.type, platform::PrimitiveType::LineStrip);
    // The line has two points, but storage grows in blocks of four and the whole block is
    // submitted. The triangle count below follows from it: 4 / 3 = 1.
    EXPECT_EQ(d.vertexCount, 4u); // one whole block
    EXPECT_EQ(d.Vertex<UntexturedVertex>(0).diffuse, 0xFF123456u);
    EXPECT_EQ(d.shadeMode, rs::kShadeFlat);
    EXPECT_EQ(d.colourOp0, tso::kDisable);
    EXPECT_EQ(R().Render(RenderState::ShadeMode), rs::kShadeGouraud);
    EXPECT_EQ(R().Stage(0, StageState::AlphaOp), tso::kModulate);
    EXPECT_EQ(D().trianglesDrawn, 1u);
}

TEST_F(RenderDeviceTest, RibbonEdgeCases) {
    Ready();
    PointRecord pts[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    EXPECT_EQ(device_->DrawRibbon(pts, 1, 1.0f, 0, 1.0f, 0.0f, 1.0f), 1);
    // A fourth argument of 2 ends the call before anything is drawn, just as a single point does.
    // Neither counts as a failure.
    EXPECT_EQ(device_->DrawRibbon(pts, 4, 1.0f, 2, 1.0f, 0.0f, 1.0f), 1);
    EXPECT_TRUE(R().draws.empty());
    // Screen points along x, 10 pixels apart, rhw 1.
    geometry_.points = {{0, 50, 0.5f, 1}, {10, 50, 0.5f, 1}, {20, 50, 0.5f, 1}, {30, 50, 0.5f, 1}};
    // The source blend is set to something other than what the ribbon uses, so both its own
    // setting and the restored one can be seen.
    device_->GetDirect3DDevice()->GetDevice3D()->SetRenderState(RenderState::SourceBlend, rs::kBlendOne);
    EXPECT_EQ(device_->DrawRibbon(pts, 4, 0.1f, 0, 0.0f, 0.25f, 0.5f), 1);
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& d = R().draws[0];
    // Each point yields two vertices, and the count passed to the draw is 100 larger than those
    // pairs. Four points make three segments of six indices each.
    EXPECT_EQ(d.vertexCount, 2u * 4u + 100u);
    EXPECT_EQ(d.indices.size(), 3u * 6u);
    EXPECT_EQ(d.sourceBlend, rs::kBlendSrcAlpha);
    EXPECT_EQ(d.destBlend, rs::kBlendOne);
    EXPECT_EQ(R().Render(RenderState::SourceBlend), rs::kBlendOne);
    // With a fifth argument of 0 the texture does not run along the ribbon, and each vertex gets
    // the same u. ClippedRibbonSkipsOutsideSegments passes 3 and gets u spread from 0 to 3.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.Vertex<TexturedVertex>(i).u, 0.875f) << i;
    // Width 0.1 x rhw 1 x 15 = 1.5 pixels either side; direction +x puts A above.
    const auto& a = d.Vertex<TexturedVertex>(2);
    const auto& b = d.Vertex<TexturedVertex>(3);
    EXPECT_FLOAT_EQ(a.y, 48.5f);
    EXPECT_FLOAT_EQ(b.y, 51.5f);
    // The last two arguments are the start and the extent of v, not its two ends: 0.25 and 0.25 +
    // 0.5 = 0.75.
    EXPECT_EQ(a.v, 0.25f);
    EXPECT_EQ(b.v, 0.75f);
    EXPECT_EQ(d.Vertex<TexturedVertex>(0).diffuse, 0x00FFFFFFu); // fades in at the ends
    EXPECT_EQ(d.Vertex<TexturedVertex>(2).diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(d.indices[0], 0);
    EXPECT_EQ(d.indices[5], 3);
}

TEST_F(RenderDeviceTest, ClippedRibbonSkipsOutsideSegments) {
    Ready();
    PointRecord pts[4] = {};
    geometry_.transformResult = 1;
    geometry_.points = {{0, 50, 0.5f, 1}, {10, 50, 0.5f, 1}, {20, 50, 0.5f, 1}, {30, 50, 0.5f, 1}};
    // A segment is dropped when both its ends have a code that is not zero, even if the codes
    // differ. Segments 0-1 and 2-3 each keep one end inside and are drawn.
    geometry_.codes = {0, 1, 2, 0}; // segment 1-2 lies wholly outside
    EXPECT_EQ(device_->DrawRibbon(pts, 4, 0.1f, 1, 3.0f, 0.0f, 1.0f), 1);
    EXPECT_EQ(geometry_.projectCalls, 1);
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& d = R().draws[0];
    // Two bands of one segment each: pairs at 0, 1 then 2, 3.
    EXPECT_EQ(d.indices.size(), 12u);
    EXPECT_EQ(d.indices[6], 4);                     // the second band starts at vertex 4
    // u depends on the point's place in the full list: point 2 of 4 gets 2/3 x 3 = 2. The texture
    // would jump at the gap if it counted only drawn points.
    EXPECT_EQ(d.Vertex<TexturedVertex>(4).u, 2.0f); // u of point 2 as if nothing was skipped
    EXPECT_EQ(d.Vertex<TexturedVertex>(6).u, 3.0f);
    geometry_.transformResult = 2;
    EXPECT_EQ(device_->DrawRibbon(pts, 4, 0.1f, 1, 3.0f, 0.0f, 1.0f), 1);
    EXPECT_EQ(R().draws.size(), 1u);
}

TEST_F(RenderDeviceTest, GroundArrowIsATranslucentProjectedMesh) {
    Ready();
    EXPECT_EQ(device_->DrawGroundArrow(Vector3{0, 0, 1}, 3.0f, Vector3{1, 0, 0}, Vector3{0, 1, 0}), 1);
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& d = R().draws[0];
    EXPECT_EQ(d.indices.size(), 18u);
    EXPECT_EQ(d.vertexCount, 8u);
    EXPECT_EQ(d.Vertex<TexturedVertex>(0).diffuse, 0x8000FF00u);
    EXPECT_EQ(d.Vertex<TexturedVertex>(0).u, 0.0f);
    // The first two triangles share the diagonal from vertex 0 to vertex 4 and together cover the
    // quad 0, 1, 4, 3.
    EXPECT_EQ((std::vector<std::uint16_t>(d.indices.begin(), d.indices.begin() + 6)),
              (std::vector<std::uint16_t>{0, 4, 3, 0, 1, 4}));
}

// ---- sprites ----

struct Sprites {
    std::vector<PointRecord> positions;
    std::vector<SpriteRecord> records;
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    explicit Sprites(std::uint32_t n) : positions(n), records(n) {
        for (std::uint32_t i = 0; i < n; ++i)
            records[i] = SpriteRecord{0xFF000000u | i, rect};
    }
};

// Returns the sprite numbers in draw order. It takes the vertex behind the first of each six
// indices and masks off the alpha, so it fits only draws where no sprite was clipped into more
// triangles.
std::vector<std::uint32_t> DrawnColours(const DrawRecord& d) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < d.indices.size(); i += 6)
        out.push_back(d.Vertex<TexturedVertex>(d.indices[i]).diffuse & 0xFFFFFF);
    return out;
}

TEST_F(RenderDeviceTest, SpritesGoInChunksOf511) {
    Ready();
    Sprites s(600);
    EXPECT_EQ(device_->DrawClipped(false, s.positions.data(), 600, s.records.data()), 1);
    // The geometry processor is also called once per chunk: 600 = 511 + 89.
    EXPECT_EQ(geometry_.polygonCounts, (std::vector<std::uint32_t>{511, 89}));
    ASSERT_EQ(R().draws.size(), 2u);
    EXPECT_EQ(R().draws[0].vertexCount, 511u * 4u);
    EXPECT_EQ(R().draws[1].indices.size(), 89u * 6u);
    // Sprite 0's texture rectangle corners: (left, top), (right, top), (right, bottom), (left, bottom).
    EXPECT_EQ(R().draws[0].Vertex<TexturedVertex>(1).u, 1.0f);
    EXPECT_EQ(R().draws[0].Vertex<TexturedVertex>(3).v, 1.0f);
    EXPECT_EQ(R().draws[0].indices[1], 2);
}

TEST_F(RenderDeviceTest, SpritesSortFarthestFirstAndDropThoseBehind) {
    Ready();
    Sprites s(5);
    // Larger z is farther away. Sprite 2 has a negative z and is dropped; the rest come out as 1
    // and 4 at 0.8, then 3 at 0.5, then 0 at 0.2.
    geometry_.spriteZ = {0.2f, 0.8f, -0.1f, 0.5f, 0.8f};
    device_->DrawClipped(false, s.positions.data(), 5, s.records.data());
    ASSERT_EQ(R().draws.size(), 1u);
    EXPECT_EQ(DrawnColours(R().draws[0]), (std::vector<std::uint32_t>{1, 4, 3, 0}));
}

TEST_F(RenderDeviceTest, FourEqualSpritesComeOutFirstThirdSecondFourth) {
    Ready();
    Sprites s(4);
    geometry_.spriteZ = {0.5f, 0.5f, 0.5f, 0.5f};
    device_->DrawClipped(false, s.positions.data(), 4, s.records.data());
    // The sort does not keep equal sprites in order at this small count. The exact order is pinned
    // because it decides which translucent sprite covers which, so replacing the sort with a
    // stable one fails here.
    EXPECT_EQ(DrawnColours(R().draws[0]), (std::vector<std::uint32_t>{0, 2, 1, 3}));
}

TEST_F(RenderDeviceTest, ManyEqualSpritesKeepTheirOrder) {
    Ready();
    Sprites s(200);
    geometry_.spriteZ.assign(200, 0.5f);
    geometry_.spriteZ[150] = 0.9f;
    device_->DrawClipped(false, s.positions.data(), 200, s.records.data());
    const auto colours = DrawnColours(R().draws[0]);
    ASSERT_EQ(colours.size(), 200u);
    EXPECT_EQ(colours[0], 150u);
    // Sprite 150 moves to the front and pushes sprites 0 to 149 back by one: place 150 holds
    // sprite 149, while place 151 still holds sprite 151.
    for (std::uint32_t i = 1; i < 200; ++i)
        EXPECT_EQ(colours[i], i <= 150 ? i - 1 : i) << i;
}

TEST_F(RenderDeviceTest, AdditiveSpritesRestoreTheBlend) {
    Ready();
    Sprites s(3);
    // One and zero differ from the additive pair, so the checks can tell the override from the
    // restored state.
    device_->SetBlendModes(rs::kBlendOne, rs::kBlendZero);
    device_->DrawClipped(true, s.positions.data(), 3, s.records.data());
    ASSERT_EQ(R().draws.size(), 1u);
    EXPECT_EQ(R().draws[0].sourceBlend, rs::kBlendSrcAlpha);
    EXPECT_EQ(R().draws[0].destBlend, rs::kBlendOne);
    EXPECT_EQ(R().Render(RenderState::SourceBlend), rs::kBlendOne);
    EXPECT_EQ(R().Render(RenderState::DestBlend), rs::kBlendZero);
    // An answer of 2 means the whole chunk is outside, so the draw count stays at 1.
    geometry_.polygonResult = 2;
    device_->DrawClipped(false, s.positions.data(), 3, s.records.data());
    EXPECT_EQ(R().draws.size(), 1u);
}

TEST_F(RenderDeviceTest, SpritesCrossingEveryEdgeFitTheirArrays) {
    Ready();
    // Every sprite reaches past all four screen edges: each triangle is clipped
    // several times over and gains new vertices behind the chunk's own.
    Sprites s(511);
    geometry_.polygonResult = 1;
    // The corners are x, y pairs that surround the 160 x 120 screen: top left, top right, bottom
    // right, bottom left.
    geometry_.spriteCorners = {-50, -40, 300, -40, 300, 250, -50, 250};
    // Each corner outside two planes, no plane shared by a whole triangle.
    for (int i = 0; i < 511; ++i)
        geometry_.spriteCodes.insert(geometry_.spriteCodes.end(), {0x09, 0x0A, 0x06, 0x05});
    device_->GetDirect3DDevice()->finalVertexPass = 1;
    device_->DrawClipped(false, s.positions.data(), 511, s.records.data());
    ASSERT_EQ(R().draws.size(), 1u);
    const DrawRecord& d = R().draws[0];
    EXPECT_GT(d.vertexCount, 511u * 4u);
    EXPECT_GT(d.indices.size(), 511u * 6u);
    // The final vertex pass has to cover the vertices added by clipping too, not just the 2044 the
    // sprites started with.
    EXPECT_EQ(geometry_.finishCount, d.vertexCount);
    // The new vertices that are drawn lie on the screen rectangle (to rounding);
    // steps between planes stay behind unused.
    for (std::uint16_t i : d.indices) {
        const auto& v = d.Vertex<TexturedVertex>(i);
        EXPECT_GE(v.x, -1e-3f);
        EXPECT_LE(v.x, 160.001f);
        EXPECT_GE(v.y, -1e-3f);
        EXPECT_LE(v.y, 120.001f);
    }
    // Every index names a vertex that exists.
    EXPECT_LT(*std::max_element(d.indices.begin(), d.indices.end()), d.vertexCount);
}

TEST_F(RenderDeviceTest, ResetViewUsesTheRectangleAspect) {
    Ready();
    // 200 / 100 gives the aspect of 2 checked below, and half the width gives the viewport scale
    // of 100.
    device_->ResetView(ViewRect{0, 0, 200, 100});
    const Matrix4& proj = library_->TopMatrix(kStackProjection);
    EXPECT_FLOAT_EQ(proj(1, 1) / proj(0, 0), 2.0f);
    // The depth is the same as after creation, so ResetView rebuilds the stacks and does not push
    // on top of them. Repeated calls cannot make them grow.
    EXPECT_EQ(library_->GetDepth(kStackObjectToScreen), 3);
    EXPECT_EQ(library_->GetDepth(kStackView), 0);
    EXPECT_FLOAT_EQ(library_->TopMatrix(kStackViewport)(0, 0), 100.0f);
}

TEST_F(RenderDeviceTest, RestoreSurfacesReturnsTheTextureResult) {
    Ready();
    class Restorer final : public ITextureService {
    public:
        bool result = false;
        CTexture* GetTextureByName(const std::string&) override { return nullptr; }
        bool RestoreAllTextures() override { return result; }
    } restorer;
    SetTextureService(&restorer);
    EXPECT_FALSE(device_->RestoreSurfaces());
    restorer.result = true;
    EXPECT_TRUE(device_->RestoreSurfaces());
    // restorer is local to this test and must not stay registered after it ends.
    SetTextureService(nullptr);
}

} // namespace
