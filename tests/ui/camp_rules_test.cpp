// Which items each camp mode takes from which panel, and the modes' texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "gamedata/item.h"
#include "ui/ingame/camp/camp_rules.h"

namespace {

// The rules take mode and panel as plain ints, which also lets the tests pass mode numbers outside
// the valid range, such as -1 or 1000.
constexpr int kParty = int(CampPanelCode::PartyInventory);
constexpr int kWorn = int(CampPanelCode::Equipment);
constexpr int kTable = int(CampPanelCode::ItemTradeTable);

// Samples of the kinds the rules tell apart. The struct owns the items while the case table holds
// raw pointers to them, so an Items must outlive its table. The broken weapon sits at 0.4 of 50
// rather than 0: a remnant of condition above zero still has to count as broken.
struct Items {
    std::unique_ptr<CItem> weapon = Make<CItemWeapon>(30, 50);
    std::unique_ptr<CItem> broken = Make<CItemWeapon>(0.4f, 50);
    std::unique_ptr<CItem> brokenArmour = Make<CItemArmor>(0.0f, 50);
    std::unique_ptr<CItem> newArmour = Make<CItemArmor>(50, 50);
    std::unique_ptr<CItem> quick = Make<CItemQuick>(1, 1);
    std::unique_ptr<CItem> spell = Make<CItemSpell>(1, 1);
    std::unique_ptr<CItem> quest = Make<CItemQuest>(1, 1);
    std::unique_ptr<CItem> loot = Loot(CItemLoot::kPlain, 0);
    std::unique_ptr<CItem> material = Loot(CItemLoot::kMaterial, 0);
    std::unique_ptr<CItem> spellShape = Loot(CItemLoot::kInstruction, CItemLoot::kForSpell);
    std::unique_ptr<CItem> rune = Loot(CItemLoot::kInstruction, CItemLoot::kForRune);
    std::unique_ptr<CItem> weaponShape = Loot(CItemLoot::kInstruction, CItemLoot::kForWeapon);

    template <class T> static std::unique_ptr<CItem> Make(float condition, float maxCondition) {
        auto item = std::make_unique<T>();
        item->condition = condition;
        item->maxCondition = maxCondition;
        return item;
    }
    // The instruction type picks the shop for instruction loot: spell and rune shapes go to the
    // spell trade, weapon shapes to the item trade. The condition fields keep their defaults.
    static std::unique_ptr<CItem> Loot(int kind, int instruction) {
        auto item = std::make_unique<CItemLoot>();
        item->lootKind = kind;
        item->instructionType = instruction;
        return item;
    }
};

TEST(CampRules, EachModeTakesItsItemsFromTheParty) {
    const Items it;
    struct Case {
        const char* name;
        const CItem* item;
        // Weapons, skills (hero can learn), spell trade, item trade, repair, leave.
        bool weapons, skills, spellTrade, itemTrade, repair;
    };
    // No item here is taken by both trades, and the quest item is taken by neither. Repair takes
    // only worn weapons and armour: 30 of 50 and 0 of 50 pass, while armour at 50 of 50 has
    // nothing to repair.
    const Case cases[] = {
        {"worn weapon", it.weapon.get(), true, false, false, true, true},
        {"broken weapon", it.broken.get(), false, false, false, true, true},
        {"broken armour", it.brokenArmour.get(), false, false, false, true, true},
        {"new armour", it.newArmour.get(), true, false, false, true, false},
        {"quick item", it.quick.get(), true, false, false, true, false},
        {"spell item", it.spell.get(), false, true, true, false, false},
        {"quest item", it.quest.get(), false, false, false, false, false},
        {"plain loot", it.loot.get(), false, false, false, true, false},
        {"material", it.material.get(), false, false, false, true, false},
        {"spell shape", it.spellShape.get(), false, false, true, false, false},
        {"rune", it.rune.get(), false, false, true, false, false},
        {"weapon shape", it.weaponShape.get(), false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Weapons), *c.item, kParty, true), c.weapons);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Skills), *c.item, kParty, true), c.skills);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::SpellTrade), *c.item, kParty, true), c.spellTrade);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::ItemTrade), *c.item, kParty, true), c.itemTrade);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Repair), *c.item, kParty, true), c.repair);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Leave), *c.item, kParty, true), false);
        // The construction modes give no verdict: the result is an empty optional, which is not
        // equal to false, so a caller has to tell undecided from refused.
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::SpellConstruction), *c.item, kParty, true), std::nullopt);
        EXPECT_EQ(CampModeAcceptsItem(int(CampMode::ItemConstruction), *c.item, kParty, true), std::nullopt);
        // Numbers outside the modes are refused with a plain false, not with the empty optional.
        for (int mode : {-1, 8, 1000})
            EXPECT_EQ(CampModeAcceptsItem(mode, *c.item, kParty, true), false) << mode;
    }
}

