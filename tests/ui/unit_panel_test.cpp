// The unit panel over a recording fake of the client world: which unit it
// shows, each mode's lines, bars and bands, the spell rows and icon cells,
// the unit's figure placed, drawn and put back, the slide and the buttons.
#include "ui/ingame/unit_panel.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/interface_figure.h"
#include "panel_fixture.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/hot_area.h"
#include "unit_panel_fakes.h"

namespace {

using unitpaneltest::FakePanelWorld;
using unitpaneltest::SameFigure;
using unitpaneltest::StandingFigure;

// These keys also turn up in expected texts: the fake world logs "get 11" for the hero, and Show
// names it "Name 11".
constexpr std::int32_t kHero = 11;
constexpr std::int32_t kSecondHero = 12;
constexpr std::int32_t kOrc = 20;

class UnitPanelTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // Static, because Open receives its address and the format must still exist after SetUp
        // returns.
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        InstallSoundManager(&sounds_);
        // The texts have to be in the shell before Init, which reads the labels once. Label k is
        // simply "Lk", so an expected line such as "L3 40" shows which label was used.
        for (int k = 0; k < CUnitInfoPanel::kStatLabels; ++k)
            shell_.texts["infounit_" + std::to_string(k)] = "L" + std::to_string(k);
        shell_.texts["hl_skull"] = "Head";
        shell_.texts["hl_torso"] = "Body";
        shell_.texts["hl_leg"] = "Leg";
        shell_.texts["hl_arm"] = "Arm";
        shell_.texts["move_1"] = "sneaking";
        shell_.texts["move_2"] = "walking";
        shell_.texts["dmg_2"] = "fire";
        shell_.texts["camp_current_exp"] = "Exp";
        // Both ends are included: 25 is the largest difference the comparison line may name.
        for (int d = 0; d <= 25; ++d) {
            shell_.texts["consider_more" + std::to_string(d)] = "more" + std::to_string(d);
            shell_.texts["consider_less" + std::to_string(d)] = "less" + std::to_string(d);
        }
        world_.entries["spell Flame"] = "Flame ward";
        world_.entries["spell Frost"] = "Frost skin";

        // The fractions are chosen to show rounding in the statistics: a sight of 24.6 prints as
        // 25, and damage of 3.4 to 8.6 as 3-9.
        UnitPanelUnit hero;
        hero.visual = true;
        hero.hitPoints = 50;
        hero.maxHitPoints = 100;
        hero.mana = 30;
        hero.maxMana = 60;
        hero.speed = 2.0f;
        hero.gaitSpeed = 4.0f;
        hero.gait = 3;
        hero.sightRange = 24.6f;
        hero.attack = 40;
        hero.defence = 35;
        hero.minDamage = 3.4f;
        hero.maxDamage = 8.6f;
        hero.damageKind = 2;
        hero.actions = 7;
        // Six of the seven values are 5 and index 5 holds 2, so the statistics have one shared
        // value to print and one weaker kind to name.
        hero.protection = {5, 5, 5, 5, 5, 2, 5};
        hero.considerLevel = 10;
        hero.experience = 1234;
        world_.units[kHero] = hero;
        world_.units[kSecondHero] = hero;
        world_.figures[kHero] = StandingFigure();

        // The orc starts as a copy of the hero, so it differs only in the fields set below and in
        // not being listed in heroes_. Index 1 of its protection stands above the rest instead of
        // below.
        UnitPanelUnit orc = hero;
        orc.mana = 15;
        orc.maxMana = 20;
        orc.protection = {5, 9, 5, 5, 5, 5, 5};
        orc.hasListedEntries = true;
        // Four above the hero's level of 10, which gives the text "more4".
        orc.considerLevel = 14;
        world_.units[kOrc] = orc;
        world_.figures[kOrc] = StandingFigure();
        world_.spells[1] = UnitPanelSpell{"Flame", 7};
        world_.spells[2] = UnitPanelSpell{"Frost", 9};
        world_.spells[3] = UnitPanelSpell{"Missing", 3};
        heroes_ = {kHero, kSecondHero};

