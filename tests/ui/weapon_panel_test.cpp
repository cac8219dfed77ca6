// The weapon and quick-item panels of the battle screen: where their figures
// stand, raised and resting, their hot areas and tooltips, and the orders and
// targeting modes their clicks and keys give.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/stream.h"
#include "hud_panels_fixture.h"
#include "platform/device_3d.h"
#include "players/player_client.h"
#include "render/dx_direct3d_device.h"
#include "ui/ingame/client_battle_world.h"
#include "ui/ingame/quick_item_panel.h"
#include "ui/ingame/skill_panel.h"
#include "ui/ingame/spell_panel.h"
#include "ui/ingame/weapon_panel.h"
#include "world/world_client.h"

namespace {

using hudtest::Item;
using hudtest::PlacementOf;

// The tints of raised figures, as a share of 255: about 0.25 for quick items and 0.16 for weapons.
// Resting figures have a tint of 0.
constexpr float kGrey40 = float(0x40) / 255.0f;
constexpr float kGrey28 = float(0x28) / 255.0f;

// Most numbers carry a fraction so that the tooltips show how they are cut: strength 7.9 prints as
// 7, range 12.7 as 12 and mana 5.5 as 5.
HudSpell AreaSpell() {
    HudSpell s;
    s.prototypeName = "firestorm";
    s.durationTicks = 30;
    s.strength = 7.9f;
    s.numericStrength = true;
    s.carried = 0.5f;
    s.range = 12.7f;
    s.radius = 2.0f;
    s.targets = 3;
    s.manaCost = 5.5f;
    return s;
}

class WeaponPanelTest : public hudtest::HudPanelsTest {
protected:
    void SetUp() override {
        HudPanelsTest::SetUp();
        if (HasFatalFailure())
            return;
        shell_.texts = {{"infoitem_15", "Damage"},  {"infoitem_20", "Hit"},  {"infoitem_10", "Range"},
                        {"infoitem_5", "Spell"},    {"infoitem_7", "Mana"},  {"infoitem_8", "Power"},
                        {"infoitem_9", "Carried"},  {"infoitem_11", "Area"}, {"infoitem_12", "Time"},
                        {"infoitem_13", "Targets"}, {"infoitem_21", "none"}, {"infoitem_22", "one"},
                        {"infoitem_26", "m"},       {"infoitem_27", "s"},    {"infoitem_28", "runes"},
                        {"damage_2", "Fire"}};
        // Only the first line of the entry is the name; the second must not turn up in the
        // tooltips.
        battle_.entries["spell firestorm"] = "Firestorm\nA storm of fire";
    }
    // Gives hero 11 the weapons 100 to 103 in slots 0 to 3. The current slot is set separately and
    // need not name one of them.
    void FourWeapons(int current) {
        for (int i = 0; i < 4; ++i)
            Equipment().weapons[11][static_cast<std::size_t>(i)] =
                Item(100 + i, "Weapon " + std::to_string(i));
        Equipment().current[11] = current;
    }
    CWeaponPanel& Weapons() { return *screen_->GetWeaponPanel(); }
    CQuickItemPanel& Quick() { return *screen_->GetQuickItemPanel(); }
};

TEST_F(WeaponPanelTest, RestingWeaponsGrowWithTheirSlotAndTheCurrentOneStandsRaised) {
    FourWeapons(2);
    Start();
    ASSERT_EQ(Weapons().GetCount(), 4);
    EXPECT_EQ(Weapons().GetRaisedSlot(), 2);
    // Each slot multiplies the scale by 1.2 once more: 1.2, 1.2² = 1.44, 1.2³ = 1.728 and 1.2⁴ =
    // 2.0736.
    const float scales[4] = {1.2f, 1.44f, 1.728f, 2.0736f};
    for (int i : {0, 1, 3}) {
        const hudtest::Placement p = PlacementOf(Weapons(), i);
        EXPECT_NEAR(p.scale, scales[i], 1e-4f) << i;
        // The distance grows with the scale, so scale / z stays 1 / 24 and the weapons look
        // equally large in perspective.
        EXPECT_NEAR(p.z, 24.0f * scales[i], 1e-3f) << i;
        EXPECT_NEAR(p.x, 40.0f * float(i) + 100.0f, 1e-2f) << i;
        EXPECT_NEAR(p.y, 560.0f, 1e-2f) << i;
        EXPECT_EQ(p.tint, 0.0f) << i;
        EXPECT_EQ(Weapons().GetHotArea(static_cast<std::size_t>(i))->GetBound().top, 520) << i;
    }
    const hudtest::Placement raised = PlacementOf(Weapons(), 2);
    // Raised, 0.65 at distance 12 looks 1.3 times as large as a resting weapon. The x of 180 is
    // still slot 2's place, 40 x 2 + 100.
    EXPECT_NEAR(raised.scale, 0.65f, 1e-6f);
    EXPECT_NEAR(raised.z, 12.0f, 1e-3f);
    EXPECT_NEAR(raised.x, 180.0f, 1e-2f);
    EXPECT_NEAR(raised.y, 540.0f, 1e-2f);
    EXPECT_NEAR(raised.tint, kGrey28, 1e-6f);
    const platform::PixelRect area = Weapons().GetHotArea(2)->GetBound();
    EXPECT_EQ(area.left, 160);
    // The raised area begins 25 pixels higher than the resting 520.
    EXPECT_EQ(area.top, 495);
    EXPECT_EQ(area.right, 200);
    EXPECT_EQ(area.bottom, 600);

    // A click on weapon 0 raises it, rests weapon 2 at the scale of four
    // weapons, plays the weapon sound and sends the choice.
    Click(85, 560);
    EXPECT_EQ(Weapons().GetRaisedSlot(), 0);
    // Weapon 2 does not return to its first scale of 1.728: a weapon put down later takes 1.2⁴,
    // for the four weapons shown.
    EXPECT_NEAR(PlacementOf(Weapons(), 2).scale, 2.0736f, 1e-4f);
    EXPECT_NEAR(PlacementOf(Weapons(), 2).y, 560.0f, 1e-2f);
    EXPECT_NEAR(PlacementOf(Weapons(), 0).scale, 0.65f, 1e-6f);
    EXPECT_EQ(Equipment().log, (std::vector<std::string>{"weapon 11 0"}));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"buttons\\battle\\weapon.wav"}));
    EXPECT_TRUE(battle_.Orders().empty()) << "the click is the panel's, not a move";

    // The raised weapon again: nothing, no sound, no message.
    sounds_.ClearRequests();
    // y = 500 lies above the resting areas but inside the raised one from 495, so this click can
    // only reach weapon 0.
    Click(100, 500);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Equipment().log.size(), 1u);
    EXPECT_TRUE(battle_.Orders().empty());

    // The hero's weapon changes elsewhere: the panel follows it at the next update.
    Equipment().current[11] = 3;
    ui_.Update();
    EXPECT_EQ(Weapons().GetRaisedSlot(), 3);
    EXPECT_NEAR(PlacementOf(Weapons(), 0).scale, 2.0736f, 1e-4f);
    EXPECT_NEAR(PlacementOf(Weapons(), 3).scale, 0.65f, 1e-6f);
    // A current weapon outside the shown ones raises none.
    Equipment().current[11] = 7;
    ui_.Update();
    // Slot 7 lies past the four shown weapons, so the panel lowers weapon 3 and raises nothing in
    // its place.
    EXPECT_EQ(Weapons().GetRaisedSlot(), -1);
    EXPECT_NEAR(PlacementOf(Weapons(), 3).scale, 2.0736f, 1e-4f);
}

