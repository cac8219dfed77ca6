/*
 * Runs two sorts of trap tick by tick against a small server world that records what they do. The
 * fixture puts that world behind the locator, and each call of Segment is one tick. On a tick a
 * trap may ask the world for nearby units and answer with a script or with casts, so tests compare
 * the length of the recorded lists before and after. Traps and units share one object manager and
 * are held by reference until TearDown. The save tests copy a trap through a memory stream and
 * also try streams that end too early.
 */
#include "mapobjects/trap_objects.h"

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/stream_cuts.h"
#include "mapobjects/test_unit.h"

using mapobjecttest::TestUnit;

namespace {

// The flag is set from the descriptor in CreateSpell and handed back by SpellAimsAtUnits; it
// decides whether a trap casts at units or at its target points.
class FakeSpell : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "FakeSpell"; }
    int GetClassCode() const override { return 907; }
    bool aimsAtUnits = true;
};

// Makes a FakeSpell whatever the kind, which is what allows the world to cast its spells to
// FakeSpell without a check.
class Spells : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new FakeSpell; }
    const char* GetClassName() const override { return "Spells"; }
    int GetClassCode() const override { return 908; }
};

// One recorded call of ApplySpell. The target is null when the spell was cast at a point.
struct Cast {
    IMapUnit* target;
    Vector3 origin;
    Vector3 point;
};

// The server world of the trap tests: units of the object manager, found
// by horizontal distance; spells from a spell manager; recorded casts.
class TrapWorld : public IMapObjectServerWorld {
public:
    // The edge counts as inside, and height is ignored. Units are appended without clearing the
    // list, so a caller that passes one list for several zones gets a unit once for each zone it
    // stands in.
    void QueryUnits(const Vector3& c, float radius, std::vector<IMapUnit*>& out) override {
        ++queries;
        CInstantIterator it;
        for (CBaseObject* o = it.First(objects); o; o = it.Next()) {
            IMapUnit* unit = AsMapUnit(o);
            // The traps live in the same manager as the units, so whatever is not a unit has to be
            // passed over.
            if (!unit)
                continue;
            const Vector3 p = unit->GetMapObject().GetPosition();
            const float dx = p.x - c.x, dy = p.y - c.y;
            if (dx * dx + dy * dy <= radius * radius)
                out.push_back(unit);
        }
    }
    float GetGroundHeight(float, float) override { return ground; }
    void RunWorldScript(const std::string& text) override { scripts.push_back(text); }
    CBaseObject* CreateSpell(const std::string& descriptor) override {
        // Two ways to get no spell: an empty descriptor and the word "nothing". The test of a trap
        // without a spell uses both.
        if (descriptor.empty() || descriptor == "nothing")
            return nullptr;
        auto* spell = static_cast<FakeSpell*>(spells.RegisterInstant(1, -1));
        // The spell is handed out with a reference already added, on top of its registration in
        // the manager.
        spell->AddRef();
        spell->aimsAtUnits = descriptor != "at points";
        return spell;
    }
    CBaseObject* FindSpell(std::int32_t key) override { return spells.FindInstant(key); }
    bool SpellAimsAtUnits(CBaseObject* spell) override { return static_cast<FakeSpell*>(spell)->aimsAtUnits; }
    void ApplySpell(CBaseObject*, const Vector3& origin, IMapUnit* target, const Vector3& point) override {
        casts.push_back(Cast{target, origin, point});
    }

    CBaseManager* objects = nullptr;
    Spells spells;
    // Not zero, so that a height taken from the ground can be told from one taken from an object:
    // it shows as the 2 in the mushroom script and in the 2.5 of a cast's origin.
    float ground = 2.0f;
    int queries = 0;
    std::vector<std::string> scripts;
    std::vector<Cast> casts;
};

// Adds the two trap kinds to the unit manager; other kinds, such as the 50 used for units, fall
// through to the base class.
class Objects : public mapobjecttest::TestUnitManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        if (kind == 12304)
            return new CTrapObject;
        if (kind == 59)
            return new CMagicTrapObject;
        return TestUnitManager::CreateInstant(kind);
    }
};

// The locator lambda captures nothing, so it reaches the running test's world through this static
// slot. SetUp fills it and TearDown empties it.
TrapWorld*& CurrentWorld() {
    static TrapWorld* world = nullptr;
    return world;
}

