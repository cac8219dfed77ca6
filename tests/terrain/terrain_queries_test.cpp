#include <cmath>
#include <optional>
#include <vector>

#include "terrain_fixture.h"
#include "writers/sample_zone.h"

namespace {

using terraintest::TerrainTest;

float Plane(const Vector3& a, const Vector3& b, const Vector3& c, float x, float y) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return float(a.z - (nx * (x - a.x) + ny * (y - a.y)) / nz);
}

bool Inside(const Vector3& a, const Vector3& b, const Vector3& c, float x, float y) {
    auto cross = [](const Vector3& p, const Vector3& q, float x, float y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const float d1 = cross(a, b, x, y), d2 = cross(b, c, x, y), d3 = cross(c, a, x, y);
    const bool neg = d1 < -1e-6f || d2 < -1e-6f || d3 < -1e-6f;
    const bool pos = d1 > 1e-6f || d2 > 1e-6f || d3 > 1e-6f;
    return !(neg && pos);
}

// The height of the ground triangle that holds the point, found by looking at every cell near it.
std::optional<float> BruteHeight(CTerrain& t, float x, float y) {
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    for (int Y = cy - 2; Y <= cy + 2; ++Y)
        for (int X = cx - 2; X <= cx + 2; ++X) {
            const Vector3 *a = t.GetVertex(X, Y, 0), *b = t.GetVertex(X + 1, Y, 0),
                          *c = t.GetVertex(X, Y + 1, 0), *d = t.GetVertex(X + 1, Y + 1, 0);
            if (!a || !b || !c || !d)
                continue;
            if (Inside(*a, *b, *d, x, y))
                return Plane(*a, *b, *d, x, y);
            if (Inside(*a, *d, *c, x, y))
                return Plane(*a, *d, *c, x, y);
        }
    return std::nullopt;
}

// The height walk written plainly over GetVertex, corner by corner: the
// query's own lookups must give exactly the same answers.
float WalkHeight(CTerrain& t, float x, float y, int layer) {
    if (!(x >= -1.0f && x <= float(t.GetWidth() * 32) + 1.0f && y >= -1.0f &&
          y <= float(t.GetHeightInSectors() * 32) + 1.0f))
        return 0.0f;
    int X0 = int(std::nearbyint(x)), Y0 = int(std::nearbyint(y));
    for (int i = 1;; ++i) {
        const Vector3 *a = t.GetVertex(X0, Y0, layer), *b = t.GetVertex(X0 + 1, Y0, layer),
                      *c = t.GetVertex(X0, Y0 + 1, layer), *d = t.GetVertex(X0 + 1, Y0 + 1, layer);
        if (!a || !d || (!b && !c))
            return 0.0f;
        if (!b)
            return TerrainPlaneHeightAt(*a, *d, *c, x, y);
        if (!c)
            return TerrainPlaneHeightAt(*a, *b, *d, x, y);
        if ((d->x - b->x) * (a->y - b->y) - (a->x - b->x) * (d->y - b->y) <= 0.0f ||
            (a->x - c->x) * (d->y - c->y) - (d->x - c->x) * (a->y - c->y) <= 0.0f)
            return (c->z + d->z) / 2.0f;
        if ((x - a->x) * (d->y - a->y) - (y - a->y) * (d->x - a->x) > 0.0f) {
            if (i < 10 && (a->y - b->y) * (b->x - x) - (a->x - b->x) * (b->y - y) > 0.0f) {
                --Y0;
                continue;
            }
            if (i < 10 && (d->y - b->y) * (b->x - x) - (d->x - b->x) * (b->y - y) < 0.0f) {
                ++X0;
                continue;
            }
            return TerrainPlaneHeightAt(*a, *b, *d, x, y);
        }
        if (i < 10 && (a->y - c->y) * (c->x - x) - (a->x - c->x) * (c->y - y) < 0.0f) {
            --X0;
            continue;
        }
        if (i < 10 && (d->y - c->y) * (c->x - x) - (d->x - c->x) * (c->y - y) > 0.0f) {
            ++Y0;
            continue;
        }
        return TerrainPlaneHeightAt(*a, *d, *c, x, y);
    }
}

float Random01() {
    return float(RuntimeRand()) / 32768.0f;
}

TEST_F(TerrainTest, HeightAtVerticesAndOnSectorBorders) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 1, 0);
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 33; ++r)
            for (int c = 0; c < 33; ++c)
                fields.sectors[std::size_t(s)].Ground(c, r).height =
                    std::uint16_t((c * 7 + r * 13 + s * 100) * 20);
    ASSERT_EQ(Load(fields), 1);
    for (int y : {0, 5, 17, 31}) {
        for (int x : {0, 3, 20, 33, 40, 63}) {
            const Vector3* v = terrain.GetVertex(x, y, 0);
            ASSERT_NE(v, nullptr);
            EXPECT_NEAR(terrain.GetHeight(float(x), float(y), 0), v->z, 1e-3f) << x << "," << y;
        }
    }
    // On the border the lower sector's column 32 counts, not the next sector's column 0.
    const float lower = float((32 * 7 + 5 * 13) * 20) * 100.0f * kHeightUnit;
    EXPECT_NEAR(terrain.GetHeight(32.0f, 5.0f, 0), lower, 1e-3f);
    // Outside the map: 0.
    EXPECT_EQ(terrain.GetHeight(-3.0f, 5.0f, 0), 0.0f);
    EXPECT_EQ(terrain.GetHeight(5.0f, 40.0f, 0), 0.0f);
    EXPECT_EQ(terrain.GetHeight(std::nanf(""), 5.0f, 0), 0.0f);
    EXPECT_EQ(terrain.GetHeight(1e30f, 5.0f, 0), 0.0f);
    // No such layer: 0, never a read outside the sector's positions.
    for (int layer : {-1, -1000, 2, 7})
        EXPECT_EQ(terrain.GetHeight(5.5f, 5.5f, layer), 0.0f) << layer;
}

