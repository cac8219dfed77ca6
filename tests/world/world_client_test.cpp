// The client world's members, objects, grid, selection, picking, bridges,
// exit areas, services and tick, on a started client world without display.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <sstream>

#include "effects/objects/bird_effect.h"
#include "foundation/error_report.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/object3d_client.h"
#include "mapobjects/static_objects.h"
#include "models/figure.h"
#include "players/object_records.h"
#include "players/party.h"
#include "players/player_client.h"
#include "render/camera.h"
#include "render/draw_helpers.h"
#include "render/figure_flags.h"
#include "render/light.h"
#include "render/mmp_format.h"
#include "render/texture.h"
#include "services/debug_info.h"
#include "terrain/prints_database.h"
#include "terrain/terrain_prints.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "units/unit_client.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/client_world_fixture.h"
#include "world/world_client.h"
#include "world/world_client_bird.h"
#include "world/world_client_effects.h"
#include "world/world_client_units.h"
#include "writers/figure_writer.h"
#include "writers/items_db_writer.h"
#include "writers/mmp_writer.h"
#include "writers/picture_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_unit_animations.h"
#include "writers/units_db_writer.h"

namespace {

constexpr float kPi = 3.14159265f;

// Adds the helpers the tests share: objects are registered with the world's own manager, and the
// test keeps one reference to each in `held`. An object can therefore still be inspected after the
// world has dropped it, and a reference count of 1 means that only the test holds it.
class ClientWorldTest : public clientworldtest::ClientWorldFixture {
protected:
    // The test's references are given back before the base fixture runs its own teardown, so that
    // no object made here is released after that step. The list is emptied too, so no pointer in
    // it is used twice.
    void TearDown() override {
        for (CMapObject* o : held)
            o->Release();
        held.clear();
        ClientWorldFixture::TearDown();
    }
    // A new object of the world's manager at a position; the test holds one
    // reference until the end.
    CMapObject* Make(int kind, std::int32_t key, const Vector3& at) {
        // The manager hands back its general object type, and the cast gives null both for a
        // failed registration and for a kind that is no map object. EXPECT is used because ASSERT
        // cannot leave a function that returns a value; hence the plain return below, which
        // callers check for.
        auto* o = dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(kind, key));
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        // Registering alone gives no reference the test could rely on: an object that nobody holds
        // goes back to its manager, as the duplicate key test shows. The reference is taken before
        // anything else touches the object.
        o->AddRef();
        held.push_back(o);
        o->SetLocalPosition(at);
        // Alive: the client's map half answers from the packed hit points.
        CMapObjectParameters alive;
        alive.SetHitPoints(10);
        alive.SetMaxHitPoints(10);
        o->SetPackedParameters(PackParameterBlock(alive));
        return o;
    }
    // The position is set in Make before the world sees the object, because AddObject files it
    // into the grid cell of the position it has at that moment. The return value of AddObject is
    // not looked at: it is 1 for a refused duplicate as well.
    CMapObject* Add(int kind, std::int32_t key, const Vector3& at) {
        CMapObject* o = Make(kind, key, at);
        if (o)
            world->AddObject(o);
        return o;
    }
    // Compares pointers, not keys, and looks only at the world's first grid. The second grid is
    // filled separately and is searched by hand where it matters.
    bool InCell(CMapObject* o, int column, int row) {
        for (CMapObject* x : world->GetGrid().Cell(column, row))
            if (x == o)
                return true;
        return false;
    }
    // Sums the entries of every cell of the first grid. An object outside the grid adds nothing,
    // while one filed in two cells by mistake would count twice, so an exact count catches both a
    // lost entry and a stale one left behind by a move.
    int CellCount() {
        int n = 0;
        CClientObjectGrid& g = world->GetGrid();
        for (int r = 0; r < g.GetRows(); ++r)
            for (int c = 0; c < g.GetColumns(); ++c)
                n += static_cast<int>(g.Cell(c, r).size());
        return n;
    }

    std::vector<CMapObject*> held;
};

// ---- members, creation and teardown ----

TEST_F(ClientWorldTest, StartsWithItsManagersPlayerAndFlags) {
    EXPECT_STREQ(world->GetClassName(), "CWorldClient");
    EXPECT_EQ(world->GetClassCode(), 7);
    EXPECT_NE(world->GetTerrain(), nullptr);
    EXPECT_NE(world->GetTextManager(), nullptr);
    EXPECT_NE(world->GetMapObjectManager(), nullptr);
    ASSERT_NE(world->GetPlayerClient(), nullptr);
    EXPECT_EQ(world->GetTerrainSet(), "tolvarh");
    EXPECT_EQ(world->GetGrid().GetColumns(), 4);
    EXPECT_EQ(world->GetSecondGrid().GetRows(), 4);
    // Asking for a local key uses it up: the keys count downwards from -100000, so two calls in a
    // row give two different keys. Negative keys belong to objects that exist on the client only,
    // which ClearWorld treats differently from positive ones.
    EXPECT_EQ(world->NextLocalKey(), -100000);
    EXPECT_EQ(world->NextLocalKey(), -100001);
    // Without a terrain the ground is at 0 everywhere.
    EXPECT_EQ(world->GetGroundHeight(-5.0f, 1000.0f), 0.0f);
    EXPECT_EQ(world->GetGroundHeightOverBridges(3.0f, 3.0f), 0.0f);

    // Shadow quality decides bit 0x200 of the display flags.
    for (const auto& [quality, flags] : std::vector<std::pair<int, int>>{{0, 0x3DC0}, {2, 0x3FC0}}) {
        // The setting is changed before the world is started anew, so that the fresh world takes
        // it up. With quality 0 the flags are 0x3DC0; quality 2 adds 0x200, which makes 0x3FC0.
        GetSettings().shadowQuality = quality;
        StartWorld();
        EXPECT_EQ(world->GetDisplayFlags(), flags) << quality;
    }
    // Done twice, then the destructor, release everything once.
    world->Done();
    // After Done the getters answer null, so code that still holds the world must check them. The
    // second call finds everything gone already and has to pass without releasing anything again.
    EXPECT_EQ(world->GetPlayerClient(), nullptr);
    EXPECT_EQ(world->GetTerrain(), nullptr);
    world->Done();
}

TEST_F(ClientWorldTest, DebugRowsShowAndHideByGroup) {
    using Op = void (CWorldClient::*)();
    // One group of debug rows: the pair of methods that switch it, given as member pointers so
    // that one loop can drive all the groups, its bit in the row mask, and the names of its rows
    // in the panel.
    struct Case {
        const char* what;
        Op show, hide;
        int bit;
        std::vector<std::string> rows;
    };
    // The bits are 1, 2, 4 and 8. A started world has the mask 11 = 1 + 2 + 8, so the manager rows
    // are the one group that begins hidden, and the loop below meets both a set and a clear bit as
    // its starting state.
    const Case cases[] = {
        {"fps", &CWorldClient::ShowFps, &CWorldClient::HideFps, 1, {"FPS"}},
        {"polygons",
         &CWorldClient::ShowPolygonStats,
         &CWorldClient::HidePolygonStats,
         2,
         {"triangles submitted", "vertices submitted"}},
        {"managers",
         &CWorldClient::ShowManagerStats,
         &CWorldClient::HideManagerStats,
         4,
         {"CFigureManager", "CMapObjectManager", "CTextureManager", "CParticleManager", "CLightManager"}},
        {"time", &CWorldClient::ShowTimeInfo, &CWorldClient::HideTimeInfo, 8, {"Last Event", "World Time"}},
    };
    CDebugInfo& panel = GetDebugInfo();
    // Writes the rows of every group, not only of the one being tested, so that a hide method that
    // removes a row of another group is noticed.
    auto fill = [&] {
        for (const Case& c : cases)
            for (const std::string& row : c.rows)
                panel.Set(row, "x");
    };
    // Counts how many of a group's rows the panel holds now: 0 once the group is hidden, and the
    // full number of its rows right after fill.
    auto shown = [&](const Case& c) {
        int n = 0;
        for (const std::string& row : c.rows)
            n += static_cast<int>(panel.GetEntries().count(row));
        return n;
    };
    EXPECT_EQ(world->GetDebugRows(), 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mask carries over from one group to the next, because each round ends with its group
        // hidden. It runs 11, 10, 8, 8 and 0: the third round starts with bit 4 clear already, so
        // hiding leaves 8, showing gives 12 and hiding again gives 8.
        const int before = world->GetDebugRows();
        fill();
        (world.get()->*c.hide)();
        EXPECT_EQ(world->GetDebugRows(), before & ~c.bit);
        EXPECT_EQ(shown(c), 0);
        // Only this group's rows leave the panel.
        for (const Case& other : cases) {
            if (&other != &c) {
                EXPECT_EQ(shown(other), static_cast<int>(other.rows.size())) << other.what;
            }
        }
        // Hidden again while its bit is clear, the rows still go.
        fill();
        (world.get()->*c.hide)();
        EXPECT_EQ(shown(c), 0);
        (world.get()->*c.show)();
        EXPECT_EQ(world->GetDebugRows(), (before & ~c.bit) | c.bit);
        EXPECT_EQ(shown(c), 0) << "showing writes no row";
        (world.get()->*c.hide)();
    }
    EXPECT_EQ(world->GetDebugRows(), 0);
    // The panel belongs to the program and not to this world, and fill has left rows of other
    // groups in it. They are removed here so that they do not reach later tests.
    for (const Case& c : cases)
        for (const std::string& row : c.rows)
            panel.Remove(row);
}

TEST_F(ClientWorldTest, PlayerClientIsNoneBeforeInit) {
    // This world is built but never started, so its getters must answer without the members that
    // Init makes, and its destructor must cope with a world that has nothing to let go.
    CWorldClient fresh;
    EXPECT_EQ(fresh.GetPlayerClient(), nullptr);
    EXPECT_FALSE(fresh.IsConnectionLost());
}

// ---- objects and the grid ----

TEST_F(ClientWorldTest, CellsOfRoundedPositions) {
    // One position with the cell it should fall into; column and row count only when it lies
    // inside. Coordinates are rounded to the nearest whole number first and then divided into
    // cells of 16, so the 4 by 4 grid covers the rounded values 0 to 63.
    struct Case {
        float x, y;
        bool inside;
        int column, row;
    };
    // Rounding decides at the borders: -0.4 becomes 0 and is inside, -0.6 becomes -1 and is
    // outside; 15.4 stays in column 0 while 15.6 becomes 16 and starts column 1; 63.4 is the last
    // cell and 63.6 becomes 64, outside. Values that are no number, infinite, or too large for a
    // 32-bit integer such as 3.0e9 must be refused and not turned into some cell index.
    const Case cases[] = {
        {-0.4f, 3.0f, true, 0, 0},   {-0.6f, 3.0f, false, 0, 0},    {15.4f, 3.0f, true, 0, 0},
        {15.6f, 3.0f, true, 1, 0},   {63.4f, 63.4f, true, 3, 3},    {63.6f, 1.0f, false, 0, 0},
        {NAN, 1.0f, false, 0, 0},    {1.0f, INFINITY, false, 0, 0}, {-20.0f, 1.0f, false, 0, 0},
        {3.0e9f, 1.0f, false, 0, 0},
    };
    // Each stone needs a key of its own, because the world refuses a second object under a key it
    // already lists.
    std::int32_t key = 1;
    for (const Case& c : cases) {
        int column = -1, row = -1;
        EXPECT_EQ(world->GetGrid().CellOf(c.x, c.y, column, row), c.inside) << c.x << "," << c.y;
        // Positions outside the grid are added as well: such an object has to enter the world's
        // list without a cell, and without writing past the grid.
        CMapObject* o = Add(mapobjectkind::kStone, key++, {c.x, c.y, 0.0f});
        ASSERT_NE(o, nullptr);
        if (c.inside) {
            EXPECT_TRUE(InCell(o, c.column, c.row)) << c.x << "," << c.y;
        }
    }
    int inside = 0;
    for (const Case& c : cases)
        inside += c.inside ? 1 : 0;
    // Four of the ten positions are inside, so the cells hold four entries while the world lists
    // all ten objects. Being listed and being in the grid are two separate things.
    EXPECT_EQ(CellCount(), inside);
    EXPECT_EQ(world->GetObjects().size(), std::size(cases));
}

TEST_F(ClientWorldTest, DuplicateKeyLeavesTheWorldAndReleasesTheCopy) {
    CMapObject* first = Add(mapobjectkind::kStone, 7, {5.0f, 5.0f, 0.0f});
    ASSERT_NE(first, nullptr);
    // Taken while both the test and the world hold the first stone. The refused duplicate must
    // leave this count alone, or the first stone would leak or go too early.
    const int before = first->GetRefCount();
    // A second copy of key 7 cannot be registered under that key, so make
    // one under another key and move it to 7 only in the world's eyes.
    auto* twin =
        dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(mapobjectkind::kStone, 8));
    ASSERT_NE(twin, nullptr);
    // Three moves reach the wanted state: the first stone goes from 7 to 9, which frees 7; the
    // twin goes from 8 to 7; then the first stone goes on to 70. The manager now knows the twin as
    // 7, while the world's list, which is not told of any of this, still has the first stone under
    // 7.
    ASSERT_TRUE(world->GetMapObjectManager()->RekeyInstant(first, 9));
    ASSERT_TRUE(world->GetMapObjectManager()->RekeyInstant(twin, 7));
    ASSERT_TRUE(world->GetMapObjectManager()->RekeyInstant(first, 70));
    // The world lists `first` under 7 still; the twin with key 7 is a duplicate.
    EXPECT_EQ(world->AddObject(twin), 1);
    // AddObject gave 1 for the duplicate too, so its result does not tell whether the object was
    // taken. What counts is that the list still has one entry, and that it is still the first
    // stone.
    EXPECT_EQ(world->GetObjects().size(), 1u);
    EXPECT_EQ(world->GetObjects().at(7), first);
    EXPECT_EQ(first->GetRefCount(), before);
    // Nobody held the twin: it went back to its manager.
    EXPECT_EQ(twin->GetRefCount(), 0);
    // The world's brief hold on the twin was its only one, so letting go sent it back and the
    // manager's key 7 is free again. The grid keeps its single entry, which shows the twin was not
    // left in a cell either.
    EXPECT_EQ(world->GetMapObjectManager()->FindInstant(7), nullptr);
    EXPECT_EQ(CellCount(), 1);
}