class Traps : public ::testing::Test {
protected:
    void SetUp() override {
        world.objects = &objects;
        CurrentWorld() = &world;
        previous_ = SetMapObjectServerWorldLocator(
            [](CBaseManager*) -> IMapObjectServerWorld* { return CurrentWorld(); });
    }
    void TearDown() override {
        // The objects are released while the world can still be found. The earlier locator is put
        // back before the slot is cleared, so this one is no longer installed when the slot turns
        // null.
        for (CBaseObject* o : held_)
            o->Release();
        SetMapObjectServerWorldLocator(previous_);
        CurrentWorld() = nullptr;
    }
    // The caller must name the type that belongs to the kind, as the cast is not checked. The
    // added reference is paid back through held_, so tests do not release what they make.
    template <class T> T* Make(int kind) {
        auto* o = static_cast<T*>(objects.RegisterInstant(kind, -1));
        o->AddRef();
        held_.push_back(o);
        return o;
    }
    TestUnit* Unit(int side, float x, float y) {
        TestUnit* u = Make<TestUnit>(50);
        u->side = side;
        u->SetLocalPosition(Vector3{x, y, 0});
        return u;
    }
    // A period of 0 gives a trap that fires at units as they enter; a positive one gives a trap
    // that fires on a timer. Zones are x, y and radius. The sides are a bit mask, so the default
    // 0x1 accepts side 0 alone. The trap's own height of 0.5 is later added to the ground height.
    CMagicTrapObject* MagicTrap(const char* spell, std::int32_t period, std::vector<MobTrapZone> zones,
                                std::vector<MobTrapPoint> points = {}, bool aimAtOne = false,
                                std::int32_t sides = 0x1) {
        auto* trap = Make<CMagicTrapObject>(59);
        CMobMagicTrapRecord record(nullptr);
        record.spell = spell;
        record.period = period;
        record.zones = std::move(zones);
        record.points = std::move(points);
        record.aimAtOne = aimAtOne;
        record.targetSides = sides;
        record.trapPosition = Vector3{0, 0, 0.5f};
        trap->SetFromRecord(record);
        return trap;
    }

    Objects objects;
    TrapWorld world;
    std::vector<CBaseObject*> held_;
    MapObjectServerWorldLocator previous_ = nullptr;
};

TEST_F(Traps, MushroomTrapWaitsForItsPlacerToLeave) {
    auto* trap = Make<CTrapObject>(12304);
    EXPECT_EQ(trap->GetFlags() & kTrapBit6, 0);
    trap->SetLocalPosition(Vector3{5, 5, 0});
    trap->Arm();
    TestUnit* placer = Unit(0, 5.5f, 5);
    // Steps: placer position before the tick, whether it fires.
    struct Step {
        float x;
        bool fires;
    };
    // The trap stands at x = 5. The placer is 0.5 away for two ticks and nothing happens, then
    // goes 4 away, which ends the wait. Coming back to 0.9 away sets the trap off, and the last
    // step shows that it does not fire twice.
    const Step steps[] = {{5.5f, false}, {5.5f, false}, {9.0f, false}, {5.9f, true}, {5.0f, false}};
    for (const Step& s : steps) {
        const std::size_t before = world.scripts.size();
        placer->SetLocalPosition(Vector3{s.x, 5, 0});
        trap->Segment();
        EXPECT_EQ(world.scripts.size() - before, s.fires ? 1u : 0u) << s.x;
    }
    ASSERT_EQ(world.scripts.size(), 1u);
    // The position is the trap's x and y, but the third number is the ground height of 2, not the
    // trap's own z of 0.
    EXPECT_EQ(world.scripts[0], "Worldscript( CreateParticleSource( 100, 5, 5, 2, 1, \"Mushroom\"))");
    EXPECT_EQ(trap->GetFlags() & kTrapArmed, 0);
}

TEST_F(Traps, MushroomTrapDisarmedByScienceNeverFires) {
    auto* trap = Make<CTrapObject>(12304);
    trap->Arm();
    EXPECT_EQ(trap->IsScienceTarget(), 1);
    EXPECT_EQ(trap->TestScience(nullptr), 1);
    EXPECT_TRUE(trap->ApplyScience(nullptr));
    EXPECT_FALSE(trap->ApplyScience(nullptr)); // already disarmed
    // A tick with nobody near comes before the unit appears. An armed trap would be past its wait
    // for the placer by then and would fire, so the silence can only come from the disarming.
    trap->Segment();
    Unit(0, 0, 0);
    trap->Segment();
    trap->Segment();
    EXPECT_TRUE(world.scripts.empty());
    EXPECT_TRUE(trap->IsDynamic());
}

