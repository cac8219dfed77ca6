/*
 * Checks how a unit's stats block is filled from a prototype record with its stats record, armour
 * entries and hero preset, from fixed defaults, and from a 172-byte record block laid over an
 * existing one. A small database is built as bytes and loaded, so expected numbers trace back to
 * the field values written there. One fixture calls the builder directly through a context; the
 * other loads the same image into the program-wide database before making a real unit, and clears
 * it afterwards. Many checks compare whole images, so a stray write to a field that no check names
 * still shows up.
 */
#include "units/unit_prototype_block.h"

#include "mapobjects/map_object_manager.h"
#include "unit_fixtures.h"
#include "units/unit.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "writers/units_db_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using dbwriter::Record;
using unitsdbwriter::Armor;
using unitsdbwriter::HeroPreset;
using unitsdbwriter::kArmorTable;
using unitsdbwriter::kHeroPresetTable;
using unitsdbwriter::kPrototypeTable;
using unitsdbwriter::kStatsTable;
using unitsdbwriter::Prototype;
using unitsdbwriter::Stats;
using unitsdbwriter::UnitsDatabaseImage;

// Used only as input. NaN compares unequal even to itself, so the tests look at what the code made
// of it: a 0, an absent location or a refused block.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Perks by name: "Tough" is record 7 (group 2, level 2), "Keen" record 30
// (group 10, level 1). Neither raises anything the tests read.
class NamedPerks : public IPerkSource {
public:
    // Accepts indices 0 to 107 and answers with zero raises, so learning a perk changes the perk
    // levels without disturbing the other numbers under test. The two records fit three levels to
    // a group: 7 = 2 * 3 + 1 is level 2 of group 2, and 30 = 10 * 3 + 0 is level 1 of group 10.
    bool GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const override {
        amount = 0;
        power = 0;
        return index >= 0 && index < 108;
    }
    char GetSkillStatLetter(int) const override { return 0; }
    const PerkRecord* GetPerkRecord(int) const override { return nullptr; }
    // An unknown name gives -1, which GetPerk also rejects, so a preset naming such a perk has
    // nothing to learn from it.
    int FindPerkIndex(const std::string& name) const override {
        if (name == "Tough")
            return 7;
        if (name == "Keen")
            return 30;
        return -1;
    }
};

// Two unit-stats records ("wolf" with every field the block reads, "man"
// with plain locations), prototypes with and without a hero preset, one
// naming a stats record that does not exist.
std::vector<std::uint8_t> BlockDatabase() {
    // Fields 9 and 10 lie outside the 0 to 65535 range of a layer code, one on each side. Fields
    // 12 to 17 are the six hit locations in index order. Field 39 holds all 2s, unlike field 11,
    // so damage kinds read from the wrong field would be noticed.
    Record wolfStats = Stats("wolf", 52, "unwolf")
                           .Int(5, 2)
                           .Float(6, 120.0f)
                           .Floats(7, {1.5f, 1.25f, 0.75f, 0.5f})
                           .Float(8, 0.4f)
                           .Int(9, 70000)
                           .Int(10, -5)
                           .Floats(11, {0, 3, 0, 0, 0, 0, 1})
                           .Nested(12, unitsdbwriter::HitLocation("skull", 0.25f, 0.2f))
                           .Nested(13, unitsdbwriter::HitLocation("torso", 1.0f, 0.5f))
                           .Nested(14, unitsdbwriter::HitLocation("arms", 0.0f, 0.1f))
                           .Nested(15, unitsdbwriter::HitLocation("fur", 0.5f, 0.1f)) // no such armour record
                           .Nested(16, unitsdbwriter::HitLocation("legs", kNaN, 0.1f))
                           .Nested(17, unitsdbwriter::HitLocation("legs", -1.0f, 0.1f))
                           .Floats(39, {2, 2, 2, 2, 2, 2, 2});
    // All six locations have a positive first value and an existing armour record, so a unit built
    // on this record has no absent location. The record block tests rely on that when they loop
    // over all six, and on the 1.0 of the torso as the base of the scale.
    Record manStats = Stats("man", 50, "unhuma")
                          .Float(6, 180.0f)
                          .Nested(12, unitsdbwriter::HitLocation("skull", 0.3f, 0.1f))
                          .Nested(13, unitsdbwriter::HitLocation("torso", 1.0f, 0.5f))
                          .Nested(14, unitsdbwriter::HitLocation("arms", 0.4f, 0.1f))
                          .Nested(15, unitsdbwriter::HitLocation("arms", 0.4f, 0.1f))
                          .Nested(16, unitsdbwriter::HitLocation("legs", 0.5f, 0.1f))
                          .Nested(17, unitsdbwriter::HitLocation("legs", 0.5f, 0.1f));
    // Field 21 ends in exactly .5, as does field 22, to show which way a tie rounds; field 23 and
    // the last value of field 30 exceed a byte, and the middle value of field 30 is negative.
    Record wolf = Prototype("Wolf", "wolf", 60.0f, 9.0f)
                      .Float(12, 1.75f)
                      .Float(13, 0.6f)
                      .Float(14, 1.1f)
                      .Float(15, 12.0f)
                      .Float(16, 8.0f)
                      .Float(17, 2.5f)
                      .Int(18, 5)
                      .Float(19, 4.0f)
                      .Float(20, 3.0f)
                      .Float(21, 7.5f)
                      .Float(22, 2.5f)
                      .Float(23, 300.0f)
                      .Float(24, 14.0f)
                      .Floats(25, {20, 50, 8, 12, 0, 1})
                      .Floats(26, {1, 2, 3, 4, 5, 6})
                      .Floats(30, {3.9f, -1.0f, 1e9f})
                      .Float(36, 1.3f);
    // Carries few fields of its own, so fields left out, such as 22, 23 and 30, must come out as
    // skill 0 when the preset is not used.
    Record knight = Prototype("Knight", "man", 90.0f, 30.0f).Float(13, 0.8f).Float(21, 40.0f);
    // The stats name matches no record, which separates the values taken from the prototype itself
    // from those taken from the stats record.
    Record ghost = Prototype("Ghost", "nothing", 30.0f, 6.0f).Float(13, 0.3f).Float(21, kNaN).Float(24, 9.0f);
    // Joined to the prototype by the shared name. The three numbers after the name are Strength,
    // Dexterity and Intelligence, field 2 is the experience before the Intelligence factor, and
    // fields 6 and 7 are the three action and eight combat skill bytes.
    Record knightPreset = HeroPreset("Knight", 30.0f, 24.0f, 28.0f)
                              .Float(2, 100.0f)
                              .Bytes(6, {4, 5, 6})
                              .Bytes(7, {1, 2, 3, 4, 5, 6, 7, 8})
                              .TextList(8, {"Tough", "Unknown", "Keen"});
    // The order of the prototypes matters: their place in the list is the prototype index, so Wolf
    // is 0 and Knight is 1 in the tests that read or set an index.
    return UnitsDatabaseImage({
        {kArmorTable,
         {Armor("skull", 0x11, 0), Armor("torso", 0x2, 1), Armor("arms", 0x4, 2), Armor("legs", 0x8, 3)}},
        {kStatsTable, {wolfStats, manStats}},
        {kPrototypeTable, {wolf, knight, ghost}},
        {kHeroPresetTable, {knightPreset}},
    });
}

class UnitBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::uint8_t> image = BlockDatabase();
        std::string error;
        ASSERT_TRUE(db_.LoadBytes(image.data(), image.size(), &error)) << error;
        // The context points at members of the fixture, which live as long as it does. The test
        // framework makes a new fixture for each test, so a test may change usePreset or clear
        // perks without affecting another.
        context_.database = &db_;
        context_.perks = &perks_;
        context_.rules = &rules_;
    }
    // The name must exist in the database. A failed build is recorded but does not stop the test,
    // and the stats are returned either way.
    CUnitStats Build(const std::string& name, UnitBlockMode mode) {
        CUnitStats stats;
        EXPECT_TRUE(BuildPrototypeUnitStats(context_, name, mode, stats)) << name;
        return stats;
    }

    CUnitsDatabase db_;
    NamedPerks perks_;
    RulesConfig rules_;
    UnitBlockContext context_;
};

TEST(UnitBlockNarrowing, DatabaseValuesSaturate) {
    struct Case {
        float value;
        int rounded;
        int truncated;
    };
    // Columns are input, rounded, truncated. Ties go to the even neighbour: 2.5 gives 2 but 3.5
    // gives 4. The limits 0 and 255 have to be applied before the conversion, because converting a
    // float that does not fit the integer type is undefined in C++, and NaN needs its own answer
    // since it fails every ordered comparison.
    const Case cases[] = {
        {2.5f, 2, 2},     {3.5f, 4, 3},       {7.49f, 7, 7},      {-3.0f, 0, 0},
        {-0.5f, 0, 0},    {254.6f, 255, 254}, {255.9f, 255, 255}, {1e9f, 255, 255},
        {kInf, 255, 255}, {-kInf, 0, 0},      {kNaN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundToSkillByte(c.value), c.rounded);
        EXPECT_EQ(TruncateToSkillByte(c.value), c.truncated);
    }
    // Values inside 0 to 65535 pass unchanged and the rest stop at the nearer end. Plain narrowing
    // would turn -1 into 65535 and 70000 into 4464, which are valid codes for other layers.
    const std::pair<std::int32_t, int> layers[] = {
        {-1, 0},        {0, 0},         {123, 123},
        {65535, 65535}, {70000, 65535}, {std::numeric_limits<std::int32_t>::min(), 0}};
    for (const auto& [value, narrowed] : layers)
        EXPECT_EQ(NarrowToLayerCode(value), narrowed) << value;
}

TEST(UnitBlockDefaults, EveryDefaultValue) {
    CUnitStats stats;
    stats.Reset();
    // Values that differ from the defaults are put in first, so the checks prove that the defaults
    // are written and not merely left over from Reset.
    stats.experience = 9.0f;
    stats.bodyType = 2;
    FillDefaultUnitStats(stats);
    EXPECT_EQ(stats.experience, 0.0f);
    EXPECT_EQ(stats.spentExperience, 0.0f);
    EXPECT_EQ(stats.strengthBase, 50.0f);
    EXPECT_EQ(stats.dexterityBase, 50.0f);
    EXPECT_EQ(stats.intelligenceBase, 50.0f);
    for (float g : stats.gait)
        EXPECT_EQ(g, 0.13333334f);
    EXPECT_EQ(stats.speedBase, 0.2f);
    EXPECT_EQ(stats.actionsBase, 1.0f);
    EXPECT_EQ(stats.bodyType, 0);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(stats.perceptionA[i][j], 100.0f);
            EXPECT_EQ(stats.perceptionB[i][j], 100.0f);
        }
    for (const HitLocation& loc : stats.locations) {
        EXPECT_EQ(loc.bodyPartClass, 1);
        EXPECT_EQ(loc.cripplingMask, 0u);
        EXPECT_EQ(loc.state, kWhole);
        EXPECT_EQ(loc.hitPoints, 100.0f);
        EXPECT_EQ(loc.maximum, 100.0f);
        for (const ArmourLayer& layer : loc.layers) {
            EXPECT_EQ(layer.mask, 0u);
            EXPECT_EQ(layer.presence, 0);
        }
    }
}

