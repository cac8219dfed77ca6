// Real units as the brains' perception reads them: the senses of the
// parameter block scaled by the server half's factors, the brain, record and
// alarm of the server half, hostility by side, and the real perception steps
// (sight, hearing of steps) between units on a small written map.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_map_fixtures.h"
#include "ai/perception.h"
#include "ai/unit_logic.h"
#include "foundation/random.h"
#include "units/unit.h"
#include "units/server_half_fixture.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"

namespace {

using unittest::MakeUnit;
using unittest::UnitManager;

// The world the server halves run against, with fixed answers: the tick stays where the test
// leaves it, nothing is paused and there are no route objects. The map is null until SetUp points
// it at the loaded one.
class SenseWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return map; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return 0; }
    std::int32_t tick = 16;
    CAIMap* map = nullptr;
};

class SenseRelations : public IPerceptionWorld {
public:
    // A side counts itself as its one friend. The range test keeps the shift defined, since
    // shifting a 32-bit value by a negative count or by 32 and more is undefined in C++; such
    // sides get an empty mask.
    std::uint32_t GetFriendMask(int side) const override { return side >= 0 && side < 32 ? 1u << side : 0u; }
    void SendUnitEventToViewers(CMapObject&, int) override {}
};

class UnitPerceptionTest : public ::testing::Test {
protected:
    // The world is given its loaded map and then set as current before a test spawns a unit, so
    // the halves made in Spawn find both in place. The shared perception context outlives the
    // fixture, so it is copied before being aimed at this map and these relations.
    void SetUp() override {
        ASSERT_TRUE(unittest::LoadFlatZone(dir, map, false));
        world.map = &map;
        worlds.Set(&world);
        savedContext = SharedPerceptionContext();
        SharedPerceptionContext().map = &map;
        SharedPerceptionContext().world = &relations;
        SharedPerceptionContext().eyeReady = 0;
    }
    // The units go first, while the map they were added to and their server halves still exist;
    // those are members and end after this body. Restoring the context keeps it from pointing into
    // a fixture that is gone.
    void TearDown() override {
        unittest::ReleaseUnits(units, &map);
        SharedPerceptionContext() = savedContext;
    }

    // A unit with a server half (unless told), standing at `at` facing +x.
    CUnit& Spawn(const Vector3& at, int side, float sight, float hearing, bool withHalf = true) {
        CUnit* unit = MakeUnit(manager);
        CUnitStats stats;
        // Row 0 is sight and row 3 hearing. Both columns get the same number, so tests that use
        // Spawn as it is need not care which column the perception reads.
        stats.perceptionA[0][0] = stats.perceptionA[0][1] = sight;
        stats.perceptionA[3][0] = stats.perceptionA[3][1] = hearing;
        stats.perceptionB[0][0] = stats.perceptionB[0][1] = 1.0f;
        stats.perceptionB[3][0] = stats.perceptionB[3][1] = 1.0f;
        stats.viewCone = -1.0f;
        stats.peripheralRange = 1.0f;
        for (int i = 0; i < 6; ++i)
            stats.locations[i].state = kWhole;
        unit->SetUnitStats(stats);
        // Eyes 1.8 above the ground.
        UnitFigureSizes sizes;
        sizes.flags = 2u;
        sizes.height = 1.0f;
        unit->SetFigureSizes(sizes);
        unit->SetLocalPosition(at);
        unit->TurnToDirection(Vector3{1.0f, 0.0f, 0.0f});
        unit->SetSide(side);
        // Side 1 is set against side 2, and any other side against side 1. Units of sides 1 and 2
        // are thus enemies of each other, while two units of side 1 are not.
        unit->SetEnemySides(side == 1 ? 1u << 2 : 1u << 1);
        if (withHalf) {
            halves.push_back(std::make_unique<CUnitServer>());
            // This reference stays good when the vector grows, because growth moves the owning
            // pointers and not the halves. The half is referenced and initialised before the unit
            // gets it.
            CUnitServer& half = *halves.back();
            half.AddRef();
            half.Init();
            unit->SetUnitHalf(&half);
        }
        // Comes after the placing and turning, so footprint and grid entry belong to the final
        // position. The grid check is an EXPECT because the ASSERT macros return no value and
        // cannot be used in a function that returns a reference.
        unit->UpdateFootprint();
        EXPECT_TRUE(map.GetSectorGrid().AddObject(unit));
        units.push_back(unit);
        return *unit;
    }
    // Dereferences without a check, so the unit must have been spawned with a half.
    static CUnitServer& Half(CUnit& unit) { return *unit.GetServerUnitHalf(); }

