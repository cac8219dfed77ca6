/*
 * Checks the cutting of ground triangles against a decal's rectangle and the mesh that results.
 * ClipTriangle is tested alone first, one cut at a time with hand-made distances. The fixture
 * tests then go through the builder: Begin sets the projector, AddTriangle clips and appends, End
 * finishes the arrays, and the assertions read positions, texture coordinates and indices straight
 * from the mesh. The expected numbers follow from the small rectangle below, so changing it means
 * reworking most cases.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "terrain/decal_builder.h"

namespace {

using CV = DecalBuilder::ClipVertex;

// The projector over the square x 0..2, y 0..4 of the plane z = 0: u runs
// along x (0.5 per unit), v along y (0.25 per unit); projected downwards
// from (1, 2, 1), so everything at or below z = 1 survives the near plane.
PositionBlock Rectangle() {
    PositionBlock r{};
    // Corner order fixes the texture axes: (0, 4) has uv (0, 1), (2, 4) has (1, 1), (2, 0) has (1,
    // 0) and (0, 0) is the uv origin.
    const float corners[4][3] = {{0, 4, 0}, {2, 4, 0}, {2, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        r.x[i] = corners[i][0];
        r.y[i] = corners[i][1];
        r.z[i] = corners[i][2];
        r.w[i] = 1;
    }
    return r;
}

// SetUp has already called Begin, so a test body may start with AddTriangle. Tests that loop over
// cases call Begin again on the same mesh, which must restart the counts.
class DecalBuilderTest : public ::testing::Test {
protected:
    // The direction has length 2 on purpose: TheDirectionIsNormalised depends on it not being a
    // unit vector.
    void SetUp() override { builder.Begin(mesh, Rectangle(), Vector3{0, 0, -2}, Vector3{1, 2, 1}, 0.0f); }

    // Positions are stored in blocks of four lanes, so vertex 5 is lane 1 of block 1. The block
    // must exist: an empty mesh has a null block pointer.
    Vector3 Position(int n) {
        const PositionBlock& g = mesh.positions.GetBlocks()[n / 4];
        return Vector3{g.x[n % 4], g.y[n % 4], g.z[n % 4]};
    }
    float U(int n) { return mesh.uvs.GetData()[2 * n]; }
    float V(int n) { return mesh.uvs.GetData()[2 * n + 1]; }

    CDecalMesh mesh;
    DecalBuilder builder;
};

// Twice the signed area in the xy plane, positive when a, b, c run counter-clockwise. Callers use
// the sign for winding and halve the size for a real area.
float Area(const CV& a, const CV& b, const CV& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(DecalClip, EveryRowOfTheTableKeepsTheWinding) {
    const CV p{0, 0, 0, 0, 0};
    const CV q{2, 0, 0, 1, 0};
    const CV r{0, 2, 0, 0, 1};
    // Cut points lie half way, as the distances are +1 and -1.
    const CV pq{1, 0, 0, 0.5f, 0};
    const CV pr{0, 1, 0, 0, 0.5f};
    const CV qr{1, 1, 0, 0.5f, 0.5f};
    struct Case {
        const char* inside;
        float a, b, c;
        std::vector<std::vector<CV>> expected;
    };
    // Rows are compared vertex by vertex, so they pin the order of the output as well as its
    // shape. With one corner cut off, a quad remains and comes back as two triangles.
    const std::vector<Case> cases = {
        {"none", -1, -1, -1, {}},
        {"all", 1, 1, 1, {{p, q, r}}},
        {"P", 1, -1, -1, {{p, pq, pr}}},
        {"Q", -1, 1, -1, {{pq, q, qr}}},
        {"R", -1, -1, 1, {{pr, qr, r}}},
        {"PQ", 1, 1, -1, {{p, q, pr}, {q, qr, pr}}},
        {"PR", 1, -1, 1, {{p, qr, r}, {p, pq, qr}}},
        {"QR", -1, 1, 1, {{pr, q, r}, {q, pr, pq}}},
        // A distance of exactly 0 is inside.
        {"all on the border", 0, 0, 0, {{p, q, r}}},
    };
    for (const Case& c : cases) {
        CV out[2][3];
        const int n = ClipTriangle(p, q, r, c.a, c.b, c.c, out);
        // Stops the test on a wrong count, before rows of out that were not filled are read.
        ASSERT_EQ(n, int(c.expected.size())) << c.inside;
        for (int t = 0; t < n; ++t) {
            for (int k = 0; k < 3; ++k) {
                const CV& got = out[t][k];
                const CV& want = c.expected[std::size_t(t)][std::size_t(k)];
                EXPECT_FLOAT_EQ(got.x, want.x) << c.inside << " " << t << "/" << k;
                EXPECT_FLOAT_EQ(got.y, want.y) << c.inside << " " << t << "/" << k;
                EXPECT_FLOAT_EQ(got.u, want.u) << c.inside << " " << t << "/" << k;
                EXPECT_FLOAT_EQ(got.v, want.v) << c.inside << " " << t << "/" << k;
            }
            // The product is positive only if both areas have the same sign. For row "P" it is 1 *
            // 4; a flipped triangle would make it negative and an empty one zero.
            EXPECT_GT(Area(out[t][0], out[t][1], out[t][2]) * Area(p, q, r), 0.0f) << c.inside << " " << t;
        }
    }
}

TEST_F(DecalBuilderTest, TrianglesInsideOutsideAndBeforeTheNearPlane) {
    struct Case {
        const char* what;
        Vector3 a, b, c;
        int vertices;
    };
    // With u = x / 2 and v = y / 4, x = 3 gives u = 1.5 and y = 5 gives v = 1.25. The last case
    // has u = -0.5, 0.5, 0.5: one corner is lost, leaving two triangles, hence 6 vertices.
    const Case cases[] = {
        {"inside", {0.5f, 1, 0}, {1.5f, 1, 0}, {1, 3, 0}, 3},
        {"outside the square", {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, 0},
        {"beyond v = 1", {0, 5, 0}, {1, 5, 0}, {1, 6, 0}, 0},
        {"before the near plane", {0.5f, 1, 2}, {1.5f, 1, 2}, {1, 3, 2}, 0},
        {"crossing u = 0", {-1, 1, 0}, {1, 1, 0}, {1, 3, 0}, 6},
    };
    for (const Case& c : cases) {
        builder.Begin(mesh, Rectangle(), Vector3{0, 0, -1}, Vector3{1, 2, 1}, 0.0f);
        builder.AddTriangle(c.a, c.b, c.c);
        EXPECT_EQ(builder.GetVertexCount(), c.vertices) << c.what;
        EXPECT_EQ(builder.GetIndexCount(), c.vertices) << c.what;
        for (int n = 0; n < c.vertices; ++n) {
            EXPECT_GE(U(n), -1e-6f) << c.what;
            EXPECT_LE(U(n), 1.0f + 1e-6f) << c.what;
            // Indices simply count up, since triangles do not share vertices.
            EXPECT_EQ(mesh.indices.GetData()[n], n) << c.what;
        }
        builder.End();
    }
}

// The third point is raised to z = 0.5, which must not move its uv because the projection is
// straight down: (1, 3) still gives (0.5, 0.75).
TEST_F(DecalBuilderTest, ATriangleInsideKeepsItsPointsAndTextureCoordinates) {
    builder.AddTriangle({0.5f, 1, 0}, {1.5f, 1, 0}, {1, 3, 0.5f});
    builder.End();
    const float expected[3][5] = {
        {0.5f, 1, 0, 0.25f, 0.25f}, {1.5f, 1, 0, 0.75f, 0.25f}, {1, 3, 0.5f, 0.5f, 0.75f}};
    for (int n = 0; n < 3; ++n) {
        EXPECT_FLOAT_EQ(Position(n).x, expected[n][0]);
        EXPECT_FLOAT_EQ(Position(n).y, expected[n][1]);
        EXPECT_FLOAT_EQ(Position(n).z, expected[n][2]);
        EXPECT_FLOAT_EQ(U(n), expected[n][3]);
        EXPECT_FLOAT_EQ(V(n), expected[n][4]);
    }
}

TEST_F(DecalBuilderTest, NewVerticesLieExactlyOnTheCrossedBorder) {
    builder.AddTriangle({-1, 1, 0}, {1, 1, 0}, {1, 3, 0});
    ASSERT_EQ(builder.GetVertexCount(), 6);
    int onBorder = 0;
    for (int n = 0; n < 6; ++n) {
        // Compared without tolerance: a cut vertex must carry u = 0 itself, not a rounded
        // neighbour. The uncut corners have u = 0.5 and are not counted.
        if (U(n) == 0.0f) {
            ++onBorder;
            EXPECT_FLOAT_EQ(Position(n).x, 0.0f);
        }
    }
    // Two new points; the one both triangles use is written twice.
    EXPECT_EQ(onBorder, 3);
}

TEST_F(DecalBuilderTest, EndFillsSpareLanesAndGivesEveryLaneAUvPair) {
    struct Case {
        int triangles;
        int groups;
    };
    // Groups are the vertices divided by four, rounded up: 3, 6 and 9 vertices take 1, 2 and 3
    // blocks, leaving 1, 2 and 3 spare lanes. Indices are not padded.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
        builder.Begin(mesh, Rectangle(), Vector3{0, 0, -1}, Vector3{1, 2, 1}, 0.0f);
        for (int t = 0; t < c.triangles; ++t)
            builder.AddTriangle({0.5f + 0.1f * float(t), 1, 0}, {1.5f, 1, 0}, {1, 3, 0});
        builder.End();
        EXPECT_EQ(mesh.positions.GetSize(), c.groups) << c.triangles;
        EXPECT_EQ(mesh.uvs.GetSize(), c.groups * 4) << c.triangles;
        EXPECT_EQ(mesh.indices.GetSize(), c.triangles * 3) << c.triangles;
        if (c.groups == 0) {
            EXPECT_EQ(mesh.positions.GetBlocks(), nullptr);
            continue;
        }
        // Spare lanes repeat vertex 0, so they hold a real point of the decal.
        for (int n = c.triangles * 3; n < c.groups * 4; ++n) {
            EXPECT_FLOAT_EQ(Position(n).x, Position(0).x) << n;
            EXPECT_FLOAT_EQ(Position(n).y, Position(0).y) << n;
            EXPECT_FLOAT_EQ(Position(n).z, Position(0).z) << n;
            EXPECT_FLOAT_EQ(U(n), U(0)) << n;
            EXPECT_FLOAT_EQ(V(n), V(0)) << n;
        }
    }
}

TEST_F(DecalBuilderTest, ATriangleOverTheWholeSquareGrowsPastWhatWasReserved) {
    builder.Reserve(1);
    // Its corners lie beyond all four borders: the cascade splits it into
    // more triangles than the one reserved.
    builder.AddTriangle({-10, -10, 0}, {30, -10, 0}, {-10, 30, 0});
    builder.AddTriangle({1, -3, 0}, {5, 2, 0}, {-3, 6, 0});
    builder.End();
    const int vertices = mesh.indices.GetSize();
    ASSERT_GT(vertices, 6);
    EXPECT_EQ(vertices % 3, 0);
    // The clipped area covers the square (8 square units) for the first.
    float area = 0;
    for (int n = 0; n < vertices; n += 3) {
        const CV a{Position(n).x, Position(n).y, 0, 0, 0};
        const CV b{Position(n + 1).x, Position(n + 1).y, 0, 0, 0};
        const CV c{Position(n + 2).x, Position(n + 2).y, 0, 0, 0};
        // The absolute value keeps triangles of opposite winding from cancelling out.
        area += std::fabs(Area(a, b, c)) / 2;
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(U(n + k), -1e-5f);
            EXPECT_LE(U(n + k), 1 + 1e-5f);
            EXPECT_GE(V(n + k), -1e-5f);
            EXPECT_LE(V(n + k), 1 + 1e-5f);
        }
    }
    // The first triangle alone gives 8, so more than 8 proves that the second added something.
    // Each can cover the square once at most, hence the limit of 16.
    EXPECT_GT(area, 8.0f);
    EXPECT_LE(area, 16.0f + 1e-3f);
}

TEST_F(DecalBuilderTest, AMeshStopsBeforeAVertexNumberPasses65535) {
    builder.Reserve(100);
    // One triangle more than fits: 21845 * 3 = 65535 vertices, and the last triangle must be
    // refused whole.
    for (int t = 0; t < 21846; ++t)
        builder.AddTriangle({0.5f, 1, 0}, {1.5f, 1, 0}, {1, 3, 0});
    EXPECT_TRUE(builder.IsFull());
    EXPECT_EQ(builder.GetVertexCount(), 65535);
    builder.End();
    EXPECT_EQ(mesh.indices.GetSize(), 65535);
    EXPECT_EQ(mesh.indices.GetData()[65534], 65534);
    // 65535 vertices need 16384 blocks, whose single spare lane brings the uv pairs to 65536.
    EXPECT_EQ(mesh.positions.GetSize(), 16384);
    EXPECT_EQ(mesh.uvs.GetSize(), 65536);
}

TEST_F(DecalBuilderTest, SphereTestsAgainstBothRanges) {
    struct Case {
        Vector3 centre;
        float radius;
        bool inside;
    };
    // Radii lie just below and above the distance to the nearest border: x = -0.5 is 0.5 away, so
    // 0.4 misses and 0.6 touches; y = 5.5 is 1.5 away, so 1.4 misses and 1.6 touches.
    const Case cases[] = {
        {{1, 2, 0}, 0.1f, true},     {{-0.5f, 2, 0}, 0.4f, false}, {{-0.5f, 2, 0}, 0.6f, true},
        {{2.5f, 2, 0}, 0.4f, false}, {{1, -1, 0}, 0.9f, false},    {{1, -1, 0}, 1.1f, true},
        {{1, 5.5f, 0}, 1.4f, false}, {{1, 5.5f, 0}, 1.6f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builder.SphereInside(c.centre, c.radius), c.inside)
            << c.centre.x << "," << c.centre.y << " r " << c.radius;
}

TEST_F(DecalBuilderTest, TheDirectionIsNormalised) {
    const Vector3 d = builder.GetProjectionDirection();
    EXPECT_FLOAT_EQ(d.z, -1.0f);
    EXPECT_FLOAT_EQ(d.x, 0.0f);
}

} // namespace
