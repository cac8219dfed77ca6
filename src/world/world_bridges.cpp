/*
 * Turns the boxes of bridge parts into flat rectangles and answers height questions against them.
 * AddPartBox places a box in the world and offers its six faces to AddFace, which keeps those that
 * point up enough. The queries walk the whole list and leave the test of each face to Project. The
 * list is not sorted by height, so the highest face is found by comparing.
 */
#include "world/world_bridges.h"

#include <algorithm>
#include <cmath>

BridgeSurface* CBridgeManager::AddFace(const Vector3& origin, const Vector3& first, const Vector3& second,
                                       const Vector3& normal) {
    // Written as a negated test so that a NaN normal is refused too. Project divides by normal.z
    // and relies on this limit.
    if (!(normal.z >= kMinNormalZ))
        return nullptr;
    Vector3 a, b;
    VectorSubtract(a, first, origin);
    VectorSubtract(b, second, origin);
    const float la = VectorLength(a);
    const float lb = VectorLength(b);
    // A degenerate box would divide by zero below.
    if (!(la >= kMinEdge) || !(lb >= kMinEdge) || !std::isfinite(la) || !std::isfinite(lb))
        return nullptr;
    BridgeSurface s;
    s.origin = origin;
    s.length1 = la;
    VectorScale(s.axis1, a, 1.0f / la);
    s.length2 = lb;
    VectorScale(s.axis2, b, 1.0f / lb);
    s.normal = normal;
    surfaces_.push_front(s);
    // The address stays good while other faces come and go, since a list does not move its
    // elements.
    return &surfaces_.front();
}

void CBridgeManager::AddPartBox(std::int32_t key, const BridgeBox& box, const Vector3& position,
                                const Quaternion& orientation) {
    Vector3 d;
    VectorAdd(d, box.centre, box.offset);
    const float x0 = box.minimum.x, y0 = box.minimum.y, z0 = box.minimum.z;
    const float x1 = box.maximum.x, y1 = box.maximum.y, z1 = box.maximum.z;
    // The corners form a path on which any three in a row span one face, with the first two
    // repeated at the end. Face 3 uses entries 3, 4 and 5, all at z1, and matches kNormals[3],
    // straight up; the two tables must keep the same order.
    const Vector3 local[8] = {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1},
                              {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}};
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        Vector3 c, r;
        VectorAdd(c, local[i], d);
        QuaternionRotateVector(r, orientation, c);
        VectorAdd(corners[i], r, position);
    }
    static const Vector3 kNormals[6] = {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    Vector3 centre;
    QuaternionRotateVector(centre, orientation, d);
    VectorAdd(centre, centre, position);
    for (int k = 0; k < 6; ++k) {
        Vector3 n;
        QuaternionRotateVector(n, orientation, kNormals[k]);
        // The middle corner of the three is the origin, and its two neighbours give the edges.
        if (BridgeSurface* s = AddFace(corners[k + 1], corners[k], corners[k + 2], n)) {
            s->key = key;
            s->centre = centre;
            s->radius = box.radius;
        }
    }
}

void CBridgeManager::RemoveKey(std::int32_t key) {
    surfaces_.remove_if([key](const BridgeSurface& s) { return s.key == key; });
}

bool CBridgeManager::Project(const BridgeSurface& s, const Vector3& p, float margin, float& planeHeight) {
    const float ex = p.x - s.centre.x;
    const float ey = p.y - s.centre.y;
    // A cheap test against a circle around the box's centre rules out far faces before the plane
    // is worked out.
    if (!(ex * ex + ey * ey <= s.radius * s.radius))
        return false;
    Vector3 d;
    VectorSubtract(d, p, s.origin);
    // Moves the point vertically onto the plane, so its own z cancels out. For the normal (0.6, 0,
    // 0.8) and d = (4, 0, 10), the dot product is 10.4 and dz = 10 - 13 = -3, which lies on the
    // plane.
    const float dz = d.z - VectorDot(s.normal, d) / s.normal.z;
    const float u = d.x * s.axis1.x + d.y * s.axis1.y + dz * s.axis1.z;
    const float v = d.x * s.axis2.x + d.y * s.axis2.y + dz * s.axis2.z;
    // The margin widens the rectangle on all four sides, and the height there continues the face's
    // slope.
    if (!(u >= -margin && u <= s.length1 + margin && v >= -margin && v <= s.length2 + margin))
        return false;
    planeHeight = s.origin.z + u * s.axis1.z + v * s.axis2.z;
    return true;
}

float CBridgeManager::GetHeight(const Vector3& p, float height) const {
    float result = height;
    for (const BridgeSurface& s : surfaces_) {
        float h;
        if (Project(s, p, 0.5f, h))
            result = std::max(result, h);
    }
    return result;
}

bool CBridgeManager::IsOverBridge(float x, float y) const {
    const Vector3 p{x, y, 0.0f};
    for (const BridgeSurface& s : surfaces_) {
        float h;
        if (Project(s, p, 0.1f, h))
            return true;
    }
    return false;
}

void CBridgeManager::GetTopSurface(float x, float y, Vector3& normal, float& height) const {
    height = 0.0f;
    normal = {0.0f, 0.0f, 1.0f};
    const Vector3 p{x, y, 0.0f};
    for (const BridgeSurface& s : surfaces_) {
        float h;
        // Starting from 0 means a face at or below 0 is not reported.
        if (Project(s, p, 0.5f, h) && h > height) {
            height = h;
            normal = s.normal;
        }
    }
}
