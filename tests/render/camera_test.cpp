/*
 * Drives a camera through its public calls and compares the resulting position, axes, speeds and
 * flags with values worked out by hand. Most tests build a rig that joins the camera to settings,
 * a fake world and a fake listener, set a starting state, run one or more ticks with Advance, and
 * read the getters. Input calls mostly set wanted values, and the tick then eases speeds, follows
 * or scrolls the target, applies limits and places the eye. The fakes record height queries,
 * object searches and listener calls, so tests can also count the work done. The saved-state tests
 * write a record by hand into a memory stream and load it into a bare camera.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "services/settings.h"
#include "camera_fakes.h"
#include "foundation/stream.h"
#include "render/camera.h"

namespace {

using camerafakes::FakeListener;
using camerafakes::FakeWorld;

constexpr float kPi = 3.14159265f;
// Absolute tolerance for results that went through several float operations. Neighbouring floats
// near 50 are about 4e-6 apart, so 1e-4 leaves room for rounding at the coordinates used here.
constexpr float kEps = 1e-4f;

// The local z axis is the direction of view. With the x axis pointing right, the y axis points
// down the screen, so a level view has a y axis of (0, 0, -1).
Vector3 AxisZ(const CCamera& camera) {
    Vector3 v;
    return QuaternionAxisZ(v, camera.GetLocalOrientation());
}

Vector3 AxisX(const CCamera& camera) {
    Vector3 v;
    return QuaternionAxisX(v, camera.GetLocalOrientation());
}

Vector3 AxisY(const CCamera& camera) {
    Vector3 v;
    return QuaternionAxisY(v, camera.GetLocalOrientation());
}

Quaternion ZRotation(float angle) {
    Quaternion q;
    return QuaternionFromAxisAngle(q, {0, 0, 1}, angle);
}

// An eps of 0 demands exact equality, which tests use where a value must be copied or snapped
// rather than computed.
void ExpectVector(const Vector3& v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Compares components, not rotations: q and -q turn space the same way but fail here, so the
// expected sign matters. The order is w, x, y, z.
void ExpectQuaternion(const Quaternion& q, float w, float x, float y, float z) {
    EXPECT_NEAR(q.w, w, kEps);
    EXPECT_NEAR(q.x, x, kEps);
    EXPECT_NEAR(q.y, y, kEps);
    EXPECT_NEAR(q.z, z, kEps);
}

// A camera on default settings, free to move, over the given world.
struct Rig {
    // The camera keeps using this object after initialisation: tests change fields later and see
    // the effect. Members are destroyed in reverse order, so settings, world and listener outlive
    // the camera declared after them.
    CSettings settings;
    FakeWorld world;
    FakeListener listener;
    CCamera camera;

    explicit Rig(bool withWorld = true) {
        camera.InitFromSettings(&settings, 2.0f, 100.0f, 2.0f * kPi / 7.0f);
        // InitFromSettings leaves the camera held, and a held camera does not move in Advance.
        // Without this call the motion tests would see nothing change.
        camera.SetHeld(false);
        if (withWorld)
            camera.SetWorld(&world);
        camera.SetListener(&listener);
    }
};

// ---- easing ----

struct ScalarEase {
    // The step is (wanted - current) * rate * dt, with a rate of 1/3 in the test below. From 0 to
    // 3 with dt 0.5 that is 3 / 3 * 0.5 = 0.5.
    float current, wanted, dt, expected;
};

// The crossing cases guard against running past the goal on a long time step. From 3 to 1 with dt
// 4 the raw step is -2 / 3 * 4 = -2.67, giving 0.33, so the result is set to 1 instead.
TEST(CameraEase, ScalarStepsSnapsAndCrossings) {
    const ScalarEase cases[] = {
        {0.0f, 0.0025f, 1.0f, 0.0025f},      // step 0.00083 below 0.001: lands on wanted
        {0.0f, 3.0f, 1.0f, 1.0f},            // a third of the way
        {0.0f, 3.0f, 0.5f, 0.5f},            // scaled by the time step
        {0.0f, 1.0f, 5.0f, 1.0f},            // overshoots upward in magnitude
        {3.0f, 1.0f, 4.0f, 1.0f},            // falls below wanted's magnitude
        {2.0f, 0.0f, 1.0f, 2.0f - 2.0f / 3}, // slowing down eases
        {-1.0f, 1.0f, 1.0f, -1.0f / 3},      // equal magnitudes at the start: no crossing
    };
    for (const ScalarEase& c : cases) {
        // EaseScalar changes its first argument in place, so it works on a copy and the failure
        // message can still print the starting value.
        float current = c.current;
        EaseScalar(current, c.wanted, 1.0f / 3.0f, c.dt);
        EXPECT_NEAR(current, c.expected, 1e-6f) << c.current << " -> " << c.wanted << " dt " << c.dt;
    }
}

TEST(CameraEase, VectorUsesTheStepLength) {
    Vector3 v{0, 0, 0};
    // The snap looks at the length of the whole step, not at single components: sqrt(0.002² +
    // 0.001²) / 3 is about 0.00075, under 0.001, so the vector lands on its goal.
    EaseVector(v, {0.002f, 0.001f, 0}, 1.0f / 3.0f, 1.0f); // step length 0.00075
    ExpectVector(v, 0.002f, 0.001f, 0, 1e-7f);

    v = {0, 0, 0};
    EaseVector(v, {3, 0, 0}, 1.0f / 3.0f, 1.0f);
    ExpectVector(v, 1, 0, 0, 1e-6f);

    v = {0, 0, 0};
    // The raw step of 5 / 3 would pass the goal at 1. The zero tolerance below checks that the
    // vector lands on it exactly.
    EaseVector(v, {0, 1, 0}, 1.0f / 3.0f, 5.0f);
    ExpectVector(v, 0, 1, 0, 0);
}

TEST(CameraEase, SpeedingUpIsImmediateSlowingDownEases) {
    Rig rig;
    rig.camera.SetYawSpeed(0.5f);
    EXPECT_EQ(rig.camera.GetYawSpeed(), 0.5f);
    // A smaller magnitude is stored as the wanted speed and leaves the current one alone. The next
    // tick closes a third of the gap: 0.5 - 0.4 / 3 = 0.367.
    rig.camera.SetYawSpeed(0.1f);
    EXPECT_EQ(rig.camera.GetYawSpeed(), 0.5f);
    rig.camera.Advance(1.0f);
    EXPECT_NEAR(rig.camera.GetYawSpeed(), 0.5f + (0.1f - 0.5f) / 3.0f, 1e-6f);

    rig.camera.SetPitchSpeed(-0.2f);
    EXPECT_EQ(rig.camera.GetPitchSpeed(), -0.2f);
    // Zoom speed differs from yaw and pitch: even speeding up waits for the tick, so the current
    // value is still 0 here.
    rig.camera.SetZoomSpeed(2.0f);
    EXPECT_EQ(rig.camera.GetZoomSpeed(), 0.0f);

    // Stopping sets the wanted speeds to zero rather than the current ones, so the motion runs
    // out: pitch speed goes from -0.2 to -0.133 in one tick.
    rig.camera.StopInput();
    rig.camera.Advance(1.0f);
    EXPECT_NEAR(rig.camera.GetPitchSpeed(), -0.2f + 0.2f / 3.0f, 1e-6f);
}

// ---- zoom and distance limits ----

struct DistanceCase {
    float start, expected;
};

// Between the hard and soft minimum the distance is pushed outward by 1.1 times the gap, divided
// by the width of the band. For 3.5 that is 0.5 * 1.1 / 1, giving 4.05, slightly past the soft
// limit. The two upper cases end at 80 because the hard maximum is applied even though the soft
// one is 100.
TEST(CameraZoom, DefaultLimitsAfterOneTick) {
    // Hard limits 3 and 80, soft limits 4 and 100.
    const DistanceCase cases[] = {
        {2.0f, 3.0f},                   // below the hard minimum
        {3.5f, 3.5f + 0.5f * 1.1f / 1}, // pulled toward the soft minimum
        {50.0f, 50.0f},
        {90.0f, 80.0f}, // the hard maximum lies below the soft one
        {95.0f, 80.0f},
    };
    for (const DistanceCase& c : cases) {
        Rig rig;
        rig.camera.SetDistanceAndPitch({c.start, kIdentityQuaternion, kPi / 4});
        rig.camera.Advance(1.0f);
        EXPECT_NEAR(rig.camera.GetDistance(), c.expected, 1e-5f) << c.start;
    }
}

TEST(CameraZoom, ZoomByClampsToTheSoftLimitsThenTheHardOneWins) {
    Rig rig;
    EXPECT_EQ(rig.camera.GetDistance(), 30.0f);
    // The argument is not a plain distance: one unit moves 30 to 31.5.
    rig.camera.ZoomBy(1.0f);
    EXPECT_NEAR(rig.camera.GetDistance(), 31.5f, 1e-5f);
    rig.camera.ZoomBy(200.0f);
    EXPECT_EQ(rig.camera.GetDistance(), 100.0f);
    // ZoomBy itself clamps to the soft range, so the distance may stand at 100 until the tick
    // applies the hard maximum of 80. At the near end the soft minimum 4 lies above the hard
    // minimum 3, so that clamp already satisfies both.
    rig.camera.Advance(1.0f);
    EXPECT_EQ(rig.camera.GetDistance(), 80.0f);
    rig.camera.ZoomBy(-200.0f);
    EXPECT_EQ(rig.camera.GetDistance(), 4.0f);
}

TEST(CameraZoom, BriefingLimitsUnderTheirFlag) {
    Rig rig;
    rig.settings.cameraBriefingMaxLimitDistanceToCarrier = 50.0f;
    rig.settings.cameraBriefingMaxDistanceToCarrier = 60.0f;
    // With this flag on, the briefing pair replaces the default limits: the tick cuts 70 to the
    // hard 50, while ZoomBy stops at the soft 60.
    rig.camera.SetBriefingLimits(true);
    rig.camera.SetDistanceAndPitch({70.0f, kIdentityQuaternion, kPi / 4});
    rig.camera.Advance(1.0f);
    EXPECT_EQ(rig.camera.GetDistance(), 50.0f);
    rig.camera.ZoomBy(100.0f);
    EXPECT_EQ(rig.camera.GetDistance(), 60.0f);
}

TEST(CameraZoom, ZoomSpeedMovesTheDistance) {
    Rig rig;
    rig.camera.SetZoomSpeed(3.0f);
    // The speed eases before it is used: it rises from 0 to 3 / 3 = 1 within this tick, and the
    // distance then grows by 1 * 1, from 30 to 31.
    rig.camera.Advance(1.0f);
    EXPECT_NEAR(rig.camera.GetDistance(), 31.0f, 1e-5f);
}

// The 20 to 80 degree range is applied when pitch speed moves the angle, not on each tick. A pitch
// of 1.5 radians, about 86 degrees, therefore survives an idle tick, and the smallest pitch speed
// brings it to 80. A speed of -2 then overshoots downward and stops at 20.
TEST(CameraPitch, ShortcutPitchOutsideTheLimitsStaysUntilPitchSpeed) {
    Rig rig;
    rig.camera.SetDistanceAndPitch({30.0f, kIdentityQuaternion, 1.5f}); // above 80 degrees
    rig.camera.Advance(1.0f);
    EXPECT_EQ(rig.camera.GetPitch(), 1.5f);
    rig.camera.SetPitchSpeed(0.01f);
    rig.camera.Advance(1.0f);
    EXPECT_NEAR(rig.camera.GetPitch(), 80.0f * kPi / 180.0f, 1e-6f);
    rig.camera.SetPitchSpeed(-2.0f);
    rig.camera.Advance(1.0f);
    EXPECT_NEAR(rig.camera.GetPitch(), 20.0f * kPi / 180.0f, 1e-6f);
}

TEST(CameraYaw, YawSpeedTurnsAboutUp) {
    Rig rig;
    rig.camera.SetYawSpeed(0.25f);
    // A speed of 0.25 radians over one tick turns the yaw by 0.25, and a quaternion holds the half
    // angle, hence 0.125. SetYaw below replaces the heading instead of adding to it.
    rig.camera.Advance(1.0f);
    ExpectQuaternion(rig.camera.GetYaw(), std::cos(0.125f), 0, 0, std::sin(0.125f));
    rig.camera.SetYaw(1.0f);
    ExpectQuaternion(rig.camera.GetYaw(), std::cos(0.5f), 0, 0, std::sin(0.5f));
}

// ---- following and scrolling ----

TEST(CameraFollow, TargetMovesAFifthOfTheWayAndRisesTowardTheObject) {
    Rig rig;
    rig.camera.SetTarget({10, 10, 0});
    EXPECT_EQ(rig.camera.GetTarget().z, 2.0f); // flat ground plus the height above it
    CameraObjectInfo unit;
    // The world finds objects by the map key, which must match the number passed to FollowKey.
    unit.key = 7;
    unit.position = {50, 60, 5};
    rig.world.objects[7] = unit;
    rig.camera.FollowKey(7);
    // Horizontally the target covers a fifth of the gap: 10 + 40 * 0.2 = 18 and 10 + 50 * 0.2 =
    // 20. Height closes a tenth of the gap to the object's height plus 2, so z goes from 2 to 2.5.
    rig.camera.Advance(1.0f);
    ExpectVector(rig.camera.GetTarget(), 18.0f, 20.0f, 2.0f + (5.0f + 2.0f - 2.0f) * 0.1f);
    EXPECT_EQ(rig.camera.GetFollowedKey(), 7);
    // The step does not scale with the time step.
    rig.camera.Advance(0.1f);
    EXPECT_NEAR(rig.camera.GetTarget().x, 18.0f + 32.0f * 0.2f, kEps);
}

TEST(CameraFollow, TargetStaysOnTheTerrain) {
    Rig rig;
    rig.camera.SetTarget({10, 10, 0});
    CameraObjectInfo unit;
    unit.position = {500, -100, 0};
    rig.world.objects[3] = unit;
    rig.camera.FollowKey(3);
    // A fifth of the way would be x = 10 + 490 * 0.2 = 108 and y = 10 - 110 * 0.2 = -12. Both
    // leave the terrain, so they are clamped to its edges, 99 and 0.
    rig.camera.Advance(1.0f);
    EXPECT_EQ(rig.camera.GetTarget().x, 99.0f);
    EXPECT_EQ(rig.camera.GetTarget().y, 0.0f);
}

TEST(CameraFollow, FollowingStopsScrollAndScrollingStopsFollowing) {
    Rig rig;
    rig.camera.SetTarget({10, 10, 0});
    CameraObjectInfo unit;
    unit.position = {50, 60, 5};
    rig.world.objects[7] = unit;
    rig.camera.SetScroll(1.0f, 0.0f);
    rig.camera.Advance(1.0f);
    EXPECT_NE(rig.camera.GetScrollVelocity().x, 0.0f);
    // Starting to follow clears both the current and the wanted scroll velocity. Were the wanted
    // one kept, the next tick would scroll again and end the following at once.
    rig.camera.FollowKey(7);
    ExpectVector(rig.camera.GetScrollVelocity(), 0, 0, 0, 0);
    ExpectVector(rig.camera.GetWantedScrollVelocity(), 0, 0, 0, 0);

    const float before = rig.camera.GetTarget().x;
    rig.camera.SetScroll(1.0f, 0.0f);
    rig.camera.Advance(1.0f);
    const float speed = 2.0f / 15.0f;
    // Scrolling is faster from farther out. At distance 30 with soft limits 4 and 100 the factor
    // is 26 / 108 + 0.2, about 0.441, so this tick scrolls by 0.133 * 0.441, about 0.059.
    const float factor = (30.0f - 4.0f) / ((100.0f - 4.0f) * 1.125f) + 0.2f;
    // Within one tick the follow step comes first and the scroll is added to its result. The
    // scroll then drops the followed key to -1, so following contributes one last step.
    const float afterFollow = before + (50.0f - before) * 0.2f;
    EXPECT_NEAR(rig.camera.GetTarget().x, afterFollow + speed * factor, kEps);
    EXPECT_EQ(rig.camera.GetFollowedKey(), -1);

    // An object that is gone leaves the view flag to the scroll, which clears it.
    rig.camera.FollowKey(99);
    rig.camera.SetFollowView(true);
    rig.camera.SetScroll(0.0f, 1.0f);
    rig.camera.Advance(1.0f);
    EXPECT_EQ(rig.camera.GetFollowedKey(), -1);
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagFollowView, 0);
}

TEST(CameraFollow, ViewFromTheFollowedObject) {
    Rig rig;
    CameraObjectInfo unit;
    unit.position = {50, 60, 5};
    unit.orientation = ZRotation(kPi / 2); // faces +x
    unit.boundingSize = {1, 1, 3};
    unit.boundingOffset = {0, 0, 1};
    rig.world.objects[9] = unit;
    rig.camera.FollowKey(9);
    rig.camera.SetFollowView(true);
    // The eye goes to the top of the object's box: base 5 plus offset 1 plus size 3 gives z = 9.
    // The size is added whole, not halved.
    rig.camera.Advance(1.0f);
    ExpectVector(rig.camera.GetLocalPosition(), 50, 60, 9);
    ExpectVector(AxisZ(rig.camera), 1, 0, 0);
    ExpectVector(AxisX(rig.camera), 0, -1, 0); // roll levelled: right is horizontal
    ExpectVector(AxisY(rig.camera), 0, 0, -1);
}

TEST(CameraScroll, BoundedTargetGoesBackOntoTheCircle) {
    Rig rig;
    rig.camera.SetTarget({50, 50, 0});
    // The target starts exactly on the rim, 2 to the right of the centre at x = 48. Scrolling
    // along +x takes it outside, and it is put back on the circle at (50, 50).
    rig.camera.SetBounds({48, 50, 0}, 2.0f);
    rig.camera.SetScroll(30.0f, 0.0f);
    rig.camera.Advance(1.0f);
    EXPECT_NEAR(rig.camera.GetTarget().x, 50.0f, kEps);
    EXPECT_NEAR(rig.camera.GetTarget().y, 50.0f, kEps);
}

// ---- placement, ground and obstacles ----

TEST(CameraPlace, EyeBehindTheTargetRaisedAboveTheGround) {
    Rig rig;
    rig.camera.SetDistanceAndPitch({10.0f, kIdentityQuaternion, 0.0f});
    rig.camera.SetTarget({50, 50, 0});
    const Vector3 target = rig.camera.GetTarget();
    rig.camera.PlaceCamera();
    // Level view along +y from 10 behind; the minimum height 4 lifts the eye,
    // and the view is turned back onto the target.
    ExpectVector(rig.camera.GetLocalPosition(), 50, 40, 4);
    // The target stands 2 above flat ground and the eye at 4, so the view drops 2 over a run of
    // 10: len is sqrt(104), about 10.2, and the z part of the axis about -0.196.
    const float len = std::sqrt(100.0f + (4 - target.z) * (4 - target.z));
    ExpectVector(AxisZ(rig.camera), 0, 10 / len, (target.z - 4) / len);
}

TEST(CameraPlace, PitchLooksDownOnTheTarget) {
    Rig rig;
    rig.camera.SetTarget({50, 50, 0});
    // At 45 degrees the distance splits evenly: 20 * 0.707 = 14.14 back from the target and 14.14
    // above its height of 2, which puts the eye near (50, 35.86, 16.14).
    rig.camera.SetDistanceAndPitch({20.0f, kIdentityQuaternion, kPi / 4});
    rig.camera.PlaceCamera();
    const float s = std::sqrt(0.5f);
    ExpectVector(AxisZ(rig.camera), 0, s, -s);
    ExpectVector(rig.camera.GetLocalPosition(), 50, 50 - 20 * s, 2 + 20 * s);
}

struct ClearanceCase {
    const char* what;
    bool withObject;
    Vector3 position, size, offset;
    float eyeZ, maxHeight, expected;
};

// The eye must stand at least ground + rise + 4 high. An obstacle's top is its base plus offset
// plus size, scaled by a weight, and the rise is what remains above the ground. At distance 5 the
// top 1 + 6 = 7 counts half, 3.5, so the rise is 1.5 and the eye goes to 7.5. With full weight the
// rise is 5 and the eye goes to 11, unless the maximum height cuts the rise to 3.
TEST(CameraGround, ClearanceOverGroundAndWeightedObstacles) {
    // Flat ground at 2, eye at (50, 50), minimum height 4.
    const ClearanceCase cases[] = {
        {"ground only", false, {}, {}, {}, 1, 100, 6},
        {"weight 0.5 at distance 5", true, {55, 50, 1}, {0, 0, 6}, {}, 1, 100, 2 + (3.5f - 2) + 4},
        {"inside the circle: weight 1", true, {52, 50, 1}, {3, 4, 6}, {}, 1, 100, 2 + 5 + 4},
        {"beyond 10: weight 0", true, {70, 50, 1}, {0, 0, 6}, {}, 1, 100, 6},
        {"too big: skipped", true, {50, 50, 1}, {0, 0, 150}, {}, 1, 100, 6},
        {"offset too high: skipped", true, {50, 50, 1}, {0, 0, 6}, {0, 0, 101}, 1, 100, 6},
        {"rise limited by the maximum height", true, {52, 50, 1}, {3, 4, 6}, {}, 1, 3, 2 + 3 + 4},
        {"offset counts", true, {52, 50, 1}, {3, 4, 6}, {0, 0, 2}, 1, 100, 2 + 7 + 4},
        {"eye already high", true, {52, 50, 1}, {3, 4, 6}, {}, 20, 100, 20},
    };
    for (const ClearanceCase& c : cases) {
        Rig rig;
        rig.settings.cameraMaxHeight = c.maxHeight;
        rig.world.ground = [](float, float) { return 2.0f; };
        if (c.withObject) {
            CameraObjectInfo o;
            o.position = c.position;
            o.boundingSize = c.size;
            o.boundingOffset = c.offset;
            rig.world.nearby.push_back(o);
        }
        rig.camera.SetLocalPosition({50, 50, c.eyeZ});
        // Called directly instead of through Advance, so no placement or shake step touches the
        // eye before the check.
        rig.camera.KeepAboveGround();
        EXPECT_NEAR(rig.camera.GetLocalPosition().z, c.expected, kEps) << c.what;
        // Exactly one object search is made per call. The assertion stops the test before the
        // entry is indexed when the list is empty.
        ASSERT_EQ(rig.world.collects.size(), 1u);
        EXPECT_EQ(rig.world.collects[0].radius, 16.0f);
        ExpectVector(rig.world.collects[0].point, 50, 50, c.eyeZ, 0);
    }
}

TEST(CameraGround, SamplingStaysOnTheTerrain) {
    Rig rig;
    rig.world.width = 4;
    rig.world.height = 4;
    rig.world.ground = [](float x, float) { return x; };
    float average, lowest, highest;
    // Samples lie 1 apart and reach 2 to either side of (1, 1), so -1 to 3 on each axis, with -1
    // dropped as off the terrain. The heights sum to 1 for the point itself plus 4 * (0 + 1 + 2 +
    // 3) = 24, hence 25 / 17.
    rig.camera.SampleGround({1, 1, 0}, 1.0f, 2.0f, 2.0f, average, lowest, highest);
    // The point itself, then x and y in 0..3 (16 samples).
    EXPECT_EQ(rig.world.heightQueries, 17);
    EXPECT_NEAR(average, 25.0f / 17.0f, 1e-6f);
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 3.0f);
}

TEST(CameraGround, NoTerrainNoGroundQueries) {
    Rig rig;
    rig.world.terrain = false;
    // Without terrain the ground counts as height 0: the given z of 7 is replaced by 0 + 2, and x
    // and y are not clamped to any edge.
    rig.camera.SetTarget({500, -20, 7});
    EXPECT_EQ(rig.camera.GetTarget().z, 2.0f);
    rig.camera.Advance(1.0f);
    EXPECT_EQ(rig.world.heightQueries, 0);
    EXPECT_EQ(rig.camera.GetTarget().x, 500.0f);
}

TEST(CameraGround, UselessSampleStepDoesNotSpin) {
    Rig rig;
    // Adding 1e-30 to a float near 50 leaves it unchanged, so a loop that advances by this step
    // would never end. A step of 0 has the same effect.
    rig.settings.cameraTerrainSensitiveArea = 1e-30f;
    rig.camera.SetTarget({50, 50, 0});
    rig.settings.cameraTerrainSensitiveArea = 0.0f;
    rig.camera.SetTarget({50, 50, 0});
    // The bound allows each of the two SetTarget calls its centre point and a grid of 512 by 512
    // samples.
    EXPECT_LT(rig.world.heightQueries, 2 * (1 + 512 * 512));
}

TEST(CameraGround, GroundPointOnTheViewAxis) {
    CCamera camera;
    camera.SetLocalPosition({3, 4, 10});
    ASSERT_TRUE(camera.LookAlong({0, 1, -1}));
    Vector3 p;
    // The ray from (3, 4, 10) falls 10 while moving 10 along y, so it meets the plane z = 0 at (3,
    // 14, 0). When the view points upward, the eye's own position is returned instead.
    camera.GetGroundPoint(p);
    ExpectVector(p, 3, 14, 0);
    ASSERT_TRUE(camera.LookAlong({0, 1, 1})); // looking up never meets the ground
    camera.GetGroundPoint(p);
    ExpectVector(p, 3, 4, 10, 0);
}

// ---- shakes ----

struct ShakeCase {
    Vector3 at;
    bool added;
    float amplitude;
};

// The strength is full up to a distance of 8 and falls in a straight line to nothing at 20, that
// is amplitude * (20 - d) / 12. At 14 an amplitude of 2 becomes 1. At 20 nothing is left, so no
// shake is stored.
TEST(CameraShake, AmplitudeFallsOffWithDistance) {
    const ShakeCase cases[] = {
        {{8, 0, 0}, true, 2.0f},
        {{0, 14, 0}, true, 1.0f},
        {{20, 0, 0}, false, 0.0f},
        {{6, 8, 50}, true, 2.0f * 10.0f / 12.0f}, // horizontal distance 10; height does not count
    };
    for (const ShakeCase& c : cases) {
        CCamera camera;
        camera.SetHeld(true); // focus on the eye
        camera.SetLocalPosition({0, 0, 0});
        camera.AddShake(c.at, 1.5f, 2.0f, 0.25f);
        ASSERT_EQ(camera.GetShakes().size(), c.added ? 1u : 0u);
        if (!c.added)
            continue;
        EXPECT_NEAR(camera.GetShakes()[0].amplitude, c.amplitude, 1e-6f);
        // Durations are stored in ticks, 30 to each unit passed in: 1.5 * 30 = 45.
        EXPECT_EQ(camera.GetShakes()[0].duration, 45.0f);
        EXPECT_EQ(camera.GetShakes()[0].elapsed, 0.0f);
        EXPECT_EQ(camera.GetShakes()[0].decay, 0.25f);
    }
}

TEST(CameraShake, FocusIsTheTargetWhenFree) {
    Rig rig;
    rig.camera.SetTarget({50, 50, 0});
    // The shake is 19 from the target, just inside the reach of 20. Once the camera is held,
    // distance is measured from the eye at the origin, about 85 away, so the same call adds
    // nothing.
    rig.camera.AddShake({50, 69, 0}, 1, 1, 0);
    EXPECT_EQ(rig.camera.GetShakes().size(), 1u);
    rig.camera.SetHeld(true);
    rig.camera.SetLocalPosition({0, 0, 0});
    rig.camera.AddShake({50, 69, 0}, 1, 1, 0);
    EXPECT_EQ(rig.camera.GetShakes().size(), 1u);
}

TEST(CameraShake, RaisesTheEyeAndExpires) {
    // The calm rig runs the same ticks without a shake, so the difference in eye height is the
    // shake's share alone.
    Rig calm, shaken;
    for (Rig* r : {&calm, &shaken})
        r->camera.SetTarget({50, 50, 0});
    shaken.camera.AddShake({50, 50, 0}, 0.05f, 2.0f, 0.5f); // lasts 1.5 ticks
    calm.camera.Advance(1.0f);
    shaken.camera.Advance(1.0f);
    EXPECT_NEAR(shaken.camera.GetLocalPosition().z - calm.camera.GetLocalPosition().z, 2.0f, 1e-5f);
    calm.camera.Advance(1.0f);
    shaken.camera.Advance(1.0f);
    // A shake acts with the time elapsed before the tick: 0 in the first, which gives the full 2,
    // and 1 in the second, which gives about 1.11. Elapsed time then reaches 2, past the duration
    // of 1.5, and the shake is removed. The third tick shows that the offset is not carried over
    // in the eye position.
    const float second = std::exp(-0.5f) * std::cos(kPi / 2 * 0.26666668f) * 2.0f;
    EXPECT_NEAR(shaken.camera.GetLocalPosition().z - calm.camera.GetLocalPosition().z, second, 1e-5f);
    EXPECT_TRUE(shaken.camera.GetShakes().empty());
    calm.camera.Advance(1.0f);
    shaken.camera.Advance(1.0f);
    EXPECT_NEAR(shaken.camera.GetLocalPosition().z, calm.camera.GetLocalPosition().z, 1e-6f);
}

TEST(CameraShake, UnusableDurationStillLeaves) {
    Rig rig;
    rig.camera.SetTarget({50, 50, 0});
    // Comparisons with NaN are false, so a test for elapsed >= duration would never remove this
    // shake. Expiry has to treat a duration that cannot be compared as already over.
    rig.camera.AddShake({50, 50, 0}, std::nanf(""), 1.0f, 0.0f);
    ASSERT_EQ(rig.camera.GetShakes().size(), 1u);
    rig.camera.Advance(1.0f);
    EXPECT_TRUE(rig.camera.GetShakes().empty());
}

// ---- shortcuts ----

TEST(CameraShortcuts, EightSlotsStoreAndRecall) {
    Rig rig;
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(rig.camera.StoreShortcut(k)) << k;
    EXPECT_FALSE(rig.camera.StoreShortcut(8));
    EXPECT_FALSE(rig.camera.StoreShortcut(-1));

    rig.camera.SetYaw(0.7f);
    // The quaternion passed here is ignored: the yaw of 0.7 set just before is what gets stored.
    rig.camera.SetDistanceAndPitch({20.0f, kIdentityQuaternion, 0.5f});
    EXPECT_TRUE(rig.camera.StoreShortcut(2));
    // Storing also writes to the settings object, where the yaw is kept as an axis and an angle.
    const CameraShortcut& stored = rig.settings.cameraShortcuts[2];
    EXPECT_EQ(stored.distance, 20.0f);
    EXPECT_NEAR(stored.axisX, 0.0f, kEps);
    EXPECT_NEAR(stored.axisY, 0.0f, kEps);
    EXPECT_NEAR(stored.axisZ, 1.0f, kEps);
    EXPECT_NEAR(stored.angle, 0.7f, kEps);
    EXPECT_EQ(stored.pitch, 0.5f);

    rig.camera.SetYaw(-1.0f);
    rig.camera.SetDistanceAndPitch({50.0f, kIdentityQuaternion, 1.0f});
    rig.camera.SetYawSpeed(0.3f);
    rig.camera.SetScroll(1, 1);
    // Recall takes distance and pitch from the slot and keeps the current heading. It also stops
    // the yaw at once, without easing, and clears the wanted scroll, so earlier input cannot pull
    // the camera off the recalled view.
    EXPECT_TRUE(rig.camera.RecallShortcut(2));
    EXPECT_EQ(rig.camera.GetDistance(), 20.0f);
    EXPECT_EQ(rig.camera.GetPitch(), 0.5f);
    ExpectQuaternion(rig.camera.GetYaw(), std::cos(-0.5f), 0, 0, std::sin(-0.5f)); // the yaw stays
    EXPECT_EQ(rig.camera.GetYawSpeed(), 0.0f);
    ExpectVector(rig.camera.GetWantedScrollVelocity(), 0, 0, 0, 0);
}

TEST(CameraShortcuts, RecallEightIsFalseAndChangesNothing) {
    Rig rig;
    rig.camera.SetDistanceAndPitch({25.0f, kIdentityQuaternion, 0.9f});
    rig.camera.SetYawSpeed(0.3f);
    rig.camera.SetScroll(1, 0);
    // The index has to be checked before any input is stopped: the speeds set above must survive a
    // refused recall.
    EXPECT_FALSE(rig.camera.RecallShortcut(8));
    EXPECT_EQ(rig.camera.GetDistance(), 25.0f);
    EXPECT_EQ(rig.camera.GetPitch(), 0.9f);
    EXPECT_EQ(rig.camera.GetYawSpeed(), 0.3f);
    EXPECT_EQ(rig.camera.GetWantedScrollVelocity().x, 1.0f);
}

TEST(CameraShortcuts, LoadFromSettings) {
    CSettings settings;
    // The fields are distance, axis x, y, z, angle and pitch. The axis has length 2 and is
    // normalised on loading, so a quarter turn gives (0.707, 0, 0, 0.707). In the next slot a zero
    // axis cannot be normalised and yields the identity, whatever the angle.
    settings.cameraShortcuts[0] = {12.0f, 0.0f, 0.0f, 2.0f, kPi / 2, 0.6f};
    settings.cameraShortcuts[1] = {13.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.6f}; // zero axis
    settings.cameraShortcuts[2].distance = 40.0f;                        // defaults: pitch 45 (degrees)
    settings.cameraDefaultDistanceToCarrier = 40.0f;
    settings.cameraDefaultXDeploy = 5.0f;
    settings.cameraDefaultYDeploy = 6.0f;
    settings.cameraDefaultHeight = 7.0f;
    CCamera camera;
    camera.InitFromSettings(&settings, 2.0f, 100.0f, 1.0f);
    EXPECT_EQ(camera.GetShortcut(0).distance, 12.0f);
    ExpectQuaternion(camera.GetShortcut(0).yaw, std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));
    EXPECT_EQ(camera.GetShortcut(0).pitch, 0.6f);
    ExpectQuaternion(camera.GetShortcut(1).yaw, 1, 0, 0, 0);
    EXPECT_NEAR(camera.GetShortcut(2).pitch, kPi / 4, 1e-6f);
    // 4 and 5 keep their construction values; 6 and 7 take the default distance.
    EXPECT_EQ(camera.GetShortcut(5).distance, 30.0f);
    EXPECT_EQ(camera.GetShortcut(6).distance, 40.0f);
    EXPECT_EQ(camera.GetShortcut(7).distance, 40.0f);
    EXPECT_NEAR(camera.GetShortcut(7).pitch, kPi / 4, 1e-6f);
    EXPECT_EQ(camera.GetDistance(), 40.0f);
    // No world is attached yet, so the target takes the configured height of 7 as it stands, with
    // nothing added for ground.
    ExpectVector(camera.GetTarget(), 5, 6, 7, 0);
    EXPECT_NEAR(camera.GetPitch(), kPi / 4, 1e-6f);
    EXPECT_NE(camera.GetFlags() & CCamera::kFlagHeld, 0);
    float nearClip, farClip, fov;
    camera.GetProjection(nearClip, farClip, fov);
    EXPECT_EQ(nearClip, 2.0f);
    EXPECT_EQ(farClip, 100.0f);
    EXPECT_EQ(fov, 1.0f);
}

TEST(CameraShortcuts, IdentityYawSavesAsAxisXAngleZero) {
    CSettings settings;
    CCamera camera;
    camera.InitFromSettings(&settings, 1, 2, 1);
    // An identity rotation has no axis of its own, so a fixed one, x with angle 0, is written in
    // place of a division by zero.
    camera.SetDistanceAndPitch({9.0f, kIdentityQuaternion, 0.3f});
    camera.StoreShortcut(3);
    const CameraShortcut& s = settings.cameraShortcuts[3];
    EXPECT_EQ(s.axisX, 1.0f);
    EXPECT_EQ(s.axisY, 0.0f);
    EXPECT_EQ(s.axisZ, 0.0f);
    EXPECT_EQ(s.angle, 0.0f);
    EXPECT_EQ(s.distance, 9.0f);
}

// ---- saved state ----

struct Record {
    // The fixed part holds 28 values of 4 bytes, 112 bytes in all: target 3, height 1, yaw 4,
    // pitch 1, distance 1, scroll 7, speeds 9, flags and key. The default yaw has unit length,
    // since 0.64 + 0.36 = 1.
    Vector3 target{1, 2, 3};
    float targetHeight = 4;
    Quaternion yaw{0.8f, 0, 0, 0.6f};
    float pitch = 0.7f;
    float distance = 22;
    float scroll[7] = {0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 0.5f};
    // Three values for each of yaw, pitch and zoom, the current speed first. Distinct numbers
    // expose a wrong order: the getters must return 1, 4 and 7.
    float speeds[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::int32_t flags = 0;
    std::int32_t key = -1;
};

// The camera's saved record, field by field.
void WriteRecord(CStream& s, const Record& r, int firstShortcut) {
    s.WriteFloat(r.target.x);
    s.WriteFloat(r.target.y);
    s.WriteFloat(r.target.z);
    s.WriteFloat(r.targetHeight);
    for (float f : {r.yaw.w, r.yaw.x, r.yaw.y, r.yaw.z})
        s.WriteFloat(f);
    s.WriteFloat(r.pitch);
    s.WriteFloat(r.distance);
    for (float f : r.scroll)
        s.WriteFloat(f);
    for (float f : r.speeds)
        s.WriteFloat(f);
    s.WriteInt32(r.flags);
    s.WriteInt32(r.key);
    // Each shortcut is distance, yaw as w, x, y, z, and pitch: 24 bytes. Distance and pitch depend
    // on k, so a shortcut loaded into the wrong slot shows up.
    for (int k = firstShortcut; k < 8; ++k) {
        s.WriteFloat(100.0f + k);
        for (float f : {1.0f, 0.0f, 0.0f, 0.0f})
            s.WriteFloat(f);
        s.WriteFloat(0.01f * k);
    }
}

TEST(CameraState, Version110CarriesEightShortcuts) {
    CMemoryStream stream;
    stream.SetVersion(110);
    WriteRecord(stream, Record{}, 0);
    EXPECT_EQ(stream.GetSize(), 112 + 192);
    // Writing leaves the position at the end of the stream, so it must go back to the start before
    // loading.
    stream.Seek(0);
    CCamera camera;
    camera.Load(stream);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(camera.GetShortcut(k).distance, 100.0f + k) << k;
        EXPECT_EQ(camera.GetShortcut(k).pitch, 0.01f * k) << k;
    }
    ExpectVector(camera.GetTarget(), 1, 2, 3, 0);
    EXPECT_EQ(camera.GetTargetHeight(), 4.0f);
    ExpectQuaternion(camera.GetYaw(), 0.8f, 0, 0, 0.6f);
    EXPECT_EQ(camera.GetPitch(), 0.7f);
    EXPECT_EQ(camera.GetDistance(), 22.0f);
    ExpectVector(camera.GetScrollVelocity(), 0.1f, 0.2f, 0, 0);
    EXPECT_EQ(camera.GetYawSpeed(), 1.0f);
    EXPECT_EQ(camera.GetPitchSpeed(), 4.0f);
    EXPECT_EQ(camera.GetZoomSpeed(), 7.0f);
}

TEST(CameraState, Version111CarriesShortcutsFourToSeven) {
    CMemoryStream stream;
    stream.SetVersion(111);
    WriteRecord(stream, Record{}, 4);
    EXPECT_EQ(stream.GetSize(), 112 + 96);
    stream.Seek(0);
    CCamera camera;
    camera.Load(stream);
    // These four are not in a record of version 111, so they keep the construction distance of 30.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(camera.GetShortcut(k).distance, 30.0f) << k;
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(camera.GetShortcut(k).distance, 100.0f + k) << k;
    // Loading must consume all 208 bytes; a remainder would shift whatever follows the camera in
    // the same stream.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST(CameraState, SaveWritesTheSameRecord) {
    CMemoryStream written;
    WriteRecord(written, Record{}, 4);
    written.Seek(0);
    CCamera camera;
    camera.Load(written);
    CMemoryStream saved;
    camera.Save(saved);
    ASSERT_EQ(saved.GetSize(), written.GetSize());
    // Comparing bytes also covers values that the getter checks elsewhere leave out, such as the
    // later entries in the scroll and speed groups.
    EXPECT_EQ(std::vector<std::uint8_t>(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize()),
              std::vector<std::uint8_t>(written.GetBuffer(), written.GetBuffer() + written.GetSize()));
}

TEST(CameraState, OnlyTheFollowViewFlagIsApplied) {
    Record r;
    r.flags = CCamera::kFlagFollowView | CCamera::kFlagHeld | CCamera::kFlagBriefing;
    // A record that names a followed object loads with zero scroll velocities, although the record
    // itself holds others, because scrolling would end the following.
    r.key = 5;
    CMemoryStream stream;
    WriteRecord(stream, r, 4);
    stream.Seek(0);
    CCamera camera;
    camera.Load(stream);
    EXPECT_EQ(camera.GetFlags(), CCamera::kFlagFollowView);
    EXPECT_EQ(camera.GetFollowedKey(), 5);
    ExpectVector(camera.GetScrollVelocity(), 0, 0, 0, 0);
    ExpectVector(camera.GetWantedScrollVelocity(), 0, 0, 0, 0);

    // The same camera is loaded again while its follow-view bit is set. With no object to follow,
    // the load has to clear the bit, not merely refrain from setting it.
    r.key = -1;
    CMemoryStream again;
    WriteRecord(again, r, 4);
    again.Seek(0);
    camera.Load(again);
    EXPECT_EQ(camera.GetFlags(), 0);
    EXPECT_EQ(camera.GetFollowedKey(), -1);

    // Saved flags without the bit leave the camera's own bit alone.
    camera.SetFollowView(true);
    r.flags = 0;
    r.key = 8;
    CMemoryStream third;
    WriteRecord(third, r, 4);
    third.Seek(0);
    camera.Load(third);
    EXPECT_EQ(camera.GetFlags(), CCamera::kFlagFollowView);
}

TEST(CameraState, RecordCutShortChangesNothing) {
    CMemoryStream full;
    WriteRecord(full, Record{}, 4);
    CMemoryStream cut;
    // The missing byte belongs to the pitch of the last shortcut. Since even the first fields must
    // stay as constructed, the whole record has to be read before anything is assigned.
    cut.Write(full.GetBuffer(), full.GetSize() - 1);
    cut.Seek(0);
    CCamera camera;
    camera.Load(cut);
    EXPECT_EQ(camera.GetDistance(), 30.0f);
    ExpectVector(camera.GetTarget(), 10, 10, 2, 0);
    EXPECT_EQ(camera.GetShortcut(7).distance, 30.0f);
}

TEST(CameraState, ObjectIdentity) {
    CCamera camera;
    EXPECT_STREQ(camera.GetClassName(), "CCamera");
    EXPECT_EQ(camera.GetClassCode(), 67);
    // Gives Init something to reset; the key must be back at -1 afterwards.
    camera.FollowKey(4);
    EXPECT_EQ(camera.Init(), 1);
    EXPECT_EQ(camera.GetFollowedKey(), -1);
    float nearClip, farClip, fov;
    camera.GetProjection(nearClip, farClip, fov);
    EXPECT_EQ(nearClip, 1.0f);
    EXPECT_EQ(farClip, 2000.0f);
    EXPECT_NEAR(fov, 0.8975979f, 1e-6f);
    EXPECT_EQ(camera.Segment(), 1);
}

// ---- looking ----

TEST(CameraLook, StraightDown) {
    CCamera camera;
    camera.SetYaw(1.0f);
    camera.SetDistanceAndPitch({30.0f, kIdentityQuaternion, 0.3f});
    // A vertical direction has no horizontal part to take a heading from, so the yaw becomes the
    // identity and the earlier yaw of 1.0 is dropped.
    ASSERT_TRUE(camera.LookAlong({0, 0, -1}));
    ExpectQuaternion(camera.GetYaw(), 1, 0, 0, 0);
    ExpectVector(AxisZ(camera), 0, 0, -1);
    ExpectVector(AxisX(camera), 1, 0, 0);
    EXPECT_EQ(camera.GetPitch(), 0.3f); // the stored pitch stays
}

TEST(CameraLook, DirectionsBecomeTheViewAxis) {
    const Vector3 cases[] = {{1, 0, 0}, {-1, 0, 0},  {0, 1, 0},    {0, -1, 0},
                             {3, 4, 0}, {1, -1, -1}, {-2, 1, 0.5f}};
    for (const Vector3& d : cases) {
        CCamera camera;
        // The direction need not have unit length: (3, 4, 0) gives a view axis of (0.6, 0.8, 0).
        ASSERT_TRUE(camera.LookAlong(d));
        const float len = VectorLength(d);
        ExpectVector(AxisZ(camera), d.x / len, d.y / len, d.z / len);
        EXPECT_NEAR(AxisX(camera).z, 0.0f, kEps); // no roll
        EXPECT_GT(AxisY(camera).z, -1.0001f);
        EXPECT_LE(AxisY(camera).z, 0.0f + kEps); // screen down points downward
    }
}

TEST(CameraLook, ZeroDirectionIsRefused) {
    CCamera camera;
    camera.SetYaw(0.4f);
    const Quaternion before = camera.GetLocalOrientation();
    EXPECT_FALSE(camera.LookAlong({0, 0, 0}));
    // A length of 1e-10 counts as zero as well. Refusal returns false and leaves the orientation
    // as it was.
    EXPECT_FALSE(camera.LookAlong({1e-10f, 0, 0}));
    ExpectQuaternion(camera.GetLocalOrientation(), before.w, before.x, before.y, before.z);
}

TEST(CameraLook, LookFromToHoldsTheCamera) {
    CCamera camera;
    EXPECT_TRUE(camera.LookFromTo({1, 2, 3}, {1, 12, 3}));
    EXPECT_NE(camera.GetFlags() & CCamera::kFlagHeld, 0);
    ExpectVector(camera.GetLocalPosition(), 1, 2, 3, 0);
    ExpectVector(AxisZ(camera), 0, 1, 0);
    // The call leaves the camera held, so the focus is the eye at y = 2 and not the point looked
    // at, at y = 12.
    EXPECT_EQ(camera.GetFocusPoint().y, 2.0f);
}

// ---- listener and time ----

TEST(CameraListener, FreeCameraHearsAtTheTargetHeldCameraAtTheEye) {
    Rig rig;
    rig.world.ground = [](float, float) { return 3.0f; };
    rig.camera.SetTarget({40, 50, 0});
    rig.camera.Advance(1.0f);
    ASSERT_EQ(rig.listener.calls.size(), 1u);
    // The listener is told the target point: ground 3 plus the height of 2 above it. While held,
    // the tick still reports to the listener, using the eye and the view axis.
    ExpectVector(rig.listener.calls[0].point, 40, 50, 5, 0);

    rig.camera.SetHeld(true);
    const Vector3 eye = rig.camera.GetLocalPosition();
    const Vector3 axis = AxisZ(rig.camera);
    rig.camera.Advance(1.0f);
    ASSERT_EQ(rig.listener.calls.size(), 2u);
    ExpectVector(rig.listener.calls[1].point, eye.x, eye.y, eye.z, 0);
    ExpectVector(rig.listener.calls[1].direction, axis.x, axis.y, axis.z, 0);
    // Held: nothing else moves.
    ExpectVector(rig.camera.GetLocalPosition(), eye.x, eye.y, eye.z, 0);
}

TEST(CameraClock, AdvancesOnlyByNewTime) {
    Rig rig;
    // The listener is called once per tick, so the number of recorded calls equals the number of
    // steps taken.
    rig.camera.AdvanceTo(100.0);
    EXPECT_EQ(rig.listener.calls.size(), 0u); // the first call sets the clock
    rig.camera.AdvanceTo(102.5);
    EXPECT_EQ(rig.listener.calls.size(), 3u); // 1, 1, then 0.5
    rig.camera.AdvanceTo(102.5);
    EXPECT_EQ(rig.listener.calls.size(), 3u); // the same time again moves nothing
    rig.camera.AdvanceTo(101.0);
    EXPECT_EQ(rig.listener.calls.size(), 3u); // a clock that went back only resets
    // The step back to 101 reset the clock, so this call measures 1 from there. Measured from
    // 102.5 it would not move at all.
    rig.camera.AdvanceTo(102.0);
    EXPECT_EQ(rig.listener.calls.size(), 4u);
    rig.camera.AdvanceTo(1e12);
    EXPECT_EQ(rig.listener.calls.size(), 4u + 1001u); // catch-up is bounded
}

TEST(CameraClock, StepsMatchTheTickLoop) {
    Rig byClock, byHand;
    for (Rig* r : {&byClock, &byHand}) {
        r->camera.SetTarget({50, 50, 0});
        r->camera.SetZoomSpeed(6.0f);
        r->camera.SetYawSpeed(0.3f);
    }
    byClock.camera.AdvanceTo(0.0);
    // The split into steps affects the result because easing compounds. Zoom speed goes 2, 3.33,
    // 3.78 over steps of 1, 1 and 0.5, whereas a single step of 2.5 would reach 5.
    byClock.camera.AdvanceTo(2.5);
    byHand.camera.Advance(1.0f);
    byHand.camera.Advance(1.0f);
    byHand.camera.Advance(0.5f);
    EXPECT_EQ(byClock.camera.GetDistance(), byHand.camera.GetDistance());
    ExpectQuaternion(byClock.camera.GetYaw(), byHand.camera.GetYaw().w, 0, 0, byHand.camera.GetYaw().z);
    ExpectVector(byClock.camera.GetLocalPosition(), byHand.camera.GetLocalPosition().x,
                 byHand.camera.GetLocalPosition().y, byHand.camera.GetLocalPosition().z, 0);
}

TEST(CameraGlobal, OneCamera) {
    // Comparing addresses shows that repeated calls return the same object, not a copy.
    EXPECT_EQ(&GetCamera(), &GetCamera());
}

} // namespace
