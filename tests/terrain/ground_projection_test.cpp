// The client world's ground projection over the terrain alone: heights
// clamped into the map, and print meshes that cover the print's rectangle on
// the ground exactly once.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "terrain/environment_draw.h"
#include "terrain/terrain_prints.h"
#include "terrain_fixture.h"

namespace {

using terraintest::TerrainTest;

// Positions are stored in blocks of four with one array per coordinate, so vertex i is lane i % 4
// of block i / 4: vertex 6 is lane 2 of block 1. Nothing checks i, so it has to come from the
// mesh's own indices.
Vector3 Vertex(const CDecalMesh& mesh, int i) {
    const PositionBlock& b = mesh.positions.GetBlocks()[i / 4];
    return Vector3{b.x[i % 4], b.y[i % 4], b.z[i % 4]};
}

// The area the mesh's triangles cover, seen from above.
double CoveredArea(const CDecalMesh& mesh) {
    double area = 0.0;
    const std::uint16_t* idx = mesh.indices.GetData();
    for (int t = 0; t + 2 < mesh.indices.GetSize(); t += 3) {
        const Vector3 a = Vertex(mesh, idx[t]), b = Vertex(mesh, idx[t + 1]), c = Vertex(mesh, idx[t + 2]);
        // Half the cross product of two edges, with z left out. The absolute value keeps triangles
        // of opposite winding from cancelling, so an overlap raises the sum and a gap lowers it.
        area += std::abs(double(b.x - a.x) * double(c.y - a.y) - double(c.x - a.x) * double(b.y - a.y)) / 2.0;
    }
    return area;
}

TEST_F(TerrainTest, GroundHeightIsTheTerrainsClampedIntoTheMap) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(2, 1, 300)), 1);
    CTerrainGroundProjection ground(terrain);
    const float w = terrain.GetMapWidth(), h = terrain.GetMapHeight();
    struct Case {
        float x, y, clampedX, clampedY;
    };
    // Each row pairs a point with the one it should be clamped to. The far limits are w and h
    // themselves, and the last row clamps both coordinates at once.
    const Case cases[] = {
        {10.0f, 10.0f, 10.0f, 10.0f}, {-5.0f, 10.0f, 0.0f, 10.0f}, {10.0f, -40.0f, 10.0f, 0.0f},
        {w + 9.0f, 3.0f, w, 3.0f},    {5.0f, h + 100.0f, 5.0f, h}, {-1e9f, 1e9f, 0.0f, h},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ground.GetGroundHeight(c.x, c.y), terrain.GetHeight(c.clampedX, c.clampedY, 0))
            << c.x << "," << c.y;
    // Without this the comparisons above would also hold if both sides were 0, which is what the
    // projection gives with nothing loaded.
    EXPECT_GT(ground.GetGroundHeight(10.0f, 10.0f), 0.0f);
}

TEST_F(TerrainTest, PrintLaidOverTheTerrainCoversItsRectangleOnTheGround) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 300)), 1);
    CTerrainGroundProjection ground(terrain);
    struct Case {
        float x, y, halfLength, halfWidth, direction;
    };
    const Case cases[] = {
        {16.0f, 16.0f, 1.0f, 0.5f, 0.0f},
        {10.3f, 20.7f, 1.5f, 0.25f, 0.7f},
        {5.5f, 5.5f, 2.0f, 2.0f, 2.2f},
    };
    for (const Case& c : cases) {
        CFirePrint print(c.x, c.y, c.halfLength, c.halfWidth, c.direction, 1.0f, 8, 8, 255);
        print.BuildMesh(ground);
        const CDecalMesh& mesh = print.GetMesh();
        ASSERT_GT(mesh.indices.GetSize(), 0);
        // Turning a rectangle does not change its area, so the direction plays no part: the second
        // case expects 4 * 1.5 * 0.25 = 1.5.
        EXPECT_NEAR(CoveredArea(mesh), 4.0 * c.halfLength * c.halfWidth, 1e-3) << c.x;
        const float ground0 = terrain.GetHeight(c.x, c.y, 0);
        const float cs = std::cos(c.direction), sn = std::sin(c.direction);
        const std::uint16_t* idx = mesh.indices.GetData();
        for (int i = 0; i < mesh.indices.GetSize(); ++i) {
            const Vector3 v = Vertex(mesh, idx[i]);
            // On the flat ground, lifted by 0.01, and inside the turned rectangle.
            EXPECT_NEAR(v.z, ground0 + 0.01f, 1e-4f);
            // The offset from the centre is turned back by the print's direction, so a runs along
            // its length and b across it. With every corner inside the rectangle, area spilled
            // outside cannot make up for a gap in the sum above.
            const float a = (v.x - c.x) * cs + (v.y - c.y) * sn;
            const float b = -(v.x - c.x) * sn + (v.y - c.y) * cs;
            EXPECT_LE(std::abs(a), c.halfLength + 1e-3f);
            EXPECT_LE(std::abs(b), c.halfWidth + 1e-3f);
        }
        // Every uv pair lies in the print's cell of the atlas.
        const CTerrainPrint::State& s = print.GetState();
        const float* uv = mesh.uvs.GetData();
        // GetSize counts pairs here while GetData gives single floats, so pair i is at 2 * i and 2
        // * i + 1.
        for (int i = 0; i < mesh.uvs.GetSize(); ++i) {
            EXPECT_GE(uv[2 * i], s.cellU - 1e-4f);
            EXPECT_LE(uv[2 * i], s.cellU + s.cellWidth + 1e-4f);
            EXPECT_GE(uv[2 * i + 1], s.cellV - 1e-4f);
            EXPECT_LE(uv[2 * i + 1], s.cellV + s.cellHeight + 1e-4f);
        }
    }
}

TEST_F(TerrainTest, PrintOffTheMapOrOnNoTerrainHasNoTriangles) {
    CTerrainGroundProjection ground(terrain);
    CFirePrint before(16.0f, 16.0f, 1.0f, 1.0f, 0.0f, 1.0f, 8, 8, 255);
    before.BuildMesh(ground); // nothing loaded yet
    EXPECT_EQ(before.GetMesh().indices.GetSize(), 0);
    EXPECT_EQ(ground.GetGroundHeight(16.0f, 16.0f), 0.0f);
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 300)), 1);
    // Only x is off the map; y = 16 is a row the loaded terrain has.
    CFirePrint off(200.0f, 16.0f, 1.0f, 1.0f, 0.0f, 1.0f, 8, 8, 255);
    off.BuildMesh(ground);
    EXPECT_EQ(off.GetMesh().indices.GetSize(), 0);
    // An empty mesh still counts as built, so an empty index list does not mean that BuildMesh has
    // yet to run.
    EXPECT_TRUE(off.IsBuilt());
}

} // namespace