        // The callbacks read the fixture's members when they are called, so a test can change
        // heroes_ or network_ and see it at the next drawing without building a new panel.
        UnitPanelHost host;
        host.heroes = [this] { return heroes_; };
        host.networkGame = [this] { return network_; };
        host.store = [this](int mode, bool hidden) {
            storedMode_ = mode;
            storedHidden_ = hidden;
        };
        panel_ = std::make_unique<CUnitInfoPanel>(&ui_, world_, host);
        panel_->Init(0, false);
    }
    void TearDown() override {
        // The panel was built on ui_ and world_ and plays sounds, so it goes before the sound
        // manager is taken out and the base fixture closes.
        panel_.reset();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : panel_->GetTextLines())
            out.push_back(l.text);
        return out;
    }
    // Selects, sets the mode and draws one frame. The null device is enough because the fake world
    // records the draw without using it. A hovered unit would be shown in place of this one, so
    // the tests that call this have none set at that moment.
    void Show(std::int32_t key, int mode, float height = 2.0f, float centre = 1.0f) {
        panel_->SetSelectedUnit(key, height, centre, "Name " + std::to_string(key));
        panel_->SetMode(mode);
        panel_->Draw3D(nullptr);
    }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (const auto& r : sounds_.GetRequests())
            out.push_back(r.name);
        return out;
    }

    FakePanelWorld world_;
    CStandInSoundManager sounds_;
    std::vector<std::int32_t> heroes_;
    bool network_ = false;
    // Starts at a value that is no mode, so a store made by the panel can be told from none at
    // all.
    int storedMode_ = -1;
    bool storedHidden_ = false;
    std::unique_ptr<CUnitInfoPanel> panel_;
};

TEST_F(UnitPanelTest, InitReadsTheLabelsStartsEmptyAndShowsNothingWithoutAUnit) {
    EXPECT_EQ(panel_->GetStatLabels()[0], "L0");
    EXPECT_EQ(panel_->GetStatLabels()[17], "L17");
    EXPECT_EQ(panel_->GetSelectedUnit(), -1);
    EXPECT_EQ(panel_->GetHoveredUnit(), -1);
    for (int c : panel_->GetIconCells())
        EXPECT_EQ(c, -1);
    EXPECT_EQ(panel_->GetHotAreaCount(), 6u);
    panel_->Draw3D(nullptr);
    EXPECT_TRUE(panel_->GetTextLines().empty());
    EXPECT_FALSE(panel_->WasFigureDrawn());
    EXPECT_TRUE(world_.calls.empty());
    // A unit the world no longer has shows nothing either.
    panel_->SetSelectedUnit(99, 2.0f, 1.0f, "Gone");
    panel_->Draw3D(nullptr);
    EXPECT_TRUE(panel_->GetTextLines().empty());
    // Neither does a unit without its figure in the client world.
    world_.units[kHero].visual = false;
    Show(kHero, 0);
    EXPECT_TRUE(panel_->GetTextLines().empty());
    // The panel gives up before asking for the figure: not even a "get" is recorded.
    EXPECT_TRUE(world_.calls.empty());
}