    testsupport::TempDir dir;
    CAIMap map;
    SenseWorld world;
    SenseRelations relations;
    UnitManager manager;
    std::vector<CUnit*> units;
    // Owns the halves, while the units hold plain pointers to them; the units must therefore be
    // released first, which TearDown does.
    std::vector<std::unique_ptr<CUnitServer>> halves;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
    CPerceptionContext savedContext;
};

TEST_F(UnitPerceptionTest, ValuesComeFromTheBlockAndTheHalfsFactors) {
    CUnit& unit = Spawn({20, 20, 0}, 1, 0.0f, 0.0f);
    CUnitStats stats = unit.GetUnitStats();
    for (int i = 0; i < 6; ++i) {
        stats.perceptionA[i][0] = 1000.0f; // bases are not read
        // A different number in each row makes a mixed-up row show. The ranges are expected from
        // rows 0, 2, 3 and 4 as 10, 12, 13 and 14, the factors as 0.5, 2.5, 3.5 and 4.5; an 11 or
        // 15 would mean that row 1 or 5 was read.
        stats.perceptionA[i][1] = 10.0f + float(i);
        stats.perceptionB[i][0] = 1000.0f;
        stats.perceptionB[i][1] = 0.5f + float(i);
    }
    stats.viewCone = 0.25f;
    stats.peripheralRange = 3.5f;
    unit.SetUnitStats(stats);
    // Posture 0 halves the visibility factor of the half.
    unit.SetPosture(0, 0);
    // Called after the posture change so that the factors take it in.
    Half(unit).UpdatePerceptionFactors();
    const float* factors = Half(unit).GetPerceptionFactors();
    const PerceptionValues& v = unit.GetPerceptionValues();
    struct Field {
        const char* name;
        float got, want;
    };
    const Field fields[] = {
        {"noise", v.noiseMultiplier, factors[0]},
        {"hearing", v.hearingMultiplier, factors[1]},
        {"visibility", v.visibilityMultiplier, factors[2]},
        {"sight", v.sightMultiplier, factors[3]},
        {"sight range", v.sightRange, 10.0f},
        {"sense-life range", v.senseLifeRange, 12.0f},
        {"hearing range", v.hearingRange, 13.0f},
        {"smell range", v.smellRange, 14.0f},
        {"visibility factor", v.visibilityFactor, 0.5f},
        {"life sign", v.lifeSignFactor, 2.5f},
        {"step noise", v.stepNoise, 3.5f},
        {"smell factor", v.smellFactor, 4.5f},
        {"view cone", v.viewConeCos, 0.25f},
        {"peripheral", v.peripheralRadius, 3.5f},
    };
    for (const Field& f : fields)
        EXPECT_FLOAT_EQ(f.got, f.want) << f.name;
    // The table shows that unit and half agree; this pins the number itself, so a posture that
    // changed nothing on either side would still be caught.
    EXPECT_FLOAT_EQ(factors[2], 0.5f);
    // The eye terms add up to the standing figure height.
    UnitFigureSizes sizes;
    // The last figure carries a conspicuous length and base of 9.0 beside flags 2, so terms taken
    // from the wrong fields would spoil the sum.
    const struct {
        std::uint32_t flags;
        float height, length, base;
    } figures[] = {{2u, 1.0f, 0.0f, 0.0f}, {0u, 0.0f, 2.0f, 0.3f}, {2u, 0.5f, 9.0f, 9.0f}};
    for (const auto& f : figures) {
        sizes.flags = f.flags;
        sizes.height = f.height;
        sizes.length = f.length;
        sizes.baseHeight = f.base;
        unit.SetFigureSizes(sizes);
        const EyeTerms eye = unit.GetEyeTerms();
        EXPECT_FLOAT_EQ(1.8f * eye.heightTerm + eye.offset1 + eye.offset2, unit.GetFigureHeight()) << f.flags;
    }
}