TEST_F(UnitBlockTest, PrimaryStatsAndSkillsWithAndWithoutPreset) {
    struct Case {
        const char* name;
        bool usePreset;
        float strength, dexterity, intelligence, actionsBase, speedBase;
        std::uint8_t action[3];
        std::uint8_t combat[8];
    };
    // Traced for Wolf: field 21 is 7.5, rounds to 8 and fills combat skills 0, 1, 2, 6 and 7.
    // Field 30 is truncated into combat skills 3, 4 and 5, so 3.9, -1 and 1e9 give 3, 0 and 255.
    // Field 22 is 2.5, rounds to 2 and fills two action skills, and field 23 goes from 300 to 255
    // for the third. The base for Actions stays 15 without a preset, whatever the Dexterity.
    const Case cases[] = {
        // No preset: a third of hit points and mana, Intelligence 25, skills
        // from fields 21 to 23 rounded (saturated) and field 30 truncated.
        {"Wolf",
         true,
         60.0f * 0.33333334f,
         9.0f * 0.33333334f,
         25.0f,
         15.0f,
         0.6f,
         {2, 2, 255},
         {8, 8, 8, 3, 0, 255, 8, 8}},
        // The preset gives stats and skill bytes; Actions is half of Dexterity.
        {"Knight", true, 30.0f, 24.0f, 28.0f, 12.0f, 0.8f, {4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8}},
        // Told to leave the preset aside, the prototype's own values stand.
        {"Knight", false, 30.0f, 10.0f, 25.0f, 15.0f, 0.8f, {0, 0, 0}, {40, 40, 40, 0, 0, 0, 40, 40}},
        // A skill value that is not a number gives 0.
        {"Ghost", true, 10.0f, 2.0f, 25.0f, 15.0f, 0.3f, {0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.usePreset ? "" : " without preset"));
        // Knight runs both ways. With the preset its Dexterity of 24 gives 12 for Actions; without
        // it 90 hit points and 30 mana give Strength 30 and Dexterity 10. Strength is 30 either
        // way, so the other columns tell the two paths apart.
        context_.usePreset = c.usePreset;
        const CUnitStats b = Build(c.name, UnitBlockMode::kPrototype);
        EXPECT_FLOAT_EQ(b.strengthBase, c.strength);
        EXPECT_FLOAT_EQ(b.strength, c.strength);
        EXPECT_FLOAT_EQ(b.dexterityBase, c.dexterity);
        EXPECT_FLOAT_EQ(b.dexterity, c.dexterity);
        EXPECT_FLOAT_EQ(b.intelligenceBase, c.intelligence);
        EXPECT_FLOAT_EQ(b.intelligence, c.intelligence);
        EXPECT_FLOAT_EQ(b.actionsBase, c.actionsBase);
        EXPECT_FLOAT_EQ(b.speedBase, c.speedBase);
        // A placed unit gets the base values only.
        EXPECT_EQ(b.speed, 0.0f);
        EXPECT_EQ(b.actions, 0.0f);
        // A build from a prototype sets the low bit of the first reserved byte. The test of a real
        // unit further down checks the same bit.
        EXPECT_EQ(b.reserved0[0] & 1, 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b.actionSkills[i], c.action[i]) << "action " << i;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(b.combatSkills[i], c.combat[i]) << "combat " << i;
    }
}

TEST_F(UnitBlockTest, ValuesCopiedFromPrototypeAndStatsRecord) {
    const CUnitStats b = Build("Wolf", UnitBlockMode::kPrototype);
    EXPECT_EQ(b.storedMaxHitPoints, 60.0f);
    EXPECT_EQ(b.bareHandAttackTime, 1.75f);
    const float gait[4] = {1.5f, 1.25f, 0.75f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.gait[i], gait[i]);
    // 0.5 is the cosine of 60 degrees: the field holds the full angle, and the block holds the
    // cosine of its half. A tolerance is needed because the result passes through a conversion of
    // the angle.
    EXPECT_NEAR(b.viewCone, 0.5f, 1e-6f); // half of 120 degrees
    EXPECT_EQ(b.peripheralRange, 14.0f);
    // The second cone comes out as a tiny positive number and not as exactly 0, so the two bounds
    // together pin down both its sign and its size.
    EXPECT_GT(b.secondCone, 0.0f);
    EXPECT_LT(b.secondCone, 1e-6f);
    EXPECT_EQ(b.bodyType, 2);
    EXPECT_EQ(b.reachFactor, 0.4f);
    EXPECT_EQ(b.layerUpright, 65535); // 70000 held, not wrapped to 4464
    EXPECT_EQ(b.layerPosture0, 0);    // -5 held, not wrapped to 65531
    EXPECT_EQ(b.layerPosture1, 0);
    EXPECT_EQ(b.bareHandReach, 1.1f);
    EXPECT_EQ(b.naturalAttack, 12.0f);
    EXPECT_EQ(b.attackSpread, 1.3f);
    EXPECT_EQ(b.naturalDefence, 8.0f);
    EXPECT_EQ(b.naturalWeight, 2.5f);
    EXPECT_EQ(b.naturalDamageMin, 4.0f);
    EXPECT_EQ(b.naturalDamageRange, 3.0f);
    EXPECT_EQ(b.bareHandClass, 5);
    const float damage[7] = {0, 3, 0, 0, 0, 0, 1};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(b.naturalDamage[k], damage[k]);
    // Fields 25 and 26 fill the first column of each perception table and leave the second at 0. A
    // record block fills both columns, as its own test shows.
    const float a[6] = {20, 50, 8, 12, 0, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b.perceptionA[i][0], a[i]);
        EXPECT_EQ(b.perceptionA[i][1], 0.0f);
        EXPECT_EQ(b.perceptionB[i][0], float(i + 1));
        EXPECT_EQ(b.perceptionB[i][1], 0.0f);
    }
    // No preset: nothing earned, nothing spent.
    EXPECT_EQ(b.experience, 0.0f);
    EXPECT_EQ(b.spentExperience, 0.0f);
}