TEST_F(UnitPanelTest, TheHoveredUnitGoesBeforeTheSelectedOne) {
    panel_->SetSelectedUnit(kHero, 2.0f, 1.0f, "Arwen");
    panel_->SetHoveredUnit(kOrc, 4.0f, 1.0f, "Orc");
    panel_->Draw3D(nullptr);
    ASSERT_FALSE(panel_->GetTextLines().empty());
    EXPECT_EQ(panel_->GetTextLines()[0].text, "Orc");
    EXPECT_EQ(panel_->GetTextLines()[0].font, 2);
    // The scale is 1 over the unit's height, which brings figures of different heights to the same
    // size in the panel. The hovered orc's height of 4 gives a quarter.
    EXPECT_FLOAT_EQ(panel_->GetLastPose().scale, 1.0f / 4.0f);
    // The same unit both hovered and selected takes the selected height.
    panel_->SetHoveredUnit(kHero, 8.0f, 1.0f, "Arwen again");
    panel_->Draw3D(nullptr);
    EXPECT_EQ(panel_->GetTextLines()[0].text, "Arwen again");
    // Name and height come from different places here: the name is the hovered one, while the
    // height is the selected 2, not the hovered 8.
    EXPECT_FLOAT_EQ(panel_->GetLastPose().scale, 1.0f / 2.0f);
    panel_->ClearHoveredUnit();
    panel_->Draw3D(nullptr);
    EXPECT_EQ(panel_->GetTextLines()[0].text, "Arwen");
    // A fully hidden panel shows no unit.
    panel_->GetSlide().Init(true, CUnitInfoPanel::kSlideDistance);
    // The drawings above left their figure calls in the log, so it is emptied before checking that
    // a hidden panel makes none.
    world_.calls.clear();
    panel_->Draw3D(nullptr);
    EXPECT_TRUE(panel_->GetTextLines().empty());
    EXPECT_TRUE(world_.calls.empty());
}

TEST_F(UnitPanelTest, TheFigureIsPlacedScaledAndTintedByModeAndPutBackAfterEveryDrawing) {
    world_.units[kHero].sizeScale = 1.5f;
    // A copy, not a reference: the fake changes the stored figure when it is posed, and the
    // comparison needs the state from before.
    const UnitFigureState before = world_.figures[kHero];
    struct Case {
        int mode;
        bool drawn;
        std::uint32_t colour;
    };
    // The figure is fully lit in mode 0 and half grey in modes 1 and 3, where texts share the
    // space with it. Mode 2 draws no figure, so its colour is not looked at.
    for (const Case c : {Case{0, true, 0xFFFFFFFFu}, Case{1, true, 0xFF808080u}, Case{2, false, 0},
                         Case{3, true, 0xFF808080u}}) {
        SCOPED_TRACE(c.mode);
        world_.calls.clear();
        world_.posed.clear();
        Show(kHero, c.mode, 2.0f, 1.0f);
        EXPECT_EQ(panel_->WasFigureDrawn(), c.drawn);
        EXPECT_TRUE(SameFigure(world_.figures[kHero], before));
        if (!c.drawn) {
            // In the statistics mode the figure is not touched at all.
            EXPECT_TRUE(world_.calls.empty());
            continue;
        }
        // The order matters: the state must be read before the pose overwrites it, and restored
        // only after the drawing. An assertion is used because posed[0] is read next.
        ASSERT_EQ(world_.calls, (std::vector<std::string>{"get 11", "pose 11", "draw 11", "restore 11"}));
        ASSERT_EQ(world_.posed.size(), 1u);
        const UnitFigurePose& pose = world_.posed[0];
        // The height is the prototype's times the unit's size scale.
        EXPECT_FLOAT_EQ(pose.scale, 1.0f / 3.0f);
        EXPECT_EQ(pose.colour, c.colour);
        EXPECT_EQ(pose.secondColour, 0xFF000000u);
        // At 800 x 600 half the width is 400, so pixel (100, 200) becomes 100 / 400 - 1 = -0.75
        // across and 200 / 400 - 0.75 = -0.25 down the view, both multiplied by k at depth 9. The
        // centre height of 1 times the scale of 1/3 is then taken off y, which puts the middle of
        // the body on that pixel rather than its feet.
        const float k = kInterfaceViewFactor * 9.0f;
        EXPECT_FLOAT_EQ(pose.position.z, 9.0f);
        EXPECT_FLOAT_EQ(pose.position.x, (100.0f / 400.0f - 1.0f) * k);
        EXPECT_FLOAT_EQ(pose.position.y, (200.0f / 400.0f - 0.75f) * k - 1.0f / 3.0f);
    }
    // The slide moves the figure with the panel.
    panel_->GetSlide().offset = 40;
    world_.posed.clear();
    Show(kHero, 0, 2.0f, 0.0f);
    ASSERT_EQ(world_.posed.size(), 1u);
    // An offset of 40 moves the pixel from 100 to 60. The stored figure is still put back
    // unchanged.
    EXPECT_FLOAT_EQ(world_.posed[0].position.x, (60.0f / 400.0f - 1.0f) * kInterfaceViewFactor * 9.0f);
    EXPECT_TRUE(SameFigure(world_.figures[kHero], before));
}

