// The server world's loot step with the loot collector over real units of
// the sample units database: the villager's fixed money, once.
#include <gtest/gtest.h>

#include "foundation/random.h"
#include "platform/runtime_rand.h"
#include "spells/world_loot.h"
#include "units/unit.h"
#include "units/units_database.h"
#include "world/hero_units_fixture.h"

namespace {

// A looter that keeps what it is given and lets go at the end.
struct LootingPlayer : worldfakes::FakePlayer {
    ~LootingPlayer() override {
        for (IWorldItem* item : held)
            item->Release();
    }
    void AddItems(const std::vector<IWorldItem*>& list) override {
        for (IWorldItem* item : list) {
            item->AddRef();
            held.push_back(item);
        }
    }
    std::vector<IWorldItem*> held;
};

class WorldLootTest : public worldfakes::HeroUnitsTest {
protected:
    void SetUp() override {
        HeroUnitsTest::SetUp();
        // Units read their prototype records from the program's database.
        ASSERT_EQ(GetUnitsDatabase().Load(dir.path().string() + "/", "database.res"), 1);
        collector = std::make_unique<CWorldLootCollector>(*world);
        WorldServerLinks l = world->GetLinks();
        l.loot = collector.get();
        world->SetLinks(l);
        world->SetZoneType(kZoneGame);
    }
    void TearDown() override {
        HeroUnitsTest::TearDown();
        collector.reset();
        GetUnitsDatabase().Clear();
    }
    std::unique_ptr<CWorldLootCollector> collector;
};

TEST_F(WorldLootTest, ADeadUnitPaysItsPrototypesMoneyOnce) {
    struct Case {
        const char* prototype;
        std::int32_t id;
        std::int32_t money;
    };
    // The wolf's first entry pays 2..9 at 50 percent, its second never.
    const Case cases[] = {{"Villager", 5000, 25}, {"Villager", 1000000123, 25}};
    for (const Case& c : cases) {
        world->AddUnitToServer(c.id, c.prototype, "body", {20.0f, 20.0f, 0.0f});
        IWorldObject* body = world->GetObjectById(c.id);
        ASSERT_NE(body, nullptr);
        CUnit* unit = dynamic_cast<CUnit*>(body->GetMapObject());
        ASSERT_NE(unit, nullptr);
        unit->SetDead(true);
        LootingPlayer looter;
        EXPECT_TRUE(world->TakeBodyLoot(body, &looter)) << c.prototype;
        EXPECT_EQ(looter.money, c.money);
        EXPECT_TRUE(unit->GetFlags() & CHoover::kCollectedFlag);
        LootingPlayer second;
        EXPECT_FALSE(world->TakeBodyLoot(body, &second));
        EXPECT_EQ(second.money, 0);
    }
}

// The wolf's first entry draws its amount from the shared table's next word
// and pays when the run-time rand's draw is within its 50 percent; its
// second entry never pays.
TEST_F(WorldLootTest, RandomMoneyComesFromTheSeededDraws) {
    world->AddUnitToServer(5001, "Wolf", "wolf", {20.0f, 20.0f, 0.0f});
    IWorldObject* body = world->GetObjectById(5001);
    ASSERT_NE(body, nullptr);
    dynamic_cast<CUnit*>(body->GetMapObject())->SetDead(true);
    const CRandom& shared = SharedRandom();
    const std::uint32_t w = shared.count > 0 ? shared.results[shared.count - 1] : 0u;
    ASSERT_GT(shared.count, 0);
    RuntimeSeedRand(1); // first draw 41: s = 1, within 50
    LootingPlayer looter;
    EXPECT_TRUE(world->TakeBodyLoot(body, &looter));
    EXPECT_EQ(looter.money, std::int32_t(2.0 + double(w) * 7.0 * 2.3283064370807974e-10));
    EXPECT_GE(looter.money, 2);
    EXPECT_LE(looter.money, 9);
}

TEST_F(WorldLootTest, AnObjectThatIsNoUnitGivesNothing) {
    worldfakes::FakeObject& thing = AddUnit(77, {1.0f, 1.0f, 0.0f});
    thing.dead = true;
    LootingPlayer looter;
    EXPECT_FALSE(world->TakeBodyLoot(&thing, &looter));
    EXPECT_EQ(looter.money, 0);
}

} // namespace