TEST_F(UnitBlockTest, HitLocationsFromTheEntriesAndTheirArmour) {
    struct Case {
        int state;
        int bodyPartClass;
        std::uint32_t mask;
        float baseMaximum;
        float weight;
    };
    // Rows follow fields 12 to 17. A location is absent unless its first value is above 0, and the
    // test must be written so that NaN fails it too. An absent location keeps none of its entry's
    // numbers, not even the weight. The 0.5 entry without an armour record is still a living part,
    // with an empty mask and class 4, a class that none of the four armour records uses.
    const Case wolf[6] = {
        {kWhole, 0, 0x11, 0.25f, 0.2f}, {kWhole, 1, 0x2, 1.0f, 0.5f},
        {kAbsent, 4, 0, 0.0f, 0.0f}, // first value 0
        {kWhole, 4, 0, 0.5f, 0.1f},  // names no armour record
        {kAbsent, 4, 0, 0.0f, 0.0f}, // not a number
        {kAbsent, 4, 0, 0.0f, 0.0f}, // negative
    };
    const CUnitStats b = Build("Wolf", UnitBlockMode::kPrototype);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const HitLocation& loc = b.locations[i];
        EXPECT_EQ(loc.state, wolf[i].state);
        EXPECT_EQ(loc.bodyPartClass, wolf[i].bodyPartClass);
        EXPECT_EQ(loc.cripplingMask, wolf[i].mask);
        EXPECT_EQ(loc.baseMaximum, wolf[i].baseMaximum);
        EXPECT_EQ(loc.weight, wolf[i].weight);
        // Hit points are the recalculation's to give.
        EXPECT_EQ(loc.hitPoints, 0.0f);
        EXPECT_EQ(loc.maximum, 0.0f);
    }
    // Without its stats record the unit keeps every reset value the record
    // would give.
    const CUnitStats ghost = Build("Ghost", UnitBlockMode::kPrototype);
    // The reference comes from Reset itself instead of literal numbers, so the check keeps holding
    // if the reset values change.
    CUnitStats reset;
    reset.Reset();
    for (const HitLocation& loc : ghost.locations)
        EXPECT_EQ(loc.state, kAbsent);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ghost.gait[i], reset.gait[i]);
    EXPECT_EQ(ghost.viewCone, reset.viewCone);
    EXPECT_EQ(ghost.bodyType, reset.bodyType);
    EXPECT_EQ(ghost.layerUpright, reset.layerUpright);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(ghost.naturalDamage[k], reset.naturalDamage[k]);
    EXPECT_EQ(ghost.peripheralRange, 9.0f); // the prototype's own values still stand
    EXPECT_EQ(ghost.storedMaxHitPoints, 30.0f);
}

TEST_F(UnitBlockTest, PresetExperienceAndPerksAreGivenAndCountAsSpent) {
    const CUnitStats b = Build("Knight", UnitBlockMode::kPrototype);
    // Intelligence raises the experience by 4 percent for each point above 25. With 28 that is 100
    // * 1.04^3, about 112.49.
    const float earned = 100.0f * std::pow(1.04f, 28.0f - 25.0f);
    EXPECT_FLOAT_EQ(b.experience, earned);
    // Experience from the preset is booked as spent in full, so a new hero has none left to buy
    // skills or perks with.
    EXPECT_EQ(b.spentExperience, b.experience);
    EXPECT_FLOAT_EQ(b.GetFreeExperience(), 0.0f);
    // "Tough" and "Keen" are learnt, "Unknown" skipped.
    EXPECT_EQ(b.perkLevels[2], 2);
    EXPECT_EQ(b.perkLevels[10], 1);
    // Counting every level above 0 shows that the unknown name did not end up in some other group.
    // It also shows that skipping it did not end the list, since "Keen" comes after it.
    int learnt = 0;
    for (std::uint8_t level : b.perkLevels)
        learnt += level != 0;
    EXPECT_EQ(learnt, 2);
    // Without a perk table no perk is learnt, and nothing ends.
    context_.perks = nullptr;
    const CUnitStats none = Build("Knight", UnitBlockMode::kPrototype);
    for (std::uint8_t level : none.perkLevels)
        EXPECT_EQ(level, 0);
}