TEST_F(Traps, MushroomTrapSaveRoundTrip) {
    auto* trap = Make<CTrapObject>(12304);
    trap->savedWord = 1234;
    trap->SetLocalPosition(Vector3{1, 2, 3});
    CMemoryStream stream;
    trap->Save(stream);
    auto* copy = Make<CTrapObject>(12304);
    stream.Seek(0);
    ASSERT_TRUE(copy->LoadTrap(stream));
    EXPECT_EQ(copy->savedWord, 1234);
    EXPECT_EQ(copy->GetLocalPosition().z, 3.0f);
    CMemoryStream cut;
    mapobjecttest::CutShort(stream, 2, cut);
    auto* third = Make<CTrapObject>(12304);
    // A failed load must leave the word at 0 instead of the saved 1234.
    EXPECT_FALSE(third->LoadTrap(cut));
    EXPECT_EQ(third->savedWord, 0);
}

TEST_F(Traps, MagicTrapWithoutSpellDoesNothing) {
    for (const char* spell : {"", "nothing"}) {
        // The period of 0 and a unit inside the zone would make a trap with a spell fire at once.
        // Without one it does not even note the unit as tracked.
        auto* trap = MagicTrap(spell, 0, {{0, 0, 10}});
        Unit(0, 1, 1);
        for (int t = 0; t < 3; ++t)
            trap->Segment();
        EXPECT_EQ(trap->GetSpell(), nullptr);
        EXPECT_TRUE(world.casts.empty());
        EXPECT_TRUE(trap->tracked.empty());
    }
}

TEST_F(Traps, TimedTrapFiresFirstTickThenEveryPeriod) {
    auto* trap = MagicTrap("bolt", 15, {{0, 0, 10}});
    Unit(0, 1, 1);
    std::vector<int> firedAt;
    for (int tick = 0; tick < 40; ++tick) {
        const std::size_t before = world.casts.size();
        trap->Segment();
        if (world.casts.size() != before)
            firedAt.push_back(tick);
    }
    // The first tick fires without waiting, then every fifteenth does: 0, 15, 30, with 45 beyond
    // the 40 ticks run. The unit never moves, so a timed trap strikes the same unit again and
    // again.
    EXPECT_EQ(firedAt, (std::vector<int>{0, 15, 30}));
}

TEST_F(Traps, UnitInTwoZonesIsStruckOncePerFiring) {
    auto* trap = MagicTrap("bolt", 5, {{0, 0, 10}, {1, 1, 10}});
    TestUnit* a = Unit(0, 1, 1);
    // Its squared distance is 100 + 1 = 101 from the first centre, just over 10 × 10, and 81 from
    // the second. Unit a lies in both zones, so a trap that did not drop repeats would give three
    // casts.
    TestUnit* b = Unit(0, 10, 1); // only in the second zone
    trap->Segment();
    ASSERT_EQ(world.casts.size(), 2u);
    EXPECT_EQ(world.casts[0].target, a);
    EXPECT_EQ(world.casts[1].target, b);
    EXPECT_EQ(world.casts[0].origin.z, 2.0f + 0.5f); // ground plus the trap's height
}

TEST_F(Traps, TargetSidesAndDeadUnits) {
    // 0x21 has bits 0 and 5 set, so sides 0 and 5 are struck and side 1 is spared. All four units
    // stand within the radius of 10, which leaves side and death as the only reasons to skip one.
    auto* trap = MagicTrap("bolt", 3, {{0, 0, 10}}, {}, false, 0x21);
    TestUnit* side0 = Unit(0, 1, 0);
    Unit(1, 2, 0);
    TestUnit* side5 = Unit(5, 3, 0);
    TestUnit* dead = Unit(5, 4, 0);
    dead->dead = true;
    trap->Segment();
    std::vector<IMapUnit*> targets;
    for (const Cast& c : world.casts)
        targets.push_back(c.target);
    EXPECT_EQ(targets, (std::vector<IMapUnit*>{side0, side5}));
}

TEST_F(Traps, EntryTrapFiresAtEachNewcomerOnce) {
    auto* trap = MagicTrap("bolt", 0, {{0, 0, 5}});
    TestUnit* a = Unit(0, 1, 0);
    // Each step: where a stands, how many casts the tick gives.
    struct Step {
        float x;
        std::size_t casts;
    };
    // The zone reaches to 5. The unit is struck on the first tick, ignored while it stays at 1 and
    // 2, forgotten once it is at 20, and struck again as a newcomer when it returns to 1.
    const Step steps[] = {{1, 1}, {1, 0}, {2, 0}, {20, 0}, {20, 0}, {1, 1}, {1, 0}};
    for (const Step& s : steps) {
        const std::size_t before = world.casts.size();
        a->SetLocalPosition(Vector3{s.x, 0, 0});
        trap->Segment();
        EXPECT_EQ(world.casts.size() - before, s.casts) << s.x;
    }
    // Leaving the world drops the unit from the tracked list.
    EXPECT_EQ(trap->tracked.size(), 1u);
    trap->OnObjectRemoved(a);
    EXPECT_TRUE(trap->tracked.empty());
}

