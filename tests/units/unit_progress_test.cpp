// Perk learning, stat raises, item-aided action skills, regeneration and the
// weapon skill worked out from the packed record.
#include "units/unit_stats.h"

#include "writers/items_db_writer.h"
#include "writers/perks_db_writer.h"

#include "fake_rules_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Prerequisites refer to a perk by its name, so each name in the sample table has to be distinct.
// Perks sharing an exclusion number but lying in different groups shut each other out.
perkswriter::Perk MakePerk(const std::string& name, std::int32_t exclusion) {
    perkswriter::Perk p;
    p.title = name;
    p.name = name;
    p.exclusionGroup = exclusion;
    return p;
}

// Skills: 0 melee (Strength), 1 archery (Dexterity).
// Perks, group 0: 0 "Blade I" (Strength 10, melee 5), 1 "Blade II" after
//   "Blade I", 2 "Blade III" after "Blade II"; all exclusion 1.
// Group 1: 3 "Axe I" (exclusion 1), 4 "Axe II" not learnable, 5 "Axe III"
//   skill "none" with number 9.
// Group 2 (exclusion 2): 6 "Knife I" needs skill 9, which has no combat
//   byte; 7 "Knife II" after a perk that does not exist; 8 "Knife III" needs
//   Dexterity 40.
// Group 16 (health, exclusion 16): 48..50 amounts 50, 100, 200.
PerksDatabase& SamplePerks() {
    // Built on the first call and shared by the tests after that. The flag takes the result of the
    // read, so a failed load is tried again on the next call and shows up as a wrong perk count.
    static PerksDatabase db;
    static bool loaded = false;
    if (loaded)
        return db;
    using namespace perkswriter;
    std::vector<dbwriter::Record> skills;
    Skill melee;
    melee.name = "melee";
    melee.statLetters = {"s"};
    skills.push_back(SkillEntry(melee));
    Skill archery;
    archery.name = "archery";
    archery.statLetters = {"d"};
    skills.push_back(SkillEntry(archery));

    std::vector<Perk> perks;
    Perk blade1 = MakePerk("Blade I", 1);
    blade1.requiredStrength = 10;
    blade1.requiredSkill = "melee";
    blade1.skillNumber = 0;
    blade1.requiredSkillValue = 5;
    perks.push_back(blade1);
    Perk blade2 = MakePerk("Blade II", 1);
    blade2.prerequisite = "Blade I";
    perks.push_back(blade2);
    Perk blade3 = MakePerk("Blade III", 1);
    // Written in lower case on purpose: the learning test expects it to match "Blade II" all the
    // same.
    blade3.prerequisite = "blade ii";
    perks.push_back(blade3);
    perks.push_back(MakePerk("Axe I", 1));
    Perk axe2 = MakePerk("Axe II", 1);
    axe2.learnable = 0;
    perks.push_back(axe2);
    Perk axe3 = MakePerk("Axe III", 1);
    // The number and value beside this name would refuse any learner if they were read: skill 9
    // has no combat byte, and 200 is far above the 5 the test body has.
    axe3.requiredSkill = "None";
    axe3.skillNumber = 9;
    axe3.requiredSkillValue = 200;
    perks.push_back(axe3);
    Perk knife1 = MakePerk("Knife I", 2);
    knife1.requiredSkill = "stealth";
    knife1.skillNumber = 9;
    perks.push_back(knife1);
    Perk knife2 = MakePerk("Knife II", 2);
    knife2.prerequisite = "Nothing";
    perks.push_back(knife2);
    Perk knife3 = MakePerk("Knife III", 2);
    knife3.requiredDexterity = 40;
    perks.push_back(knife3);
    // A perk's place in the table is 3 x group + level, counted from 0, so groups 3 to 15 must be
    // filled for the health perks to land at 48. Their exclusion numbers 103 to 115 clash with
    // none of the others.
    for (int g = 3; g < 16; ++g)
        for (int l = 0; l < 3; ++l)
            perks.push_back(MakePerk("Filler " + std::to_string(3 * g + l), 100 + g));
    for (std::uint32_t amount : {50u, 100u, 200u}) {
        Perk health = MakePerk("Health " + std::to_string(amount), 16);
        health.amount = amount;
        perks.push_back(health);
    }
    std::vector<dbwriter::Record> records;
    for (const Perk& p : perks)
        records.push_back(PerkEntry(p));
    const auto image = PerksImage(&skills, &records);
    loaded = db.ReadImage(image.data(), image.size());
    return db;
}