TEST_F(UnitPerceptionTest, TheServerHalfGivesBrainRecordAlarmAndFlags) {
    CUnit& unit = Spawn({20, 20, 0}, 1, 5.0f, 5.0f);
    CUnit& bare = Spawn({24, 20, 0}, 2, 5.0f, 5.0f, false);
    IPerceptionUnit* cast = AsPerceptionUnit(&unit);
    ASSERT_EQ(cast, static_cast<IPerceptionUnit*>(&unit));
    EXPECT_EQ(&cast->GetUnitObject(), &unit);
    EXPECT_EQ(cast->GetPerceptionRecord(), &Half(unit).GetLogic().record);
    EXPECT_EQ(cast->GetPerceptionBrain(), &Half(unit).GetLogic());
    EXPECT_EQ(cast->GetAlarmState(), &Half(unit).GetAlarmState());
    EXPECT_EQ(cast->GetPlayerKey(), -1);
    EXPECT_EQ(Half(unit).GetBrainPerceptionUnit(), cast);
    // Both values are tried, so a getter that returns a constant fails on one of them.
    for (bool on : {true, false}) {
        Half(unit).SetAlertFlag(on);
        EXPECT_EQ(cast->GetAlertFlag(), on);
        Half(unit).GetLogic().alwaysActive = on ? 1 : 0;
        EXPECT_EQ(cast->IsKeptActive(), on);
    }
    // Without a server half: nothing to keep, nothing to sense with.
    IPerceptionUnit* plain = AsPerceptionUnit(&bare);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPerceptionRecord(), nullptr);
    EXPECT_EQ(plain->GetPerceptionBrain(), nullptr);
    EXPECT_EQ(plain->GetAlarmState(), nullptr);
    EXPECT_FALSE(plain->GetAlertFlag());
    EXPECT_FALSE(plain->IsKeptActive());
    // The unit was spawned with sight 5 and still reads 0: without a half the ranges of its
    // parameter block are not passed on.
    EXPECT_EQ(plain->GetPerceptionValues().sightRange, 0.0f);
    EXPECT_EQ(plain->GetPerceptionValues().visibilityMultiplier, 0.0f);
}

TEST_F(UnitPerceptionTest, HostilityFollowsEnemySidesAndTargetMask) {
    CUnit& a = Spawn({20, 20, 0}, 1, 5.0f, 5.0f);
    CUnit& b = Spawn({22, 20, 0}, 2, 5.0f, 5.0f);
    struct Case {
        std::uint32_t enemies, mask;
        int otherSide;
        bool hostile;
    };
    // Hostility needs the other's side bit in both the enemy sides and the target mask. For side 2
    // that bit is 4: clearing it in the mask, or having no enemy sides, turns the answer to false.
    // Side 31 tries the top bit.
    const Case cases[] = {
        {1u << 2, 0xFFFFFFFFu, 2, true},  {1u << 2, ~(1u << 2), 2, false}, {0u, 0xFFFFFFFFu, 2, false},
        {1u << 31, 0xFFFFFFFFu, 31, true}, {1u << 2, 0xFFFFFFFFu, 3, false},
    };
    for (const Case& c : cases) {
        // Only the masks of the asking unit change. The other one keeps side 1 among its enemies
        // from Spawn, yet the third case is false, so hostility need not be mutual.
        a.SetEnemySides(c.enemies);
        a.SetTargetMask(c.mask);
        b.SetSide(c.otherSide);
        // Typed as the interface so that the call picks the overload for perception units; the
        // cast below picks the one for CUnit.
        const IPerceptionUnit& other = b;
        EXPECT_EQ(a.IsEnemyOf(other), c.hostile) << c.enemies << " " << c.mask << " " << c.otherSide;
        // The same answer as between the units themselves.
        EXPECT_EQ(a.IsEnemyOf(other), a.IsEnemyOf(static_cast<const CUnit&>(b)));
    }
}

