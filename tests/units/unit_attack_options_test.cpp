// The attack options of real units: the server half answers them from the
// unit's statistics, its spell items, its parameters and its armour, and
// rebuilds them when its weapon or items change.
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ai/attack_options.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/spell.h"
#include "mapobjects/server_halves.h"
#include "units/server_half_fixture.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"

namespace {

using gamedatatest::ItemTest;
using unittest::UnitManager;

// A world that answers with constants, so a result can depend only on the unit under test. Its AI
// map and route objects are null, and code that asks for them has to cope with that.
class QuietWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return 100; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return nullptr; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return 2; }
};

// Each test spawns real units with their server halves and reads the answers back through the
// halves. The units themselves are referenced by `units`, the halves are owned by `halves`, and
// both live until the test ends.
class UnitAttackOptionsTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        worlds.Set(&world);
    }
    void TearDown() override {
        // Units go before the base fixture is torn down, because they still hold spell items made
        // through it. The halves and map halves are members, so they outlive this call.
        unittest::ReleaseUnits(units, nullptr, true);
        ItemTest::TearDown();
    }

    // Registers a unit under `key`, takes a reference that TearDown gives back, and binds a server
    // half to it. `statsClass` becomes the bare-hand class, which the cases use to switch the
    // table's rules. Everything else is the same for each unit, so differences in the options come
    // from the key, the class and the items.
    CUnitServer& Spawn(std::int32_t key, std::int32_t statsClass, float x) {
        auto* unit = static_cast<CUnit*>(manager.RegisterInstant(50, key));
        unit->AddRef();
        CUnitStats stats;
        stats.speed = 1.0f;
        stats.actions = 1.0f;
        stats.strength = stats.dexterity = stats.intelligence = 25.0f;
        // This reach comes back as the expected spell range of the class 16 case.
        stats.bareHandReach = 0.75f;
        stats.bareHandClass = statsClass;
        stats.naturalDamageMin = 2.0f;
        stats.naturalDamageRange = 1.0f;
        stats.naturalDamage[2] = 1.0f;
        unit->SetUnitStats(stats);
        unit->SetLocalPosition(Vector3{x, 2.0f, 0.0f});
        CUnitServer& half = unittest::BindServerHalf(*unit, halves);
        units.push_back(unit);
        return half;
    }
    // Returns null after a non-fatal failure, since a fatal assertion cannot be used in a function
    // that returns a value. The caller has to check the result.
    CSpell* GiveSpell(CUnitServer& half) {
        CItem* item = Items().CreateSpellItem("fa", &Spells());
        EXPECT_NE(item, nullptr);
        if (!item)
            return nullptr;
        half.GetUnit()->AddSpellItem(item);
        return item->GetSpell();
    }

    QuietWorld world;
    UnitManager manager;
    std::vector<std::unique_ptr<CUnitServer>> halves;
    std::vector<CUnit*> units;
    // After the halves, so that they lose their world before they end.
    unittest::ServerWorldScope worlds;
    // Units get raw pointers to these, so they are kept here until after TearDown has released the
    // units.
    std::vector<std::unique_ptr<CMapObjectServer>> mapHalves;
};

TEST_F(UnitAttackOptionsTest, TheTableComesFromTheUnitsAttackAndSpellItems) {
    struct Case {
        const char* what;
        std::int32_t key;
        std::int32_t statsClass;
        // Expected pairs of option type and slot, in table order. Slot -1 marks the unit's own
        // attack and slot 0 its first spell item, so {{0, -1}, {1, 0}} is the attack followed by
        // one spell.
        std::vector<std::pair<std::int32_t, std::int32_t>> offensive;
    };
    const Case cases[] = {
        {"an unnamed caster", 7001, 8, {{0, -1}, {1, 0}}},
        {"a name-derived identifier keeps only the attack", 1000000123, 8, {{0, -1}}},
        {"statistics class 16 casts at its natural range", 7002, 16, {{1, 0}}},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        CUnitServer& half = Spawn(c.key, c.statsClass, x += 4.0f);
        // The cast is needed for a fair comparison: the interface may sit at an offset inside the
        // half, so the pointer is converted before its address is compared.
        ASSERT_EQ(AsAttackUnit(half.GetUnit()), static_cast<IAttackUnit*>(&half)) << c.what;
        const CSpell* spell = GiveSpell(half);
        ASSERT_NE(spell, nullptr);
        // The fire arrow is prototype 0, a single-target damage spell.
        ASSERT_EQ(spell->GetPrototypeIndex(), 0);
        // The table is read only after this call, which rebuilds it with the spell item just
        // added.
        half.OnEquipmentChanged();
        const CAttackOptions& options = half.GetLogic().attackOptions;
        std::vector<std::pair<std::int32_t, std::int32_t>> got;
        for (const CAttackOption& o : options.offensive)
            got.push_back({o.type, o.slot});
        // Comparing whole vectors also catches a surplus option or a changed order.
        EXPECT_EQ(got, c.offensive) << c.what;
        EXPECT_TRUE(options.support.empty());
        for (const CAttackOption& o : options.offensive) {
            std::int16_t want[8];
            if (o.slot == -1) {
                EXPECT_FLOAT_EQ(o.range, half.GetWeaponReach()) << c.what;
                half.FillNaturalDamage(want);
                // Entry 0 tells the two sorts of option apart: zero for the attack, and the
                // largest 16-bit value for the spell below.
                EXPECT_EQ(o.damage[0], 0);
            } else {
                EXPECT_FLOAT_EQ(o.range, c.statsClass == 16 ? 0.75f : spell->range) << c.what;
                // The main target is not counted: a target count of 1 gives 0 extra, and a count
                // of 0 also gives 0 instead of -1.
                EXPECT_EQ(o.extraTargets, std::max(0, spell->targetCount - 1));
                half.GetSpellDamageByKind(o.slot, want);
                EXPECT_EQ(o.damage[0], 32767);
            }
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(o.damage[k], want[k]) << c.what << " kind " << k;
        }
        // The best rating is worked out again from the options themselves. Starting at 0 would let
        // an unrated table pass the equality, so the check for a positive rating follows.
        float best = 0.0f;
        for (const CAttackOption& o : options.offensive)
            best = std::max(best, CAttackOptions::GetRating(o));
        EXPECT_FLOAT_EQ(options.bestRating, best) << c.what;
        EXPECT_GT(options.bestRating, 0.0f) << c.what;
    }
}

