// The camp's prices: repair and trade prices of worn and new items, a broken
// maximum condition, table costs in 64 bits and whether a purse can pay them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "gamedata/item.h"
#include "ui/ingame/camp/camp_prices.h"

namespace {

// Buy 2, sell 0.5 for spells; 3 and 0.25 for items; fees apart; repair 0.5.
CampPriceFactors Factors() {
    return {2.0f, 0.5f, 7.0f, 9.0f, 3.0f, 0.25f, 11.0f, 13.0f, 0.5f};
}

template <class T>
std::unique_ptr<T> MakeItem(float value, float condition, float maxCondition, int count = 1) {
    auto item = std::make_unique<T>();
    item->value = value;
    item->condition = condition;
    item->maxCondition = maxCondition;
    item->count = count;
    return item;
}

TEST(CampPrices, NewWornAndBrokenWeaponsAndArmour) {
    struct Case {
        float value, condition, maxCondition;
        int op, expected;
    };
    // value 100, repair factor 0.5.
    const Case cases[] = {
        {100, 50, 50, Repair, 0},    // brand new: nothing to repair
        {100, 49.9f, 50, Repair, 1}, // barely worn: 0.1 rounds up to 1
        {100, 25, 50, Repair, 25},   // half worn: 100 * 0.5 * 0.5
        {100, 0, 50, Repair, 50},    // broken
        {100, 50, 50, ItemBuy, 300}, // new: full price
        {100, 25, 50, ItemBuy, 275}, // buy price less the repair
        {100, 25, 50, ItemSell, 0},  // 25 - 25
        {100, 0, 50, ItemSell, -25}, // a broken weapon sells below 0
        {100, 25, 0, Repair, 0},     // maximum condition 0: no wear
        {100, 25, 0, ItemSell, 25},  // and no repair taken off
        {100, 25, 50, 9, 0},         // no such operation
        {100, 25, 50, -1, 0},
    };
    const auto factors = Factors();
    for (const Case& c : cases) {
        auto weapon = MakeItem<CItemWeapon>(c.value, c.condition, c.maxCondition);
        auto armour = MakeItem<CItemArmor>(c.value, c.condition, c.maxCondition);
        EXPECT_EQ(CampItemPrice(*weapon, c.op, factors), c.expected)
            << "op " << c.op << " condition " << c.condition << "/" << c.maxCondition;
        EXPECT_EQ(CampItemPrice(*armour, c.op, factors), c.expected) << "armour op " << c.op;
    }
}

TEST(CampPrices, OtherItemsIgnoreWearExceptForRepair) {
    const auto factors = Factors();
    auto quick = MakeItem<CItemQuick>(40, 10, 40);
    EXPECT_EQ(CampItemPrice(*quick, ItemBuy, factors), 120); // wear not taken off
    EXPECT_EQ(CampItemPrice(*quick, ItemSell, factors), 10);
    EXPECT_EQ(CampItemPrice(*quick, Repair, factors), 15); // 40 * 0.5 * 0.75
    EXPECT_EQ(CampItemPrice(*quick, SpellConstructionFee, factors), 280);
    auto fractional = MakeItem<CItemQuick>(7, 1, 1);
    EXPECT_EQ(CampItemPrice(*fractional, ItemSell, factors), 1); // 1.75 truncates
    auto zeroRepair = Factors();
    zeroRepair[Repair] = 0.0f;
    auto worn = MakeItem<CItemWeapon>(100, 10, 50);
    EXPECT_EQ(CampItemPrice(*worn, Repair, zeroRepair), 0);
    EXPECT_EQ(CampItemPrice(*worn, ItemBuy, zeroRepair), 300);
    EXPECT_EQ(CampItemPrice(*worn, ItemSell, zeroRepair), 25);
}

TEST(CampPrices, HugeValuesClampInsteadOfWrapping) {
    auto factors = Factors();
    factors[ItemBuy] = 1e6f;
    auto gem = MakeItem<CItemLoot>(1e9f, 1, 1);
    EXPECT_EQ(CampItemPrice(*gem, ItemBuy, factors), std::numeric_limits<std::int32_t>::max());
    factors[ItemSell] = -1e6f;
    EXPECT_EQ(CampItemPrice(*gem, ItemSell, factors), std::numeric_limits<std::int32_t>::min());
}

TEST(CampPrices, TableCostsAreSummedIn64Bits) {
    auto factors = Factors();
    factors[ItemBuy] = 1.0f;
    // A stack of 1,000,000 priced 10,000 each.
    auto stack = MakeItem<CItemLoot>(10000, 1, 1, 1000000);
    ASSERT_EQ(CampItemPrice(*stack, ItemBuy, factors), 10000);
    const std::int64_t cost = CampTradeCost({stack.get()}, ItemBuy, {}, ItemSell, factors);
    EXPECT_EQ(cost, std::int64_t{10000000000});
    EXPECT_FALSE(CampCanPay(std::numeric_limits<std::int32_t>::max(), cost));
    // Selling it is a gain far beyond what a purse holds.
    const std::int64_t gain = CampTradeCost({}, ItemBuy, {stack.get()}, ItemBuy, factors);
    EXPECT_EQ(gain, -std::int64_t{10000000000});
    EXPECT_FALSE(CampCanPay(0, gain));

    // Buying and selling at once: 2 x 300 bought, 3 x 10 and a worn sword sold.
    auto bought = MakeItem<CItemQuick>(100, 1, 1, 2);
    auto sold = MakeItem<CItemQuick>(40, 1, 1, 3);
    auto sword = MakeItem<CItemWeapon>(100, 25, 50);
    const auto prices = Factors();
    EXPECT_EQ(CampTradeCost({bought.get(), nullptr}, ItemBuy, {sold.get(), sword.get()}, ItemSell, prices),
              600 - 30 - 0);
    EXPECT_EQ(CampTradeCost({bought.get()}, SpellBuy, {sold.get()}, SpellSell, prices), 400 - 60);
    EXPECT_EQ(CampLineCost(std::numeric_limits<std::int32_t>::min(), -1), std::int64_t{2147483648});
}

TEST(CampPrices, PurseMustCoverTheCostWithinRange) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int64_t money, cost;
        bool ok;
    };
    const Case cases[] = {
        {100, 100, true},    {100, 101, false},    {0, 0, true},       {0, -50, true},
        {kMax, -1, false},   {kMax - 1, -1, true}, {kMax, kMax, true}, {kMax, kMax + 1, false},
        {kMax, kMin, false}, {-10, -5, false},     {-10, -20, true},   {kMax, kMin - 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CampCanPay(c.money, c.cost), c.ok) << c.money << " pays " << c.cost;
}

} // namespace