TEST(UnitPerks, LearningRules) {
    // Guards the whole test: it fails if the table did not load, and it makes 51 the first record
    // past the end, which one of the cases relies on.
    ASSERT_EQ(SamplePerks().GetPerkCount(), 51);
    const CPerksDatabaseSource perks(SamplePerks());
    struct Case {
        const char* what;
        std::function<void(CUnitStats&)> setup;
        int record;
        bool expected;
    };
    // A record belongs to group record / 3, and perkLevels holds how many levels of that group are
    // learned. The levels are ordered by named prerequisites and not by the count alone: records 5
    // and 8 can be learned with the level before them missing, because they name none.
    const Case cases[] = {
        {"first level with its minimums", [](CUnitStats&) {}, 0, true},
        {"skill below the requirement", [](CUnitStats& s) { s.combatSkills[0] = 4; }, 0, false},
        {"Strength below the minimum", [](CUnitStats& s) { s.strength = 9.5f; }, 0, false},
        {"level already learned", [](CUnitStats& s) { s.perkLevels[0] = 1; }, 0, false},
        {"next level after its prerequisite", [](CUnitStats& s) { s.perkLevels[0] = 1; }, 1, true},
        {"prerequisite not learned", [](CUnitStats&) {}, 1, false},
        {"prerequisite past its level", [](CUnitStats& s) { s.perkLevels[0] = 2; }, 1, false},
        {"third level, prerequisite named in another case", [](CUnitStats& s) { s.perkLevels[0] = 2; }, 2,
         true},
        {"another group of the same exclusion learned", [](CUnitStats& s) { s.perkLevels[0] = 1; }, 3, false},
        {"its exclusion free", [](CUnitStats&) {}, 3, true},
        {"not learnable", [](CUnitStats& s) { s.perkLevels[1] = 1; }, 4, false},
        {"skill \"none\" asks nothing", [](CUnitStats& s) { s.perkLevels[1] = 1; }, 5, true},
        {"a skill without a combat byte", [](CUnitStats&) {}, 6, false},
        {"a prerequisite that does not exist", [](CUnitStats&) {}, 7, false},
        {"Dexterity below the minimum", [](CUnitStats& s) { s.dexterity = 39.0f; }, 8, false},
        {"Dexterity at the minimum", [](CUnitStats& s) { s.dexterity = 40.0f; }, 8, true},
        {"record past the table", [](CUnitStats&) {}, 51, false},
        {"negative record", [](CUnitStats&) {}, -1, false},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        // Exactly what "Blade I" asks for, so the first case shows that meeting a minimum is
        // enough. The setup runs afterwards and can lower it to 4.
        s.combatSkills[0] = 5;
        c.setup(s);
        EXPECT_EQ(s.CanLearnPerk(c.record, perks), c.expected) << c.what;
    }
}

