// Screen-space clipping of one ready-to-draw triangle against the screen
// rectangle and the depth range (Sutherland-Hodgman, one plane at a time over
// a polygon kept as a list of vertex indices).
#pragma once

#include <cstdint>

#include "render/geometry_types.h"

// New vertex between a and b at t: floats a + (b - a) t, each colour byte
// a + round(t (b - a)) ties to even; t = 0 or 1 copies a or b exactly.
void LerpVertex(TexturedVertex* out, const TexturedVertex& a, const TexturedVertex& b, float t);

// Results of ClipScreenTriangle.
inline constexpr int kTriangleDropped = -1;
inline constexpr int kTriangleUnchanged = 0;
inline constexpr int kTriangleClipped = 1;

// Clips the triangle whose three indices stand at indices[position]. The
// fan that remains is written there (*outIndexCount indices, at most 21) and
// new vertices behind *vertexCount. Nothing is written past vertexCapacity
// vertices or indexCapacity indices (counted from the start of the list);
// a triangle that would need more is dropped (result 1, count 0). Only the
// low six bits of the codes decide whether to clip at all.
int ClipScreenTriangle(TexturedVertex* vertices, const std::uint8_t* codes, std::uint16_t* indices,
                       std::uint32_t position, std::uint32_t* vertexCount, std::uint32_t* outIndexCount,
                       float xLimit, float yLimit, std::uint32_t vertexCapacity, std::uint32_t indexCapacity);

// The polygon of one clipping step, as indices into the vertex array.
struct ClipPolygon {
    std::uint16_t index[32];
    std::uint32_t count = 0;
};

// Which side of a plane a vertex lies on, and the plane's coordinate.
struct ScreenPlane {
    int coordinate; // 0 x, 1 y, 2 z
    float limit;
    bool upper; // inside when c <= limit; else inside when c > limit
};

// One plane of the screen clip over the polygon. Returns false when a new
// vertex would not fit below vertexCapacity, or the polygon would outgrow its
// list (the polygon is then unusable).
bool ClipPolygonPlane(TexturedVertex* vertices, std::uint32_t* vertexCount, std::uint32_t vertexCapacity,
                      ClipPolygon& polygon, const ScreenPlane& plane);
