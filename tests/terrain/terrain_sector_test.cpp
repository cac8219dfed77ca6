#include <cmath>
#include <vector>

#include "terrain_fixture.h"

namespace {

using terraintest::TerrainTest;

// A 2 x 1 map whose sector (0, 0) has water: material 0 waves (factor 0.5),
// material 1 is a still type-4 pool (factor 0.2).
mapwriter::ArchiveFields WaterArchive() {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 1, 6553); // ground at 10 units
    fields.map.materials = {{0, 0.2f, 0.4f, 0.8f, 0.5f, 1.0f, 0.5f},
                            {4, 0.1f, 0.1f, 0.1f, 0.25f, 2.0f, 0.2f}};
    fields.map.kinds = {0, 6, 7, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    mapwriter::SectorFields& s = fields.sectors[0];
    s.flags = 1;
    for (mapwriter::VertexFields& v : s.water)
        v.height = 9830;     // 15 units
    s.waterMaterials[0] = 0; // tile (0, 0)
    s.waterMaterials[1] = 1; // tile (1, 0)
    s.secondTiles[0] = 1;    // water kind
    s.secondTiles[1] = 1;
    s.Ground(2, 0).dx = 50;
    s.Ground(2, 0).dy = -20;
    return fields;
}

TEST_F(TerrainTest, VertexPositionsAndHeightsFromTheRecords) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 1, 0);
    fields.sectors[1].Ground(3, 4) = {127, -128, 65534, mapwriter::PackNormal(0, 0, 1000)};
    fields.sectors[1].Ground(4, 4) = {0, 0, 65535, mapwriter::PackNormal(0, 0, 1000)};
    ASSERT_EQ(Load(fields), 1);
    CTerrainSector* s = terrain.GetSector(1, 0, kSectorLoaded, true);
    ASSERT_NE(s, nullptr);
    const Vector3* p = s->GetPosition(0, 3, 4);
    EXPECT_NEAR(p->x, 35.0f + 127.0f / 252.0f, 1e-5f);
    EXPECT_NEAR(p->y, 4.0f - 128.0f / 252.0f, 1e-5f);
    EXPECT_NEAR(p->z, 100.0f, 1e-4f);
    EXPECT_GT(s->GetPosition(0, 4, 4)->z, 100.0f);
    EXPECT_EQ(s->GetPosition(1, 0, 0), nullptr); // no water layer
    EXPECT_EQ(s->GetFlags(), kSectorLoaded);
}

