/*
 * Tests how point lights are listed on the terrain's vertices, and how those lists, the vertex
 * colours, the pooled nodes and the lights' reference counts change together. A light is made
 * through the manager, added, perhaps moved, and removed, and the test gives up its own reference
 * last. Lights reach sectors from two sides: adding one updates sectors already lit, and a sector
 * lit later picks up the lights already registered. The last test works the node pool alone,
 * without a terrain.
 */
#include <cmath>
#include <limits>

#include "terrain_fixture.h"

namespace {

class TerrainLightsTest : public terraintest::TerrainTest {
protected:
    // The base set-up comes first, since it gives the terrain its host and calls Init before a map
    // is loaded. No sun is set, so red starts at 0 and what the tests read comes from point
    // lights.
    void SetUp() override {
        TerrainTest::SetUp();
        ASSERT_EQ(lights.Init(), 1);
        ASSERT_EQ(Load(mapwriter::FlatArchive(2, 2, 0)), 1);
    }

    // A point light the test holds one reference to.
    CLight* MakeLight(const Vector3& position, float range, const Vector3& colour = {1.0f, 0.0f, 0.0f}) {
        // Registering leaves the reference count at 0, so AddRef makes it 1, and a count of 2
        // later means that the terrain holds one too.
        auto* light = static_cast<CLight*>(lights.RegisterInstant(kLightTypePoint, -1));
        light->SetPoint(colour, position);
        light->SetRange(range);
        light->AddRef();
        return light;
    }

    // Counts nodes, not vertices, so a light listed twice on one vertex shows up here; Has stops
    // at the first match and cannot tell.
    int CountNodes(CTerrainSector& s, const CLight* light) {
        int n = 0;
        for (int r = 0; r < 33; ++r)
            for (int c = 0; c < 33; ++c)
                for (LightListNode* node = s.Vertex(0, c, r).lights; node; node = node->next)
                    n += node->light == light;
        return n;
    }

    bool Has(CTerrainSector& s, int c, int r, const CLight* light) {
        for (LightListNode* node = s.Vertex(0, c, r).lights; node; node = node->next)
            if (node->light == light)
                return true;
        return false;
    }

    static int Red(const TerrainVertex& v) { return int((v.diffuse >> 16) & 0xFF); }

    // As a member of the derived class this is destroyed before the terrain. TearDown has cleared
    // the terrain by then, so its lights are released while the manager still exists.
    CLightManager lights;
};

TEST_F(TerrainLightsTest, AddingLightsTheVerticesInRange) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    CLight* light = MakeLight({10.0f, 10.0f, 2.0f}, 5.0f);
    EXPECT_EQ(Red(s->Vertex(0, 10, 10)), 0);
    terrain.AddLight(light);
    EXPECT_EQ(light->GetRefCount(), 2);
    EXPECT_EQ(terrain.GetLightCount(), 1u);
    EXPECT_TRUE(Has(*s, 10, 10, light));
    EXPECT_FALSE(Has(*s, 10, 15, light)); // sqrt(25 + 4) > 5
    // Distance 2 straight above: 1 - 4/25 of the light's red.
    EXPECT_EQ(Red(s->Vertex(0, 10, 10)), int(0.84f * 255.0f));
    EXPECT_EQ(Red(s->Vertex(0, 20, 20)), 0);
    // Removing restores the colours and releases the light.
    terrain.RemoveLight(light);
    EXPECT_EQ(light->GetRefCount(), 1);
    EXPECT_EQ(CountNodes(*s, light), 0);
    EXPECT_EQ(Red(s->Vertex(0, 10, 10)), 0);
    EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), 0u);
    light->Release();
}

TEST_F(TerrainLightsTest, AVertexAtExactlyTheRangeIsOutside) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    CLight* light = MakeLight({10.0f, 10.0f, 0.0f}, 5.0f);
    terrain.AddLight(light);
    // Distance 5 fails on either side of the light while 4 passes. The comparison is strict, so
    // the falloff 1 - d * d / 25 is above 0 at each listed vertex.
    EXPECT_FALSE(Has(*s, 15, 10, light));
    EXPECT_TRUE(Has(*s, 14, 10, light));
    EXPECT_FALSE(Has(*s, 10, 5, light));
    terrain.RemoveLight(light);
    light->Release();
}

