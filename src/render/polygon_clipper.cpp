/*
 * Cuts a screen triangle down to the part inside six planes and writes the rest back as a triangle
 * fan. ClipScreenTriangle settles the easy cases from the vertex codes, then passes a list of
 * indices through ClipPolygonPlane once per plane, each pass taking the list the last one left.
 * Cut points are appended to the shared vertex array, so *vertexCount must start behind all
 * vertices in use. If room runs out, that count is put back.
 */
#include "render/polygon_clipper.h"

#include <cmath>

#include "foundation/error_report.h"

namespace {

float Coordinate(const TexturedVertex& v, int c) {
    return c == 0 ? v.x : (c == 1 ? v.y : v.z);
}

bool Inside(const TexturedVertex& v, const ScreenPlane& plane) {
    const float c = Coordinate(v, plane.coordinate);
    // An upper limit belongs to the inside and a lower one does not, so x = 0 is outside the left
    // plane. A NaN coordinate is outside every plane, since both comparisons fail.
    return plane.upper ? c <= plane.limit : c > plane.limit;
}

std::uint32_t LerpColour(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        // The difference is signed, so falling channels work too. From 10 to 15 at t = 0.5 the
        // step 2.5 rounds to 2 in the default rounding mode, giving 12.
        const int c = ca + static_cast<int>(std::nearbyint(t * static_cast<float>(cb - ca)));
        out |= static_cast<std::uint32_t>(c & 0xFF) << shift;
    }
    return out;
}

// 16-bit indices can name at most this many vertices.
constexpr std::uint32_t kIndexableVertices = 65536;

} // namespace

void LerpVertex(TexturedVertex* out, const TexturedVertex& a, const TexturedVertex& b, float t) {
    // The ends are copied because a + (b - a) * 1 can miss b through float rounding.
    if (t == 0.0f) {
        *out = a;
        return;
    }
    if (t == 1.0f) {
        *out = b;
        return;
    }
    out->x = a.x + (b.x - a.x) * t;
    out->y = a.y + (b.y - a.y) * t;
    out->z = a.z + (b.z - a.z) * t;
    out->rhw = a.rhw + (b.rhw - a.rhw) * t;
    out->diffuse = LerpColour(a.diffuse, b.diffuse, t);
    out->specular = LerpColour(a.specular, b.specular, t);
    out->u = a.u + (b.u - a.u) * t;
    out->v = a.v + (b.v - a.v) * t;
}

bool ClipPolygonPlane(TexturedVertex* vertices, std::uint32_t* vertexCount, std::uint32_t vertexCapacity,
                      ClipPolygon& polygon, const ScreenPlane& plane) {
    ClipPolygon result;
    // New vertices are named by 16-bit indices, so a larger array gives no more room than 65536.
    const std::uint32_t room = vertexCapacity < kIndexableVertices ? vertexCapacity : kIndexableVertices;
    for (std::uint32_t i = 0; i < polygon.count; ++i) {
        const std::uint16_t ia = polygon.index[i], ib = polygon.index[(i + 1) % polygon.count];
        const TexturedVertex& a = vertices[ia];
        const TexturedVertex& b = vertices[ib];
        const bool aInside = Inside(a, plane), bInside = Inside(b, plane);
        // A convex polygon never comes near this; only NaN-ridden input could.
        if (result.count + 2 > 32)
            return false;
        if (aInside)
            result.index[result.count++] = ia;
        // Passing this test means exactly one end is inside, so the coordinates differ and the
        // division below is not by zero.
        if (aInside == bInside)
            continue;
        const float ca = Coordinate(a, plane.coordinate), cb = Coordinate(b, plane.coordinate);
        // With limit 640, an edge from x = 600 to x = 680 gives t = 40 / 80 = 0.5.
        const float t = (plane.limit - ca) / (cb - ca);
        // Written as a negation so that a NaN t is caught as well; the edge then uses b itself and
        // no vertex is made.
        if (!(t >= 0.0f && t <= 1.0f)) {
            result.index[result.count++] = ib;
            continue;
        }
        if (*vertexCount >= room)
            return false;
        LerpVertex(&vertices[*vertexCount], a, b, t);
        result.index[result.count++] = static_cast<std::uint16_t>(*vertexCount);
        ++*vertexCount;
    }
    // Stored only on success. After a false return *vertexCount may already have grown, and the
    // caller has to restore it.
    polygon = result;
    return true;
}

int ClipScreenTriangle(TexturedVertex* vertices, const std::uint8_t* codes, std::uint16_t* indices,
                       std::uint32_t position, std::uint32_t* vertexCount, std::uint32_t* outIndexCount,
                       float xLimit, float yLimit, std::uint32_t vertexCapacity,
                       std::uint32_t indexCapacity) {
    const std::uint16_t* triangle = indices + position;
    const std::uint8_t c0 = codes[triangle[0]], c1 = codes[triangle[1]], c2 = codes[triangle[2]];
    // Codes 1, 3 and 1 share a bit, so the triangle is dropped. Codes 1, 2 and 0 share none but
    // are not all zero, so it goes on to the clipping.
    if ((c0 & c1 & c2 & 0x3F) != 0) {
        *outIndexCount = 0;
        return kTriangleDropped;
    }
    if (((c0 | c1 | c2) & 0x3F) == 0) {
        *outIndexCount = 3;
        return kTriangleUnchanged;
    }

    ClipPolygon polygon;
    polygon.index[0] = triangle[0];
    polygon.index[1] = triangle[1];
    polygon.index[2] = triangle[2];
    polygon.count = 3;
    // Each plane adds at most one corner to a convex polygon, so 3 can grow to 9, which makes 7
    // triangles or 21 indices.
    const ScreenPlane planes[6] = {{0, xLimit, true}, {0, 0.0f, false}, {1, 0.0f, false},
                                   {1, yLimit, true}, {2, 1.0f, true},  {2, 0.0f, false}};
    const std::uint32_t firstNew = *vertexCount;
    for (const ScreenPlane& plane : planes) {
        if (!ClipPolygonPlane(vertices, vertexCount, vertexCapacity, polygon, plane)) {
            DebugTrace("ClipScreenTriangle: no room for new vertices; triangle dropped.\n");
            *vertexCount = firstNew;
            *outIndexCount = 0;
            return kTriangleClipped;
        }
    }
    if (polygon.count < 3) {
        *outIndexCount = 0;
        return kTriangleClipped;
    }
    const std::uint32_t needed = 3 * (polygon.count - 2);
    // The position is compared first because the unsigned subtraction would wrap if it lay past
    // the capacity.
    if (position > indexCapacity || indexCapacity - position < needed) {
        DebugTrace("ClipScreenTriangle: no room for the fan; triangle dropped.\n");
        *vertexCount = firstNew;
        *outIndexCount = 0;
        return kTriangleClipped;
    }
    std::uint16_t* fan = indices + position;
    // Five corners give 0 1 2, 0 2 3 and 0 3 4, keeping the winding. The fan overwrites the
    // triangle's own indices and whatever follows them in its span; the polygon holds copies, so
    // its corners are not lost.
    for (std::uint32_t i = 2; i < polygon.count; ++i) {
        *fan++ = polygon.index[0];
        *fan++ = polygon.index[i - 1];
        *fan++ = polygon.index[i];
    }
    *outIndexCount = needed;
    return kTriangleClipped;
}
