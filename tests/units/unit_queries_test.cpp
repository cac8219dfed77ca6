// What a unit answers about itself: database records and consider level,
// engage cost, animation speeds, and the item a thief takes.
#include <gtest/gtest.h>

#include "ai/rules_config.h"
#include "foundation/named_variables.h"
#include "foundation/random.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "writers/units_db_writer.h"

namespace {

using namespace unittest;
using namespace unitsdbwriter;

// A half whose consider level differs from every prototype's.
// A server half: the unit's own slots hold what it carries.
class LevelHalf : public RecordingHalf {
public:
    LevelHalf() : RecordingHalf(CUnitServer::kClassCode) {}
    // The prototypes in LoadDatabase carry levels 2, 5 and 9, so an answer of 17 can only come
    // from the half.
    int GetConsiderLevel() override { return 17; }
};

class UnitQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit_ = MakeUnit(manager_);
        // This reference belongs to the fixture, because half_ is a member and not a heap object.
        // Nothing here releases it.
        half_.AddRef();
        unit_->SetUnitHalf(&half_);
    }
    void TearDown() override {
        unit_->Release();
        unit_->Done();
        // The database and the rules are shared by the whole process, so what one test loads or
        // sets has to be cleared before the next.
        GetUnitsDatabase().Clear();
        ResetRulesConfig();
        // Reference counts back at zero show that the unit gave up what it held. A test must
        // therefore release an item it took and empty the unit before it ends.
        for (FakeItem* item : {&potion_, &wand_, &scroll_, &loot_, &coin_})
            EXPECT_EQ(item->refs, 0) << item->GetId();
    }
    // Three prototypes: two of one stats record with consider levels 2 and
    // 5, one naming a stats record that does not exist.
    void LoadDatabase() {
        // Field 41 holds the consider level. Ghost gets one although its stats record does not
        // exist, which separates the two lookups.
        const auto image = UnitsDatabaseImage({
            {kStatsTable, {Stats("wolf", 51, "unwolf")}},
            {kPrototypeTable,
             {Prototype("Wolf", "wolf", 20, 0).Int(41, 2), Prototype("Old wolf", "wolf", 40, 0).Int(41, 5),
              Prototype("Ghost", "nothing", 10, 0).Int(41, 9)}},
        });
        std::string error;
        // A failed ASSERT returns from this helper only, and the calling test goes on with
        // whatever the database then holds.
        ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    }

    UnitManager manager_;
    LevelHalf half_;
    CUnit* unit_ = nullptr;
    FakeItem potion_{201, 0x00010000u};
    FakeItem wand_{202, 0x00020000u};
    FakeItem scroll_{203, 0x00030000u};
    FakeItem loot_{204, 0x00040000u};
    FakeItem coin_{205, 0x00050000u};
};

TEST_F(UnitQueriesTest, RecordsComeByThePrototypeIndexAndNoneOutOfRange) {
    LoadDatabase();
    const CUnitsDatabase& db = GetUnitsDatabase();
    struct Case {
        std::int32_t index;
        const UnitPrototype* prototype;
        const UnitStatsRecord* stats;
    };
    // The expected pointers come from the database itself, so the unit must hand out the very same
    // records. Indices 0 and 1 share stats record 0.
    const Case cases[] = {
        {0, db.GetPrototype(0), db.GetStatsRecord(0)},
        {1, db.GetPrototype(1), db.GetStatsRecord(0)},
        {2, db.GetPrototype(2), nullptr}, // its stats record is missing
        {3, nullptr, nullptr},
        {-1, nullptr, nullptr},
        {-7, nullptr, nullptr},
    };
    // Without this check an empty database would make both sides null and the cases would pass for
    // nothing.
    ASSERT_NE(db.GetPrototype(1), nullptr);
    for (const Case& c : cases) {
        unit_->SetPrototypeIndex(c.index);
        EXPECT_EQ(unit_->GetPrototypeRecord(), c.prototype) << c.index;
        EXPECT_EQ(unit_->GetStatsRecord(), c.stats) << c.index;
        // The template index is set apart from the unit's own index but follows the same range
        // rule.
        unit_->SetTemplatePrototype(c.index);
        EXPECT_EQ(unit_->GetTemplatePrototypeRecord(), c.prototype) << c.index;
    }
}

TEST_F(UnitQueriesTest, TemplateByNameIsFoundAmongThePrototypeNamesOrNone) {
    // The unit is given the address of this local list, so the pointer is taken back at the end,
    // before the list goes away.
    const std::vector<std::string> names = {"Wolf", "Old wolf"};
    unit_->SetPrototypeNames(&names);
    // The position in the list is the answer. The two unknown names come after a hit on 0, so -1
    // also shows that a failed lookup replaces the earlier index.
    const std::pair<const char*, int> cases[] = {{"Old wolf", 1}, {"Wolf", 0}, {"wolf cub", -1}, {"", -1}};
    for (const auto& [name, index] : cases) {
        unit_->SetTemplatePrototypeByName(name);
        EXPECT_EQ(unit_->GetTemplatePrototype(), index) << name;
    }
    unit_->SetPrototypeNames(nullptr);
}