// The world answers its objects by key through entries it keeps until the
// object leaves; routes face the units among them.
TEST_F(ClientWorldTest, ObjectsAnswerByKeyUntilTheyLeave) {
    // Each object has a twin that is never asked for: once they leave, both
    // are held alike, so no entry keeps a reference.
    CMapObject* stone = Add(mapobjectkind::kStone, 4, {5.0f, 5.0f, 0.0f});
    CMapObject* stoneTwin = Add(mapobjectkind::kStone, 6, {5.0f, 6.0f, 0.0f});
    CMapObject* local = Add(mapobjectkind::kStone, -2, {6.0f, 5.0f, 0.0f});
    CMapObject* localTwin = Add(mapobjectkind::kStone, -5, {6.0f, 6.0f, 0.0f});
    // Units of a unit manager of their own, entered like replicated objects.
    GetItemsDatabase().Clear();
    // These units come from a manager other than the world's, which shows that the lookup by key
    // goes through the world's own list and not through its object manager.
    unittest::UnitManager units;
    CUnit* unit = unittest::MakeUnit(units, 50);
    CUnit* unitTwin = unittest::MakeUnit(units, 50);
    ASSERT_TRUE(stone && stoneTwin && local && localTwin && unit && unitTwin);
    const std::int32_t unitKey = unit->GetKey();
    // A positive key is needed for what follows: ClearWorld drops objects with such keys and keeps
    // those with negative ones.
    ASSERT_GE(unitKey, 1);
    unit->SetLocalPosition({7.0f, 5.0f, 0.0f});
    unitTwin->SetLocalPosition({7.0f, 6.0f, 0.0f});
    world->AddObject(unit);
    world->AddObject(unitTwin);
    // A null object means that the key must find nothing; isUnit tells whether the key also
    // answers as a unit and as a route target.
    struct Case {
        std::int32_t key;
        CMapObject* object;
        bool isUnit;
    };
    // The first three keys are a replicated stone, a client-only stone and a unit. The other three
    // name nothing: an unused key, zero, and the smallest 32-bit value, which cannot be negated
    // without overflow.
    const Case cases[] = {{4, stone, false},   {-2, local, false},  {unitKey, unit, true},
                          {5, nullptr, false}, {0, nullptr, false}, {INT32_MIN, nullptr, false}};
    for (const Case& c : cases) {
        // The lookup gives an entry that stands for the object, not the map object itself, and the
        // entry leads back through GetMapObject. It is made when first asked for and then kept,
        // which is why the same pointer must come back on a second call.
        IWorldObject* entry = world->GetObject(c.key);
        if (!c.object) {
            EXPECT_EQ(entry, nullptr) << c.key;
            EXPECT_EQ(world->FindRouteObject(c.key), nullptr) << c.key;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.key;
        EXPECT_EQ(entry->GetMapObject(), c.object) << c.key;
        EXPECT_EQ(entry->GetId(), c.key);
        EXPECT_EQ(entry->GetClassCode(), c.object->GetClassCode()) << c.key;
        EXPECT_EQ(entry->GetPosition().x, c.object->GetPosition().x) << c.key;
        // Asked again, the same entry.
        EXPECT_EQ(world->GetObject(c.key), entry) << c.key;
        // A stone has an entry like any other object, yet it is no unit, so GetUnit and
        // FindRouteObject both answer null for it. FindRouteObject gives the map object itself and
        // not the entry.
        EXPECT_EQ(world->GetUnit(c.key) != nullptr, c.isUnit) << c.key;
        EXPECT_EQ(world->FindRouteObject(c.key), c.isUnit ? c.object : nullptr) << c.key;
    }
    // The entry holds one reference while the object is in the world.
    EXPECT_EQ(stone->GetRefCount(), stoneTwin->GetRefCount() + 1);
    // Both stones leave, but only key 4 was ever asked for. If leaving did not drop the entry too,
    // the first stone would be held once more than its twin.
    world->RemoveObject(4);
    world->RemoveObject(6);
    EXPECT_EQ(world->GetObject(4), nullptr);
    EXPECT_EQ(stone->GetRefCount(), stoneTwin->GetRefCount());
    // Clearing the world forgets the replicated objects; client-only ones
    // are still answered.
    world->ClearWorld();
    // The unit had an entry when the world was cleared. The key must find nothing afterwards, and
    // the count equal to its twin's shows that the entry's reference went as well.
    EXPECT_EQ(world->GetObject(unitKey), nullptr);
    EXPECT_EQ(world->FindRouteObject(unitKey), nullptr);
    EXPECT_EQ(unit->GetRefCount(), unitTwin->GetRefCount());
    ASSERT_NE(world->GetObject(-2), nullptr);
    EXPECT_EQ(world->GetObject(-2)->GetMapObject(), local);
    EXPECT_EQ(local->GetRefCount(), localTwin->GetRefCount() + 1);
    world->RemoveObject(-2);
    world->RemoveObject(-5);
    EXPECT_EQ(local->GetRefCount(), localTwin->GetRefCount());
    // An entry still kept when the world ends is let go by Done (the leak
    // checker would report it otherwise).
    ASSERT_NE(Add(mapobjectkind::kStone, -7, {8.0f, 5.0f, 0.0f}), nullptr);
    ASSERT_NE(world->GetObject(-7), nullptr);
    // The references the test has from making the units are given back here, by hand, because
    // these units are not in the `held` list and their manager ends with this function.
    unit->Release();
    unitTwin->Release();
}

TEST_F(ClientWorldTest, RemoveMoveAndClearKeepTheGridInStep) {
    CMapObject* a = Add(mapobjectkind::kStone, 1, {5.0f, 5.0f, 0.0f});
    CMapObject* local = Add(mapobjectkind::kStone, -3, {20.0f, 5.0f, 0.0f});
    ASSERT_TRUE(a && local);
    // The list of dynamic objects takes a key once: the second call answers false and adds
    // nothing, so the object would not be run twice in a tick.
    EXPECT_TRUE(world->AddDynamicObject(a));
    EXPECT_FALSE(world->AddDynamicObject(a));
    EXPECT_EQ(world->GetDynamicKeys(), std::vector<std::int32_t>{1});

    // MoveObject sets the position, height included, and refiles the object: x = 40 is in column
    // 40 / 16 = 2. The check of the old cell matters as much as that of the new one, since a stale
    // entry would go on pointing at the object after it has left the world.
    world->MoveObject(*a, {40.0f, 5.0f, 1.0f});
    EXPECT_FALSE(InCell(a, 0, 0));
    EXPECT_TRUE(InCell(a, 2, 0));
    EXPECT_EQ(a->GetLocalPosition().z, 1.0f);
    world->MoveObject(*a, {-9.0f, 5.0f, 0.0f});
    // At x = -9 the moved stone is in no cell, and the one entry left is that of the client-only
    // stone. The object stays in the world, so the next move can bring it back into the grid.
    EXPECT_EQ(CellCount(), 1);
    world->MoveObject(*a, {1.0f, 1.0f, 0.0f});
    EXPECT_TRUE(InCell(a, 0, 0));

    // The second grid only takes what its own move enters.
    world->MoveObjectInSecondGrid(*a, {33.0f, 33.0f, 0.0f});
    // The position (33, 33) falls into column and row 33 / 16 = 2. The second grid has no helper,
    // so its cell is searched here.
    bool inSecond = false;
    for (CMapObject* x : world->GetSecondGrid().Cell(2, 2))
        inSecond = inSecond || x == a;
    EXPECT_TRUE(inSecond);

    // Client-only objects stay in the list but leave the grid.
    world->ClearWorld();
    // Clearing drops the replicated stone from the list, both grids' worth of bookkeeping aside,
    // and keeps the client-only one. The kept stone has no cell any more either, so a search
    // through the grid would not find it until it is filed again.
    EXPECT_EQ(world->GetObjects().count(1), 0u);
    EXPECT_EQ(world->GetObjects().count(-3), 1u);
    EXPECT_EQ(CellCount(), 0);
    EXPECT_TRUE(world->GetDynamicKeys().empty());
    // The world holds no more references on the replicated object.
    EXPECT_EQ(a->GetRefCount(), 1);

    // The kept stone must still be removable although it is in no cell, and only the test's
    // reference may remain on it afterwards.
    world->RemoveObject(-3);
    EXPECT_TRUE(world->GetObjects().empty());
    EXPECT_EQ(local->GetRefCount(), 1);
    world->RemoveObject(12345); // unknown: nothing
}

// ---- selection and picking ----

TEST_F(ClientWorldTest, SelectionHasNoDuplicatesAndDeselectKeepsForeignFlags) {
    // The selection is a list of keys, while each selected object also carries flag bits 0x100 and
    // 0x10. The two are kept in step only for objects that were selected through the world, which
    // is what the cases below separate.
    CMapObject* a = Add(mapobjectkind::kStone, 1, {1, 1, 0});
    CMapObject* b = Add(mapobjectkind::kStone, 2, {2, 2, 0});
    world->SelectObject(a);
    world->SelectObject(a);
    // A null object is ignored when selecting. When deselecting, null has a meaning of its own: it
    // empties the whole selection.
    world->SelectObject(nullptr);
    EXPECT_EQ(world->GetSelection(), std::list<std::int32_t>{1});
    EXPECT_EQ(a->GetFlags() & 0x110, 0x110);
    // Flagged selected but not in the selection: deselecting keeps the flags.
    b->SetFlags(b->GetFlags() | 0x110);
    // Deselecting goes by the selection list and not by the flags. This stone carries both bits
    // but is not listed, so the call must leave it as it is.
    world->DeselectObject(b);
    EXPECT_EQ(b->GetFlags() & 0x110, 0x110);
    world->DeselectObject(nullptr);
    EXPECT_TRUE(world->GetSelection().empty());
    // Emptying the selection also clears both bits on the object that was listed, not just the
    // list of keys.
    EXPECT_EQ(a->GetFlags() & 0x110, 0);
}

// A 3D half that notes the selection look it is given.
class LookHalf final : public CObject3DSpecific {
public:
    // The log is held by reference and shared by all the halves of a test, so the calls on several
    // objects end up in one list in the order they were made. It has to outlive the halves.
    explicit LookHalf(std::vector<std::string>& log) : log_(log) {}
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "LookHalf"; }
    int GetClassCode() const override { return 70; }
    int OnPartAdded(CFigure*) override { return 1; }
    int RemovePartByName(const char*) override { return 0; }
    int OnPartRemoved(CFigure*) override { return 1; }
    CFigure* FindPart(const char*) override { return nullptr; }
    CFigure* FindPartByType(int) override { return nullptr; }
    void SetHighlight(bool on) override { Note("highlight", on); }
    void SetSelectionMark(bool on) override { Note("mark", on); }

private:
    // Writes one line a call, such as "highlight 1 on", with the key of the object this half
    // belongs to. The half must therefore be attached to an object before it is asked to change
    // its look.
    void Note(const char* what, bool on) {
        log_.push_back(std::string(what) + " " + std::to_string(object_->GetKey()) + (on ? " on" : " off"));
    }
    std::vector<std::string>& log_;
};

TEST_F(ClientWorldTest, SelectionSwitchesTheHighlightAndMarkOfTheObjectsHalves) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LookHalf>> halves;
    // Adds a stone whose own 3D half is replaced by a recording one, and then sets the extra
    // flags. The halves are owned by pointers in the vector, so their addresses stay the same when
    // the vector grows, which the objects rely on.
    auto add = [&](std::int32_t key, std::int32_t flags) {
        CMapObject* o = Add(mapobjectkind::kStone, key, {static_cast<float>(key), 1, 0});
        halves.push_back(std::make_unique<LookHalf>(log));
        o->SetHalf(halves.back().get());
        o->SetFlags(o->GetFlags() | flags);
        return o;
    };
    // Four starting states: no flags, lit only (0x100), lit and marked without being in the
    // selection (0x110), and one left for the server's own highlight call. In these flags 0x100
    // stands for the light and 0x10 for the mark.
    CMapObject* plain = add(1, 0);
    CMapObject* hovered = add(2, 0x100);
    CMapObject* foreign = add(3, 0x110);
    CMapObject* lit = add(4, 0);
    using Lines = std::vector<std::string>;
    // The steps build on each other and must run in this order: what a step may call depends on
    // the selection and the flags that the steps before it left.
    struct Step {
        const char* what;
        std::function<void()> act;
        Lines calls;
    };
    // Selecting lights the object first and then marks it; deselecting takes the mark first and
    // then the light. The hovered stone has 0x100 already, so selecting it only adds the mark, yet
    // deselecting switches off both. The stone that is flagged but not listed gets no call, not
    // even when everything is deselected.
    const Step steps[] = {
        {"a plain object is lit and marked",
         [&] { world->SelectObject(plain); },
         {"highlight 1 on", "mark 1 on"}},
        {"selected again: nothing more", [&] { world->SelectObject(plain); }, {}},
        {"a hovered object is lit already", [&] { world->SelectObject(hovered); }, {"mark 2 on"}},
        {"the mark goes before the light",
         [&] { world->DeselectObject(plain); },
         {"mark 1 off", "highlight 1 off"}},
        {"deselected again: nothing more", [&] { world->DeselectObject(plain); }, {}},
        {"flagged but not in the selection", [&] { world->DeselectObject(foreign); }, {}},
        {"all: each selected object",
         [&] { world->DeselectObject(nullptr); },
         {"mark 2 off", "highlight 2 off"}},
        {"the server's mark lights the figure",
         [&] { world->GetObjectWorld().SetHighlight(lit->GetKey(), true); },
         {"highlight 4 on"}},
        {"and puts it out",
         [&] { world->GetObjectWorld().SetHighlight(lit->GetKey(), false); },
         {"highlight 4 off"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step is compared with exactly the calls it made itself, so an unexpected extra call
        // fails as well as a missing one.
        log.clear();
        step.act();
        EXPECT_EQ(log, step.calls);
    }
    EXPECT_EQ(foreign->GetFlags() & 0x110, 0x110);
    EXPECT_EQ(plain->GetFlags() & 0x110, 0);
    EXPECT_EQ(hovered->GetFlags() & 0x110, 0);
    // The recording halves are locals of this test, while the stones live on in `held` until
    // TearDown. They are detached here so that no stone is left with a pointer to a half that is
    // gone.
    for (CMapObject* o : {plain, hovered, foreign, lit})
        o->SetHalf(nullptr);

    // The client's own 3D half keeps the look it is given.
    CMapObject* real = Add(mapobjectkind::kStone, 5, {5, 5, 0});
    // This stone was not given a recording half, so it still has the one that came with it from
    // the world's manager. The same calls must change what that half reports.
    auto* half = dynamic_cast<CObject3DClientSpecific*>(real->GetHalf());
    ASSERT_NE(half, nullptr);
    world->SelectObject(real);
    EXPECT_TRUE(half->IsHighlighted());
    EXPECT_TRUE(half->HasSelectionMark());
    world->DeselectObject(nullptr);
    EXPECT_FALSE(half->IsHighlighted());
    EXPECT_FALSE(half->HasSelectionMark());
}

// A map half that says whether the object is dead and records its light mode.
class DeadHalf : public CMapObjectSpecific {
public:
    const char* GetClassName() const override { return "DeadHalf"; }
    int GetClassCode() const override { return 71; }
    bool IsDead() override { return dead; }
    bool IsDestroyed() override { return false; }
    void SetLightMode(int m) override { mode = m; }
    // Dead unless a test says otherwise; the quest variable test sets it to false, because there
    // only the light mode matters.
    bool dead = true;
    // The value -1 means that no light mode was ever set, which keeps an object that was passed
    // over apart from one that was switched to mode 0.
    int mode = -1;
};

TEST_F(ClientWorldTest, PickingPrefersTheLivingAndTheNearest) {
    // Depth is the view's third row: here simply -y, so a larger y is nearer.
    Matrix4 view;
    // Only the third row is written, since that is the one depth is read from. The order of the
    // objects along the view then follows from their y alone.
    view(2, 0) = 0.0f;
    view(2, 1) = -1.0f;
    view(2, 2) = 0.0f;
    world->SetPickView(&view);
    // The depths are -50 for the dead stone, -10 for the far living one, -40 for the near living
    // one and -60 for the last. The dead stone is nearer than both living ones whose rectangles
    // overlap its own, so distance alone would pick it.
    CMapObject* deadNear = Add(mapobjectkind::kStone, 1, {5, 50, 0});
    CMapObject* livingFar = Add(mapobjectkind::kStone, 2, {5, 10, 0});
    CMapObject* livingNear = Add(mapobjectkind::kStone, 3, {5, 40, 0});
    CMapObject* elsewhere = Add(mapobjectkind::kStone, 4, {5, 60, 0});
    ASSERT_TRUE(deadNear && livingFar && livingNear && elsewhere);
    DeadHalf dead;
    // The half is a local variable, so it holds a reference of its own: when the stone lets it go,
    // that is not the last one, and nothing tries to delete an object on the stack.
    dead.AddRef();
    deadNear->SetMapHalf(&dead);

    // Nothing is drawn here that would give the objects a rectangle on the screen, so it is
    // written in directly. The flag says that the rectangle counts, and only then is the object
    // recorded; the result 1 confirms that it was.
    auto place = [&](CMapObject* o, ScreenRect r) {
        const_cast<ScreenRect&>(o->GetScreenRect()) = r;
        o->SetFlags(o->GetFlags() | CWorldClient::kFlagHasRect);
        EXPECT_EQ(world->RecordPickRect(*o, world->GetPickRecords()), 1);
    };
    place(livingFar, {0, 0, 100, 100});
    place(deadNear, {0, 0, 100, 100});
    place(livingNear, {10, 10, 50, 50});
    place(elsewhere, {200, 200, 300, 300});
    // Excluded from the records.
    elsewhere->SetFlags(elsewhere->GetFlags() | CWorldClient::kFlagNoPick);
    // The flag stops a new record, so the result is 0. The record made before the flag was set
    // remains, which is why the point (250, 250) still finds this object below.
    EXPECT_EQ(world->RecordPickRect(*elsewhere, world->GetPickRecords()), 0);

    struct Case {
        int x, y;
        CMapObject* expected;
    };
    // Left and top edges belong to a rectangle, right and bottom ones do not: (10, 10) hits the
    // small one, while (50, 20) falls through to the large one behind it. At (100, 5) the point is
    // just past the right edge of both large rectangles, and nothing is found.
    const Case cases[] = {
        {20, 20, livingNear}, // living before dead, then the nearest
        {60, 60, livingFar},  // outside the near one's rectangle
        {50, 20, livingFar},  // right edge is exclusive
        {10, 10, livingNear}, // left and top are inclusive
        {100, 5, nullptr},    {250, 250, elsewhere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world->PickByBounds(c.x, c.y), c.expected) << c.x << "," << c.y;
    // A candidate whose object left is dropped.
    world->RemoveObject(3);
    // The records still name the removed stone, but it no longer counts. Of the two left at this
    // point the living one wins although the dead one is much nearer.
    EXPECT_EQ(world->PickByParts(20, 20), livingFar);
    world->RemoveObject(2);
    // With no living object left under the point the dead one is given, and not null: being dead
    // only puts an object behind the living.
    EXPECT_EQ(world->PickByParts(20, 20), deadNear);
    // None of them is a unit.
    EXPECT_EQ(world->PickUnitWide(20, 20), nullptr);
    std::vector<CMapObject*> band;
    // A rectangle collects every recorded object it touches, without the preference for the
    // living. The two removed stones are skipped and the last one lies outside, so the dead stone
    // is the only answer.
    world->CollectObjectsInRect({0, 0, 30, 30}, band);
    EXPECT_EQ(band, std::vector<CMapObject*>{deadNear});
    // The half is about to go out of scope, while the stone is still in the world until the
    // teardown.
    deadNear->SetMapHalf(nullptr);
}

// ---- bridges ----

BridgeBox UnitBox() {
    // A box 2 wide, 4 deep and 1 high around its own centre. Placed at (10, 10, 3) its top is at
    // 3.5 and its edges are at x = 9 and 11 and y = 8 and 12, the numbers the height checks below
    // are built on. The flag marks it as part of a bridge.
    BridgeBox box;
    box.flags = CBridgeManager::kBridgePart;
    box.minimum = {-1, -2, -0.5f};
    box.maximum = {1, 2, 0.5f};
    box.radius = 5.0f;
    return box;
}

TEST(BridgeManager, UpFacingFacesOfTurnedBoxes) {
    // One turn about the x axis, with the number of walkable faces it should leave and the upward
    // part of the face's normal.
    struct Case {
        const char* name;
        float angle; // about x
        std::size_t surfaces;
        float normalZ;
    };
    // A face counts when its normal points up steeply enough: cos 30 degrees = 0.866 is taken, cos
    // 40 degrees = 0.766 is not. Turned by 180 degrees the former bottom faces up, so it is the
    // normal after the turn that decides, not which side of the box it was.
    const Case cases[] = {
        {"flat", 0.0f, 1, 1.0f},
        {"30 degrees", 30.0f, 1, std::cos(30.0f * kPi / 180.0f)},
        {"40 degrees", 40.0f, 0, 0.0f},
        {"upside down", 180.0f, 1, 1.0f},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so that the count of surfaces is that of one box.
        CBridgeManager bridges;
        bridges.Init();
        Quaternion q;
        QuaternionFromAxisAngle(q, {1, 0, 0}, c.angle * kPi / 180.0f);
        bridges.AddPartBox(9, UnitBox(), {10, 10, 3}, q);
        ASSERT_EQ(bridges.GetSurfaces().size(), c.surfaces) << c.name;
        // With no surface there is none to look at, and front() on the empty list would not be
        // allowed.
        if (!c.surfaces)
            continue;
        const BridgeSurface& s = bridges.GetSurfaces().front();
        EXPECT_NEAR(s.normal.z, c.normalZ, 1e-5f) << c.name;
        EXPECT_EQ(s.key, 9);
        // The surface is centred over the box. Above the centre of a tilted box the plane is met
        // higher than half the thickness: at 30 degrees 0.5 / 0.866 = 0.577, so the height is
        // 3.577 and not 3.5. The start height of -100 is far below and plays no part.
        EXPECT_NEAR(s.centre.x, 10.0f, 1e-5f);
        // The face is 0.5 above the centre (the former bottom when upside down).
        EXPECT_NEAR(bridges.GetHeight({10, 10, 0}, -100.0f), 3.0f + 0.5f / c.normalZ, 1e-4f) << c.name;
    }
}

TEST(BridgeManager, HeightsMarginsAndRemoval) {
    CBridgeManager bridges;
    bridges.Init();
    bridges.AddPartBox(4, UnitBox(), {10, 10, 3}, kIdentityQuaternion);
    // Inside, 0.4 outside an edge, 0.6 outside.
    EXPECT_FLOAT_EQ(bridges.GetHeight({10, 10, 50}, 0.0f), 3.5f);
    // The edge is at x = 11. GetHeight still counts a point 0.4 outside but not one 0.6 outside,
    // while IsOverBridge uses a narrower margin: it accepts 11.05 and refuses 11.4. A point can
    // thus get the bridge's height without counting as over the bridge.
    EXPECT_FLOAT_EQ(bridges.GetHeight({11.4f, 10, 0}, 0.0f), 3.5f);
    EXPECT_FALSE(bridges.IsOverBridge(11.4f, 10.0f));
    EXPECT_TRUE(bridges.IsOverBridge(11.05f, 10.0f));
    // Past the margin the height given by the caller comes back unchanged, here 0. It works as a
    // floor: the result is the higher one of this value and the surfaces found.
    EXPECT_FLOAT_EQ(bridges.GetHeight({11.6f, 10, 0}, 0.0f), 0.0f);
    // A face below the given height does not lower it.
    EXPECT_FLOAT_EQ(bridges.GetHeight({10, 10, 0}, 8.0f), 8.0f);
    Vector3 normal;
    float height = 0.0f;
    bridges.GetTopSurface(10.0f, 10.0f, normal, height);
    EXPECT_FLOAT_EQ(height, 3.5f);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
    // The variable still holds 3.5 from the call before, so the 0 shows that the method writes its
    // result even when there is no surface at the point.
    bridges.GetTopSurface(30.0f, 30.0f, normal, height);
    EXPECT_EQ(height, 0.0f);
    // Removing a key that has no surfaces must leave those of other keys alone.
    bridges.RemoveKey(5);
    EXPECT_EQ(bridges.GetSurfaces().size(), 1u);
    bridges.RemoveKey(4);
    EXPECT_TRUE(bridges.GetSurfaces().empty());

    // A box flat in x has no top edge to measure: nothing is registered.
    BridgeBox flat = UnitBox();
    // With the smallest and largest x equal the top face has an edge of length zero, from which no
    // plane can be measured.
    flat.maximum.x = flat.minimum.x;
    bridges.AddPartBox(6, flat, {0, 0, 0}, kIdentityQuaternion);
    EXPECT_TRUE(bridges.GetSurfaces().empty());
    // The upward part 0.79 is just too little, which puts the limit between 0.79 and the 0.866
    // accepted above. A value that is no number fails every comparison, so it has to be refused
    // expressly; the next line holds that down.
    EXPECT_EQ(bridges.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.79f}), nullptr);
    EXPECT_EQ(bridges.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}), nullptr);
}