TEST_F(UnitBlockTest, HeroBlockIsRecalculatedAndHealed) {
    struct Case {
        const char* name;
        bool hitPoints; // the rules give hit points only with experience
    };
    // Knight has experience from its preset and Wolf has none, so the same steps give Knight's
    // locations positive maxima and leave Wolf's at 0.
    for (const Case& c : {Case{"Knight", true}, Case{"Wolf", false}}) {
        SCOPED_TRACE(c.name);
        const CUnitStats hero = Build(c.name, UnitBlockMode::kHero);
        CUnitStats expected = Build(c.name, UnitBlockMode::kPrototype);
        // A prototype block has its current speed and Actions at 0, so they are copied from the
        // bases before the first recalculation.
        expected.speed = expected.speedBase;
        expected.actions = expected.actionsBase;
        // The order matters. The locations of a prototype block have a maximum of 0, so healing
        // first would fill them to nothing. The first pass gives the maxima, healing brings the
        // hit points up to them, and the second pass works from the healed body.
        expected.Recalculate(1.0f, rules_, &perks_);
        expected.HealAllLocations();
        expected.Recalculate(1.0f, rules_, &perks_);
        EXPECT_EQ(hero.ToImage(), expected.ToImage());
        int living = 0;
        for (const HitLocation& loc : hero.locations) {
            if (loc.state != kWhole)
                continue;
            ++living;
            EXPECT_EQ(loc.maximum > 0.0f, c.hitPoints);
            EXPECT_EQ(loc.hitPoints, loc.maximum);
        }
        // Guards against a loop that skipped everything: Wolf has three living locations, the
        // first, second and fourth, and Knight has six.
        EXPECT_GE(living, 3);
        EXPECT_EQ(hero.load, 1.0f);
        // Recalculation gives the current values from the bases.
        EXPECT_EQ(hero.strength, hero.strengthBase);
        // Recalculation replaces the base for Actions that the prototype step gave. Knight goes
        // from 12 to 24 * 0.2 + 10 = 14.8, and Wolf from 15 to 3 * 0.2 + 10 = 10.6.
        EXPECT_FLOAT_EQ(hero.actionsBase, hero.dexterity * 0.2f + 10.0f);
    }
}

TEST_F(UnitBlockTest, MissingPrototypeBuildsNothing) {
    // Prototype names match by exact case: "Wolf" exists, yet "wolf" and "WOLF" are not found.
    // "wolf" is also the name of a stats record, which does not count as a prototype.
    for (const char* name : {"wolf", "WOLF", "", "Nobody"}) {
        CUnitStats stats;
        stats.Reset();
        // Makes the block differ from a fresh one, so a build that reset the output before finding
        // the name missing would be caught.
        stats.experience = 5.0f;
        const auto before = stats.ToImage();
        EXPECT_FALSE(BuildPrototypeUnitStats(context_, name, UnitBlockMode::kHero, stats)) << name;
        EXPECT_EQ(stats.ToImage(), before) << name;
    }
}

