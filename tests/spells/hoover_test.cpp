// The loot collector over a recording body: what it gathers, what it empties,
// the money it draws, and that a body is collected once.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <memory>

#include "foundation/random.h"
#include "platform/runtime_rand.h"
#include "spells/hoover.h"
#include "world/world_links.h"

namespace {

// Counts references but never deletes itself. The fixture or the maker owns the object, so a test
// can still read the count after the last Release.
class FakeItem : public IWorldItem {
public:
    explicit FakeItem(std::int32_t id) : id_(id) {}
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    std::int32_t GetId() const override { return id_; }
    int GetClassCode() const override { return 0; }
    int Segment() override { return 0; }
    // Starts with the reference of whoever holds the item first: the body's slot, or the creation
    // by the maker.
    int refs = 1;

private:
    std::int32_t id_;
};

// A body whose slots are plain pointers, null when empty. Each Remove call gives up the body's
// reference and clears the slot, so a collector that wants to keep an item must add its own
// reference before removing it.
class FakeBody : public ILootBody {
public:
    std::int32_t GetKey() const override { return key; }
    std::int32_t GetFlags() const override { return flags; }
    void SetFlags(std::int32_t f) override { flags = f; }
    bool GetLoot(std::vector<std::string>& texts, LootMoneyEntry (&entries)[2]) override {
        // On failure neither the texts nor the money entries are touched.
        if (!hasPrototype)
            return false;
        texts = loot;
        entries[0] = money[0];
        entries[1] = money[1];
        return true;
    }
    IWorldItem* GetQuickItem(int slot) override { return quick[std::size_t(slot)]; }
    void RemoveQuickItem(int slot) override { Drop(quick[std::size_t(slot)]); }
    int GetBackpackCount() override { return int(backpack.size()); }
    IWorldItem* GetBackpackItem(int i) override { return backpack[std::size_t(i)]; }
    void RemoveFromBackpack(int i) override {
        Drop(backpack[std::size_t(i)]);
        // Later items move down by one, so an index taken before the removal then names a
        // different item.
        backpack.erase(backpack.begin() + i);
    }
    IWorldItem* GetArmor(int slot) override { return armor[std::size_t(slot)]; }
    void RemoveArmor(int slot) override { Drop(armor[std::size_t(slot)]); }
    IWorldItem* GetWeapon(int slot) override { return weapons[std::size_t(slot)]; }
    void RemoveWeapon(int slot) override { Drop(weapons[std::size_t(slot)]); }

    // Takes the pointer by reference so that the slot itself becomes null. An empty slot is
    // accepted and stays empty.
    static void Drop(FakeItem*& item) {
        if (item)
            item->Release();
        item = nullptr;
    }

    std::int32_t key = 5000;
    std::int32_t flags = 0;
    bool hasPrototype = true;
    std::vector<std::string> loot;
    LootMoneyEntry money[2];
    std::array<FakeItem*, 4> quick{};
    std::vector<FakeItem*> backpack;
    std::array<FakeItem*, 7> armor{};
    std::array<FakeItem*, 4> weapons{};
};

// Makes an item for any text except one starting with "bad", which stands for a text that cannot
// be made. It owns what it makes, and the pointers it hands out stay valid while the list grows.
class FakeMaker : public ILootItemMaker {
public:
    IWorldItem* CreateItem(const std::string& text) override {
        if (text.rfind("bad", 0) == 0)
            return nullptr;
        // The id comes from the count before the insertion: 900, 901 and so on.
        items.push_back(std::make_unique<FakeItem>(int(items.size()) + 900));
        names.push_back(text);
        return items.back().get();
    }
    std::vector<std::unique_ptr<FakeItem>> items;
    std::vector<std::string> names;
};

class HooverTest : public ::testing::Test {
protected:
    // Both random sources are reached through free functions and not through the fixture, so each
    // test seeds them first and does not depend on the draws of another.
    void SetUp() override {
        std::uint32_t material[CRandom::kSize];
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = std::uint32_t(i * 2654435761u);
        SharedRandom().SeedWith(material);
        RuntimeSeedRand(1);
    }
    FakeItem* Item(std::int32_t id) {
        owned.push_back(std::make_unique<FakeItem>(id));
        return owned.back().get();
    }
    std::vector<std::int32_t> Ids(const std::vector<IWorldItem*>& items) {
        std::vector<std::int32_t> out;
        for (IWorldItem* i : items)
            out.push_back(i->GetId());
        return out;
    }