TEST_F(TerrainLightsTest, SectorsBuiltLaterPickTheLightUp) {
    CLight* light = MakeLight({50.0f, 50.0f, 1.0f}, 4.0f);
    terrain.AddLight(light);
    EXPECT_EQ(terrain.GetCachedCount(), 0u);
    EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), 0u);
    CTerrainSector* s = terrain.GetSector(1, 1, kSectorLit, true);
    ASSERT_NE(s, nullptr);
    // Vertex 18 of sector 1 is at 32 + 18 = 50, straight below the light: 1 - 1/16 of 255 is about
    // 239.
    EXPECT_TRUE(Has(*s, 18, 18, light));
    EXPECT_GT(Red(s->Vertex(0, 18, 18)), 200);
    terrain.RemoveLight(light);
    light->Release();
}

TEST_F(TerrainLightsTest, AddingTwiceKeepsOneEntryAndOneNode) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    CLight* light = MakeLight({10.0f, 10.0f, 0.5f}, 3.0f);
    terrain.AddLight(light);
    const int nodes = CountNodes(*s, light);
    terrain.AddLight(light);
    EXPECT_EQ(terrain.GetLightCount(), 1u);
    EXPECT_EQ(CountNodes(*s, light), nodes);
    // Each AddLight takes a reference even when the light is already listed: 1 from the test and 2
    // from the calls. One removal gives back just one.
    EXPECT_EQ(light->GetRefCount(), 3);
    terrain.RemoveLight(light);
    EXPECT_EQ(light->GetRefCount(), 2);
    light->Release();
}

TEST_F(TerrainLightsTest, RectanglesWidenOnlyTowardTheMove) {
    CLight* light = MakeLight({40.0f, 10.0f, 0.0f}, 3.0f);
    const LightRect still = terrain.GetLightRect(*light, nullptr);
    EXPECT_EQ(still.sx0, 1);
    EXPECT_EQ(still.c0, 5);
    EXPECT_EQ(still.sx1, 1);
    EXPECT_EQ(still.c1, 11); // 43.5 truncated
    EXPECT_EQ(still.sy0, 0);
    EXPECT_EQ(still.r0, 7);
    const Vector3 move{5.0f, 0.0f, 0.0f};
    const LightRect moved = terrain.GetLightRect(*light, &move);
    EXPECT_EQ(moved.c0, still.c0);
    EXPECT_EQ(moved.c1, still.c1 + 5);
    EXPECT_EQ(moved.r0, still.r0);
    EXPECT_EQ(moved.r1, still.r1);
    // A minimum corner on a sector border belongs to the lower sector.
    light->SetPoint({1, 0, 0}, {35.0f, 10.0f, 0.0f});
    // 35 - 3 is exactly 32, a place held both by column 32 of sector 0 and by column 0 of sector
    // 1. Starting in the lower sector keeps its copy of the border vertices from being left out.
    const LightRect border = terrain.GetLightRect(*light, nullptr);
    EXPECT_EQ(border.sx0, 0);
    EXPECT_EQ(border.c0, 32);
    // Huge ranges stay on the map.
    light->SetRange(1e30f);
    const LightRect huge = terrain.GetLightRect(*light, nullptr);
    EXPECT_EQ(huge.sx0, 0);
    EXPECT_EQ(huge.c0, 0);
    // The check admits 2, one past the last sector index of this map, so code walking a rectangle
    // cannot take its end for an existing sector.
    EXPECT_LE(huge.sx1, 2);
    EXPECT_LE(huge.sy1, 2);
    light->Release();
}

