/*
 * Checks the unit statistics block, its packed form and two small record types against numbers
 * worked out by hand. A typical test takes the whole body from MakeBody, changes a few fields,
 * calls one method and compares the result, so an expected value rests on MakeBody's defaults plus
 * the changes shown. Data passes both ways through byte images: ToImage writes a block, LoadImage
 * reads one back or refuses it, and a separate writer supplies images that do not come from
 * ToImage. Perk bonuses and unit effects arrive through fakes, which lets a test place a single
 * bonus or effect and see where it lands.
 */
#include "units/unit_stats.h"

#include "foundation/stream.h"
#include "writers/unit_stats_writer.h"

#include "fake_rules_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Perk source filled by hand. The key of perks is flat, three entries to a perk: perk 16 at level
// 2 is 3 x 16 + 1 = 49, and perk 10 at level 1 is 30.
class FakePerks : public IPerkSource {
public:
    struct Perk {
        std::uint32_t amount;
        std::int32_t power;
    };
    std::map<int, Perk> perks;
    std::map<int, char> letters;

    // For an index without an entry the two outputs stay as the caller left them, so they mean
    // something only after true.
    bool GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const override {
        auto it = perks.find(index);
        if (it == perks.end())
            return false;
        amount = it->second.amount;
        power = it->second.power;
        return true;
    }
    // 0 is the answer for a skill without a letter. The skill tests leave skill 5 out of the map
    // to reach that case.
    char GetSkillStatLetter(int skill) const override {
        auto it = letters.find(skill);
        return it == letters.end() ? 0 : it->second;
    }
    // Lookups by record and by name find nothing here, so a test can reach a perk only through its
    // flat index.
    const PerkRecord* GetPerkRecord(int) const override { return nullptr; }
    int FindPerkIndex(const std::string&) const override { return -1; }
};

TEST(UnitStatsImage, VersionLengths) {
    // The versions stand at both ends of each range: 1784 bytes up to 68, 1788 from 69 to 79, 1792
    // from 80 to 98 and 1796 from 99 on. Each step adds one 4-byte word at the end.
    const std::pair<int, std::size_t> cases[] = {{66, 1784}, {68, 1784},  {69, 1788},
                                                 {79, 1788}, {80, 1792},  {98, 1792},
                                                 {99, 1796}, {113, 1796}, {kNewestStreamVersion, 1796}};
    for (const auto& [version, length] : cases)
        EXPECT_EQ(CUnitStats::ImageLengthForVersion(version), length) << version;
}

TEST(UnitStatsImage, FieldsSitAtTheirOffsets) {
    CUnitStats s = MakeBody();
    s.experience = 123.5f;
    s.bareHandClass = 7;
    s.locations[1].state = kDown;
    s.locations[5].weight = 0.75f;
    s.combatSkills[0] = 42;
    s.perkLevels[35] = 3;
    s.hitFlags = 0x15;
    s.storedMaxHitPoints = 77.0f;
    s.accumulator = -4.0f;
    // Two different bytes, so that the checks at 110 and 111 also fix the order: the low byte 0xEF
    // comes first.
    s.layerPosture1 = 0xBEEF;
    const auto image = s.ToImage();
    // Stops the test when the size is wrong, because the reads below index the image without a
    // check of their own.
    ASSERT_EQ(image.size(), 1796u);
    // Copies the four bytes out instead of casting the pointer, since a byte array promises
    // neither the alignment nor the type of a float.
    auto f32 = [&](std::size_t at) {
        float v;
        std::memcpy(&v, &image[at], 4);
        return v;
    };
    auto i32 = [&](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, &image[at], 4);
        return v;
    };
    EXPECT_FLOAT_EQ(f32(4), 123.5f);
    EXPECT_EQ(i32(172), 7);
    EXPECT_EQ(image[110], 0xEF);
    EXPECT_EQ(image[111], 0xBE);
    // Locations start at 272 and take 244 bytes each, with the state at 224 inside: location 1 has
    // it at 272 + 244 + 224 = 740.
    EXPECT_EQ(i32(272 + 244 + 224), kDown);
    // The weight is the last word of a location: 272 + 5 x 244 + 240 = 1732, so the six locations
    // end at 1736.
    EXPECT_FLOAT_EQ(f32(272 + 5 * 244 + 240), 0.75f);
    EXPECT_EQ(image[1739], 42);
    // With one byte a perk, index 35 at 1782 puts perk 0 at 1747, right behind the eight combat
    // skill bytes that start at 1739.
    EXPECT_EQ(image[1782], 3);
    EXPECT_EQ(image[1784], 0x15);
    EXPECT_FLOAT_EQ(f32(1788), 77.0f);
    EXPECT_FLOAT_EQ(f32(1792), -4.0f);
}