TEST_F(TerrainTest, HeightWalkFindsTheTriangleUnderJitteredVertices) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 2, 0);
    for (mapwriter::SectorFields& s : fields.sectors)
        for (mapwriter::VertexFields& v : s.ground) {
            v.dx = std::int8_t(RuntimeRand() % 127 - 63);
            v.dy = std::int8_t(RuntimeRand() % 127 - 63);
            v.height = std::uint16_t(RuntimeRand() * 2);
        }
    // Border vertices shared by two sectors stay where the lower sector has them.
    ASSERT_EQ(Load(fields), 1);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const float x = 2.0f + Random01() * 60.0f, y = 2.0f + Random01() * 60.0f;
        const std::optional<float> expected = BruteHeight(terrain, x, y);
        if (!expected)
            continue;
        ++checked;
        ASSERT_NEAR(terrain.GetHeight(x, y, 0), *expected, 2e-3f) << x << "," << y;
    }
    EXPECT_GT(checked, 2500);
}

TEST_F(TerrainTest, HeightQueryEqualsThePlainWalkExactly) {
    ASSERT_EQ(Load(writers::SampleZoneArchive(), "tolvar", false, writers::kSampleZoneMap), 1);
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 20000; ++i)
        points.push_back({-1.5f + Random01() * 131.0f, -1.5f + Random01() * 131.0f});
    // Grid points, ties between two integers and sector borders.
    for (float v : {0.0f, 0.5f, 1.5f, 31.5f, 32.0f, 32.5f, 63.99f, 64.0f, 96.5f, 127.5f, 128.0f, 128.5f})
        for (float w : {0.0f, 2.5f, 32.0f, 33.5f, 64.0f, 100.25f, 128.0f}) {
            points.push_back({v, w});
            points.push_back({w, v});
        }
    for (int layer = 0; layer < 2; ++layer)
        for (const auto& [x, y] : points) {
            const float expected = WalkHeight(terrain, x, y, layer);
            ASSERT_EQ(terrain.GetHeight(x, y, layer), expected) << x << "," << y << " layer " << layer;
        }
}

