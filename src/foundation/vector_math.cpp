/*
 * Does the vector and quaternion arithmetic that the orientation turns near the end are built
 * from. A turn towards a direction reads one of the object's axes out of q, makes the target unit
 * length with UnitDirection, takes the turn axis from a cross product and the angle from an
 * arccos, and gives both to RotateAbout. The new rotation goes on the left of q, so turn axes are
 * in the frame q maps into. The axis formulas hold for unit quaternions, and no function here
 * renormalises one.
 */
#include "foundation/vector_math.h"

#include <cmath>

namespace {

// Axes shorter than this are taken as "no turn".
constexpr float kMinAxisLength = 0.00001f;

// Rotates q by angle about axis, or leaves it alone when the axis is too short
// to give a direction (a target straight ahead, straight behind or straight up).
void RotateAbout(Quaternion& q, const Vector3& axis, float angle) {
    const float length = VectorLength(axis);
    // Written as a negated comparison so that a NaN length also returns. For the cross product of
    // two unit vectors the length is the sine of their angle, so directions within about 0.00001
    // radians of parallel or opposite cause no turn.
    if (!(length >= kMinAxisLength) || !std::isfinite(angle))
        return;
    Quaternion r;
    QuaternionFromAngleAxis(r, angle, axis);
    QuaternionMultiply(q, r);
}

// dir / |dir|; false for a zero or non-finite direction, which gives no target.
bool UnitDirection(Vector3& out, const Vector3& dir) {
    const float length = VectorLength(dir);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    out = {dir.x / length, dir.y / length, dir.z / length};
    return true;
}

} // namespace

// The braces build the whole result before it is assigned, so out may be a or b.
Vector3& VectorAdd(Vector3& out, const Vector3& a, const Vector3& b) {
    out = {a.x + b.x, a.y + b.y, a.z + b.z};
    return out;
}

Vector3& VectorSubtract(Vector3& out, const Vector3& a, const Vector3& b) {
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
    return out;
}

Vector3& VectorScale(Vector3& out, const Vector3& a, float s) {
    out = {a.x * s, a.y * s, a.z * s};
    return out;
}

Vector3& VectorCross(Vector3& out, const Vector3& a, const Vector3& b) {
    // Through a temporary so that out may alias a or b.
    const Vector3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    out = r;
    return out;
}

float VectorDot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3& VectorNegate(Vector3& out, const Vector3& a) {
    out = {-a.x, -a.y, -a.z};
    return out;
}

float VectorLength(const Vector3& a) {
    return std::sqrt(VectorDot(a, a));
}

Vector3& VectorNormalize(Vector3& out, const Vector3& a) {
    const float length = VectorLength(a);
    if (length > 0.0f)
        out = {a.x / length, a.y / length, a.z / length};
    else
        out = a;
    return out;
}

