/*
 * Checks how a server world makes and drops its map objects, the server halves of its players and
 * the items its scripts ask for. The first fixture loads a sample units database and links it
 * before the world is created, because a world without it has no map-object side; the plain
 * ServerWorldTest covers that case. Unit kinds and half kinds are registered on classes, not on a
 * world, so they are shared by the tests of the process and are cleared again afterwards. The item
 * tests put a recording factory into the world's links and compare what it was asked.
 */
#include "world/world_map_objects.h"

#include <gtest/gtest.h>

#include "mapobjects/map_object.h"
#include "mapobjects/static_objects.h"
#include "players/player.h"
#include "players/player_halves.h"
#include "players/player_server.h"
#include "units/unit.h"
#include "units/unit_prototype_source.h"
#include "units/unit_halves.h"
#include "units/units_database.h"
#include "world/world_fixture.h"
#include "world/world_server.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"

namespace {

using namespace worldfakes;

// A server world given the units database: its map-object manager opens the
// database pack of the world's resource folder and makes the objects.
class WorldMapObjectsTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        RegisterUnitClasses();
        reswriter::ResPackWriter pack;
        pack.Add("units.udb", unitsdbwriter::SampleUnitsDatabase());
        pack.WriteFile(dir.file("database.res"));
        ASSERT_EQ(units.Load(dir.path().string() + "/", "database.res"), 1);
        links.prototypes = &prototypes;
        // Takes the place of the base fixture's world. The links, now with the prototypes, have to
        // be set before Create, which is when the map-object side is made.
        world = std::make_unique<CWorldServer>();
        world->SetLinks(links);
        ASSERT_EQ(world->Create(), 1);
    }
    void TearDown() override {
        // The world is a member of the base class and would outlive units and prototypes, which
        // are destroyed first as members of this class. It still refers to them, so it has to go
        // before they do.
        world.reset();
        // The registrations are static and would outlast this test, so the unit kinds are set back
        // to null.
        for (int kind : {50, 51, 52})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
        ServerWorldTest::TearDown();
    }
    // Must be declared before prototypes, whose initializer takes a reference to it; members are
    // built in the order of declaration.
    CUnitsDatabase units;
    CUnitPrototypeSource prototypes{units};
};

TEST_F(WorldMapObjectsTest, ManagerMakesObjectsAndUnits) {
    ASSERT_TRUE(world->GetMapObjects().IsCreated());
    CMapObjectManager& manager = world->GetMapObjects().GetManager();
    EXPECT_EQ(manager.GetHost(), &world->GetMapObjects());
    EXPECT_EQ(manager.GetPrototypes(), &prototypes);

    struct Case {
        int kind;
        int classCode;
    };
    // Kinds 50 and 52 both make a CUnit and 53 makes a tree, so a kind selects more than the C++
    // class.
    const Case cases[] = {{53, CTree::kClassCode}, {50, CUnit::kClassCode}, {52, CUnit::kClassCode}};
    for (const Case& c : cases) {
        // Adds the kind to the message of a failure inside this pass of the loop.
        SCOPED_TRACE(c.kind);
        auto* object = dynamic_cast<CMapObject*>(manager.RegisterInstant(c.kind, -1));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassCode(), c.classCode);
        EXPECT_NE(object->GetAnimationSystem(), nullptr);
        EXPECT_NE(object->GetHalf(), nullptr);
        EXPECT_NE(object->GetServerHalf(), nullptr);
    }
    // The kinds of the sample prototypes come from their unit-stats records.
    EXPECT_EQ(manager.GetUnitPrototypeKind("Hero"), 50);
    EXPECT_EQ(manager.GetUnitPrototypeKind("Wolf"), 52);
    // A name without a prototype gives kind 51 and not an error.
    EXPECT_EQ(manager.GetUnitPrototypeKind("Nobody"), 51);
}