// Where the plain walk ends, seen from its start vertex: the cell (0 the
// start cell, 1 one step down in y, 2 one step down in x, 3 both), whether it
// stopped on a folded cell, and whether it went anywhere else.
struct WalkPath {
    int cell = 0;
    bool folded = false;
    bool elsewhere = false;
};

WalkPath TraceWalk(CTerrain& t, float x, float y) {
    WalkPath path;
    const int S0 = int(std::nearbyint(x)), T0 = int(std::nearbyint(y));
    int X0 = S0, Y0 = T0;
    for (int i = 1; i < 10; ++i) {
        const Vector3 *a = t.GetVertex(X0, Y0, 0), *b = t.GetVertex(X0 + 1, Y0, 0),
                      *c = t.GetVertex(X0, Y0 + 1, 0), *d = t.GetVertex(X0 + 1, Y0 + 1, 0);
        if (!a || !b || !c || !d) {
            path.elsewhere = true;
            return path;
        }
        path.cell = (S0 - X0 == 1 ? 2 : 0) + (T0 - Y0 == 1 ? 1 : 0);
        if (S0 - X0 > 1 || T0 - Y0 > 1 || X0 > S0 || Y0 > T0)
            path.elsewhere = true;
        if ((d->x - b->x) * (a->y - b->y) - (a->x - b->x) * (d->y - b->y) <= 0.0f ||
            (a->x - c->x) * (d->y - c->y) - (d->x - c->x) * (a->y - c->y) <= 0.0f) {
            path.folded = true;
            return path;
        }
        if ((x - a->x) * (d->y - a->y) - (y - a->y) * (d->x - a->x) > 0.0f) {
            if ((a->y - b->y) * (b->x - x) - (a->x - b->x) * (b->y - y) > 0.0f) {
                --Y0;
                continue;
            }
            if ((d->y - b->y) * (b->x - x) - (d->x - b->x) * (b->y - y) < 0.0f) {
                ++X0;
                continue;
            }
            return path;
        }
        if ((a->y - c->y) * (c->x - x) - (a->x - c->x) * (c->y - y) < 0.0f) {
            --X0;
            continue;
        }
        if ((d->y - c->y) * (c->x - x) - (d->x - c->x) * (c->y - y) > 0.0f) {
            ++Y0;
            continue;
        }
        return path;
    }
    path.elsewhere = true;
    return path;
}