TEST_F(UnitPerceptionTest, RealPerceptionSeesWithinTheSightRangeAndHearsSteps) {
    // Observer with sight 6 facing +x; enemies at 4, 8 and 12 ahead.
    CUnit& observer = Spawn({4, 10, 0}, 1, 6.0f, 10.0f);
    CUnit& near = Spawn({8, 10, 0}, 2, 1.0f, 1.0f);
    CUnit& far = Spawn({12, 10, 0}, 2, 1.0f, 1.0f);
    CUnit& farther = Spawn({16, 10, 0}, 2, 1.0f, 1.0f);
    CPerceptionRecord& record = Half(observer).GetLogic().record;
    for (int tick = 0; tick < 12; ++tick)
        perception::UpdatePerception(observer, record, SharedPerceptionContext());
    EXPECT_TRUE(record.IsSeen(&near));
    EXPECT_FALSE(record.IsSeen(&far));
    EXPECT_FALSE(record.IsSeen(&farther));
    EXPECT_EQ(record.GetNearestEnemy(observer), &near);

    // Noises: heard within hearing x loudness (10 x 1), from enemies only.
    struct Step {
        CUnit* walker;
        bool heard;
    };
    // The walkers are 8, 12 and 4 away from the observer. The first is heard although it was not
    // seen, so hearing does not hang on sight.
    const Step steps[] = {{&far, true}, {&farther, false}, {&near, true}};
    for (const Step& s : steps) {
        // Without this the entry left by the far walker would make the next one, out of reach,
        // look heard.
        record.heard.clear();
        // No perception update follows before the check, so the noise has to reach the record
        // within this call.
        map.GetStimulusMap().EmitNoise(*s.walker, 1.0f, 26, nullptr);
        EXPECT_EQ(!record.heard.empty(), s.heard) << s.walker->GetKey();
    }
    CUnit& distant = Spawn({28, 10, 0}, 2, 1.0f, 1.0f);
    record.heard.clear();
    map.GetStimulusMap().EmitNoise(distant, 1.0f, 26, nullptr);
    EXPECT_TRUE(record.heard.empty());
    // About 2.8 from the observer, well inside its hearing of 10, so it is the side that keeps
    // this noise out of the record.
    CUnit& friendly = Spawn({6, 12, 0}, 1, 1.0f, 1.0f);
    record.heard.clear();
    map.GetStimulusMap().EmitNoise(friendly, 1.0f, 26, nullptr);
    EXPECT_TRUE(record.heard.empty());
}

