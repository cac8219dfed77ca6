/*
 * Empties a dead unit into lists of referenced items and a sum of money. Collect first makes the
 * items and draws the money of the unit's loot record, then takes what it carries, and finally
 * sets a flag that makes a second call return false. Every item is referenced for the caller
 * before the unit lets go of it.
 */
#include "spells/hoover.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/random.h"
#include "platform/runtime_rand.h"
#include "world/world_links.h"

namespace {

// Converting a double outside the target's range is undefined in C++, so such values are clamped
// to the 32-bit limits first.
std::int64_t SaturateToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(v);
}

} // namespace

// The amount is drawn before the chance is rolled, so an entry that ends up paying nothing has
// still used its random numbers. Changing that order shifts all later draws.
std::int32_t CHoover::DrawMoney(const LootMoneyEntry& entry) {
    // An entry that is not a number pays nothing.
    if (!std::isfinite(entry.chance) || !std::isfinite(entry.minimum) || !std::isfinite(entry.maximum))
        return 0;
    const double minimum = entry.minimum;
    const double maximum = entry.maximum;
    // A fixed amount is rounded, while an amount drawn from a range is truncated.
    std::int64_t amount = SaturateToInt(std::nearbyint(minimum));
    if (maximum > minimum) {
        const std::uint32_t w = IsaacNextRandom();
        // The factor is 1 / (2^32 - 1), so the draw covers the range including both ends. With 10
        // to 20, a w of about half its range gives 15.
        amount = SaturateToInt(minimum + double(w) * (maximum - minimum) * 2.3283064370807974e-10);
    }
    const int r = RuntimeRand();
    // For r from 0 to 32767 this gives 1 to 100: 0 gives 1, 32766 gives 100, and 32767 wraps round
    // to 1. A chance of 100 therefore pays each time and a chance of 0 does not pay.
    const int s = ((r * 100) / 32767) % 100 + 1;
    if (!(float(s) <= entry.chance))
        return 0;
    return std::int32_t(amount);
}

bool CHoover::Collect(ILootItemMaker* maker, ILootBody& body, std::vector<IWorldItem*>& collected,
                      std::vector<IWorldItem*>& made, std::int32_t& money) {
    if (body.GetFlags() & kCollectedFlag)
        return false;
    std::int64_t sum = 0;
    std::vector<std::string> texts;
    LootMoneyEntry entries[2];
    if (body.GetLoot(texts, entries)) {
        for (const std::string& text : texts) {
            IWorldItem* item = maker ? maker->CreateItem(text) : nullptr;
            if (!item)
                continue;
            // The reference from CreateItem belongs to `made` and this one to `collected`, so the
            // caller has to release such an item once for each list.
            item->AddRef();
            collected.push_back(item);
            made.push_back(item);
        }
        for (const LootMoneyEntry& entry : entries) {
            sum += DrawMoney(entry);
            // A negative entry lowers the sum; only the final total is raised to 0.
            sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
        }
    }
    money = std::int32_t(std::max<std::int64_t>(sum, 0));

    for (int slot = 0; slot < ILootBody::kQuickSlots; ++slot) {
        if (IWorldItem* item = body.GetQuickItem(slot)) {
            // Must come before the removal, which gives up the unit's reference and could
            // otherwise destroy the item.
            item->AddRef();
            collected.push_back(item);
        }
        body.RemoveQuickItem(slot);
    }
    const int count = body.GetBackpackCount();
    // All items are read before the first is removed, so the indices still match the count taken
    // above.
    for (int i = 0; i < count; ++i) {
        if (IWorldItem* item = body.GetBackpackItem(i)) {
            item->AddRef();
            collected.push_back(item);
        }
    }
    // From the front, while anything is left, never more often than it held.
    for (int i = 0; i < count && body.GetBackpackCount() > 0; ++i)
        body.RemoveFromBackpack(0);

    const std::int32_t key = body.GetKey();
    // Armour and weapons are taken only from units whose key lies in the named range; on other
    // units they stay in place.
    if (key >= kFirstNamedId && key <= kLastNamedId) {
        // Each piece comes off the slot it sits in, so none stays on the body
        // as a second copy of what was looted.
        for (int slot = 0; slot < ILootBody::kArmorSlots; ++slot) {
            if (IWorldItem* item = body.GetArmor(slot)) {
                item->AddRef();
                collected.push_back(item);
                body.RemoveArmor(slot);
            }
        }
        for (int slot = 0; slot < ILootBody::kWeaponSlots; ++slot) {
            if (IWorldItem* item = body.GetWeapon(slot)) {
                item->AddRef();
                collected.push_back(item);
                body.RemoveWeapon(slot);
            }
        }
    }
    body.SetFlags(body.GetFlags() | kCollectedFlag);
    return true;
}