TEST_F(TerrainTest, WaterVerticesFollowTheirTiles) {
    ASSERT_EQ(Load(WaterArchive()), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorBuilt, true);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->HasWater());
    // Between both materials the still pool (smaller wave factor) decides the
    // place: it lies on the ground vertex with its offsets.
    const Vector3* shared = s->GetPosition(1, 2, 0);
    const Vector3* ground = s->GetPosition(0, 2, 0);
    EXPECT_EQ(shared->x, ground->x);
    EXPECT_EQ(shared->y, ground->y);
    EXPECT_NEAR(shared->z, 15.0f, 1e-3f);
    // ... but colour and alpha come from the first listed tile with water (material 0).
    const TerrainVertex& sv = s->Vertex(1, 2, 0);
    EXPECT_EQ(sv.waterMaterial, 0);
    EXPECT_EQ(sv.alpha, 127);
    EXPECT_FLOAT_EQ(sv.material[2], 0.8f);
    // Only material 0's tile: the grid point with the record's height.
    const Vector3* wavy = s->GetPosition(1, 1, 1);
    EXPECT_EQ(wavy->x, 1.0f);
    EXPECT_EQ(wavy->y, 1.0f);
    EXPECT_NEAR(wavy->z, 15.0f, 1e-3f);
    // No touching tile has water: grid point at height 0.
    const Vector3* dry = s->GetPosition(1, 10, 10);
    EXPECT_EQ(dry->x, 10.0f);
    EXPECT_EQ(dry->z, 0.0f);
    EXPECT_EQ(s->Vertex(1, 10, 10).waterMaterial, -1);
    // Ground twin's depth; ground vertices carry no material colour.
    EXPECT_NEAR(s->Vertex(0, 1, 1).waterDepth, 5.0f, 1e-3f);
    EXPECT_EQ(s->Vertex(0, 1, 1).alpha, 255);
    EXPECT_EQ(s->Vertex(0, 1, 1).material[0], 0.0f);
    EXPECT_EQ(s->Vertex(0, 10, 10).waterDepth, 0.0f);
    EXPECT_EQ(s->GetWaterMaterials(), (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(TerrainTest, TilesBatchesAndSurfaceCounts) {
    mapwriter::ArchiveFields fields = WaterArchive();
    fields.map.kinds.resize(40, 0);
    fields.map.kinds[2] = 7;
    mapwriter::SectorFields& s = fields.sectors[0];
    s.groundTiles[5] = 0xFFFF;                     // a hole
    s.groundTiles[17] = std::uint16_t(0x8000 | 2); // road turned twice
    s.groundTiles[255] = 16;                       // first tile of the extra page
    s.groundTiles[254] = 25;                       // the second extra page
    ASSERT_EQ(Load(fields), 1);
    CTerrainSector* sec = terrain.GetSector(0, 0, kSectorBuilt, true);
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->GetGroundTileId(5), -1);
    EXPECT_EQ(sec->GetGroundTileId(17), 2);
    EXPECT_EQ(sec->GetTileRotation(17), 2);
    EXPECT_EQ(sec->GetWaterTileId(0), 1);
    EXPECT_EQ(sec->GetWaterTileId(2), -1); // no water on that tile
    const auto& counts = sec->GetKindCounts();
    EXPECT_EQ(counts[kSurfaceNone], 1);    // the hole
    EXPECT_EQ(counts[7], 1);               // the road
    EXPECT_EQ(counts[6], 2);               // two water tiles
    EXPECT_EQ(counts[0], 256 - 2 - 2 + 2); // ground id 0 and the extra-page ids of kind 0
    // Columns: page 0 = 0, extra pages 1 and 2; the water layer starts at P + 2.
    int ground = 0;
    for (int q = 0; q < 4; ++q)
        ground += int(sec->GetBatch(0, q).size());
    EXPECT_EQ(ground, 256 - 3); // the hole and two extra-page tiles are elsewhere
    ASSERT_EQ(sec->GetBatch(1, 3).size(), 1u);
    ASSERT_EQ(sec->GetBatch(2, 3).size(), 1u);
    const TileBatchEntry& last = sec->GetBatch(1, 3)[0];
    EXPECT_EQ(last.edges, 2 | 8);
    EXPECT_EQ(last.vertex[0], 30 * 33 + 30);
    EXPECT_EQ(last.vertex[8], 32 * 33 + 32);
    EXPECT_FLOAT_EQ(last.v[0], 1.0f - terrain.GetExtraTileUV(0, 0).v[0]);
    const TileBatchEntry& second = sec->GetBatch(2, 3)[0];
    EXPECT_FLOAT_EQ(second.u[0], terrain.GetExtraTileUV(0, 1).u[0]);
    // Water tiles go to column P + 2 + page, vertices of the water layer.
    ASSERT_EQ(sec->GetBatch(3, 0).size(), 2u);
    EXPECT_EQ(sec->GetBatch(3, 0)[0].vertex[0], kSectorVertexCount);
    EXPECT_EQ(sec->GetBatch(3, 0)[0].edges, 1 | 4);
    // Boxes over both layers: ground at 10, water 0 .. 15.
    EXPECT_NEAR(sec->GetBox().centre.z, 7.5f, 1e-3f);
    EXPECT_NEAR(sec->GetBox().half.z, 8.5f, 1e-3f);
    EXPECT_EQ(sec->GetBox().centre.x, 16.0f);
    EXPECT_EQ(sec->GetQuarterBox(3).centre.x, 24.0f);
    EXPECT_EQ(sec->GetQuarterBox(3).centre.y, 24.0f);
    EXPECT_EQ(sec->GetQuarterBox(1).half.x, 8.0f);
}

TEST_F(TerrainTest, AnimatedTilesCycleAndSwampsIdle) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(1, 1, 0);
    fields.map.kinds.assign(16, 0);
    fields.map.kinds[3] = 14;
    fields.map.animated = {{3, 4}, {2, 3}};
    fields.sectors[0].groundTiles[0] = 3; // swamp
    fields.sectors[0].groundTiles[1] = 2; // grass, animated
    ASSERT_EQ(Load(fields), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorBuilt, true);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetAnimatedTiles().size(), 2u);
    const AnimatedTile& swamp = s->GetAnimatedTiles()[0];
    const AnimatedTile& grass = s->GetAnimatedTiles()[1];
    EXPECT_EQ(swamp.startChance, 5);
    EXPECT_EQ(grass.startChance, 1000);
    EXPECT_EQ(grass.frameCount, 3);
    // Grass cycles on every third stamp, whatever its frame.
    int frame = grass.frame;
    s->Animate(4);
    EXPECT_EQ(grass.frame, frame);
    s->Animate(6);
    EXPECT_EQ(grass.frame, (frame + 1) % 3);
    const TileBatchEntry& e = s->GetBatch(0, 0)[1];
    EXPECT_FLOAT_EQ(e.u[0], terrain.GetTileUV(0, 2 + grass.frame).u[0]);
    EXPECT_FLOAT_EQ(e.v[0], 1.0f - terrain.GetTileUV(0, 2 + grass.frame).v[0]);
    // The swamp, once back at frame 0, starts rarely (5 in 1000).
    int starts = 0, tries = 0;
    for (int stamp = 9; tries < 2000; stamp += 3) {
        if (swamp.frame == 0) {
            ++tries;
            s->Animate(stamp);
            starts += swamp.frame != 0;
        } else {
            s->Animate(stamp);
        }
    }
    EXPECT_GT(starts, 0);
    EXPECT_LT(starts, 40);
    // Without the animated-tiles flag nothing moves.
    terrain.SetFlags(terrain.GetFlags() & ~kTerrainAnimatedTiles);
    frame = grass.frame;
    s->Animate(300);
    EXPECT_EQ(grass.frame, frame);
}