// Rounding can push the dot product of two unit vectors just past 1, where arccos gives NaN. A NaN
// input fails both tests and is returned as it is.
float ClampUnit(float x) {
    if (x < -1.0f)
        return -1.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

Quaternion& QuaternionSetIdentity(Quaternion& q) {
    q = {1.0f, 0.0f, 0.0f, 0.0f};
    return q;
}

Quaternion& QuaternionMultiply(Quaternion& q, const Quaternion& r) {
    const Quaternion a = q; // r may alias q
    const Quaternion b = r;
    q.w = b.w * a.w - (b.x * a.x + b.y * a.y + b.z * a.z);
    q.x = b.w * a.x + a.w * b.x + (b.y * a.z - b.z * a.y);
    q.y = b.w * a.y + a.w * b.y + (b.z * a.x - b.x * a.z);
    q.z = b.w * a.z + a.w * b.z + (b.x * a.y - b.y * a.x);
    return q;
}

Quaternion& QuaternionInverseMultiply(Quaternion& out, const Quaternion& a, const Quaternion& b) {
    Quaternion result = a;
    QuaternionMultiply(result, Quaternion{b.w, -b.x, -b.y, -b.z});
    out = result;
    return out;
}

Quaternion& QuaternionFromAngleAxis(Quaternion& out, float angle, const Vector3& axis) {
    const float length = VectorLength(axis);
    if (!(length > 0.0f)) {
        // No axis, no rotation (rather than a quaternion of NaNs).
        return QuaternionSetIdentity(out);
    }
    const float half = angle * 0.5f;
    const float s = std::sin(half) / length;
    out = {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
    return out;
}

Quaternion& QuaternionFromAxisAngle(Quaternion& out, const Vector3& axis, float angle) {
    return QuaternionFromAngleAxis(out, angle, axis);
}

Quaternion& QuaternionSetAxisAngle(Quaternion& out, const Vector3& axis, float angle) {
    return QuaternionFromAngleAxis(out, angle, axis);
}

Quaternion& QuaternionSlerp(Quaternion& out, float t, const Quaternion& q0, const Quaternion& q1) {
    Quaternion to = q1;
    float c = q0.w * to.w + q0.x * to.x + q0.y * to.y + q0.z * to.z;
    // q and -q are the same rotation, so a negative cosine means that the negated end lies nearer;
    // without the flip the path would take the long way round.
    if (c < 0.0f) {
        to = {-to.w, -to.x, -to.y, -to.z};
        c = -c;
    }
    float k0;
    float k1;
    // Below about 0.014 radians the sines get too small to divide by well, so the weights become
    // linear there. Halfway along a theta of pi/4 both weights are 0.3827 / 0.7071 = 0.541.
    if (1.0f - c > 0.0001f) {
        const float theta = std::acos(ClampUnit(c));
        const float sinTheta = std::sin(theta);
        k0 = std::sin((1.0f - t) * theta) / sinTheta;
        k1 = std::sin(t * theta) / sinTheta;
    } else {
        k0 = 1.0f - t;
        k1 = t;
    }
    const Quaternion from = q0;
    out = {k0 * from.w + k1 * to.w, k0 * from.x + k1 * to.x, k0 * from.y + k1 * to.y,
           k0 * from.z + k1 * to.z};
    return out;
}

Vector3& QuaternionRotateVector(Vector3& out, const Quaternion& q, const Vector3& v) {
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 in = v;
    const float uv2 = 2.0f * VectorDot(u, in);
    const float k = q.w * q.w - VectorDot(u, u);
    Vector3 cross;
    VectorCross(cross, u, in);
    const float s2 = 2.0f * q.w;
    out = {uv2 * u.x + k * in.x + s2 * cross.x, uv2 * u.y + k * in.y + s2 * cross.y,
           uv2 * u.z + k * in.z + s2 * cross.z};
    return out;
}

Vector3& QuaternionAxisX(Vector3& out, const Quaternion& q) {
    out = {1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z, 2.0f * q.x * q.y + 2.0f * q.w * q.z,
           2.0f * q.x * q.z - 2.0f * q.w * q.y};
    return out;
}

Vector3& QuaternionAxisY(Vector3& out, const Quaternion& q) {
    out = {2.0f * q.x * q.y - 2.0f * q.w * q.z, 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z,
           2.0f * q.y * q.z + 2.0f * q.w * q.x};
    return out;
}

Vector3& QuaternionAxisZ(Vector3& out, const Quaternion& q) {
    out = {2.0f * q.x * q.z + 2.0f * q.w * q.y, 2.0f * q.y * q.z - 2.0f * q.w * q.x,
           1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y};
    return out;
}

Quaternion& OrientTurnToDirection(Quaternion& q, const Vector3& dir) {
    // Replaces q entirely and ignores dir.z. For dir = (1, 0, 0) the yaw is 0 + pi/2, which
    // carries -y onto +x.
    const float angle = std::atan2(dir.y, dir.x) + kHalfPi;
    return QuaternionFromAngleAxis(q, angle, Vector3{0.0f, 0.0f, 1.0f});
}

Quaternion& OrientRotateLocal(Quaternion& q, const Vector3& axis, float angle) {
    Quaternion r;
    QuaternionFromAngleAxis(r, angle, axis);
    return QuaternionMultiply(q, r);
}

Quaternion& OrientTurnTowards(Quaternion& q, const Vector3& dir) {
    Vector3 a;
    QuaternionAxisY(a, q);
    Vector3 n;
    if (!UnitDirection(n, dir))
        return q;
    Vector3 k;
    // The facing axis is -a, so n x a equals facing x n; the minus in the dot product below has
    // the same cause. A target 90 degrees off turns q by 9 degrees, and the next call by 8.1.
    VectorCross(k, n, a);
    const float phi = std::acos(ClampUnit(-VectorDot(a, n)));
    RotateAbout(q, k, 0.1f * phi);
    return q;
}

Quaternion& OrientAlignUpAxis(Quaternion& q, const Vector3& dir) {
    Vector3 a;
    QuaternionAxisZ(a, q);
    Vector3 n;
    if (!UnitDirection(n, dir))
        return q;
    Vector3 k;
    // Making k unit length keeps RotateAbout from rejecting it as too short, so a very small tilt
    // is corrected as well.
    if (!UnitDirection(k, VectorCross(k, a, n)))
        return q; // already up, or exactly upside down: no axis to turn about
    const float phi = std::acos(ClampUnit(VectorDot(a, n)));
    RotateAbout(q, k, phi);
    return q;
}

Quaternion& OrientTurnHorizontal(Quaternion& q, const Vector3& dir, bool damped) {
    Vector3 f;
    VectorNegate(f, QuaternionAxisY(f, q));
    Vector3 u;
    QuaternionAxisZ(u, q);
    Vector3 side;
    // (u x dir) x u is dir without its part along u: with u = (0, 0, 1) and dir = (3, 0, 4), side
    // is (0, 3, 0) and across is (3, 0, 0).
    VectorCross(side, u, dir);
    Vector3 across;
    VectorCross(across, side, u);
    // A direction along the up axis has no horizontal part to face.
    Vector3 h;
    if (!UnitDirection(h, across))
        return q;
    Vector3 k;
    // f and h are both at right angles to u, so k lies along u or -u and the turn keeps the up
    // axis in place. With h exactly behind f, k vanishes and q stays as it is.
    VectorCross(k, f, h);
    float phi = std::acos(ClampUnit(VectorDot(f, h)));
    if (damped)
        phi *= 0.4f;
    RotateAbout(q, k, phi);
    return q;
}

Quaternion& OrientFaceHorizontal(Quaternion& q, const Vector3& dir) {
    return OrientTurnHorizontal(q, dir, false);
}
