// What the camp charges: an item's price for each trade operation from the
// trader's price factors, the cost of a table of items, and whether the party
// can pay it. Costs are summed in 64 bits; a cost or a resulting purse that
// leaves the 32-bit range is never accepted.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CItem;

// The index of a price factor and of a price.
enum PriceOperation : int {
    SpellBuy = 0,
    SpellSell = 1,
    SpellConstructionFee = 2,
    SpellDeconstructionFee = 3,
    ItemBuy = 4,
    ItemSell = 5,
    ItemConstructionFee = 6,
    ItemDeconstructionFee = 7,
    Repair = 8,
};
// Told to a panel that shows no price.
constexpr int kNoPriceOperation = 9;
constexpr int kCampPriceFactors = 9;

using CampPriceFactors = std::array<float, kCampPriceFactors>;

// The part of an item's condition that is worn away: 1 - condition / maximum.
// 0 for an item whose maximum condition is 0 or not a finite number.
float CampItemWear(const CItem& item);

// The price of the item for the operation (0..8). Repair: the value times the
// repair factor times the wear, at least 1 when there is any wear and 0
// without; weapons and armour otherwise cost the operation's price less their
// repair; other items the value times the operation's factor. Truncated toward
// zero; a result beyond the 32-bit range is clamped to it. An operation outside
// 0..8 prices 0.
int CampItemPrice(const CItem& item, int operation, const CampPriceFactors& factors);

// count x price, in 64 bits.
std::int64_t CampLineCost(std::int32_t count, std::int32_t price);

// The cost of a trade: every buy item's count x buy price less every sell
// item's count x sell price (negative: the party gains). Null entries count 0.
std::int64_t CampTradeCost(const std::vector<const CItem*>& buy, int buyOperation,
                           const std::vector<const CItem*>& sell, int sellOperation,
                           const CampPriceFactors& factors);

// Whether a party holding `money` may pay `cost`: the cost fits 32 bits, the
// money covers it and the money afterwards fits 32 bits.
bool CampCanPay(std::int64_t money, std::int64_t cost);