TEST(UnitPerks, LearningKeepsTheShareOfHitPoints) {
    const CPerksDatabaseSource perks(SamplePerks());
    RulesConfig rules;
    CUnitStats s = MakeBody();
    // The body has Strength 25, so the maximum comes out as 25 / 25 x 30 = 30.
    s.experience = 50.0f; // the experience term is 1: maximum = Strength / 25 x 30
    s.locations[kBody].hitPoints = 5.0f;
    const float oldMax = s.ComputeMaxHealth(rules, &perks);
    ASSERT_FLOAT_EQ(oldMax, 30.0f);
    // Body at half its points costs 0.4 x 0.5 = 0.2 of the health, so the share is 0.8: 24 of 30
    // before the perk and 48 of 60 after it.
    const float share = s.ComputeCurrentHealth(oldMax) / oldMax;

    // Record 49 is 3 x 16 + 1, the second level of group 16. It is learned straight from level 0,
    // since LearnPerk raises the group to that level without asking for the first.
    EXPECT_EQ(s.LearnPerk(49, rules, perks), 1); // health level 2: +100 %
    EXPECT_EQ(s.perkLevels[16], 2);
    // The bonus is that of the level reached, 100, and not the sum 50 + 100 of the levels up to
    // it.
    EXPECT_FLOAT_EQ(s.GetPerkBonus(16, &perks), 100u);
    const float newMax = s.ComputeMaxHealth(rules, &perks);
    EXPECT_FLOAT_EQ(newMax, 60.0f);
    EXPECT_FLOAT_EQ(s.ComputeCurrentHealth(newMax) / newMax, share);
    ASSERT_NE(s.GetPerk(16, &perks), nullptr);
    EXPECT_EQ(s.GetPerk(16, &perks)->name, "Health 100");

    // A level the group already covers changes nothing.
    const auto before = s.ToImage();
    // Record 48 is the first level of a group already at the second. The call still returns 1 but
    // must not lower the level, which the comparison of the whole image proves.
    EXPECT_EQ(s.LearnPerk(48, rules, perks), 1);
    EXPECT_EQ(s.ToImage(), before);
    // Indexes before the first group and past the last one give -1 and leave the stats untouched.
    EXPECT_EQ(s.LearnPerk(-3, rules, perks), -1);
    EXPECT_EQ(s.LearnPerk(3 * 36, rules, perks), -1);
    EXPECT_EQ(s.ToImage(), before);
    // No level of group 17 has been learned, so there is no perk to return.
    EXPECT_EQ(s.GetPerk(17, &perks), nullptr);
}

