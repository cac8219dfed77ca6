// The sky holder on the render device: the dome goes to the figure draw with
// its turn and place on the stacks and the sky texture on stage 0, and the
// stacks come back as they were.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "environment_device.h"
#include "render/draw_helpers.h"
#include "terrain/sky.h"

namespace {

using namespace envdraw;

// Keeps what each figure draw saw.
class RecordingFigureHost final : public IFigureDrawHost {
public:
    explicit RecordingFigureHost(CD3DVisualizator& d) : device(d) {}
    std::int32_t GetFigureFlags(CFigure*) override { return 0; }
    int DrawFigureFull(CFigure*, CDXDirect3DDevice*, const LightList&, CMaterial*, std::uint8_t, ViewRect*,
                       CTexture*, CTexture*) override {
        // Reports success but records nothing, so a dome sent through this call would fail the
        // tests that count `draws`.
        return 1;
    }
    int DrawFigure(CFigure* figure, CDXDirect3DDevice* d3d, std::int32_t, std::int32_t, std::int32_t,
                   std::uint8_t fog, ViewRect* rect) override {
        Draw seen;
        seen.figure = figure;
        seen.fog = fog;
        seen.rect = rect;
        // The matrices are copied during the call because the holder takes its own entries off the
        // stacks before Draw returns.
        seen.clip = device.GetTransformLibrary()->TopMatrix(kStackObjectToClip);
        seen.screen = device.GetTransformLibrary()->TopMatrix(kStackObjectToScreen);
        seen.stage0 = d3d->GetStageSurface(0);
        draws.push_back(seen);
        return 1;
    }
    struct Draw {
        CFigure* figure;
        std::uint8_t fog;
        ViewRect* rect;
        Matrix4 clip, screen;
        CDXDirectDrawSurface* stage0;
    };
    CD3DVisualizator& device;
    std::vector<Draw> draws;
};

// Treats the point as a column with w = 1 and divides by the resulting w, so it serves plain
// placements and projections alike. The matrix must not give w = 0 for the point.
Vector3 Apply(const Matrix4& m, const Vector3& p) {
    const float w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    return Vector3{(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                   (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w,
                   (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / w};
}

class SkyHolderTest : public EnvironmentDevice {
protected:
    void SetUp() override {
        EnvironmentDevice::SetUp();
        host_ = std::make_unique<RecordingFigureHost>(device);
        SetFigureDrawHost(host_.get());
    }
    void TearDown() override {
        // The host is registered as a raw pointer, so it is taken out before the base teardown and
        // before `host_` frees it.
        SetFigureDrawHost(nullptr);
        EnvironmentDevice::TearDown();
    }
    std::unique_ptr<RecordingFigureHost> host_;
};

TEST_F(SkyHolderTest, DomeIsDrawnTurnedAroundTheCameraWithTheSkyTexture) {
    AddTexture("sky00", 0xFF3070C0u);
    // Figures outside a manager are the test's to free, after the holder.
    auto owned = std::make_unique<CSkyObject>();
    CSkyObject* dome = owned.get();
    // Constructing the holder is enough to ask for the sky texture, so the texture is added
    // beforehand. Declared after `owned`, the holder is also destroyed first, while the dome still
    // exists.
    CSky sky;
    EXPECT_EQ(catalog.types["sky00"], 61);
    EXPECT_TRUE(sky.turning);
    sky.SetDome(dome, nullptr);
    EXPECT_EQ(dome->GetRefCount(), 1);
    CDXTransformLibrary* library = device.GetTransformLibrary();
    const Matrix4 clipBefore = library->TopMatrix(kStackObjectToClip);
    const int clipDepth = library->GetDepth(kStackObjectToClip);
    const int screenDepth = library->GetDepth(kStackObjectToScreen);
    struct Case {
        Vector3 camera;
        float time;
        bool turning;
    };
    // A quarter turn takes pi / 2 / 0.00033333333 ticks.
    const float quarter = 1.5707964f / 0.00033333333f;
    // The cases cover no turn at the origin, a quarter turn away from it, an odd time of about
    // 0.41 radians, and a stopped sky, where a time that would give a quarter turn must give none.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0f, true},
        {{10.0f, -4.0f, 30.0f}, quarter, true},
        {{-3.0f, 7.0f, 12.0f}, 1234.5f, true},
        {{-3.0f, 7.0f, 12.0f}, quarter, false},
    };
    Begin();
    for (const Case& c : cases) {
        sky.turning = c.turning;
        // Emptied for each case so that the single entry belongs to this draw.
        host_->draws.clear();
        sky.Draw(device, c.camera, c.time);
        ASSERT_EQ(host_->draws.size(), 1u);
        const auto& seen = host_->draws[0];
        EXPECT_EQ(seen.figure, dome);
        EXPECT_EQ(seen.fog, 0xFF);
        EXPECT_EQ(seen.rect, nullptr);
        EXPECT_EQ(seen.stage0, catalog.named["sky00"]->texture->GetSurface());
        // Two points of the dome: its pole and a point on its rim.
        const float turn = c.turning ? c.time * 0.00033333333f : 0.0f;
        const Vector3 points[] = {{0.0f, 0.0f, 20.0f}, {5.0f, 0.0f, 1.0f}};
        for (const Vector3& p : points) {
            // The expected place is worked out by hand: turn about z, then move to the camera, 16
            // lower. In the second case the rim point (5, 0, 1) goes to (10, -4 + 5, 30 - 16 + 1)
            // = (10, 1, 15).
            const Vector3 world{c.camera.x + p.x * std::cos(turn) - p.y * std::sin(turn),
                                c.camera.y + p.x * std::sin(turn) + p.y * std::cos(turn),
                                c.camera.z - 16.0f + p.z};
            const Vector3 want = Apply(clipBefore, world);
            // The dome point goes through the matrix seen in the draw, the world point through the
            // one from before. They agree only if the dome's matrix was applied first and the
            // earlier view after it.
            const Vector3 got = Apply(seen.clip, p);
            EXPECT_NEAR(got.x, want.x, 1e-3f) << c.time;
            EXPECT_NEAR(got.y, want.y, 1e-3f) << c.time;
            EXPECT_NEAR(got.z, want.z, 1e-3f) << c.time;
        }
        // Equal depths show that each push made by Draw was matched by a pop.
        EXPECT_EQ(library->GetDepth(kStackObjectToClip), clipDepth);
        EXPECT_EQ(library->GetDepth(kStackObjectToScreen), screenDepth);
    }
    End();
}

TEST_F(SkyHolderTest, WithoutADomeNothingIsDrawnAndTheHolderLetsGoOfWhatItHeld) {
    AddTexture("sky00", 0xFF3070C0u);
    auto first = std::make_unique<CSkyObject>();
    auto second = std::make_unique<CSkyObject>();
    {
        // The inner scope ends the holder's life while both domes still exist, so their counts can
        // be read after its destructor has run.
        CSky sky;
        EXPECT_EQ(catalog.named["sky00"]->references, 1);
        Begin();
        // With no dome set, Draw must return without reaching the figure host.
        sky.Draw(device, Vector3{}, 10.0f);
        End();
        EXPECT_TRUE(host_->draws.empty());
        // Taking a dome holds it; a second dome lets go of the first.
        sky.SetDome(first.get(), nullptr);
        EXPECT_EQ(first->GetRefCount(), 1);
        sky.SetDome(second.get(), nullptr);
        EXPECT_EQ(first->GetRefCount(), 0);
        EXPECT_EQ(second->GetRefCount(), 1);
        // Colours reach the dome; the third colour is not used.
        sky.SetLight(Vector3{0.0f, 0.0f, -1.0f}, SkyColour{1.0f, 0.5f, 0.25f, 1.0f}, SkyColour{},
                     SkyColour{9.0f, 9.0f, 9.0f, 9.0f});
        EXPECT_EQ(second->GetHorizonCount(), int(second->GetVertexCount()));
    }
    // The holder's destructor gives back the texture reference as well as the second dome.
    EXPECT_EQ(catalog.named["sky00"]->references, 0);
    EXPECT_EQ(second->GetRefCount(), 0);
}

TEST(SkyDomeMatrix, TurnsAboutTheVerticalThenPlacesTheDomeBelowTheCamera) {
    struct Case {
        Vector3 camera;
        float turn;
        Vector3 point, want;
    };
    // In the second case (1, 0, 0) turns to (0, 1, 0) and then moves by (5, 6, 20 - 16) to (5, 7,
    // 4). Moving before turning would give (-6, 6, 4), so the case fixes the order. In the third,
    // a height of 16 cancels the drop and lands level with the camera.
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, {1, 2, 3}, {1, 2, -13}},
        {{5, 6, 20}, 1.5707964f, {1, 0, 0}, {5, 7, 4}},
        {{5, 6, 20}, 3.1415927f, {1, 2, 16}, {4, 4, 20}},
    };
    for (const Case& c : cases) {
        const Vector3 got = Apply(SkyDomeMatrix(c.camera, c.turn), c.point);
        EXPECT_NEAR(got.x, c.want.x, 1e-5f);
        EXPECT_NEAR(got.y, c.want.y, 1e-5f);
        EXPECT_NEAR(got.z, c.want.z, 1e-5f);
    }
}

} // namespace