    std::vector<std::unique_ptr<FakeItem>> owned;
    CHoover hoover;
    FakeMaker maker;
};

TEST_F(HooverTest, IsAnUnregisteredBaseObject) {
    EXPECT_STREQ(hoover.GetClassName(), "CHoover");
    EXPECT_EQ(hoover.GetClassCode(), 31);
    EXPECT_STREQ(hoover.GetName(), "noname");
    EXPECT_STREQ(hoover.GetDescription(), "nodesc");
    EXPECT_EQ(hoover.Init(), 1);
    EXPECT_EQ(hoover.Segment(), 0);
    EXPECT_EQ(hoover.GetKey(), -1);
    EXPECT_EQ(hoover.GetOwner(), nullptr);
}

// Monsters keep what they wear; named units and heroes drop it.
TEST_F(HooverTest, GathersByKindOfUnit) {
    struct Case {
        const char* what;
        std::int32_t key;
        bool dropsGear;
    };
    // Both ends of the named range count as named; the id one past the end keeps its gear like a
    // monster.
    const Case cases[] = {
        {"monster", 5000, false},
        {"named unit", CHoover::kFirstNamedId, true},
        {"hero", CHoover::kLastNamedId, true},
        {"just past the names", CHoover::kLastNamedId + 1, false},
    };
    for (const Case& c : cases) {
        FakeBody body;
        body.key = c.key;
        // The refused text sits in the middle to show that it is skipped and the potion after it
        // is still made.
        body.loot = {"sword", "bad text", "potion"};
        body.quick = {Item(1), nullptr, Item(3), nullptr};
        body.backpack = {Item(10), Item(11)};
        body.armor[2] = Item(20);
        body.armor[6] = Item(26);
        body.weapons[1] = Item(31);
        // Kept aside because removing the armour clears the slot, and the count is checked
        // afterwards.
        FakeItem* helmet = body.armor[2];
        std::vector<IWorldItem*> collected;
        std::vector<IWorldItem*> made;
        // A value Collect could not give, so the 0 checked below must have been written by it.
        std::int32_t money = -5;
        ASSERT_TRUE(hoover.Collect(&maker, body, collected, made, money)) << c.what;
        // The order is made items, quick slots, backpack, armour, weapons. The maker lives through
        // all cases, so its ids go on: with 2 items made so far they are 900 and 901, with 4 they
        // are 902 and 903.
        std::vector<std::int32_t> expected{
            int(maker.items.size()) + 898, int(maker.items.size()) + 899, 1, 3, 10, 11};
        if (c.dropsGear)
            expected.insert(expected.end(), {20, 26, 31});
        EXPECT_EQ(Ids(collected), expected) << c.what;
        EXPECT_EQ(Ids(made), std::vector<std::int32_t>(expected.begin(), expected.begin() + 2));
        EXPECT_EQ(money, 0);
        for (FakeItem* q : body.quick)
            EXPECT_EQ(q, nullptr);
        EXPECT_TRUE(body.backpack.empty());
        EXPECT_EQ(body.armor[2] == nullptr, c.dropsGear) << c.what;
        EXPECT_EQ(body.weapons[1] == nullptr, c.dropsGear) << c.what;
        // One more reference each: the body's went with the slot.
        EXPECT_EQ(helmet->refs, 1);
        // One from the creation and one from the collecting; standing in both lists does not add a
        // third.
        EXPECT_EQ(maker.items.back()->refs, 2);
        EXPECT_TRUE(body.flags & CHoover::kCollectedFlag);
        // Twice: nothing.
        std::vector<IWorldItem*> again;
        std::int32_t money2 = 77;
        // A refused call must leave its outputs as they were, which is why money2 keeps its 77.
        EXPECT_FALSE(hoover.Collect(&maker, body, again, again, money2));
        EXPECT_TRUE(again.empty());
        EXPECT_EQ(money2, 77);
    }
}

TEST_F(HooverTest, BodyWithoutPrototypeGivesItsCarriedItemsOnly) {
    FakeBody body;
    body.hasPrototype = false;
    body.loot = {"sword"};
    // A certain 50 that must not be paid: texts and money both come through GetLoot, which fails
    // here. The money still becomes 0 instead of keeping the 1 it starts with.
    body.money[0] = {100.0f, 50.0f, 50.0f};
    body.backpack = {Item(10)};
    std::vector<IWorldItem*> collected, made;
    std::int32_t money = 1;
    ASSERT_TRUE(hoover.Collect(&maker, body, collected, made, money));
    EXPECT_EQ(Ids(collected), (std::vector<std::int32_t>{10}));
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(money, 0);
}

// Money entries against pinned draws of the shared table and the run-time rand.
TEST_F(HooverTest, MoneyEntries) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An entry pays when its chance is at least its draw, so 57 pays against 57 and 56 does not.
    // Fixed amounts are rounded one by one: 25 + 12.5 gives 25 + 12 = 37, where rounding the sum
    // would give 38. The limits apply to the sum: -80 + 30 is -50 and becomes 0, while two amounts
    // of 2e9 stop at the largest 32-bit value.
    struct Case {
        const char* what;
        // The numbers are chance in percent, minimum and maximum. With the maximum below the
        // minimum, the minimum is paid.
        LootMoneyEntry a, b;
        std::int32_t expected;
    };
    // With the run-time rand seeded 1 the first draws are 41 and 18467:
    // s = 1 and s = 57.
    const Case cases[] = {
        {"fixed amounts add", {100.0f, 25.0f, 25.0f}, {100.0f, 12.5f, 12.5f}, 37},
        {"ties round to even", {100.0f, 2.5f, 2.5f}, {100.0f, 3.5f, 3.5f}, 6},
        {"chance 0 never pays", {0.0f, 25.0f, 25.0f}, {-5.0f, 12.0f, 12.0f}, 0},
        {"chance above the draw", {100.0f, 25.0f, 25.0f}, {56.0f, 12.0f, 12.0f}, 25},
        {"chance at the draw", {100.0f, 25.0f, 25.0f}, {57.0f, 12.0f, 12.0f}, 37},
        {"negative money stops at 0", {100.0f, -80.0f, -80.0f}, {100.0f, 30.0f, 30.0f}, 0},
        {"maximum below minimum", {100.0f, 9.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, 9},
        {"not finite pays nothing", {100.0f, nan, 5.0f}, {100.0f, 4.0f, inf}, 0},
        {"infinite chance pays nothing", {inf, 4.0f, 4.0f}, {100.0f, 6.0f, 6.0f}, 6},
        {"sum saturates", {100.0f, 2.0e9f, 2.0e9f}, {100.0f, 2.0e9f, 2.0e9f}, 2147483647},
        {"huge amount saturates", {100.0f, 1.0e30f, 1.0e30f}, {0.0f, 0.0f, 0.0f}, 2147483647},
    };
    for (const Case& c : cases) {
        // Every case needs the same first two draws; without this only the first case would get
        // them.
        RuntimeSeedRand(1);
        FakeBody body;
        body.money[0] = c.a;
        body.money[1] = c.b;
        std::vector<IWorldItem*> collected, made;
        std::int32_t money = -1;
        ASSERT_TRUE(hoover.Collect(&maker, body, collected, made, money));
        EXPECT_EQ(money, c.expected) << c.what;
    }
}

TEST_F(HooverTest, RandomAmountsComeFromTheSharedTable) {
    // The table is read from the top down: word 255 first.
    const std::uint32_t w = SharedRandom().results[CRandom::kSize - 1];
    // The factor is 1 / 4294967295, so a table word of 0 gives 10 and the largest word gives the
    // full 100. The cast drops the fraction.
    const std::int32_t expected = std::int32_t(10.0 + double(w) * 90.0 * 2.3283064370807974e-10);
    RuntimeSeedRand(1);
    FakeBody body;
    body.money[0] = {100.0f, 10.0f, 100.0f};
    std::vector<IWorldItem*> collected, made;
    std::int32_t money = 0;
    ASSERT_TRUE(hoover.Collect(&maker, body, collected, made, money));
    EXPECT_EQ(money, expected);
    EXPECT_GE(money, 10);
    EXPECT_LE(money, 100);
}

} // namespace