TEST_F(UnitPerceptionTest, KeepingRangedDistanceNeedsARangedSoundUnit) {
    CUnit& unit = Spawn({10, 10, 0}, 1, 5.0f, 5.0f);
    struct Case {
        const char* name;
        float reach;
        std::int32_t bareHandClass;
        int layer;
        int crippled; // location made crippled, -1 none
        float legFactor, armFactor;
        bool keeps;
    };
    // The first row passes and the others change one or two of its values. They fix the limits:
    // layer 5 passes and 6 fails, and a factor of 0.6 fails while 0.61 passes, so the factors must
    // lie strictly above 0.6.
    const Case cases[] = {
        {"bare-handed ranged attack", 2.0f, 8, 3, -1, 1.0f, 1.0f, true},
        {"melee reach", 1.0f, 8, 3, -1, 1.0f, 1.0f, false},
        {"no natural attack", 2.0f, 16, 3, -1, 1.0f, 1.0f, false},
        {"movement layer 6", 2.0f, 8, 6, -1, 1.0f, 1.0f, false},
        {"movement layer 5", 2.0f, 8, 5, -1, 1.0f, 1.0f, true},
        {"a crippled location", 2.0f, 8, 3, 2, 1.0f, 1.0f, false},
        {"legs at the damage level 0.6", 2.0f, 8, 3, -1, 0.6f, 1.0f, false},
        {"arms at 0.5", 2.0f, 8, 3, -1, 1.0f, 0.5f, false},
        {"both above 0.6", 2.0f, 8, 3, -1, 0.61f, 0.7f, true},
    };
    for (const Case& c : cases) {
        CUnitStats stats = unit.GetUnitStats();
        stats.bareHandReach = c.reach;
        stats.bareHandClass = c.bareHandClass;
        stats.legFactor = c.legFactor;
        stats.armFactor = c.armFactor;
        // All six states are written on each pass, so the location crippled in one row is whole
        // again in the next.
        for (int i = 0; i < 6; ++i)
            stats.locations[i].state = i == c.crippled ? kCrippled : kWhole;
        unit.SetUnitStats(stats);
        unit.SetAiLayer(c.layer);
        EXPECT_EQ(Half(unit).CanKeepRangedDistance(), c.keeps) << c.name;
    }
}

TEST_F(UnitPerceptionTest, APlayersUnitsTickWritesHowCloseItsEnemiesAreToNoticingIt) {
    // The hero (side 1) stands 4 ahead of an enemy whose sight reaches 6 and
    // 12 from one that sees only 1; a wolf of nobody's beside it.
    unittest::FakePlayer player(0, 1);
    CUnit& hero = Spawn({4, 10, 0}, 1, 1.0f, 1.0f);
    CUnit& watcher = Spawn({8, 10, 0}, 2, 6.0f, 0.0f);
    CUnit& blind = Spawn({16, 10, 0}, 2, 1.0f, 0.0f);
    CUnit& stray = Spawn({5, 12, 0}, 1, 1.0f, 1.0f);
    // Spawn leaves units facing +x, which is away from the hero here.
    watcher.TurnToDirection(Vector3{-1.0f, 0.0f, 0.0f});
    hero.SetPlayer(&player);
    for (CUnit* u : {&hero, &stray})
        for (int tick = 0; tick < 12; ++tick)
            perception::UpdatePerception(*u, Half(*u).GetLogic().record, SharedPerceptionContext());
    // With no candidates the expected and the written margins could agree without an enemy having
    // been weighed.
    ASSERT_FALSE(Half(hero).GetLogic().record.candidates.empty());

    float want[CUnit::kDetectionMargins];
    // Worked out straight from the record before the tick. Nothing moves in between, so Segment
    // must arrive at the same numbers.
    Half(hero).GetLogic().record.ComputeExposure(hero, want);
    Half(hero).Segment();
    Half(stray).Segment();
    const float* got = hero.GetDetectionMargins();
    for (int i = 0; i < CUnit::kDetectionMargins; ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    // The watcher 4 away with sight 6 all but sees the hero; the fourth
    // margin is never written below 3.
    EXPECT_LT(got[0], 1.0f);
    EXPECT_FLOAT_EQ(got[3], 3.0f);
    // A unit of nobody keeps its margins as they were.
    for (int i = 0; i < CUnit::kDetectionMargins; ++i)
        EXPECT_FLOAT_EQ(stray.GetDetectionMargins()[i], 3.0f) << i;
    (void)blind;

    // Once the watcher is gone from sight range the hero is safe again.
    watcher.SetLocalPosition({30, 10, 0});
    // The watcher is now 26 away with a sight of 6. No perception update runs first, so the tick
    // itself has to measure the positions again instead of keeping the old margin.
    Half(hero).Segment();
    EXPECT_FLOAT_EQ(hero.GetDetectionMargins()[0], 3.0f);
    // The player is a local that ends with this body, while the unit lives until TearDown;
    // unlinking it leaves no dangling pointer.
    hero.SetPlayer(nullptr);
}

} // namespace