// Loads the front part of one full image at each accepted length. The three tail words at 1784,
// 1788 and 1792 come in one at a time as the length grows, while the fields before them load from
// the shortest image on.
TEST(UnitStatsImage, EveryVersionLengthLoadsItsShare) {
    CUnitStats source = MakeBody();
    source.experience = 500.0f;
    source.hitFlags = 0x1F;
    source.storedMaxHitPoints = 90.0f;
    source.accumulator = -3.0f;
    const auto image = source.ToImage();
    struct Case {
        std::size_t length;
        std::uint8_t flags;
        float stored;
        float accumulator;
    };
    // The target starts with other values in the tail, which shorter images keep.
    const Case cases[] = {{1784, 0x02, 11.0f, 0.0f},
                          {1788, 0x1F, 11.0f, 0.0f},
                          {1792, 0x1F, 90.0f, 0.0f},
                          {1796, 0x1F, 90.0f, -3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CUnitStats target = MakeBody();
        target.hitFlags = 0x02;
        target.storedMaxHitPoints = 11.0f;
        // Unlike the other two tail fields, the accumulator is not kept when the image is too
        // short for it: the 8 set here must become 0 for lengths 1784 to 1792.
        target.accumulator = 8.0f;
        ASSERT_TRUE(target.LoadImage(image.data(), c.length));
        EXPECT_FLOAT_EQ(target.experience, 500.0f);
        EXPECT_EQ(target.hitFlags, c.flags);
        EXPECT_FLOAT_EQ(target.storedMaxHitPoints, c.stored);
        EXPECT_FLOAT_EQ(target.accumulator, c.accumulator);
    }
    CUnitStats target = MakeBody();
    // 1790 lies between two known lengths. It is refused, not cut down to 1788.
    EXPECT_FALSE(target.LoadImage(image.data(), 1790));
}

// Puts one bad word at a time into a good image and loads it over a block with other values.
// LoadImage must refuse before it changes anything: a load that stops halfway would leave a mix of
// two units.
TEST(UnitStatsImage, RefusedImagesLeaveTheBlockUnchanged) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The table holds raw 32-bit words, so that integers and float bit patterns go through the
    // same patching step.
    std::uint32_t nanWord, infWord, negWord;
    std::memcpy(&nanWord, &nan, 4);
    std::memcpy(&infWord, &inf, 4);
    const float neg = -1.0f;
    std::memcpy(&negWord, &neg, 4);
    // Location 2 starts at 272 + 488 = 760: its class is the first word and its state lies at 984.
    const std::size_t loc2 = 272 + 2 * 244;
    const Case cases[] = {
        {"state 4", loc2 + 224, 4},
        {"state -1", loc2 + 224, 0xFFFFFFFFu},
        {"class 5", loc2, 5},
        {"class -1", loc2, 0xFFFFFFFFu},
        {"NaN experience", 4, nanWord},
        {"infinite strength", 16, infWord},
        {"NaN location hit points", loc2 + 228, nanWord},
        {"NaN absorption", loc2 + 8 + 4, nanWord},
        {"negative maximum", loc2 + 232, negWord},
        {"negative base maximum", loc2 + 236, negWord},
        {"NaN accumulator", 1792, nanWord},
    };
    const CUnitStats good = MakeBody();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = good.ToImage();
        std::memcpy(&image[c.offset], &c.word, 4);
        CUnitStats target = MakeBody();
        // Experience lies near the start of the image and the accumulator in its last word. Values
        // that differ from the image at both ends show a partial load wherever it stopped.
        target.experience = 9.0f;
        target.accumulator = 2.0f;
        EXPECT_FALSE(target.LoadImage(image.data(), image.size()));
        // Comparing whole images covers the stored fields without naming them. The expected block
        // is built afresh with the same two changes.
        EXPECT_EQ(target.ToImage(), ([] {
                      CUnitStats t = MakeBody();
                      t.experience = 9.0f;
                      t.accumulator = 2.0f;
                      return t.ToImage();
                  })());
    }
    // A spare value is never read, so it may hold anything.
    auto image = good.ToImage();
    // The first layer starts 8 bytes into the location and its absorptions 4 bytes further. Seven
    // floats take 28 bytes, so this word, at offset 800, is the first one after them.
    std::memcpy(&image[loc2 + 8 + 4 + 28], &nanWord, 4);
    // One target serves the three loads below; each is accepted over whatever the load before it
    // left.
    CUnitStats target;
    EXPECT_TRUE(target.LoadImage(image.data(), image.size()));
    // A present location may have no maximum yet (a unit made from a record,
    // before its first recalculation); an absent one may have none at all.
    CUnitStats unset = MakeBody();
    // Zero is the edge of the allowed range: -1 in the same field is refused by the table above.
    unset.locations[2].maximum = 0.0f;
    const auto unsetImage = unset.ToImage();
    EXPECT_TRUE(target.LoadImage(unsetImage.data(), unsetImage.size()));
    // An absent location may have no maximum.
    CUnitStats absent = MakeBody();
    absent.locations[4].state = kAbsent;
    absent.locations[4].maximum = 0.0f;
    const auto absentImage = absent.ToImage();
    EXPECT_TRUE(target.LoadImage(absentImage.data(), absentImage.size()));
}

