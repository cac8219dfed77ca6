// The server's bare camera view over a camera of its own: each opening aims
// at (30, 30) and turns the camera a further 225 degrees about x, closing
// holds the camera again, input goes to the empty, select-and-order and
// camera handlers in that order, and only the world is drawn.
#include "ui/screens/camera_view_screen.h"

#include <cmath>

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "render/camera.h"
#include "ui/camera_scroll_handler.h"
#include "ui/select_order_handler.h"

namespace {

class Counted : public CInterfaceScreen {
public:
    explicit Counted(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
};

// An element that counts the 3D passes it is given.
class Marker : public CInterfaceElement {
public:
    explicit Marker(CInterface3D* owner) : CInterfaceElement(owner) {}
    int Draw3D(CVisualizator*) override {
        ++draws;
        return 1;
    }
    int draws = 0;
};

class CameraViewTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
    }
    // The screen lets go of the camera before the camera goes.
    void TearDown() override {
        ui_.CloseAllScreens();
        paneltest::PanelTest::TearDown();
    }
    CCameraViewScreen* Set() {
        auto screen = std::make_unique<CCameraViewScreen>(
            &ui_, [this] { ++worldDraws; }, &camera_);
        CCameraViewScreen* raw = screen.get();
        ui_.SetScreen(std::move(screen));
        return raw;
    }
    CCamera camera_;
    int worldDraws = 0;
};

TEST_F(CameraViewTest, EachOpeningTurnsTheCameraFurtherAndClosingHoldsIt) {
    Quaternion start;
    QuaternionFromAngleAxis(start, 0.3f, Vector3{0.0f, 0.0f, 1.0f});
    camera_.SetLocalOrientation(start);
    camera_.SetHeld(true);
    struct Case {
        float degrees; // the turn added to `start` after this opening
    };
    for (const Case& c : {Case{225.0f}, Case{450.0f}}) {
        SCOPED_TRACE(c.degrees);
        Set();
        EXPECT_FALSE(camera_.GetFlags() & CCamera::kFlagHeld);
        EXPECT_FLOAT_EQ(camera_.GetTarget().x, 30.0f);
        EXPECT_FLOAT_EQ(camera_.GetTarget().y, 30.0f);
        // r o with r on the left: r = (cos a/2, sin a/2, 0, 0), o = (cos 0.15, 0, 0, sin 0.15).
        const double a = c.degrees * M_PI / 180.0 / 2.0, b = 0.15;
        const Quaternion& q = camera_.GetLocalOrientation();
        EXPECT_NEAR(q.w, std::cos(a) * std::cos(b), 1e-5);
        EXPECT_NEAR(q.x, std::sin(a) * std::cos(b), 1e-5);
        EXPECT_NEAR(q.y, -std::sin(a) * std::sin(b), 1e-5);
        EXPECT_NEAR(q.z, std::cos(a) * std::sin(b), 1e-5);
    }
    ui_.SetScreen(std::make_unique<Counted>(&ui_));
    EXPECT_TRUE(camera_.GetFlags() & CCamera::kFlagHeld);
}

TEST_F(CameraViewTest, InputGoesToTheEmptyThenSelectionThenCameraHandlerAndOnlyTheWorldDraws) {
    CCameraViewScreen* screen = Set();
    ASSERT_EQ(screen->GetHandlerCount(), 3u);
    CInputHandler* first = screen->GetHandlerAt(0);
    EXPECT_NE(dynamic_cast<CNullInputHandler*>(first), nullptr);
    EXPECT_EQ(dynamic_cast<CSelectOrderHandler*>(first), nullptr);
    EXPECT_EQ(dynamic_cast<CCameraScrollHandler*>(first), nullptr);
    EXPECT_NE(dynamic_cast<CSelectOrderHandler*>(screen->GetHandlerAt(1)), nullptr);
    EXPECT_NE(dynamic_cast<CCameraScrollHandler*>(screen->GetHandlerAt(2)), nullptr);
    auto* marker = static_cast<Marker*>(screen->AddChild(std::make_unique<Marker>(&ui_)));
    EXPECT_EQ(screen->Draw3D(nullptr), 1);
    EXPECT_EQ(worldDraws, 1);
    EXPECT_EQ(marker->draws, 0);
}

} // namespace
