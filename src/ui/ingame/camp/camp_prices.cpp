/*
 * Turns an item's value and condition and the trader's factors into whole prices, and sums those
 * into the cost of a trade. CampItemPrice gets the wear from CampItemWear and passes its
 * floating-point result through TruncatePrice; CampTradeCost multiplies each price by the item's
 * count, and CampCanPay tests a cost against a purse. Nothing here keeps state.
 */
#include "ui/ingame/camp/camp_prices.h"

#include <cmath>
#include <limits>

#include "gamedata/item.h"
#include "gamedata/items_database.h"

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool IsWeaponOrArmor(const CItem& item) {
    return item.GetType() == kItemKindWeapon || item.GetType() == kItemKindArmor;
}

// Truncation toward zero, clamped to the 32-bit range (NaN prices 0).
int TruncatePrice(double price) {
    if (std::isnan(price))
        return 0;
    // The bounds are tested before the cast, because converting a double outside the range of int
    // is undefined.
    if (price >= double(kInt32Max))
        return int(kInt32Max);
    if (price <= double(kInt32Min))
        return int(kInt32Min);
    return int(std::trunc(price));
}

} // namespace

float CampItemWear(const CItem& item) {
    if (item.maxCondition == 0.0f || !std::isfinite(item.maxCondition) || !std::isfinite(item.condition))
        return 0.0f;
    return 1.0f - item.condition / item.maxCondition;
}

int CampItemPrice(const CItem& item, int operation, const CampPriceFactors& factors) {
    if (operation < 0 || operation >= kCampPriceFactors)
        return 0;
    const double value = item.GetValue();
    double repair = 0.0;
    const bool worn = IsWeaponOrArmor(item) || operation == Repair;
    float wear = 0.0f;
    if (worn) {
        wear = CampItemWear(item);
        // Value 200, repair factor 0.5 and condition 75 of 100 give wear 0.25 and a repair of 25;
        // a weapon with a buy factor of 1 then costs 200 - 25 = 175.
        repair = double(value * factors[Repair] * wear);
    }
    if (operation == Repair) {
        if (wear == 0.0f || factors[Repair] == 0.0f)
            return 0;
        const int price = TruncatePrice(repair);
        // A repair of 0.4 truncates to 0 and is raised to 1, so wear is not mended for nothing.
        return price < 1 ? 1 : price;
    }
    // The value is narrowed to float first, so this product has single precision, unlike the
    // repair above.
    const double price = double(float(value) * factors[std::size_t(operation)]);
    if (IsWeaponOrArmor(item))
        return TruncatePrice(price - repair);
    return TruncatePrice(price);
}

std::int64_t CampLineCost(std::int32_t count, std::int32_t price) {
    return std::int64_t(count) * std::int64_t(price);
}

std::int64_t CampTradeCost(const std::vector<const CItem*>& buy, int buyOperation,
                           const std::vector<const CItem*>& sell, int sellOperation,
                           const CampPriceFactors& factors) {
    // Each line is below 2^62 and the tables hold a few entries, so the sum
    // cannot overflow 64 bits.
    std::int64_t cost = 0;
    for (const CItem* item : buy)
        if (item)
            cost += CampLineCost(item->count, CampItemPrice(*item, buyOperation, factors));
    // Buying 2 at 50 and selling 3 at 20 costs 100 - 60 = 40.
    for (const CItem* item : sell)
        if (item)
            cost -= CampLineCost(item->count, CampItemPrice(*item, sellOperation, factors));
    return cost;
}

bool CampCanPay(std::int64_t money, std::int64_t cost) {
    if (cost < kInt32Min || cost > kInt32Max)
        return false;
    if (money < cost)
        return false;
    // The upper bound matters for gains: a purse of 2147483000 with a cost of -1000 would pass
    // 2147483647 and is refused.
    const std::int64_t after = money - cost;
    return after >= kInt32Min && after <= kInt32Max;
}