TEST_F(TerrainLightsTest, MovingUpdatesListsAndColoursButNotTheLight) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    CLight* light = MakeLight({10.0f, 10.0f, 1.0f}, 3.0f);
    terrain.AddLight(light);
    // The move is relative and reaches the lists ahead of the light itself: vertex (10, 10) ends
    // up sqrt(25 + 1) away, outside the range of 3, while (15, 10) is 1 away.
    terrain.MoveLight(light, {5.0f, 0.0f, 0.0f});
    EXPECT_EQ(light->GetLocalPosition().x, 10.0f); // the owner moves it
    EXPECT_FALSE(Has(*s, 10, 10, light));
    EXPECT_EQ(Red(s->Vertex(0, 10, 10)), 0);
    EXPECT_TRUE(Has(*s, 15, 10, light));
    EXPECT_GT(Red(s->Vertex(0, 15, 10)), 0);
    // The owner's half of the move, done before the removal so that the light's position agrees
    // with the vertices that list it.
    light->SetPoint({1, 0, 0}, {15.0f, 10.0f, 1.0f});
    terrain.RemoveLight(light);
    EXPECT_EQ(CountNodes(*s, light), 0);
    EXPECT_EQ(Red(s->Vertex(0, 15, 10)), 0);
    light->Release();
}

TEST_F(TerrainLightsTest, UnusableLightsTouchNoVertex) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 position;
        float range;
    };
    const Case cases[] = {
        {{inf, 10.0f, 0.0f}, 5.0f},    {{10.0f, std::nanf(""), 0.0f}, 5.0f},  {{10.0f, 10.0f, 0.0f}, 0.0f},
        {{10.0f, 10.0f, 0.0f}, -3.0f}, {{10.0f, 10.0f, 0.0f}, std::nanf("")}, {{10.0f, 10.0f, 0.0f}, inf}};
    for (const Case& c : cases) {
        CLight* light = MakeLight(c.position, 1.0f);
        light->SetRange(c.range);
        // These values list no vertex, yet adding still takes a reference and removing gives it
        // back, so the count ends at 1.
        terrain.AddLight(light);
        EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), 0u);
        EXPECT_EQ(Red(s->Vertex(0, 10, 10)), 0);
        terrain.MoveLight(light, {1.0f, 0.0f, 0.0f});
        EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), 0u);
        terrain.RemoveLight(light);
        EXPECT_EQ(light->GetRefCount(), 1);
        light->Release();
    }
    // A usable light moved by a move that is not finite stays where it was.
    CLight* light = MakeLight({10.0f, 10.0f, 1.0f}, 3.0f);
    terrain.AddLight(light);
    terrain.MoveLight(light, {inf, 0.0f, 0.0f});
    EXPECT_TRUE(Has(*s, 10, 10, light));
    terrain.RemoveLight(light);
    light->Release();
}

TEST_F(TerrainLightsTest, LightsNeverAddedTouchNoSector) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    CLight* kept = MakeLight({10.0f, 10.0f, 1.0f}, 3.0f);
    terrain.AddLight(kept);
    const std::size_t nodes = terrain.GetNodePool().GetNodesInUse();
    CLight* stranger = MakeLight({10.0f, 10.0f, 1.0f}, 3.0f);
    // RemoveLight also releases a light that was not added, so the test supplies the reference
    // which that call will use up.
    stranger->AddRef();
    terrain.MoveLight(stranger, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(stranger->GetRefCount(), 2);
    terrain.RemoveLight(stranger);
    EXPECT_EQ(stranger->GetRefCount(), 1); // removing still releases it
    EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), nodes);
    EXPECT_TRUE(Has(*s, 10, 10, kept));
    EXPECT_GT(Red(s->Vertex(0, 10, 10)), 0);
    terrain.RemoveLight(kept);
    kept->Release();
    stranger->Release();
}

