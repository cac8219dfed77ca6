// The spell and skill-button columns of the battle screen: where their
// figures and hot areas stand, their tooltips, and the targeting modes and
// orders their clicks and keys give.
#include <gtest/gtest.h>

#include "hud_panels_fixture.h"
#include "ui/ingame/quick_item_panel.h"
#include "ui/ingame/skill_panel.h"
#include "ui/ingame/spell_panel.h"

namespace {

using hudtest::Item;
using hudtest::PlacementOf;

// Tint expected on a raised figure: 64 / 255, about 0.251. It is written as the same kind of
// division so that it can be compared within 1e-6.
constexpr float kGrey40 = float(0x40) / 255.0f;

class SpellPanelTest : public hudtest::HudPanelsTest {
protected:
    // A fatal assertion in the base SetUp only leaves that function, so the check is needed before
    // shell_ is used. The texts have to be in place before a test calls Start or asks for a
    // tooltip. Only school 2 has a name here, and the tooltip test relies on school_5 having none.
    void SetUp() override {
        HudPanelsTest::SetUp();
        if (HasFatalFailure())
            return;
        shell_.texts = {{"infoitem_7", "Mana"},    {"infoitem_18", "School"},  {"infoitem_8", "Power"},
                        {"infoitem_9", "Carried"}, {"infoitem_10", "Range"},   {"infoitem_11", "Area"},
                        {"infoitem_12", "Time"},   {"infoitem_13", "Targets"}, {"infoitem_21", "none"},
                        {"infoitem_22", "one"},    {"infoitem_26", "m"},       {"infoitem_27", "s"},
                        {"infoitem_28", "runes"},  {"infoitem_16", "Science"}, {"school_2", "Fire"}};
    }
    // The two flags steer what a click does. With oneTarget the spell asks for an object, without
    // it the flags are 0 and the spell asks for a point. An offensive spell also needs a known
    // enemy when it is cast at once.
    static HudItem SpellItem(std::int32_t id, bool oneTarget, bool offensive) {
        HudItem item = Item(id, "Scroll " + std::to_string(id), 0x3008);
        item.hasSpell = true;
        item.spell.flags = oneTarget ? HudSpell::kActsOnOneTarget : 0;
        item.spell.offensive = offensive;
        return item;
    }
    CSpellPanel& Spells() { return *screen_->GetSpellPanel(); }
    CSkillButtonPanel& Skills() { return *screen_->GetSkillPanel(); }
    // Sends the press and the release together, so a key is never left held between two steps of a
    // test. Modifiers are separate: set ui_.ctrlDown or ui_.shiftDown before the call and clear it
    // afterwards.
    void Key(int code) {
        ui_.OnKeyDown(0, 1, code);
        ui_.OnKeyUp(0, 1, code);
    }
};

// The column's lower edge stays at y 510 and cells are 40 high, so with n spells slot k has its
// top at 510 - 40 * (n - k). One spell gives 510 - 40 = 470. Eight spells give 510 - 320 = 190 for
// slot 0 and 470 for slot 7.
TEST_F(SpellPanelTest, SpellsFillTheColumnFromTheBottomWithSlotZeroAtTheTop) {
    // The first index is the unit's id, the same 11 that SetUnit takes and that the orders name as
    // the caster. The second is the spell slot.
    Equipment().spells[11][0] = SpellItem(400, false, false);
    Start();
    ASSERT_EQ(Spells().GetCount(), 1);
    platform::PixelRect r = Spells().GetHotArea(0)->GetBound();
    EXPECT_EQ(r.left, 760);
    EXPECT_EQ(r.top, 470);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 510);

    for (int i = 0; i < 8; ++i)
        Equipment().spells[11][static_cast<std::size_t>(i)] = SpellItem(400 + i, false, false);
    // The equipment was changed after Start, so the panel is given its unit again before the new
    // count is read.
    Spells().SetUnit(11);
    ASSERT_EQ(Spells().GetCount(), 8);
    ASSERT_EQ(Spells().GetHotAreaCount(), 8u);
    for (int k = 0; k < 8; ++k) {
        r = Spells().GetHotArea(static_cast<std::size_t>(k))->GetBound();
        EXPECT_EQ(r.top, 190 + 40 * k) << k;
        EXPECT_EQ(r.bottom, 230 + 40 * k) << k;
        // A figure stands at the centre of its hot area. For slot 0 that is x (760 + 800) / 2 =
        // 780 and y (190 + 230) / 2 = 210. Change the cell size and both sets of numbers have to
        // move together.
        const hudtest::Placement p = PlacementOf(Spells(), k);
        EXPECT_NEAR(p.x, 780.0f, 1e-2f) << k;
        EXPECT_NEAR(p.y, 210.0f + 40.0f * float(k), 1e-2f) << k;
        EXPECT_NEAR(p.z, 40.0f, 1e-3f) << k;
        EXPECT_NEAR(p.scale, 1.0f, 1e-6f) << k;
    }
    // The screen shows them all resting with none raised once it refreshes.
    screen_->RefreshHud();
    EXPECT_EQ(Spells().GetRaised(), -1);
}