TEST_F(ClientWorldTest, RemovingAnUnknownKeyStillDropsItsSurfaces) {
    // Only the bridge surfaces know the key 77; no object of the world has it. RemoveObject must
    // therefore drop the surfaces before, or independently of, finding an object in its list.
    world->GetBridges().AddPartBox(77, UnitBox(), {10, 10, 3}, kIdentityQuaternion);
    EXPECT_FLOAT_EQ(world->GetGroundHeightOverBridges(10, 10), 3.5f);
    EXPECT_FLOAT_EQ(world->GetSurfaceHeightOverBridges(10, 10), 3.5f);
    world->RemoveObject(77);
    EXPECT_FLOAT_EQ(world->GetGroundHeightOverBridges(10, 10), 0.0f);
}

// ---- exit areas and party units ----

CMapArea Area(const char* name, float x0, float y0, float x1, float y1) {
    // The corners go in as smallest x, smallest y, largest x, largest y. The rotation is left as
    // the type sets it, and the one test that needs a turned area sets it itself.
    CMapArea a;
    a.name = name;
    a.area[0] = x0;
    a.area[1] = y0;
    a.area[2] = x1;
    a.area[3] = y1;
    return a;
}

TEST_F(ClientWorldTest, ExitAreasNoneAgainstNoneInAnyCase) {
    world->GetExitAreas() = {Area("none", 0, 0, 10, 10), Area("None", 0, 0, 10, 10),
                             Area("gz02", 20, 0, 30, 10)};
    world->BuildExitMarkers();
    // An area whose name is "none" in either spelling leads nowhere and gets no marker; the list
    // of markers still has one entry for every area, so the indexes stay the same.
    EXPECT_EQ(world->GetExitMarkers(), (std::vector<bool>{false, false, true}));
    int index = -1;
    ASSERT_TRUE(world->FindExitArea(5, 5, &index));
    // The point (5, 5) lies in both of the first two areas, which cover the same ground. The
    // answer is the second one, spelled "None", although it has no marker: finding an area and
    // marking it follow different rules.
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(world->FindExitArea(25, 5, &index));
    EXPECT_EQ(index, 2);
    // The point lies in the gap between x = 10 and x = 20.
    EXPECT_FALSE(world->FindExitArea(15, 5, &index));
    float x = 0, y = 0;
    // The centre is the middle of the corners: (20 + 30) / 2 = 25 and (0 + 10) / 2 = 5. Index 3 is
    // one past the last area and -1 is below the first; both are refused.
    ASSERT_TRUE(world->GetExitAreaCentre(2, x, y));
    EXPECT_EQ(x, 25.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_FALSE(world->GetExitAreaCentre(3, x, y));
    EXPECT_FALSE(world->GetExitAreaCentre(-1, x, y));

    // A refresh while the counts differ changes nothing.
    CNamedVariables variables;
    // The state of an exit is read from the party's variables under "z." and the area's name. The
    // hook hands out a pointer to this local object, so later changes to it are seen without
    // setting the hook again.
    variables.Set("z.gz02", 1.0f);
    world->GetHooks().partyVariables = [&] { return &variables; };
    // Now there are four areas but still three markers. Refreshing must not walk the two lists
    // side by side in that state; only building the markers anew brings the counts together, and
    // then the state 1 of "gz02" appears.
    world->GetExitAreas().push_back(Area("gz03", 40, 0, 50, 10));
    world->RefreshExitMarkers();
    EXPECT_EQ(world->GetExitMarkerStates(), (std::vector<int>{0, 0, 0}));
    world->BuildExitMarkers();
    EXPECT_EQ(world->GetExitMarkerStates(), (std::vector<int>{0, 0, 1, 0}));

    // Each marked area has its motes, warmed up and tinted by its state.
    CClientEffects* effects = world->GetEffects();
    ASSERT_NE(effects, nullptr);
    // The emitters have the same indexes as the areas, with null for an area without a marker, so
    // any code that walks them has to allow for null.
    const std::vector<CParticle*>& emitters = effects->GetExitEmitters();
    ASSERT_EQ(emitters.size(), 4u);
    EXPECT_EQ(emitters[0], nullptr);
    EXPECT_EQ(emitters[1], nullptr);
    for (std::size_t i : {std::size_t(2), std::size_t(3)}) {
        const CParticle* e = emitters[i];
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->GetTypeId(), 8248);
        // The motes cover half the area's size to either side of its centre: (30 - 20) / 2 = 5 for
        // the third area and (50 - 40) / 2 = 5 for the fourth, and 10 / 2 = 5 in depth for both.
        EXPECT_EQ(e->areaHalfWidth, 5.0f);
        EXPECT_EQ(e->areaHalfDepth, 5.0f);
        EXPECT_GT(e->GetLiveCount(), 100); // 20 ticks of 25
        // The first component of this vector carries the exit's state to the particles: 1 for
        // "gz02", whose variable is set, and 0 for "gz03", which has no variable yet.
        EXPECT_EQ(e->auxVector.x, i == 2 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(emitters[2]->localPosition.x, 25.0f);
    EXPECT_EQ(emitters[2]->localPosition.y, 5.0f);
    // The party's variable changes: the tint follows at the next refresh.
    variables.Set("z.gz02", 0.0f);
    variables.Set("z.gz03", 1.0f);
    world->RefreshExitMarkers();
    // A refresh is enough here, because the number of areas is the same as that of the markers.
    // The two variables were swapped, so a tint that had stayed behind would show on both
    // emitters.
    EXPECT_EQ(emitters[2]->auxVector.x, 0.0f);
    EXPECT_EQ(emitters[3]->auxVector.x, 1.0f);
}

TEST_F(ClientWorldTest, AnExitsMotesCoverItsTurnedRectangle) {
    // A long thin exit turned by a quarter turn about its centre (25, 1):
    // its motes lie along y, where the exit's own test finds them, and not
    // along x, where the unturned rectangle would lie.
    CMapArea turned = Area("gz02", 20, 0, 30, 2);
    // A quarter turn in radians. The area is 10 by 2 around (25, 1), so once turned it covers x
    // from 24 to 26 and y from -4 to 6.
    turned.rotation = 1.5707964f;
    world->GetExitAreas() = {turned};
    world->BuildExitMarkers();
    CClientEffects* effects = world->GetEffects();
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->GetExitEmitters().size(), 1u);
    const CParticle* e = effects->GetExitEmitters()[0];
    ASSERT_NE(e, nullptr);
    // The emitter keeps the cosine and sine of the area's own angle, so that each mote can be
    // placed in the turned rectangle; a wrong sign would go unnoticed for a quarter turn of a
    // rectangle, which is why both are compared directly.
    EXPECT_FLOAT_EQ(e->areaCos, std::cos(turned.rotation));
    EXPECT_FLOAT_EQ(e->areaSin, std::sin(turned.rotation));
    // The checks below say something only if there are motes to check, so a fair number is
    // demanded first.
    ASSERT_GT(e->GetLiveCount(), 50);
    float farthest = 0.0f;
    for (const ParticleRecord* p : e->particles) {
        // Pulled a hair towards the centre, so that a mote on an edge counts.
        const float x = 25.0f + (p->position.x - 25.0f) * 0.999f;
        const float y = 1.0f + (p->position.y - 1.0f) * 0.999f;
        EXPECT_TRUE(turned.Contains(x, y)) << p->position.x << ", " << p->position.y;
        farthest = std::max(farthest, std::fabs(p->position.y - 1.0f));
    }
    // Turned, the motes may lie up to 5 from the centre along y; unturned they could not go beyond
    // 1. More than 4 shows that the long side really runs along y.
    EXPECT_GT(farthest, 4.0f);
}

TEST_F(ClientWorldTest, PartyInExitArea) {
    world->GetExitAreas() = {Area("none", 0, 0, 100, 100), Area("gz01", 0, 0, 10, 10),
                             Area("gz02", 20, 0, 30, 10)};
    // The first two stones stand in area 2, the third in area 1. The third is made dead below, so
    // its place must not matter to the answer.
    CMapObject* a = Add(mapobjectkind::kStone, 1, {25, 5, 0});
    CMapObject* b = Add(mapobjectkind::kStone, 2, {26, 5, 0});
    CMapObject* c = Add(mapobjectkind::kStone, 3, {5, 5, 0});
    ASSERT_TRUE(a && b && c);
    DeadHalf dead;
    dead.AddRef();
    c->SetMapHalf(&dead);
    std::vector<std::int32_t> in;
    // Two living units in area 2, the third dead.
    EXPECT_TRUE(world->IsPartyInExitArea({1, 2, 3}, 2, in));
    // The list of keys found is an output that each call fills anew, so nothing is left in it from
    // an earlier call; the dead stone is not listed.
    EXPECT_EQ(in, (std::vector<std::int32_t>{1, 2}));
    // One of them in area 1: false, the other still listed.
    world->MoveObject(*b, {5, 5, 0});
    // The second stone now stands in area 1 at (5, 5). One living member elsewhere makes the
    // answer false, but the list still names those who are in the area, so a caller can tell who
    // is missing.
    EXPECT_FALSE(world->IsPartyInExitArea({1, 2, 3}, 2, in));
    EXPECT_EQ(in, (std::vector<std::int32_t>{1}));
    // Only the dead one, an unknown key, no records.
    EXPECT_FALSE(world->IsPartyInExitArea({3, 99}, 1, in));
    // With nobody alive to ask about, the answer is false and not true by default: an empty party
    // cannot leave through an exit.
    EXPECT_FALSE(world->IsPartyInExitArea({}, 1, in));
    c->SetMapHalf(nullptr);
}

// ---- services ----

TEST_F(ClientWorldTest, ObjectsNearClampToTheMapAndTheGrid) {
    EXPECT_TRUE([&] {
        std::vector<CMapObject*> none;
        world->CollectObjectsNear({5, 5, 0}, 16, none);
        return none.empty();
    }());
    // 250.6 rounds to 251: 15 columns; x = 249 would be column 15.
    world->SizeGrids(250.6f, 250.0f);
    // 251 / 16 = 15.7 and only whole cells count, so there are 15 columns and they end at 240. The
    // strip from 240 to the map's edge has no cell of its own, and searches starting there must be
    // pulled back onto the grid.
    EXPECT_EQ(world->GetGrid().GetColumns(), 15);
    EXPECT_EQ(world->GetGrid().GetRows(), 15);
    // The three stones are in cells (14, 14), (0, 0) and (3, 0). The second one is 40 high, which
    // must make no difference to the distance.
    CMapObject* corner = Add(mapobjectkind::kStone, 1, {239.0f, 239.0f, 0.0f});
    CMapObject* origin = Add(mapobjectkind::kStone, 2, {1.0f, 1.0f, 40.0f});
    CMapObject* far = Add(mapobjectkind::kStone, 3, {60.0f, 1.0f, 0.0f});
    ASSERT_TRUE(corner && origin && far);
    struct Case {
        Vector3 p;
        float r;
        std::vector<CMapObject*> expected;
    };
    // The distances are measured in the plane: from (249, 249) to the corner stone 14.1 with reach
    // 16, from (260, 260) 29.7 with reach 30, from (-10, -10) to the origin stone 15.6 with reach
    // 16. At (14, 1) it is 13 and at (18, 1) it is 17, just too far. Around (58, 1) with reach 3
    // the far stone is 2 away.
    const std::vector<Case> cases = {
        {{249, 249, 0}, 16, {corner}},
        {{260, 260, 0}, 30, {corner}},
        {{-10, -10, 0}, 16, {origin}}, // height plays no part
        {{14, 1, 0}, 16, {origin}},
        {{18, 1, 0}, 16, {}},
        // A cell outside the square is not visited even when its object reaches.
        {{40, 1, 0}, 4, {}},
        {{58, 1, 0}, 3, {far}},
    };
    for (const Case& c : cases) {
        std::vector<CMapObject*> out;
        world->CollectObjectsNear(c.p, c.r, out);
        EXPECT_EQ(out, c.expected) << c.p.x << "," << c.p.y << " r " << c.r;
    }
}

TEST_F(ClientWorldTest, VoiceConditionMask) {
    // The mask joins separate bits. The hour gives 0x80 from 6.0 on and 0x100 at 5.9 and at 23.
    // Precipitation 1 gives 0x800, 2 gives 0x1000, and 0 as well as 3 give 0x2000. The bit 0x200
    // is in every case, as the sky is open.
    struct Case {
        float hour;
        int precipitation;
        int expected;
    };
    // Terrain set "tolvarh" after Init: no island bit; open sky.
    const Case cases[] = {
        {23.0f, 2, 0x100 | 0x200 | 0x1000},
        {12.0f, 1, 0x80 | 0x200 | 0x800},
        {5.9f, 0, 0x100 | 0x200 | 0x2000},
        {6.0f, 3, 0x80 | 0x200 | 0x2000},
    };
    for (const Case& c : cases) {
        world->SetTime(c.hour);
        world->SetPrecipitation(c.precipitation);
        // No unit is given, so the mask has no posture bit; the next test adds those.
        EXPECT_EQ(world->GetVoiceConditions(nullptr), c.expected) << c.hour;
    }
}

TEST_F(ClientWorldTest, VoiceConditionsTakeTheUnitsRequestedPosture) {
    // The unit classes must be registered first: only then does the manager turn kind 50 into a
    // CUnit, and the cast below depends on it.
    RegisterUnitClasses();
    auto* unit = dynamic_cast<CUnit*>(Make(50, 40, {1, 1, 0}));
    ASSERT_NE(unit, nullptr);
    world->SetTime(12.0f);
    world->SetPrecipitation(0);
    // The part of the mask that does not depend on the unit: day at 12, open sky and no
    // precipitation.
    const int rest = 0x80 | 0x200 | 0x2000;
    // Postures 0 to 3 give the bits 8, 4, 2 and 1, which is 8 shifted right by the posture. The
    // values 4 and -1 are outside that range and must give no bit at all, not a shifted one.
    const std::pair<std::int32_t, int> cases[] = {{0, 0x08}, {1, 0x04}, {2, 0x02},
                                                  {3, 0x01}, {4, 0},    {-1, 0}};
    // The unit is always left in a posture other than the one asked for. Asked for 2 while it is
    // in 0, for instance, the mask must have 0x02; reading the wrong one of the two would give
    // 0x08.
    for (const auto& [posture, bit] : cases) {
        // The posture asked for counts, not the one the unit is in.
        unit->SetPosture(posture == 2 ? 0 : 2, posture);
        EXPECT_EQ(world->GetVoiceConditions(unit), bit | rest) << posture;
    }
    // Something that is no unit has no posture.
    EXPECT_EQ(world->GetVoiceConditions(Make(mapobjectkind::kStone, 41, {1, 1, 0})), rest);
}

TEST_F(ClientWorldTest, NearestPartyUnitThatHasTheUnitAsEnemyAndTarget) {
    RegisterUnitClasses();
    // Puts a unit into the world and not only into the manager, since the search goes from the
    // party's keys to the objects the world lists.
    auto unitAt = [this](std::int32_t key, const Vector3& at) {
        auto* u = dynamic_cast<CUnit*>(Add(50, key, at));
        EXPECT_NE(u, nullptr);
        return u;
    };
    CUnit* u = unitAt(1, {50, 50, 0});
    u->SetSide(3);
    // Sides are bits in the masks of the other units. The unit looked at is on side 3, so its bit
    // is 8.
    const std::uint32_t bit = 1u << 3;
    // Each candidate is nearer than the one before unless it is left out.
    CUnit* far = unitAt(10, {50, 60, 0});
    CUnit* twin = unitAt(11, {60, 50, 0});
    CUnit* high = unitAt(12, {53, 54, 90}); // 5 across, far above
    CUnit* dead = unitAt(13, {50, 51, 0});
    CUnit* notEnemy = unitAt(14, {50, 51.5f, 0});
    CUnit* notTarget = unitAt(15, {51, 50, 0});
    CUnit* stranger = unitAt(16, {50.5f, 50, 0});
    CMapObject* stone = Add(mapobjectkind::kStone, 17, {50, 50.2f, 0});
    // Everyone gets side 3 both as enemy and as target, together with one unrelated bit each, so
    // that the masks must be tested bit by bit and not compared as whole numbers.
    for (CUnit* c : {far, twin, high, dead, notEnemy, notTarget, stranger}) {
        c->SetEnemySides(bit | 1u);
        c->SetTargetMask(bit | 2u);
    }
    // Each unfit unit misses exactly one condition: one is dead, one has every side but 3 as
    // enemy, one has every side but 3 as target. If the search ignored that condition, the unit
    // would win, as it stands only 1 to 1.5 away.
    dead->SetDead(true);
    notEnemy->SetEnemySides(~bit);
    notTarget->SetTargetMask(~bit);
    struct Case {
        const char* what;
        std::vector<std::int32_t> party;
        CMapObject* expected;
    };
    // The first two candidates are both 10 away, so the one listed first stays: a later unit must
    // be strictly nearer. The high one is 5 away in the plane, by 3 and 4, and beats them although
    // it is 90 above.
    const Case cases[] = {
        {"no party units", {}, nullptr},
        {"one far unit", {10}, far},
        {"a tie keeps the earlier", {10, 11}, far},
        {"a tie keeps the earlier, other order", {11, 10}, twin},
        {"height does not count", {10, 12}, high},
        {"the dead, no enemy, no target, a stone and a gone key are passed over",
         {13, 14, 15, 17, 99, 10, 12},
         high},
        {"only the unfit", {13, 14, 15, 17}, nullptr},
        {"the unit itself is not its own enemy", {1}, nullptr},
    };
    for (const Case& c : cases) {
        world->SetPartyUnitKeys(c.party);
        EXPECT_EQ(world->FindNearestPartyUnit(u), c.expected) << c.what;
    }
    // A stranger outside the party list is never chosen, however near.
    world->SetPartyUnitKeys({10});
    // The stranger is only 0.5 away and fit in every way, but its key is not in the party's list.
    EXPECT_EQ(world->FindNearestPartyUnit(u), far);
    EXPECT_EQ(world->FindNearestPartyUnit(nullptr), nullptr);
    // Stones have no side, so the question makes no sense for them and gets null, as does a null
    // object.
    EXPECT_EQ(world->FindNearestPartyUnit(stone), nullptr);
    // Another side's bit is another question.
    u->SetSide(4);
    // Side 4 has the bit 16. The candidate's masks hold 8 with 1 and 8 with 2, so it has no
    // quarrel with the unit any more.
    EXPECT_EQ(world->FindNearestPartyUnit(u), nullptr);
}

TEST_F(ClientWorldTest, PauseRequestsGoToTheServerAsOneFlagByte) {
    CPlayerClient* half = world->GetPlayerClient();
    ASSERT_NE(half, nullptr);
    CMemoryStream& out = half->GetOutgoing();
    for (const auto& [pause, byte] : std::vector<std::pair<bool, std::uint8_t>>{{true, 1}, {false, 0}}) {
        // Earlier messages stay in the stream, so the new bytes are looked for from the size it
        // had before the call.
        const int before = out.GetSize();
        EXPECT_EQ(world->RequestPause(pause), 1);
        // One request is two bytes: the message code 0x10 and the flag, 1 to pause and 0 to go on.
        ASSERT_EQ(out.GetSize(), before + 2) << pause;
        EXPECT_EQ(out.GetBuffer()[before], 0x10);
        EXPECT_EQ(out.GetBuffer()[before + 1], byte);
    }
    // Without a local player there is no one to ask.
    CWorldClient bare;
    // The result is 1 with or without a player, so it does not tell whether a request was sent.
    EXPECT_EQ(bare.RequestPause(true), 1);
    EXPECT_EQ(bare.GetPlayerClient(), nullptr);
}

TEST_F(ClientWorldTest, QuestVariablesSwitchNamedObjects) {
    CMapObject* lamp = Add(mapobjectkind::kStone, 1, {1, 1, 0});
    CMapObject* dotted = Add(mapobjectkind::kStone, 2, {1, 1, 0});
    CMapObject* unnamed = Add(mapobjectkind::kStone, 3, {1, 1, 0});
    ASSERT_TRUE(lamp && dotted && unnamed);
    // Three local halves that record the light mode, each with a reference of its own because they
    // live on the stack. They are taken off the objects again at the end of the test.
    DeadHalf halves[3];
    CMapObject* objects[3] = {lamp, dotted, unnamed};
    for (int i = 0; i < 3; ++i) {
        halves[i].dead = false;
        halves[i].AddRef();
        objects[i]->SetMapHalf(&halves[i]);
    }
    lamp->SetScriptName("lamp");
    dotted->SetScriptName("x.lamp");
    world->GetHooks().getZoneName = [] { return std::string("gz01"); };
    // A quest key is made of "q.", the zone's name from the hook, and the object's script name.
    EXPECT_EQ(world->MakeQuestKey("lamp"), "q.gz01.lamp");
    // The modes carry over from case to case: an expected value is the last one that object was
    // given, and -1 stands until it is first matched.
    struct Case {
        const char* name;
        float value;
        int lamp, dotted;
    };
    // What follows the second dot is the object's name, so "q.gz01.x.lamp" names "x.lamp" and not
    // "lamp". The value 0 gives mode 0, 1 gives mode 1, and both 2 and 0.5 give mode 2, so a
    // fraction is not cut down to 0.
    const Case cases[] = {
        {"q.gz01.lamp", 1.0f, 1, -1},
        {"q.gz01.x.lamp", 2.0f, 1, 2}, // three dots: only the dotted name matches
        {"lamp", 0.0f, 0, 2},          // fewer than two dots: the whole name
        {"q.gz01.LAMP", 0.0f, 0, 2},   // names are compared exactly
        {"q.gz01.lamp", 0.5f, 2, 2},
    };
    for (const Case& c : cases) {
        world->OnQuestVariable(c.name, c.value);
        EXPECT_EQ(halves[0].mode, c.lamp) << c.name;
        EXPECT_EQ(halves[1].mode, c.dotted) << c.name;
        // An object without a script name is never switched, whatever the variable is called.
        EXPECT_EQ(halves[2].mode, -1) << c.name;
    }
    // The party's variables, looked up under the zone's quest keys.
    CNamedVariables variables;
    variables.Set("q.gz01.lamp", 1.0f);
    world->GetHooks().partyVariables = [&] { return &variables; };
    // This goes the other way: for each named object the key is built and looked up. The lamp
    // finds 1; the dotted one has no variable and falls to mode 0 from its earlier 2; the unnamed
    // one is left untouched at -1.
    world->ApplyQuestStates();
    EXPECT_EQ(halves[0].mode, 1);
    EXPECT_EQ(halves[1].mode, 0);
    EXPECT_EQ(halves[2].mode, -1);
    for (CMapObject* o : objects)
        o->SetMapHalf(nullptr);
}

// ---- tick ----

TEST_F(ClientWorldTest, TickCountersAfterAMapLoad) {
    std::vector<std::string> texts;
    world->GetHooks().serverText = [&](const std::string& t) { texts.push_back(t); };
    // The number of music releases expected after 89 and after 100 ticks for one combat state.
    // Combat state 2 releases on ticks 1 to 89 except the tenth, which makes 88, and tick 90 adds
    // one more. State 0 has just the one at tick 90.
    struct Case {
        int combat;
        int releasesAt89;
        int releasesAt100;
    };
    // With combat every tick below 90 releases it, except the tenth, which
    // restores the volumes instead; the 90th releases it in any case.
    for (const Case& c : {Case{0, 0, 1}, Case{2, 88, 89}}) {
        StartWorld();
        // StartWorld puts a new world in place, and hooks belong to the world, so the text hook
        // has to be set again.
        world->GetHooks().serverText = [&](const std::string& t) { texts.push_back(t); };
        world->SetCombatState(c.combat);
        // Anything said while the world was starting is forgotten, so that the check at the tenth
        // tick sees what the ticks themselves sent.
        texts.clear();
        for (int i = 1; i <= 100; ++i) {
            ASSERT_EQ(world->Segment(), 1);
            // The tenth tick is the one that restores the volumes. Looking one tick earlier pins
            // the moment down from both sides, together with the final count of 1.
            if (i == 9) {
                EXPECT_EQ(world->GetVolumeRestores(), 0);
            }
            if (i == 10) {
                // By the tenth tick exactly one text has gone out, the autosave request.
                EXPECT_EQ(texts, std::vector<std::string>{"autosave"});
            }
            if (i == 89) {
                EXPECT_EQ(world->GetMusicReleases(), c.releasesAt89) << c.combat;
            }
        }
        // From 89 to 100 only the ninetieth tick adds a release, so after it even a running fight
        // releases the music no more.
        EXPECT_EQ(world->GetMusicReleases(), c.releasesAt100) << c.combat;
        EXPECT_EQ(world->GetVolumeRestores(), 1);
        EXPECT_EQ(world->GetTickCount(), 100);
    }
}

TEST_F(ClientWorldTest, RelightCountdown) {
    // Both settings decide the countdown, so they are given fixed values here and the expected
    // ticks hold for these values only.
    GetSettings().enableBloodprintsRelight = 1;
    GetSettings().shadowLightingFreq = 10000;
    std::vector<int> relit;
    int last = world->GetRelightCountdown();
    for (int i = 1; i <= 400; ++i) {
        world->Segment();
        // The counter goes down by itself, so a value above the last one means that it was just
        // wound up again, which is when the relighting happens.
        if (world->GetRelightCountdown() > last)
            relit.push_back(i);
        last = world->GetRelightCountdown();
    }
    // The first tick relights at once, and after that the gap is 182 ticks each time: 1, 183, 365.
    EXPECT_EQ(relit, (std::vector<int>{1, 183, 365}));
    // Paused ticks do not count down.
    world->SetPaused(true);
    const int held = world->GetRelightCountdown();
    world->Segment();
    EXPECT_EQ(world->GetRelightCountdown(), held);
}

// A dynamic object that keeps ticking and notes the times it is moved to.
class InterpolatingObject : public CMapObject {
public:
    // The key is written straight into the object, because it is never registered with a manager.
    explicit InterpolatingObject(std::int32_t key) { key_ = key; }
    const char* GetClassName() const override { return "InterpolatingObject"; }
    int GetClassCode() const override { return 86; }
    bool IsDynamic() const override { return true; }
    int Segment() override { return 1; }
    // Notes the time it is asked for and answers with the position it already has, so being
    // interpolated does not move it and leaves the grid as it was.
    Vector3 PredictPosition(float time) override {
        times.push_back(time);
        return GetLocalPosition();
    }
    std::vector<float> times;
};

TEST_F(ClientWorldTest, ObjectsInterpolateInNetworkGamesWhileMoreThanOneScreenShows) {
    // The object is a local of this test, so it takes a reference for itself first; when the world
    // drops its own, the count ends at 1 and nothing tries to delete it.
    InterpolatingObject object(77);
    object.AddRef();
    world->AddObject(&object);
    world->SetInterpolationFactor(0.25f);
    struct Case {
        bool network;
        int screens; // -1: no interface
        bool interpolates;
    };
    // Both conditions are needed: a network game, and at least two screens. Without the hook for
    // the count of screens the answer is no, the same as for too few screens.
    const Case cases[] = {
        {true, 2, true},   {true, 3, true},   {true, 1, false},  {true, 0, false},
        {true, -1, false}, {false, 2, false}, {false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.network) + " " + std::to_string(c.screens));
        // The hooks refer to the loop's current case, so they are good only while the loop runs.
        // They are taken out right after it.
        world->GetHooks().isNetworkGame = [&] { return c.network; };
        world->GetHooks().screenCount = nullptr;
        if (c.screens >= 0)
            world->GetHooks().screenCount = [&] { return static_cast<std::size_t>(c.screens); };
        object.times.clear();
        ASSERT_EQ(world->Segment(), 1);
        EXPECT_EQ(world->InterpolatesObjects(), c.interpolates);
        if (c.interpolates) {
            // The time asked for is the number of the current tick plus the interpolation factor,
            // so tick 3 with 0.25 asks for 3.25. It is asked once a tick and no more.
            EXPECT_EQ(object.times, std::vector<float>{static_cast<float>(world->GetTickCount()) + 0.25f});
        } else {
            EXPECT_TRUE(object.times.empty());
        }
    }
    world->GetHooks().isNetworkGame = nullptr;
    world->GetHooks().screenCount = nullptr;
    // The world outlives this function's locals, so the object has to leave it before it goes out
    // of scope.
    world->RemoveObject(77);
    EXPECT_EQ(object.GetRefCount(), 1);
}