// The accumulator holds a debt of experience as a negative number, and new experience pays it off
// before the unit gains any.
TEST(UnitStatsExperience, AccumulatorAndIntelligence) {
    CUnitStats s = MakeBody();
    s.RemoveExperience(10.0f);
    // 10 taken from a unit with nothing leaves a debt of 10. The 6 earned all go into it, so
    // experience stays 0 and 4 are still owed.
    s.AddExperience(6.0f);
    EXPECT_FLOAT_EQ(s.experience, 0.0f);
    EXPECT_FLOAT_EQ(s.accumulator, -4.0f);
    // 4 of the 10 clear the debt and the other 6 reach the unit.
    s.AddExperience(10.0f);
    EXPECT_FLOAT_EQ(s.experience, 6.0f);
    EXPECT_FLOAT_EQ(s.accumulator, 0.0f);

    CUnitStats clever = MakeBody();
    // Intelligence 35 gives the exponent 10: 100 earned become about 148.02. The raw 5 added
    // afterwards are not multiplied.
    clever.intelligence = 35.0f;
    clever.AddExperience(100.0f);
    EXPECT_NEAR(clever.experience, 100.0f * std::pow(1.04f, 10.0f), 1e-3);
    clever.AddRawExperience(5.0f);
    EXPECT_NEAR(clever.experience, 100.0f * std::pow(1.04f, 10.0f) + 5.0f, 1e-3);
}

TEST(UnitStatsFormulas, HealthAndManaNeverNaN) {
    const RulesConfig rules;
    struct Case {
        float experience;
        float expected;
    };
    // Experience 50 makes the power 1: strength 25 / 25 x 30.
    const Case cases[] = {{0.0f, 0.0f}, {-20.0f, 0.0f}, {50.0f, 30.0f}, {50.0f * 1.61f, 33.0f}};
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        s.experience = c.experience;
        // A null perk source is allowed and means no bonus.
        EXPECT_NEAR(s.ComputeMaxHealth(rules, nullptr), c.expected, 1e-3) << c.experience;
        EXPECT_NEAR(s.ComputeMaxMana(rules, nullptr), c.expected, 1e-3) << c.experience;
    }
    FakePerks perks;
    // Perk 16 at level 2 with the amount 50 works as a percentage: 30 x 1.5 = 45. The level set
    // below has to match this key.
    perks.perks[3 * 16 + 1] = {50, 0};
    CUnitStats s = MakeBody();
    s.experience = 50.0f;
    s.perkLevels[16] = 2;
    EXPECT_NEAR(s.ComputeMaxHealth(rules, &perks), 45.0f, 1e-3);
}

// The skill byte stays within 0 to 255, and the price follows the change that really happened: 250
// + 10 stops at 255 and is charged as five steps, not ten.
TEST(UnitStatsSkills, GiveSkillClampsTheByteAndChargesTheChangeMade) {
    const RulesConfig rules;
    struct Case {
        int from;
        int amount;
        int to;
    };
    const Case cases[] = {{250, 10, 255}, {10, 5, 15}, {3, -10, 0}, {255, 1, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.amount));
        // Runs each case for combat and action skills, which follow the same rules on different
        // arrays.
        for (bool combat : {true, false}) {
            CUnitStats s = MakeBody();
            FakeRulesUnit unit;
            ObjectParams params;
            if (combat)
                s.combatSkills[2] = std::uint8_t(c.from);
            else
                s.actionSkills[1] = std::uint8_t(c.from);
            const bool done = combat ? s.GiveCombatSkill(2, c.amount, unit, params, rules, nullptr)
                                     : s.GiveActionSkill(1, c.amount, unit, params, rules, nullptr);
            ASSERT_TRUE(done);
            EXPECT_EQ(combat ? s.combatSkills[2] : s.actionSkills[1], c.to);
            const int cost = CUnitStats::GetRaiseCost(rules, c.from, c.to);
            // A rise adds its cost to both the total and the spent experience. The skill is a
            // gift: the unit's free experience stays at 0 instead of going negative.
            if (cost > 0) {
                EXPECT_FLOAT_EQ(s.experience, float(cost));
                EXPECT_FLOAT_EQ(s.spentExperience, float(cost));
                EXPECT_FLOAT_EQ(s.GetFreeExperience(), 0.0f);
            } else {
                // A cut has a negative cost, which goes to the accumulator as a debt since there
                // is no experience to take it from. The case 255 + 1 changes nothing, costs 0 and
                // passes here too.
                EXPECT_FLOAT_EQ(s.experience, 0.0f);
                EXPECT_FLOAT_EQ(s.accumulator, float(cost));
            }
        }
    }
    CUnitStats s = MakeBody();
    FakeRulesUnit client;
    // Off the server the call returns false and leaves the skill byte alone.
    client.server = false;
    ObjectParams params;
    EXPECT_FALSE(s.GiveCombatSkill(0, 5, client, params, rules, nullptr));
    EXPECT_EQ(s.combatSkills[0], 0);
    EXPECT_FALSE(s.GiveCombatSkill(8, 5, client, params, rules, nullptr));
}

TEST(UnitStatsSkills, RaiseCost) {
    const RulesConfig rules;
    // The fraction is cut off: 30.5 becomes 30.
    EXPECT_EQ(CUnitStats::GetRaiseCost(rules, 0, 5), 30); // 50 x 1.61 - 50 = 30.5
    // Five more skill steps multiply the price by another 1.61: 129.605 - 80.5 = 49.105, cut to
    // 49.
    EXPECT_EQ(CUnitStats::GetRaiseCost(rules, 5, 10), int(50.0 * 1.61 * 1.61 - 50.0 * 1.61));
    EXPECT_EQ(CUnitStats::GetRaiseCost(rules, 7, 7), 0);
}