// Ground with every vertex pushed as far as the offsets go, so that cells
// fold and walks wander, on a 3 x 2 map: the query answers exactly what the
// plain walk answers, whatever the walk's path, when sectors are loaded by the
// query itself, after ticks, after a sector was dropped and loaded again, and
// after another map was loaded into the same terrain.
TEST_F(TerrainTest, HeightQueryEqualsThePlainWalkOnFoldedGround) {
    const auto wild = [](int width, int height) {
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(width, height, 0);
        for (mapwriter::SectorFields& s : fields.sectors)
            for (mapwriter::VertexFields& v : s.ground) {
                v.dx = std::int8_t(RuntimeRand() % 255 - 127);
                v.dy = std::int8_t(RuntimeRand() % 255 - 127);
                v.height = std::uint16_t(RuntimeRand() * 2 + 1);
            }
        return fields;
    };
    ASSERT_EQ(Load(wild(3, 2), "tolvar", false, "wild"), 1);
    terrain.SetFlags(terrain.GetFlags() & ~kTerrainAmbientSounds);

    // A first query deep in sector (1, 1) loads that sector alone, as the walk does.
    (void)terrain.GetHeight(48.3f, 47.6f, 0);
    for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 3; ++sx)
            EXPECT_EQ(terrain.IsCached(sx, sy), sx == 1 && sy == 1) << sx << "," << sy;

    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 30000; ++i)
        points.push_back({-1.5f + Random01() * 99.0f, -1.5f + Random01() * 67.0f});
    for (float v : {0.0f, 0.5f, 1.0f, 31.0f, 31.5f, 32.0f, 32.5f, 33.0f, 63.0f, 63.5f, 64.0f, 64.5f})
        for (float w : {0.0f, 0.75f, 1.5f, 31.5f, 32.0f, 32.25f, 33.0f, 63.5f, 64.0f}) {
            points.push_back({v, w});
            points.push_back({w + 32.0f, v});
        }
    const auto compare = [&](const char* when, std::size_t step) {
        for (std::size_t i = 0; i < points.size(); i += step) {
            const auto [x, y] = points[i];
            const float got = terrain.GetHeight(x, y, 0);
            ASSERT_EQ(got, WalkHeight(terrain, x, y, 0)) << when << ": " << x << "," << y;
        }
    };
    compare("first loads", 1);

    // Every kind of path is among the points: stops in each of the four
    // cells, stops on folded cells, and walks that go further.
    int cells[4] = {}, folded = 0, elsewhere = 0;
    for (const auto& [x, y] : points) {
        if (!(x >= 1.0f && y >= 1.0f && x <= 95.0f && y <= 63.0f))
            continue;
        const WalkPath path = TraceWalk(terrain, x, y);
        if (path.elsewhere)
            ++elsewhere;
        else if (path.folded)
            ++folded;
        else
            ++cells[path.cell];
    }
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(cells[c], 1000) << "cell " << c;
    EXPECT_GT(folded, 20);
    EXPECT_GT(elsewhere, 5);

    // Ticks age the sectors: the next queries renew them.
    for (int i = 0; i < 3; ++i)
        terrain.Segment();
    compare("after ticks", 7);

    // Another map in the same terrain: its own heights, never the last map's.
    ASSERT_EQ(Load(wild(2, 3), "tolvar", false, "wild2"), 1);
    terrain.SetFlags(terrain.GetFlags() & ~kTerrainAmbientSounds);
    for (auto& [x, y] : points)
        std::swap(x, y);
    // Sector (0, 0) ages past the cache's keep time while (1, 2) stays in
    // use; loading (1, 1) then takes the oldest sector's place, and the next
    // queries load (0, 0) again.
    (void)terrain.GetHeight(10.3f, 10.6f, 0);
    for (int i = 0; i < CTerrain::kCacheKeepTicks + 5; ++i) {
        terrain.Segment();
        (void)terrain.GetHeight(48.4f, 80.2f, 0);
    }
    ASSERT_TRUE(terrain.IsCached(0, 0));
    (void)terrain.GetHeight(48.4f, 48.2f, 0);
    EXPECT_FALSE(terrain.IsCached(0, 0));
    EXPECT_TRUE(terrain.IsCached(1, 1));
    compare("another map, after a sector was dropped", 1);
}