TEST_F(WeaponPanelTest, WeaponKeysChooseOnlyShownWeaponsThatAreNotCurrent) {
    Equipment().weapons[11][0] = Item(100, "Club");
    Equipment().weapons[11][1] = Item(101, "Bow");
    Equipment().current[11] = 0;
    shell_.actions = {{0x3B, 38}, {0x3C, 39}, {0x3D, 40}};
    Start();
    // The last key comes twice on purpose: the first press makes slot 1 current, so the second has
    // nothing left to choose.
    for (int key : {0x3B, 0x3D, 0x3C, 0x3C}) {
        ui_.OnKeyDown(0, 1, key);
        ui_.OnKeyUp(0, 1, key);
    }
    // weapon1 is current and weapon3 is not shown: only weapon2 goes, once.
    EXPECT_EQ(Equipment().log, (std::vector<std::string>{"weapon 11 1"}));
    EXPECT_EQ(Weapons().GetRaisedSlot(), 1);
}

TEST_F(WeaponPanelTest, WeaponTooltipsNameTheDamageKindTheirNumbersAndTheirSpell) {
    HudItem sword = Item(100, "Sword");
    // Two factors are above zero, yet the tooltip names a single damage kind.
    sword.damageFactors = {0, 0, 0.5f, 1, 0, 0, 0};
    sword.minDamage = 4.7f;
    // The upper damage is the sum cut down afterwards: 4.7 + 3.6 = 8.3 gives 8, where cutting both
    // first would give 7.
    sword.damageSpread = 3.6f;
    sword.hitWord = 12;
    sword.reach = 1.9f;
    sword.hasSpell = true;
    sword.spell = AreaSpell();
    // Apart from its spell the stick keeps the default values, which print as zeros.
    HudItem stick = Item(101, "Stick");
    stick.hasSpell = true;
    stick.spell.prototypeName = "unwritten";
    Equipment().weapons[11][0] = sword;
    Equipment().weapons[11][1] = stick;
    Start();
    ASSERT_NE(Weapons().GetHotArea(0)->GetTooltip(), nullptr);
    EXPECT_EQ(Weapons().DescribeWeapon(sword), "Sword\nDamage 4-8 Fire\nHit 12  Range 1\nSpell Firestorm\n");
    // No damage factor: "Unknown"; a spell without its text: "Unknown".
    EXPECT_EQ(Weapons().DescribeWeapon(stick), "Stick\nDamage 0-0 Unknown\nHit 0  Range 0\nSpell Unknown\n");
    // The hot area's tooltip holds the same description split at its line breaks.
    const std::vector<std::string> lines = Weapons().GetHotArea(0)->GetTooltip()->GetLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Damage 4-8 Fire");
    EXPECT_EQ(lines[3], "Spell Firestorm");
}