// A skill's letter picks the stat whose distance from 25 is added to the stored byte; an unknown
// letter adds nothing. Magic schools work from the same bytes but add intelligence and a perk
// bonus.
TEST(UnitStatsSkills, CombatSkillStatLettersAndSchools) {
    FakePerks perks;
    perks.letters[0] = 's';
    perks.letters[1] = 'd';
    perks.letters[3] = 'i';
    perks.letters[4] = 'x';
    CUnitStats s = MakeBody();
    s.strength = 30.0f;
    s.dexterity = 20.0f;
    s.intelligence = 28.0f;
    // The bytes run from 10 to 17, so a result shows which skill it came from.
    for (int i = 0; i < 8; ++i)
        s.combatSkills[i] = std::uint8_t(10 + i);
    // Strength 30 is 5 above 25: 10 + 5 = 15. On the next line dexterity 20 is 5 below: 11 - 5 =
    // 6.
    EXPECT_FLOAT_EQ(s.GetCombatSkill(0, &perks), 15.0f);
    EXPECT_FLOAT_EQ(s.GetCombatSkill(1, &perks), 6.0f);
    EXPECT_FLOAT_EQ(s.GetCombatSkill(3, &perks), 16.0f);
    EXPECT_FLOAT_EQ(s.GetCombatSkill(4, &perks), 14.0f);
    // An empty letter list adds no stat.
    EXPECT_FLOAT_EQ(s.GetCombatSkill(5, &perks), 15.0f);
    // Index 9 is beyond the eight combat skills and gives 0 instead of reading past the array.
    EXPECT_FLOAT_EQ(s.GetCombatSkill(9, &perks), 0.0f);

    perks.perks[3 * 10] = {7, 0};  // Sense school bonus, level 1
    perks.perks[3 * 12] = {4, 0};  // Astral
    perks.perks[3 * 16] = {99, 0}; // health perk, never a school
    s.perkLevels[10] = 1;
    s.perkLevels[12] = 1;
    s.perkLevels[16] = 1;
    struct Case {
        int school;
        float expected;
    };
    // Schools 0 and 2 use skill 3, schools 3 and 4 use skill 4 with the bonus 7, and schools 5 to
    // 7 use skill 5 with the bonus 4. The last 3 is intelligence 28 - 25; it is added for skill 4
    // too, although its letter x names no stat. Numbers outside the schools give 0.
    const Case cases[] = {{0, 13 + 3},     {2, 13 + 3},     {3, 14 + 7 + 3}, {4, 14 + 7 + 3}, {5, 15 + 4 + 3},
                          {6, 15 + 4 + 3}, {7, 15 + 4 + 3}, {8, 0},          {9, 0},          {-1, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(s.GetSkillValue(c.school, &perks), c.expected) << c.school;

    // This lookup returns the stored byte without the stat: classes 4 and 8 give skill 0 as 10,
    // not 15. Class 7 has no combat skill.
    EXPECT_EQ(s.GetCombatSkillByClass(4), 10);
    EXPECT_EQ(s.GetCombatSkillByClass(8), 10);
    EXPECT_EQ(s.GetCombatSkillByClass(6), 11);
    EXPECT_EQ(s.GetCombatSkillByClass(7), 0);
    s.actionSkills[0] = 5;
    s.actionSkills[2] = 9;
    EXPECT_FLOAT_EQ(s.GetActionSkill(0), 0.0f);
    // The stored 9 plus the 3 points of intelligence above 25.
    EXPECT_FLOAT_EQ(s.GetActionSkill(2), 12.0f);
    EXPECT_FLOAT_EQ(s.GetActionSkill(3), 0.0f);
}

TEST(UnitStatsPerks, PerkCostRounding) {
    struct Case {
        float skillVal1;
        int expected;
    };
    // With power 5 at level 1 and no levels learned, K = trunc(S1 x 0.61).
    const Case cases[] = {{60.66f, 37}, {737.71f, 500}, {5147.55f, 3100}};
    for (const Case& c : cases) {
        RulesConfig rules;
        rules.skillVal1 = c.skillVal1;
        FakePerks perks;
        perks.perks[0] = {0, 5};
        CUnitStats s = MakeBody();
        EXPECT_EQ(s.GetPerkCost(0, rules, perks), c.expected) << c.skillVal1;
    }
}

TEST(UnitStatsPerks, SharedCostLevelCostsNothing) {
    const RulesConfig rules;
    FakePerks perks;
    // Keys 3, 4 and 5 are the three levels of perk 1. The price depends on how far a level's power
    // lies above that of the level before.
    perks.perks[3] = {0, 5};
    perks.perks[4] = {0, 5}; // the same cost level as the level before: K = 0
    perks.perks[5] = {0, 3}; // below the level before: K < 0
    CUnitStats s = MakeBody();
    EXPECT_EQ(s.GetPerkCost(4, rules, perks), 0);
    EXPECT_EQ(s.GetPerkCost(5, rules, perks), 0);
    // An index without an entry costs 0 as well, so a price of 0 does not prove that the perk
    // exists.
    EXPECT_EQ(s.GetPerkCost(99, rules, perks), 0);
    // Learned levels double the cost each: K = 2^3 x 30.
    s.perkLevels[0] = 1;
    // The levels of other perks count: 1 + 2 = 3 levels make the factor 8. The 30 is 50 x 0.61 =
    // 30.5 cut off, and the 240 is not rounded to hundreds.
    s.perkLevels[7] = 2;
    EXPECT_EQ(s.GetPerkCost(3, rules, perks), 240);
}

TEST(UnitStatsLocations, HealthHealingAndRestore) {
    CUnitStats s = MakeBody();
    EXPECT_FLOAT_EQ(s.ComputeCurrentHealth(100.0f), 100.0f);
    s.locations[kBody].hitPoints = 5.0f; // half of 0.4
    s.locations[kHead].state = kCrippled;
    s.locations[kHead].hitPoints = -50.0f; // whole 0.1 lost
    // The body loses 20 of 100 and the head 10. Hit points below zero do not count beyond the
    // location's own share, so -50 costs no more than 0 would.
    EXPECT_FLOAT_EQ(s.ComputeCurrentHealth(100.0f), 70.0f);

    s.locations[kLLeg].state = kDown;
    s.locations[kLLeg].hitPoints = 0.0f;
    // Fills the hit points but leaves the states: a location that is down stays down, and a
    // crippled one stays crippled.
    s.HealAllLocations();
    EXPECT_EQ(s.locations[kLLeg].state, kDown);
    EXPECT_FLOAT_EQ(s.locations[kLLeg].hitPoints, 10.0f);
    EXPECT_EQ(s.locations[kHead].state, kCrippled);

    CUnitStats h = MakeBody();
    h.locations[kLLeg].state = kDown;
    h.locations[kLLeg].hitPoints = 0.0f;
    // The leg's share of this is 0.0005 / 12.5 x 10 = 0.0004 hit points. The call reports true,
    // yet the leg stays down and the amount is dropped: had it been kept, the next check would
    // read 5.0004.
    EXPECT_TRUE(h.HealLocations(100.0f, 0.0005f));
    EXPECT_EQ(h.locations[kLLeg].state, kDown);
    h.HealLocations(100.0f, 6.25f); // W = 0.125: 6.25 / 12.5 x 10
    EXPECT_FLOAT_EQ(h.locations[kLLeg].hitPoints, 5.0f);
    EXPECT_EQ(h.locations[kLLeg].state, kWhole);

    // Unlike healing, restoring also lifts the crippled state and sets the hit points to the
    // maximum.
    s.RestoreAllLocations();
    EXPECT_EQ(s.locations[kHead].state, kWhole);
    EXPECT_FLOAT_EQ(s.locations[kHead].hitPoints, 10.0f);
    EXPECT_FLOAT_EQ(s.ComputeCurrentHealth(100.0f), 100.0f);
}

TEST(UnitStatsLocations, LegArmFactorsAndRunState) {
    const RulesConfig rules;
    struct Case {
        float legHitPoints;
        float legFactor;
        int run;
    };
    // One leg is enough to slow the unit. 6 of 10 hit points still count as sound, 4 of 10 halve
    // the factor, and at 0 or below it stops at 0.33. Any factor under 1 here also gives run state
    // 1.
    const Case cases[] = {
        {10.0f, 1.0f, 0}, {6.0f, 1.0f, 0}, {4.0f, 0.5f, 1}, {0.0f, 0.33f, 1}, {-3.0f, 0.33f, 1}};
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        s.locations[kRLeg].hitPoints = c.legHitPoints;
        EXPECT_FLOAT_EQ(s.GetLegFactor(rules), c.legFactor) << c.legHitPoints;
        EXPECT_FLOAT_EQ(s.GetArmFactor(rules), 1.0f);
        EXPECT_EQ(s.GetRunState(rules, false), c.run);
    }
    CUnitStats s = MakeBody();
    s.load = 50.0f;
    s.capacity = 40.0f;
    // Carrying 50 with room for 40 gives state 2, but only when the caller asks for the load to be
    // considered.
    EXPECT_EQ(s.GetRunState(rules, true), 2);
    EXPECT_EQ(s.GetRunState(rules, false), 0);
    s.locations[kHead].state = kCrippled;
    // The crippled head takes its weight of 0.1 out of 100.
    EXPECT_FLOAT_EQ(s.GetUncrippledShare(100.0f), 90.0f);
}

// Sends one effect code at a time through a full recalculation and compares whole arrays, so an
// effect that spills into a neighbouring slot fails as well as one that does nothing.
TEST(UnitStatsRecalculate, EffectsThroughTheUnit) {
    const RulesConfig rules;
    struct Case {
        int code;
        float value;
        const char* what;
    };
    const Case cases[] = {{9, 4.0f, "termical"},   {10, 4.0f, "electrical"},  {11, 4.0f, "chemical"},
                          {26, 4.0f, "elemental"}, {12, 4.0f, "sight"},       {13, 4.0f, "night"},
                          {14, 4.0f, "sense"},     {15, 50.0f, "visibility"}, {16, 4.0f, "noise"},
                          {17, 4.0f, "life"},      {18, 4.0f, "nothing"},     {19, 4.0f, "fourth"},
                          {33, 4.0f, "actions+"},  {34, 4.0f, "actions-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitStats s = MakeBody();
        // Element 0 of a pair is the base that the recalculation reads, element 1 the result that
        // it writes.
        for (auto& pair : s.perceptionA)
            pair[0] = 10.0f;
        for (auto& pair : s.perceptionB)
            pair[0] = 10.0f;
        FakeRulesUnit unit;
        unit.named = false;
        // A weaker record of the same code never wins.
        unit.effects = {{c.code, c.value * 0.5f}, {c.code, c.value}, {45, 9.0f}, {-1, 9.0f}};
        ObjectParams params;
        for (float& a : params.absorptionBase)
            a = 1.0f;
        s.RecalculateForUnit(params, unit, rules, nullptr);
        float absorption[7] = {1, 1, 1, 1, 1, 1, 1};
        float a[6] = {10, 10, 10, 10, 10, 10};
        float b[6] = {10, 10, 10, 10, 10, 10};
        float actions = 15.0f;
        switch (c.code) {
        case 9:
            absorption[3] += 4;
            break;
        case 10:
            absorption[5] += 4;
            break;
        case 11:
            absorption[4] += 4;
            break;
        // Code 26 raises the three kinds that codes 9, 10 and 11 raise one by one.
        case 26:
            absorption[3] += 4;
            absorption[4] += 4;
            absorption[5] += 4;
            break;
        case 12:
            a[0] += 4;
            break;
        case 13:
            a[1] += 4;
            break;
        case 14:
            a[2] += 4;
            break;
        case 15:
            // The value is taken in hundredths: 10 - 50 / 100 = 9.5. The next two codes subtract
            // their value whole.
            b[0] = 9.5f;
            break;
        case 16:
            b[3] = 6;
            break;
        case 17:
            b[2] = 6;
            break;
        case 19:
            b[4] = 14;
            break;
        case 33:
            actions += 4;
            break;
        case 34:
            actions -= 4;
            break;
        // Code 18 ends here: its expected arrays stay at the base values.
        default:
            break;
        }
        for (int k = 0; k < 7; ++k)
            EXPECT_FLOAT_EQ(params.absorption[k], absorption[k]) << "kind " << k;
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(s.perceptionA[i][1], a[i]) << "A" << i;
            EXPECT_FLOAT_EQ(s.perceptionB[i][1], b[i]) << "B" << i;
        }
        EXPECT_FLOAT_EQ(s.actions, actions);
        // An unnamed unit gets this fixed capacity; the named one in the next test gets 300.
        EXPECT_FLOAT_EQ(s.capacity, 1000000.0f);
        EXPECT_FLOAT_EQ(params.maxHitPoints, 10.0f);
        EXPECT_FLOAT_EQ(params.hitPoints, 10.0f);
    }
}

TEST(UnitStatsRecalculate, NamedUnitsSizeEffectsAndLoad) {
    const RulesConfig rules;
    CUnitStats s = MakeBody();
    s.experience = 50.0f;
    s.bodyType = 1;
    s.speedBase = 2.0f;
    // The maximum already equals what the recalculation will find, 45, so the hit points of the
    // damaged leg are expected back unchanged.
    for (HitLocation& loc : s.locations)
        loc.baseMaximum = loc.maximum = loc.hitPoints = 45.0f;
    s.locations[kLLeg].hitPoints = 18.0f;
    FakeRulesUnit unit;
    unit.weight = 12.5f;
    unit.effects = {{29, 100.0f}, {30, 0.0f}};
    ObjectParams params;
    s.RecalculateForUnit(params, unit, rules, nullptr);
    // Experience 50 gives 30 health, and this unit's size turns it into 45.
    EXPECT_FLOAT_EQ(params.maxHitPoints, 30.0f * 1.5f);
    EXPECT_FLOAT_EQ(s.viewCone, -2.0f);
    EXPECT_FLOAT_EQ(s.capacity, 300.0f);
    EXPECT_FLOAT_EQ(s.load, 12.5f);
    // The leg has 18 of 45 hit points, a share of 0.4, which halves the factor and with it the
    // speed: 2 x 0.5 = 1.
    EXPECT_FLOAT_EQ(s.legFactor, 0.5f);
    EXPECT_FLOAT_EQ(s.speed, 1.0f);
    EXPECT_FLOAT_EQ(s.actionsBase, 15.0f);
    EXPECT_FLOAT_EQ(s.locations[kBody].maximum, 45.0f);
    EXPECT_FLOAT_EQ(s.locations[kLLeg].hitPoints, 18.0f);
    // The leg weighs 0.125 and lacks 0.6 of its hit points: 45 - 3.375 = 41.625.
    EXPECT_NEAR(params.hitPoints, 45.0f - 45.0f * 0.125f * 0.6f, 1e-4);
    // Size effects scale other values differently from health: 1.3 here against the 1.5 above.
    EXPECT_FLOAT_EQ(CUnitStats::ScaleBySizeEffects(&unit, 10.0f), 13.0f);
    EXPECT_FLOAT_EQ(CUnitStats::ScaleHealthBySize(nullptr, 0.2f), 1.0f);
}

TEST(PackedStats, PackRoundsAndClamps) {
    CUnitStats s = MakeBody();
    s.experience = 10.5f; // ties to even
    s.accumulator = 0.0f;
    s.spentExperience = 3.0f;
    s.gait[0] = 2.0f;
    s.gait[1] = 5.0f;
    s.speed = 20.0f;
    s.naturalDamageMin = 3.9f;
    s.locations[0].layers[2].absorption[1] = 2.4f;
    s.locations[0].layers[1].absorption[1] = 1.4f;
    s.strength = std::numeric_limits<float>::infinity();
    PackedUnitStats p;
    s.Pack(p);
    EXPECT_EQ(p.experience, 10);
    // 10.5 - 3 = 7.5 rounds to 8 and 10.5 rounds to 10, both to the even neighbour. Adding a half
    // and cutting would give 11 for the experience.
    EXPECT_EQ(p.freeExperience, 8);
    // Values too large for their byte stop at 255 instead of wrapping round.
    EXPECT_EQ(p.gait[0], 255);
    EXPECT_EQ(p.gait[1], 255);
    EXPECT_EQ(p.speed, 255);
    // Natural damage is cut, not rounded: 3.9 gives 3.
    EXPECT_EQ(p.naturalDamage[0], 3);
    // The layers are added before rounding: 2.4 + 1.4 = 3.8 gives 4, while rounding each first
    // would give 3.
    EXPECT_EQ(p.locations[0].absorption[1], 4);
    // An infinite stat has no usable integer form and is packed as 0.
    EXPECT_EQ(p.stats[0], 0);
    EXPECT_EQ(p.locations[1].state, kWhole);

    const auto image = p.ToImage();
    // Packed locations start at 48, take 28 bytes each and have the state at 20: for location 1
    // that is 48 + 28 + 20 = 96.
    EXPECT_EQ(image[48 + 28 * 1 + 20], kWhole);
    const PackedUnitStats back = PackedUnitStats::FromImage(image.data());
    EXPECT_EQ(back.ToImage(), image);
    PackedUnitStats r;
    r.hitFlags = 3;
    r.Reset();
    for (const PackedLocation& loc : r.locations)
        EXPECT_EQ(loc.bodyPartClass, 4);
    EXPECT_EQ(r.hitFlags, 0);
}

TEST(PackedStats, DisplayedArmourWeighsOddClassesAsNone) {
    RulesConfig rules;
    rules.absorption[2] = 2.0f;
    PackedUnitStats p;
    p.Reset();
    p.locations[0].state = kWhole;
    p.locations[0].bodyPartClass = 0; // weight 10
    p.locations[0].absorption[0] = 10;
    p.locations[1].state = kDown;
    p.locations[1].bodyPartClass = 77; // from the wire: weighs 15 like "none"
    p.locations[1].absorption[0] = 35;
    p.locations[2].state = kCrippled; // never counts
    p.locations[2].absorption[0] = 1000;
    const std::int16_t params[7] = {1, 2, 0, 0, 0, 0, 0};
    float out[7];
    p.GetDisplayedArmour(params, out, true, rules, 2);
    // Whole and down locations form a weighted mean: (100 + 525) / 25 = 25, plus the 1 from
    // params. The crippled location stays out of both the sum and the weights.
    EXPECT_FLOAT_EQ(out[0], (10.0f * 10 + 35.0f * 15) / 25.0f + 1.0f);
    EXPECT_FLOAT_EQ(out[1], 2.0f);
    p.GetDisplayedArmour(params, out, false, rules, 9);
    // With the flag false the locations are left out, and params are multiplied by the 2 set in
    // the rules: 1 and 2 become 2 and 4, even though the last argument is 9.
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 4.0f);
}