TEST(UnitStatRaises, StrengthDexterityIntelligence) {
    RulesConfig rules;
    struct Case {
        const char* what;
        int stat; // 0 Strength, 1 Dexterity, 2 Intelligence
        bool server;
        float morphBefore;
        float expectedMorph;
        std::vector<std::string> journal;
    };
    // The morph step is 0.2 whatever the stat gains: Strength adds it to morph 0 (0.5 to 0.7),
    // Dexterity takes it from morph 1 (0.5 to 0.3) and stops at 0 when starting from 0.1. The
    // journal also fixes the order of the calls on the unit, morph first and then the two blocks.
    const Case cases[] = {
        {"Strength grows the figure", 0, true, 0.5f, 0.7f, {"morph 0", "block 1", "block 4"}},
        {"Dexterity thins it", 1, true, 0.5f, 0.3f, {"morph 1", "block 1", "block 4"}},
        {"never below 0", 1, true, 0.1f, 0.0f, {"morph 1", "block 1", "block 4"}},
        {"Intelligence leaves the figure", 2, true, 0.5f, 0.5f, {}},
        {"client half: nothing", 0, false, 0.5f, 0.5f, {}},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        s.experience = 50.0f;
        FakeRulesUnit unit;
        unit.server = c.server;
        // Picks the morph to watch. Intelligence has none of its own, so its case watches morph 0
        // and expects it to stay.
        const int morph = c.stat == 1 ? 1 : 0;
        unit.morphBase[morph] = unit.morphCurrent[morph] = c.morphBefore;
        ObjectParams params;
        // Taken before the raise so that the client case can show that not a byte of the stats
        // changed.
        const auto before = s.ToImage();
        bool done = false;
        if (c.stat == 0)
            done = s.GiveStrength(5.0f, unit, params, rules, nullptr);
        else if (c.stat == 1)
            done = s.GiveDexterity(5.0f, unit, params, rules, nullptr);
        else
            done = s.GiveIntelligence(5.0f, unit, params, rules, nullptr);
        EXPECT_EQ(done, c.server) << c.what;
        EXPECT_FLOAT_EQ(unit.morphBase[morph], c.expectedMorph) << c.what;
        EXPECT_FLOAT_EQ(unit.morphCurrent[morph], c.expectedMorph) << c.what;
        EXPECT_EQ(unit.journal, c.journal) << c.what;
        if (!c.server) {
            EXPECT_EQ(s.ToImage(), before) << c.what;
            // A refused raise leaves nothing to recalculate, so the checks of stats and maxima
            // below do not apply.
            continue;
        }
        const float bases[3] = {s.strengthBase, s.dexterityBase, s.intelligenceBase};
        const float currents[3] = {s.strength, s.dexterity, s.intelligence};
        // The raise of 5 lifts base and current value of one stat from 25 to 30; the other two
        // must stay at 25.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(bases[i], i == c.stat ? 30.0f : 25.0f) << c.what << " " << i;
            EXPECT_FLOAT_EQ(currents[i], bases[i]) << c.what << " " << i;
        }
        // The recalculation leaves the maxima of the raised stats.
        EXPECT_FLOAT_EQ(params.maxHitPoints, c.stat == 0 ? 36.0f : 30.0f) << c.what;
        // Maximum mana follows Dexterity here as maximum hit points follow Strength: 30 / 25 x 30
        // = 36. Intelligence moves neither.
        EXPECT_FLOAT_EQ(params.maxMana, c.stat == 1 ? 36.0f : 30.0f) << c.what;
        // The first refresh still reads the old current Strength, so the new
        // maximum comes with no new hit points.
        EXPECT_FLOAT_EQ(params.hitPoints, 30.0f) << c.what;
    }
}

TEST(UnitStatRaises, StrengthMorphStepIsFixed) {
    RulesConfig rules;
    // The negative amount matters most: the base falls from 25 to 22 and the figure still grows by
    // 0.2, so neither size nor sign of the amount reaches the morph.
    for (float amount : {1.0f, 10.0f, -3.0f}) {
        CUnitStats s = MakeBody();
        s.experience = 50.0f;
        FakeRulesUnit unit;
        ObjectParams params;
        ASSERT_TRUE(s.GiveStrength(amount, unit, params, rules, nullptr));
        EXPECT_FLOAT_EQ(unit.morphBase[0], 0.2f) << amount;
        EXPECT_FLOAT_EQ(s.strengthBase, 25.0f + amount) << amount;
    }
}