TEST_F(UnitPanelTest, AFigureHeightThatIsNotPositiveAndFiniteDrawsNeitherFigureNorRuler) {
    Show(kHero, 0, 2.0f, 1.0f);
    EXPECT_TRUE(panel_->WasFigureDrawn());
    // The ruler uses the same height as the figure: 15 / 2 = 7.5.
    EXPECT_FLOAT_EQ(panel_->GetRulerScale(), 15.0f / 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN compares false with everything, so a plain test for height <= 0 would let it through,
    // and infinity would give a scale of 0. Both must be refused along with zero and negative
    // heights.
    for (float height : {0.0f, -3.0f, nan, inf}) {
        SCOPED_TRACE(height);
        world_.calls.clear();
        Show(kHero, 0, height, 1.0f);
        EXPECT_FALSE(panel_->WasFigureDrawn());
        EXPECT_EQ(panel_->GetRulerScale(), 0.0f);
        // The height is judged before the figure is fetched, so nothing has to be put back.
        EXPECT_TRUE(world_.calls.empty());
        // The name and the bars still show.
        ASSERT_GE(panel_->GetTextLines().size(), 2u);
        EXPECT_EQ(panel_->GetTextLines()[0].text, "Name 11");
        EXPECT_EQ(panel_->GetTextLines()[1].text, "50");
    }
    // A size scale of 0 makes the height 0 as well.
    world_.units[kHero].sizeScale = 0.0f;
    // The product counts, not the prototype's height alone: 2 x 0 = 0, although the height passed
    // in is valid.
    Show(kHero, 1, 2.0f, 1.0f);
    EXPECT_FALSE(panel_->WasFigureDrawn());
}

TEST_F(UnitPanelTest, BarsClampTheirFractionAndOnlyHeroesShowMana) {
    struct Case {
        int hitPoints, maximum;
        float fraction; // -1: no bar
        const char* text;
    };
    // Text and bar are limited separately. With 250 of 100 the bar stops at 1 while the text still
    // says 250; with -5 the text says 0 and there is no bar; a maximum of 0 gives no bar instead
    // of a division by zero.
    for (const Case c :
         {Case{0, 100, -1.0f, "0"}, Case{-5, 100, -1.0f, "0"}, Case{50, 100, 0.5f, "50"},
          Case{100, 100, 1.0f, "100"}, Case{250, 100, 1.0f, "250"}, Case{10, 0, -1.0f, "10"}}) {
        SCOPED_TRACE(c.hitPoints);
        world_.units[kHero].hitPoints = c.hitPoints;
        world_.units[kHero].maxHitPoints = c.maximum;
        Show(kHero, 0);
        EXPECT_FLOAT_EQ(panel_->GetHitBarFraction(), c.fraction);
        ASSERT_EQ(Lines().size(), 3u);
        EXPECT_EQ(Lines()[1], c.text);
        EXPECT_EQ(Lines()[2], "30");
        EXPECT_FLOAT_EQ(panel_->GetManaBarFraction(), 0.5f);
    }
    // 90 of 60 would be 1.5 and is held at 1.
    world_.units[kHero].mana = 90;
    Show(kHero, 0);
    EXPECT_FLOAT_EQ(panel_->GetManaBarFraction(), 1.0f);
    world_.units[kHero].mana = 0;
    Show(kHero, 0);
    // Empty mana removes the bar, but its text stays as "0".
    EXPECT_FLOAT_EQ(panel_->GetManaBarFraction(), -1.0f);
    EXPECT_EQ(Lines().back(), "0");
    // A foreign unit has neither mana bar nor mana text, in modes 0 and 1.
    for (int mode : {0, 1}) {
        // The orc does have mana, 15 of 20, so the missing bar comes from its not being among the
        // host's heroes. The last line is then its hit points.
        Show(kOrc, mode);
        EXPECT_FLOAT_EQ(panel_->GetManaBarFraction(), -1.0f);
        EXPECT_EQ(Lines().back(), "50");
    }
}

TEST_F(UnitPanelTest, HitLocationsShowBandsByShareAndCrippledOnesInRedWithoutBar) {
    // The first number of a location is its state: 3 is whole here, 1 crippled and 0 absent. Then
    // come the current and maximum points and the name looked up as "hl_" plus that name.
    UnitPanelUnit& u = world_.units[kHero];
    u.locations[0] = UnitPanelLocation{3, 3, 10, "skull"}; // 0.3
    u.locations[1] = UnitPanelLocation{3, 5, 10, "torso"}; // 0.5
    u.locations[2] = UnitPanelLocation{3, 8, 10, "claw"};  // 0.8
    u.locations[3] = UnitPanelLocation{1, 8, 10, "arm"};   // crippled
    u.locations[4] = UnitPanelLocation{0, 8, 10, "leg"};   // none
    u.locations[5] = UnitPanelLocation{3, 40, 10, "leg"};  // above the maximum
    Show(kHero, 1);
    EXPECT_FLOAT_EQ(panel_->GetLocationFraction(0), 0.3f);
    EXPECT_EQ(panel_->GetLocationBand(0), 14);
    EXPECT_FLOAT_EQ(panel_->GetLocationFraction(1), 0.5f);
    EXPECT_EQ(panel_->GetLocationBand(1), 7);
    EXPECT_FLOAT_EQ(panel_->GetLocationFraction(2), 0.8f);
    EXPECT_EQ(panel_->GetLocationBand(2), 0);
    // The state outweighs the points: this arm has 8 of 10, yet being crippled it gets no bar and
    // takes band 14, the same as the location at 0.3.
    EXPECT_FLOAT_EQ(panel_->GetLocationFraction(3), -1.0f);
    EXPECT_EQ(panel_->GetLocationBand(3), 14);
    EXPECT_FLOAT_EQ(panel_->GetLocationFraction(4), -1.0f);
    // 40 of 10 is held at a full bar.
    EXPECT_FLOAT_EQ(panel_->GetLocationFraction(5), 1.0f);
    const auto& lines = panel_->GetTextLines();
    // The name, five locations, then the bars' two values.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1].text, "Head");
    EXPECT_EQ(lines[1].rect.left, 50);
    EXPECT_EQ(lines[1].rect.top, 35);
    EXPECT_EQ(lines[2].text, "Body");
    EXPECT_EQ(lines[2].rect.top, 105);
    // There is no "hl_claw" text, so the location shows its own name.
    EXPECT_EQ(lines[3].text, "claw");
    EXPECT_EQ(lines[4].text, "Arm");
    EXPECT_EQ(lines[4].colour, CUnitInfoPanel::kCrippledColour);
    EXPECT_EQ(lines[3].colour, CUnitInfoPanel::kTextColour);
    // The absent location 4 writes no line, so the sixth line belongs to location 5 and the
    // indices of lines and locations part here.
    EXPECT_EQ(lines[5].text, "Leg");
    EXPECT_EQ(lines[5].rect.left, 5);
    EXPECT_EQ(lines[5].rect.top, 140);
    EXPECT_EQ(lines[6].text, "50");
}

TEST_F(UnitPanelTest, StatisticsLinesForAHeroAndAForeignUnit) {
    Show(kHero, 2);
    EXPECT_FALSE(panel_->WasFigureDrawn());
    // Sight prints as 25 with label 13 directly behind it. L10 carries the protection value shared
    // by six kinds, and L12 names kind 5, whose 2 lies below it. Nothing lies above it, so there
    // is no L11 line.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Name 11", "L0 50/100", "L1 30/60", "L2 15.0 walking", "L6 25L13",
                                        "L3 40", "L4 35", "L9 3-9 fire", "L15 7", "L10 5", "L12 dmg_5"}));
    // Lines run down from (5, 35), 15 apart.
    EXPECT_EQ(panel_->GetTextLines()[1].rect.top, 35);
    EXPECT_EQ(panel_->GetTextLines()[2].rect.top, 50);
    // In a network game a hero shows its experience.
    network_ = true;
    Show(kHero, 2);
    // The experience line is added at the end, so looking at the last line is enough.
    EXPECT_EQ(Lines().back(), "Exp 1234");

    // A foreign unit: the speed of its gait 3, the kinds above, the listed
    // entries' label, and how it compares with the first hero.
    network_ = false;
    world_.units[kOrc].gait = 1;
    world_.units[kOrc].damageKind = 7;
    world_.units[kOrc].hitPoints = -4;
    Show(kOrc, 2);
    // Hit points of -4 print as 0. Mana is listed here although modes 0 and 1 hide it for foreign
    // units. Kind 7 has no damage name, which leaves a blank after the range. Protection kind 1
    // with its 9 gives L11, and 14 - 10 gives more4.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Name 20", "L0 0/100", "L1 15/20", "L2 30.0 ", "L6 25L13",
                                                 "L3 40", "L4 35", "L9 3-9 ", "L15 7", "L10 5", "L11 dmg_1",
                                                 "L5", "L16 more4"}));
}