TEST_F(ClientWorldTest, DamagedMessageClosesTheLinkAndTheProgramGoesOn) {
    // The parse failure's text stands as the program writes it.
    EXPECT_STREQ(CWorldClient::kParseFailureText,
                 "CWorldClient::Segment().\nDisconnecting client due to packet parsing error.\n");
    CLocalLinkFactory server;
    world->ConnectLocal(server);
    // The factory keeps the server's ends of new links until they are taken. Exactly one must be
    // there, since the world connected once; it is the end the damaged bytes are sent from.
    std::vector<TRefHandle<CMessageLink>> ends;
    server.TakeNewLinks(ends);
    ASSERT_EQ(ends.size(), 1u);
    // The world is connected but has not had a tick from a server yet, so the damaged message is
    // the first thing it has to deal with.
    EXPECT_FALSE(world->HasServerTick());
    ExpectDamagedMessageClosesTheLink(*ends[0].Get(), 40, 0xA5);
}

// ---- party news for the interface ----

TEST_F(ClientWorldTest, PartyNewsReachTheInterfacesHooksAndNothingWithoutThem) {
    IPlayerClientWorld& links = world->GetPlayerWorld();
    // Without hooks nothing happens.
    links.OnObjectsReceived({}, 5, 1);
    links.OnHeroChanged(70, true);

    std::vector<std::string> heard;
    // The hooks write plain lines, so that the order of the calls is checked along with their
    // values.
    world->GetHooks().objectsReceived = [&](const std::vector<CBaseObject*>& objects, std::int32_t money,
                                            int flag) {
        heard.push_back("objects " + std::to_string(objects.size()) + " money " + std::to_string(money) +
                        " flag " + std::to_string(flag));
    };
    world->GetHooks().heroChanged = [&](std::int32_t key, bool added) {
        heard.push_back((added ? "added " : "removed ") + std::to_string(key));
    };
    // The pointers are null on purpose of the check: the world passes the list on and must not
    // look into the objects itself. A negative amount of money has to arrive with its sign.
    std::vector<CBaseObject*> two = {nullptr, nullptr};
    links.OnObjectsReceived(two, -25, 1);
    links.OnObjectsReceived({}, 0, 0);
    links.OnHeroChanged(70, true);
    links.OnHeroChanged(71, false);
    EXPECT_EQ(heard, (std::vector<std::string>{"objects 2 money -25 flag 1", "objects 0 money 0 flag 0",
                                               "added 70", "removed 71"}));
    // Both hooks write into a local list of this test, so they are taken out before it goes.
    world->GetHooks().objectsReceived = nullptr;
    world->GetHooks().heroChanged = nullptr;
}