// Hand-shaped cells around one start vertex, one case per answer the query
// can give there: a triangle's plane, a triangle too thin for a plane (the
// mean of its corners) and a folded cell (the mean of its upper corners),
// in each of the four cells around the start. The query answers exactly what
// the plain walk answers, and that answer is the kind the case names.
TEST_F(TerrainTest, HeightInTheBlockAroundTheStartVertexTakesEachKindOfAnswer) {
    struct Push {
        int c, r, dx, dy, height;
    };
    enum Kind { kPlane, kThin, kFolded };
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        float x, y;
        Kind kind;
        // The corners (grid column, row) whose heights make the answer.
        std::vector<std::pair<int, int>> corners;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"plane in the start cell", {{6, 6, 20, -30, 9000}, {7, 6, 0, 0, 3000}},
         6.4f, 6.1f, kPlane, {{6, 6}, {7, 6}, {7, 7}}},
        {"plane in the cell below", {{6, 5, -10, 0, 12000}, {7, 6, 0, 0, 4000}},
         6.3f, 5.8f, kPlane, {{6, 5}, {7, 6}, {6, 6}}},
        {"plane above the diagonal, cell to the left", {{5, 6, 127, 0, 7000}, {5, 7, 0, 0, 2000}},
         5.6f, 6.4f, kPlane, {{5, 6}, {6, 7}, {5, 7}}},
        {"plane in the cell below and left", {{5, 5, 0, 0, 5000}, {6, 5, 0, 0, 15000}},
         5.8f, 5.6f, kPlane, {{5, 5}, {6, 5}, {6, 6}}},
        {"thin triangle in the cell to the left", {{6, 5, 0, 125, 10000}, {6, 6, 0, -126, 20000}, {5, 5, 0, 0, 3000}},
         5.9f, 5.4475f, kThin, {{5, 5}, {6, 5}, {6, 6}}},
        {"thin triangle in the start cell", {{7, 6, 0, 125, 10000}, {7, 7, 0, -126, 20000}},
         6.9f, 6.4475f, kThin, {{6, 6}, {7, 6}, {7, 7}}},
        {"folded cell below and left", {{6, 5, -127, 127, 100}, {5, 6, 0, 0, 6553}, {6, 6, 0, 0, 19660}},
         5.4f, 5.4f, kFolded, {{5, 6}, {6, 6}}},
        {"folded start cell", {{7, 6, -127, 127, 100}, {6, 7, 0, 0, 9000}, {7, 7, 0, 0, 30000}},
         6.3f, 6.3f, kFolded, {{6, 7}, {7, 7}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
        for (const Push& p : c.pushes)
            fields.sectors[0].Ground(p.c, p.r) = {std::int8_t(p.dx), std::int8_t(p.dy),
                                                  std::uint16_t(p.height), mapwriter::PackNormal(0, 0, 1000)};
        ASSERT_EQ(Load(fields), 1) << c.name;
        const float got = terrain.GetHeight(c.x, c.y, 0);
        // Asked again, the block's remembered state answers the same.
        EXPECT_EQ(terrain.GetHeight(c.x, c.y, 0), got) << c.name;
        EXPECT_EQ(got, WalkHeight(terrain, c.x, c.y, 0)) << c.name;
        std::vector<Vector3> v;
        for (const auto& [col, row] : c.corners)
            v.push_back(*terrain.GetVertex(col, row, 0));
        switch (c.kind) {
        case kPlane:
            EXPECT_TRUE(Inside(v[0], v[1], v[2], c.x, c.y)) << c.name;
            EXPECT_NEAR(got, Plane(v[0], v[1], v[2], c.x, c.y), 1e-3f) << c.name;
            break;
        case kThin:
            EXPECT_TRUE(Inside(v[0], v[1], v[2], c.x, c.y)) << c.name;
            EXPECT_EQ(got, (v[0].z + v[1].z + v[2].z) * 0.33333334f) << c.name;
            break;
        case kFolded:
            EXPECT_EQ(got, (v[0].z + v[1].z) / 2.0f) << c.name;
            break;
        }
    }
}

TEST_F(TerrainTest, FlatGroundAnswersItsHeightEverywhere) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 32767);
    for (mapwriter::VertexFields& v : fields.sectors[0].ground) {
        v.dx = std::int8_t(RuntimeRand() % 255 - 127);
        v.dy = std::int8_t(RuntimeRand() % 255 - 127);
    }
    ASSERT_EQ(Load(fields), 1);
    const float h = 32767.0f * 100.0f * kHeightUnit;
    for (int i = 0; i < 500; ++i) {
        const float x = 1.0f + Random01() * 30.0f, y = 1.0f + Random01() * 30.0f;
        ASSERT_NEAR(terrain.GetHeight(x, y, 0), h, 1e-3f) << x << "," << y;
    }
}

TEST_F(TerrainTest, FoldedCellAnswersTheMeanOfItsUpperCorners) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
    fields.sectors[0].Ground(6, 5) = {-127, 127, 100, mapwriter::PackNormal(0, 0, 1000)};
    fields.sectors[0].Ground(5, 6).height = 6553;  // V01: 10 units
    fields.sectors[0].Ground(6, 6).height = 19660; // V11: 30 units
    ASSERT_EQ(Load(fields), 1);
    EXPECT_NEAR(terrain.GetHeight(5.4f, 5.4f, 0), 20.0f, 1e-3f);
}

