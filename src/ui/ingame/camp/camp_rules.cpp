/*
 * Holds the camp's rules as functions without state: the texts of a mode, the items it takes from
 * a panel, the weapon left active after a removal and the distance of a wheel scroll. Mode numbers
 * arrive as plain ints, so each function that takes one has an answer for a number outside the
 * enum.
 */
#include "ui/ingame/camp/camp_rules.h"

#include <cmath>
#include <cstdint>

#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "ui/ingame/items/item_classes.h"

namespace {

struct ModeTexts {
    const char* name;
    const char* topic;
};

// The mode number is the index, so the entries must stay in the order of CampMode.
constexpr ModeTexts kModeTexts[kCampModes] = {
    {"mode_weapons", "camp_weapons"},        {"mode_spells", "camp_skills"},
    {"mode_spelltrade", "camp_spell_trade"}, {"mode_spellconstr", "camp_spell_constr"},
    {"mode_itemtrade", "camp_item_trade"},   {"mode_itemconstr", "camp_item_constr"},
    {"mode_itemrepair", "camp_repair"},      {"quit", nullptr},
};

bool IsWeaponOrArmor(const CItem& item) {
    return item.GetType() == kItemKindWeapon || item.GetType() == kItemKindArmor;
}

} // namespace

const char* CampModeNameKey(int mode) {
    return mode >= 0 && mode < kCampModes ? kModeTexts[mode].name : "";
}

const char* CampModeTopic(int mode) {
    return mode >= 0 && mode < kCampModes ? kModeTexts[mode].topic : nullptr;
}

std::optional<bool> CampModeAcceptsItem(int mode, const CItem& item, int panelCode, bool heroCanLearn) {
    const int kind = item.GetType();
    const bool fromParty = panelCode == int(CampPanelCode::PartyInventory);
    switch (CampMode(mode)) {
    case CampMode::Weapons:
        // A broken weapon or armour cannot be put on, but can be taken off.
        // (NaN is not "0 or less" and so counts as whole, as rounding it would.)
        if (IsWeaponOrArmor(item) && fromParty && std::round(item.condition) <= 0.0f)
            return false;
        return IsWeaponOrArmor(item) || kind == kItemKindQuick;
    case CampMode::Skills:
        // Only items from the party's inventory are tested; any other panel's item is taken,
        // whatever its kind.
        if (!fromParty)
            return true;
        return IsSpellItem(item) && heroCanLearn;
    case CampMode::SpellTrade:
        return IsSpellItem(item) || IsSpellShape(item) || IsRune(item);
    case CampMode::ItemTrade:
        return !(kind == kItemKindQuest || IsSpellItem(item) || IsSpellShape(item) || IsRune(item));
    case CampMode::Repair:
        // An item at its maximum is refused, and so is one with NaN on either side, since the
        // comparison is then false.
        return IsWeaponOrArmor(item) && item.maxCondition > item.condition;
    case CampMode::SpellConstruction:
    case CampMode::ItemConstruction:
        return std::nullopt;
    case CampMode::Leave:
        return false;
    }
    return false;
}

int ActiveWeaponAfterTakeOff(int active, int removed, int countBefore) {
    auto index = static_cast<unsigned int>(active);
    // With 3 weapons, active 2 and removed 0, the index drops to 1 and still names the same
    // weapon. If the active one itself goes, the index stays and names its successor, or the new
    // last weapon.
    if (static_cast<unsigned int>(removed) < index)
        --index;
    const int count = countBefore > 0 ? countBefore - 1 : 0;
    if (index >= static_cast<unsigned int>(count))
        return count - 1;
    return static_cast<int>(index);
}

float StripWheelCells(unsigned int delta) {
    // The cast restores the sign: 0xFF88 becomes -120, which is -1 cell.
    return float(static_cast<std::int16_t>(delta & 0xFFFFu)) / 120.0f;
}
