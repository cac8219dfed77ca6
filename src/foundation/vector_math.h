// Three-float vectors, unit quaternions and 4x4 float matrices.
//
// All arithmetic is single precision and angles are radians. Operations that
// produce a vector or quaternion write it through an output parameter and
// return that parameter, so that calls can be chained.
//
// Placement convention: +z is up and an object faces along its local -y axis.
#pragma once

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Stored w first; the identity is (1, 0, 0, 0).
struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// 16 floats, row-major: element (r, c) at position 4r + c.
struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }
};

// m with rows and columns swapped: the same transform for column vectors
// instead of row vectors.
inline Matrix4 Transposed(const Matrix4& m) {
    Matrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t(r, c) = m(c, r);
    return t;
}

// Constants shared by the engine.
inline constexpr Vector3 kZeroVector{0.0f, 0.0f, 0.0f};
inline constexpr Quaternion kIdentityQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr float kOne = 1.0f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kQuarterPi = 0.7853982f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kInversePi = 0.3183099f;

// ---- vectors ----

Vector3& VectorAdd(Vector3& out, const Vector3& a, const Vector3& b);
Vector3& VectorSubtract(Vector3& out, const Vector3& a, const Vector3& b);
Vector3& VectorScale(Vector3& out, const Vector3& a, float s);
Vector3& VectorCross(Vector3& out, const Vector3& a, const Vector3& b);
float VectorDot(const Vector3& a, const Vector3& b);
Vector3& VectorNegate(Vector3& out, const Vector3& a);
float VectorLength(const Vector3& a);
// a / |a|; a zero vector stays zero.
Vector3& VectorNormalize(Vector3& out, const Vector3& a);
// x limited to [-1, 1]; arccos arguments pass through it.
float ClampUnit(float x);

// ---- quaternions ----

Quaternion& QuaternionSetIdentity(Quaternion& q);
// q := r (x) q, the Hamilton product with r on the left.
Quaternion& QuaternionMultiply(Quaternion& q, const Quaternion& r);
// out = conj(b) (x) a: the rotation from b to a for unit quaternions.
Quaternion& QuaternionInverseMultiply(Quaternion& out, const Quaternion& a, const Quaternion& b);
// Three spellings of one operation: the rotation by angle about axis. The
// axis need not be unit length but must not be zero.
Quaternion& QuaternionFromAngleAxis(Quaternion& out, float angle, const Vector3& axis);
Quaternion& QuaternionFromAxisAngle(Quaternion& out, const Vector3& axis, float angle);
Quaternion& QuaternionSetAxisAngle(Quaternion& out, const Vector3& axis, float angle);
// Spherical interpolation from q0 (t = 0) to q1 (t = 1) along the shorter arc.
Quaternion& QuaternionSlerp(Quaternion& out, float t, const Quaternion& q0, const Quaternion& q1);
// v rotated by the unit quaternion q = (s, u): 2(u.v)u + (s^2 - u.u)v + 2s(u x v).
Vector3& QuaternionRotateVector(Vector3& out, const Quaternion& q, const Vector3& v);

// The rows of the rotation matrix of q (as in a world matrix for row vectors):
// row 0 is the object's +x axis, row 1 its +y axis, row 2 its +z (up) axis.
Vector3& QuaternionAxisX(Vector3& out, const Quaternion& q);
Vector3& QuaternionAxisY(Vector3& out, const Quaternion& q);
Vector3& QuaternionAxisZ(Vector3& out, const Quaternion& q);

// ---- orientation turning ----
//
// These change an orientation q in place; rotating q by R means q := R (x) q.
// CPositionedObject's orientation operations apply them to its local
// orientation. An axis shorter than 0.00001 leaves q unchanged.

// q := the yaw by atan2(dir.y, dir.x) + pi/2, so that -y points along the
// horizontal part of dir.
Quaternion& OrientTurnToDirection(Quaternion& q, const Vector3& dir);
// Rotates q by angle about axis.
Quaternion& OrientRotateLocal(Quaternion& q, const Vector3& axis, float angle);
// Turns the facing axis one tenth of the way towards dir, about any axis.
Quaternion& OrientTurnTowards(Quaternion& q, const Vector3& dir);
// Turns the +z axis onto dir completely.
Quaternion& OrientAlignUpAxis(Quaternion& q, const Vector3& dir);
// Turns the facing axis about the up axis onto the horizontal part of dir;
// when damped, only 0.4 of the angle.
Quaternion& OrientTurnHorizontal(Quaternion& q, const Vector3& dir, bool damped);
Quaternion& OrientFaceHorizontal(Quaternion& q, const Vector3& dir);
