// The camera scroll handler against a recording camera: camera keys with and
// without Ctrl or Alt, the shortcut keys, the screen edges and their cursors,
// the right drag's turn, pitch and scroll, the wheel and deactivation; then
// over the real camera advanced on a fake clock: the formulas as the camera
// carries them out, and a held start view taken over by the first motion.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "render/camera.h"
#include "services/settings.h"
#include "test_support.h"
#include "ui/camera_scroll_handler.h"
#include "world_handler_fakes.h"

namespace {

using namespace handlertest;

class CameraScrollHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "config");
        // Twice the virtual screen: drag motion is halved into virtual units.
        ui.Create(shell, 1600, 1200, dir.path().string() + "/");
        // Settings apart from each other, so that a mixed-up one shows.
        s.cameraDefaultScrollSpeed = 2.0f;
        s.cameraDefaultScrollPowerMouse = 3.0f;
        s.cameraDefaultScrollPowerKeyboard = 0.5f;
        s.cameraDefaultRotateSpeed = 1.5f;
        s.cameraDefaultRotatePowerMouse = 2.0f;
        s.cameraDefaultRotatePowerKeyboard = 0.25f;
        s.cameraDefaultPitchSpeed = 0.8f;
        s.cameraDefaultPitchPowerMouse = 1.25f;
        s.cameraDefaultPitchPowerKeyboard = 0.5f;
        s.cameraDefaultZoomSpeed = 1.5f;
        s.cameraDefaultZoomPowerMouse = 2.0f;
        s.cameraDefaultZoomPowerKeyboard = 4.0f;
        s.cameraFlipX = -1.0f;
        s.cameraFlipY = 1.0f;
        s.cameraBorderScrollArea = 5;
    }
    void KeyDown(int action) {
        handler.handled = false;
        handler.OnKeyDown(0, 1, KeyOf(action));
    }
    void KeyUp(int action) {
        handler.handled = false;
        handler.OnKeyUp(0, 1, KeyOf(action));
    }
    void Move(int x, int y) {
        handler.handled = false;
        handler.OnMouseMove(0, x, y);
    }

    testsupport::TempDir dir;
    HandlerShell shell;
    CInterface3D ui;
    CSettings s;
    RecordingCamera camera;
    CCameraScrollHandler handler{&ui, &camera, &s};
    // Keyboard scroll factor: ScrollSpeed x ScrollPowerKeyboard.
    const float k = 1.0f;
};