TEST_F(UnitQueriesTest, ConsiderLevelOfNamedUnitsIsTheHalfsAndOfOthersThePrototypes) {
    LoadDatabase();
    // A unit is named when its key is made from a name, as heroes' are.
    auto* named = static_cast<CUnit*>(manager_.RegisterInstant(50, NameToObjectId("bren")));
    ASSERT_NE(named, nullptr);
    named->AddRef();
    // A local half, so the unit must let go of it before the test returns. Setting the half to
    // null further down does that and also prepares the last check.
    LevelHalf namedHalf;
    namedHalf.AddRef();
    named->SetUnitHalf(&namedHalf);
    EXPECT_TRUE(named->IsNamed());
    EXPECT_FALSE(unit_->IsNamed());
    struct Case {
        bool named;
        std::int32_t index;
        int level;
    };
    // Row by row: index 2 still gives 9 without a stats record, so the level is read from the
    // prototype. The named unit answers 17 even with index -1, so its prototype is not consulted.
    const Case cases[] = {
        {false, 0, 2},
        {false, 1, 5},
        {false, 2, 9},
        {false, 3, kNoConsiderLevel},
        {false, -1, kNoConsiderLevel},
        {true, 0, 17},
        {true, -1, 17},
    };
    for (const Case& c : cases) {
        CUnit* unit = c.named ? named : unit_;
        unit->SetPrototypeIndex(c.index);
        EXPECT_EQ(unit->GetConsiderLevel(), c.level) << c.named << " " << c.index;
    }
    // A named unit without a half has no level to give.
    named->SetUnitHalf(nullptr);
    EXPECT_EQ(named->GetConsiderLevel(), kNoConsiderLevel);
    named->Release();
    named->Done();
}

// The cost is 10 plus 3 for each unit of distance, so 4 costs 22 and 30 costs 100. With a
// motivated player the distance counts up to 10, so both 10 and 25 cost 40. With an unmotivated
// player the cost is 1000000 at any distance tried.
TEST_F(UnitQueriesTest, EngageCostDependsOnPlayerAndMotivation) {
    FakePlayer player(1, 100);
    struct Case {
        bool hasPlayer;
        bool motivated;
        float distance;
        float cost;
    };
    const Case cases[] = {
        {false, false, 0.0f, 10.0f},     {false, false, 4.0f, 22.0f},     {false, true, 30.0f, 100.0f},
        {true, false, 4.0f, 1000000.0f}, {true, true, 4.0f, 22.0f},       {true, true, 10.0f, 40.0f},
        {true, true, 25.0f, 40.0f},      {true, false, 0.0f, 1000000.0f},
    };
    for (const Case& c : cases) {
        unit_->SetPlayer(c.hasPlayer ? &player : nullptr);
        // The same unit serves all cases, so the bit is stripped first and the other flags are
        // kept as they were.
        const std::int32_t flags = unit_->GetFlags() & ~kUnitPlayerMotivated;
        unit_->SetFlags(c.motivated ? flags | kUnitPlayerMotivated : flags);
        EXPECT_FLOAT_EQ(unit_->GetEngageCost(c.distance), c.cost)
            << c.hasPlayer << " " << c.motivated << " " << c.distance;
    }
    // The player is a local, and the unit outlives it until TearDown.
    unit_->SetPlayer(nullptr);
}

TEST_F(UnitQueriesTest, AnimationSpeedFactorFollowsTheRecordKind) {
    // Expected only for kind 50 with record kind 9. The same unit kind with record kind 2 still
    // gets 1.5, and kind 52 with record kind 9 gets 3.5.
    GetRulesConfig().humanCrossAnimationSpeed = 0.25f;
    // The slots do not follow the order of the record kinds. Kinds without a slot, such as 0, 4
    // and 15, play at 1.
    const float factors[6] = {1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f}; // kinds 2, 3, 8, 7, 9, 1
    struct Case {
        int unitKind;
        std::uint32_t recordKind;
        float factor;
    };
    const Case cases[] = {
        {51, 2, 1.5f}, {51, 3, 2.0f}, {51, 8, 2.5f},  {51, 7, 3.0f},  {51, 9, 3.5f}, {51, 1, 4.0f},
        {51, 0, 1.0f}, {51, 4, 1.0f}, {51, 15, 1.0f}, {50, 9, 0.25f}, {50, 2, 1.5f}, {52, 9, 3.5f},
    };
    for (const Case& c : cases) {
        CUnit* unit = MakeUnit(manager_, c.unitKind);
        unit->SetAnimationSpeedFactors(factors);
        // Bits outside 18..21 must not change the kind.
        const std::uint32_t flags = (c.recordKind << 18) | 0xFC03FFFFu;
        // For record kind 9 the flags are 0x240000 joined with the filler, 0xFC27FFFF, and the
        // kind read back must still be 9.
        EXPECT_FLOAT_EQ(unit->GetAnimationSpeedFactor(flags), c.factor) << c.unitKind << " " << c.recordKind;
        unit->Release();
        unit->Done();
    }
}