TEST_F(WeaponPanelTest, QuickItemsAndQuestItemsStandInTheirRowsWithTheirTooltips) {
    HudItem wand = Item(200, "Wand");
    wand.subtype = 5;
    wand.hasSpell = true;
    wand.spell = AreaSpell();
    wand.energy = 12.9f;
    wand.energyMax = 20.0f;
    HudItem potion = Item(201, "Potion");
    // The potion carries the same spell as the wand, but its text is limited to power and time,
    // without mana, range or targets.
    potion.subtype = 8;
    potion.count = 3;
    potion.hasSpell = true;
    potion.spell = AreaSpell();
    potion.spell.numericStrength = false;
    potion.spell.durationTicks = 1;
    Equipment().quick[11][0] = wand;
    Equipment().quick[11][2] = potion;
    Equipment().own = {11};
    // The second item has a different type, 0x3006, and is left out. The Key and the Map close up
    // into slots 4 and 5, so the count is two quick and two quest items.
    Equipment().questItems = {Item(300, "Key", 0x3009), Item(301, "Gem", 0x3006), Item(302, "Map", 0x3009)};
    Start();
    ASSERT_EQ(Quick().GetCount(), 4);
    struct Expect {
        int slot;
        float x, y, scale;
    };
    // Slots run leftwards in steps of 50: slot 2 stands at 695 - 100 = 595. Quest slots start
    // again at 695, one row higher and at a larger scale.
    for (const Expect& e : {Expect{0, 695, 575, 0.55f}, Expect{2, 595, 575, 0.55f},
                            Expect{4, 695, 525, 0.85f}, Expect{5, 645, 525, 0.85f}}) {
        // Empty slots have no figure, so slot and figure numbers differ and must be translated
        // first.
        const hudtest::Placement p = PlacementOf(Quick(), Quick().GetSlotFigure(e.slot));
        EXPECT_NEAR(p.x, e.x, 1e-2f) << e.slot;
        EXPECT_NEAR(p.y, e.y, 1e-2f) << e.slot;
        EXPECT_NEAR(p.z, 20.0f, 1e-3f) << e.slot;
        EXPECT_NEAR(p.scale, e.scale, 1e-6f) << e.slot;
        EXPECT_EQ(p.tint, 0.0f) << e.slot;
    }
    for (int empty : {1, 3, 6, 7})
        EXPECT_EQ(Quick().GetSlotFigure(empty), -1) << empty;
    // Slot 0 of each row is at the right.
    EXPECT_EQ(Quick().GetHotArea(0)->GetBound().left, 670);
    EXPECT_EQ(Quick().GetHotArea(2)->GetBound().left, 570);
    EXPECT_EQ(Quick().GetHotArea(5)->GetBound().top, 500);

    std::string text;
    ASSERT_TRUE(Quick().DescribeQuickItem(0, text));
    // The wand's mana is the cost 5, the energy 12 and the maximum 20. The area is that of a
    // circle of radius 2, 3.14 x 4 = 12.6, and 30 ticks at 15 a second are 2.0 s.
    EXPECT_EQ(
        text,
        "Wand \nMana 5/12 (20)\nPower 7  Carried none \nRange 12m  Area 12.6m \nTime 2.0s  Targets 3 \n");
    ASSERT_TRUE(Quick().DescribeQuickItem(2, text));
    EXPECT_EQ(text, "Potion \nPower runes\nTime none\n");
    EXPECT_FALSE(Quick().DescribeQuickItem(1, text));

    // A hero of another party shows no quest items.
    Equipment().own.clear();
    // Setting the same unit again rebuilds the panel's list; the change to the equipment is picked
    // up there.
    Quick().SetUnit(11);
    EXPECT_EQ(Quick().GetCount(), 2);
    EXPECT_EQ(Quick().GetSlotFigure(4), -1);
    // A quick item whose count drops to 0 is gone at the next rebuild.
    Equipment().quick[11][2]->count = 0;
    Quick().SetUnit(11);
    EXPECT_EQ(Quick().GetCount(), 1);
    EXPECT_EQ(Quick().GetSlotFigure(2), -1);
}