TEST(ScienceAndArmour, Records) {
    struct Case {
        ScienceRecord own, need;
        bool match;
    };
    // The first number must agree. For 8 the second must agree too and the third is ignored; for
    // the other matching kinds the third must reach the one needed, and 9 ignores the second. Read
    // as unsigned, -1 is the highest level, so it satisfies 7.
    const Case cases[] = {
        {{0, 1, 1}, {1, 1, 1}, false}, {{8, 5, 0}, {8, 5, 9}, true},  {{8, 5, 0}, {8, 6, 0}, false},
        {{1, 0, 3}, {1, 0, 3}, true},  {{2, 0, 2}, {2, 0, 3}, false}, {{9, 1, 4}, {9, 2, 4}, true},
        {{4, 0, -1}, {4, 0, 7}, true}, // levels compare unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.own.Matches(c.need), c.match);
    ArmourSummary a, b;
    for (int k = 0; k < 7; ++k) {
        a.values[k] = std::uint16_t(10 * k);
        b.values[k] = 25;
    }
    // Only kinds where a is ahead count. Against 25 these are 30, 40, 50 and 60; the smaller
    // values do not reduce the sum.
    EXPECT_EQ(a.Advantage(b), 5 + 15 + 25 + 35);
    EXPECT_EQ(a.Strongest(), 60);
    b.values[6] = 0xFFFF;
    // The top value must stay 65535; read as signed it would be -1 and lose to any other.
    EXPECT_EQ(b.Strongest(), 0xFFFF);
}

// Reset does not wipe the whole block: the gait, the spare values of a layer and the base maximum
// keep their old contents. Code that reuses a block must not expect zeros there.
TEST(UnitStatsReset, FieldsAfterReset) {
    CUnitStats s = MakeBody();
    s.gait[2] = 1.5f;
    s.attackSpread = 4.0f;
    s.bareHandClass = 2;
    s.locations[3].layers[1].presence = 3;
    s.locations[3].layers[1].spare[0] = 6.0f;
    s.Reset();
    EXPECT_FLOAT_EQ(s.gait[2], 1.5f);
    EXPECT_FLOAT_EQ(s.attackSpread, 1.0f);
    // 8 is the class for bare hands and 4 the body part class of a location without one, so
    // neither resets to 0.
    EXPECT_EQ(s.bareHandClass, 8);
    EXPECT_EQ(s.locations[3].bodyPartClass, 4);
    EXPECT_EQ(s.locations[3].state, 0);
    EXPECT_EQ(s.locations[3].layers[1].presence, 0);
    EXPECT_FLOAT_EQ(s.locations[3].layers[1].spare[0], 6.0f);
    EXPECT_FLOAT_EQ(s.locations[3].baseMaximum, 10.0f);
}

} // namespace

