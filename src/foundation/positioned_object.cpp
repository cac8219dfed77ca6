/*
 * Derives an object's world placement from its local one, and saves or restores the local part.
 * RotateBy and TransformBy start from the local values, so repeated calls do not accumulate. A
 * change to the local values, by ReadPosition for instance, leaves the world values stale until
 * TransformBy runs, and GetWorldMatrix reads only the world values.
 */
#include "foundation/positioned_object.h"

#include "foundation/stream.h"

void CPositionedObject::CopyPlacement(const CPositionedObject& other) {
    localPosition_ = other.localPosition_;
    worldPosition_ = other.worldPosition_;
    localOrientation_ = other.localOrientation_;
    worldOrientation_ = other.worldOrientation_;
}

void CPositionedObject::RotateBy(const Quaternion& q) {
    // q must not refer to this object's own world orientation, which is overwritten here before q
    // is used.
    worldOrientation_ = localOrientation_;
    QuaternionMultiply(worldOrientation_, q);
}

void CPositionedObject::TransformBy(const Quaternion& q, const Vector3& offset) {
    RotateBy(q);
    Vector3 rotated;
    // The position turns by q alone, not by the combined orientation, because an object's own turn
    // does not move its origin.
    QuaternionRotateVector(rotated, q, localPosition_);
    VectorAdd(worldPosition_, rotated, offset);
}

void CPositionedObject::WritePosition(CStream& file) {
    file.WriteFloat(localPosition_.x);
    file.WriteFloat(localPosition_.y);
    file.WriteFloat(localPosition_.z);
    file.WriteFloat(localOrientation_.w);
    file.WriteFloat(localOrientation_.x);
    file.WriteFloat(localOrientation_.y);
    file.WriteFloat(localOrientation_.z);
}

void CPositionedObject::ReadPosition(CStream& file) {
    // Decoded from a scratch stream so that a short read leaves the placement as it was.
    std::uint8_t raw[28];
    if (file.Read(raw, 28) != 28) {
        // Nothing is returned, so the stream's state is how a caller learns of the short read.
        file.SetGood(false);
        return;
    }
    CMemoryStream bytes;
    bytes.Write(raw, 28);
    bytes.Seek(0);
    localPosition_.x = bytes.ReadFloat();
    localPosition_.y = bytes.ReadFloat();
    localPosition_.z = bytes.ReadFloat();
    localOrientation_.w = bytes.ReadFloat();
    localOrientation_.x = bytes.ReadFloat();
    localOrientation_.y = bytes.ReadFloat();
    localOrientation_.z = bytes.ReadFloat();
}

// The formulas assume a unit quaternion; nothing here normalises it. A quarter turn about z, w = z
// = 0.7071, gives row 0 = (0, 1, 0) and row 1 = (-1, 0, 0), so local x points along world y.
Matrix4& CPositionedObject::GetWorldMatrix(Matrix4& out) const {
    const float w = worldOrientation_.w, x = worldOrientation_.x, y = worldOrientation_.y,
                z = worldOrientation_.z;
    out(0, 0) = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out(0, 1) = 2.0f * x * y + 2.0f * w * z;
    out(0, 2) = 2.0f * x * z - 2.0f * w * y;
    out(0, 3) = 0.0f;
    out(1, 0) = 2.0f * x * y - 2.0f * w * z;
    out(1, 1) = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out(1, 2) = 2.0f * y * z + 2.0f * w * x;
    out(1, 3) = 0.0f;
    out(2, 0) = 2.0f * x * z + 2.0f * w * y;
    out(2, 1) = 2.0f * y * z - 2.0f * w * x;
    out(2, 2) = 1.0f - 2.0f * x * x - 2.0f * y * y;
    out(2, 3) = 0.0f;
    out(3, 0) = worldPosition_.x;
    out(3, 1) = worldPosition_.y;
    out(3, 2) = worldPosition_.z;
    out(3, 3) = 1.0f;
    return out;
}