// ---- the server's camera ----

TEST_F(ClientWorldTest, TheServersCameraCallsMoveTheProgramsCameraAndTheViewFocusFollowsIt) {
    // The camera belongs to the whole program and not to this world, so it is set up from the
    // start here and does not depend on what an earlier test left in it.
    CCamera& camera = GetCamera();
    camera.InitFromSettings(&GetSettings(), 1.0f, 2000.0f, 4.0f * kHalfPi / 7.0f);
    IPlayerClientWorld& links = world->GetPlayerWorld();
    const auto eye = [&] { return camera.GetLocalPosition(); };
    // The view direction is the camera's own z axis, turned by its orientation into the world.
    const auto forward = [&] {
        Vector3 axis;
        QuaternionAxisZ(axis, camera.GetLocalOrientation());
        return axis;
    };

    // A placement looks from the position at the target; held, the view's
    // focus is the eye, and the server hears of it.
    links.PlaceCamera({10, 20, 30}, {10, 40, 0}, true);
    EXPECT_NE(camera.GetFlags() & CCamera::kFlagHeld, 0);
    EXPECT_NEAR(eye().x, 10.0f, 1e-5f);
    EXPECT_NEAR(eye().y, 20.0f, 1e-5f);
    EXPECT_NEAR(eye().z, 30.0f, 1e-5f);
    // From the eye (10, 20, 30) to the target (10, 40, 0) the step is (0, 20, -30) with length
    // 36.06, so the direction must be (0, 0.555, -0.832).
    const float toTarget = std::sqrt(20.0f * 20.0f + 30.0f * 30.0f);
    EXPECT_NEAR(forward().x, 0.0f, 1e-5f);
    EXPECT_NEAR(forward().y, 20.0f / toTarget, 1e-5f);
    EXPECT_NEAR(forward().z, -30.0f / toTarget, 1e-5f);
    float x = -1, y = -1;
    // While the camera is held the focus is the ground position of the eye, (10, 20), and not the
    // target at (10, 40); the free placement below gives the target instead.
    links.GetViewFocus(x, y);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);
    // A free placement leaves the camera to orbit the target it was shown.
    links.PlaceCamera({10, 20, 30}, {10, 40, 0}, false);
    EXPECT_EQ(camera.GetFlags() & CCamera::kFlagHeld, 0);
    links.GetViewFocus(x, y);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, 40.0f);

    // The camera message: the look-at point keeps its height; the shortcut
    // brings its distance and pitch and stops the motion, not the yaw; the
    // yaw then turns the view about the point.
    camera.SetView(CameraShortcutState{12.0f, kIdentityQuaternion, 0.6f});
    // Shortcut 6 now holds distance 12, no yaw and pitch 0.6. The view is then changed in all
    // three, and set moving, so that recalling shows exactly which parts come back and which stay.
    ASSERT_TRUE(camera.StoreShortcut(6));
    Quaternion turned;
    QuaternionFromAxisAngle(turned, {0, 0, 1}, 1.0f);
    camera.SetView(CameraShortcutState{50.0f, turned, 1.2f});
    camera.SetYawSpeed(2.0f);
    camera.SetScroll(1.0f, 0.0f);
    // Kept because the focus call is given only x and y; the height of the point looked at must be
    // the one it had.
    const float height = camera.GetTarget().z;
    links.SetCameraFocus(40.0f, 25.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 40.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().y, 25.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().z, height);
    links.RecallCameraShortcut(6);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 12.0f);
    EXPECT_FLOAT_EQ(camera.GetPitch(), 0.6f);
    EXPECT_FLOAT_EQ(camera.GetYawSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(camera.GetScrollVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(camera.GetWantedScrollVelocity().x, 0.0f);
    // The yaw is still the turn by 1 radian set after the shortcut was stored. A turn about z is
    // held with half the angle, hence cos 0.5.
    EXPECT_NEAR(camera.GetYaw().w, std::cos(0.5f), 1e-5f);
    // The vector from the eye to the point looked at. Its length is the camera's distance, and its
    // direction in the plane shows the yaw.
    const auto away = [&] {
        Vector3 v;
        return VectorSubtract(v, camera.GetTarget(), eye());
    };
    links.SetCameraYaw(0.0f);
    const Vector3 before = away();
    links.SetCameraYaw(0.5f);
    EXPECT_NEAR(camera.GetYaw().w, std::cos(0.25f), 1e-5f);
    EXPECT_NEAR(camera.GetYaw().z, std::sin(0.25f), 1e-5f);
    const Vector3 after = away();
    // Turning must only swing the eye around the point: the distance stays 12, and the eye stays
    // 12 * sin 0.6 = 6.78 above it, as the pitch asks.
    EXPECT_NEAR(VectorLength(after), 12.0f, 1e-3f);
    EXPECT_NEAR(-after.z, 12.0f * std::sin(0.6f), 1e-3f);
    // The difference of the two angles is brought into the range from minus to plus half a turn,
    // so the result is 0.5 even if one of the angles has passed the jump of atan2.
    EXPECT_NEAR(std::remainder(std::atan2(after.y, after.x) - std::atan2(before.y, before.x), kTwoPi), 0.5f,
                1e-4f);
    links.GetViewFocus(x, y);
    EXPECT_FLOAT_EQ(x, 40.0f);
    EXPECT_FLOAT_EQ(y, 25.0f);

    // The fixed view sets the distance, the yaw and the pitch at once.
    links.SetCameraFixedView(23.0f, kIdentityQuaternion, kHalfPi / 3.0f);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 23.0f);
    EXPECT_FLOAT_EQ(camera.GetPitch(), kHalfPi / 3.0f);
    EXPECT_FLOAT_EQ(camera.GetYaw().w, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetYaw().z, 0.0f);
    // Shortcuts beyond the eight change nothing.
    links.RecallCameraShortcut(8);
    links.RecallCameraShortcut(-1);
    // There are eight shortcuts, 0 to 7. Both 8 and -1 must be refused without touching the view,
    // so the distance is still the 23 of the fixed view.
    EXPECT_FLOAT_EQ(camera.GetDistance(), 23.0f);
}

// ---- environment ----

TEST(BloodPrintColour, SunAndLightsInReach) {
    // The sun has the same strength in every direction of this test. It is handed over separately
    // as well as being in the list of lights, and must not be counted a second time from there.
    CLight sun(kLightTypeDirectional);
    sun.SetDirectional({0.5f, 0.5f, 0.5f}, {0, 0, -1});
    CLight near(kLightTypePoint);
    near.SetPoint({1.0f, 1.0f, 1.0f}, {10, 0, 0});
    near.SetRange(4.0f);
    // This light hangs 3 above the ground with a range of 4. From the point (0, 16) it is 4 away
    // in the plane but 5 in space, so it is out of reach.
    CLight edge(kLightTypePoint);
    edge.SetPoint({1.0f, 1.0f, 1.0f}, {0, 20, 3});
    edge.SetRange(4.0f);
    // Switched off by its flag, although its range of 100 covers every point tested. If the flag
    // were ignored, each result would be brighter.
    CLight off(kLightTypePoint);
    off.SetPoint({1.0f, 1.0f, 1.0f}, {0, 0, 0});
    off.SetRange(100.0f);
    off.SetFlags(off.GetFlags() | CLight::kFlagOff);
    // The null entry has to be skipped like the light that is off.
    const std::vector<CLight*> lights{&sun, &near, &edge, &off, nullptr};
    struct Case {
        float x, y, ground;
        std::uint32_t expected;
    };
    // Colours are opaque greys with the same value in three bytes. Two units from the point light
    // its share is 1 - 4/16 = 0.75, and 0.75 * 255 = 191: the sun's 0.5 is not added on top, or
    // the result would be white.
    const Case cases[] = {
        // Only the sun: 0.3 + 0.6 + 0.1 of 0.5 is 0.5, 127.5 rounds to even.
        {0, 0, 0, 0xFF000000u + 128u * 0x10101u},
        // At the point light: full brightness.
        {10, 0, 0, 0xFFFFFFFFu},
        // Two units away on the ground: 1 - 4/16.
        {12, 0, 0, 0xFF000000u + 191u * 0x10101u},
        // Exactly at the planar range but below the light: it adds nothing.
        {0, 16, 0, 0xFF000000u + 128u * 0x10101u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BloodPrintColour(sun.GetLuminanceAt({0, 0, 0}), lights, &sun, c.x, c.y, c.ground),
                  c.expected)
            << c.x << "," << c.y;
    // Without a sun and lights the prints go black; above 1 they stay white.
    EXPECT_EQ(BloodPrintColour(0.0f, {}, nullptr, 0, 0, 0), 0xFF000000u);
    // The brightness is cut off at 1, so 3.0 gives white and does not run over into the
    // neighbouring bytes.
    EXPECT_EQ(BloodPrintColour(3.0f, {}, nullptr, 0, 0, 0), 0xFFFFFFFFu);
}

TEST_F(ClientWorldTest, WeatherMessageStartsTheWeatherAndTheVoiceMaskFollows) {
    ASSERT_NE(world->GetPrints(), nullptr);
    ASSERT_NE(world->GetFog(), nullptr);
    ASSERT_NE(world->GetGroundProjection(), nullptr);
    world->SetTime(12.0f);
    // The mask 0x3800 picks the three bits for precipitation, 0x800, 0x1000 and 0x2000, so the
    // hour and the sky do not matter here.
    EXPECT_EQ(world->GetVoiceConditions(nullptr) & 0x3800, 0x2000);
    world->GetPlayerWorld().StartWeather(2, 20);
    EXPECT_EQ(world->GetWeather().GetTarget(), CWeather::kSnow);
    // The voice mask follows the weather that was asked for at once, without any tick run in
    // between.
    EXPECT_EQ(world->GetVoiceConditions(nullptr) & 0x3800, 0x1000);
    world->GetPlayerWorld().StartWeather(0, 0);
    EXPECT_EQ(world->GetWeather().GetTarget(), CWeather::kClear);
    EXPECT_EQ(world->GetVoiceConditions(nullptr) & 0x3800, 0x2000);
}

TEST_F(ClientWorldTest, TheServersWindMovesTheWaterTheWeatherAndTheParticles) {
    // The strength as the server sends it beside the one cut to the range from 0 to 1: 1.5 becomes
    // 1 and -1 becomes 0.
    struct Case {
        Vector3 direction;
        float strength;
        float clamped;
    } cases[] = {
        {{0.0f, 1.0f, 0.0f}, 0.5f, 0.5f},
        {{1.0f, 0.0f, 0.0f}, 1.5f, 1.0f},
        {{0.6f, 0.8f, 0.0f}, -1.0f, 0.0f},
    };
    CTerrain* terrain = world->GetTerrain();
    CClientEffects* effects = world->GetEffects();
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(effects, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        world->GetPlayerWorld().SetWind(c.direction, c.strength);
        // The world's sun getters give back the direction and strength of this very call, uncut.
        // The waves and the weather's wind use the cut strength, while the effects keep the raw
        // one, so -1 reaches them as it is.
        EXPECT_EQ(world->GetSunDirection().y, c.direction.y);
        EXPECT_EQ(world->GetSunIntensity(), c.strength);
        EXPECT_EQ(terrain->GetWaveStrength(), c.clamped);
        EXPECT_FLOAT_EQ(world->GetWeather().GetWind().x, c.direction.x * c.clamped);
        EXPECT_FLOAT_EQ(world->GetWeather().GetWind().y, c.direction.y * c.clamped);
        EXPECT_EQ(effects->GetWindDirection().x, c.direction.x);
        EXPECT_EQ(effects->GetWindStrength(), c.strength);
    }
}

TEST_F(ClientWorldTest, ThePrintsReadTheDatabaseGivenBeforeOrAfterInit) {
    CPrintsDatabase database;
    ASSERT_NE(world->GetPrints(), nullptr);
    EXPECT_EQ(world->GetPrints()->GetDatabase(), nullptr);
    world->SetPrintsDatabase(&database);
    EXPECT_EQ(world->GetPrints()->GetDatabase(), &database);
    // The world keeps only a pointer to the database, so null takes it away again, from the prints
    // as well.
    world->SetPrintsDatabase(nullptr);
    EXPECT_EQ(world->GetPrints()->GetDatabase(), nullptr);
    // Given before the world starts, its prints have it from the start.
    world.reset();
    // The world is made by hand here and not through StartWorld, because the database has to be
    // given between the constructor and Init.
    world = std::make_unique<CWorldClient>();
    world->SetPrintsDatabase(&database);
    ASSERT_EQ(world->Init(), 1);
    ASSERT_NE(world->GetPrints(), nullptr);
    EXPECT_EQ(world->GetPrints()->GetDatabase(), &database);
    // The world must go before the database it points to, which is a local of this test.
    world.reset();
}

TEST_F(ClientWorldTest, HeroesRevealTheWorldsFootprints) {
    CTerrainPrints* prints = world->GetPrints();
    ASSERT_NE(prints, nullptr);
    // No display here: the prints are laid without their texture.
    ITextureCatalog* catalog = GetTextureCatalog();
    // With no catalog set, making a footprint cannot ask for its texture. The old catalog is put
    // back right after, since it belongs to the whole program.
    SetTextureCatalog(nullptr);
    for (float x : {0.0f, 10.0f})
        prints->FootPrints().emplace_back(x, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 10, 10, 0u, 2.0f, false, -1,
                                          std::uint8_t{255});
    SetTextureCatalog(catalog);
    EXPECT_EQ(world->RevealFootprints({1.0f, 0.0f, 7.0f}, 1.0f), 1);
    // The hero stands 1 away from the first print in the plane, and 7 above it; the height is not
    // counted, or a radius of 1 would not show it.
    EXPECT_TRUE(prints->FootPrints().front().IsVisible());
    EXPECT_FALSE(prints->FootPrints().back().IsVisible());
    EXPECT_EQ(world->RevealFootprints({1.0f, 0.0f, 7.0f}, 5.0f), 1);
    // The second print is 9 away and appears with a radius of 5, so the reach is longer than the
    // number given.
    EXPECT_TRUE(prints->FootPrints().back().IsVisible());
    prints->Clear();
    // Without prints (before Init, after Done) nothing is revealed.
    CWorldClient bare;
    EXPECT_EQ(bare.RevealFootprints({0.0f, 0.0f, 0.0f}, 100.0f), 0);
}

// ---- the units' world ----

// A client half that counts the fade-ins it is asked for.
class FadingHalf : public CUnitClientSpecific {
public:
    // Counts the call and does nothing else, so no fade has to run for the checks.
    void StartFadeIn() override { ++fades; }
    int fades = 0;
};

TEST_F(ClientWorldTest, UnitsOfTheWorldsManagerFindItsItemsPlayerAndHeights) {
    RegisterUnitClasses();
    // The unit is only registered with the world's manager, not added to the world. That alone
    // must be enough for it to find its world.
    auto* unit = dynamic_cast<CUnit*>(Make(50, 1000000003, {20.0f, 30.0f, 0.0f}));
    ASSERT_NE(unit, nullptr);
    IUnitWorld* found = FindUnitWorld(*unit);
    ASSERT_EQ(found, &world->GetUnitWorld());
    EXPECT_FALSE(found->IsServerWorld());
    EXPECT_FALSE(found->HasAIMap());
    EXPECT_EQ(found->GetLocalPlayer(), static_cast<IUnitPlayer*>(world->GetLocalPlayer()));
    // Number 0 stands for no player, so it finds none even though there is a local player.
    EXPECT_EQ(found->FindPlayerByNumber(0), nullptr);
    // Without a terrain the ground is at 0, over bridges too.
    EXPECT_EQ(found->GetGroundHeight(20.0f, 30.0f), world->GetGroundHeightOverBridges(20.0f, 30.0f));
    // The scene services are the world's graphics managers.
    ISceneWorld* scenes = found->GetSceneWorld();
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->GetMaterialManager(), world->GetGraphics().GetMaterialManager());
    EXPECT_FALSE(scenes->ShowsMappingWarnings());
    // The scene services ask the world's flags each time and do not keep a copy, so a change after
    // the start is seen at once.
    world->SetDisplayFlags(world->GetDisplayFlags() | CWorldClient::kFlagMappingWarnings);
    EXPECT_TRUE(scenes->ShowsMappingWarnings());

    // Items by key from the client's item manager, the same link each time.
    CBaseObject* item = world->GetItemManager()->RegisterInstant(kItemKindWeapon, 4711);
    ASSERT_NE(item, nullptr);
    // The test holds the item while the world makes its link to it, and gives the reference back
    // after the last lookup.
    item->AddRef();
    IUnitItem* link = found->FindItem(4711);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetId(), 4711);
    // The link is made once for each item and kept, so code may compare links to tell whether two
    // slots hold the same item.
    EXPECT_EQ(found->FindItem(4711), link);
    EXPECT_EQ(found->FindItem(4712), nullptr);
    item->Release();

    // A unit of no manager of this world does not find it.
    CUnit stranger;
    // This unit was made without a manager, so nothing ties it to the world.
    EXPECT_NE(FindUnitWorld(stranger), &world->GetUnitWorld());
}