TEST(UnitStatRaises, UnnamedUnitsKeepTheirHitPointsAndMana) {
    RulesConfig rules;
    struct Case {
        const char* what;
        std::function<bool(CUnitStats&, FakeRulesUnit&, ObjectParams&)> raise;
    };
    // One entry for each raise that ends in a refresh, brought to one signature. The experience
    // call is wrapped to return true, so the shared assertion on the result holds for it too.
    const Case cases[] = {
        {"experience",
         [&](CUnitStats& s, FakeRulesUnit& u, ObjectParams& p) {
             s.AddExperienceAndRefresh(u, 5.0f, p, rules, nullptr);
             return true;
         }},
        {"combat skill", [&](CUnitStats& s, FakeRulesUnit& u,
                             ObjectParams& p) { return s.GiveCombatSkill(0, 3, u, p, rules, nullptr); }},
        {"action skill", [&](CUnitStats& s, FakeRulesUnit& u,
                             ObjectParams& p) { return s.GiveActionSkill(2, 3, u, p, rules, nullptr); }},
        {"Strength", [&](CUnitStats& s, FakeRulesUnit& u,
                         ObjectParams& p) { return s.GiveStrength(2.0f, u, p, rules, nullptr); }},
        {"Dexterity", [&](CUnitStats& s, FakeRulesUnit& u,
                          ObjectParams& p) { return s.GiveDexterity(2.0f, u, p, rules, nullptr); }},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody(); // no experience: the formula gives 0
        // Stored maximum and running values agree at 10, so a changed figure afterwards can only
        // come from the refresh. With the formula at 0, a unit treated as named would lose its
        // points.
        s.storedMaxHitPoints = 10.0f;
        FakeRulesUnit unit;
        unit.named = false;
        ObjectParams params;
        params.maxHitPoints = params.hitPoints = 10.0f;
        // Mana has its own number, different from the hit points, so a mix-up of the two would
        // show.
        params.maxMana = params.mana = 40.0f;
        ASSERT_TRUE(c.raise(s, unit, params)) << c.what;
        EXPECT_FLOAT_EQ(params.maxHitPoints, 10.0f) << c.what;
        EXPECT_FLOAT_EQ(params.hitPoints, 10.0f) << c.what;
        EXPECT_FLOAT_EQ(params.maxMana, 40.0f) << c.what;
        // The points of the single locations must survive as well, since the current hit points
        // are worked out from them.
        for (int i = 0; i < kHitLocations; ++i)
            EXPECT_FLOAT_EQ(s.locations[i].hitPoints, 10.0f) << c.what << " " << i;
    }
}

TEST(UnitSkills, ActionSkillWithQuickItems) {
    struct Case {
        const char* what;
        bool named;
        int skill;
        float expected;
    };
    // Bytes 5, 6, 7; Dexterity 30, Intelligence 20; quick slots: slot 1
    // science 4, slot 3 science 9 and taming 2, slot 0 stealing 1.
    const Case cases[] = {
        {"named, science", true, 0, 9.0f + 5.0f + 5.0f}, {"named, stealing", true, 1, 1.0f + 6.0f + 5.0f},
        {"named, taming", true, 2, 2.0f + 7.0f - 5.0f},  {"named, no such skill", true, 3, 0.0f},
        {"named, negative skill", true, -1, 0.0f},       {"other units: the byte", false, 0, 5.0f},
        {"other units: taming byte", false, 2, 7.0f},    {"other units: no such skill", false, 5, 0.0f},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        s.actionSkills[0] = 5;
        s.actionSkills[1] = 6;
        s.actionSkills[2] = 7;
        s.dexterity = 30.0f;
        s.intelligence = 20.0f;
        FakeRulesUnit unit;
        unit.named = c.named;
        // The first index is the quick slot and the second the action skill.
        unit.quick[1][0] = 4;
        unit.quick[3][0] = 9;
        unit.quick[3][2] = 2;
        unit.quick[0][1] = 1;
        EXPECT_FLOAT_EQ(s.GetActionSkillWithItems(c.skill, unit), c.expected) << c.what;
    }
}

// A perk source that answers with bare numbers, so a test can set a group's bonus without building
// a database. It has no records and finds no names, which makes it unfit for the learning rules.
class FixedPerks : public IPerkSource {
public:
    // Every group's bonus, whatever the level.
    std::uint32_t bonus[kPerkGroups] = {};
    bool GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const override {
        if (index < 0 || index >= 3 * kPerkGroups)
            return false;
        // Dividing by 3 drops the level, so the three indexes of a group share one bonus.
        amount = bonus[index / 3];
        power = 0;
        return true;
    }
    // Skill 0 is governed by Strength and skill 1 by Dexterity; the 0 returned for the others
    // means no stat letter.
    char GetSkillStatLetter(int skill) const override { return skill == 0 ? 's' : (skill == 1 ? 'd' : 0); }
    const PerkRecord* GetPerkRecord(int) const override { return nullptr; }
    int FindPerkIndex(const std::string&) const override { return -1; }
};