TEST_F(SpellPanelTest, SpellTooltipsGiveManaSchoolAndTheSpellLines) {
    HudItem item = SpellItem(400, false, false);
    // The values are picked to show the rounding. Mana 9.9 is cut to 9, not rounded to 10. A
    // radius of 1 gives an area of pi * 1 * 1, shown as 3.1. 45 ticks give 3.0 seconds, which is
    // 15 ticks to the second.
    item.spell.manaCost = 9.9f;
    item.spell.school = 2;
    item.spell.strength = 3.5f;
    item.spell.carried = 2.0f;
    item.spell.range = 4.0f;
    item.spell.radius = 1.0f;
    item.spell.durationTicks = 45;
    item.spell.targets = 1;
    HudItem plain = Item(401, "Blank page", 0x3008);
    Equipment().spells[11][0] = item;
    Equipment().spells[11][1] = plain;
    Start();
    EXPECT_EQ(Spells().DescribeSpellItem(item), "Scroll 400 \nMana 9  School Fire \nPower runes  Carried 2 \n"
                                                "Range 4m  Area 3.1m \nTime 3.0s  Targets 1 \n");
    // Two fallbacks at once: a school without a text shows its key, school_5, and a spell that
    // acts on one target shows the word from infoitem_22 in place of the computed area.
    item.spell.school = 5;
    item.spell.flags = HudSpell::kActsOnOneTarget;
    EXPECT_EQ(Spells().DescribeSpellItem(item),
              "Scroll 400 \nMana 9  School school_5 \nPower runes  Carried 2 \n"
              "Range 4m  Area one \nTime 3.0s  Targets 1 \n");
    // Without a spell the tooltip is the bare name, with neither the trailing space and line break
    // nor the spell lines.
    EXPECT_EQ(Spells().DescribeSpellItem(plain), "Blank page");
    // A spell item without a spell: selecting it only raises its figure.
    screen_->SetTargeting(CBattleScreen::kTargetFollow, 0, -1);
    Spells().SelectSpell(1);
    EXPECT_EQ(Spells().GetRaised(), 1);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetFollow);
}

TEST_F(SpellPanelTest, ClickingTheRaisedSpellAgainCancelsTargetingWithAClick) {
    Equipment().spells[11][0] = SpellItem(400, true, false);
    Equipment().spells[11][1] = SpellItem(401, false, false);
    Start();
    Equipment().quick[11][0] = Item(200, "Wand");
    // Two spells put slot 0 at y 430 to 470 and slot 1 at 470 to 510, so y 480 hits slot 1 and y
    // 440 hits slot 0. Slot 1 has no one-target flag, hence the point mode.
    Click(780, 480);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetSpellAtPoint);
    EXPECT_EQ(screen_->GetTargetingSlot(), 1);
    EXPECT_EQ(screen_->GetTargetingParameter(), -1);
    EXPECT_EQ(Spells().GetRaised(), 1);
    EXPECT_NEAR(PlacementOf(Spells(), 1).scale, 1.15f, 1e-6f);
    EXPECT_NEAR(PlacementOf(Spells(), 1).tint, kGrey40, 1e-6f);
    // Choosing another spell moves the targeting straight over to it. The figure raised before
    // must go back to scale 1.0, or two would look selected.
    Click(780, 440);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetSpellOnObject);
    EXPECT_NEAR(PlacementOf(Spells(), 1).scale, 1.0f, 1e-6f);
    // The same slot a second time acts as a switch: targeting ends, the raised index returns to -1
    // and the figure shrinks back.
    Click(780, 440);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    EXPECT_EQ(Spells().GetRaised(), -1);
    EXPECT_NEAR(PlacementOf(Spells(), 0).scale, 1.0f, 1e-6f);
    // Three clicks, three sounds: the cancelling click is heard like the selecting ones. Choosing
    // a spell only sets the mode, so no order has gone out.
    EXPECT_EQ(Sounds(), std::vector<std::string>(3, "buttons\\battle\\click.wav"));
    EXPECT_TRUE(battle_.Orders().empty());
}