TEST_F(TerrainTest, WaterCellWithOnlyDiagonalCornersAnswersZero) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 2, 0);
    for (int i : {0, 3}) {
        mapwriter::SectorFields& s = fields.sectors[std::size_t(i)];
        s.flags = 1;
        s.waterMaterials.assign(256, 0);
        s.secondTiles.assign(256, 0);
        for (mapwriter::VertexFields& v : s.water)
            v.height = 32767;
    }
    ASSERT_EQ(Load(fields), 1);
    ASSERT_NE(terrain.GetVertex(32, 32, 1), nullptr);
    ASSERT_NE(terrain.GetVertex(33, 33, 1), nullptr);
    ASSERT_EQ(terrain.GetVertex(33, 32, 1), nullptr);
    ASSERT_EQ(terrain.GetVertex(32, 33, 1), nullptr);
    EXPECT_EQ(terrain.GetHeight(32.4f, 32.4f, 1), 0.0f);
    EXPECT_NEAR(terrain.GetHeight(10.0f, 10.0f, 1), 50.0f, 1e-3f);
    float ground = -1.0f, depth = -1.0f;
    terrain.GetGroundAndWaterDepth(10.0f, 10.0f, ground, depth);
    EXPECT_EQ(ground, 0.0f);
    EXPECT_NEAR(depth, 50.0f, 1e-3f);
    terrain.GetGroundAndWaterDepth(40.0f, 10.0f, ground, depth);
    EXPECT_EQ(depth, 0.0f);
}

TEST_F(TerrainTest, SurfaceKindUnderAPoint) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 1, 6553); // ground 10
    fields.map.materials = {{0, 0.2f, 0.4f, 0.8f, 0.5f, 1.0f, 0.5f}};
    fields.map.kinds = {0, 7, 6, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    mapwriter::SectorFields& s = fields.sectors[0];
    s.groundTiles[0] = 1;      // road at tile (0, 0)
    s.groundTiles[1] = 0xFFFF; // hole at tile (1, 0)
    s.flags = 1;
    s.waterMaterials[16] = 0; // tile (0, 1): water above the ground
    s.secondTiles[16] = 2;
    s.waterMaterials[17] = 0; // tile (1, 1): water below the ground
    s.secondTiles[17] = 2;
    s.groundTiles[16] = 3;
    s.groundTiles[17] = 3;
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c)
            s.Water(c, r).height = c <= 2 ? 9830 : 3276; // 15 west, 5 east
    ASSERT_EQ(Load(fields), 1);
    struct Case {
        float x, y;
        int kind;
    };
    const Case cases[] = {
        {0.6f, 0.6f, 7},
        {2.4f, 1.0f, kSurfaceNone},
        {0.5f, 2.6f, 6},
        {2.8f, 2.6f, 3},
        {10.0f, 10.0f, 0},
        {64.0f - 0.4f, 5.0f, kSurfaceNone},
        {-0.6f, 3.0f, kSurfaceNone},
        {63.4f, 31.4f, 0},
        {5.0f, 31.6f, kSurfaceNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrain.GetMaterialAt(c.x, c.y), c.kind) << c.x << "," << c.y;
    // Surface kinds need the sector built, not lit.
    ASSERT_NE(terrain.GetSector(1, 0, kSectorBuilt, false), nullptr);
    EXPECT_EQ(terrain.GetSector(1, 0, kSectorLit, false), nullptr);
}

