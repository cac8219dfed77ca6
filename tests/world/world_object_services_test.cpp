// The server world as its traps and levers reach it, on the sample zone: the
// units near a point, casts with no caster, spells by key, and units told to
// stop through the map-object side.
#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/trap_objects.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "world/hero_units_fixture.h"
#include "world/world_server.h"
#include "writers/zone_writer.h"

namespace {

using namespace worldfakes;

// Runs a world with the sample zone loaded as a game zone. The tests reach it the way a map object
// does, through the IMapObjectServerWorld found from the lever.
class WorldObjectServicesTest : public UnitsWorldTest {
protected:
    void SetUp() override {
        UnitsWorldTest::SetUp();
        WriteSampleZones();
        // The zone files must have been written by now. If loading fails, the world's own error
        // text is added to the message.
        ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
        world->SetZoneType(kZoneGame);
    }
    // The id must belong to an object now in the world, as the result of the lookup is
    // dereferenced at once. After RemoveObject it can no longer be used for that id.
    CMapObject& Object(std::int32_t id) { return *world->GetObjectById(id)->GetMapObject(); }
    IMapObjectServerWorld& Services() {
        IMapObjectServerWorld* services = FindMapObjectServerWorld(Object(zonewriter::kLeverId));
        EXPECT_NE(services, nullptr);
        return *services;
    }
    // Turns the units found into their keys, in the order of the query, so that a result can be
    // compared with plain ids.
    std::vector<std::int32_t> UnitsNear(const Vector3& at, float radius) {
        std::vector<IMapUnit*> units;
        Services().QueryUnits(at, radius, units);
        std::vector<std::int32_t> keys;
        for (IMapUnit* unit : units)
            keys.push_back(unit->GetMapObject().GetKey());
        return keys;
    }
};

TEST_F(WorldObjectServicesTest, ObjectsOfTheServerWorldFindItAndSeeItsUnitsNearAPoint) {
    IMapObjectServerWorld& services = Services();
    // The unit and the lever must lead to one and the same service object, hence the comparison of
    // addresses.
    EXPECT_EQ(FindMapObjectServerWorld(Object(zonewriter::kUnitId)), &services);
    // Lets the world run first, so that the two counters are compared after some ticks and not
    // just in their starting state.
    for (int i = 0; i < 3; ++i)
        world->WorldTick(false);
    EXPECT_EQ(services.GetCurrentTick(), world->GetSegmentCount());
    EXPECT_EQ(services.GetGroundHeight(20.0f, 20.0f), world->GetGroundHeight(20.0f, 20.0f));

    // Positions are copied before the unit is removed, because the last query looks at the place
    // where it stood.
    const Vector3 unitAt = Object(zonewriter::kUnitId).GetPosition();
    const Vector3 leverAt = Object(zonewriter::kLeverId).GetPosition();
    // Only units: the lever and trees near the point are not among them.
    EXPECT_EQ(UnitsNear(unitAt, 1.0f), std::vector<std::int32_t>{zonewriter::kUnitId});
    EXPECT_TRUE(UnitsNear(leverAt, 1.0f).empty());
    world->RemoveObject(zonewriter::kUnitId);
    EXPECT_TRUE(UnitsNear(unitAt, 1.0f).empty());
}

TEST_F(WorldObjectServicesTest, CastsWithNoCasterGoToTheWorldsSpellsAndSpellsAreFoundByKey) {
    IMapObjectServerWorld& services = Services();
    CSpell* spell = world->GetSpellManager()->CreateBlankSpell();
    ASSERT_NE(spell, nullptr);
    // The test holds its own reference across the casts and gives it back with the Release at the
    // end.
    spell->AddRef();
    EXPECT_EQ(services.FindSpell(spell->GetKey()), spell);
    EXPECT_EQ(services.FindSpell(spell->GetKey() + 1000), nullptr);
    EXPECT_FALSE(services.SpellAimsAtUnits(spell));
    // Setting this one bit turns the answer from false to true and leaves the other flags alone. A
    // null spell, checked next, counts as not aiming at units.
    spell->spellFlags |= 0x10000000;
    EXPECT_TRUE(services.SpellAimsAtUnits(spell));
    EXPECT_FALSE(services.SpellAimsAtUnits(nullptr));

    auto* unit = AsMapUnit(&Object(zonewriter::kUnitId));
    ASSERT_NE(unit, nullptr);
    const Vector3 origin{1.0f, 2.0f, 3.0f};
    services.ApplySpell(spell, origin, unit, unit->GetMapObject().GetPosition());
    // With no target unit the cast is recorded with target -1 and keeps the point it was given,
    // here x = 5.
    services.ApplySpell(spell, origin, nullptr, Vector3{5.0f, 6.0f, 0.0f});
    ASSERT_EQ(spells.applications.size(), 2u);
    EXPECT_EQ(spells.applications[0].target, zonewriter::kUnitId);
    EXPECT_EQ(spells.applications[1].target, -1);
    EXPECT_EQ(spells.applications[1].point.x, 5.0f);
    // Each cast's copy of the spell is given back.
    EXPECT_EQ(spells.wrapped, 2);
    EXPECT_EQ(spells.releasedSpells, 2);

    // A unit that has left the world takes no cast; what is not a spell casts nothing.
    world->RemoveObject(zonewriter::kUnitId);
    world->WorldTick(false);
    // The lever stands where a spell is expected. Nothing may be added, so the count stays at the
    // 2 casts made above.
    services.ApplySpell(&Object(zonewriter::kLeverId), origin, nullptr, origin);
    EXPECT_EQ(spells.applications.size(), 2u);
    spell->Release();
}

TEST_F(WorldObjectServicesTest, AUnitToldToStopThroughTheMapSideDropsItsOrders) {
    CMapObject& object = Object(zonewriter::kUnitId);
    auto* unit = dynamic_cast<CUnit*>(&object);
    ASSERT_NE(unit, nullptr);
    auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    // This is a copy, so the new speed reaches the unit only through SetUnitStats. Base and
    // current speed are set together.
    CUnitStats stats = unit->GetUnitStats();
    stats.speedBase = stats.speed = 1.0f;
    unit->SetUnitStats(stats);
    // The unit's own brain stays out of the way of the order given here.
    half->GetLogic().Reset();
    world->ActivateObject(*world->GetObjectById(zonewriter::kUnitId));
    const Vector3 from = unit->GetLocalPosition();
    // The goal lies 3 along x and 2 along y, about 3.6 away, far enough for the unit to be still
    // under way after four ticks.
    half->OrderMoveTo({from.x + 3.0f, from.y + 2.0f, 0.0f}, false, false, kUsualRouteLimit);
    for (int i = 0; i < 4; ++i)
        world->WorldTick(false);
    // Has to hold before Stop is called; otherwise the idle state checked afterwards would prove
    // nothing.
    ASSERT_EQ(half->GetActionState(), kActionFollowRoute);

    // The cast makes the call go through the IMapUnit interface, the side that map objects see,
    // and not through CUnit directly.
    static_cast<IMapUnit*>(unit)->Stop();
    EXPECT_EQ(half->GetActionState(), kActionStandIdle);
    EXPECT_EQ(half->GetCurrentOrder().type, kOrderNone);
    // Taken after Stop. Six more ticks must leave x and y exactly equal, so even a small drift
    // from a leftover order would show.
    const Vector3 stopped = unit->GetLocalPosition();
    for (int i = 0; i < 6; ++i)
        world->WorldTick(false);
    EXPECT_EQ(unit->GetLocalPosition().x, stopped.x);
    EXPECT_EQ(unit->GetLocalPosition().y, stopped.y);
}

} // namespace
