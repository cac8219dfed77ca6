// A managed object that stands somewhere: a local placement relative to its
// parent frame and the world placement derived from it.
#pragma once

#include "foundation/base_object.h"
#include "foundation/vector_math.h"

class CPositionedObject : public CBaseObject {
public:
    // Both orientations start as the identity; positions are set by creators.
    CPositionedObject() = default;

    // Copies local and world position and orientation.
    virtual void CopyPlacement(const CPositionedObject& other);
    // World orientation := q (x) local orientation.
    virtual void RotateBy(const Quaternion& q);
    // RotateBy(q), then world position := local position rotated by q, plus offset.
    virtual void TransformBy(const Quaternion& q, const Vector3& offset);
    // Local position (three floats) then local orientation (w, x, y, z): 28 bytes.
    virtual void WritePosition(CStream& file);
    virtual void ReadPosition(CStream& file);

    // Rows for row vectors (v' = v M): rotation of the world orientation,
    // world position in row 3.
    Matrix4& GetWorldMatrix(Matrix4& out) const;

    // Turning the local orientation (+z up, facing along local -y).
    void TurnToDirection(const Vector3& dir) { OrientTurnToDirection(localOrientation_, dir); }
    void RotateLocal(const Vector3& axis, float angle) { OrientRotateLocal(localOrientation_, axis, angle); }
    void TurnTowards(const Vector3& dir) { OrientTurnTowards(localOrientation_, dir); }
    void AlignUpAxis(const Vector3& dir) { OrientAlignUpAxis(localOrientation_, dir); }
    void FaceHorizontal(const Vector3& dir) { OrientFaceHorizontal(localOrientation_, dir); }
    void TurnHorizontal(const Vector3& dir, bool damped) {
        OrientTurnHorizontal(localOrientation_, dir, damped);
    }

    const Vector3& GetLocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; }
    const Vector3& GetWorldPosition() const { return worldPosition_; }
    void SetWorldPosition(const Vector3& p) { worldPosition_ = p; }
    const Quaternion& GetLocalOrientation() const { return localOrientation_; }
    void SetLocalOrientation(const Quaternion& q) { localOrientation_ = q; }
    const Quaternion& GetWorldOrientation() const { return worldOrientation_; }
    void SetWorldOrientation(const Quaternion& q) { worldOrientation_ = q; }

protected:
    Vector3 localPosition_;
    Vector3 worldPosition_;
    Quaternion localOrientation_;
    Quaternion worldOrientation_;
};