TEST_F(Traps, EntryTrapWithoutZonesFiresAtNobody) {
    auto* trap = MagicTrap("bolt", 0, {});
    Unit(0, 0, 0);
    // A key left over from before. With no zones nobody can be inside, so the tick has to drop it
    // and not merely leave the list as it was.
    trap->tracked = {12345};
    trap->Segment();
    EXPECT_TRUE(world.casts.empty());
    EXPECT_TRUE(trap->tracked.empty());
}

TEST_F(Traps, AimAtOneAndTargetPoints) {
    struct Case {
        const char* spell;
        bool aimAtOne;
        std::vector<MobTrapPoint> points;
        std::size_t casts;
        bool atUnits;
    };
    // Aiming at one cuts two units down to the nearest. A spell aimed at points makes one cast for
    // each point, and aimAtOne does not reduce that. When such a spell has no points it falls back
    // to units, as the last row shows.
    const Case cases[] = {
        {"bolt", true, {}, 1, true},
        {"bolt", false, {}, 2, true},
        {"bolt", true, {{7, 7}, {8, 8}}, 1, true}, // aimed at units: points unused
        {"at points", false, {{7, 7}, {8, 8}}, 2, false},
        {"at points", true, {{7, 7}, {8, 8}}, 2, false},
        {"at points", true, {}, 1, true},
    };
    for (const Case& c : cases) {
        // Units of an earlier case would still stand in the zone and raise the cast count, so they
        // are released here. The list is then emptied to keep TearDown from releasing them a
        // second time.
        for (CBaseObject* o : held_)
            o->Release();
        held_.clear();
        world.casts.clear();
        auto* trap = MagicTrap(c.spell, 4, {{0, 0, 10}}, c.points, c.aimAtOne);
        // Made before the nearer one, so a trap that simply took the first unit made would be told
        // apart from one that compares distances.
        TestUnit* far = Unit(0, 5, 0);
        TestUnit* nearer = Unit(0, 2, 0);
        trap->Segment();
        ASSERT_EQ(world.casts.size(), c.casts) << c.spell << c.aimAtOne;
        if (c.atUnits && c.aimAtOne) {
            EXPECT_EQ(world.casts[0].target, nearer);
        }
        if (!c.atUnits) {
            // Casts at points carry no unit and come in the order of the list: (7, 7), then (8,
            // 8).
            EXPECT_EQ(world.casts[0].target, nullptr);
            EXPECT_EQ(world.casts[0].point.x, 7.0f);
            EXPECT_EQ(world.casts[1].point.y, 8.0f);
        }
        (void)far;
    }
}

TEST_F(Traps, MagicTrapSaveRoundTripAndCutShortLoads) {
    auto* trap = MagicTrap("bolt", 7, {{1, 2, 3}, {4, 5, 6}}, {{9, 8}}, true, 0x30);
    // Tracked units and the countdown are set by hand, as they are running state that the record
    // does not give but a save has to keep.
    trap->tracked = {11, 12};
    trap->countdown = 4;
    CMemoryStream stream;
    trap->Save(stream);
    auto* copy = Make<CMagicTrapObject>(59);
    stream.Seek(0);
    ASSERT_TRUE(copy->LoadTrap(stream));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    // Both traps use the same world, so the loaded spell must be the very same object, not a
    // second one made from the descriptor.
    EXPECT_EQ(copy->GetSpell(), trap->GetSpell());
    ASSERT_EQ(copy->zones.size(), 2u);
    EXPECT_EQ(copy->zones[1].radius, 6.0f);
    EXPECT_EQ(copy->tracked, (std::vector<std::int32_t>{11, 12}));
    ASSERT_EQ(copy->points.size(), 1u);
    EXPECT_EQ(copy->points[0].y, 8.0f);
    EXPECT_EQ(copy->period, 7);
    EXPECT_EQ(copy->countdown, 4);
    EXPECT_TRUE(copy->aimAtOne);
    EXPECT_EQ(copy->targetSides, 0x30);
    for (int cut = 1; cut < 60; cut += 3) {
        CMemoryStream shortStream;
        mapobjecttest::CutShort(stream, cut, shortStream);
        auto* other = Make<CMagicTrapObject>(59);
        EXPECT_FALSE(other->LoadTrap(shortStream)) << cut;
        EXPECT_TRUE(other->zones.empty()) << cut;
        // Nothing of a broken stream may stay behind: the period is 10, not the saved 7, and the
        // two zones are absent even when the cut comes after them.
        EXPECT_EQ(other->period, 10) << cut;
    }
}

} // namespace