TEST_F(UnitBlockTest, ManagerBuildsHeroesThroughTheBuilder) {
    CUnitPrototypeSource source(db_);
    CMapObjectManager manager;
    manager.SetPrototypes(&source);
    struct Case {
        const char* name;
        int answer;
        bool built;
        float strength;
    };
    // The answer of CreateHero and the state of the builder must agree. Strength is 30 from
    // Knight's preset and 60 / 3 = 20 from Wolf's hit points.
    const Case cases[] = {{"Knight", 1, true, 30.0f}, {"Wolf", 1, true, 20.0f}, {"Nobody", 0, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case keeps an earlier success from showing through when the name
        // is missing.
        CHeroStatsBuilder builder(context_);
        EXPECT_EQ(manager.CreateHero(builder, c.name), c.answer);
        EXPECT_EQ(builder.IsBuilt(), c.built);
        if (c.built) {
            EXPECT_FLOAT_EQ(builder.GetStats().strengthBase, c.strength);
        }
    }
}

// A 172-byte stats block of a zone file.
struct StatsBlock {
    // Starts as zeros, so an offset that nobody sets reads as 0.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(172, 0);
    // Offsets count bytes and must be at most 168, since four bytes are written from there.
    // Copying with memcpy avoids alignment and aliasing trouble in a byte buffer. Returning the
    // block itself lets calls be chained.
    StatsBlock& Int(int offset, std::int32_t v) {
        std::memcpy(bytes.data() + offset, &v, 4);
        return *this;
    }
    StatsBlock& Float(int offset, float v) {
        std::memcpy(bytes.data() + offset, &v, 4);
        return *this;
    }
};

StatsBlock FullStatsBlock() {
    StatsBlock block;
    // Offset 4 is the new maximum of hit points, 16 the speed and 20 the Actions. The values
    // differ from those of Knight's block, so a field that was not taken over stands out.
    block.Int(0, 150).Int(4, 200).Int(8, 30).Int(12, 40).Float(16, 0.7f).Float(20, 22.0f);
    for (int i = 0; i < 4; ++i)
        block.Float(24 + 4 * i, 0.1f * float(i + 1));
    block.Float(40, 0.25f).Float(44, 16.0f).Float(48, 0.125f).Float(52, 0.9f);
    block.bytes[56] = 7;
    block.bytes[57] = 9;
    for (int i = 0; i < 6; ++i)
        block.Float(60 + 4 * i, 10.0f + float(i));
    // Seven floats from offset 84 end at byte 111. The next byte is a single value at 112, and
    // floats resume at 116.
    for (int k = 0; k < 7; ++k)
        block.Float(84 + 4 * k, float(k) * 0.5f);
    block.bytes[112] = 3;
    for (int i = 0; i < 6; ++i) {
        block.Float(116 + 4 * i, 30.0f + float(i));
        block.Float(140 + 4 * i, 0.5f + float(i));
    }
    block.bytes[164] = 11;
    block.bytes[165] = 12;
    block.bytes[166] = 13;
    block.bytes[167] = 99; // reserved, not read
    return block;
}

TEST_F(UnitBlockTest, RecordStatsBlockOverAPrototypeBlock) {
    CUnitStats stats = Build("Knight", UnitBlockMode::kHero);
    // A copy taken before the call supplies both the base maxima for the scale and the values that
    // the block must leave alone.
    const CUnitStats before = stats;
    const StatsBlock block = FullStatsBlock();
    ASSERT_TRUE(ApplyRecordStatsBlock(block.bytes.data(), stats));
    EXPECT_EQ(stats.storedMaxHitPoints, 200.0f);
    // Living locations scaled to the new maximum (the body's base maximum is 1) and healed.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The base maxima act as shares of the body's 1.0. With a maximum of 200 the skull's 0.3
        // gives 60, an arm's 0.4 gives 80, a leg's 0.5 gives 100 and the torso 200.
        EXPECT_FLOAT_EQ(stats.locations[i].maximum, 200.0f * before.locations[i].baseMaximum);
        EXPECT_EQ(stats.locations[i].hitPoints, stats.locations[i].maximum);
    }
    EXPECT_EQ(stats.speed, 0.7f);
    EXPECT_EQ(stats.actions, 22.0f);
    // The block changes the current speed only. The base stays, so a later recalculation still has
    // its starting value.
    EXPECT_EQ(stats.speedBase, before.speedBase);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stats.gait[i], 0.1f * float(i + 1));
    EXPECT_EQ(stats.viewCone, 0.25f);
    EXPECT_EQ(stats.peripheralRange, 16.0f);
    EXPECT_EQ(stats.secondCone, 0.125f);
    EXPECT_EQ(stats.reachFactor, 0.9f);
    EXPECT_EQ(stats.layerUpright, 7);
    EXPECT_EQ(stats.layerPosture0, 9);
    // The single byte at offset 57 feeds both posture layers.
    EXPECT_EQ(stats.layerPosture1, 9);
    const float* naturals[6] = {&stats.bareHandReach, &stats.naturalAttack,    &stats.naturalDefence,
                                &stats.naturalWeight, &stats.naturalDamageMin, &stats.naturalDamageRange};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*naturals[i], 10.0f + float(i)) << i;
    EXPECT_EQ(stats.attackSpread, before.attackSpread); // not in the block
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(stats.naturalDamage[k], float(k) * 0.5f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stats.perceptionA[i][0], 30.0f + float(i));
        // One value per row of the block goes into both columns, unlike a prototype build, which
        // leaves the second at 0.
        EXPECT_EQ(stats.perceptionA[i][1], 30.0f + float(i));
        EXPECT_EQ(stats.perceptionB[i][0], 0.5f + float(i));
        EXPECT_EQ(stats.perceptionB[i][1], 0.5f + float(i));
    }
    EXPECT_EQ(stats.actionSkills[0], 11);
    EXPECT_EQ(stats.actionSkills[1], 12);
    EXPECT_EQ(stats.actionSkills[2], 13);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(stats.combatSkills[i], before.combatSkills[i]);
    EXPECT_EQ(stats.experience, before.experience);
}

TEST_F(UnitBlockTest, RecordStatsBlockRefusalsAndAZeroMaximum) {
    const CUnitStats hero = Build("Knight", UnitBlockMode::kHero);
    // A value that is not a number anywhere the block is read refuses it whole.
    for (int offset : {16, 20, 36, 40, 52, 60, 84, 108, 116, 160}) {
        for (float bad : {kNaN, kInf}) {
            SCOPED_TRACE(offset);
            StatsBlock block = FullStatsBlock();
            block.Float(offset, bad);
            CUnitStats stats = hero;
            EXPECT_FALSE(ApplyRecordStatsBlock(block.bytes.data(), stats));
            // The whole image must be unchanged, so the values have to be checked before the first
            // one is written. Offset 160 would otherwise be refused after most fields had been
            // replaced.
            EXPECT_EQ(stats.ToImage(), hero.ToImage());
        }
    }
    // Bytes at the reserved offsets may hold anything.
    StatsBlock reserved = FullStatsBlock();
    // Each call overwrites four bytes, 112 to 115 and 56 to 59. These spots hold single bytes, for
    // which any bit pattern is valid, so the check for finite floats has to pass over them.
    reserved.Float(112, kNaN).Float(56, kNaN);
    CUnitStats stats = hero;
    EXPECT_TRUE(ApplyRecordStatsBlock(reserved.bytes.data(), stats));
    // A maximum of 0 or less keeps the locations' scale and the stored maximum.
    for (std::int32_t maximum : {0, -40}) {
        StatsBlock block = FullStatsBlock();
        block.Int(4, maximum);
        CUnitStats zero = hero;
        ASSERT_TRUE(ApplyRecordStatsBlock(block.bytes.data(), zero));
        EXPECT_EQ(zero.storedMaxHitPoints, hero.storedMaxHitPoints);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(zero.locations[i].maximum, hero.locations[i].maximum);
        // Only the hit point part is left out when the maximum is not positive. The rest of the
        // block still applies.
        EXPECT_EQ(zero.speed, 0.7f);
    }
}