TEST_F(ClientWorldTest, HeroesRevealFootprintsWithinTheirSightAtTheWorldsNightLevel) {
    RegisterUnitClasses();
    // Sight 40 with a night sight of 25 %; prints of radius 2 at distances
    // 15, 45 and 75 from the hero: by day the hero reaches 80, at 22:00
    // (night level 0.5) 50, before 8:00 (level 1) 20.
    struct Case {
        float hour;
        float night;
        std::vector<bool> shown;
    };
    // The sight falls from 40 to 25 % of it, 10, as the night level goes from 0 to 1, and is
    // halfway, 25, at level 0.5. The reach is twice the sight: 80, 50 and 20, which separates the
    // prints at 15, 45 and 75.
    const Case cases[] = {
        {12.0f, 0.0f, {true, true, true}},
        {22.0f, 0.5f, {true, true, false}},
        {6.0f, 1.0f, {true, false, false}},
    };
    CTerrainPrints* prints = world->GetPrints();
    ASSERT_NE(prints, nullptr);
    // Both units stand on the same spot with the same sight, and only their ids differ, so a
    // difference in what they reveal comes from the id alone.
    auto* hero = dynamic_cast<CUnit*>(Make(50, 1000000009, {100.0f, 100.0f, 0.0f}));
    auto* villager = dynamic_cast<CUnit*>(Make(50, 77, {100.0f, 100.0f, 0.0f}));
    ASSERT_TRUE(hero && villager);
    for (CUnit* u : {hero, villager}) {
        u->GetPackedStats().perceptionA[0] = 40;
        u->GetPackedStats().perceptionA[1] = 25;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        world->SetTime(c.hour);
        EXPECT_FLOAT_EQ(world->GetUnitWorld().GetWorldNightLevel(), c.night);
        ITextureCatalog* catalog = GetTextureCatalog();
        SetTextureCatalog(nullptr);
        // Prints stay visible once they have been revealed, so each case lays fresh hidden ones.
        prints->Clear();
        for (float d : {15.0f, 45.0f, 75.0f})
            prints->FootPrints().emplace_back(100.0f + d, 100.0f, 1.0f, 0.5f, 0.0f, 1.0f, 10, 10, 0u, 2.0f,
                                              false, -1, std::uint8_t{255});
        SetTextureCatalog(catalog);
        // A unit whose id is not made from a name reveals nothing.
        villager->UpdateFrame(1.0f);
        for (const CFootPrint& p : prints->FootPrints())
            EXPECT_FALSE(p.IsVisible());
        // The hero's own frame update does the revealing. It runs after the villager's, so
        // whatever is visible now was shown by the hero.
        hero->UpdateFrame(1.0f);
        std::vector<bool> shown;
        for (const CFootPrint& p : prints->FootPrints())
            shown.push_back(p.IsVisible());
        EXPECT_EQ(shown, c.shown);
    }
    prints->Clear();
}

TEST_F(ClientWorldTest, UnitsComingIntoViewOnTheBattleScreenFadeIn) {
    RegisterUnitClasses();
    // Owner: -1 none, else the local player with that number.
    struct Case {
        const char* what;
        int screen;
        int owner;
        int ticks;
        bool fades;
    };
    // A unit fades in only on screen 1, only after the first tick, and only if it is not the local
    // player's own. A unit owned by number 0 counts as nobody's and fades, although here that is
    // the local player's number.
    const Case cases[] = {
        {"a stranger on the battle screen", 1, -1, 1, true},
        {"a unit of player number 0", 1, 0, 5, true},
        {"the player's own unit", 1, 2, 5, false},
        {"during the map load's tick", 1, -1, 0, false},
        {"on another screen", 0, -1, 5, false},
        {"on the settlement screen", 3, -1, 5, false},
    };
    std::int32_t key = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so that the count of ticks starts at zero and the case with
        // no ticks really is the moment of the map load.
        StartWorld();
        for (int i = 0; i < c.ticks; ++i)
            ASSERT_EQ(world->Segment(), 1);
        CPlayer* local = world->GetLocalPlayer();
        ASSERT_NE(local, nullptr);
        local->screen = c.screen;
        auto* unit = dynamic_cast<CUnit*>(world->GetMapObjectManager()->RegisterInstant(50, ++key));
        ASSERT_NE(unit, nullptr);
        unit->AddRef();
        // The half lives in the loop's body. It gets a reference of its own, and it is taken off
        // the unit before the round ends.
        FadingHalf half;
        half.AddRef();
        unit->SetUnitHalf(&half);
        // The local player itself is given the number of the case and becomes the owner, so owner
        // and local player are the same one whenever there is an owner.
        if (c.owner >= 0) {
            local->SetNumber(c.owner);
            unit->SetPlayer(local);
        }
        world->AddObject(unit);
        EXPECT_EQ(half.fades, c.fades ? 1 : 0);
        // A duplicate is refused before it could fade.
        world->AddObject(unit);
        EXPECT_EQ(half.fades, c.fades ? 1 : 0);
        // The unit leaves the world first and then loses its owner and its half, so the world does
        // not see a unit that is only partly there.
        world->RemoveObject(unit->GetKey());
        unit->SetPlayer(nullptr);
        unit->SetUnitHalf(nullptr);
        unit->Release();
    }
}

// ---- party units ----

// A client world with a units database of a haired and a bald prototype and
// the item tests' items database; hero records of items made in the
// world's item manager.
class PartyUnitsTest : public ClientWorldTest {
protected:
    void SetUp() override {
        ClientWorldTest::SetUp();
        using namespace unitsdbwriter;
        // Field 4 of a prototype is the number of its hair: 2 for the haired one, and -1 for none.
        const auto image = UnitsDatabaseImage({
            {kStatsTable, {Stats("human", 50, "unhuma")}},
            {kPrototypeTable,
             {Prototype("Hero", "human", 100.0f, 0.0f).Int(4, 2),
              Prototype("Bald", "human", 80.0f, 0.0f).Int(4, -1)}},
        });
        std::string error;
        ASSERT_TRUE(units.LoadBytes(image.data(), image.size(), &error)) << error;
        const auto items = gamedatatest::SampleItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
        RegisterUnitClasses();
        // The base has already started a world without these data. It is started again now that
        // both databases are loaded and the unit classes are registered, so the world has its
        // prototypes from the beginning.
        StartWorld(&prototypes);
    }
    void TearDown() override {
        // The records hold references to items of the world's item manager, so they have to go
        // while that manager still exists.
        records.clear();
        ClientWorldTest::TearDown();
    }
    // An item of the world's item manager, prototype at `position`, sound.
    CBaseObject* Item(int kind, int position, std::int32_t key) {
        auto* item = dynamic_cast<CItem*>(world->GetItemManager()->RegisterInstant(kind, key));
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        // An item's id has the prototype's position in the upper 16 bits and the material in the
        // lower ones, here material 0. Position 3 gives 0x30000.
        item->itemId = static_cast<std::uint32_t>(position) << 16;
        item->condition = 10.0f;
        item->AddRef(); // the record's
        return item;
    }
    // The records are kept in a list, not a vector, so the references handed out stay good while
    // more records are added. The unit type and the equipped type differ, so that mixing them up
    // shows.
    CHeroRecord& Record(const std::string& name, std::int32_t key, const std::string& figure = "sample") {
        CHeroRecord& r = records.emplace_back();
        r.name = name;
        r.unitId = key;
        r.figureText = figure;
        r.unitType = "Hero";
        r.equippedUnitType = "Bald";
        return r;
    }
    // Null both when the world has nothing under the key and when it has something that is no
    // unit.
    CUnit* UnitOf(std::int32_t key) { return dynamic_cast<CUnit*>(world->FindObject(key)); }
    // An empty slot becomes -1, so a missing item shows up in a comparison and does not end the
    // test with a null pointer.
    static std::int32_t KeyOf(IUnitItem* item) { return item ? item->GetId() : -1; }

    CUnitsDatabase units;
    CUnitPrototypeSource prototypes{units};
    std::list<CHeroRecord> records;
};

TEST_F(PartyUnitsTest, BodyPartsCarryThePrototypesHair) {
    std::vector<std::string> haired = {"hd",  "bd",  "hp",  "hr.02", "lh1", "lh2", "lh3", "rh1",
                                       "rh2", "rh3", "ll1", "ll2",   "ll3", "rl1", "rl2", "rl3"};
    std::vector<std::string> hairless = haired;
    // The fourth name is the hair, "hr.02", made from hair number 2 with two digits. Everything
    // else is the same for a bald unit.
    hairless.erase(hairless.begin() + 3);
    // A prototype that is not known, or spelled with another case, simply has no hair; the other
    // parts come all the same.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Hero", haired},
        {"Bald", hairless},
        {"Nobody", hairless},
        {"hero", hairless}, // names are compared letter case included
    };
    for (const auto& [prototype, parts] : cases)
        EXPECT_EQ(world->PartyUnitParts(prototype), parts) << prototype;
}

TEST_F(PartyUnitsTest, RecordsBecomeEquippedUnitsOfTheWorld) {
    // The two rounds use the same keys for units and items, so the second works only if the first
    // has given everything back.
    for (bool equipAll : {false, true}) {
        SCOPED_TRACE(equipAll);
        records.clear();
        CHeroRecord& first = Record("Arden", 1000000021);
        first.build[0] = 0.3f;
        first.build[1] = 0.6f;
        first.build[2] = 0.9f;
        // The weapons fill the slots in the order of the record, so the keys 301 and 302 are
        // looked for in slots 0 and 1.
        first.weapons = {Item(kItemKindWeapon, 0, 301), Item(kItemKindWeapon, 3, 302)};
        first.armour = {Item(kItemKindArmor, 0, 303),
                        Item(kItemKindArmor, 1, 304)}; // helmet (slot 0), boots (5)
        first.quickItems = {Item(kItemKindQuick, 0, 305)};
        first.appearance1 = "skin05";
        CHeroRecord& second = Record("Bryn", 1000000022);
        const std::vector<CHeroRecord*> list = {&first, &second};
        // The result is the number of units made, which is also what RemovePartyUnits gives for
        // the number taken away.
        ASSERT_EQ(world->CreatePartyUnits(list, equipAll), 2);

        CUnit* unit = UnitOf(1000000021);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetType(), 50);
        EXPECT_STREQ(unit->GetName(), "Arden");
        EXPECT_NE(unit->GetFlags() & CWorldClient::kFlagPartyUnit, 0);
        // The record's unit type becomes the prototype, and its equipped type becomes the template
        // prototype; both are kept as positions in the units database.
        EXPECT_EQ(unit->GetPrototypeIndex(), units.FindPrototypeIndex("Hero"));
        EXPECT_EQ(unit->GetTemplatePrototype(), units.FindPrototypeIndex("Bald"));
        EXPECT_EQ(unit->GetModelName(), "sample");
        const float* morph = unit->GetMorphCoefficients();
        // The build of the record is both the present shape and the base shape, so the unit starts
        // without any difference between the two.
        EXPECT_EQ(std::vector<float>(morph, morph + 3), (std::vector<float>{0.3f, 0.6f, 0.9f}));
        const float* base = unit->GetBaseMorph();
        EXPECT_EQ(std::vector<float>(base, base + 3), (std::vector<float>{0.3f, 0.6f, 0.9f}));
        EXPECT_EQ(KeyOf(unit->GetSlot(0)), 301);
        EXPECT_EQ(KeyOf(unit->GetSlot(1)), 302);
        EXPECT_EQ(KeyOf(unit->GetSlot(CUnit::kFirstQuickSlot)), 305);
        EXPECT_EQ(KeyOf(unit->GetArmor(0)), equipAll ? 303 : -1) << "the helmet only with equip-all";
        // The boots are put on in both rounds, while the helmet needs equip-all; only then does
        // slot 0 hold key 303.
        EXPECT_EQ(KeyOf(unit->GetArmor(5)), 304);
        ASSERT_NE(UnitOf(1000000022), nullptr);
        EXPECT_EQ(world->GetHeroes().size(), 2u);
        // The record's skin is the second set; the primary one waits for the
        // composed skin.
        for (const auto& [key, secondary] :
             std::vector<std::pair<std::int32_t, std::string>>{{1000000021, "skin05"}, {1000000022, "none"}}) {
            auto* look = dynamic_cast<CObject3DClientSpecific*>(UnitOf(key)->CObject3D::GetHalf());
            ASSERT_NE(look, nullptr);
            EXPECT_EQ(look->GetPrimaryName(), "none") << key;
            EXPECT_EQ(look->GetSecondaryName(), secondary) << key;
        }

        EXPECT_EQ(world->RemovePartyUnits(list), 2);
        EXPECT_EQ(UnitOf(1000000021), nullptr);
        EXPECT_EQ(UnitOf(1000000022), nullptr);
        EXPECT_TRUE(world->GetHeroes().empty());
        EXPECT_TRUE(world->GetObjects().empty());
    }
}

