/*
 * Checks the sky's vertex colouring with hand-worked values, first through the free functions and
 * then through a dome object. A height and a normal give a horizon factor; the factors, normals,
 * light and two colours then give two packed words per vertex. The dome object runs the same steps
 * inside SetLight and keeps the factors, which have to follow its vertex count. The last test
 * covers the turn angle as a function of time.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "terrain/sky.h"

namespace {

struct VertexCase {
    const char* what;
    float z;
    Vector3 normal;
    float factor;
    std::uint32_t diffuse;
    std::uint32_t second;
};

// Sky (1, 0.5, 0.25) packs to 0xFF7F3F; the sun (1, 0.5, 2) at full light
// gives 150, 75 and 300 clamped to 255.
const SkyColour kSky{1.0f, 0.5f, 0.25f, 1.0f};
const SkyColour kSun{1.0f, 0.5f, 2.0f, 1.0f};

// The factor is the root of the negated normal z, so -0.25 gives 0.5 and a top byte of 0x7F. It is
// zero under z = 1 or when the normal does not point down. The third row faces the light fully and
// still gets 0 in `second`, so a zero factor removes the light too.
const VertexCase kCases[] = {
    {"top, facing the light", 2.0f, {0, 0, -1}, 1.0f, 0xFFFF7F3Fu, 0xFF964BFFu},
    {"exactly at z = 1", 1.0f, {0, 0, -0.25f}, 0.5f, 0xFFFF7F3Fu, 0x7F000000u | (9u << 16) | (4u << 8) | 18u},
    {"below the horizon", 0.5f, {0, 0, -1}, 0.0f, 0x00FF7F3Fu, 0u},
    {"normal pointing up", 5.0f, {0, 0, 0.5f}, 0.0f, 0x00FF7F3Fu, 0u},
    {"side on to the light", 3.0f, {-1, 0, 0}, 0.0f, 0x00FF7F3Fu, 0u},
};

TEST(Sky, HorizonFactorsAndVertexColours) {
    // Light straight down onto the inward normals of the top: n.L = 1 for
    // (0,0,-1), 0.25 for (0,0,-0.25) whose d^2 x 150 gives 9, 4 and 18.
    const Vector3 light{0, 0, -1};
    // Two blocks give eight lanes for the five cases, so the count passed on is not a multiple of
    // four.
    PositionBlock normals[2]{};
    float horizon[8]{};
    const int n = int(std::size(kCases));
    for (int i = 0; i < n; ++i) {
        normals[i / 4].x[i % 4] = kCases[i].normal.x;
        normals[i / 4].y[i % 4] = kCases[i].normal.y;
        normals[i / 4].z[i % 4] = kCases[i].normal.z;
        horizon[i] = SkyHorizonFactor(kCases[i].z, kCases[i].normal.z);
        EXPECT_FLOAT_EQ(horizon[i], kCases[i].factor) << kCases[i].what;
    }
    std::uint32_t diffuse[8]{};
    std::uint32_t second[8]{};
    SkyVertexColours(normals, horizon, n, light, kSky, kSun, diffuse, second);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(diffuse[i], kCases[i].diffuse) << kCases[i].what;
        EXPECT_EQ(second[i], kCases[i].second) << kCases[i].what;
    }
}

TEST(Sky, LightFromBelowKeepsOnlyTheFogFactor) {
    PositionBlock normals[1]{};
    normals[0].z[0] = -1.0f;
    const float horizon[4] = {1.0f};
    std::uint32_t diffuse[4]{};
    std::uint32_t second[4]{};
    // Here n.L is -1. Squared without first being cut off at zero it would light the vertex fully;
    // instead only the top byte remains.
    SkyVertexColours(normals, horizon, 1, Vector3{0, 0, 1}, kSky, kSun, diffuse, second);
    EXPECT_EQ(second[0], 0xFF000000u);
    EXPECT_EQ(diffuse[0], 0xFFFF7F3Fu);
}

TEST(Sky, ColoursOutOfRangeAreClampedBeforePacking) {
    PositionBlock normals[1]{};
    normals[0].z[0] = -1.0f;
    const float horizon[4] = {1.0f};
    std::uint32_t diffuse[4]{};
    std::uint32_t second[4]{};
    SkyVertexColours(normals, horizon, 1, Vector3{0, 0, -1}, SkyColour{2.0f, -1.0f, 1.0f, 1.0f},
                     SkyColour{-3.0f, 10.0f, 0.0f, 1.0f}, diffuse, second);
    // Red 2 is cut to 1 and green -1 to 0. In the second word 10 x 150 = 1500 is cut to 255, and
    // the negative red becomes 0.
    EXPECT_EQ(diffuse[0], 0xFFFF00FFu);
    EXPECT_EQ(second[0], 0xFF00FF00u);
}

class SkyObjectTest : public ::testing::Test {
protected:
    // A dome of `groups` x 4 vertices: vertex i at z = i, normal (0, 0, -1).
    void Shape(int groups) {
        dome.GetPositionArray().SetSize(groups);
        dome.GetNormalArray().SetSize(groups);
        for (int i = 0; i < groups * 4; ++i) {
            dome.GetPositionArray()[i / 4].z[i % 4] = float(i);
            dome.GetNormalArray()[i / 4].x[i % 4] = 0.0f;
            dome.GetNormalArray()[i / 4].y[i % 4] = 0.0f;
            dome.GetNormalArray()[i / 4].z[i % 4] = -1.0f;
        }
        // This count is in blocks of four, not vertices; one group makes the dome report four
        // factors.
        dome.GetDrawDescription().positionCount = std::uint32_t(groups);
    }
    CSkyObject dome;
};

TEST_F(SkyObjectTest, FactorsAreRebuiltWhenTheVertexCountChanges) {
    EXPECT_STREQ(dome.GetClassName(), "CSkyObject");
    EXPECT_EQ(dome.GetClassCode(), 32);
    Shape(1);
    dome.SetLight(Vector3{0, 0, -1}, kSky, kSun);
    ASSERT_EQ(dome.GetHorizonCount(), 4);
    // Vertex i lies at z = i, so vertex 0 is under the horizon and vertex 1 exactly on the limit,
    // which counts as above.
    EXPECT_EQ(dome.GetHorizon()[0], 0.0f);
    EXPECT_EQ(dome.GetHorizon()[1], 1.0f);
    EXPECT_EQ(dome.GetColours()[0], 0x00FF7F3Fu);
    EXPECT_EQ(dome.GetColours()[3], 0xFFFF7F3Fu);
    Shape(2);
    // The factors of the first shape cover only four vertices, so SetLight has to notice the new
    // count and compute all eight.
    dome.SetLight(Vector3{0, 0, -1}, kSky, kSun);
    ASSERT_EQ(dome.GetHorizonCount(), 8);
    EXPECT_EQ(dome.GetHorizon()[7], 1.0f);
    EXPECT_EQ(dome.GetSpeculars()[7], 0xFF964BFFu);
}

TEST(Sky, TheDomeTurnsOnceInAbout18850Ticks) {
    EXPECT_FLOAT_EQ(SkyTurnAt(0.0f), 0.0f);
    // A full turn takes 2 pi / 0.00033333333 ticks, and the angle there is still near 2 pi instead
    // of wrapping to 0.
    EXPECT_NEAR(SkyTurnAt(18849.556f), 6.2831855f, 1e-3f);
    EXPECT_NEAR(SkyTurnAt(300.5f), 0.10016667f, 1e-6f);
}

} // namespace