TEST_F(CameraScrollHandlerTest, CameraKeysScrollOrWithCtrlOrAltTurnAndPitch) {
    struct Case {
        const char* what;
        bool ctrl, alt;
        int action;
        float scrollA, scrollB, yaw, pitch, zoom;
    };
    const float turn = 0.25f * 1.5f, pitchKey = 0.5f * 0.8f, zoomKey = 4.0f * 1.5f;
    const Case cases[] = {
        {"forward scrolls ahead (up the screen)", false, false, 5, 0, -k, 0, 0, 0},
        {"back", false, false, 6, 0, k, 0, 0, 0},
        {"left", false, false, 7, -k, 0, 0, 0, 0},
        {"right", false, false, 8, k, 0, 0, 0, 0},
        {"zoom in", false, false, 9, 0, 0, 0, 0, -zoomKey},
        {"zoom out", false, false, 10, 0, 0, 0, 0, zoomKey},
        {"Ctrl left turns", true, false, 7, 0, 0, -turn, 0, 0},
        {"Alt right turns", false, true, 8, 0, 0, turn, 0, 0},
        {"Ctrl forward pitches, fifty times on the press", true, false, 5, 0, 0, 0, pitchKey * 50, 0},
        {"Alt back", false, true, 6, 0, 0, 0, -pitchKey * 50, 0},
        {"Ctrl zoom still zooms", true, false, 10, 0, 0, 0, 0, zoomKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handler.Deactivate();
        ui.ctrlDown = c.ctrl;
        ui.altDown = c.alt;
        KeyDown(c.action);
        EXPECT_TRUE(handler.handled);
        EXPECT_FLOAT_EQ(camera.scrollA, c.scrollA);
        EXPECT_FLOAT_EQ(camera.scrollB, c.scrollB);
        EXPECT_FLOAT_EQ(camera.yaw, c.yaw);
        EXPECT_FLOAT_EQ(camera.pitch, c.pitch);
        EXPECT_FLOAT_EQ(camera.zoom, c.zoom);
        // Releasing the key stops what it started.
        KeyUp(c.action);
        EXPECT_TRUE(handler.handled);
        EXPECT_FLOAT_EQ(camera.scrollA, 0);
        EXPECT_FLOAT_EQ(camera.scrollB, 0);
        EXPECT_FLOAT_EQ(camera.yaw, 0);
        EXPECT_FLOAT_EQ(camera.pitch, 0);
        EXPECT_FLOAT_EQ(camera.zoom, 0);
    }
    // Keys of other actions, and unbound ones, pass untouched.
    const int calls = camera.scrollCalls;
    for (int action : {1, 11, 12, 17, 59, -99}) {
        KeyDown(action);
        EXPECT_FALSE(handler.handled) << action;
        KeyUp(action);
        EXPECT_FALSE(handler.handled) << action;
    }
    EXPECT_EQ(camera.scrollCalls, calls);
}

TEST_F(CameraScrollHandlerTest, HeldKeysCombineAndAReleaseDropsThePitchFactor) {
    KeyDown(5);
    KeyDown(8);
    EXPECT_FLOAT_EQ(camera.scrollA, k);
    EXPECT_FLOAT_EQ(camera.scrollB, -k);
    KeyUp(8);
    EXPECT_FLOAT_EQ(camera.scrollA, 0);
    EXPECT_FLOAT_EQ(camera.scrollB, -k);
    KeyUp(5);
    // With Alt and the forward key down, pressing and releasing zoom leaves
    // the pitch at a fiftieth of its speed: a release applies no factor.
    ui.altDown = true;
    KeyDown(5);
    const float pressed = camera.pitch;
    EXPECT_FLOAT_EQ(pressed, 0.5f * 0.8f * 50);
    KeyDown(9);
    EXPECT_FLOAT_EQ(camera.pitch, pressed);
    KeyUp(9);
    EXPECT_FLOAT_EQ(camera.pitch, pressed / 50);
    EXPECT_FLOAT_EQ(camera.zoom, 0);
}

TEST_F(CameraScrollHandlerTest, ShortcutKeysRecallAndWithCtrlOrAltStore) {
    for (int action = 13; action <= 16; ++action) {
        KeyDown(action);
        EXPECT_TRUE(handler.handled);
    }
    ui.ctrlDown = true;
    KeyDown(13);
    ui.ctrlDown = false;
    ui.altDown = true;
    KeyDown(16);
    EXPECT_EQ(camera.shortcuts, (Log{"recall 0", "recall 1", "recall 2", "recall 3", "store 0", "store 3"}));
    // No key motion with them.
    EXPECT_EQ(camera.scrollCalls, 0);
}

TEST_F(CameraScrollHandlerTest, ScreenEdgesScrollWithTheArrowCursors) {
    struct Case {
        int x, y;
        int shape;
        float a, b;
    };
    // The display is 1600 x 1200 and the edge area 5 pixels.
    const Case cases[] = {
        {800, 0, 5, 0, -1},    {1599, 4, 6, 1, -1},   {1595, 600, 7, 1, 0},   {1599, 1199, 8, 1, 1},
        {800, 1195, 9, 0, 1},  {0, 1199, 10, -1, 1}, {4, 600, 11, -1, 0},    {3, 2, 12, -1, -1},
        {5, 5, 0, 0, 0},       {1594, 1194, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Move(c.x, c.y);
        EXPECT_EQ(shell.cursor, c.shape);
        EXPECT_FLOAT_EQ(camera.scrollA, c.a);
        EXPECT_FLOAT_EQ(camera.scrollB, c.b);
        // Handled only at an edge; leaving it stops the scroll.
        EXPECT_EQ(handler.handled, c.shape != 0);
    }
    // The keys add their part; with Ctrl or Alt only the edge counts.
    KeyDown(5);
    KeyDown(7);
    Move(0, 0);
    EXPECT_EQ(shell.cursor, 12);
    EXPECT_FLOAT_EQ(camera.scrollA, -1 - k);
    EXPECT_FLOAT_EQ(camera.scrollB, -1 - k);
    ui.ctrlDown = true;
    Move(0, 0);
    EXPECT_FLOAT_EQ(camera.scrollA, -1);
    EXPECT_FLOAT_EQ(camera.scrollB, -1);
}

TEST_F(CameraScrollHandlerTest, WithoutAnEdgeAreaMovesNeverScrollNorChangeTheCursor) {
    s.cameraBorderScrollArea = 0;
    for (auto [x, y] : {std::pair{0, 0}, {1599, 1199}, {800, 600}}) {
        Move(x, y);
        EXPECT_FALSE(handler.handled);
    }
    EXPECT_TRUE(shell.shapes.empty());
    EXPECT_EQ(camera.scrollCalls, 0);
}

TEST_F(CameraScrollHandlerTest, ARightDragTurnsThenPitchesOnceTheMovementTurnsVertical) {
    shell.motionX = 7;
    handler.OnRButtonDown(0, 100, 100);
    EXPECT_TRUE(handler.handled);
    EXPECT_TRUE(handler.IsDragging());
    EXPECT_TRUE(shell.frozen);
    EXPECT_EQ(shell.motionX, 0) << "the sums start from the press";
    const float yawFactor = 2.0f * 1.5f * -1.0f * 10.0f; // RotatePM x RotateSpeed x FlipX x 10
    const float pitchFactor = 1.25f * 0.8f * 1.0f * 500.0f;
    // Display pixels halve into virtual units.
    struct Step {
        const char* what;
        int mx, my;
        bool pitching;
        float yaw, pitch;
    };
    const Step steps[] = {
        {"mostly level: turns only", 80, 20, false, 40 * 0.0025f * yawFactor, 0},
        {"as much down as across: still level", 20, -20, false, 10 * 0.0025f * yawFactor, 0},
        {"mostly vertical: pitches", 10, 60, false, 5 * 0.0025f * yawFactor, 30 / 300.0f * pitchFactor},
        {"pitching, level: the pitch follows", 60, 4, true, 30 * 0.0025f * yawFactor, 2 / 300.0f * pitchFactor},
        {"pitching, still: pitch 0", 0, 0, true, 0, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        shell.motionX = st.mx;
        shell.motionY = st.my;
        camera.pitching = st.pitching;
        Move(700, 500);
        EXPECT_TRUE(handler.handled);
        EXPECT_NEAR(camera.yaw, st.yaw, 1e-5);
        EXPECT_NEAR(camera.pitch, st.pitch, 1e-5);
        EXPECT_EQ(shell.cursor, CCameraScrollHandler::kCursorCamera);
        EXPECT_EQ(shell.motionX, 0);
        EXPECT_EQ(shell.motionY, 0);
    }
    // The drag reads the sums in one step, under the cursor's lock.
    EXPECT_NE(std::find(shell.log.begin(), shell.log.end(), "take motion"), shell.log.end());
    // With Ctrl the drag scrolls instead; an edge does not scroll while dragging.
    ui.ctrlDown = true;
    shell.motionX = 40;
    shell.motionY = -60;
    Move(0, 0);
    EXPECT_NEAR(camera.scrollA, 20 * 0.0025f * 3.0f * 2.0f, 1e-5);
    EXPECT_NEAR(camera.scrollB, -30 / 300.0f * 3.0f * 2.0f, 1e-5);
    EXPECT_EQ(shell.cursor, CCameraScrollHandler::kCursorCamera);

    // The release stops turn, pitch and scroll, lets the cursor go and puts
    // the system's pointer where the cursor is.
    shell.cursorX = 321;
    shell.cursorY = 123;
    shell.log.clear();
    handler.handled = false;
    handler.OnRButtonUp(0, 0, 0);
    EXPECT_TRUE(handler.handled);
    EXPECT_FALSE(handler.IsDragging());
    EXPECT_FALSE(shell.frozen);
    EXPECT_FLOAT_EQ(camera.yaw, 0);
    EXPECT_FLOAT_EQ(camera.pitch, 0);
    EXPECT_FLOAT_EQ(camera.scrollA, 0);
    EXPECT_FLOAT_EQ(camera.scrollB, 0);
    EXPECT_EQ(shell.log, (Log{"reset motion", "unfreeze", "system cursor 321,123"}));
}

TEST_F(CameraScrollHandlerTest, TheWheelZoomsBySignedNotchesAndLeavesTheEventUnhandled) {
    const float perNotch = 2.0f * 1.5f; // ZoomPM x ZoomSpeed
    EXPECT_EQ(handler.OnMouseWheel(0, 120, 0, 0), 1);
    EXPECT_EQ(handler.OnMouseWheel(0, 360, 0, 0), 1);
    // The delta is a signed 16-bit value, however it arrives.
    EXPECT_EQ(handler.OnMouseWheel(0, 0xFF88, 0, 0), 1);
    EXPECT_EQ(handler.OnMouseWheel(0, -240, 0, 0), 1);
    EXPECT_FALSE(handler.handled);
    ASSERT_EQ(camera.zoomBy.size(), 4u);
    EXPECT_FLOAT_EQ(camera.zoomBy[0], -perNotch);
    EXPECT_FLOAT_EQ(camera.zoomBy[1], -3 * perNotch);
    EXPECT_FLOAT_EQ(camera.zoomBy[2], perNotch);
    EXPECT_FLOAT_EQ(camera.zoomBy[3], 2 * perNotch);
}

TEST_F(CameraScrollHandlerTest, DeactivationStopsEveryMotionAndForgetsHeldKeys) {
    KeyDown(5);
    KeyDown(9);
    handler.OnRButtonDown(0, 0, 0);
    shell.motionX = 12;
    shell.log.clear();
    handler.Deactivate();
    EXPECT_FALSE(handler.IsDragging());
    EXPECT_FALSE(shell.frozen);
    EXPECT_EQ(shell.motionX, 0);
    EXPECT_EQ(camera.stops, 1);
    EXPECT_EQ(handler.GetKeyForward(), 0.0f);
    EXPECT_EQ(handler.GetKeyZoom(), 0.0f);
    // A move afterwards is an edge move, not a drag.
    Move(800, 600);
    EXPECT_FALSE(handler.handled);
    EXPECT_NE(shell.cursor, CCameraScrollHandler::kCursorCamera);
}

// ---- over the real camera ----

class RealCameraTest : public CameraScrollHandlerTest {
protected:
    void SetUp() override {
        CameraScrollHandlerTest::SetUp();
        real.InitFromSettings(&s, 1.0f, 2000.0f, 0.8975979f);
        real.SetHeld(false);
        real.SetTarget({50, 50, 0});
        real.SetYaw(0.0f);
        real.ResetClock();
        real.AdvanceTo(0.0);
    }
    // The camera's clock in ticks, advanced by fake milliseconds.
    void Wait(int milliseconds) {
        now += milliseconds;
        real.AdvanceTo(now / 55.0);
    }

    CCamera real;
    CCameraMotion motion{real};
    CCameraScrollHandler onReal{&ui, &motion, &s};
    double now = 0.0;
};

TEST_F(RealCameraTest, OneWheelNotchWithZoomSettingsOneMultipliesTheDistanceByOneOver105) {
    s.cameraDefaultZoomPowerMouse = 1.0f;
    s.cameraDefaultZoomSpeed = 1.0f;
    const float before = real.GetDistance();
    onReal.OnMouseWheel(0, 120, 0, 0);
    EXPECT_NEAR(real.GetDistance(), before / 1.05f, 1e-4);
    // Three notches back, within the limits.
    onReal.OnMouseWheel(0, -360, 0, 0);
    EXPECT_NEAR(real.GetDistance(), before * 1.05f * 1.05f, 1e-3);
}

TEST_F(RealCameraTest, TheForwardKeyMovesTheTargetAheadUntilItIsReleased) {
    Vector3 ahead;
    QuaternionAxisZ(ahead, real.GetLocalOrientation());
    const Vector3 start = real.GetTarget();
    onReal.OnKeyDown(0, 1, KeyOf(5));
    Wait(1000);
    const Vector3 moved = real.GetTarget();
    const float along = (moved.x - start.x) * ahead.x + (moved.y - start.y) * ahead.y;
    const float across = (moved.x - start.x) * ahead.y - (moved.y - start.y) * ahead.x;
    EXPECT_GT(along, 1.0f);
    EXPECT_NEAR(across, 0.0f, 1e-3);
    onReal.OnKeyUp(0, 1, KeyOf(5));
    Wait(3000);
    const Vector3 eased = real.GetTarget();
    Wait(1000);
    EXPECT_NEAR(real.GetTarget().x, eased.x, 1e-4) << "the scroll has eased to a stop";
    EXPECT_NEAR(real.GetTarget().y, eased.y, 1e-4);
}

TEST_F(RealCameraTest, AHeldViewIsTakenOverWithItsDirectionByTheFirstMotion) {
    // A start view: held, looking north-east and down.
    real.LookFromTo({20, 10, 30}, {60, 50, 0});
    Vector3 before;
    QuaternionAxisZ(before, real.GetLocalOrientation());
    // Nothing that stops motion takes it over.
    onReal.Deactivate();
    onReal.OnKeyUp(0, 1, KeyOf(5));
    EXPECT_NE(real.GetFlags() & CCamera::kFlagHeld, 0);
    onReal.OnKeyDown(0, 1, KeyOf(8));
    EXPECT_EQ(real.GetFlags() & CCamera::kFlagHeld, 0);
    Vector3 after;
    QuaternionAxisZ(after, real.GetLocalOrientation());
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    EXPECT_NEAR(after.z, before.z, 1e-3);
    // The eye stays over the same point.
    EXPECT_NEAR(real.GetLocalPosition().x, 20.0f, 0.5f);
    EXPECT_NEAR(real.GetLocalPosition().y, 10.0f, 0.5f);
    // And the camera now moves: right of the view.
    const Vector3 start = real.GetTarget();
    Wait(1000);
    Vector3 right;
    QuaternionAxisX(right, real.GetLocalOrientation());
    EXPECT_GT((real.GetTarget().x - start.x) * right.x + (real.GetTarget().y - start.y) * right.y, 0.5f);
}

} // namespace
