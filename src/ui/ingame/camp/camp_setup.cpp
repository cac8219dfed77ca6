/*
 * Answers the camp's questions from plain numbers, flags and callbacks. DecideCampOffer turns
 * named variables and a trader lookup into the shop flags, which CampModeOpen, CampStartMode,
 * CampHelpNumber and CampShowsAcceptButtons take as plain arguments. A panel event becomes a page
 * request in CampPanelEventPages, and ApplyCampPanelEvent carries that request out on the
 * inventories. CampPauseGuard alone remembers something between calls: the world it paused and
 * that world's earlier state, from Begin to End.
 */
#include "ui/ingame/camp/camp_setup.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/camp/inventory_panel.h"

namespace {

bool IsOne(const CampVariableReader& getVar, const char* name) {
    return getVar(name) == 1.0f;
}

int TruncatedId(float value) {
    if (!std::isfinite(value))
        return 0;
    // No float equals 2147483647; the literal rounds up to 2147483648, so this catches the first
    // value that no longer fits an int. Converting such a value with int() would be undefined.
    // Infinities never get here, they have already become 0.
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

} // namespace

CampOffer DecideCampOffer(const CampVariableReader& getVar, const CampTraderFinder& findTrader) {
    CampOffer offer;
    const int id = TruncatedId(getVar("constr.current"));
    // Zero and negative ids mean no trader at all, so unknownTrader stays false for them. An empty
    // finder counts as finding nobody.
    if (id > 0) {
        offer.traderId = id;
        const std::optional<CampTraderInfo> trader = findTrader ? findTrader(id) : std::nullopt;
        if (trader) {
            offer.traderFound = true;
            offer.spellShop = trader->spellShop;
            offer.itemShop = trader->itemShop;
        } else {
            offer.unknownTrader = true;
            offer.notes.push_back("camp: there is no trader " + std::to_string(id) +
                                  "; the camp opens without one and asks to leave");
        }
    }
    offer.noConstruction = IsOne(getVar, "i.noconstr");
    // Each "off" is read before its "on", so with both at exactly 1 and a trader found the shop
    // ends up open. Swapping the two would reverse that.
    if (IsOne(getVar, "i.offspellconstr"))
        offer.spellShop = false;
    if (IsOne(getVar, "i.onspellconstr")) {
        if (offer.traderFound)
            offer.spellShop = true;
        else
            offer.notes.push_back("camp: \"i.onspellconstr\" is ignored without a trader");
    }
    if (IsOne(getVar, "i.offitemconstr"))
        offer.itemShop = false;
    if (IsOne(getVar, "i.onitemconstr")) {
        if (offer.traderFound)
            offer.itemShop = true;
        else
            offer.notes.push_back("camp: \"i.onitemconstr\" is ignored without a trader");
    }
    return offer;
}

bool CampModeOpen(int mode, bool spellShop, bool itemShop, bool noConstruction) {
    switch (static_cast<CampMode>(mode)) {
    case CampMode::Weapons:
    case CampMode::Skills:
    case CampMode::Leave:
        return true;
    case CampMode::SpellTrade:
        return spellShop;
    case CampMode::SpellConstruction:
        return spellShop && !noConstruction;
    case CampMode::ItemTrade:
    case CampMode::Repair:
        return itemShop;
    case CampMode::ItemConstruction:
        return itemShop && !noConstruction;
    }
    return false;
}

int CampStartMode(bool spellShop, bool itemShop) {
    if (itemShop)
        return int(CampMode::ItemTrade);
    if (spellShop)
        return int(CampMode::SpellTrade);
    return int(CampMode::Weapons);
}

// The pages follow the sorting in InventoryCategory. Event 20 turns the party to page 1, its spell
// shapes and runes, and steps the spell assortment through pages 0 to 2, the prototype groups;
// event 21 steps it through the rune pages 3 and 4. If the sorting changes, these numbers must
// change with it.
CampPageRequest CampPanelEventPages(int event) {
    constexpr int kSpells = int(CampPanelCode::SpellAssortment);
    constexpr int kItems = int(CampPanelCode::ItemAssortment);
    if ((event >= 1 && event <= 10) || event == 16)
        return {2, 0, -1, 0};
    switch (event) {
    case 13:
        return {2, kItems, 5, 0};
    case 14:
        return {0, kItems, 0, 4};
    case 15:
        return {0, kItems, 4, 0};
    case 19:
        return {2, kSpells, 5, 0};
    case 20:
        return {1, kSpells, 0, 3};
    case 21:
        return {1, kSpells, 3, 2};
    default:
        return {};
    }
}

void ApplyCampPanelEvent(int event, CInventoryPanel* party, CInventoryPanel* spellAssortment,
                         CInventoryPanel* itemAssortment) {
    const CampPageRequest request = CampPanelEventPages(event);
    if (request.partyPage >= 0 && party != nullptr)
        party->SelectCategory(request.partyPage);
    CInventoryPanel* assortment = nullptr;
    if (request.assortment == int(CampPanelCode::SpellAssortment))
        assortment = spellAssortment;
    else if (request.assortment == int(CampPanelCode::ItemAssortment))
        assortment = itemAssortment;
    if (assortment == nullptr)
        return;
    if (request.count > 0)
        assortment->SelectCategoryInRange(request.first, request.count);
    else
        assortment->SelectCategory(request.first);
}

void CampPauseGuard::Begin(ICampPause& world) {
    // A second Begin must not read the state again: it would find the pause set by the first, and
    // End would then leave the world paused. In a network game world_ stays null, which makes End
    // do nothing.
    if (world_ != nullptr || world.IsNetworkGame())
        return;
    // Only the address is kept, so the world has to outlive the hold.
    world_ = &world;
    wasPaused_ = world.IsPaused();
    world.SetPaused(true);
}

void CampPauseGuard::End() {
    if (world_ == nullptr)
        return;
    world_->SetPaused(wasPaused_);
    world_ = nullptr;
}

std::optional<std::int32_t> CampHeroUnitKey(std::int32_t unitId,
                                            const std::function<bool(std::int32_t)>& taken) {
    // The sum needs 64 bits because a high id would overflow an int: 2147483000 gives 2247483000,
    // which the loop turns into 1. The same test wraps a search that steps past INT_MAX.
    std::int64_t key = std::int64_t(unitId) + kCampHeroUnitKeyShift;
    for (int tries = 0; tries < 1000000; ++tries, ++key) {
        if (key > INT_MAX || key < 1)
            key = 1;
        const auto candidate = static_cast<std::int32_t>(key);
        if (candidate != unitId && !(taken && taken(candidate)))
            return candidate;
    }
    return std::nullopt;
}

int CampNextHero(int current, int count, int step, const std::function<bool(int)>& isHuman) {
    if (count <= 0 || !isHuman)
        return -1;
    step = step < 0 ? -1 : 1;
    int index = current;
    if (index < 0 || index >= count)
        index = step > 0 ? -1 : count;
    // Going round count times visits each record once and ends on a valid current itself, so a
    // lone human hero is found again. With 3 records, current 2 and step 1 the order is 0, 1, 2.
    for (int tries = 0; tries < count; ++tries) {
        index += step;
        if (index >= count)
            index = 0;
        else if (index < 0)
            index = count - 1;
        if (isHuman(index))
            return index;
    }
    return -1;
}

int CampHelpNumber(int area, bool spellShop, bool itemShop, bool noConstruction) {
    switch (area) {
    case 4:
        return 105;
    case 5:
        return 106;
    case 6:
        // The shop conditions here and below repeat those in CampModeOpen and have to stay in step
        // with them.
        return spellShop ? 101 : 0;
    case 7:
        return spellShop && !noConstruction ? 103 : 0;
    case 8:
        return itemShop ? 100 : 0;
    case 9:
        return itemShop && !noConstruction ? 102 : 0;
    case 10:
        return itemShop ? 104 : 0;
    case 11:
        return 107;
    default:
        return 0;
    }
}

bool CampShowsAcceptButtons(int mode, bool itemShop, bool noConstruction) {
    return mode != int(CampMode::Weapons) || (itemShop && !noConstruction);
}

std::string CampCostText(std::int64_t cost) {
    // The format would print "+0" here. Other values change sign: a cost of 250 gives "-250", a
    // cost of -40 gives "+40".
    if (cost == 0)
        return "0";
    // The negation of the lowest value does not exist; one less is shown.
    const std::int64_t shown = cost == INT64_MIN ? INT64_MAX : -cost;
    char text[32];
    std::snprintf(text, sizeof text, "%+lld", static_cast<long long>(shown));
    return text;
}

float CampTurnHero(float angle, int direction, float dt) {
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    if (!std::isfinite(angle))
        angle = 0.0f;
    if (direction == 1)
        angle += 2.0f * dt;
    else if (direction == 2)
        angle -= 2.0f * dt;
    // An angle of 6.2 turned in direction 1 for 0.1 seconds reaches 6.4 and comes back as about
    // 0.117. The reduction also runs when no arrow is held.
    return std::fmod(angle, 2.0f * 3.14159265358979f);
}