TEST_F(WeaponPanelTest, QuickItemClicksSetTargetingUseAtOnceOrNeedAnEnemy) {
    HudItem wand = Item(200, "Wand");
    wand.subtype = 5;
    wand.hasSpell = true;
    wand.spell = AreaSpell();
    HudItem potion = Item(201, "Potion");
    potion.subtype = 8;
    potion.hasSpell = true;
    potion.spell.flags = HudSpell::kActsOnOneTarget;
    HudItem bolt = Item(202, "Bolt");
    bolt.subtype = 8;
    bolt.hasSpell = true;
    bolt.spell.flags = HudSpell::kActsOnOneTarget;
    bolt.spell.offensive = true;
    Equipment().quick[11][0] = wand;
    Equipment().quick[11][1] = potion;
    Equipment().quick[11][2] = bolt;
    Start();
    // A single click on a wand of a point spell: targeting mode 4, the slot raised.
    Click(690, 570);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetItemAtPoint);
    EXPECT_EQ(screen_->GetTargetingSlot(), 0);
    EXPECT_EQ(Quick().GetRaisedSlot(), 0);
    EXPECT_NEAR(PlacementOf(Quick(), 0).scale, 0.65f, 1e-6f);
    EXPECT_NEAR(PlacementOf(Quick(), 0).tint, kGrey40, 1e-6f);
    // Again: targeting ends with a click sound and the slot rests.
    Click(690, 570);
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    EXPECT_EQ(Quick().GetRaisedSlot(), -1);
    EXPECT_NEAR(PlacementOf(Quick(), 0).scale, 0.55f, 1e-6f);
    EXPECT_EQ(Sounds(),
              (std::vector<std::string>{"buttons\\battle\\click.wav", "buttons\\battle\\click.wav"}));
    EXPECT_TRUE(battle_.Orders().empty());

    // A double click on the potion uses it on the hero at once.
    sounds_.ClearRequests();
    // The third argument makes it a double click. The spell acts on one target and is not
    // offensive, so the hero who uses it becomes the target.
    Click(640, 570, true);
    EXPECT_EQ(battle_.Orders(), (std::vector<std::string>{"item 1 by 11 on 11 flag 0"}));
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    EXPECT_EQ(Sounds().back(), "buttons\\battle\\click.wav");

    // The offensive bolt with no enemy known: "nomagic", nothing sent.
    sounds_.ClearRequests();
    Click(590, 570, true);
    // Still the potion's order alone; the bolt added none.
    EXPECT_EQ(battle_.Orders().size(), 1u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"buttons\\battle\\nomagic.wav"}));
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    // With an enemy it goes to the enemy.
    Equipment().enemies[11] = 20;
    Click(590, 570, true);
    EXPECT_EQ(battle_.Orders().back(), "item 2 by 11 on 20 flag 0");

    // An entry whose item was replaced by another does nothing.
    Equipment().quick[11][0]->id = 999;
    sounds_.ClearRequests();
    // The list was not rebuilt after the id changed, so the panel still holds an entry for item
    // 200 while the slot now has 999. The two must agree before anything is used.
    const std::size_t orders = battle_.Orders().size();
    Click(690, 570, true);
    EXPECT_EQ(battle_.Orders().size(), orders);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(WeaponPanelTest, AQuestItemOnlyEntersTargetingWithItsScienceEvenOnADoubleClick) {
    HudItem key = Item(300, "Key", 0x3009);
    key.science = {8, 42, 0};
    Equipment().own = {11};
    Equipment().questItems = {key};
    Start();
    for (bool dbl : {false, true}) {
        // Without this the second pass would click a raised item and cancel instead of entering
        // targeting.
        screen_->CancelTargeting();
        Click(690, 520, dbl);
        EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetQuestItem) << dbl;
        EXPECT_EQ(screen_->GetTargetingParameter(), 300) << dbl;
        EXPECT_EQ(screen_->GetTargetingSlot(), 4) << dbl;
        EXPECT_EQ(screen_->GetScienceParameter(), (std::array<std::int32_t, 3>{8, 42, 0})) << dbl;
        // The slot is 4 but the figure is 0, because there are no quick items before it. A raised
        // quest item has scale 1, not the 0.65 of a raised quick item.
        EXPECT_NEAR(PlacementOf(Quick(), 0).scale, 1.0f, 1e-6f) << dbl;
        EXPECT_TRUE(battle_.Orders().empty()) << dbl;
    }
    // The raised quest item again cancels.
    Click(690, 520);
    // The double click of the last pass left targeting on, so this click is the one that ends it.
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    EXPECT_NEAR(PlacementOf(Quick(), 0).scale, 0.85f, 1e-6f);
}