TEST(ObjectParamsBlock, BothViewsOfTheMapHalfBlockAreOneImage) {
    CMapObjectParameters block;
    block.words[0] = 0x1u;
    block.words[1] = 0x00000007u; // tick counter 7
    struct Field {
        int offset;
        float value;
        // A pointer to member ties each byte offset in the map half to its named field in the
        // other view, so one table drives both the writing and the checking.
        float ObjectParams::*field;
    };
    const Field fields[] = {
        {8, 40.0f, &ObjectParams::hitPoints},    {12, 90.0f, &ObjectParams::maxHitPoints},
        {16, 2.5f, &ObjectParams::hitPointRate}, {20, 11.0f, &ObjectParams::mana},
        {24, 30.0f, &ObjectParams::maxMana},     {28, 0.5f, &ObjectParams::manaRate},
    };
    for (const Field& f : fields)
        block.Set(f.offset, f.value);
    // Bonus and armour get separate number ranges, 10 to 16 and 20 to 26, so swapped tables or a
    // shifted index would show. Bonuses arrive as absorptionBase and armour as absorption.
    for (int k = 0; k < 7; ++k) {
        block.SetBonus(k, 10.0f + float(k));
        block.SetArmour(k, 20.0f + float(k));
    }
    ObjectParams params;
    ASSERT_TRUE(ObjectParamsFromBlock(block, params));
    EXPECT_EQ(params.tickCounter, 7);
    EXPECT_EQ(params.reserved[0], 1);
    for (const Field& f : fields)
        EXPECT_EQ(params.*f.field, f.value) << f.offset;
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(params.absorptionBase[k], 10.0f + float(k));
        EXPECT_EQ(params.absorption[k], 20.0f + float(k));
    }
    // Going back must restore every word, including the first one and the tick counter, so the
    // conversion loses nothing in either direction.
    const CMapObjectParameters back = BlockFromObjectParams(params);
    EXPECT_EQ(back.words, block.words);
    // The packed form the clients see is the same from either view.
    EXPECT_EQ(PackParameterBlock(back), PackParameterBlock(block));

    // Offsets 8 and 28 are the first and last named fields. The fourteen bonus and armour floats
    // fit from 32 to 84, as 32 + 13 * 4 = 84. A refusal must leave the target as it was.
    for (int offset : {8, 28, 32, 84}) {
        CMapObjectParameters bad = block;
        bad.Set(offset, kNaN);
        ObjectParams kept = params;
        EXPECT_FALSE(ObjectParamsFromBlock(bad, kept)) << offset;
        EXPECT_EQ(kept.ToImage(), params.ToImage());
    }
}

// The unit answers the map objects' requests with real blocks.
class UnitParameterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::uint8_t> image = BlockDatabase();
        std::string error;
        // The unit looks its records up in the program-wide database and takes no context, so the
        // image has to be loaded there. The context points at the same database, which lets the
        // tests build the expected block from the same records.
        ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
        unit_ = unittest::MakeUnit(manager_);
        context_.database = &GetUnitsDatabase();
    }
    void TearDown() override {
        // The unit is let go before the database is cleared, and clearing keeps these records from
        // reaching tests that run later.
        unit_->Release();
        unit_->Done();
        GetUnitsDatabase().Clear();
    }
    unittest::UnitManager manager_;
    CUnit* unit_ = nullptr;
    UnitBlockContext context_;
};

TEST_F(UnitParameterTest, PrototypeAndDefaultBlocksArePackedForBlockFour) {
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c : {Case{"Wolf", true}, Case{"Knight", true}, Case{"Nobody", false}}) {
        SCOPED_TRACE(c.name);
        CUnitStats expected;
        if (c.found) {
            ASSERT_TRUE(BuildPrototypeUnitStats(context_, c.name, UnitBlockMode::kPrototype, expected));
        } else {
            // For a missing name the expected block is the default one over a reset, because the
            // unit falls back to defaults where the builder itself would just return false.
            expected.Reset();
            FillDefaultUnitStats(expected);
        }
        unit_->ApplyPrototypeUnitBlock(c.name);
        // The full block and its packed form are checked separately: the unit has to refresh the
        // packed copy whenever the full one changes.
        EXPECT_EQ(unit_->GetUnitStats().ToImage(), expected.ToImage());
        PackedUnitStats packed;
        expected.Pack(packed);
        EXPECT_EQ(unit_->GetPackedStats().ToImage(), packed.ToImage());
    }
    unit_->ApplyDefaultUnitBlock();
    EXPECT_EQ(unit_->GetUnitStats().strengthBase, 50.0f);
    EXPECT_EQ(unit_->GetPackedStats().locations[0].maximum, 100);
}

TEST_F(UnitParameterTest, ManagerAppliesPrototypesToARealUnit) {
    CUnitPrototypeSource source(GetUnitsDatabase());
    CMapObjectManager manager;
    manager.SetPrototypes(&source);
    // The answer is 1 for a missing name as well, as the second call shows, so it does not tell
    // whether the prototype was found.
    ASSERT_EQ(manager.ApplyPrototype(*unit_, "Knight"), 1);
    CUnitStats expected;
    ASSERT_TRUE(BuildPrototypeUnitStats(context_, "Knight", UnitBlockMode::kPrototype, expected));
    // The program's perk table is empty here: no perk is learnt either way.
    EXPECT_EQ(unit_->GetUnitStats().ToImage(), expected.ToImage());
    EXPECT_EQ(unit_->GetUnitStats().reserved0[0] & 1, 1);
    EXPECT_EQ(unit_->GetPrototypeIndex(), 1);
    EXPECT_EQ(unit_->GetTemplatePrototype(), 1);

    // A name the database lacks gives the unit the defaults.
    ASSERT_EQ(manager.ApplyPrototype(*unit_, "Nobody"), 1);
    EXPECT_EQ(unit_->GetUnitStats().strengthBase, 50.0f);
    EXPECT_EQ(unit_->GetUnitStats().locations[kBody].maximum, 100.0f);
    // 0 is also the index of the first prototype, here Wolf, so this index alone does not mark a
    // unit that was given defaults.
    EXPECT_EQ(unit_->GetPrototypeIndex(), 0);
}