namespace {

TEST(UnitStatsImage, WrittenImagesOfEveryLength) {
    unitstatswriter::StatsFields fields = unitstatswriter::WholeBody();
    fields.experience = 321.0f;
    fields.combatSkills[1] = 17;
    fields.locations[2].state = kCrippled;
    fields.locations[2].hitPoints = -50.0f;
    fields.hitFlags = 0x11;
    fields.storedMaxHitPoints = 64.0f;
    fields.accumulator = -2.5f;
    for (std::size_t length : {std::size_t(1784), std::size_t(1788), std::size_t(1792), std::size_t(1796)}) {
        SCOPED_TRACE(length);
        const auto image = unitstatswriter::StatsImage(fields, length);
        CUnitStats s;
        // Gives the tail fields known zeros, which the shorter images then leave in place.
        s.Reset();
        ASSERT_TRUE(s.LoadImage(image.data(), image.size()));
        EXPECT_FLOAT_EQ(s.experience, 321.0f);
        EXPECT_EQ(s.combatSkills[1], 17);
        EXPECT_EQ(s.locations[2].state, kCrippled);
        EXPECT_FLOAT_EQ(s.locations[1].weight, 0.4f);
        EXPECT_EQ(s.hitFlags, length >= 1788 ? 0x11 : 0);
        EXPECT_FLOAT_EQ(s.storedMaxHitPoints, length >= 1792 ? 64.0f : 0.0f);
        EXPECT_FLOAT_EQ(s.accumulator, length >= 1796 ? -2.5f : 0.0f);
        const auto back = s.ToImage();
        // The image written back has the full length, so only the first bytes, up to the length of
        // the input, are compared.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    }
    unitstatswriter::PackedFields packed;
    packed.intelligence = 50;
    // FromImage takes class 9 as it is, whereas LoadImage refuses classes outside its range.
    // Readers of packed locations must cope with odd classes themselves.
    packed.locationClass[3] = 9;
    packed.locationState[3] = kWhole;
    // A negative value shows that the 16-bit absorption keeps its sign.
    packed.locationAbsorption[3][6] = -7;
    const auto bytes = unitstatswriter::PackedImage(packed);
    const PackedUnitStats p = PackedUnitStats::FromImage(bytes.data());
    EXPECT_FLOAT_EQ(p.GetSpellCostFactor(), 0.5f);
    EXPECT_EQ(p.locations[3].bodyPartClass, 9);
    EXPECT_EQ(p.locations[3].absorption[6], -7);
    EXPECT_EQ(p.locations[3].state, kWhole);
}

} // namespace

namespace {

// A named unit's weapon skill is the sum of the class perk, the weapon's modifier, the stored
// skill and the stat's distance from 25. Other units get only the perk and the stored skill.
TEST(UnitStatsSkills, WeaponSkillByClassForNamedUnitsAndOthers) {
    FakePerks perks;
    perks.letters[0] = 's';
    perks.letters[1] = 'd';
    perks.perks[3 * 2] = {4, 0}; // dagger bonus, level 1
    perks.perks[3 * 6] = {6, 0}; // crossbow bonus, level 1
    CUnitStats s = MakeBody();
    s.strength = 30.0f;
    s.dexterity = 22.0f;
    s.combatSkills[0] = 20;
    s.combatSkills[1] = 12;
    s.perkLevels[2] = 1;
    s.perkLevels[6] = 1;
    FakeRulesUnit named;
    named.wielding = true;
    named.meleeMod = 7;
    named.rangedMod = 9;
    // Without a wielded weapon the modifiers stay out, while the stat still counts.
    FakeRulesUnit unarmed;
    FakeRulesUnit other;
    other.named = false;
    other.wielding = true;
    // A large modifier that must not show up: an unnamed unit ignores it even while wielding.
    other.meleeMod = 50;
    struct Case {
        int weaponClass;
        float named, unarmed, other;
    };
    // Classes 0, 2 and 8 use skill 0 with strength 30 - 25 = 5; classes 5 and 6 use skill 1 with
    // dexterity 22 - 25 = -3. For the dagger class the named unit gets 4 + 7 + 20 + 5 = 36.
    const Case cases[] = {
        {0, 7 + 20 + 5, 20 + 5, 20},
        {2, 4 + 7 + 20 + 5, 4 + 20 + 5, 24},
        {5, 9 + 12 - 3, 12 - 3, 12},
        {6, 6 + 9 + 12 - 3, 6 + 12 - 3, 18},
        {8, 7 + 20 + 5, 20 + 5, 20},
        {7, 0, 0, 0},
        {-1, 0, 0, 0},
        {9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weaponClass);
        EXPECT_FLOAT_EQ(s.GetWeaponSkill(c.weaponClass, named, &perks), c.named);
        EXPECT_FLOAT_EQ(s.GetWeaponSkill(c.weaponClass, unarmed, &perks), c.unarmed);
        EXPECT_FLOAT_EQ(s.GetWeaponSkill(c.weaponClass, other, &perks), c.other);
    }
}

} // namespace