TEST_F(UnitPanelTest, ConsiderLinesStopAtTwentyFiveEitherWay) {
    struct Case {
        int level;
        const char* text;
    };
    // The hero's level is 10: 13 gives more3, 9 gives less1, and 35 and -15 reach 25 exactly. The
    // smallest int minus 10 does not fit in an int, so this case also requires the difference to
    // be formed without overflow.
    for (const Case c : {Case{10, "L16 more0"}, Case{13, "L16 more3"}, Case{35, "L16 more25"},
                         Case{500, "L16 more25"}, Case{9, "L16 less1"}, Case{-15, "L16 less25"},
                         Case{std::numeric_limits<int>::min(), "L16 less25"}}) {
        SCOPED_TRACE(c.level);
        world_.units[kOrc].considerLevel = c.level;
        Show(kOrc, 2);
        EXPECT_EQ(Lines().back(), c.text);
    }
    // Without heroes there is nothing to compare with.
    heroes_.clear();
    Show(kOrc, 2);
    // The comparison line is left out entirely, and the label for listed entries is last again.
    EXPECT_EQ(Lines().back(), "L5");
}

TEST_F(UnitPanelTest, SpellRowsKeepTheirIconCellsAndASpellOutsideTheTableTakesNone) {
    UnitPanelUnit& u = world_.units[kHero];
    // Each effect is a spell type and its remaining ticks, shown at 15 ticks a second: 150 gives
    // 10, 45 gives 3 and 31 gives 2. Type 77 is not in the table, so it has a time but no name.
    u.effects = {{1, 150}, {77, 45}, {2, 31}};
    Show(kHero, 3);
    EXPECT_TRUE(panel_->WasFigureDrawn());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Name 11", "Flame ward", "10", "", "3", "Frost skin", "2"}));
    EXPECT_EQ(panel_->GetTextLines()[3].rect.top, 65);
    EXPECT_EQ(panel_->GetTextLines()[4].rect.top, 80);
    EXPECT_FALSE(panel_->IsMoreSpellsShown());
    // The first list gives the icon held by each cell, the second the cell used by each row. Row 1
    // has no icon and takes no cell, so row 2 uses cell 1.
    EXPECT_EQ(panel_->GetIconCells(), (std::array<int, 6>{7, 9, -1, -1, -1, -1}));
    EXPECT_EQ(panel_->GetRowCells(), (std::array<int, 6>{0, -1, 1, -1, -1, -1}));

    // The next frame: Frost first now keeps its cell, a new spell takes the
    // first cell this pass has not used.
    u.effects = {{2, 15}, {3, 15}};
    Show(kHero, 3);
    // Icon 9 stays in cell 1 although its spell is now in row 0. Icon 3 takes cell 0, which held
    // the icon of a spell no longer active.
    EXPECT_EQ(panel_->GetIconCells(), (std::array<int, 6>{3, 9, -1, -1, -1, -1}));
    EXPECT_EQ(panel_->GetRowCells(), (std::array<int, 6>{1, 0, -1, -1, -1, -1}));
    // A spell whose text entry is missing has no name.
    EXPECT_EQ(Lines()[3], "");

    // More than six: the mark, and only the first six rows.
    u.effects.clear();
    // Eight effects alternate between two types and last k seconds each. The name and six rows of
    // two lines make 13 lines, and the last is row 5's time, "5".
    for (int k = 0; k < 8; ++k)
        u.effects.push_back({1 + k % 2, 15 * k});
    Show(kHero, 3);
    EXPECT_TRUE(panel_->IsMoreSpellsShown());
    EXPECT_EQ(Lines().size(), 13u);
    EXPECT_EQ(Lines()[12], "5");
}