// Destroy and Create are run on the same world object without another SetLinks, so the links have
// to survive Destroy for objects to be made again.
TEST_F(WorldMapObjectsTest, GoneWithTheWorld) {
    world->Destroy();
    EXPECT_FALSE(world->GetMapObjects().IsCreated());
    ASSERT_EQ(world->Create(), 1);
    EXPECT_TRUE(world->GetMapObjects().IsCreated());
    EXPECT_NE(world->GetMapObjects().GetManager().RegisterInstant(53, -1), nullptr);
}

TEST_F(WorldMapObjectsTest, PlayersCarryServerHalvesOfTheWorldsHalfManager) {
    // Comes before the players are created, since they are expected to have their halves as soon
    // as CreatePlayer returns.
    RegisterPlayerHalves();
    CPlayer* kept = world->GetPlayerManager().CreatePlayer();
    CPlayer* released = world->GetPlayerManager().CreatePlayer();
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(released, nullptr);
    for (CPlayer* player : {kept, released}) {
        ASSERT_NE(player->GetHalf(), nullptr);
        EXPECT_EQ(player->GetHalf()->GetClassCode(), CPlayerServer::kClassCode);
        EXPECT_EQ(player->GetHalf()->GetOwner(), world->GetMapObjects().GetHalfManager());
        EXPECT_EQ(player->GetHalf()->GetPlayer(), player);
    }
    ReleasePlayer(released);
    // The world goes with a player still held: players leave before the halves.
    world->Destroy();
    // The test never released kept, so the count reaches 0 only because Destroy dropped it. The
    // pointer must not be used from here on.
    EXPECT_EQ(world->GetPlayerManager().GetInstantCount(), 0);
    ASSERT_EQ(world->Create(), 1);
    CPlayer* again = world->GetPlayerManager().CreatePlayer();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetHalf(), nullptr);
    ReleasePlayer(again);
    // TearDown clears only the unit kinds, so the half kind registered by this test is cleared
    // here.
    CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
}

// Worlds not given the units database (the other world tests) make none.
TEST_F(ServerWorldTest, NoMapObjectsWithoutTheUnitsDatabase) {
    EXPECT_FALSE(world->GetMapObjects().IsCreated());
}

} // namespace

namespace {

using namespace worldfakes;

// Records what the world asks of its item factory (the factory over the
// item manager is tested with the unit library).
class RecordingItems : public IMapItemFactory {
public:
    // The request is noted before it is answered, so refused names appear in the list as well.
    CBaseObject* CreateItem(const std::string& name) override {
        asked.push_back("item " + name);
        return name == "potion" ? &made : nullptr;
    }
    CBaseObject* CreateSpellItem(const std::string& descriptor) override {
        asked.push_back("spell " + descriptor);
        return descriptor == "he" ? &made : nullptr;
    }
    std::vector<std::string> asked;
    // Handed out by address for both sorts of item and owned by the factory. The tests can then
    // check that the world returns the very pointer it was given.
    CTree made;
};

TEST_F(ServerWorldTest, ScriptItemsFromTheItemFactory) {
    RecordingItems items;
    links.items = &items;
    world->SetLinks(links);
    EXPECT_EQ(world->CreateItem("potion"), &items.made);
    EXPECT_EQ(world->CreateItem("no such thing"), nullptr);
    EXPECT_EQ(world->CreateSpellItem("he"), &items.made);
    EXPECT_EQ(world->CreateSpellItem("zz"), nullptr);
    // The order counts too, and the two refused requests must reach the factory unchanged.
    const std::vector<std::string> asked = {"item potion", "item no such thing", "spell he", "spell zz"};
    EXPECT_EQ(items.asked, asked);
}

// Without a factory in the links, the same names that succeed above give null.
TEST_F(ServerWorldTest, NoScriptItemsWithoutAnItemFactory) {
    EXPECT_EQ(world->CreateItem("potion"), nullptr);
    EXPECT_EQ(world->CreateSpellItem("he"), nullptr);
}

} // namespace