TEST_F(UnitAttackOptionsTest, HealthAndBodyComeFromTheUnit) {
    CUnitServer& half = Spawn(7003, 8, 3.0f);
    mapHalves.push_back(std::make_unique<CMapObjectServer>());
    CMapObjectServer* params = mapHalves.back().get();
    // Parameter 8 is read back as the current hit points and 12 as the maximum. 29.6 must come out
    // as 30, which truncation would miss.
    params->GetParameters().Set(8, 29.6f);
    params->GetParameters().Set(12, 60.0f);
    half.GetUnit()->SetMapHalf(params);
    EXPECT_EQ(half.GetCurrentHitPoints(), 30);
    EXPECT_EQ(half.GetMaximumHitPoints(), 60);
    // No hit location was set up as crippled, so nothing is taken off the maximum.
    EXPECT_EQ(half.GetEffectiveMaxHitPoints(), 60);
    EXPECT_EQ(half.GetAttackBrain(), &half.GetLogic());
    EXPECT_EQ(half.GetUnitActionState(), half.GetActionState());
    EXPECT_EQ(half.IsOnGroundLayer(), half.GetUnit()->GetAILayer() == 0);
    EXPECT_FLOAT_EQ(half.GetPrototypeHeight(), half.GetUnit()->GetBodyHeight());
    EXPECT_FLOAT_EQ(half.GetRouteLimit(4.0f), 22.0f);
    // Without a map no standpoint can be planned.
    Vector3 end;
    EXPECT_FALSE(half.PlanStandpoint(*half.GetUnit(), 10.0f, 1.0f, end));
}

// The expected value is the maximum times one minus the summed weights of the crippled locations,
// then rounded. With 60 and a crippled weight of 0.25 that is 60 * 0.75 = 45.
TEST_F(UnitAttackOptionsTest, AHealerReckonsWithoutTheShareOfCrippledLocations) {
    struct Location {
        std::int32_t state;
        float weight;
    };
    struct Case {
        const char* what;
        float maximum;
        std::vector<Location> locations;
        std::int32_t effective;
    };
    // The weights need not add up to 1, as only crippled ones are subtracted. In the rounding case
    // 59.6 * 0.9 = 53.64 gives 54, where truncation would give 53.
    const Case cases[] = {
        {"no locations", 60.0f, {}, 60},
        {"whole, down and absent locations keep their shares",
         60.0f,
         {{kWhole, 0.25f}, {kDown, 0.25f}, {kAbsent, 0.5f}},
         60},
        {"one crippled arm", 60.0f, {{kWhole, 0.5f}, {kCrippled, 0.25f}}, 45},
        {"two crippled legs", 80.0f, {{kCrippled, 0.125f}, {kWhole, 0.5f}, {kCrippled, 0.125f}}, 60},
        {"the share is rounded like the maximum", 59.6f, {{kCrippled, 0.1f}}, 54},
        {"every location crippled", 40.0f, {{kCrippled, 0.5f}, {kCrippled, 0.5f}}, 0},
    };
    float x = 0.0f;
    // Raised before each use, so every unit gets a key of its own, starting at 7101.
    std::int32_t key = 7100;
    for (const Case& c : cases) {
        CUnitServer& half = Spawn(++key, 8, x += 4.0f);
        CUnitStats stats = half.GetUnit()->GetUnitStats();
        for (HitLocation& loc : stats.locations)
            loc = HitLocation{};
        // Guards the writes below, which index a fixed array.
        ASSERT_LE(c.locations.size(), std::size(stats.locations)) << c.what;
        for (std::size_t i = 0; i < c.locations.size(); ++i) {
            const Location& l = c.locations[i];
            HitLocation& loc = stats.locations[i];
            loc.state = l.state;
            loc.weight = l.weight;
            loc.maximum = c.maximum * l.weight;
            // A crippled location also gets hit points far below zero, so they agree with its
            // state: a maximum of 15 becomes -75.
            loc.hitPoints = l.state == kCrippled ? -5.0f * loc.maximum : loc.maximum;
        }
        // `stats` is a copy, so the edited locations reach the unit only through this call.
        half.GetUnit()->SetUnitStats(stats);
        mapHalves.push_back(std::make_unique<CMapObjectServer>());
        CMapObjectServer* params = mapHalves.back().get();
        // The current hit points match none of the expected results, so an answer taken from them
        // by mistake would fail.
        params->GetParameters().Set(8, 10.0f);
        params->GetParameters().Set(12, c.maximum);
        half.GetUnit()->SetMapHalf(params);
        EXPECT_EQ(half.GetMaximumHitPoints(), std::int32_t(std::nearbyint(c.maximum))) << c.what;
        EXPECT_EQ(half.GetEffectiveMaxHitPoints(), c.effective) << c.what;
    }
    // Without its parameters a unit has nothing to heal.
    CUnitServer& bare = Spawn(++key, 8, x += 4.0f);
    EXPECT_EQ(bare.GetEffectiveMaxHitPoints(), 0);
}

} // namespace