TEST_F(TerrainTest, EdgeFadeNearTheBorder) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(2, 2, 0)), 1);
    struct Case {
        float fade, x, y;
        bool truncate;
        int answer;
    };
    const Case cases[] = {
        {10.0f, 5.0f, 32.0f, false, 102},  // 255 - 153
        {10.0f, 32.0f, 32.0f, false, 255}, // inside
        {10.0f, 6.0f, 32.0f, false, 127},  // 127.5 rounds to the even 128
        {10.0f, 6.0f, 32.0f, true, 128},   // lighting truncates
        {10.0f, -20.0f, 32.0f, false, 0},  // beyond the fade distance
        {0.0f, 5.0f, 32.0f, false, 255},   // no distance: no division by zero
        {-4.0f, 5.0f, 32.0f, false, 255},
        {10.0f, 5.0f, 5.0f, false, 255 - int(std::nearbyint(std::sqrt(72.0f) / 10.0f * 255.0f))},
        {10.0f, 60.0f, 60.0f, false, 255 - int(std::nearbyint(std::sqrt(98.0f) / 10.0f * 255.0f))},
    };
    for (const Case& c : cases) {
        host.fade = c.fade;
        EXPECT_EQ(terrain.GetEdgeFade(c.x, c.y, c.truncate), c.answer) << c.fade << " " << c.x << "," << c.y;
    }
    host.fade = 10.0f;
    terrain.SetFlags(terrain.GetFlags() & ~kTerrainEdgeFade);
    EXPECT_EQ(terrain.GetEdgeFade(5.0f, 32.0f), 255);
}

class RecordingDecals : public IDecalBuilder {
public:
    Vector3 GetProjectionDirection() override { return direction; }
    void Reserve(int triangles) override { reserved.push_back(triangles); }
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) override {
        triangles.push_back({a, b, c});
    }
    Vector3 direction{0.0f, 0.0f, -1.0f};
    std::vector<int> reserved;
    std::vector<std::array<Vector3, 3>> triangles;
};

TEST_F(TerrainTest, ProjectionHandsTheGroundTrianglesUnderTheProjector) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    RecordingDecals decals;
    terrain.ProjectOntoTerrain(decals, {10.0f, 10.0f, 5.0f}, {12.0f, 10.0f, 5.0f}, {10.0f, 12.0f, 5.0f});
    // Corners (10,10), (12,10), (10,12), (12,8): box 9..13 by 7..13.
    ASSERT_EQ(decals.reserved, (std::vector<int>{4 * (5 * 7 + 5 * (4 + 6 + 1))}));
    ASSERT_EQ(decals.triangles.size(), 2u * 4 * 6);
    const auto& first = decals.triangles[0];
    EXPECT_EQ(first[0].x, 9.0f);
    EXPECT_EQ(first[0].y, 7.0f);
    EXPECT_EQ(first[1].x, 10.0f);
    EXPECT_EQ(first[1].y, 7.0f);
    EXPECT_EQ(first[2].x, 10.0f);
    EXPECT_EQ(first[2].y, 8.0f);
    const auto& second = decals.triangles[1];
    EXPECT_EQ(second[2].x, 9.0f);
    EXPECT_EQ(second[2].y, 8.0f);

    // A slanted projection sweeps to the lowest ground it reaches.
    RecordingDecals slanted;
    slanted.direction = {1.0f, 0.0f, -1.0f};
    terrain.ProjectOntoTerrain(slanted, {10.0f, 10.0f, 5.0f}, {12.0f, 10.0f, 5.0f}, {10.0f, 12.0f, 5.0f});
    ASSERT_FALSE(slanted.triangles.empty());
    EXPECT_EQ(slanted.triangles[0][0].x, 14.0f);

    RecordingDecals outside;
    terrain.ProjectOntoTerrain(outside, {100.0f, 10.0f, 5.0f}, {102.0f, 10.0f, 5.0f}, {100.0f, 12.0f, 5.0f});
    EXPECT_TRUE(outside.reserved.empty());
    EXPECT_TRUE(outside.triangles.empty());
    RecordingDecals broken;
    terrain.ProjectOntoTerrain(broken, {std::nanf(""), 10.0f, 5.0f}, {12.0f, 10.0f, 5.0f},
                               {10.0f, 12.0f, 5.0f});
    EXPECT_TRUE(broken.triangles.empty());
}

} // namespace