TEST(UnitRegeneration, EveryFifteenthTick) {
    struct Case {
        const char* what;
        std::int32_t counter;
        bool suppressMana;
        std::uint32_t hpPerk, manaPerk;
        float effect31;
        float mana;
        bool expected;
        std::int32_t counterAfter;
        float hitPointsAfter, manaAfter;
    };
    // Maximum 100 with Body at 5 of 10 (80 hit points), rate 0.1: 10 a step
    // heals Body by 10 / (0.4 x 100) x 10 = 2.5. Mana 20 of 100, rate 0.05.
    const Case cases[] = {
        {"first tick waits", 0, false, 0, 0, 0, 20, false, 1, 80, 20},
        {"thirteenth tick waits", 13, false, 0, 0, 0, 20, false, 14, 80, 20},
        {"fifteenth tick heals", 14, false, 0, 0, 0, 20, true, 0, 90, 25},
        {"perk bonuses", 14, false, 50, 100, 0, 20, true, 0, 95, 30},
        {"effect 31 multiplies", 14, false, 0, 0, 2, 20, true, 0, 100, 25},
        {"a weaker effect 31 slows", 14, false, 0, 0, 0.5f, 20, true, 0, 85, 25},
        {"mana suppressed", 14, true, 0, 0, 0, 20, true, 0, 90, 20},
        {"mana stops at its maximum", 14, false, 0, 0, 0, 98, true, 0, 90, 100},
        {"a saved counter at its top", std::numeric_limits<std::int32_t>::max(), false, 0, 0, 0, 20, true, 0,
         90, 25},
        {"a negative saved counter", -5, false, 0, 0, 0, 20, true, 0, 90, 25},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        s.locations[kBody].hitPoints = 5.0f;
        // The bonuses of groups 18 and 19 apply once a level is learned. With 50 and 100 the step
        // of 10 hit points becomes 15 and that of 5 mana becomes 10; in the other cases the bonus
        // is 0 and the level changes nothing.
        s.perkLevels[18] = 1;
        s.perkLevels[19] = 1;
        FixedPerks perks;
        perks.bonus[18] = c.hpPerk;
        perks.bonus[19] = c.manaPerk;
        FakeRulesUnit unit;
        if (c.effect31 != 0.0f)
            unit.effects = {{31, c.effect31 / 2}, {31, c.effect31}, {30, 9.0f}};
        ObjectParams params;
        params.tickCounter = c.counter;
        params.maxHitPoints = 100.0f;
        // Derived from the locations so that both agree at the start: 100 x (1 - 0.4 x 0.5) = 80.
        params.hitPoints = s.ComputeCurrentHealth(100.0f);
        params.hitPointRate = 0.1f;
        params.maxMana = 100.0f;
        params.mana = c.mana;
        params.manaRate = 0.05f;
        EXPECT_EQ(s.Regenerate(params, unit, c.suppressMana, &perks), c.expected) << c.what;
        EXPECT_EQ(params.tickCounter, c.counterAfter) << c.what;
        EXPECT_FLOAT_EQ(params.hitPoints, c.hitPointsAfter) << c.what;
        EXPECT_FLOAT_EQ(params.mana, c.manaAfter) << c.what;
    }

    // Full and with nothing to do: the counter still restarts.
    CUnitStats s = MakeBody();
    FakeRulesUnit unit;
    ObjectParams params;
    params.tickCounter = 14;
    params.maxHitPoints = params.hitPoints = 10.0f;
    // A false result does not mean that the interval is still running: here it ended, but nothing
    // was left to restore. A null perk source is accepted.
    EXPECT_FALSE(s.Regenerate(params, unit, false, nullptr));
    EXPECT_EQ(params.tickCounter, 0);
}