TEST_F(TerrainTest, SectorCacheKeeps240TicksAndNeverLoadsWithoutCreate) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(3, 1, 0)), 1);
    terrain.StopAmbientSounds(); // the ambient sounds would keep the listener's sectors in use
    EXPECT_EQ(terrain.GetSector(0, 0, kSectorLit, false), nullptr);
    EXPECT_EQ(terrain.GetCachedCount(), 0u);
    ASSERT_NE(terrain.GetSector(0, 0, kSectorLoaded, true), nullptr);
    EXPECT_EQ(terrain.GetSector(0, 0, kSectorBuilt, false), nullptr);
    EXPECT_EQ(terrain.GetSector(0, 0, kSectorLoaded, false)->GetFlags(), kSectorLoaded);
    EXPECT_EQ(terrain.GetSector(-1, 0, 1, true), nullptr);
    EXPECT_EQ(terrain.GetSector(3, 0, 1, true), nullptr);

    for (int i = 0; i < 240; ++i)
        terrain.Segment();
    // 240 ticks old: kept.
    ASSERT_NE(terrain.GetSector(1, 0, kSectorLoaded, true), nullptr);
    EXPECT_TRUE(terrain.IsCached(0, 0));
    EXPECT_EQ(terrain.GetCachedCount(), 2u);
    terrain.Segment();
    terrain.Segment();
    // (0, 0) is now 242 ticks old, (1, 0) 1 tick: the old one makes room.
    ASSERT_NE(terrain.GetSector(2, 0, kSectorLit, true), nullptr);
    EXPECT_FALSE(terrain.IsCached(0, 0));
    EXPECT_TRUE(terrain.IsCached(1, 0));
    EXPECT_EQ(terrain.GetCachedCount(), 2u);
}

TEST_F(TerrainTest, SectorCacheTickBoundary) {
    for (int ticks : {240, 241}) {
        ASSERT_EQ(Load(mapwriter::FlatArchive(2, 1, 0)), 1);
        terrain.StopAmbientSounds();
        ASSERT_NE(terrain.GetSector(0, 0, kSectorLoaded, true), nullptr);
        for (int i = 0; i < ticks; ++i)
            terrain.Segment();
        ASSERT_NE(terrain.GetSector(1, 0, kSectorLoaded, true), nullptr);
        EXPECT_EQ(terrain.IsCached(0, 0), ticks == 240) << ticks;
    }
}

TEST_F(TerrainTest, GridVerticesBelongToTheLowerSector) {
    mapwriter::ArchiveFields fields = mapwriter::FlatArchive(2, 2, 0);
    fields.sectors[0].Ground(32, 5).height = 6553;
    fields.sectors[1].Ground(0, 5).height = 13107;
    fields.sectors[1].Ground(32, 32).height = 19660;
    ASSERT_EQ(Load(fields), 1);
    const Vector3* border = terrain.GetVertex(32, 5, 0);
    ASSERT_NE(border, nullptr);
    EXPECT_NEAR(border->z, 10.0f, 1e-3f);
    const Vector3* corner = terrain.GetVertex(64, 32, 0);
    ASSERT_NE(corner, nullptr);
    EXPECT_NEAR(corner->z, 30.0f, 1e-3f);
    EXPECT_EQ(terrain.GetVertex(65, 32, 0), nullptr);
    EXPECT_EQ(terrain.GetVertex(-1, 0, 0), nullptr);
    EXPECT_EQ(terrain.GetVertex(5, 5, 1), nullptr); // no water layer
    EXPECT_NE(terrain.GetVertex(0, 0, 0), nullptr);
}

