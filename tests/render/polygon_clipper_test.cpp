/*
 * Checks the cutting of triangles against the view, from blending two vertices up to whole index
 * lists. LerpVertex makes the new vertex where an edge meets a plane. ClipScreenTriangle cuts one
 * triangle in screen coordinates and rewrites its indices in place, while ClipTriangles works in
 * clip space and writes to a separate list. Both go by clip codes stored beside the vertices,
 * append new vertices at the end and raise the vertex count. The tests also hold them to the room
 * they are given.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/geometry_processor.h"
#include "render/polygon_clipper.h"

namespace {

// The parameter w goes into the rhw field. Texture coordinates are fixed fractions of x and y, so
// they have to blend in step with the position.
TexturedVertex Vertex(float x, float y, float z, float w = 1.0f, std::uint32_t diffuse = 0,
                      std::uint32_t specular = 0xFF000000u) {
    return {x, y, z, w, diffuse, specular, x * 0.25f, y * 0.5f};
}

TEST(LerpVertex, ColourBytesRoundTiesToEven) {
    const TexturedVertex a = Vertex(0, 0, 0, 1, 0x00000000);
    // The four colour bytes 3, 5, 1 and 255 all land on a half at 0.5, which brings out the
    // rounding of ties.
    const TexturedVertex b = Vertex(2, 4, 1, 3, 0x030501FF);
    TexturedVertex out;
    LerpVertex(&out, a, b, 0.5f);
    // 1.5 -> 2, 2.5 -> 2, 0.5 -> 0, 127.5 -> 128
    EXPECT_EQ(out.diffuse, 0x02020080u);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 0.5f);
    EXPECT_EQ(out.rhw, 2.0f);
    EXPECT_EQ(out.u, 0.25f);
    EXPECT_EQ(out.v, 1.0f);
    // From the other end the signed differences round the other way: -1.5 -> -2, -2.5 -> -2, -0.5 -> 0.
    LerpVertex(&out, b, a, 0.5f);
    // The rounded difference is added to the start: 3 - 2 = 1, 5 - 2 = 3, 1 - 0 = 1 and 255 - 128
    // = 127. The result therefore depends on the direction of the edge.
    EXPECT_EQ(out.diffuse, 0x0103017Fu);
    EXPECT_EQ(out.specular, 0xFF000000u);
}

TEST(LerpVertex, EndsAreExactCopies) {
    const TexturedVertex a = Vertex(0.1f, 0.7f, 0.3f, 1.1f, 0x01020304);
    const TexturedVertex b = Vertex(1e7f, -3.3f, 0.9f, 0.7f, 0xF0E0D0C0);
    TexturedVertex out;
    LerpVertex(&out, a, b, 1.0f);
    // Compared byte by byte, because a sum such as a + (b - a) * 1 can be off in the last bit.
    EXPECT_EQ(std::memcmp(&out, &b, sizeof out), 0);
    LerpVertex(&out, a, b, 0.0f);
    EXPECT_EQ(std::memcmp(&out, &a, sizeof out), 0);
}

class ScreenClip : public testing::Test {
protected:
    std::vector<TexturedVertex> vertices = std::vector<TexturedVertex>(64);
    std::vector<std::uint8_t> codes = std::vector<std::uint8_t>(64, 0);
    std::vector<std::uint16_t> indices = std::vector<std::uint16_t>(64, 0);
    std::uint32_t vertexCount = 3;
    // Starts at a value no result has, so a count that was not written shows.
    std::uint32_t outCount = 99;

    // Codes are given by hand and need not match the coordinates, which lets a test show which of
    // the two is used. Only the first three slots are set; vertexCount keeps its value from an
    // earlier call.
    void Triangle(TexturedVertex a, TexturedVertex b, TexturedVertex c, std::uint8_t ca, std::uint8_t cb,
                  std::uint8_t cc) {
        vertices[0] = a;
        vertices[1] = b;
        vertices[2] = c;
        codes[0] = ca;
        codes[1] = cb;
        codes[2] = cc;
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
    }
    // The screen is 100 by 100. Room is counted in whole arrays, including the three vertices
    // already there.
    int Clip(std::uint32_t vertexRoom = 64, std::uint32_t indexRoom = 64) {
        return ClipScreenTriangle(vertices.data(), codes.data(), indices.data(), 0, &vertexCount, &outCount,
                                  100, 100, vertexRoom, indexRoom);
    }
};

TEST_F(ScreenClip, CodesZeroKeepTheTriangleWhateverItsCoordinates) {
    Triangle(Vertex(-50, 10, 0.5f), Vertex(500, 10, 0.5f), Vertex(50, 300, 2), 0, 0, 0);
    EXPECT_EQ(Clip(), kTriangleUnchanged);
    EXPECT_EQ(outCount, 3u);
    EXPECT_EQ(vertexCount, 3u);
    EXPECT_EQ(indices[2], 2);
}

TEST_F(ScreenClip, SharedBitDropsWithoutLookingAtCoordinates) {
    // 0x03 & 0x02 & 0x42 leaves 0x02: all three vertices are outside one plane, so the triangle
    // goes although its coordinates are on screen.
    Triangle(Vertex(10, 10, 0.5f), Vertex(20, 10, 0.5f), Vertex(10, 20, 0.5f), 0x03, 0x02, 0x42);
    EXPECT_EQ(Clip(), kTriangleDropped);
    EXPECT_EQ(outCount, 0u);
    // Bits above the low six do not count.
    Triangle(Vertex(10, 10, 0.5f), Vertex(20, 10, 0.5f), Vertex(10, 20, 0.5f), 0x40, 0x40, 0xC0);
    EXPECT_EQ(Clip(), kTriangleUnchanged);
}

TEST_F(ScreenClip, ZeroIsOutsideTheLimitIsInside) {
    // A left limit of x = 0 counts as outside. Both edges at that vertex are cut right at it, so
    // two copies replace it and the four-sided result needs two triangles.
    Triangle(Vertex(0, 10, 0.5f), Vertex(50, 10, 0.5f), Vertex(50, 50, 0.5f), kClipLeft, 0, 0);
    EXPECT_EQ(Clip(), kTriangleClipped);
    // The vertex on x = 0 is replaced by exact copies where its two edges meet the plane.
    EXPECT_EQ(vertexCount, 5u);
    EXPECT_EQ(outCount, 6u);
    EXPECT_EQ(std::memcmp(&vertices[3], &vertices[0], sizeof(TexturedVertex)), 0);
    EXPECT_EQ(std::memcmp(&vertices[4], &vertices[0], sizeof(TexturedVertex)), 0);

    vertexCount = 3;
    // At x = 100 the vertex is still inside. The code sends the triangle through the clipper,
    // which reports it as clipped but adds nothing.
    Triangle(Vertex(100, 10, 0.5f), Vertex(50, 10, 0.5f), Vertex(50, 100, 1), kClipRight, 0, 0);
    EXPECT_EQ(Clip(), kTriangleClipped);
    EXPECT_EQ(vertexCount, 3u);
    EXPECT_EQ(outCount, 3u);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);
    EXPECT_EQ(indices[2], 2);
}

TEST_F(ScreenClip, CornerGivesAPentagon) {
    // The right plane cuts at (100, 90) and (100, 98), the latter on the slanted edge where x + y
    // = 198. The bottom plane then cuts at (98, 100) and (90, 100). Five corners make a fan of
    // three triangles.
    Triangle(Vertex(90, 90, 0.5f), Vertex(108, 90, 0.5f), Vertex(90, 108, 0.5f), 0, kClipRight, kClipBottom);
    EXPECT_EQ(Clip(), kTriangleClipped);
    EXPECT_EQ(vertexCount, 7u); // two new vertices for each of the two planes crossed
    ASSERT_EQ(outCount, 9u);
    const std::uint16_t fan[9] = {0, 3, 4, 0, 4, 5, 0, 5, 6};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(indices[i], fan[i]) << i;
    EXPECT_EQ(vertices[3].x, 100.0f);
    EXPECT_FLOAT_EQ(vertices[3].y, 90.0f);
    EXPECT_EQ(vertices[4].x, 100.0f);
    EXPECT_FLOAT_EQ(vertices[4].y, 98.0f);
    EXPECT_EQ(vertices[5].y, 100.0f);
    EXPECT_FLOAT_EQ(vertices[5].x, 98.0f);
    EXPECT_EQ(vertices[6].y, 100.0f);
    EXPECT_FLOAT_EQ(vertices[6].x, 90.0f);
}

TEST_F(ScreenClip, BehindTheEyeClipsToNothing) {
    // The codes share no bit, so the early drop does not apply. All three z values are negative,
    // and the near plane removes everything; the result is then "clipped" with no indices, not
    // "dropped".
    Triangle(Vertex(10, 10, -0.5f), Vertex(20, 10, -0.2f), Vertex(10, 20, -1), kClipNear, kClipLeft,
             kClipRight);
    EXPECT_EQ(Clip(), kTriangleClipped);
    EXPECT_EQ(outCount, 0u);
}

TEST_F(ScreenClip, NeverWritesPastTheRoomGiven) {
    Triangle(Vertex(90, 90, 0.5f), Vertex(108, 90, 0.5f), Vertex(90, 108, 0.5f), 0, kClipRight, kClipBottom);
    // The first slot past a room of five, marked so that a write there would show.
    vertices[5] = Vertex(7, 7, 7);
    EXPECT_EQ(Clip(5, 64), kTriangleClipped); // room for two new vertices, four are needed
    EXPECT_EQ(outCount, 0u);
    // When the room runs out the count goes back to 3, and the input stays whole, so the same
    // triangle can be tried again.
    EXPECT_EQ(vertexCount, 3u);
    EXPECT_EQ(vertices[5].x, 7.0f);
    EXPECT_EQ(Clip(64, 8), kTriangleClipped); // the fan needs nine indices
    EXPECT_EQ(outCount, 0u);
    EXPECT_EQ(vertexCount, 3u);
    EXPECT_EQ(indices[3], 0);
    // Exactly enough: three old and four new vertices, and nine indices.
    EXPECT_EQ(Clip(7, 9), kTriangleClipped);
    EXPECT_EQ(outCount, 9u);
}

// Clip-space triangles of the mesh paths.
class ClipTrianglesTest : public testing::Test {
protected:
    CSoftwareGeometryProcessor gp;
    std::vector<TexturedVertex> vertices = std::vector<TexturedVertex>(40);
    std::vector<std::uint8_t> codes = std::vector<std::uint8_t>(40, 0);
    // Filled with 0xFFFF, which is no index used here, so untouched slots can be told from written
    // ones.
    std::vector<std::uint16_t> out = std::vector<std::uint16_t>(40, 0xFFFF);
    std::uint32_t vertexCount = 0;

    // The code is computed from the coordinates, so here the two agree, unlike in the screen
    // tests. In clip space a vertex is inside when x and y lie within -w to w and z within 0 to w.
    void Add(TexturedVertex v) {
        vertices[vertexCount] = v;
        codes[vertexCount] = ComputeClipCode(v.x, v.y, v.z, v.rhw);
        ++vertexCount;
    }
};

TEST_F(ClipTrianglesTest, OneCornerBeyondTheRightPlane) {
    Add(Vertex(0, 0, 0.5f, 1, 0x00000000));
    Add(Vertex(2, 0, 0.5f, 1, 0x030501FF));
    Add(Vertex(0, 1, 0.5f, 1, 0x00000000));
    ASSERT_EQ(codes[1], kClipRight);
    const std::uint16_t tri[3] = {0, 1, 2};
    std::uint32_t dropped = 99;
    EXPECT_EQ(
        gp.ClipTriangles(vertices.data(), codes.data(), &vertexCount, 40, tri, 3, out.data(), 40, &dropped),
        6u);
    EXPECT_EQ(dropped, 0u);
    ASSERT_EQ(vertexCount, 5u);
    const std::uint16_t fan[6] = {0, 3, 4, 0, 4, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], fan[i]) << i;
    // Half way along both cut edges.
    EXPECT_EQ(vertices[3].x, 1.0f);
    EXPECT_EQ(vertices[3].y, 0.0f);
    // This edge runs from the black vertex to the coloured one. The next cut edge starts at the
    // coloured vertex, so its half-way colour rounds the other way, to 0x0103017F.
    EXPECT_EQ(vertices[3].diffuse, 0x02020080u);
    EXPECT_EQ(vertices[4].x, 1.0f);
    EXPECT_EQ(vertices[4].y, 0.5f);
    EXPECT_EQ(vertices[4].diffuse, 0x0103017Fu);
    EXPECT_EQ(codes[3], 0);
    EXPECT_EQ(codes[4], 0);
}

TEST_F(ClipTrianglesTest, InsideOutsideAndBadIndices) {
    Add(Vertex(0, 0, 0.5f));
    Add(Vertex(0.5f, 0, 0.5f));
    Add(Vertex(0, 0.5f, 0.5f));
    Add(Vertex(0, 0, 3));
    Add(Vertex(1, 0, 5));
    // The first triangle is inside and copied. The second lies beyond the far plane, with z of 3
    // and 5 against w of 1. The third names vertex 17 of only five and is left out.
    const std::uint16_t tris[9] = {0, 1, 2, 3, 4, 3, 0, 1, 17};
    EXPECT_EQ(
        gp.ClipTriangles(vertices.data(), codes.data(), &vertexCount, 40, tris, 9, out.data(), 40, nullptr),
        3u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(out[3], 0xFFFF);
    EXPECT_EQ(vertexCount, 5u);
}

TEST_F(ClipTrianglesTest, TrianglesThatDoNotFitAreDroppedWhole) {
    Add(Vertex(0, 0, 0.5f));
    Add(Vertex(2, 0, 0.5f));
    Add(Vertex(0, 1, 0.5f));
    Add(Vertex(0, 0, 0.5f));
    Add(Vertex(0.5f, 0, 0.5f));
    Add(Vertex(0, 0.5f, 0.5f));
    const std::uint16_t tris[6] = {0, 1, 2, 3, 4, 5};
    std::uint32_t dropped = 0;
    vertices[7] = Vertex(9, 9, 9);
    // Room for one new vertex only: the clipped triangle goes, the inside one stays.
    EXPECT_EQ(
        gp.ClipTriangles(vertices.data(), codes.data(), &vertexCount, 7, tris, 6, out.data(), 40, &dropped),
        3u);
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(vertexCount, 6u);
    EXPECT_EQ(vertices[7].x, 9.0f);
    EXPECT_EQ(out[0], 3);
    // Room for five indices: the first fan of six does not fit, the plain triangle does.
    out.assign(40, 0xFFFF);
    EXPECT_EQ(
        gp.ClipTriangles(vertices.data(), codes.data(), &vertexCount, 40, tris, 6, out.data(), 5, &dropped),
        3u);
    // One, not two: the number is set anew by each call and does not add up.
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(vertexCount, 6u);
    EXPECT_EQ(out[3], 0xFFFF);
}

TEST_F(ClipTrianglesTest, WorstCaseRoomIsEnough) {
    // A large triangle crossing all six planes.
    Add(Vertex(-30, -20, -5, 1));
    Add(Vertex(40, -30, 6, 1));
    Add(Vertex(-10, 50, 0.5f, 1));
    const std::uint16_t tri[3] = {0, 1, 2};
    // Sized to exactly the room the constants promise for one triangle, so a constant set too low
    // would show as a dropped triangle.
    std::vector<std::uint16_t> outIndices(kClipIndicesPerTriangle);
    std::uint32_t dropped = 9;
    const std::uint32_t written =
        gp.ClipTriangles(vertices.data(), codes.data(), &vertexCount, 3 + kClipNewVerticesPerTriangle, tri, 3,
                         outIndices.data(), kClipIndicesPerTriangle, &dropped);
    EXPECT_EQ(dropped, 0u);
    EXPECT_GE(written, 3u);
    EXPECT_LE(vertexCount, 3 + kClipNewVerticesPerTriangle);
    for (std::uint32_t i = 0; i < written; ++i) {
        const TexturedVertex& v = vertices[outIndices[i]];
        // The small tolerance allows for rounding at the cuts, as new vertices lie on a plane only
        // to float precision.
        EXPECT_LE(std::fabs(v.x), v.rhw * 1.0001f);
        EXPECT_LE(std::fabs(v.y), v.rhw * 1.0001f);
        EXPECT_GE(v.z, -1e-5f);
        EXPECT_LE(v.z, v.rhw * 1.0001f);
    }
}

} // namespace