TEST_F(PartyUnitsTest, TheFirstRecordThatCannotBeBuiltStopsTheRest) {
    // One bad second record, between two good ones. What makes it bad is either its key, already
    // taken in the world, or its figure name.
    struct Case {
        const char* what;
        std::int32_t secondKey;
        const char* secondFigure;
        bool takeSecondKey;
    };
    const Case cases[] = {
        {"a key the world holds already", 1000000032, "sample", true},
        {"a figure name with a folder", 1000000033, "..\\units\\sample", false},
        {"a figure name with a drive", 1000000034, "c:sample", false},
        {"a figure the packs do not have", 1000000035, "unknown", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records.clear();
        if (c.takeSecondKey) {
            CMapObject* other = Add(mapobjectkind::kStone, c.secondKey, {5.0f, 5.0f, 0.0f});
            ASSERT_NE(other, nullptr);
        }
        CHeroRecord& first = Record("One", 1000000031);
        CHeroRecord& second = Record("Two", c.secondKey, c.secondFigure);
        CHeroRecord& third = Record("Three", 1000000039);
        const std::vector<CHeroRecord*> list = {&first, &second, &third};
        // The result 1 counts the unit made before the failure. It stays in the world, and the
        // third record is not tried although nothing is wrong with it.
        EXPECT_EQ(world->CreatePartyUnits(list, true), 1);
        EXPECT_NE(UnitOf(1000000031), nullptr);
        EXPECT_EQ(UnitOf(1000000039), nullptr);
        if (c.takeSecondKey) {
            ASSERT_NE(world->FindObject(c.secondKey), nullptr);
            // The stone under the key is still there and is no unit, so it was neither replaced
            // nor removed.
            EXPECT_EQ(UnitOf(c.secondKey), nullptr) << "the world's object stays";
        } else {
            // A record that fails leaves nothing behind under its key, not even an unfinished
            // unit.
            EXPECT_EQ(world->FindObject(c.secondKey), nullptr);
        }
        world->RemovePartyUnits({&first});
        // Removes the stone of the first case. In the others nothing has this key, and the call
        // does nothing.
        world->RemoveObject(c.secondKey);
        EXPECT_TRUE(world->GetObjects().empty());
    }
}

// ---- unit copies ----

// A client world whose figure packs hold a human with hair variants and a
// golem with its five weapon parts, and whose units database holds a haired
// and a bald human and an archer and an axe golem.
class UnitCopiesTest : public ClientWorldTest {
protected:
    // The packs are written to the test's folder before the world is started, because the world
    // finds its figures there when it starts.
    void BeforeWorld() override {
        using figurewriter::FootprintModelSet;
        using figurewriter::FootprintPart;
        // All the parts are the same small box. The tests care for the names of the parts and for
        // a figure that has some size, not for its shape.
        const auto box = [](const char* name) {
            return FootprintPart{name, {-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 0.6f}, {}};
        };
        reswriter::ResPackWriter figures;
        figurewriter::AddModelSet(
            figures, FootprintModelSet("unhuma", {box("bd"), box("hd"), box("hr"), box("hr.02"), box("bd.armor03"),
                                                  box("hd.armor02"), box("rh3.sword01")}));
        figurewriter::AddModelSet(
            figures, FootprintModelSet("unmogo", {box("body"), box("rh3.axeth00"), box("rh3.sword00"),
                                                  box("rh3.pike00"), box("sling")}));
        sampleanim::AddSampleUnitAnimations(figures);
        figures.WriteFile((dir.path() / "figures.res").string());
    }
    void SetUp() override {
        ClientWorldTest::SetUp();
        using namespace unitsdbwriter;
        // Field 18 names the golem's weapon: 5 for the archer and 1 for the axe golem. Field 4 is
        // the hair number, as for the party units.
        const auto image = UnitsDatabaseImage({
            {kStatsTable, {Stats("human", 50, "unhuma")}},
            {kPrototypeTable,
             {Prototype("Hero", "human", 100.0f, 0.0f).Int(4, 2),
              Prototype("Bald", "human", 80.0f, 0.0f).Int(4, -1),
              Prototype("Archer golem", "human", 90.0f, 0.0f).Int(18, 5),
              Prototype("Axe golem", "human", 90.0f, 0.0f).Int(18, 1)}},
        });
        std::string error;
        ASSERT_TRUE(units.LoadBytes(image.data(), image.size(), &error)) << error;
        RegisterUnitClasses();
        StartWorld(&prototypes);
    }
    // A copy made from a create record as a unit of the server writes it,
    // with the model, parts and texture sets given.
    CMapObject* Copy(std::int32_t key, std::int32_t kind, const char* model, const char* prototype,
                     const std::vector<std::string>& parts, const char* primary, const char* secondary) {
        // A unit is made, writes its create message into this stream and is let go again. The copy
        // is then read from the same stream, so it goes the way a unit from a server would.
        CMemoryStream record;
        {
            // The original gets a key 100 higher than the copy's, so that the two can never stand
            // in each other's way in the manager.
            auto* original =
                dynamic_cast<CUnit*>(world->GetMapObjectManager()->RegisterInstant(kind, key + 100));
            EXPECT_NE(original, nullptr);
            if (!original)
                return nullptr;
            original->AddRef();
            original->SetModelName(model);
            original->SetPrototypeIndex(units.FindPrototypeIndex(prototype));
            original->SetTemplatePrototype(units.FindPrototypeIndex("Bald"));
            original->SetName("Arden");
            original->ResetStateBaseline();
            original->WriteCreateMessage(record);
            original->Release();
        }
        // The stream is read from its start. Reading the header leaves it just behind that, where
        // CreateObject reads on, so nothing may move the stream in between.
        record.Seek(0);
        MapObjectCreateHeader header;
        EXPECT_TRUE(CMapObject::ReadCreateHeader(record, header));
        // The written header is kept except for the key, the parts and the two texture sets, which
        // the caller decides.
        header.key = key;
        header.partNames = parts;
        header.primaryTextureSet = primary;
        header.secondaryTextureSet = secondary;
        CBaseObject* made = world->GetObjectWorld().CreateObject(ResolveObjectCreate(header), record);
        EXPECT_NE(made, nullptr);
        if (!made)
            return nullptr;
        world->GetObjectWorld().AddObject(*made);
        // The world took its own reference in AddObject, so the one from making the copy is given
        // back. The pointer returned belongs to the world and is good while the copy stays there.
        made->Release();
        return world->FindObject(key);
    }
    // The names come in the order the object has its parts, which the comparisons depend on unless
    // they sort first.
    static std::vector<std::string> PartNames(const CMapObject& object) {
        std::vector<std::string> names;
        for (const CFigure* part : object.GetParts())
            names.push_back(part->GetName());
        return names;
    }

    CUnitsDatabase units;
    CUnitPrototypeSource prototypes{units};
};

TEST_F(UnitCopiesTest, AUnitCopyIsBuiltWithItsPrototypesHairWeaponsAndKeyedSkins) {
    using Names = std::vector<std::string>;
    // All five weapon parts of the golem are sent, and the prototype decides which one stays:
    // field 18 = 5 leaves the sling and 1 leaves "rh3.pike00". The body stays in both.
    const Names golem = {"body", "rh3.axeth00", "rh3.sword00", "rh3.pike00", "sling"};
    struct Case {
        const char* what;
        std::int32_t kind;
        const char* model;
        const char* prototype;
        Names sent;
        Names parts;
        const char* primary;
        const char* secondary;
    };
    // For kind 50 the sent "hr" becomes "hr.02" with hair number 2 and is dropped with -1. The
    // texture sets are named after the key, so key 701 gives "mo701p" and "mo701s" whatever sets
    // were sent.
    const Case cases[] = {
        {"a human with hair",
         50,
         "unhuma",
         "Hero",
         {"bd", "hd", "hr"},
         {"bd", "hd", "hr.02"},
         "mo701p",
         "mo701s"},
        {"a bald human", 50, "unhuma", "Bald", {"bd", "hd", "hr"}, {"bd", "hd"}, "mo702p", "mo702s"},
        {"an archer golem", 50, "unmogo", "Archer golem", golem, {"body", "sling"}, "mo703p", "mo703s"},
        {"an axe golem", 50, "unmogo", "Axe golem", golem, {"body", "rh3.pike00"}, "mo704p", "mo704s"},
        // Another kind keeps its hair part and the sets it was sent ("none"
        // for no secondary set).
        {"a villager", 51, "unhuma", "Hero", {"bd", "hd", "hr"}, {"bd", "hd", "hr"}, "skin05", ""},
    };
    std::int32_t key = 701;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same two sets are sent each time. Only the last case, of another kind, may show
        // "skin05" in the end.
        CMapObject* copy = Copy(key++, c.kind, c.model, c.prototype, c.sent, "skin05", "none");
        ASSERT_NE(copy, nullptr);
        auto* unit = dynamic_cast<CUnit*>(copy);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(PartNames(*copy), c.parts);
        EXPECT_NE(copy->GetFlags() & kObjectFigureComplete, 0);
        EXPECT_EQ(copy->GetFlags() & kObjectStaticFigure, 0) << "a unit's figure is never lit once for all";
        for (CFigure* part : copy->GetParts())
            EXPECT_EQ(part->GetFlags() & kFigureStatic, 0) << part->GetName();
        auto* half = dynamic_cast<CObject3DClientSpecific*>(copy->GetHalf());
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetPrimaryName(), c.primary);
        EXPECT_EQ(half->GetSecondaryName(), c.secondary);
        // The record's prototype, display name and equipped prototype.
        EXPECT_EQ(unit->GetPrototypeIndex(), units.FindPrototypeIndex(c.prototype));
        EXPECT_STREQ(unit->GetName(), "Arden");
        EXPECT_EQ(unit->GetTemplatePrototype(), units.FindPrototypeIndex("Bald"));
        // Its figure has a box to be drawn and picked by.
        EXPECT_GT(copy->GetBoundsRadius(), 0.0f);
    }
}

TEST_F(UnitCopiesTest, AUnitCopyKeepsItsPrototypesUnitStatsBesideWhatTheStreamBrings) {
    // The prototypes' unit stats come from the program's units database.
    using namespace unitsdbwriter;
    // In the program's database the bald prototype has 40 hit points, while it has 80 in the
    // world's own one, so the result shows which of the two was read.
    const auto image = UnitsDatabaseImage({
        {kStatsTable, {Stats("human", 50, "unhuma")}},
        {kPrototypeTable,
         {Prototype("Hero", "human", 100.0f, 0.0f).Int(4, 2), Prototype("Bald", "human", 40.0f, 0.0f).Int(4, -1)}},
    });
    std::string error;
    ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    // What a unit made from each prototype name holds.
    const auto statsOf = [this](const char* prototype) {
        auto* model = dynamic_cast<CUnit*>(world->GetMapObjectManager()->RegisterInstant(50, 799));
        EXPECT_NE(model, nullptr);
        model->AddRef();
        model->SetParametersFromPrototype(prototype);
        // The stats are copied before the model is let go. The key 799 is then free again, so the
        // second prototype can use it.
        const CUnitStats stats = model->GetUnitStats();
        model->Release();
        return stats;
    };
    const CUnitStats hero = statsOf("Hero"), bald = statsOf("Bald");
    // If both prototypes had the same numbers, the comparison below could not tell them apart, so
    // their difference is made certain first.
    ASSERT_EQ(hero.storedMaxHitPoints, 100.0f);
    ASSERT_EQ(bald.storedMaxHitPoints, 40.0f);
    std::int32_t key = 721;
    for (const auto& [prototype, want] : std::vector<std::pair<const char*, CUnitStats>>{{"Hero", hero}, {"Bald", bald}}) {
        SCOPED_TRACE(prototype);
        auto* unit = dynamic_cast<CUnit*>(Copy(key++, 50, "unhuma", prototype, {"bd", "hd"}, "skin05", "none"));
        ASSERT_NE(unit, nullptr);
        const CUnitStats& got = unit->GetUnitStats();
        EXPECT_EQ(got.storedMaxHitPoints, want.storedMaxHitPoints);
        EXPECT_EQ(got.strengthBase, want.strengthBase);
        EXPECT_EQ(got.intelligenceBase, want.intelligenceBase);
        EXPECT_EQ(got.actionsBase, want.actionsBase);
    }
    // The database belongs to the whole program and would otherwise stay filled for later tests.
    GetUnitsDatabase().Clear();
}

TEST_F(UnitCopiesTest, AUnitsPulsingLooksKeepTimeWithItsMotion) {
    CMapObject* copy = Copy(751, 50, "unhuma", "Hero", {"bd", "hd"}, "skin05", "none");
    ASSERT_NE(copy, nullptr);
    CUnitClientSpecific* half = CWorldClient::UnitClientHalf(copy);
    ASSERT_NE(half, nullptr);
    auto* look = dynamic_cast<CObject3DClientSpecific*>(copy->GetHalf());
    ASSERT_NE(look, nullptr);
    ASSERT_FALSE(look->GetMaterials().empty());
    const CMaterial* material = look->GetMaterials()[0];
    // The object's other flags are kept and only the two pulse bits are cleared: bit 16 for the
    // opacity and bit 18 for the colour.
    const std::int32_t plain = copy->GetFlags() & ~((1 << 16) | (1 << 18));
    struct Case {
        std::int32_t flags;
        bool opacity, colour;
    };
    float time = 0.0f;
    for (const Case& c : {Case{0, false, false}, Case{1 << 16, true, false}, Case{1 << 18, false, true},
                          Case{(1 << 16) | (1 << 18), true, true}}) {
        SCOPED_TRACE(c.flags);
        // Alpha and glow are put back to their plain values before each case, so a pulse left over
        // from the case before cannot pass for a new one.
        look->ResetAlpha();
        look->ResetGlow();
        copy->SetFlags(plain | c.flags);
        // The time only goes forward, by 4 for each case, since AdvanceTo is given a point in time
        // and not a step.
        time += 4.0f;
        half->AdvanceTo(time);
        // A pulse lies between 0.2 and 0.7; without one the material keeps
        // its opaque diffuse and dark emissive colour.
        const float alpha = material->Description().diffuse[3];
        const float glow = material->Description().emissive[0];
        EXPECT_EQ(alpha < 1.0f, c.opacity) << alpha;
        EXPECT_EQ(glow > 0.0f, c.colour) << glow;
    }
    copy->SetFlags(plain);
}

// ---- composed skins and wounds ----