TEST_F(TerrainTest, RelightDelaysCountDownThenDropTheLitLevel) {
    ASSERT_EQ(Load(mapwriter::FlatArchive(1, 1, 0)), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetRelightDelay(), -1);
    s->ScheduleRelight(3);
    s->ScheduleRelight(5); // the smaller one stays
    EXPECT_EQ(s->GetRelightDelay(), 3);
    s->TickRelight();
    EXPECT_EQ(s->GetRelightDelay(), 2);
    s->TickRelight();
    EXPECT_EQ(s->GetRelightDelay(), 1);
    EXPECT_TRUE(s->GetFlags() & kSectorLit);
    s->TickRelight();
    EXPECT_EQ(s->GetRelightDelay(), -1);
    EXPECT_FALSE(s->GetFlags() & kSectorLit);
    // The next use lights it whole again.
    ASSERT_NE(terrain.GetSector(0, 0, kSectorLit, true), nullptr);
    EXPECT_EQ(s->GetRelightDelay(), -1);
}

TEST_F(TerrainTest, WaterLevelsMoveWaterVerticesOnce) {
    ASSERT_EQ(Load(WaterArchive()), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorBuilt, true);
    ASSERT_NE(s, nullptr);
    const float before = s->GetPosition(1, 1, 1)->z;
    const float pool = s->GetPosition(1, 3, 1)->z;
    terrain.SetMaterialWaterLevel(0, 1.0f);
    terrain.SetMaterialWaterLevel(0, 3.0f);
    EXPECT_FLOAT_EQ(terrain.GetPendingWaterChange(0, 0, 0), 3.0f);
    EXPECT_FLOAT_EQ(terrain.GetPendingWaterChange(1, 0, 0), 3.0f); // not cached: kept for later
    s->ApplyWaterOffsets();
    EXPECT_FLOAT_EQ(s->GetPosition(1, 1, 1)->z, before + 3.0f);
    EXPECT_FLOAT_EQ(s->Vertex(1, 1, 1).base.z, before + 3.0f);
    EXPECT_FLOAT_EQ(s->GetPosition(1, 3, 1)->z, pool); // other material
    EXPECT_EQ(terrain.GetPendingWaterChange(0, 0, 0), 0.0f);
    s->ApplyWaterOffsets();
    EXPECT_FLOAT_EQ(s->GetPosition(1, 1, 1)->z, before + 3.0f);
    // Material M (one past the last) and a negative one change nothing.
    terrain.SetMaterialWaterLevel(2, 5.0f);
    terrain.SetMaterialWaterLevel(-1, 5.0f);
    EXPECT_EQ(terrain.GetPendingWaterChange(0, 0, 0), 0.0f);
    EXPECT_EQ(terrain.GetPendingWaterChange(0, 0, 1), 0.0f);
    // A sector built later starts from the file and takes the whole level.
    terrain.Unload();
    ASSERT_EQ(Load(WaterArchive()), 1);
    terrain.SetMaterialWaterLevel(0, 2.5f);
    CTerrainSector* fresh = terrain.GetSector(0, 0, kSectorBuilt, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NEAR(fresh->GetPosition(1, 1, 1)->z, 17.5f, 1e-3f);
    EXPECT_EQ(terrain.GetPendingWaterChange(0, 0, 0), 0.0f);
}

TEST_F(TerrainTest, WavesMoveWavyWaterButNotStillPools) {
    ASSERT_EQ(Load(WaterArchive()), 1);
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    terrain.SetWind({1.0f, 0.5f, 0.0f}, 0.8f);
    host.tick = 7;
    host.fraction = 0.25f;
    const Vector3 still = *s->GetPosition(1, 3, 1);
    const Vector3 base = s->Vertex(1, 1, 1).base;
    s->Animate(1);
    const Vector3 moved = *s->GetPosition(1, 1, 1);
    const float a = 0.5f * 0.3f * 0.8f;
    const float T = (7.0f + 0.25f) * 0.05f;
    const int ix = int(std::nearbyint((1.0f * kTwoPi / 8.0f + T) * 512.0f / kTwoPi)) & 511;
    EXPECT_NEAR(moved.x, base.x + a * 3.0f * terrain.Sine(ix), 1e-5f);
    EXPECT_NEAR(moved.y, base.y + a * 3.0f * terrain.Sine(ix), 1e-5f);
    EXPECT_LE(std::fabs(moved.z - base.z), a * 0.25f + 1e-6f);
    const Vector3 after = *s->GetPosition(1, 3, 1);
    EXPECT_EQ(after.x, still.x);
    EXPECT_EQ(after.z, still.z);
    // No strength: no height change.
    terrain.SetWind({1.0f, 0.0f, 0.0f}, 0.0f);
    s->Animate(2);
    EXPECT_EQ(s->GetPosition(1, 1, 1)->z, base.z);
}

} // namespace
