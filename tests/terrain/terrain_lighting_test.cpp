/*
 * Checks how the terrain turns a sun, an ambient colour and a wind into march steps, shadows,
 * vertex colours and wave values. Usually a test writes a small archive, loads it, sets the sun
 * and then asks for a sector, because asking for a lit one computes its colours. The relighting
 * tests go the other way round: they set the sun again over cached sectors and look at their flags
 * and delays. The wind test runs without a map.
 */
#include <cmath>
#include <limits>

#include "terrain_fixture.h"

namespace {

using terraintest::TerrainTest;

const float kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};

// The direction is the way the light travels, so a negative x means a sun in the east. The light
// is white, so a sunlit red byte shows the cosine directly.
void Shine(CTerrain& terrain, const Vector3& direction) {
    CLight sun(kLightTypeDirectional);
    sun.SetDirectional({1.0f, 1.0f, 1.0f}, direction);
    terrain.SetSun(sun, kAmbient);
}

std::uint8_t Red(const TerrainVertex& v) {
    return std::uint8_t(v.diffuse >> 16);
}

// Flat ground at 0 with a north-south ridge at column `ridgeX` of the given height.
mapwriter::ArchiveFields Ridge(int width, int sector, int column, float units) {
    // Heights of 0 to 100 units map onto 0 to 65534, rounded to nearest: 6 units give 3932.04,
    // stored as 3932. All 33 rows are raised, so a march along a row cannot pass beside the ridge.
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(width, 1, 0);
    for (int r = 0; r < 33; ++r)
        fields.sectors[std::size_t(sector)].Ground(column, r).height =
            std::uint16_t(units / 100.0f * 65534.0f + 0.5f);
    return fields;
}

TEST_F(TerrainTest, SunBecomesMarchSteps) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    EXPECT_FALSE(terrain.HasSun());
    Shine(terrain, {0.0f, 0.0f, -1.0f});
    EXPECT_TRUE(terrain.HasSun());
    EXPECT_EQ(terrain.GetXSteps(), 1);
    EXPECT_EQ(terrain.GetYSteps(), 1);
    EXPECT_NEAR(terrain.GetGainX(), 100.0f, 0.01f);
    EXPECT_NEAR(terrain.GetGainY(), 100.0f, 0.01f);
    // Steps lead toward the sun, against the light's travel: an x of -0.95 gives +90, and the
    // opposite sun below gives -90. The gain is the ray's rise per unit, 0.31 / 0.95 or about
    // 0.326.
    Shine(terrain, {-0.95f, 0.0f, -0.31f});
    EXPECT_EQ(terrain.GetXSteps(), 90);
    EXPECT_EQ(terrain.GetYSteps(), 1);
    EXPECT_NEAR(terrain.GetGainX(), 0.31f / 0.95f, 1e-4f);
    Shine(terrain, {0.95f, 0.0f, -0.31f}); // from the west
    EXPECT_EQ(terrain.GetXSteps(), -90);
    EXPECT_TRUE(terrain.HasSun());
    EXPECT_EQ(terrain.GetAmbient()[0], 0.2f);
}

TEST_F(TerrainTest, RidgeShadesItsFootWhenTheSunIsLow) {
    struct Case {
        float ridge;
        int column;
        int lit;
    };
    // Sun low in the east: about 0.33 units of rise per unit.
    const Case cases[] = {{6.0f, 0, 0}, {3.0f, 0, 1}, {6.0f, 11, 1}, {6.0f, 4, 0}, {1.5f, 4, 1}};
    // On reaching the ridge at column 10 the ray has climbed 0.326 per column. From column 0 that
    // is 3.26, under a ridge of 6 but over one of 3; from column 4 it is 1.96, under 6 but over
    // 1.5. Column 11 lies east of the ridge, so the eastward march does not meet it.
    for (const Case& c : cases) {
        ASSERT_EQ(Load(Ridge(1, 0, 10, c.ridge)), 1);
        Shine(terrain, {-0.95f, 0.0f, -0.31f});
        CTerrainSector* s = terrain.GetSector(0, 0, kSectorBuilt, true);
        ASSERT_NE(s, nullptr);
        // IsVertexSunlit receives just a position, so the sector, column and row where the march
        // starts must be set first.
        terrain.SetLitVertex(s, c.column, 5);
        EXPECT_EQ(terrain.IsVertexSunlit(*s->GetPosition(0, c.column, 5)), c.lit)
            << c.ridge << " " << c.column;
    }
}