TEST_F(UnitParameterTest, RecordStatsAndDamageKindsOfTheUnitsOwnRecord) {
    float kinds[7];
    // With an index of -1 the unit has no record to read, and the call reports that by returning
    // false.
    unit_->SetPrototypeIndex(-1);
    EXPECT_FALSE(unit_->GetStatsDamageKinds(kinds));
    unit_->SetPrototypeIndex(0); // "Wolf", stats record "wolf"
    ASSERT_TRUE(unit_->GetStatsDamageKinds(kinds));
    // These come from field 39 of the stats record, reached through the prototype's stats name.
    // Field 11, the natural damage, would give 0, 3, 0, 0, 0, 0, 1.
    for (float k : kinds)
        EXPECT_EQ(k, 2.0f);

    unit_->ApplyPrototypeUnitBlock("Wolf");
    const StatsBlock block = FullStatsBlock();
    // The same block is applied to a copy first, so the unit's own path is compared with the plain
    // function tested above.
    CUnitStats expected = unit_->GetUnitStats();
    ASSERT_TRUE(ApplyRecordStatsBlock(block.bytes.data(), expected));
    unit_->ApplyRecordStats(block.bytes.data());
    EXPECT_EQ(unit_->GetUnitStats().ToImage(), expected.ToImage());
    EXPECT_EQ(unit_->GetPackedStats().actionSkills[2], 13);

    // A refused block leaves the unit as it was.
    StatsBlock bad = FullStatsBlock();
    // Float returns the block itself, so both changes land in bad. The skill byte at 164 is itself
    // valid and differs from the 11 already applied, so a partly applied block would be seen.
    bad.Float(44, kNaN).bytes[164] = 1;
    unit_->ApplyRecordStats(bad.bytes.data());
    EXPECT_EQ(unit_->GetUnitStats().ToImage(), expected.ToImage());
}

TEST_F(UnitParameterTest, ApplyStatsPacksHitPointsFromTheBlock) {
    CUnitStats stats;
    ASSERT_TRUE(BuildPrototypeUnitStats(context_, "Knight", UnitBlockMode::kHero, stats));
    // One location down to half.
    stats.locations[kBody].hitPoints = stats.locations[kBody].maximum * 0.5f;
    unit_->ApplyStats(stats);
    // ApplyStats takes no rules, so the expected numbers use the program-wide ones.
    const RulesConfig& rules = GetRulesConfig();
    // The maximum is worked out from the stats and then scaled by the unit's size. The current
    // health is derived from that scaled maximum, so the two must be computed in this order.
    const float maximum = CUnitStats::ScaleHealthBySize(unit_, stats.ComputeMaxHealth(rules, nullptr));
    const PackedParameters& packed = unit_->GetPackedParameters();
    std::int16_t packedHealth = 0, packedMax = 0;
    // In the packed form health is a 16-bit integer at byte 2 and the maximum one at byte 4. Both
    // are cut toward zero and not rounded, so 99.9 would be stored as 99.
    std::memcpy(&packedHealth, packed.data() + 2, 2);
    std::memcpy(&packedMax, packed.data() + 4, 2);
    EXPECT_EQ(packedMax, static_cast<std::int16_t>(std::trunc(maximum)));
    EXPECT_EQ(packedHealth, static_cast<std::int16_t>(std::trunc(stats.ComputeCurrentHealth(maximum))));
    // The equal checks above use the same functions as the unit, so this one proves separately
    // that the halved location lowers the packed health.
    EXPECT_LT(packedHealth, packedMax);
    PackedUnitStats expected;
    stats.Pack(expected);
    EXPECT_EQ(unit_->GetPackedStats().ToImage(), expected.ToImage());
}

TEST_F(UnitParameterTest, ParametersFromAPrototypeFillBothPackedForms) {
    // No owner: the map-object block is the default one.
    unit_->SetParametersFromPrototype("Wolf");
    CMapObjectParameters defaults;
    defaults.Reset();
    CMapObjectManager::GetDefaultParameters(defaults);
    // The map-object half does not take its values from Wolf here: it must equal the packed
    // defaults, while the unit half below is built from the prototype.
    EXPECT_EQ(unit_->GetPackedParameters(), PackParameterBlock(defaults));
    CUnitStats expected;
    ASSERT_TRUE(BuildPrototypeUnitStats(context_, "Wolf", UnitBlockMode::kPrototype, expected));
    EXPECT_EQ(unit_->GetUnitStats().ToImage(), expected.ToImage());
    // A null name is accepted and gives the default unit block, replacing the one from Wolf.
    unit_->SetParametersFromPrototype(nullptr);
    EXPECT_EQ(unit_->GetUnitStats().strengthBase, 50.0f);
}

} // namespace
