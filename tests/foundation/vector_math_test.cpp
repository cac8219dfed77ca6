/*
 * Checks the vector, quaternion and orientation functions against values worked out by hand. An
 * orientation faces along its -y axis with +z up, so the identity faces -90 degrees when measured
 * from +x, and a yaw of d degrees faces d - 90. The vector and quaternion functions write to their
 * first argument and also return the result, which is why calls can be nested inside the Expect
 * helpers. The Orient functions change the quaternion in place.
 */
#include "foundation/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The default tolerance for one float component. Some calls pass 0 to demand exact values, and
// angles in degrees get a wider one because the conversion multiplies the rounding error by about
// 57.
constexpr float kTol = 1e-5f;
const double kPi = 3.14159265358979323846;

// Compares component by component, so q and -q count as different although they are the same
// rotation. The expected values therefore fix the sign as well.
void ExpectQuat(const Quaternion& q, float w, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(q.w, w, tol);
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
}

void ExpectVec(const Vector3& v, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Yaw of an orientation whose up axis is +z: the angle of its facing axis -y
// measured from +x, in degrees.
double FacingDegrees(const Quaternion& q) {
    Vector3 y;
    QuaternionAxisY(y, q);
    // The result lies between -180 and 180. For the identity the y axis is (0, 1, 0), so the
    // facing axis is (0, -1, 0) and the angle is -90.
    return std::atan2(-y.y, -y.x) * 180.0 / kPi;
}

Quaternion Yaw(double degrees) {
    // A quaternion holds half the angle, hence 360 and not 180: for 90 degrees the half angle is
    // pi/4 and both w and z are about 0.7071.
    const double half = degrees * kPi / 360.0;
    return Quaternion{static_cast<float>(std::cos(half)), 0.0f, 0.0f, static_cast<float>(std::sin(half))};
}

} // namespace

TEST(VectorMath, Constants) {
    EXPECT_EQ(kHalfPi, 1.5707964f);
    EXPECT_EQ(kQuarterPi, 0.7853982f);
    EXPECT_EQ(kTwoPi, 6.2831855f);
    EXPECT_EQ(kInversePi, 0.3183099f);
    ExpectQuat(kIdentityQuaternion, 1, 0, 0, 0, 0);
    ExpectVec(kZeroVector, 0, 0, 0, 0);
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m(r, c), r == c ? 1.0f : 0.0f);
    m(1, 3) = 7.0f;
    // Storage is row by row: row 1, column 3 is element 1 * 4 + 3 = 7.
    EXPECT_EQ(m.m[7], 7.0f);
}

TEST(VectorMath, VectorOperations) {
    Vector3 out;
    ExpectVec(VectorCross(out, {1, 0, 0}, {0, 1, 0}), 0, 0, 1, 0);
    ExpectVec(VectorCross(out, {0, 1, 0}, {1, 0, 0}), 0, 0, -1, 0);
    // Comes to (-3, 6, -3); with no zero among the inputs, a swapped index or sign shows up.
    ExpectVec(VectorCross(out, {2, 3, 4}, {5, 6, 7}), 3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5, 0);
    ExpectVec(VectorAdd(out, {1, 2, 3}, {4, 5, 6}), 5, 7, 9, 0);
    ExpectVec(VectorNegate(out, {1, -2, 3}), -1, 2, -3, 0);
    EXPECT_EQ(VectorDot({1, 2, 3}, {4, 5, 6}), 32.0f);
    EXPECT_EQ(VectorLength({3, 4, 12}), 13.0f);
    // The output may be one of the inputs.
    Vector3 a{1, 0, 0};
    // The function has to read its inputs before it writes. If x were stored first, a.x would
    // already be 0 when z = a.x * 1 - a.y * 0 is computed, giving 0 instead of 1.
    ExpectVec(VectorCross(a, a, Vector3{0, 1, 0}), 0, 0, 1, 0);
}