TEST_F(TerrainTest, ShadowMarchCrossesIntoTheNextSector) {
    // The ridge stands 5 units east of the vertex, in the next sector.
    ASSERT_EQ(Load(Ridge(2, 1, 3, 6.0f)), 1);
    // Column 3 of sector 1 is column 35 of the map, 5 units from the vertex at 30. The ray is at
    // about 1.63 there and the ridge at 6; a march that ended at the border, column 32, would miss
    // it.
    Shine(terrain, {-0.95f, 0.0f, -0.31f});
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorBuilt, true);
    ASSERT_NE(s, nullptr);
    terrain.SetLitVertex(s, 30, 5);
    EXPECT_EQ(terrain.IsVertexSunlit(*s->GetPosition(0, 30, 5)), 0);
    // On a one-sector map the march leaves the map and counts as lit.
    ASSERT_EQ(Load(Ridge(1, 0, 3, 0.0f)), 1);
    Shine(terrain, {-0.95f, 0.0f, -0.31f});
    s = terrain.GetSector(0, 0, kSectorBuilt, true);
    terrain.SetLitVertex(s, 30, 5);
    EXPECT_EQ(terrain.IsVertexSunlit(*s->GetPosition(0, 30, 5)), 1);
}

TEST_F(TerrainTest, SunBelowTheHorizon) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorBuilt, true);
    // The ground is flat and casts no shadow, so the 0 has to come from the sun's upward z.
    Shine(terrain, {0.0f, 0.3f, 1.0f}); // light pointing up
    terrain.SetLitVertex(s, 5, 5);
    EXPECT_EQ(terrain.IsVertexSunlit(*s->GetPosition(0, 5, 5)), 0);
}

TEST_F(TerrainTest, LightingUsesAmbientInShadowAndTheSunElsewhere) {
    for (bool shadows : {true, false}) {
        ASSERT_EQ(Load(Ridge(1, 0, 10, 6.0f)), 1);
        if (!shadows)
            terrain.SetFlags(terrain.GetFlags() & ~kTerrainSelfShadowing);
        Shine(terrain, {-0.95f, 0.0f, -0.31f});
        CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
        ASSERT_NE(s, nullptr);
        // Sun: cosine 0.31 on flat ground, truncated: 79; ambient 0.2: 51.
        EXPECT_EQ(Red(s->Vertex(0, 20, 5)), 79);
        // Column 0 lies at the ridge's foot, where the ray reaches 3.26 against 6. Without shadows
        // it gets 79, not 79 + 51, because the larger of sun and ambient is kept.
        EXPECT_EQ(Red(s->Vertex(0, 0, 5)), shadows ? 51 : 79);
        EXPECT_EQ(s->Vertex(0, 0, 5).diffuse >> 24, 255u);
        EXPECT_EQ(s->Vertex(0, 0, 5).specular >> 24, 255u); // no fade distance
        // Lighting twice gives the same colours: the combination is a maximum.
        const std::uint32_t before = s->Vertex(0, 20, 5).diffuse;
        s->Light(false, 0, 0, 32, 32);
        EXPECT_EQ(s->Vertex(0, 20, 5).diffuse, before);
    }
}

TEST_F(TerrainTest, LightingTruncatesTheEdgeFade) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(2, 2, 0)), 1);
    host.fade = 10.0f;
    // The fade is written into the vertices while the sector is lit, so the host's distance must
    // be set before this call. Row 0 of this sector is row 32 of the map.
    CTerrainSector* s = terrain.GetSector(0, 1, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    // Vertex (6, 32): the fade is 127.5 from 255; lighting truncates to 128.
    EXPECT_EQ(s->Vertex(0, 6, 0).specular >> 24, 128u);
    EXPECT_EQ(terrain.GetEdgeFade(6.0f, 32.0f), 127);
}

TEST_F(TerrainTest, ShoreUnderOpaqueWaterStaysFinite) {
    // On the 0 to 65534 scale 6553 is about 10 units and 7864 about 12, hence the depth of 2.
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 6553);
    fields.map.materials = {{0, 0.3f, 0.5f, 0.7f, 1.0f, 1.0f, 0.3f}};
    mapwriter::SectorFields& s = fields.sectors[0];
    s.flags = 1;
    s.waterMaterials.assign(256, 0);
    s.secondTiles.assign(256, 0);
    for (mapwriter::VertexFields& v : s.water)
        v.height = 6553;         // depth 0 everywhere
    s.Water(4, 4).height = 7864; // 2 units deep there
    ASSERT_EQ(Load(fields), 1);
    Shine(terrain, {0.0f, 0.0f, -1.0f});
    CTerrainSector* sec = terrain.GetSector(0, 0, kSectorLit, true);
    ASSERT_NE(sec, nullptr);
    for (int c : {0, 4, 16}) {
        const TerrainVertex& v = sec->Vertex(0, c, 4);
        for (float channel : v.sun)
            EXPECT_TRUE(std::isfinite(channel)) << c;
    }
    // At depth 0 the ground takes the water's colour where it is brighter.
    EXPECT_NEAR(sec->Vertex(0, 0, 4).sun[2], 1.0f, 1e-6f);
    EXPECT_EQ(sec->Vertex(1, 0, 4).diffuse >> 24, 255u);
}