TEST_F(SpellPanelTest, SpellKeysSelectAndWithCtrlCastAtOnceButNeverWithoutAnEnemy) {
    Equipment().spells[11][0] = SpellItem(400, true, false);
    Equipment().spells[11][1] = SpellItem(401, true, true);
    Equipment().spells[11][2] = SpellItem(402, false, false);
    // Maps key codes to action numbers: 30, 31 and 32 select spell slots 0, 1 and 2. Key(0x04)
    // therefore reaches slot 2.
    shell_.actions = {{0x02, 30}, {0x03, 31}, {0x04, 32}};
    Start();
    Key(0x04);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetSpellAtPoint);
    EXPECT_EQ(screen_->GetTargetingSlot(), 2);
    EXPECT_TRUE(battle_.Orders().empty());
    // Clears the mode left by the plain key press, so the later checks for kTargetNone start from
    // a known state.
    screen_->CancelTargeting();

    // With Ctrl: slot 2 goes at once, a point spell on the hero's own place
    // (moved a tenth behind it).
    ui_.ctrlDown = true;
    Key(0x04);
    EXPECT_EQ(battle_.Orders(), (std::vector<std::string>{"spell 2 by 11 at 10,11"}));
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    EXPECT_EQ(Spells().GetRaised(), -1);
    // The offensive spell with no enemy known: "nomagic", nothing sent.
    sounds_.ClearRequests();
    // Slot 1 is offensive and enemies has no entry for unit 11 yet. The order count stays at 1
    // from the cast before, and the cleared sound list holds just the refusal.
    Key(0x03);
    EXPECT_EQ(battle_.Orders().size(), 1u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"buttons\\battle\\nomagic.wav"}));
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    // A double click casts too; with an enemy the offensive spell goes to it.
    ui_.ctrlDown = false;
    Equipment().enemies[11] = 20;
    // With three spells slot 1 spans y 430 to 470. The click at 430 is on the edge it shares with
    // slot 0 and counts for slot 1, so a top edge belongs to its own cell. The last argument marks
    // a double click.
    Click(780, 430, true);
    EXPECT_EQ(battle_.Orders().back(), "spell 1 by 11 on 20 flag 0");
    // Without Ctrl the key only opens targeting, even though an enemy is now known. The order
    // count stays at 2.
    Key(0x02);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetSpellOnObject);
    EXPECT_EQ(battle_.Orders().size(), 2u);
}

TEST_F(SpellPanelTest, TheSkillColumnHoldsFollowForAnySelectionAndScienceForOneHero) {
    // Only the first line of the perk entry may reach the tooltip. The second line, "more", is
    // there to show that it is cut off.
    battle_.entries["perk Science"] = "The science perk\nmore";
    battle_.entries["tip 10511"] = "Click a device.";
    Equipment().science[11] = 7;
    shell_.actions = {{0x21, 28}, {0x22, 29}};
    Start({0});
    // Shift on the one selected hero leaves none selected.
    ui_.shiftDown = true;
    // A Shift selection toggles, so using it on the only selected hero empties the selection, and
    // the column then drops its figures too.
    screen_->SelectHero(0);
    ui_.shiftDown = false;
    ASSERT_TRUE(screen_->GetSelectedHeroes().empty());
    EXPECT_EQ(Skills().GetCount(), 0);
    EXPECT_TRUE(Skills().GetSprites().empty());

    screen_->SelectHero(0);
    ui_.shiftDown = true;
    screen_->SelectHero(1);
    ui_.shiftDown = false;
    ASSERT_EQ(Skills().GetCount(), 1);
    // The values tell the buttons apart: -1 is follow and 0 is science. With two heroes selected
    // only follow remains, although hero 11 has a science value.
    EXPECT_EQ(Skills().GetValues(), (std::vector<int>{-1}));
    EXPECT_NEAR(PlacementOf(Skills(), 0).y, 490.0f, 1e-2f);
    EXPECT_NEAR(PlacementOf(Skills(), 0).x, 20.0f, 1e-2f);
    Key(0x22); // science is not there for two heroes
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);

    // Selecting without Shift replaces the pair by one hero, which brings the science button back.
    screen_->SelectHero(0);
    ASSERT_EQ(Skills().GetCount(), 2);
    EXPECT_EQ(Skills().GetValues(), (std::vector<int>{-1, 0}));
    // This column grows upwards from index 0 at the bottom: 490 for follow, 490 - 40 = 450 for
    // science. The spell column numbers its slots the other way, from the top.
    EXPECT_NEAR(PlacementOf(Skills(), 1).y, 450.0f, 1e-2f);
    EXPECT_EQ(Skills().GetRaised(), -1);
    // The lines come from three sources in a fixed order: the perk entry, the infoitem_16 label
    // with the hero's science value, and the tip entry. More lines may follow, so only a minimum
    // count is asked for.
    const std::vector<std::string> lines = Skills().GetHotArea(1)->GetTooltip()->GetLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The science perk");
    EXPECT_EQ(lines[1], "Science 7");
    EXPECT_EQ(lines[2], "Click a device.");

    Key(0x21);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetFollow);
    EXPECT_EQ(screen_->GetTargetingParameter(), -1);
    EXPECT_NEAR(PlacementOf(Skills(), 0).scale, 1.15f, 1e-6f);
    Click(20, 450);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetScience);
    // The parameter carries the button's value, 0, while the slot carries its index in the column,
    // 1. The two differ here, so mixing them up would show.
    EXPECT_EQ(screen_->GetTargetingParameter(), 0);
    EXPECT_EQ(screen_->GetTargetingSlot(), 1);
    EXPECT_NEAR(PlacementOf(Skills(), 0).scale, 1.0f, 1e-6f);
    EXPECT_NEAR(PlacementOf(Skills(), 1).scale, 1.15f, 1e-6f);
    // As with the spells, a second click on the raised button ends targeting and sends no order.
    Click(20, 450);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    EXPECT_NEAR(PlacementOf(Skills(), 1).scale, 1.0f, 1e-6f);
    EXPECT_TRUE(battle_.Orders().empty());
}

} // namespace
