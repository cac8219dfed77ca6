/*
 * Checks the software geometry processor twice over. The GeometryPaths tests run the same
 * hand-worked cases on the AVX2, SSE2 and scalar paths: transforms, clip codes, projection, fog,
 * bounds, sprites and lighting. The PathAgreement tests then feed random and special input to a
 * vector path and to the scalar path, and demand identical bytes. Fixtures set viewport,
 * projection, fog and ambient on the processor first, since later calls depend on that state.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/processor_features.h"
#include "render/geometry_processor.h"
#include "render/light.h"

namespace {

// Regroups points into blocks of four, with x, y, z and w each in their own lanes. A partial last
// block is filled with copies of the last point: five points make (5 + 3) / 4 = 2 blocks, and
// lanes 1 to 3 of the second repeat the fifth. No points give no blocks.
std::vector<PositionBlock> Blocks(const std::vector<Vector3>& points) {
    std::vector<PositionBlock> blocks((points.size() + 3) / 4);
    for (std::size_t i = 0; i < blocks.size() * 4; ++i) {
        const Vector3& p = points[i < points.size() ? i : points.size() - 1];
        blocks[i / 4].x[i % 4] = p.x;
        blocks[i / 4].y[i % 4] = p.y;
        blocks[i / 4].z[i % 4] = p.z;
        blocks[i / 4].w[i % 4] = 1.0f;
    }
    return blocks;
}

// Takes the values row by row. The tests use matrices for column vectors, so translation sits in
// the fourth value of each row.
Matrix4 Rows(std::initializer_list<float> values) {
    Matrix4 m;
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

// Needed because SetProjection and TransformTransposed take the matrix with rows and columns
// swapped, while the tests write theirs for column vectors.
Matrix4 Transpose(const Matrix4& m) {
    Matrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t(r, c) = m(c, r);
    return t;
}

// Supplies the suffix of each test's name, which may hold only letters, digits and underscores and
// must differ between parameters.
std::string PathName(const testing::TestParamInfo<GeometryPath>& info) {
    switch (info.param) {
    case GeometryPath::Avx2:
        return "Avx2";
    case GeometryPath::Sse2:
        return "Sse2";
    default:
        return "Scalar";
    }
}

// The AVX2 cases are skipped on a processor without it (the processor would
// quietly take the SSE2 path, so they would test nothing new).
#define SKIP_WITHOUT(path)                                                                                   \
    if ((path) == GeometryPath::Avx2 && !platform::ProcessorHasAVX2())                                       \
    GTEST_SKIP() << "no AVX2 on this processor"

class GeometryPaths : public testing::TestWithParam<GeometryPath> {
protected:
    // The skip returns from SetUp, and the test framework then leaves the test body out.
    void SetUp() override { SKIP_WITHOUT(GetParam()); }
    // Built before SetUp runs, so it exists even for a skipped test; asking for AVX2 without
    // support falls back to SSE2.
    CSoftwareGeometryProcessor gp{GetParam()};
};

const auto kAllPaths = testing::Values(GeometryPath::Avx2, GeometryPath::Sse2, GeometryPath::Scalar);

INSTANTIATE_TEST_SUITE_P(AllPaths, GeometryPaths, kAllPaths, PathName);

TEST(ProcessorFeatures, Avx2AgreesWithTheCompilersOwnProbe) {
    __builtin_cpu_init();
    // The builtin returns an int that is nonzero, not necessarily 1, when the feature is present;
    // the comparison makes it a bool.
    EXPECT_EQ(platform::ProcessorHasAVX2(), __builtin_cpu_supports("avx2") != 0);
}

TEST(ProcessorFeatures, FastestPathIsAvx2ExactlyWhereTheProcessorHasIt) {
    const bool has = platform::ProcessorHasAVX2();
    EXPECT_EQ(FastestGeometryPath(), has ? GeometryPath::Avx2 : GeometryPath::Sse2);
    EXPECT_EQ(CSoftwareGeometryProcessor().Path(), FastestGeometryPath());
    // Only an AVX2 request can be changed by the processor; SSE2 and scalar requests are honoured
    // even where AVX2 exists.
    EXPECT_EQ(CSoftwareGeometryProcessor(GeometryPath::Avx2).Path(),
              has ? GeometryPath::Avx2 : GeometryPath::Sse2);
    EXPECT_EQ(CSoftwareGeometryProcessor(GeometryPath::Sse2).Path(), GeometryPath::Sse2);
    EXPECT_EQ(CSoftwareGeometryProcessor(GeometryPath::Scalar).Path(), GeometryPath::Scalar);
}

TEST_P(GeometryPaths, TransformScreenDividesByW) {
    // The last row makes w = 2 for each point, so the divide halves the results. There is no
    // viewport mapping, and the fourth output is 1/w rather than w.
    const Matrix4 m = Rows({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 2});
    const auto blocks = Blocks({{1, 1, 1}, {0, 0, 0}, {-1, 2, 0.5f}, {3, 0, -1}});
    std::vector<PointRecord> out(4);
    EXPECT_EQ(gp.TransformScreen(m, blocks.data(), out.data(), 1), 0);
    // (1,1,1): (3, 5, 7, 2) -> (1.5, 2.5, 3.5, 0.5)
    EXPECT_EQ(out[0].x, 1.5f);
    EXPECT_EQ(out[0].y, 2.5f);
    EXPECT_EQ(out[0].z, 3.5f);
    EXPECT_EQ(out[0].w, 0.5f);
    // (0,0,0): (1, 2, 3, 2)
    EXPECT_EQ(out[1].x, 0.5f);
    EXPECT_EQ(out[1].y, 1.0f);
    EXPECT_EQ(out[1].z, 1.5f);
    // (-1,2,0.5): (-1, 8, 5, 2)
    EXPECT_EQ(out[2].x, -0.5f);
    EXPECT_EQ(out[2].y, 4.0f);
    EXPECT_EQ(out[2].z, 2.5f);
    // (3,0,-1): (7, 2, -1, 2)
    EXPECT_EQ(out[3].x, 3.5f);
    EXPECT_EQ(out[3].z, -0.5f);
}

TEST_P(GeometryPaths, ClipCodesOnePerPlane) {
    const Matrix4 identity;
    // Two blocks, so that eight points go through together, with each of the six planes crossed by
    // one point on its own.
    const auto blocks = Blocks({{0, 0, 0.5f},
                                {-2, 0, 0.5f},
                                {2, 0, 0.5f},
                                {0, -2, 0.5f},
                                {0, 2, 0.5f},
                                {0, 0, -0.5f},
                                {0, 0, 2},
                                {-1, 1, 0}});
    std::vector<PointRecord> out(8);
    std::vector<std::uint8_t> codes(8, 0xEE);
    // The points share no outside plane, and some are inside, so the set is reported as crossing.
    EXPECT_EQ(gp.TransformClip(identity, blocks.data(), out.data(), codes.data(), 2), kClipCrossing);
    // x = -w, y = w and z = 0 lie on their planes: inside.
    const std::uint8_t expected[8] = {0,        kClipLeft, kClipRight, kClipBottom,
                                      kClipTop, kClipNear, kClipFar,   0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(codes[i], expected[i]) << i;
    // Crossing: outputs stay in clip space.
    EXPECT_EQ(out[1].x, -2.0f);
    EXPECT_EQ(out[1].w, 1.0f);
}

TEST(ClipCode, NegativeZeroCountsAsNegative) {
    // The near test goes by the sign bit: -0 == 0 compares equal, yet the point is outside. The
    // vector paths must agree on this.
    EXPECT_EQ(ComputeClipCode(0, 0, -0.0f, 1), kClipNear);
    // x + w is exactly +0 here, so the point lies on the left plane and counts as inside.
    EXPECT_EQ(ComputeClipCode(-1.0f, 0, 0, 1.0f), 0);
    // -0 + -0 stays -0, so left and bottom are set although the plain comparison -0 < 0 is false.
    EXPECT_EQ(ComputeClipCode(-0.0f, -0.0f, 0, -0.0f), kClipLeft | kClipBottom);
    EXPECT_EQ(ComputeClipCode(1, -1, 1, 1), 0);
}

TEST_P(GeometryPaths, ClipAllInsideIsProjected) {
    gp.SetViewportSize(640, 480);
    const Matrix4 m = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    // With w = 2 the limits are -2 to 2 in x and y and 0 to 2 in z. The second and third points
    // lie exactly on planes and still count as inside.
    const auto blocks = Blocks({{1, 1, 0.5f}, {-2, 2, 0}, {0, 0, 2}, {0, -1, 1}});
    std::vector<PointRecord> out(4);
    std::vector<std::uint8_t> codes(4);
    // When no point needs clipping, the call finishes the projection itself; a caller must check
    // the result to know which space the points are in.
    EXPECT_EQ(gp.TransformClip(m, blocks.data(), out.data(), codes.data(), 1), kClipInside);
    // (1, 1, 0.5, 2): rhw 0.5, x = 0.5 * 320 + 320, y = 240 - 0.5 * 240, z = 0.25
    EXPECT_EQ(out[0].x, 480.0f);
    EXPECT_EQ(out[0].y, 120.0f);
    EXPECT_EQ(out[0].z, 0.25f);
    EXPECT_EQ(out[0].w, 0.5f);
    // (-2, 2, 0, 2) is the top left corner.
    EXPECT_EQ(out[1].x, 0.0f);
    EXPECT_EQ(out[1].y, 0.0f);
    EXPECT_EQ(out[1].z, 0.0f);
}

TEST_P(GeometryPaths, ClipAllOutsideOnePlane) {
    const Matrix4 identity;
    // The second and third points are outside other planes too, but what decides is the plane they
    // have in common: z exceeds w for the four of them.
    const auto blocks = Blocks({{0, 0, 2}, {-5, 0, 3}, {5, 5, 1.5f}, {0, 0, 9}});
    std::vector<PointRecord> out(4);
    std::vector<std::uint8_t> codes(4);
    EXPECT_EQ(gp.TransformClip(identity, blocks.data(), out.data(), codes.data(), 1), kClipOutside);
    // With no blocks the answer is also outside, so an empty mesh is dropped by the same test in
    // the caller.
    EXPECT_EQ(gp.TransformClip(identity, blocks.data(), out.data(), codes.data(), 0), kClipOutside);
}

TEST_P(GeometryPaths, ProjectedViewportCorners) {
    gp.SetViewportSize(640, 480);
    std::vector<TexturedVertex> v(2);
    v[0] = {-1, 1, 0, 1, 0, 0, 0, 0};
    // On input the rhw field holds the clip-space w. The second vertex is (2, -2, 2) over w = 2,
    // so (1, -1, 1): the bottom right corner at the far plane. On output the field holds 1/w =
    // 0.5.
    v[1] = {2, -2, 2, 2, 0, 0, 0, 0};
    gp.ProjectClipped(v.data(), 2);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[1].x, 640.0f);
    EXPECT_EQ(v[1].y, 480.0f);
    EXPECT_EQ(v[1].z, 1.0f);
    EXPECT_EQ(v[1].rhw, 0.5f);
}

TEST_P(GeometryPaths, OddViewportLosesHalfPixel) {
    // The right edge lands on 640, not 641: half of 641 is taken as 320, and 320 + 320 = 640.
    // Likewise 481 gives 240 + 240 = 480.
    gp.SetViewportSize(641, 481);
    std::vector<TexturedVertex> v(1);
    v[0] = {1, -1, 0, 1, 0, 0, 0, 0};
    gp.ProjectParticles(v.data(), 1);
    EXPECT_EQ(v[0].x, 640.0f);
    EXPECT_EQ(v[0].y, 480.0f);
}

TEST_P(GeometryPaths, RibbonClipStaysInClipSpace) {
    const Matrix4 m = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    gp.SetViewportSize(100, 100);
    // The fourth component of the input is not used as w: the output w is 2 from the matrix, not
    // 14.
    const PointRecord points[2] = {{1, 1, 0.5f, 7}, {0, 0, 1, 7}};
    PointRecord out[2];
    std::uint8_t codes[2];
    // Unlike the block and grid versions, the ribbon version keeps clip space even when the points
    // are wholly inside, so projecting is left to the caller.
    EXPECT_EQ(gp.TransformRibbonClip(m, points, out, codes, 2), kClipInside);
    EXPECT_EQ(out[0].x, 1.0f);
    EXPECT_EQ(out[0].w, 2.0f);
    EXPECT_EQ(gp.TransformGridClip(m, points, out, codes, 2), kClipInside);
    // (1, 1, 0.5, 2) becomes 0.5 * 50 + 50 = 75 across, and w becomes 1/w.
    EXPECT_EQ(out[0].x, 75.0f); // projected
    EXPECT_EQ(out[0].w, 0.5f);
    // The variant without codes projects straight away: (0, 0, 1, 2) lands in the middle of the
    // viewport at depth 0.5.
    gp.TransformGrid(m, points, out, 2);
    EXPECT_EQ(out[1].x, 50.0f);
    EXPECT_EQ(out[1].y, 50.0f);
    EXPECT_EQ(out[1].z, 0.5f);
}

TEST_P(GeometryPaths, FogIsLinearBetweenStartAndEnd) {
    Matrix4 projection; // w = 0.5 x depth
    // Fog depth is recovered from rhw through these two elements: w = 0.5 * depth + 0, so depth =
    // 2 / rhw. The default 1 at (3, 3) must be cleared, or it would shift w.
    projection(3, 2) = 0.5f;
    projection(3, 3) = 0.0f;
    gp.SetProjection(Transpose(projection));
    // The factor is (end - depth) / (end - start), limited to 0 to 1: depth 16 gives 8 / 16 = 0.5,
    // and depth 32 gives -0.5, so 0.
    gp.SetFogRange(8, 24);
    std::vector<TexturedVertex> v(5);
    v[0] = {0, 0, 0, 0.125f, 0x11223344, 0xFFABCDEF, 0, 0}; // w 8, depth 16: f = 0.5 -> 127.5 -> 128
    v[1] = {0, 0, 0, 0.25f, 0, 0xFF000000, 0, 0};           // depth 8: 255
    v[2] = {0, 0, 0, 0.0625f, 0, 0xFF123456, 0, 0};         // depth 32: 0
    v[3] = {0, 0, 0, 0.125f, 0, 0x40FFFFFF, 0, 0};          // a fade below the fog stays
    // A fifth vertex leaves one over after a step of four and must match the first.
    v[4] = {0, 0, 0, 0.125f, 0, 0xFF000000, 0, 0};
    gp.FinishVertices(v.data(), 5);
    // Only the alpha byte of specular changes, to the smaller of its old value and the fog; the
    // colour bytes, diffuse and rhw are untouched.
    EXPECT_EQ(v[0].specular, 0x80ABCDEFu);
    EXPECT_EQ(v[0].diffuse, 0x11223344u);
    EXPECT_EQ(v[0].rhw, 0.125f);
    EXPECT_EQ(v[1].specular, 0xFF000000u);
    EXPECT_EQ(v[2].specular, 0x00123456u);
    EXPECT_EQ(v[3].specular, 0x40FFFFFFu);
    EXPECT_EQ(v[4].specular, 0x80000000u);

    // Equal start and end would divide by zero, so the result becomes a step: depth 16 is before
    // 20 and stays clear, depth 32 is fully fogged.
    gp.SetFogRange(20, 20); // no range: a hard edge at the end
    // The alphas must be raised again first, because the fog pass can only lower them and the
    // third vertex already stands at 0.
    v[0].specular = v[2].specular = 0xFF000000;
    gp.FinishVertices(v.data(), 3);
    EXPECT_EQ(v[0].specular, 0xFF000000u);
    EXPECT_EQ(v[2].specular, 0x00000000u);
}

TEST_P(GeometryPaths, BoundsOfPoints) {
    // The box runs from (-1, 2, 0) to (3, 4, 10). The three padding copies of the fifth point lie
    // within it and change nothing.
    const auto blocks = Blocks({{-1, 2, 0}, {3, 4, 10}, {0, 3, 5}, {1, 2.5f, 1}, {2, 3, 4}});
    BoundsRecord b;
    gp.ComputeBounds(&b, blocks.data(), 2);
    EXPECT_EQ(b.flags, kBoundsCube | kBoundsBox);
    EXPECT_EQ(b.centre[0], 1.0f);
    EXPECT_EQ(b.centre[1], 3.0f);
    EXPECT_EQ(b.centre[2], 5.0f);
    // Both corners are stored relative to the centre: -1 - 1 = -2 and 3 - 1 = 2 in x.
    EXPECT_EQ(b.first[0], -2.0f);
    EXPECT_EQ(b.first[1], -1.0f);
    EXPECT_EQ(b.first[2], -5.0f);
    EXPECT_EQ(b.second[0], 2.0f);
    EXPECT_EQ(b.second[2], 5.0f);
    // The largest half extent, here in z. The distance from the centre to the corner would be the
    // root of 30, about 5.48.
    EXPECT_EQ(b.radius, 5.0f);
    gp.ComputeBounds(&b, blocks.data(), 0);
    // With no blocks only the flags are checked; a reader must test them before using the other
    // fields.
    EXPECT_EQ(b.flags, 0u);
}

TEST_P(GeometryPaths, TransposedTransformForDecals) {
    // The translation (1, 2, 3) is in the last column. Passing the transpose must give the plain
    // product with m, so (1, 1, 1) becomes (2, 3, 4); with the matrix the wrong way round, the
    // translation would end up in w.
    const Matrix4 m = Rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
    const auto blocks = Blocks({{1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, 0, -3}});
    std::vector<PointRecord> out(4);
    gp.TransformTransposed(Transpose(m), blocks.data(), out.data(), 1);
    EXPECT_EQ(out[0].x, 2.0f);
    EXPECT_EQ(out[0].y, 3.0f);
    EXPECT_EQ(out[0].z, 4.0f);
    EXPECT_EQ(out[0].w, 1.0f);
    EXPECT_EQ(out[3].z, 0.0f);
}

TEST_P(GeometryPaths, ShadowProjectionRoundsTiesToEven) {
    // Projects along a slant: x becomes x + 2z and y becomes y - 1. The first point gives (2.5,
    // 1.5) and both round to 2, where rounding halves up would give 3 for x.
    const Matrix4 m = Rows({1, 0, 2, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto blocks = Blocks({{1.5f, 2.5f, 0.5f}, {0.5f, 1.5f, 0}, {nan, 0, 0}, {3e9f, 0, 0}});
    std::vector<ProjectedPoint> out(4);
    gp.ProcessPartPositions(m, blocks.data(), out.data(), 1, nullptr);
    EXPECT_EQ(out[0].x, 2.0f); // 2.5
    EXPECT_EQ(out[0].y, 2.0f); // 1.5
    EXPECT_EQ(out[1].x, 0.0f); // 0.5
    EXPECT_EQ(out[1].y, 0.0f); // 0.5
    EXPECT_TRUE(std::isnan(out[2].x));
    // Beyond the range of a 32-bit integer, so rounding by converting to one and back would lose
    // it. It has to pass through unchanged, as the NaN does.
    EXPECT_EQ(out[3].x, 3e9f);
    // Scale and offset for x, then for y. They apply before rounding: 2.5 * 2 + 1 = 6, whereas
    // rounding first would give 2 * 2 + 1 = 5.
    const PixelMapping mapping{2, 1, 4, -1};
    gp.ProcessPartPositions(m, blocks.data(), out.data(), 1, &mapping);
    EXPECT_EQ(out[0].x, 6.0f); // 2.5 * 2 + 1
    EXPECT_EQ(out[0].y, 5.0f); // 1.5 * 4 - 1
    // The offsets push the halves off the tie: 0.75 rounds up to 1 and 0.25 down to 0.
    const PixelMapping half{1, 0.25f, 1, -0.25f};
    gp.ProcessPartPositions(m, blocks.data(), out.data(), 1, &half);
    EXPECT_EQ(out[1].x, 1.0f); // 0.75
    EXPECT_EQ(out[1].y, 0.0f); // 0.25
}

class SpriteTest : public GeometryPaths {
protected:
    void SetUp() override {
        // A skip in the base SetUp returns only from that function, so the lines below still run;
        // the test body does not.
        GeometryPaths::SetUp();
        gp.SetViewportSize(200, 100);
        // With identity, a sprite's size and position are already in clip space, with w = 1.
        gp.SetProjection(Matrix4{});
    }
};

// A derived fixture needs its own instantiation; the one for GeometryPaths does not cover it.
INSTANTIATE_TEST_SUITE_P(AllPaths, SpriteTest, kAllPaths, PathName);

TEST_P(SpriteTest, FourCornersAroundTheCentre) {
    // The fourth component is half the sprite's size. The corners are at -0.5 and 0.5, so x is 100
    // - 50 = 50 or 150 and y is 50 - 25 = 25 or 75.
    const PointRecord sprite = {0, 0, 0.5f, 0.5f};
    TexturedVertex v[4] = {};
    v[0].diffuse = 0x12345678;
    std::uint8_t codes[4];
    EXPECT_EQ(gp.TransformPolygonClip(Matrix4{}, &sprite, v, codes, 1), kClipInside);
    // The corner order is top left, top right, bottom right, bottom left, which index buffers
    // built on these vertices depend on.
    const float xs[4] = {50, 150, 150, 50}, ys[4] = {25, 25, 75, 75};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, xs[k]) << k;
        EXPECT_EQ(v[k].y, ys[k]) << k;
        EXPECT_EQ(v[k].z, 0.5f);
        EXPECT_EQ(v[k].rhw, 1.0f);
        EXPECT_EQ(codes[k], 0);
    }
    // The transform writes positions only, so a caller may fill in colours before it.
    EXPECT_EQ(v[0].diffuse, 0x12345678u);
}

TEST_P(SpriteTest, StraddlingAndBeyondFar) {
    // The corners span x from -1.5 to -0.5: the left pair is outside and the right pair inside,
    // although the centre lies exactly on the plane.
    const PointRecord left = {-1, 0, 0.5f, 0.5f};
    TexturedVertex v[4];
    std::uint8_t codes[4];
    EXPECT_EQ(gp.TransformPolygonClip(Matrix4{}, &left, v, codes, 1), kClipCrossing);
    EXPECT_EQ(codes[0], kClipLeft);
    EXPECT_EQ(codes[1], 0);
    // At z = 2 with w = 1 the four corners are beyond the far plane, so the sprite can be dropped.
    const PointRecord far = {0, 0, 2, 0.5f};
    EXPECT_EQ(gp.TransformPolygonClip(Matrix4{}, &far, v, codes, 1), kClipOutside);
    EXPECT_EQ(codes[2], kClipFar);
}

// Lighting: ambient (0.25, 0.5, 0.75) over material colour (1, 0.5, 0.5) is (0.25, 0.25, 0.375).
class LightPartTest : public GeometryPaths {
protected:
    void SetUp() override {
        GeometryPaths::SetUp();
        gp.SetAmbient(0.25f, 0.5f, 0.75f);
        sun.State().description.kind = kLightKindDirectional;
        // Used without normalising, this length would double the light: red would be 0.25 + 2 *
        // 0.5 and saturate instead of giving 0.75.
        sun.State().work.direction[2] = 2.0f; // towards the light, not unit length
        const float sunProduct[4] = {0.5f, 0.25f, 0.125f, 0.5f};
        std::copy(sunProduct, sunProduct + 4, sun.State().diffuseProduct);
        torch.State().description.kind = kLightKindPoint;
        torch.State().work.position[2] = 2.0f;
        // Written directly into the state, so the two range fields have to agree by hand: 1 / 16 =
        // 0.0625.
        torch.State().rangeSquared = 16.0f;
        torch.State().reciprocalRangeSquared = 0.0625f;
        const float torchProduct[4] = {0.5f, 0.25f, 0.0f, 1.0f};
        std::copy(torchProduct, torchProduct + 4, torch.State().diffuseProduct);
    }
    // Scales the ambient term only. The lights' diffuse products are added as they are, as the
    // expected green shows: 0.5 * 0.5 + 0.25 = 0.5.
    const float material[3] = {1.0f, 0.5f, 0.5f};
    CLight sun{kLightTypeDirectional};
    CLight torch{kLightTypePoint};
};

INSTANTIATE_TEST_SUITE_P(AllPaths, LightPartTest, kAllPaths, PathName);

TEST_P(LightPartTest, DirectionalLight) {
    gp.SetLight(&sun);
    const auto positions = Blocks({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    const auto normals = Blocks({{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}});
    std::uint32_t colours[4];
    gp.LightPart(positions.data(), 1, normals.data(), 1, colours, nullptr, 0, nullptr, 0, material);
    // Facing: (0.75, 0.5, 0.5) -> 191.25, 127.5, 127.5 -> 191, 128, 128; alpha 0.5 -> 128.
    EXPECT_EQ(colours[0], 0x80BF8080u);
    // Facing away or edge-on: ambient only: 63.75, 63.75, 95.625 -> 64, 64, 96.
    EXPECT_EQ(colours[1], 0x80404060u);
    EXPECT_EQ(colours[2], 0x80404060u);
}

TEST_P(LightPartTest, PointLightWithRange) {
    // No directional light here; the alpha expected below is then 0xFF rather than the 0x80 of the
    // sun tests.
    gp.SetLight(nullptr);
    CLight* lights[1] = {&torch};
    const auto positions = Blocks({{0, 0, 0}, {0, 0, -3}, {0, 0, 2}, {0, 0, 0}});
    const auto normals = Blocks({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}});
    std::uint32_t colours[4];
    gp.LightPart(positions.data(), 1, normals.data(), 1, colours, nullptr, 0, lights, 1, material);
    // Distance 2 of range 4: t = 0.75, facing: + (0.375, 0.1875, 0): 159.375, 111.5625, 95.625.
    EXPECT_EQ(colours[0], 0xFF9F7060u);
    // Distance 5: out of range.
    EXPECT_EQ(colours[1], 0xFF404060u);
    // At the light: full strength (0.75, 0.5, 0.375).
    EXPECT_EQ(colours[2], 0xFFBF8060u);
    // Facing away.
    EXPECT_EQ(colours[3], 0xFF404060u);
}

TEST_P(LightPartTest, RecordsPairNormalsWithPositions) {
    gp.SetLight(&sun);
    const auto positions = Blocks({{0, 0, 0}});
    // Five normals padded to eight, so normals 5 to 7 also face the light. They come out ambient
    // below because no record names them.
    const auto normals = Blocks({{0, 0, -1}, {0, 0, -1}, {0, 0, 1}, {0, 0, -1}, {0, 0, 1}});
    std::vector<std::uint32_t> colours(8, 0xDEADBEEF);
    // Each record is a normal index and then a position index, and the colour goes to the normal's
    // slot. Index 9 is past the eight normals and must be ignored rather than written.
    const LightingRecord records[3] = {{2, 0}, {4, 3}, {9, 0}}; // the last names no normal
    gp.LightPart(positions.data(), 1, normals.data(), 2, colours.data(), records, 3, nullptr, 0, material);
    EXPECT_EQ(colours[2], 0x80BF8080u);
    EXPECT_EQ(colours[4], 0x80BF8080u);
    // Slots without a record do not keep their old contents: they are written with the ambient
    // colour and the sun's alpha.
    for (int i : {0, 1, 3, 5, 6, 7})
        EXPECT_EQ(colours[i], 0x80404060u) << i;
}

// The vector paths give the scalar path's bits on arbitrary input.
class PathAgreement : public testing::TestWithParam<GeometryPath> {
protected:
    CSoftwareGeometryProcessor wide{GetParam()};
    CSoftwareGeometryProcessor scalar{GeometryPath::Scalar};
    // A fixed seed, and a new fixture for each test, make the input repeatable. Adding a draw in a
    // test shifts the numbers that follow it.
    std::mt19937 random{12345};

    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }

    // Coordinates lie between -10 and 10 with w = 1; the matrices named inside in the tests below
    // rely on that bound.
    std::vector<PositionBlock> RandomBlocks(std::size_t n) {
        std::vector<PositionBlock> b(n);
        for (auto& block : b)
            for (int j = 0; j < 4; ++j) {
                block.x[j] = Uniform(-10, 10);
                block.y[j] = Uniform(-10, 10);
                block.z[j] = Uniform(-10, 10);
                block.w[j] = 1.0f;
            }
        return b;
    }
    Matrix4 RandomMatrix() {
        Matrix4 m;
        for (float& f : m.m)
            f = Uniform(-2, 2);
        return m;
    }
    // Compares bits, not values: 0 and -0 count as different, while identical NaNs count as equal,
    // which a float comparison would get the wrong way round for this purpose.
    template <class T> static void ExpectSameBytes(const std::vector<T>& a, const std::vector<T>& b) {
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(T)), 0);
    }
    // Must be applied alike to both processors, or differences in state would look like
    // differences between paths. The odd viewport size brings in the rounding of the half extents.
    void Configure(CSoftwareGeometryProcessor& gp) {
        gp.SetViewportSize(1023, 767);
        Matrix4 p;
        p(0, 0) = 0.7f;
        p(1, 1) = 0.9f;
        p(3, 2) = 0.6f;
        gp.SetProjection(Transpose(p));
        gp.SetFogRange(3, 17);
        gp.SetAmbient(0.2f, 0.3f, 0.1f);
    }
    void SetUp() override {
        // Returns before either processor is configured, since the body will not run.
        SKIP_WITHOUT(GetParam());
        Configure(wide);
        Configure(scalar);
    }
};

// The scalar path is the reference, so comparing it with itself is left out.
INSTANTIATE_TEST_SUITE_P(VectorPaths, PathAgreement, testing::Values(GeometryPath::Avx2, GeometryPath::Sse2),
                         PathName);

TEST_P(PathAgreement, Transforms) {
    // 37 blocks are 148 points: an odd count, so a path that takes two blocks at a time has one
    // left over.
    const auto blocks = RandomBlocks(37);
    const Matrix4 m = RandomMatrix();
    std::vector<PointRecord> a(148), b(148);
    std::vector<std::uint8_t> ca(148), cb(148);
    wide.TransformScreen(m, blocks.data(), a.data(), 37);
    scalar.TransformScreen(m, blocks.data(), b.data(), 37);
    ExpectSameBytes(a, b);
    EXPECT_EQ(wide.TransformClip(m, blocks.data(), a.data(), ca.data(), 37),
              scalar.TransformClip(m, blocks.data(), b.data(), cb.data(), 37));
    ExpectSameBytes(a, b);
    ExpectSameBytes(ca, cb);
    wide.TransformTransposed(m, blocks.data(), a.data(), 37);
    scalar.TransformTransposed(m, blocks.data(), b.data(), 37);
    ExpectSameBytes(a, b);

    // Wholly inside: the projected result.
    Matrix4 inside = Rows({0.01f, 0.002f, 0, 0, 0, 0.01f, 0.001f, 0, 0, 0, 0.01f, 0.5f, 0, 0, 0.001f, 1});
    // With coordinates up to 10, x and y stay within about 0.12, z lies between 0.4 and 0.6, and w
    // is close to 1. The points are therefore inside whatever the random numbers are.
    EXPECT_EQ(wide.TransformClip(inside, blocks.data(), a.data(), ca.data(), 37), kClipInside);
    EXPECT_EQ(scalar.TransformClip(inside, blocks.data(), b.data(), cb.data(), 37), kClipInside);
    ExpectSameBytes(a, b);

    // Inside until a late block: the earlier blocks go back to clip space.
    auto late = blocks;
    // Point 122 of 148: z becomes 0.01 * 5000 + 0.5 = 50.5 against w = 6, beyond the far plane. By
    // then thirty blocks have been found inside.
    late[30].z[2] = 5000.0f;
    EXPECT_EQ(wide.TransformClip(inside, late.data(), a.data(), ca.data(), 37), kClipCrossing);
    EXPECT_EQ(scalar.TransformClip(inside, late.data(), b.data(), cb.data(), 37), kClipCrossing);
    ExpectSameBytes(a, b);
    ExpectSameBytes(ca, cb);
    // Proves that point 0 holds the clip-space w and not 1/w. The additions are grouped as in the
    // transform, because another order could round differently and fail the exact comparison.
    EXPECT_EQ(a[0].w, ((0.0f * late[0].x[0] + 0.0f * late[0].y[0]) + 0.001f * late[0].z[0]) + 1.0f);

    // Point records, with a count that leaves a tail.
    std::vector<PointRecord> points(147);
    // Reads the blocks as plain records, so the values no longer mean x, y, z of one point; they
    // are just bounded test numbers. 147 is 36 * 4 + 3, which leaves a tail of three.
    std::memcpy(points.data(), blocks.data(), 147 * sizeof(PointRecord));
    EXPECT_EQ(wide.TransformRibbonClip(m, points.data(), a.data(), ca.data(), 147),
              scalar.TransformRibbonClip(m, points.data(), b.data(), cb.data(), 147));
    ExpectSameBytes(a, b);
    ExpectSameBytes(ca, cb);
    EXPECT_EQ(wide.TransformGridClip(inside, points.data(), a.data(), ca.data(), 147),
              scalar.TransformGridClip(inside, points.data(), b.data(), cb.data(), 147));
    ExpectSameBytes(a, b);
    wide.TransformGrid(m, points.data(), a.data(), 147);
    scalar.TransformGrid(m, points.data(), b.data(), 147);
    ExpectSameBytes(a, b);
    wide.TransformRibbon(m, points.data(), a.data(), 147);
    scalar.TransformRibbon(m, points.data(), b.data(), 147);
    ExpectSameBytes(a, b);
}

TEST_P(PathAgreement, ProjectionFogAndBounds) {
    // 101 vertices leave one over after steps of four or of eight.
    std::vector<TexturedVertex> a(101);
    for (auto& v : a)
        v = {Uniform(-5, 5),
             Uniform(-5, 5),
             Uniform(0, 5),
             Uniform(0.5f, 30),
             0,
             0xFF000000u | static_cast<std::uint32_t>(random()),
             0,
             0};
    // The others start at full alpha; this one starts lower, so that keeping the smaller of fade
    // and fog is compared too.
    a[7].specular = 0x3F000000;
    std::vector<TexturedVertex> b = a;
    wide.ProjectClipped(a.data(), 101);
    scalar.ProjectClipped(b.data(), 101);
    ExpectSameBytes(a, b);
    // Has to follow the projection, because the fog depth is read from rhw, which holds 1/w only
    // after ProjectClipped.
    wide.FinishVertices(a.data(), 101);
    scalar.FinishVertices(b.data(), 101);
    ExpectSameBytes(a, b);

    const auto blocks = RandomBlocks(9);
    BoundsRecord ba, bb;
    wide.ComputeBounds(&ba, blocks.data(), 9);
    scalar.ComputeBounds(&bb, blocks.data(), 9);
    // Compares the whole record, so flags, centre, corners and radius must match to the bit.
    EXPECT_EQ(std::memcmp(&ba, &bb, sizeof ba), 0);
}

TEST_P(PathAgreement, Lighting) {
    CLight sun{kLightTypeDirectional}, torch{kLightTypePoint}, lamp{kLightTypePoint};
    sun.State().description.kind = kLightKindDirectional;
    // Not of unit length: the squares add up to 0.98, so normalising has to give the same bits in
    // both paths.
    const float dir[3] = {0.3f, -0.5f, 0.8f};
    std::copy(dir, dir + 3, sun.State().work.direction);
    for (CLight* l : {&torch, &lamp}) {
        l->State().description.kind = kLightKindPoint;
        // Ranges of 3 to 12 against positions up to 10 from the origin allow points both within
        // and beyond a light's reach.
        l->SetRange(Uniform(3, 12));
        for (int a = 0; a < 3; ++a)
            l->State().work.position[a] = Uniform(-6, 6);
    }
    for (CLight* l : {&sun, &torch, &lamp})
        for (int c = 0; c < 4; ++c)
            l->State().diffuseProduct[c] = Uniform(0, 0.8f);
    wide.SetLight(&sun);
    scalar.SetLight(&sun);
    CLight* lights[2] = {&torch, &lamp};
    const float material[3] = {0.9f, 0.7f, 0.8f};
    const auto positions = RandomBlocks(20);
    // Random normals are not of unit length either; only the agreement of the two paths is tested
    // here, not the brightness.
    auto normals = RandomBlocks(20);
    std::vector<std::uint32_t> a(80), b(80);
    wide.LightPart(positions.data(), 20, normals.data(), 20, a.data(), nullptr, 0, lights, 2, material);
    scalar.LightPart(positions.data(), 20, normals.data(), 20, b.data(), nullptr, 0, lights, 2, material);
    ExpectSameBytes(a, b);
    // 71 records leave a remainder after steps of four or eight. Indices are kept below 80, so
    // each is valid, but a normal may be named more than once, and both paths must then settle on
    // the same colour.
    std::vector<LightingRecord> records(71);
    for (auto& r : records)
        r = {static_cast<std::uint16_t>(random() % 80), static_cast<std::uint16_t>(random() % 80)};
    wide.LightPart(positions.data(), 20, normals.data(), 20, a.data(), records.data(), 71, lights, 2,
                   material);
    scalar.LightPart(positions.data(), 20, normals.data(), 20, b.data(), records.data(), 71, lights, 2,
                     material);
    ExpectSameBytes(a, b);
}

// Every count around the vector widths (whole steps, an odd last block, a
// tail of records) and every place of the first point outside: the same
// result, points and codes as the scalar path, and nothing written past the
// count.
TEST_P(PathAgreement, EveryCountAndEveryFirstPointOutside) {
    // Keeps the random points well inside the view, so the single point moved out below is the
    // only one outside.
    const Matrix4 inside =
        Rows({0.01f, 0.002f, 0, 0, 0, 0.01f, 0.001f, 0, 0, 0, 0.01f, 0.5f, 0, 0, 0.001f, 1});
    const PointRecord sentinel{-7.0f, -7.0f, -7.0f, -7.0f};
    for (std::uint32_t blocks = 0; blocks <= 9; ++blocks)
        for (int outside = -1; outside < static_cast<int>(4 * blocks); ++outside) {
            auto input = RandomBlocks(blocks);
            // x becomes about 50 against a w near 1. Index 6, for example, is lane 2 of block 1.
            if (outside >= 0)
                input[outside / 4].x[outside % 4] = 5000.0f; // right of the view
            const std::uint32_t n = 4 * blocks;
            // Eight spare entries leave room for a whole wide step past the end, so an overrun
            // shows up as a changed sentinel instead of damaging other memory.
            std::vector<PointRecord> a(n + 8, sentinel), b(n + 8, sentinel);
            std::vector<std::uint8_t> ca(n + 8, 0xEE), cb(n + 8, 0xEE);
            const int result = wide.TransformClip(inside, input.data(), a.data(), ca.data(), blocks);
            EXPECT_EQ(result, scalar.TransformClip(inside, input.data(), b.data(), cb.data(), blocks));
            // Even one block holds four points, so one outside cannot put the whole set outside;
            // only zero blocks give that.
            EXPECT_EQ(result, blocks == 0 ? kClipOutside : outside < 0 ? kClipInside : kClipCrossing);
            ExpectSameBytes(a, b);
            ExpectSameBytes(ca, cb);
            // Only the first spare entry is tested against the sentinel directly; the rest are
            // covered by the comparison with the scalar output above.
            EXPECT_EQ(std::memcmp(&a[n], &sentinel, sizeof sentinel), 0) << blocks << " " << outside;
            EXPECT_EQ(ca[n], 0xEE) << blocks << " " << outside;

            // Removes the results of the previous call, so stale values cannot hide an entry that
            // was not written. b needs no refill: its first n entries are overwritten and its
            // spare ones still hold the sentinel.
            std::fill(a.begin(), a.end(), sentinel);
            wide.TransformScreen(inside, input.data(), a.data(), blocks);
            scalar.TransformScreen(inside, input.data(), b.data(), blocks);
            ExpectSameBytes(a, b);
            EXPECT_EQ(std::memcmp(&a[n], &sentinel, sizeof sentinel), 0) << blocks;
            std::fill(a.begin(), a.end(), sentinel);
            wide.TransformTransposed(inside, input.data(), a.data(), blocks);
            scalar.TransformTransposed(inside, input.data(), b.data(), blocks);
            ExpectSameBytes(a, b);
            EXPECT_EQ(std::memcmp(&a[n], &sentinel, sizeof sentinel), 0) << blocks;
        }
    // Records come singly rather than in blocks, so each remainder from 0 to 7 is reached, with
    // and without full steps before it.
    for (std::uint32_t count = 0; count <= 20; ++count)
        for (int outside = -1; outside < static_cast<int>(count); ++outside) {
            std::vector<PointRecord> points(count);
            // The fourth component varies on purpose: the transforms must take w as 1 whatever it
            // holds.
            for (auto& p : points)
                p = {Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10), Uniform(-1, 1)};
            if (outside >= 0)
                points[outside].y = -5000.0f; // below the view
            std::vector<PointRecord> a(count + 8, sentinel), b(count + 8, sentinel);
            std::vector<std::uint8_t> ca(count + 8, 0xEE), cb(count + 8, 0xEE);
            // The ribbon and grid versions must give the same result code, though the grid one
            // projects when the points are inside. The grid output replaces the ribbon output in
            // the same arrays.
            for (const bool grid : {false, true}) {
                const int result =
                    grid ? wide.TransformGridClip(inside, points.data(), a.data(), ca.data(), count)
                         : wide.TransformRibbonClip(inside, points.data(), a.data(), ca.data(), count);
                EXPECT_EQ(
                    result,
                    grid ? scalar.TransformGridClip(inside, points.data(), b.data(), cb.data(), count)
                         : scalar.TransformRibbonClip(inside, points.data(), b.data(), cb.data(), count));
                // A single point outside is all there is when the count is 1.
                EXPECT_EQ(result, count == 0 || (outside >= 0 && count == 1) ? kClipOutside
                                  : outside < 0                              ? kClipInside
                                                                             : kClipCrossing);
                ExpectSameBytes(a, b);
                ExpectSameBytes(ca, cb);
                EXPECT_EQ(std::memcmp(&a[count], &sentinel, sizeof sentinel), 0) << count << " " << outside;
                EXPECT_EQ(ca[count], 0xEE) << count << " " << outside;
            }
            wide.TransformGrid(inside, points.data(), a.data(), count);
            scalar.TransformGrid(inside, points.data(), b.data(), count);
            ExpectSameBytes(a, b);
            wide.TransformRibbon(inside, points.data(), a.data(), count);
            scalar.TransformRibbon(inside, points.data(), b.data(), count);
            ExpectSameBytes(a, b);
            EXPECT_EQ(std::memcmp(&a[count], &sentinel, sizeof sentinel), 0) << count;
        }
}

// Codes in their own lanes: each point of a step of eight alone on one plane.
TEST_P(PathAgreement, CodesKeepTheirPoints) {
    const Matrix4 identity;
    // The first point is inside, the next six are outside one plane each, and the last is outside
    // three at once, so codes mixed up between lanes cannot go unnoticed.
    const std::vector<Vector3> one = {{0, 0, 0.5f}, {-2, 0, 0.5f}, {2, 0, 0.5f}, {0, -2, 0.5f},
                                      {0, 2, 0.5f}, {0, 0, -0.5f}, {0, 0, 2},    {-2, 2, -1}};
    for (int shift = 0; shift < 8; ++shift) {
        std::vector<Vector3> points(one.size());
        // Rotates the list so that each point visits each lane: with shift 3 the inside point is
        // at place 3 and the last one at (7 + 3) % 8 = 2.
        for (std::size_t i = 0; i < one.size(); ++i)
            points[(i + shift) % one.size()] = one[i];
        const auto blocks = Blocks(points);
        std::vector<PointRecord> records(8), a(8), b(8);
        // The same points once more as records, since that layout is loaded differently from
        // blocks.
        for (int i = 0; i < 8; ++i)
            records[i] = {points[i].x, points[i].y, points[i].z, 1.0f};
        std::vector<std::uint8_t> ca(8), cb(8);
        wide.TransformClip(identity, blocks.data(), a.data(), ca.data(), 2);
        scalar.TransformClip(identity, blocks.data(), b.data(), cb.data(), 2);
        ExpectSameBytes(ca, cb);
        // Checks the reference itself against known codes; the vector path follows from the byte
        // comparison above.
        EXPECT_EQ(cb[shift], 0) << shift;
        EXPECT_EQ(cb[(7 + shift) % 8], kClipLeft | kClipTop | kClipNear) << shift;
        wide.TransformRibbonClip(identity, records.data(), a.data(), ca.data(), 8);
        scalar.TransformRibbonClip(identity, records.data(), b.data(), cb.data(), 8);
        ExpectSameBytes(ca, cb);
        ExpectSameBytes(a, b);
    }
}

// Values at the edges of the number line go the same way through every path:
// negative zero on the planes, infinities, and one NaN coordinate.
TEST_P(PathAgreement, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ten points fill three blocks, the last two lanes repeating (1, -1, 1). Mixing special and
    // ordinary points in a block shows whether one lane disturbs another.
    const std::vector<Vector3> points = {{-0.0f, -0.0f, -0.0f},
                                         {inf, 0, 0},
                                         {0, -inf, 0},
                                         {0, 0, inf},
                                         {nan, 0, 0.5f},
                                         {0, nan, 0},
                                         {0, 0, nan},
                                         {1e30f, -1e30f, 1e-30f},
                                         {-1, 1, 0},
                                         {1, -1, 1}};
    const auto blocks = Blocks(points);
    // The number of blocks, not of points, which is why the outputs below have four times as many
    // entries.
    const auto count = static_cast<std::uint32_t>(blocks.size());
    // The translations are -0 because -0 + 0 is +0: an ordinary zero would wipe out the sign that
    // the first point is meant to carry through the sum.
    const Matrix4 m = Rows({1, 0, 0, -0.0f, 0, 1, 0, -0.0f, 0, 0, 1, -0.0f, 0, 0, 0.5f, 1});
    std::vector<PointRecord> a(4 * count), b(4 * count);
    std::vector<std::uint8_t> ca(4 * count), cb(4 * count);
    EXPECT_EQ(wide.TransformClip(m, blocks.data(), a.data(), ca.data(), count),
              scalar.TransformClip(m, blocks.data(), b.data(), cb.data(), count));
    // A bytewise comparison, so even the bit patterns of NaN results have to match.
    ExpectSameBytes(a, b);
    ExpectSameBytes(ca, cb);
    EXPECT_EQ(cb[0], kClipNear); // (-0, -0, -0, 1): only z = -0 counts as negative
    // The same points through the divide, where infinities and NaNs meet 1/w without any clip test
    // beforehand.
    wide.TransformScreen(m, blocks.data(), a.data(), count);
    scalar.TransformScreen(m, blocks.data(), b.data(), count);
    ExpectSameBytes(a, b);
}

} // namespace