TEST_F(TerrainTest, StaggeredRelightingAfterANewSun) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(2, 2, 0)), 1);
    for (int sy = 0; sy < 2; ++sy)
        for (int sx = 0; sx < 2; ++sx)
            ASSERT_NE(terrain.GetSector(sx, sy, kSectorLit, true), nullptr);
    terrain.SetRelightInterval(10);
    EXPECT_EQ(terrain.GetRelightCountdown(), 10);
    Shine(terrain, {0.0f, 0.0f, -1.0f});
    // The delays spread over the interval less one: 9 * i / 4 gives 0, 2.25, 4.5 and 6.75, rounded
    // to nearest.
    const int expected[4] = {0, 2, 4, 7}; // 4.5 rounds to the even 4
    for (int i = 0; i < 4; ++i) {
        // Asking for kSectorLoaded leaves the lighting state alone; asking for kSectorLit would
        // relight the sector and hide what is checked. Only the sector with delay 0 has lost its
        // lit flag at this point.
        CTerrainSector* s = terrain.GetSector(i % 2, i / 2, kSectorLoaded, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetRelightDelay(), expected[i]) << i;
        EXPECT_EQ((s->GetFlags() & kSectorLit) != 0, i != 0) << i;
    }
    // Interval 0: every cached sector relights whole on its next use.
    terrain.SetRelightInterval(0);
    Shine(terrain, {0.0f, 0.0f, -1.0f});
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(terrain.GetSector(i % 2, i / 2, kSectorLoaded, false)->GetFlags() & kSectorLit);
    // A negative interval stops the countdown; a smaller countdown is raised.
    terrain.SetRelightInterval(-1);
    EXPECT_EQ(terrain.GetRelightCountdown(), -1);
    terrain.SetRelightInterval(5);
    EXPECT_EQ(terrain.GetRelightCountdown(), 5);
    terrain.SetRelightInterval(3);
    EXPECT_EQ(terrain.GetRelightCountdown(), 5);
}

TEST_F(TerrainTest, SegmentRepeatsTheSunAtTheInterval) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    Shine(terrain, {0.0f, 0.0f, -1.0f});
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    // The countdown starts at 3 here. The flags are read through the held pointer, since fetching
    // the sector as lit would light it again.
    terrain.SetRelightInterval(3);
    terrain.Segment();
    terrain.Segment();
    EXPECT_TRUE(s->GetFlags() & kSectorLit);
    terrain.Segment(); // the sun is set again: the only sector gets delay 0
    EXPECT_FALSE(s->GetFlags() & kSectorLit);
    EXPECT_EQ(terrain.GetRelightCountdown(), 3);
    EXPECT_EQ(terrain.GetStamp(), 4);
}

TEST_F(TerrainTest, WindSetsTheWaves) {
    struct Case {
        float strength;
        float taken;
    };
    const Case cases[] = {{1.5f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {-2.0f, 0.0f}};
    for (const Case& c : cases) {
        terrain.SetWind({3.0f, 4.0f, 0.0f}, c.strength);
        EXPECT_FLOAT_EQ(terrain.GetWaveStrength(), c.taken);
        EXPECT_FLOAT_EQ(terrain.GetWaveAmplitude(), 0.3f * c.taken);
        EXPECT_FLOAT_EQ(terrain.GetPhaseSpeed(), c.taken * 3.14159265f / 21.0f);
        // The wind direction is not a unit vector: (3, 4) is normalised to (0.6, 0.8) and then
        // scaled by a length that shrinks as the strength grows, about 0.94 at 0.5 and 0.705 at 1.
        const float scale = (std::asin(1.0f - c.taken) + 1.5715823f) * 3.14159265f / 7.0f;
        EXPECT_FLOAT_EQ(terrain.GetWindDirection().x, 0.6f * scale);
        EXPECT_FLOAT_EQ(terrain.GetWindDirection().y, 0.8f * scale);
    }
    terrain.SetWind({0.0f, 1.0f, 0.0f}, 0.5f);
    terrain.SetWindStrength(1.0f);
    EXPECT_FLOAT_EQ(terrain.GetWindDirection().x, 0.0f);
    EXPECT_FLOAT_EQ(terrain.GetWindDirection().y, 1.5715823f * 3.14159265f / 7.0f);
    // A wind that is not finite leaves the wind as it was.
    const Vector3 before = terrain.GetWindDirection();
    terrain.SetWind({std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, 0.5f);
    terrain.SetWind({1.0f, 0.0f, 0.0f}, std::nanf(""));
    terrain.SetWindStrength(std::numeric_limits<float>::infinity());
    EXPECT_EQ(terrain.GetWindDirection().y, before.y);
    EXPECT_EQ(terrain.GetWaveStrength(), 1.0f);
    // Time phase grows by the phase speed each tick.
    const float phase = terrain.GetTimePhase();
    // No map is loaded in this test, so the phase has to advance without one.
    terrain.Segment();
    EXPECT_FLOAT_EQ(terrain.GetTimePhase(), phase + terrain.GetPhaseSpeed());
}

} // namespace