TEST(VectorMath, ClampUnit) {
    // The case 1.0001 stands for a dot product of unit vectors that rounding has pushed just past
    // 1, where acos would return NaN.
    struct Case {
        float in, out;
    } cases[] = {{-2.0f, -1.0f}, {-1.0f, -1.0f}, {-0.25f, -0.25f}, {0.0f, 0.0f},
                 {0.5f, 0.5f},   {1.0f, 1.0f},   {1.0001f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampUnit(c.in), c.out) << c.in;
}

TEST(VectorMath, MultiplyPutsTheSecondOnTheLeft) {
    // 90 degrees about +x, then 90 degrees about +z (applied in world terms).
    Quaternion q = Quaternion{std::sqrt(0.5f), std::sqrt(0.5f), 0, 0};
    const Quaternion r{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
    // The result replaces q and means "q first, then r". The reverse product would have y = -0.5,
    // so the check below tells the two orders apart.
    QuaternionMultiply(q, r);
    // r (x) q worked out by hand: (0.5, 0.5, 0.5, 0.5).
    ExpectQuat(q, 0.5f, 0.5f, 0.5f, 0.5f);
    // So the up axis first goes to -y (about x) and then to +x (about z).
    Vector3 up;
    ExpectVec(QuaternionRotateVector(up, q, {0, 0, 1}), 1, 0, 0);
    ExpectVec(QuaternionAxisZ(up, q), 1, 0, 0);
}

TEST(VectorMath, InverseMultiplyGivesTheRotationBetween) {
    const Quaternion a = Yaw(70);
    const Quaternion b = Yaw(30);
    Quaternion d;
    // The result is the turn that leads from b to a: 70 - 30 = 40 degrees.
    QuaternionInverseMultiply(d, a, b);
    const Quaternion e = Yaw(40);
    ExpectQuat(d, e.w, e.x, e.y, e.z);
    // b followed by d is a.
    Quaternion back = b;
    QuaternionMultiply(back, d);
    ExpectQuat(back, a.w, a.x, a.y, a.z);
}

// The three functions differ in argument order, so a mix-up between them matters. With the axis
// (0, 0, 2) and a half angle of pi/2, z must be 1; an axis that was not normalised would give 2.
TEST(VectorMath, AngleAxisNormalisesTheAxisInAllThreeForms) {
    Quaternion q;
    const float pi = static_cast<float>(kPi);
    ExpectQuat(QuaternionFromAngleAxis(q, pi, {0, 0, 2}), std::cos(pi / 2), 0, 0, 1);
    ExpectQuat(QuaternionFromAxisAngle(q, {0, 0, 2}, pi), 0, 0, 0, 1);
    ExpectQuat(QuaternionSetAxisAngle(q, {0, 3, 0}, pi / 2), std::sqrt(0.5f), 0, std::sqrt(0.5f), 0);
    // A zero axis gives no rotation rather than NaNs.
    ExpectQuat(QuaternionFromAngleAxis(q, 1.0f, {0, 0, 0}), 1, 0, 0, 0, 0);
}

TEST(VectorMath, Slerp) {
    const Quaternion id{1, 0, 0, 0};
    Quaternion out;
    ExpectQuat(QuaternionSlerp(out, 0.5f, id, Quaternion{0, 0, 0, 1}), 0.70710677f, 0, 0, 0.70710677f);
    // Both ends are the same rotation with opposite signs. The second has to be negated first,
    // since a plain blend of the two would cancel to zero.
    ExpectQuat(QuaternionSlerp(out, 0.5f, id, Quaternion{-1, 0, 0, 0}), 1, 0, 0, 0);
    ExpectQuat(QuaternionSlerp(out, 0.0f, Yaw(10), Yaw(100)), Yaw(10).w, 0, 0, Yaw(10).z);
    ExpectQuat(QuaternionSlerp(out, 1.0f, Yaw(10), Yaw(100)), Yaw(100).w, 0, 0, Yaw(100).z);
    const Quaternion third = Yaw(40);
    // A third of the way from 10 to 100 degrees is 40.
    ExpectQuat(QuaternionSlerp(out, 1.0f / 3.0f, Yaw(10), Yaw(100)), third.w, 0, 0, third.z);
    // Nearly equal quaternions take the linear branch.
    const Quaternion near{0.99999994f, 0, 0, 0.0003f};
    QuaternionSlerp(out, 0.5f, id, near);
    ExpectQuat(out, 0.5f * (1.0f + near.w), 0, 0, 0.5f * near.z, 1e-7f);
}

TEST(VectorMath, RotateVectorAndAxesAgree) {
    // The tilted axis has three different non-zero parts, so every term of the rotation takes
    // part. Rotating a basis vector must give the same result as the matching axis function.
    const Quaternion q = [] {
        Quaternion r;
        return QuaternionFromAngleAxis(r, 0.7f, {1, 2, 3});
    }();
    const Vector3 basis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 axes[3];
    QuaternionAxisX(axes[0], q);
    QuaternionAxisY(axes[1], q);
    QuaternionAxisZ(axes[2], q);
    for (int i = 0; i < 3; ++i) {
        Vector3 r;
        QuaternionRotateVector(r, q, basis[i]);
        ExpectVec(r, axes[i].x, axes[i].y, axes[i].z);
    }
}

TEST(Orientation, TurnToDirection) {
    // The starting value is not even a unit quaternion, because the function sets the orientation
    // outright and ignores the old one.
    Quaternion q{0.3f, 0.3f, 0.3f, 0.3f};
    OrientTurnToDirection(q, {1, 0, 0});
    // Turning from -y to +x is a yaw of 90 degrees, so the half angle is pi/4.
    ExpectQuat(q, std::cos(kQuarterPi), 0, 0, std::sin(kQuarterPi));
    EXPECT_NEAR(FacingDegrees(q), 0.0, 1e-4);
    struct Case {
        Vector3 dir;
        double facing;
    } cases[] = {{{0, 1, 0}, 90}, {{-1, 0, 5}, 180}, {{0, -2, 0}, -90}, {{1, 1, -3}, 45}};
    for (const Case& c : cases) {
        OrientTurnToDirection(q, c.dir);
        double got = FacingDegrees(q);
        // Facing -x lies on the seam of atan2, where rounding may give -180 instead of 180. Adding
        // 360 brings both to the same value.
        if (c.facing == 180 && got < 0)
            got += 360;
        EXPECT_NEAR(got, c.facing, 1e-3);
    }
}

TEST(Orientation, RotateLocalTurnsInWorldTerms) {
    Quaternion q = Yaw(20);
    OrientRotateLocal(q, {0, 0, 5}, static_cast<float>(kPi / 6));
    // Yaw(20) faces -70, and 30 degrees more about z gives -40. The axis length of 5 has no effect
    // on the angle.
    EXPECT_NEAR(FacingDegrees(q), -90 + 20 + 30, 1e-4);
}

TEST(Orientation, TurnTowardsGoesATenthOfTheWay) {
    Quaternion q{1, 0, 0, 0}; // facing -y, i.e. -90 degrees
    OrientTurnTowards(q, {1, 0, 0});
    const Quaternion nine = Yaw(9);
    ExpectQuat(q, nine.w, nine.x, nine.y, nine.z);
    // Each call closes a tenth of the remaining angle.
    double remaining = 81;
    for (int i = 0; i < 5; ++i) {
        // 81 degrees remain after the first call, then 72.9, then 65.61: the step shrinks with the
        // gap, so repeated calls approach the target without passing it. The length of the
        // direction does not matter.
        OrientTurnTowards(q, {3, 0, 0});
        remaining *= 0.9;
        EXPECT_NEAR(FacingDegrees(q), -remaining, 1e-3);
    }
}

TEST(Orientation, TurnTowardsTiltsOutOfThePlane) {
    Quaternion q{1, 0, 0, 0};
    OrientTurnTowards(q, {0, 0, 1}); // a tenth of the 90 degrees up from -y
    Vector3 y;
    QuaternionAxisY(y, q);
    // FacingDegrees sees only the horizontal part, so the rise is taken from the z component of
    // the facing axis.
    const double facingUp = std::asin(-y.z) * 180.0 / kPi;
    EXPECT_NEAR(facingUp, 9.0, 1e-3);
}

TEST(Orientation, AlignUpAxis) {
    Quaternion q{1, 0, 0, 0};
    OrientAlignUpAxis(q, {0, 2, 2});
    Vector3 up;
    ExpectVec(QuaternionAxisZ(up, q), 0, std::sqrt(0.5f), std::sqrt(0.5f));
    // Starts from the tilted result of the first call, and the up axis still reaches the new
    // direction in a single step.
    OrientAlignUpAxis(q, {1, 0, 0});
    ExpectVec(QuaternionAxisZ(up, q), 1, 0, 0);
}

TEST(Orientation, HorizontalTurns) {
    Quaternion q{1, 0, 0, 0};
    // The height of 7 is ignored; only the horizontal part (1, 0) sets the heading.
    OrientFaceHorizontal(q, {1, 0, 7});
    EXPECT_NEAR(FacingDegrees(q), 0.0, 1e-3);
    Vector3 up;
    ExpectVec(QuaternionAxisZ(up, q), 0, 0, 1); // a pure yaw

    // 90 degrees to the side, damped: 36 degrees.
    q = {1, 0, 0, 0};
    OrientTurnHorizontal(q, {1, 0, 0}, true);
    EXPECT_NEAR(FacingDegrees(q), -90 + 36, 1e-3);
    q = {1, 0, 0, 0};
    OrientTurnHorizontal(q, {1, 0, 0}, false);
    EXPECT_NEAR(FacingDegrees(q), 0, 1e-3);
    // The mirrored case turns the other way by the same amount, to -126 degrees.
    q = {1, 0, 0, 0};
    OrientTurnHorizontal(q, {-1, 0, 0}, true);
    EXPECT_NEAR(FacingDegrees(q), -90 - 36, 1e-3);
}

// A zero direction has no heading, and two opposite vectors have a zero cross product and so no
// unique axis to turn about. In such cases the functions must leave the orientation as it was and
// not divide by zero.
TEST(Orientation, DegenerateDirectionsLeaveTheOrientationUnchanged) {
    const Quaternion start = Yaw(30);
    Vector3 facing;
    QuaternionAxisY(facing, start); // +y axis: exactly opposite the facing axis
    struct Case {
        const char* name;
        Vector3 dir;
        int op; // 0 towards, 1 face horizontal, 2 damped horizontal, 3 align up
    } cases[] = {
        {"towards, behind", facing, 0},
        {"towards, zero", {0, 0, 0}, 0},
        {"horizontal, behind", facing, 1},
        {"horizontal, straight up", {0, 0, 1}, 1},
        {"horizontal, straight down", {0, 0, -4}, 2},
        {"horizontal, zero", {0, 0, 0}, 1},
        {"align, already up", {0, 0, 3}, 3},
        {"align, zero", {0, 0, 0}, 3},
        {"align, upside down", {0, 0, -1}, 3},
    };
    for (const Case& c : cases) {
        // Each case works on a fresh copy, so one that does move the orientation cannot disturb
        // the next.
        Quaternion q = start;
        switch (c.op) {
        case 0:
            OrientTurnTowards(q, c.dir);
            break;
        case 1:
            OrientFaceHorizontal(q, c.dir);
            break;
        case 2:
            OrientTurnHorizontal(q, c.dir, true);
            break;
        default:
            OrientAlignUpAxis(q, c.dir);
            break;
        }
        ExpectQuat(q, start.w, start.x, start.y, start.z, 1e-6f);
        EXPECT_TRUE(std::isfinite(q.w)) << c.name;
    }
}