TEST(PackedStats, WeaponSkillFromThePackedRecord) {
    FixedPerks perks;
    // The weapon class is the index of the perk group, so these two serve classes 2 and 6.
    perks.bonus[2] = 4; // dagger
    perks.bonus[6] = 6; // crossbow
    PackedUnitStats p;
    p.Reset();
    p.stats[0] = 30; // Strength governs melee
    p.stats[1] = 20; // Dexterity governs archery
    p.stats[2] = 25;
    p.combatSkills[0] = 10;
    p.combatSkills[1] = 12;
    p.perkLevels[2] = 1;
    p.perkLevels[6] = 3;
    WeaponPrototype weapon;
    // Entry 0 is the bonus for melee classes and entry 1 for archery. The two differ so that
    // taking the wrong one changes the sum.
    weapon.skillBonus[0] = 3;
    weapon.skillBonus[1] = 7;
    struct Case {
        int weaponClass;
        bool named;
        bool withWeapon;
        float expected;
    };
    // Named units add perk, weapon, skill and stat less 25: class 2 gives 4 + 3 + 10 + 5 = 22,
    // class 6 gives 6 + 7 + 12 - 5 = 20. Other units get skill and perk alone, even with a weapon
    // in hand. Class 8 counts as melee without a perk, while 7 and numbers outside the table give
    // 0.
    const Case cases[] = {
        {2, true, true, 4 + 3 + 10 + 5},
        {2, true, false, 4 + 10 + 5},
        {2, false, true, 10 + 4},
        {0, true, true, 3 + 10 + 5},
        {6, true, true, 6 + 7 + 12 - 5},
        {6, false, true, 12 + 6},
        {5, true, false, 12 - 5},
        {8, true, true, 3 + 10 + 5},
        {8, false, true, 10},
        {7, true, true, 0},
        {-1, true, true, 0},
        {9, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(p.GetWeaponSkill(c.weaponClass, c.withWeapon ? &weapon : nullptr, c.named, &perks),
                        c.expected)
            << c.weaponClass << " " << c.named << " " << c.withWeapon;
}

TEST(WeaponSkillModifier, ByPrototypeClass) {
    using namespace itemswriter;
    ItemsFile file;
    struct Proto {
        const char* name;
        std::int32_t klass;
        std::uint8_t melee, ranged;
    };
    // Melee and ranged bonus differ wherever the class counts, so a wrong column shows. The oddity
    // has 4 in both, so its expected 0 can only come from its class.
    const Proto protos[] = {{"sword", 0, 3, 7}, {"bow", 5, 2, 9},    {"oddity", 9, 4, 4},
                            {"claws", 8, 6, 1}, {"hammer", 4, 5, 8}, {"crossbow", 6, 1, 11}};
    for (const Proto& p : protos) {
        Weapon w;
        w.name = p.name;
        w.klass = p.klass;
        w.materialType = "none";
        w.skillBonus = std::array<std::uint8_t, 8>{p.melee, p.ranged, 0, 0, 0, 0, 0, 0};
        file.weapons.push_back(WeaponRecord(w));
    }
    const auto image = ItemsImage(file);
    ItemsDatabase items;
    ASSERT_TRUE(items.ReadImage(image.data(), image.size()));
    // The ids below index this table, so all six must be there, and 6 is the first index past its
    // end.
    ASSERT_EQ(items.Weapons().Size(), 6);
    struct Case {
        std::uint32_t id;
        int expected;
    };
    // The upper 16 bits of an id are the prototype's index and the lower 16 are ignored:
    // 0x00030001 is entry 3, the claws, with melee bonus 6. An index past the table, such as 6 or
    // 0xffff, gives 0.
    const Case cases[] = {{0x00000005u, 3}, {0x00010000u, 9},  {0x0002ffffu, 0}, {0x00030001u, 6},
                          {0x00040000u, 5}, {0x00050000u, 11}, {0x00060000u, 0}, {0xffff0000u, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetWeaponSkillModifier(items, c.id), c.expected) << std::hex << c.id;
}

} // namespace