TEST_F(UnitPanelTest, SevenDifferentIconsLeaveTheLastRowWithoutACell) {
    for (int t = 1; t <= 7; ++t)
        world_.spells[100 + t] = UnitPanelSpell{"S" + std::to_string(t), 200 + t};
    UnitPanelUnit& u = world_.units[kHero];
    for (int t = 1; t <= 6; ++t)
        u.effects.push_back({100 + t, 15});
    Show(kHero, 3);
    EXPECT_EQ(panel_->GetIconCells(), (std::array<int, 6>{201, 202, 203, 204, 205, 206}));
    // Six new icons replace the cells of those not shown any more, row by row.
    u.effects = {{107, 15}, {101, 15}};
    Show(kHero, 3);
    // The new icon 207 comes first in the list but may not take cell 0, because 201 there is still
    // needed by row 1. It takes cell 1, the first whose icon is gone, and unused cells keep their
    // old icons.
    EXPECT_EQ(panel_->GetRowCells(), (std::array<int, 6>{1, 0, -1, -1, -1, -1}));
    EXPECT_EQ(panel_->GetIconCells(), (std::array<int, 6>{201, 207, 203, 204, 205, 206}));
}

TEST_F(UnitPanelTest, UpdateSlidesForgetsAGoneOrDeadHoveredUnitAndStoresTheState) {
    panel_->SetMode(2);
    // Every Update below therefore advances the slide by a tenth of a second.
    ui_.SetFrameSeconds(0.1f);
    panel_->SetHoveredUnit(kOrc, 2.0f, 1.0f, "Orc");
    panel_->Update();
    EXPECT_EQ(panel_->GetHoveredUnit(), kOrc);
    // Update hands mode and hidden state to the host; the value was -1 until now.
    EXPECT_EQ(storedMode_, 2);
    EXPECT_FALSE(storedHidden_);
    world_.units[kOrc].dead = true;
    panel_->Update();
    EXPECT_EQ(panel_->GetHoveredUnit(), -1);
    panel_->SetHoveredUnit(77, 2.0f, 1.0f, "Nobody");
    panel_->Update();
    EXPECT_EQ(panel_->GetHoveredUnit(), -1);
    // The selected unit stays: the battle screen replaces it.
    panel_->SetSelectedUnit(77, 2.0f, 1.0f, "Nobody");
    panel_->Update();
    EXPECT_EQ(panel_->GetSelectedUnit(), 77);

    // The slide: eased over 0.3 s, the hot areas moving with it.
    panel_->ToggleSlide();
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"buttons\\battle\\sling.wav"}));
    panel_->Update();
    // The state stored is where the slide is heading: it is already hidden while the panel has
    // moved only part of the way.
    EXPECT_TRUE(storedHidden_);
    // The first half of the easing is 2t²: with t = 0.1 / 0.3 this is 180 x 2 / 9, about 40. The
    // same float steps and cast are used so that the truncation agrees.
    const int expected = static_cast<int>(180.0f * 2.0f * (0.1f / 0.3f) * (0.1f / 0.3f));
    EXPECT_EQ(panel_->GetSlide().offset, expected);
    EXPECT_EQ(panel_->GetHotArea(1)->offsetX, -expected);
    // Area 0 stays in place while the panel moves away.
    EXPECT_EQ(panel_->GetHotArea(0)->offsetX, 0);
    // Together with the first this makes 0.6 s, well past the end, so the offset must stop at 180
    // and not run on.
    for (int i = 0; i < 5; ++i)
        panel_->Update();
    EXPECT_EQ(panel_->GetSlide().offset, 180);
    EXPECT_FALSE(panel_->GetSlide().sliding);
    world_.calls.clear();
    Show(kHero, 0);
    EXPECT_TRUE(panel_->GetTextLines().empty());
}