TEST_F(WeaponPanelTest, WithTwoHeroesSelectedThePanelsAreEmptyAndDoNotAnswer) {
    FourWeapons(0);
    Equipment().quick[11][0] = Item(200, "Wand");
    Equipment().own = {11, 12};
    Equipment().questItems = {Item(300, "Key", 0x3009)};
    Start({0, 1});
    EXPECT_EQ(Weapons().GetCount(), 0);
    EXPECT_EQ(Quick().GetCount(), 0);
    EXPECT_TRUE(Weapons().GetSprites().empty());
    EXPECT_TRUE(Quick().GetSprites().empty());
    // Both points would hit slot 0 of a filled panel, the first weapon and the wand.
    Click(100, 560);
    Click(690, 570);
    EXPECT_TRUE(Equipment().log.empty());
    EXPECT_EQ(screen_->GetTargetingMode(), CBattleScreen::kTargetNone);
    // Back to one hero: the panels fill again.
    screen_->SelectHero(0);
    EXPECT_EQ(Weapons().GetCount(), 4);
    // The wand and the quest item, which count together.
    EXPECT_EQ(Quick().GetCount(), 2);
}

} // namespace

namespace {

// Empties the stream as it reads, so the next call returns just what was sent in between. An empty
// stream skips the read, since the vector then has no storage to read into.
std::vector<std::uint8_t> TakeBytes(CMemoryStream& s) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.GetSize()));
    s.Seek(0);
    if (!out.empty())
        s.Read(out.data(), static_cast<int>(out.size()));
    s.Clear();
    return out;
}

