// Vertex, point and bounds layouts shared by the transform stage and the draw
// paths.
#pragma once

#include <cstdint>

// A ready-to-draw textured vertex (format code 0x1C4): screen position in
// pixels, depth 0..1, reciprocal w, ARGB diffuse, ARGB specular whose top byte
// is the fog factor, and one texture coordinate pair.
struct TexturedVertex {
    float x;
    float y;
    float z;
    float rhw;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u;
    float v;
};
static_assert(sizeof(TexturedVertex) == 32);

// The same without texture coordinates (format code 0xC4).
struct UntexturedVertex {
    float x;
    float y;
    float z;
    float rhw;
    std::uint32_t diffuse;
    std::uint32_t specular;
};
static_assert(sizeof(UntexturedVertex) == 24);

inline constexpr std::uint32_t kTexturedVertexFormat = 0x1C4;
inline constexpr std::uint32_t kUntexturedVertexFormat = 0xC4;

// Four points in one 64-byte block, one row per coordinate, so that the
// transform stage works on four points at a time. Point j of the block is
// column j. The w row is carried along but never read: positions are
// (x, y, z, 1).
struct PositionBlock {
    float x[4];
    float y[4];
    float z[4];
    float w[4];
};
static_assert(sizeof(PositionBlock) == 64);

// One point of 16 bytes: x, y, z and a fourth float. As input the fourth float
// is a ribbon's spare value or a sprite's half size; as output of the
// transforms it is w (clip space) or 1/w (screen space).
struct PointRecord {
    float x;
    float y;
    float z;
    float w;
};
static_assert(sizeof(PointRecord) == 16);

// A point of the shadow projection, in whole pixels of the shadow picture
// (the position entry of a shadow triangle corner).
struct ProjectedPoint {
    float x;
    float y;
};
static_assert(sizeof(ProjectedPoint) == 8);

// Maps shadow-plane coordinates to pixels: x' = x * scaleX + offsetX.
struct PixelMapping {
    float scaleX;
    float offsetX;
    float scaleY;
    float offsetY;
};

// Pairs a normal with the vertex it is lit at (per-vertex lighting).
struct LightingRecord {
    std::uint16_t normal;
    std::uint16_t position;
};
static_assert(sizeof(LightingRecord) == 4);

// Bounding volume of an object for the frustum test. Flag bit 0: test the
// cube of half edge radius around the centre; bit 1: test the box formed from
// the centre plus, on each axis, the first or the second corner offset.
struct BoundsRecord {
    std::uint32_t flags;
    float centre[3];
    float radius;
    float first[3];
    float second[3];
    float spare[3];
};

inline constexpr std::uint32_t kBoundsCube = 0x01;
inline constexpr std::uint32_t kBoundsBox = 0x02;

// Clip code bits of a clip-space point (x, y, z, w).
inline constexpr std::uint8_t kClipLeft = 0x01;   // w + x negative
inline constexpr std::uint8_t kClipRight = 0x02;  // x > w
inline constexpr std::uint8_t kClipBottom = 0x04; // w + y negative
inline constexpr std::uint8_t kClipTop = 0x08;    // y > w
inline constexpr std::uint8_t kClipNear = 0x10;   // z negative
inline constexpr std::uint8_t kClipFar = 0x20;    // z > w
inline constexpr std::uint8_t kClipAll = 0x3F;

// Results of the clip transforms and of the bounds test.
inline constexpr int kClipInside = 0;
inline constexpr int kClipCrossing = 1;
inline constexpr int kClipOutside = 2;

// Worst case growth of one clipped triangle: two new vertices for each of six
// planes, and a fan of at most nine corners.
inline constexpr std::uint32_t kClipNewVerticesPerTriangle = 12;
inline constexpr std::uint32_t kClipIndicesPerTriangle = 21;