TEST_F(UnitPanelTest, ButtonsCaptureTheMouseAndActOnRelease) {
    // Display pixels equal virtual units at 800 x 600.
    panel_->OnLButtonDown(1, 10, 140);
    EXPECT_TRUE(panel_->handled);
    // The press takes the mouse capture, and the mode changes only on release, which also gives
    // the capture back.
    EXPECT_EQ(ui_.GetCaptureHandler(), panel_.get());
    // The flag is reset by hand so that the next check shows what the release itself did.
    panel_->handled = false;
    panel_->OnLButtonUp(0, 10, 140);
    EXPECT_TRUE(panel_->handled);
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    EXPECT_EQ(panel_->GetMode(), 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"buttons\\battle\\click.wav"}));
    // A release without the panel's own press does nothing.
    panel_->handled = false;
    panel_->OnLButtonUp(0, 10, 200);
    EXPECT_FALSE(panel_->handled);
    EXPECT_EQ(panel_->GetMode(), 1);
    // The show/hide button reverses the slide.
    panel_->OnLButtonDown(1, 5, 5);
    panel_->OnLButtonUp(0, 5, 5);
    // No Update has run, so this is the new target state; the panel and its hot areas have not
    // moved yet, which the checks at (100, 100) below rely on.
    EXPECT_TRUE(panel_->GetSlide().IsHidden());
    EXPECT_EQ(Sounds().back(), "buttons\\battle\\sling.wav");
    // Outside every hot area nothing is handled.
    panel_->handled = false;
    panel_->OnLButtonDown(1, 300, 300);
    EXPECT_FALSE(panel_->handled);
    panel_->OnMouseMove(0, 300, 300);
    EXPECT_FALSE(panel_->handled);
    // The wheel answers 0 outside the panel and 1 over it, where the panel keeps the event for
    // itself.
    EXPECT_EQ(panel_->OnMouseWheel(0, 120, 300, 300), 0);
    panel_->OnMouseMove(0, 100, 100);
    EXPECT_TRUE(panel_->handled);
    EXPECT_EQ(panel_->OnMouseWheel(0, 120, 100, 100), 1);
    // The mode buttons' tips and key actions.
    EXPECT_EQ(panel_->GetHotArea(2)->GetBound().top, 130);
}

} // namespace