TEST_F(WeaponPanelTest, TheClientWorldSendsTheWeaponChoiceAndTheItemFormsOfTheUseOrders) {
    CPlayerClient* player = world->GetPlayerClient();
    ASSERT_NE(player, nullptr);
    CClientBattleWorld battle(*world, CClientBattleWorld::Sources{});
    ASSERT_EQ(battle.GetEquipment(), &battle);
    // Drops whatever was queued before this test's own orders.
    TakeBytes(player->GetOutgoing());
    battle.SendWeaponChoice(0x01020304, 2);
    // After the message byte 0x34 the hero's key follows with its lowest byte first, then the slot
    // as a single byte.
    EXPECT_EQ(TakeBytes(player->GetOutgoing()),
              (std::vector<std::uint8_t>{0x34, 0x04, 0x03, 0x02, 0x01, 0x02}));
    // A slot outside the four weapon slots sends nothing.
    battle.SendWeaponChoice(7, 4);
    // 4 and -1 lie directly on either side of the valid slots 0 to 3.
    battle.SendWeaponChoice(7, -1);
    EXPECT_TRUE(TakeBytes(player->GetOutgoing()).empty());

    // A quick item's slot goes with its top bit set; a spell's without.
    battle.SendUseOnObject(1, 7, 9, 1, true);
    // Slot 1 with the top bit is 0x80000001, sent as 1, 0, 0, 0x80. Then come the user 7, the
    // target 9 and the flag byte 1.
    EXPECT_EQ(TakeBytes(player->GetOutgoing()),
              (std::vector<std::uint8_t>{0x33, 1, 0, 0, 0x80, 7, 0, 0, 0, 9, 0, 0, 0, 1}));
    battle.SendUseAtPoint(3, 7, Vector3{1.0f, 2.0f, 0.0f}, true);
    // The point follows slot and user as three floats: 1.0 is 0, 0, 0x80, 0x3F and 2.0 is 0, 0, 0,
    // 0x40. One zero byte closes the message.
    EXPECT_EQ(TakeBytes(player->GetOutgoing()),
              (std::vector<std::uint8_t>{0x32, 3,    0, 0, 0x80, 7,    0, 0, 0, 0, 0,
                                         0x80, 0x3F, 0, 0, 0,    0x40, 0, 0, 0, 0, 0}));
    battle.SendUseOnObject(1, 7, 9, 0, false);
    EXPECT_EQ(TakeBytes(player->GetOutgoing()),
              (std::vector<std::uint8_t>{0x33, 1, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0}));
    // No such hero in the client world: its equipment answers nothing.
    HudItem item;
    // The orders above were written for key 7 although this world has no such hero, so sending
    // does not depend on finding it; the queries do.
    EXPECT_FALSE(battle.GetWeapon(7, 0, item));
    EXPECT_FALSE(battle.GetQuickItem(7, 0, item));
    EXPECT_EQ(battle.GetCurrentWeapon(7), -1);
    EXPECT_EQ(battle.FindNearestEnemy(7), -1);
    EXPECT_FALSE(battle.IsOwnHero(7));
}

} // namespace

namespace {

TEST_F(WeaponPanelTest, PanelsDrawWithSpecularAndPutTheDevicesAlphaStateBack) {
    FourWeapons(1);
    Equipment().quick[11][0] = Item(200, "Wand");
    Equipment().spells[11][0] = Item(400, "Page", 0x3008);
    Start();
    platform::Device3D* d = device_.GetDirect3DDevice()->GetDevice3D();
    ASSERT_NE(d, nullptr);
    using platform::RenderState;
    // Unusual values are set so that a panel which changes them and does not put them back is
    // noticed.
    d->SetRenderState(RenderState::AlphaRef, 7);
    d->SetRenderState(RenderState::AlphaTest, 0);
    d->SetRenderState(RenderState::SpecularEnable, 1);
    ASSERT_EQ(device_.BeginScene(), 1);
    for (CInterfaceElement* panel :
         std::initializer_list<CInterfaceElement*>{screen_->GetWeaponPanel(), screen_->GetQuickItemPanel(),
                                                   screen_->GetSpellPanel(), screen_->GetSkillPanel()}) {
        // The panel before has switched specular off, so it goes on again here; otherwise a panel
        // that leaves it alone would pass as well.
        d->SetRenderState(RenderState::SpecularEnable, 1);
        EXPECT_EQ(panel->Draw3D(&device_), 1);
        // Each variable starts with a value the checks reject, so a state that could not be read
        // fails instead of passing by chance.
        std::uint32_t ref = 0, test = 1, specular = 1;
        d->GetRenderState(RenderState::AlphaRef, &ref);
        d->GetRenderState(RenderState::AlphaTest, &test);
        d->GetRenderState(RenderState::SpecularEnable, &specular);
        EXPECT_EQ(ref, 7u);
        EXPECT_EQ(test, 0u);
        EXPECT_EQ(specular, 0u) << "specular goes off after a panel draws";
    }
    ASSERT_EQ(device_.EndScene(), 1);
}

} // namespace