TEST_F(UnitQueriesTest, TakeRandomItemTakesTheBackpacksFirstItemBeforeQuickItems) {
    unit_->AddQuickItem(&potion_);
    unit_->AddToBackpack(&loot_);
    unit_->AddToBackpack(&coin_);
    // Clears the marks left by filling the unit, so the mask below shows what the taking alone
    // changed.
    unit_->GetStateSet().Reset();

    IUnitItem* first = unit_->TakeRandomItem();
    EXPECT_EQ(first, &loot_);
    EXPECT_EQ(loot_.refs, 1); // the reference is the caller's now
    // Bit 5 is the single mark expected, whether the item came from the backpack or from a quick
    // slot.
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 1u << 5);
    ASSERT_EQ(unit_->GetBackpack().size(), 1u);
    EXPECT_EQ(unit_->GetBackpack()[0], &coin_);
    EXPECT_EQ(unit_->GetQuickItem(0), &potion_);
    first->Release();

    IUnitItem* second = unit_->TakeRandomItem();
    EXPECT_EQ(second, &coin_);
    EXPECT_TRUE(unit_->GetBackpack().empty());
    second->Release();
    // Drops the potion that still sits in its quick slot, or TearDown would count a reference on
    // it.
    unit_->RemoveAllItems();
}

TEST_F(UnitQueriesTest, TakeRandomItemPicksAnOccupiedQuickSlotByTheSharedTable) {
    std::uint32_t material[CRandom::kSize];
    for (int seed = 0; seed < 6; ++seed) {
        // Each seed shifts the whole table by one, which gives six repeatable starting states for
        // the generator.
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = static_cast<std::uint32_t>(i * 2654435761u + static_cast<std::uint32_t>(seed));
        SharedRandom().SeedWith(material);
        // Quick slots 0 and 2 and 3 hold items; slot 1 is empty.
        unit_->AddQuickItem(&potion_);
        unit_->AddQuickItem(&wand_);
        unit_->AddQuickItem(&scroll_);
        unit_->AddQuickItem(&coin_);
        unit_->RemoveQuickItem(1);
        // Occupied slots in slot order, with the gap closed: a draw of 1 means the scroll in slot
        // 2, not the empty slot 1.
        IUnitItem* const held[] = {&potion_, &scroll_, &coin_};
        // Copied before the item is taken, so the prediction uses the word that the unit will draw
        // without moving the shared generator.
        CRandom copy = SharedRandom();
        IUnitItem* expected = held[IsaacNextRandom(copy) % 3u];
        unit_->GetStateSet().Reset();

        IUnitItem* taken = unit_->TakeRandomItem();
        EXPECT_EQ(taken, expected) << seed;
        EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 1u << 5);
        int left = 0;
        for (int i = 0; i < CUnit::kQuickSlots; ++i) {
            EXPECT_NE(unit_->GetQuickItem(i), taken);
            left += unit_->GetQuickItem(i) ? 1 : 0;
        }
        // Three items were held and one was taken, so two must remain.
        EXPECT_EQ(left, 2);
        // The shared table moved on by exactly one word.
        EXPECT_EQ(IsaacNextRandom(), IsaacNextRandom(copy));
        // The failed expectations above do not stop the test, so a null can still arrive here.
        if (taken)
            taken->Release();
        // The unit is reused for the next seed and has to start empty, with its references given
        // back.
        unit_->RemoveAllItems();
    }
}

TEST_F(UnitQueriesTest, TakeRandomItemFromAUnitCarryingNothingGivesNoneAndMarksNothing) {
    unit_->AddWeapon(&wand_); // weapons are never stolen
    unit_->GetStateSet().Reset();
    EXPECT_EQ(unit_->TakeRandomItem(), nullptr);
    // Nothing was taken, so the state must not be marked as changed.
    EXPECT_EQ(unit_->GetStateSet().GetDirtyMask(), 0);
    EXPECT_EQ(unit_->GetWeapon(0), &wand_);
    unit_->RemoveAllItems();
}

} // namespace