TEST(CampRules, PanelsOtherThanThePartyFollowTheirOwnRules) {
    const Items it;
    // Broken items can always be taken off; spell items only in the skills mode.
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Weapons), *it.broken, kWorn, false), true);
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Weapons), *it.spell, kWorn, false), false);
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Skills), *it.spell, kWorn, false), true);
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Skills), *it.weapon, kWorn, false), true);
    // The same quest item is refused from the party in this mode; the party's rule does not reach
    // the trade table.
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Skills), *it.quest, kTable, false), true);
    // A spell the hero cannot learn is refused from the party.
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::Skills), *it.spell, kParty, false), false);
    // Trade and repair rules hold for every panel.
    EXPECT_EQ(CampModeAcceptsItem(int(CampMode::ItemTrade), *it.quest, kTable, true), false);
    EXPECT_EQ(
        CampModeAcceptsItem(int(CampMode::Repair), *it.newArmour, int(CampPanelCode::RepairTable), true),
        false);
}

TEST(CampRules, ModeTexts) {
    const char* names[] = {"mode_weapons",   "mode_spells",     "mode_spelltrade", "mode_spellconstr",
                           "mode_itemtrade", "mode_itemconstr", "mode_itemrepair", "quit"};
    const char* topics[] = {"camp_weapons",    "camp_skills",      "camp_spell_trade", "camp_spell_constr",
                            "camp_item_trade", "camp_item_constr", "camp_repair"};
    // Names are read up to kCampModes, so a new mode needs a new entry there or the loop runs past
    // the array. Mode 7 has a name but no topic, which is why the topics stop at seven.
    for (int mode = 0; mode < kCampModes; ++mode) {
        EXPECT_STREQ(CampModeNameKey(mode), names[mode]);
        if (mode < 7)
            EXPECT_STREQ(CampModeTopic(mode), topics[mode]);
        else
            EXPECT_EQ(CampModeTopic(mode), nullptr);
    }
    // An unknown mode gives an empty name but a null topic, so users of the topic must check for
    // null.
    EXPECT_STREQ(CampModeNameKey(-1), "");
    EXPECT_STREQ(CampModeNameKey(8), "");
    EXPECT_EQ(CampModeTopic(99), nullptr);
}

TEST(CampRules, ActiveWeaponAfterTakingOneOff) {
    struct Case {
        int active, removed, countBefore, expected;
    };
    // The count still includes the removed weapon, so the last index left is countBefore - 2. With
    // 2, 2, 3 the indices left are 0 and 1 and the active 2 drops to 1; with 0, 0, 1 the same sum
    // gives -1, the mark for no active weapon.
    const Case cases[] = {
        {2, 2, 3, 1},                 // the active weapon was the last: the previous one is active
        {2, 0, 3, 1},                 // a weapon before the active one: the same weapon stays active
        {0, 1, 3, 0},                 // a weapon after it: nothing changes
        {1, 1, 3, 1},                 // the active one in the middle: the next takes its place
        {0, 0, 1, -1},                // the only weapon: none left
        {-1, 0, 3, 1},                // no active weapon: the last remaining becomes active
        {-1, 2, 3, 1}, {3, 0, 0, -1}, // an empty list stays without an active weapon
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActiveWeaponAfterTakeOff(c.active, c.removed, c.countBefore), c.expected)
            << c.active << " " << c.removed << " " << c.countBefore;
}

TEST(CampRules, WheelDeltaIsSigned16Bit) {
    EXPECT_FLOAT_EQ(StripWheelCells(120), 1.0f);
    // 0xFF88 is 65416, and 65416 - 65536 = -120, one cell back.
    EXPECT_FLOAT_EQ(StripWheelCells(0xFF88u), -1.0f);     // -120 as 16 bits
    EXPECT_FLOAT_EQ(StripWheelCells(0x1234FF88u), -1.0f); // high bits are not the delta
    // As unsigned this is 0xFFFFFF10, whose low word 0xFF10 reads as -240: two cells back.
    EXPECT_FLOAT_EQ(StripWheelCells(static_cast<unsigned int>(-240)), -2.0f);
    EXPECT_FLOAT_EQ(StripWheelCells(0), 0.0f);
}

} // namespace
