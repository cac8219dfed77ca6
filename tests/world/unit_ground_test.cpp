// The ground under the server world's units is the zone's AI map: a unit's
// ground height and aim point stand on the map's heights, the same heights
// that the sight lines of perception and of shots run over.
#include <gtest/gtest.h>

#include "ai/ai_map.h"
#include "units/unit.h"
#include "world/hero_units_fixture.h"
#include "writers/ai_zone_writer.h"

namespace {

using namespace worldfakes;

class UnitGroundTest : public HeroUnitsTest {
protected:
    void SetUp() override {
        HeroUnitsTest::SetUp();
        // A zone with flat open ground at 1.0 and a ridge at 5.0.
        aizonewriter::WriteWaterZone(dir.path().string(), "zone.mpr");
        ASSERT_EQ(world->GetAIMap().Load(dir.file("zone.mpr"), dir.path().string() + "/"), 1)
            << world->GetAIMap().GetMap().GetLastError();
    }
    CUnit* Place(std::int32_t id, float x, float y) {
        world->AddUnitToServer(id, "Wolf", "wolf", {x, y, 0.0f});
        IWorldObject* object = world->GetObjectById(id);
        auto* unit = object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
        if (unit)
            unit->SetFigureSizes(UnitFigureSizes{1.0f, 0.0f, 0.0f, 2u});
        return unit;
    }
};

TEST_F(UnitGroundTest, AUnitsGroundAndAimPointStandOnTheMapsHeights) {
    const struct {
        float x, y, ground;
    } cases[] = {
        {10.3f, 10.3f, 1.0f}, // flat open ground
        {56.3f, 10.3f, 5.0f}, // on the ridge
        {47.51f, 10.3f, 4.0f}, // up the ridge's slope
    };
    std::int32_t id = 500;
    for (const auto& c : cases) {
        CUnit* unit = Place(id++, c.x, c.y);
        ASSERT_NE(unit, nullptr) << c.x;
        ASSERT_NE(unit->GetServerUnitHalf(), nullptr) << c.x;
        EXPECT_FLOAT_EQ(unit->GetGroundHeight(c.x, c.y), c.ground) << c.x;
        // Upright: the sight height is the whole figure height, 1.8.
        const float sight = unit->GetSightHeight();
        EXPECT_FLOAT_EQ(sight, 1.8f);
        // Placing may move the unit to a free spot: its aim point stands on
        // the ground where it ended up.
        const Vector3 at = unit->GetLocalPosition();
        EXPECT_FLOAT_EQ(unit->GetAimPoint().z, world->GetGroundHeight(at.x, at.y) + sight) << c.x;
        EXPECT_GE(unit->GetAimPoint().z, 1.0f + sight) << c.x;
    }
    // Off the map there is no ground.
    CUnit* unit = Place(id, 10.3f, 10.3f);
    ASSERT_NE(unit, nullptr);
    EXPECT_FLOAT_EQ(unit->GetGroundHeight(200.0f, 10.0f), 0.0f);
}

TEST_F(UnitGroundTest, TwoUnitsOnHighGroundSeeEachOtherOverTheMap) {
    // Eyes and aim points on the same ground: the line between two upright
    // units along the ridge's top is clear, whatever height the ground has.
    CUnit* a = Place(600, 56.3f, 10.3f);
    CUnit* b = Place(601, 56.3f, 14.3f);
    ASSERT_TRUE(a && b);
    ASSERT_FLOAT_EQ(world->GetGroundHeight(56.3f, 14.3f), 5.0f);
    const CAIMap& map = world->GetAIMap().GetMap();
    EXPECT_GE(map.IsLineOfSight(a->GetAimPoint(), b->GetAimPoint()), 0.1f);
    EXPECT_GE(map.IsLineOfSight(b->GetAimPoint(), a->GetAimPoint()), 0.1f);
}

} // namespace