TEST_F(TerrainLightsTest, HugeRangesStayBounded) {
    CTerrainSector* s = terrain.GetSector(1, 1, kSectorLit, true);
    CLight* light = MakeLight({10.0f, 10.0f, 1.0f}, 1e30f);
    terrain.AddLight(light);
    // One node on each of the 1089 vertices: the light reaches a sector it does not stand in,
    // without duplicates.
    EXPECT_EQ(CountNodes(*s, light), 33 * 33);
    terrain.RemoveLight(light);
    EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), 0u);
    light->Release();
}

TEST_F(TerrainLightsTest, SpecularLightsColourTheSpecularBytes) {
    CTerrainSector* s = terrain.GetSector(0, 0, kSectorLit, true);
    CLight* light = MakeLight({10.0f, 10.0f, 2.0f}, 5.0f, {0.0f, 1.0f, 0.0f});
    light->SetFlags(light->GetFlags() | kLightFlagSpecular);
    terrain.AddLight(light);
    EXPECT_TRUE(s->HasSpecularLights());
    const TerrainVertex& v = s->Vertex(0, 10, 10);
    // Green sits in bits 8 to 15, and 0.84 * 255 = 214.2 truncates to 214. The top byte holds the
    // edge fade, which the light's colour must leave alone.
    EXPECT_EQ(int((v.specular >> 8) & 0xFF), int(0.84f * 255.0f));
    EXPECT_EQ(v.specular >> 24, 255u);
    // The diffuse colour takes the larger of both.
    EXPECT_EQ(int((v.diffuse >> 8) & 0xFF), int(0.84f * 255.0f));
    terrain.RemoveLight(light);
    EXPECT_FALSE(s->HasSpecularLights());
    light->Release();
}

TEST_F(TerrainLightsTest, WithoutAMapNothingIsRegisteredOrReleased) {
    terrain.Unload();
    CLight* light = MakeLight({10.0f, 10.0f, 2.0f}, 5.0f);
    terrain.AddLight(light);
    EXPECT_EQ(terrain.GetLightCount(), 0u);
    EXPECT_EQ(light->GetRefCount(), 1);
    // Adding took no reference without a map, so removing must not release one, or the test's own
    // reference would be lost.
    terrain.RemoveLight(light);
    EXPECT_EQ(light->GetRefCount(), 1);
    light->Release();
}

TEST_F(TerrainLightsTest, ClearReleasesEveryLightAndEvictionFreesNodes) {
    CLight* a = MakeLight({10.0f, 10.0f, 2.0f}, 5.0f);
    CLight* b = MakeLight({40.0f, 40.0f, 2.0f}, 5.0f);
    ASSERT_NE(terrain.GetSector(0, 0, kSectorLit, true), nullptr);
    terrain.AddLight(a);
    // Sector (1, 1) is not built, so this light is registered and referenced but has no nodes.
    terrain.AddLight(b);
    EXPECT_GT(terrain.GetNodePool().GetNodesInUse(), 0u);
    // TearDown clears once more, so Clear has to work on a terrain that is already cleared.
    terrain.Clear();
    EXPECT_EQ(terrain.GetNodePool().GetNodesInUse(), 0u);
    EXPECT_EQ(terrain.GetNodePool().GetBlockCount(), 0u);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    a->Release();
    b->Release();
}

TEST(LightNodePool, BlocksOfAThousand) {
    CLightNodePool pool;
    std::vector<LightListNode*> nodes;
    for (int i = 0; i < 1001; ++i)
        nodes.push_back(pool.Take());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetNodesInUse(), 1001u);
    pool.Give(nodes.back());
    // The node's block is gone, so the pointer must leave the list, or the last loop would give it
    // back a second time.
    nodes.pop_back();
    EXPECT_EQ(pool.GetBlockCount(), 1u); // the second block emptied and went
    pool.Give(nodes[5]);
    LightListNode* again = pool.Take();
    EXPECT_EQ(again, nodes[5]); // a freed node is taken again from its block
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // The node taken again is the one still stored at index 5, so the list holds each of the 1000
    // nodes in use once.
    for (LightListNode* n : nodes)
        pool.Give(n);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetNodesInUse(), 0u);
}

} // namespace