// Unit copies that wear items: the layer textures of the human's skin, its
// plate, legs, helmet and sword and of a body wound, and an items database
// with one material ("iron"), a helmet, a plate (layer order 5, hiding the
// wounds under it), legs (2) and a sword.
class UnitSkinsTest : public UnitCopiesTest {
protected:
    void BeforeWorld() override {
        UnitCopiesTest::BeforeWorld();
        reswriter::ResPackWriter layers;
        // A layer's name holds the model, the part, the model number, the word of the material and
        // the variant. "unhumapl_03.iron.0" is thus the plate with model number 3 and variant 0,
        // and the item records below are given just these numbers.
        layers.Add("unhumaskin_00.mmp", Layer(256, kGrey, false));
        layers.Add("unhumapl_03.iron.0.mmp", Layer(256, kBlue, true));
        layers.Add("unhumalg_04.iron.0.mmp", Layer(256, kGreen, true));
        layers.Add("unhumahl_02.iron.1.mmp", Layer(128, kGreen, false));
        layers.Add("unhumasw_01.iron.0.mmp", Layer(128, kBlue, true));
        layers.Add("unhumabdw2.mmp", Layer(128, kBlue, true));
        layers.WriteFile((dir.path() / "redress.res").string());
    }
    void SetUp() override {
        UnitCopiesTest::SetUp();
        using namespace itemswriter;
        ItemsFile file;
        Material iron;
        iron.name = "Iron";
        iron.materialType = "any";
        iron.textureWord = "iron";
        file.materials.push_back(itemswriter::MaterialRecord(iron));
        // Makes one armour record from its kind, model number, variant and place in the order of
        // layers. Only kind 1, the plate, is set to hide wounds.
        const auto armour = [&file](int kind, int model, int variant, int order) {
            Armor a;
            a.woundDisplay = kind == 1 ? 0 : 1; // the plate hides the wounds under it
            a.name = "armour" + std::to_string(kind);
            a.klass = kind;
            a.materialType = "any";
            a.modelNumber = model;
            a.modelVariant = variant;
            a.textureOrder = order;
            file.armors.push_back(ArmorRecord(a));
        };
        // The order of these calls fixes the positions in the database: helmet 0, plate 1, legs 2.
        // The ids the tests build with Id depend on it.
        armour(0, 2, 1, 0);
        armour(1, 3, 0, 5);
        armour(2, 4, 0, 2);
        Weapon sword;
        sword.name = "sword";
        sword.klass = 0;
        sword.materialType = "any";
        sword.modelNumber = 1;
        file.weapons.push_back(WeaponRecord(sword));
        const auto image = ItemsImage(file);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
    }
    void TearDown() override {
        GetItemsDatabase().Clear();
        UnitCopiesTest::TearDown();
    }
    // A square texture in one colour, either whole or with its upper half left at 0, which has no
    // alpha and lets the layers under it show.
    static std::vector<std::uint8_t> Layer(std::uint32_t side, std::uint32_t colour, bool lowerHalf) {
        std::vector<std::uint32_t> p(std::size_t(side) * side, 0);
        for (std::uint32_t y = lowerHalf ? side / 2 : 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
                p[std::size_t(y) * side + x] = colour;
        writers::MmpFile f;
        f.width = f.height = side;
        f.format = writers::kMmpFormatPnt2;
        f.levelCount = 1;
        f.levels = {writers::EncodePnt2(p)};
        return writers::BuildMmp(f);
    }
    // A file that does not exist gives an empty list, which the tests use to tell that nothing was
    // composed.
    std::vector<std::uint8_t> Generated(const std::string& name) const {
        std::ifstream in(dir.path() / "textures" / (name + ".mmp"), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The identity a composition keeps in its file: its extra block.
    static std::vector<std::uint32_t> Identity(const std::vector<std::uint8_t>& file, std::size_t words) {
        std::vector<std::uint32_t> out;
        // Stops at the end of the file as well as at the number of words asked for, so a missing
        // or short file gives a shorter list and fails the comparison, without a read past the
        // end.
        for (std::size_t i = 0; i < words && kMmpHeaderSize + 4 * i + 4 <= file.size(); ++i) {
            std::uint32_t w = 0;
            std::memcpy(&w, file.data() + kMmpHeaderSize + 4 * i, 4);
            out.push_back(w);
        }
        return out;
    }
    // The same layout as an item's id: position above, material below, so Id(1, 0) is 65536.
    static std::uint32_t Id(std::uint32_t prototype, std::uint32_t material) { return prototype << 16 | material; }

    static constexpr std::uint32_t kGrey = 0xFF808080u;
    static constexpr std::uint32_t kBlue = 0xFF2040C0u;
    static constexpr std::uint32_t kGreen = 0xFF20C040u;
    static constexpr std::uint32_t kNo = 0xFFFFFFFFu;
};

TEST_F(UnitSkinsTest, AHerosSkinsAreComposedFromWhatItWearsAndNotAgainWhileNothingChanges) {
    CMapObject* copy = Copy(741, 50, "unhuma", "Hero", {"bd", "hd"}, "mo741p", "mo741s");
    ASSERT_NE(copy, nullptr);
    CUnitClientSpecific* half = CWorldClient::UnitClientHalf(copy);
    ASSERT_NE(half, nullptr);
    auto* look = dynamic_cast<CObject3DClientSpecific*>(copy->GetHalf());
    ASSERT_NE(look, nullptr);
    // The skins go into the sets of the primary and secondary slots.
    if (!look->GetPrimarySlot())
        look->GetTextureSet(1);
    if (!look->GetSecondarySlot())
        look->GetTextureSet(2);
    ASSERT_NE(look->GetPrimarySlot(), nullptr);
    ASSERT_NE(look->GetSecondarySlot(), nullptr);
    // The helmet and the sword are both the first in their own table and so have the same id, 0.
    // The composition tells them apart by the number written before the id: 12293 for armour,
    // 12292 for a weapon.
    const std::uint32_t helmet = Id(0, 0), plate = Id(1, 0), legs = Id(2, 0), sword = Id(0, 0);
    // Given in another order than the skin lists them; in the identity below they come as helmet,
    // plate and legs.
    const std::uint32_t worn[3] = {plate, legs, helmet};
    half->SetArmorLook(worn, 3);
    const std::uint32_t weapons[1] = {sword};
    half->SetWeaponLook(weapons, 1);
    half->SelectWeapon(0);
    half->OnEquipmentChanged();

    // Neither "mo741p" nor the prototype's "prot0p" was there: the body skin
    // is written under the prototype's name, which the set takes.
    const std::vector<std::uint8_t> body = Generated("prot0p");
    ASSERT_FALSE(body.empty());
    // The identity is eight groups of three words, 96 bytes in all: the body first, then one group
    // for each armour place. A place that is worn has 12293, the item and its number; an empty one
    // has 0 and twice the value for none.
    EXPECT_EQ(Identity(body, 24), (std::vector<std::uint32_t>{50, 0, kNo, 12293, helmet, 0, 12293, plate, 1,
                                                             12293, legs, 2, 0, kNo, kNo, 0, kNo, kNo, 0, kNo,
                                                             kNo, 0, kNo, kNo}));
    EXPECT_EQ(look->GetPrimarySlot()->set->GetNameString(), "prot0p");
    // The plate (layer order 5) lies over the legs (2): the lower half is blue.
    const auto to1555 = [](std::uint32_t c) {
        // Reduces a colour to one bit of alpha and five bits each of red, green and blue, as the
        // file holds it. The blue 0xFF2040C0 becomes 0x9118.
        return static_cast<std::uint16_t>(((c >> 31) << 15) | (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) |
                                          ((c >> 3) & 31));
    };
    std::vector<std::uint16_t> pixels(256 * 256);
    // The pixels follow the header and the 96 bytes of identity. The size is checked before they
    // are copied, since a short file would be read past its end.
    ASSERT_GE(body.size(), kMmpHeaderSize + 96 + pixels.size() * 2);
    std::memcpy(pixels.data(), body.data() + kMmpHeaderSize + 96, pixels.size() * 2);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), to1555(kBlue)), 256 * 128);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), to1555(kGreen)), 0);
    // Takes the first or the last pixel, whichever is not blue, and demands that it fills the
    // other 32768 places. The skin is one plain colour, so this shows an even upper half without
    // naming its exact value.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), pixels[0] == to1555(kBlue) ? pixels.back() : pixels[0]),
              256 * 128)
        << "the skin shows in the other half";
    // The second skin: the helmet, then the sword in hand.
    EXPECT_EQ(Identity(Generated("prot0s"), 6), (std::vector<std::uint32_t>{12293, helmet, 0, 12292, sword, 0}));
    EXPECT_EQ(look->GetSecondarySlot()->set->GetNameString(), "prot0s");

    // Nothing changed: the file is taken as it is, not composed again.
    {
        // The pixels are overwritten with a pattern while the header and the identity stay valid.
        // Composing again would replace the pattern, so finding it unchanged shows that the
        // identity alone was enough to take the file.
        std::vector<std::uint8_t> marked = body;
        std::fill(marked.begin() + kMmpHeaderSize + 96, marked.end(), 0x5A);
        std::ofstream out(dir.path() / "textures" / "prot0p.mmp", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(marked.data()), static_cast<std::streamsize>(marked.size()));
    }
    const std::vector<std::uint8_t> marked = Generated("prot0p");
    half->OnEquipmentChanged();
    half->UpdateSkin();
    EXPECT_EQ(Generated("prot0p"), marked);
    EXPECT_EQ(look->GetPrimarySlot()->set->GetNameString(), "prot0p");

    // Without the helmet the body skin is another: composed under the unit's
    // own name, the prototype's file left alone.
    const std::uint32_t bare[2] = {plate, legs};
    // Taking off the helmet changes the identity, so the prototype's file no longer fits this
    // unit. It may be in use by others and must not be overwritten, hence the name made from the
    // unit's key.
    half->SetArmorLook(bare, 2);
    half->OnEquipmentChanged();
    EXPECT_EQ(Identity(Generated("mo741p"), 6), (std::vector<std::uint32_t>{50, 0, kNo, 0, kNo, kNo}));
    EXPECT_EQ(look->GetPrimarySlot()->set->GetNameString(), "mo741p");
    EXPECT_EQ(Generated("prot0p"), marked);
    // In the second skin the group of the helmet is now empty, while the sword keeps its place
    // behind it.
    EXPECT_EQ(Identity(Generated("mo741s"), 6), (std::vector<std::uint32_t>{0, kNo, kNo, 12292, sword, 0}));
}

TEST_F(UnitSkinsTest, ArmourAndWeaponPartsReplaceThePartsTheyCoverAndGiveThemBack) {
    // The model set has a plate variant of the body ("bd.armor03") and a
    // helmet variant of the head ("hd.armor02"), but no helmet variant of
    // the hair. The hair number comes from the program's units database.
    using namespace unitsdbwriter;
    const auto image = UnitsDatabaseImage({
        {kStatsTable, {Stats("human", 50, "unhuma")}},
        {kPrototypeTable,
         {Prototype("Hero", "human", 100.0f, 0.0f).Int(4, 2), Prototype("Bald", "human", 80.0f, 0.0f).Int(4, -1)}},
    });
    std::string error;
    // Clears the program's database when the test ends, also when an ASSERT leaves it early. It is
    // declared before the data are loaded, so no way out misses it.
    struct ClearAfter {
        ~ClearAfter() { GetUnitsDatabase().Clear(); }
    } clearAfter;
    ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    // Taking a part off and putting it back may change the order of the parts, so only the names
    // are compared.
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<std::string>;
    const std::uint32_t helmet = Id(0, 0), plate = Id(1, 0);
    // The parts expected with nothing on, with the plate, and with the helmet as well. The plate
    // takes the place of the body, whereas the helmet's part is added and the bare head stays;
    // only the hair goes.
    struct Case {
        const char* prototype;
        Names bare, plated, helmeted;
    } cases[] = {
        {"Hero", {"bd", "hd", "hr.02"}, {"bd.armor03", "hd", "hr.02"}, {"bd.armor03", "hd", "hd.armor02"}},
        {"Bald", {"bd", "hd"}, {"bd.armor03", "hd"}, {"bd.armor03", "hd", "hd.armor02"}},
    };
    std::int32_t key = 760;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prototype);
        CMapObject* copy = Copy(key++, 50, "unhuma", c.prototype, {"bd", "hd", "hr"}, "none", "none");
        ASSERT_NE(copy, nullptr);
        CUnitClientSpecific* half = CWorldClient::UnitClientHalf(copy);
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(sorted(PartNames(*copy)), c.bare);
        EXPECT_TRUE(half->PutOnArmor(plate));
        EXPECT_EQ(sorted(PartNames(*copy)), c.plated);
        // The same plate again keeps the very parts it has.
        const std::vector<CFigure*> before = copy->GetParts();
        EXPECT_TRUE(half->PutOnArmor(plate));
        // Compares the pointers and not the names, so a part that was removed and made again would
        // be noticed.
        EXPECT_EQ(copy->GetParts(), before);
        // The helmet's head goes over the bare head; the hair goes.
        EXPECT_TRUE(half->PutOnArmor(helmet));
        EXPECT_EQ(sorted(PartNames(*copy)), c.helmeted);
        // Off again: the bare head and the hair come back.
        EXPECT_TRUE(half->TakeOffArmor(0));
        EXPECT_EQ(sorted(PartNames(*copy)), c.plated);
        // Place 1 is the body, place 0 the head. The result tells whether anything was worn there,
        // so the second call for the same place gives false.
        EXPECT_TRUE(half->TakeOffArmor(1));
        EXPECT_EQ(sorted(PartNames(*copy)), c.bare);
        EXPECT_FALSE(half->TakeOffArmor(1)) << "nothing is worn there";
        // The sword in the first slot shows its part; a slot beyond the four
        // takes it away and shows none.
        const std::uint32_t sword[1] = {Id(0, 0)};
        half->SetWeaponLook(sword, 1);
        half->SelectWeapon(0);
        EXPECT_NE(copy->FindPart("rh3.sword01"), nullptr);
        half->SelectWeapon(7);
        EXPECT_EQ(copy->FindPart("rh3.sword01"), nullptr);
        // With no valid slot chosen the half reports -1, and the object is back to its bare parts,
        // so the sword left nothing behind.
        EXPECT_EQ(half->GetShownWeapon(), -1);
        EXPECT_EQ(sorted(PartNames(*copy)), c.bare);
    }
}

TEST_F(UnitSkinsTest, WoundsAreComposedFromTheLevelsShownAndGoWithTheWounds) {
    CMapObject* copy = Copy(742, 50, "unhuma", "Hero", {"bd", "hd"}, "mo742p", "mo742s");
    ASSERT_NE(copy, nullptr);
    auto* unit = dynamic_cast<CUnit*>(copy);
    CUnitClientSpecific* half = CWorldClient::UnitClientHalf(copy);
    ASSERT_NE(half, nullptr);
    // Place 1 is the torso. It is written straight into the packed stats, with 20 of 100 hit
    // points, as the half reads the wounds from there.
    PackedLocation& torso = unit->GetPackedStats().locations[1];
    torso.state = 3;
    torso.maximum = 100;
    torso.hitPoints = 20;
    half->UpdateWounds();
    const std::vector<std::uint8_t> wounds = Generated("mo742w");
    ASSERT_GE(wounds.size(), kMmpHeaderSize + 6);
    // The identity of a wound texture is six bytes, one for each place. Only the torso has a wound
    // to show, of level 2, which is the level of the one wound layer in the pack.
    EXPECT_EQ(std::vector<std::uint8_t>(wounds.begin() + kMmpHeaderSize, wounds.begin() + kMmpHeaderSize + 6),
              (std::vector<std::uint8_t>{0, 2, 0, 0, 0, 0}));
    // The body layer's lower half: a texture of 128 pixels, in 4-4-4-4.
    std::vector<std::uint16_t> pixels(128 * 128);
    ASSERT_GE(wounds.size(), kMmpHeaderSize + 6 + pixels.size() * 2);
    std::memcpy(pixels.data(), wounds.data() + kMmpHeaderSize + 6, pixels.size() * 2);
    // The layer's colour 0xFF2040C0 with four bits a channel is 0xF24C. It fills the lower half,
    // 128 * 64 = 8192 pixels, as drawn in the layer.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), std::uint16_t(0xF24C)), 128 * 64);
    // A body armour that hides wounds leaves none to show.
    const std::uint32_t plate[1] = {Id(1, 0)};
    half->SetArmorLook(plate, 1);
    // The old file is removed first, so that a file found afterwards could only have been written
    // by the second update. The torso is still wounded; it is the plate that keeps it from
    // showing.
    std::filesystem::remove(dir.path() / "textures" / "mo742w.mmp");
    half->UpdateWounds();
    EXPECT_TRUE(Generated("mo742w").empty());
}

// ---- the flock ----

// A flock that records what the world asks of it.
class RecordingFlock : public IFlockEffect {
public:
    // The list is shared with the test and not owned, so the order of resets, attachments and
    // ticks can be read there after the world has made its calls.
    explicit RecordingFlock(std::vector<std::string>& calls) : calls_(calls) {}
    void Reset() override { calls_.push_back("reset"); }
    void Attach(std::int32_t key) override { calls_.push_back("attach " + std::to_string(key)); }
    void Segment() override { calls_.push_back("tick"); }

private:
    std::vector<std::string>& calls_;
};

TEST_F(ClientWorldTest, QuestValueTwoCallsUpTheFlockOverTheFirstHero) {
    std::vector<std::string> calls;
    int made = 0;
    // The maker counts how often it is asked, which tells a new flock from one that is used again.
    world->GetHooks().makeFlock = [&]() -> std::unique_ptr<IFlockEffect> {
        ++made;
        return std::make_unique<RecordingFlock>(calls);
    };
    // Before any flock: ticks have none to run.
    ASSERT_EQ(world->Segment(), 1);
    // The count of flocks made adds up over the cases, while the calls are those of the one case
    // only.
    struct Case {
        const char* name;
        float value;
        int made;
        std::vector<std::string> calls;
    };
    // Only the value 2 exactly calls the flock, so 1 and 2.5 do nothing. The name must be "birds"
    // after the second dot, or as a whole when it has fewer dots. The flock is reset before it is
    // attached, each time it is called.
    const Case cases[] = {
        {"q.gz01.birds", 1.0f, 0, {}},
        {"q.gz01.x.birds", 2.0f, 0, {}}, // the short name has a dot
        {"q.gz01.birds", 2.0f, 1, {"reset", "attach 1000000041"}},
        {"birds", 2.0f, 1, {"reset", "attach 1000000041"}}, // made once, reset again
        {"q.gz01.birds", 2.5f, 1, {}},
    };
    CParty& party = world->GetLocalPlayer()->GetParty();
    // The order matters here: the flock follows the first hero of the party, so the key 1000000041
    // is expected and never the second one.
    for (const auto& [name, key] : {std::pair{"Arden", 1000000041}, std::pair{"Bryn", 1000000042}}) {
        CHeroRecord* hero = party.AddHero(name, "Hero", name);
        ASSERT_NE(hero, nullptr);
        hero->unitId = key;
    }
    for (const Case& c : cases) {
        calls.clear();
        world->OnQuestVariable(c.name, c.value);
        EXPECT_EQ(made, c.made) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
    ASSERT_NE(world->GetFlock(), nullptr);
    // It runs with every tick the world runs, not while paused.
    calls.clear();
    // Two ticks are run, one of them paused, and only one may reach the flock.
    ASSERT_EQ(world->Segment(), 1);
    world->SetPaused(true);
    ASSERT_EQ(world->Segment(), 1);
    world->SetPaused(false);
    EXPECT_EQ(calls, std::vector<std::string>{"tick"});
    // Clearing the transients resets it.
    calls.clear();
    world->ClearTransients();
    EXPECT_EQ(calls, std::vector<std::string>{"reset"});
    // Without heroes it is reset and follows nobody.
    world->GetLocalPlayer()->GetParty().GetHeroes().clear();
    calls.clear();
    // The flock is still reset, but with nobody to follow there must be no attachment, not even to
    // a key of 0.
    world->OnQuestVariable("birds", 2.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"reset"});
    // Without a maker the world flies its effects' own bird, here over
    // nobody (there is no party), and nothing fails.
    StartWorld();
    world->OnQuestVariable("birds", 2.0f);
    // The new world has no maker hook, so the flock it gets is its own kind. The figure stays 0,
    // as there is no hero to fly over, and a tick with such a bird must run as usual.
    auto* own = dynamic_cast<CClientBird*>(world->GetFlock());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetBird().figure, 0);
    EXPECT_EQ(world->Segment(), 1);
}

} // namespace
