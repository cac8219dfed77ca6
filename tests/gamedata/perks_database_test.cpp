/*
 * Checks how PerksDatabase reads its two tables, skills and perks, from archives built in memory.
 * Either block may be absent, and each successful read replaces both tables, so an absent block
 * empties its table. Reading also corrects data: surplus perks are dropped and skill numbers out
 * of range become 0x7FFFFFFF, each with a console line. Names are matched without regard to ASCII
 * letter case, and the first match wins. The last test covers refused images and the fatal
 * messages of loading from a pack.
 */
#include "gamedata/perks_database.h"

#include <gtest/gtest.h>

#include "gamedata/gamedata_fixtures.h"
#include "writers/perks_db_writer.h"

namespace {

using namespace perkswriter;

class PerksDatabaseTest : public gamedatatest::GameDataTest {
protected:
    // The default skill number is the value that stands for an unknown skill, so perks made
    // without one cause no console line.
    static Perk MakePerk(const std::string& name, std::int32_t skillNumber = 0x7FFFFFFF) {
        Perk p;
        p.title = "Title " + name;
        p.name = name;
        p.skillNumber = skillNumber;
        return p;
    }
    static std::vector<dbwriter::Record> Skills(std::initializer_list<const char*> names) {
        std::vector<dbwriter::Record> out;
        for (const char* n : names) {
            Skill s;
            s.name = n;
            s.statLetters = {"s", "d"};
            out.push_back(SkillEntry(s));
        }
        return out;
    }
    // A null pointer leaves that block out of the image, which is different from passing an empty
    // list.
    bool Read(const std::vector<dbwriter::Record>* skills, const std::vector<dbwriter::Record>* perks) {
        const auto image = PerksImage(skills, perks);
        return db.ReadImage(image.data(), image.size());
    }
    PerksDatabase db;
};

TEST_F(PerksDatabaseTest, ReadsSkillsAndPerks) {
    Perk p = MakePerk("sword mastery", 3);
    p.number = 4;
    p.prerequisite = "none";
    p.exclusionGroup = 5;
    p.requiredSkill = "melee";
    p.requiredSkillValue = 60;
    p.requiredStrength = 1.5f;
    p.requiredDexterity = 2.5f;
    p.requiredIntelligence = 3.5f;
    p.power = 6;
    p.amount = 7;
    p.learnable = 0;
    dbwriter::Record record = PerkEntry(p);
    // Added to the finished record by field number, each with its own number as value, so a mix-up
    // between value13, value20 and value21 would show.
    record.Int(13, 13).Int(20, 20).Int(21, 21);
    Skill s;
    s.name = "melee";
    s.secondText = "close combat";
    s.number = 9;
    s.statLetters = {"strength"};
    const std::vector<dbwriter::Record> skills = {SkillEntry(s)};
    const std::vector<dbwriter::Record> perks = {record};
    ASSERT_TRUE(Read(&skills, &perks));

    const SkillRecord* k = db.GetSkill(0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->name, "melee");
    EXPECT_EQ(k->secondText, "close combat");
    EXPECT_EQ(k->number, 9);
    EXPECT_EQ(k->statLetters, (std::vector<std::string>{"strength"}));
    EXPECT_EQ(db.GetSkill(1), nullptr);

    const PerkRecord* r = db.GetPerk(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "Title sword mastery");
    EXPECT_EQ(r->number, 4);
    EXPECT_EQ(r->prerequisite, "none");
    EXPECT_EQ(r->exclusionGroup, 5);
    EXPECT_EQ(r->requiredSkill, "melee");
    EXPECT_EQ(r->skillNumber, 3);
    EXPECT_EQ(r->value13, 13);
    EXPECT_EQ(r->requiredSkillValue, 60u);
    EXPECT_EQ(r->requiredStrength, 1.5f);
    EXPECT_EQ(r->requiredDexterity, 2.5f);
    EXPECT_EQ(r->requiredIntelligence, 3.5f);
    EXPECT_EQ(r->power, 6);
    EXPECT_EQ(r->amount, 7u);
    EXPECT_EQ(r->value20, 20);
    EXPECT_EQ(r->value21, 21);
    EXPECT_EQ(r->learnable, 0);
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(PerksDatabaseTest, FindingPerksByName) {
    const std::vector<dbwriter::Record> perks = {PerkEntry(MakePerk("Dodge")), PerkEntry(MakePerk("parry")),
                                                 PerkEntry(MakePerk("DODGE"))};
    ASSERT_TRUE(Read(nullptr, &perks));
    EXPECT_EQ(db.FindPerkIndexByName("dodge"), 0) << "letter case aside, the first";
    // Compares addresses: the lookup returns the table's own record, not a copy.
    EXPECT_EQ(db.FindPerkByName("PARRY"), db.GetPerk(1));
    EXPECT_EQ(db.FindPerkByName("feint"), nullptr);
    EXPECT_EQ(db.FindPerkIndexByName("feint"), -1);
    // The third perk has the same name as the first apart from case, so a search by name would
    // give 0 here.
    EXPECT_EQ(db.IndexOfPerk(db.GetPerk(2)), 2);
    PerkRecord stranger;
    EXPECT_EQ(db.IndexOfPerk(&stranger), -1);
    EXPECT_EQ(db.IndexOfPerk(nullptr), -1);
    // Only ASCII letters fold: a byte above 127 must match exactly.
    const std::vector<dbwriter::Record> accented = {PerkEntry(MakePerk("\xC9lan"))};
    ASSERT_TRUE(Read(nullptr, &accented));
    // 0xC9 and 0xE9 differ by 0x20, just as ASCII capitals and small letters do, so folding by
    // that bit alone would wrongly match them. In the next check the first byte is identical and
    // only LAN has to fold.
    EXPECT_EQ(db.FindPerkIndexByName("\xE9lan"), -1);
    EXPECT_EQ(db.FindPerkIndexByName("\xC9LAN"), 0);
}

TEST_F(PerksDatabaseTest, EveryLoadReplacesBothTables) {
    const auto twoSkills = Skills({"a", "b"});
    const std::vector<dbwriter::Record> perks = {PerkEntry(MakePerk("x"))};
    ASSERT_TRUE(Read(&twoSkills, &perks));
    // The other pack has no perks block: the old perks must not stay behind.
    const auto oneSkill = Skills({"c"});
    ASSERT_TRUE(Read(&oneSkill, nullptr));
    EXPECT_EQ(db.GetSkillCount(), 1);
    EXPECT_EQ(db.GetSkill(0)->name, "c");
    EXPECT_EQ(db.GetPerkCount(), 0);
    // An image with neither block is still a valid one.
    ASSERT_TRUE(Read(nullptr, nullptr));
    EXPECT_EQ(db.GetSkillCount(), 0);
}

TEST_F(PerksDatabaseTest, PerksPastTheGroupsAUnitKeepsAreIgnored) {
    std::vector<dbwriter::Record> perks;
    // Makes 110 perks, p0 to p109. The first 108 are kept, so p107 is the last that can be found.
    for (int i = 0; i < PerksDatabase::kMaxPerks + 2; ++i)
        perks.push_back(PerkEntry(MakePerk("p" + std::to_string(i))));
    ASSERT_TRUE(Read(nullptr, &perks));
    EXPECT_EQ(db.GetPerkCount(), 108);
    EXPECT_EQ(db.FindPerkIndexByName("p107"), 107);
    EXPECT_EQ(db.FindPerkByName("p108"), nullptr);
    EXPECT_TRUE(ConsoleHas("110 perks; those past 108"));

    // The line from the first read would otherwise still be there and fail the check on exactly
    // 108 perks, which must pass in silence.
    ClearConsole();
    perks.resize(108);
    ASSERT_TRUE(Read(nullptr, &perks));
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(PerksDatabaseTest, SkillNumbersOutsideTheUnitsSkillBytesCountAsUnknown) {
    struct Case {
        std::int32_t stored, kept;
    };
    // 10 is the last number accepted and 11 the first refused. The last case already holds the
    // unknown value, so it stays as it is without a message.
    const Case cases[] = {{0, 0}, {10, 10}, {11, 0x7FFFFFFF}, {-1, 0x7FFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ClearConsole();
        const std::vector<dbwriter::Record> perks = {PerkEntry(MakePerk("p", c.stored))};
        ASSERT_TRUE(Read(nullptr, &perks));
        EXPECT_EQ(db.GetPerk(0)->skillNumber, c.kept);
        // One line when the number was changed and none when it was kept.
        EXPECT_EQ(ConsoleLines().size(), c.kept != c.stored ? 1u : 0u);
    }
}

TEST_F(PerksDatabaseTest, RefusedImagesAndPacks) {
    const auto skills = Skills({"a"});
    ASSERT_TRUE(Read(&skills, nullptr));
    const std::vector<std::uint8_t> junk = {1, 11, 0};
    EXPECT_FALSE(db.ReadImage(junk.data(), junk.size()));
    EXPECT_EQ(db.GetSkillCount(), 1);

    // The skill records serve as the perks block as well, because the test looks just at the
    // number of perks read.
    const std::string res = WritePack("databaseLMP.res", {{"perks.pdb", PerksImage(&skills, &skills)}});
    EXPECT_EQ(LoadPerksDatabase(db, res, "databaseLMP.res"), 1);
    EXPECT_EQ(db.GetPerkCount(), 1);
    // Must come before database.res is written below: here the pack is absent, while afterwards it
    // exists but has no perks.pdb entry, which gives the other message.
    EXPECT_EQ(FatalText([&] { LoadPerksDatabase(db, res, "database.res"); }),
              "Can't open database file \"" + res + "database.res\"\n");
    WritePack("database.res", {{"perks", {}}});
    EXPECT_EQ(FatalText([&] { LoadPerksDatabase(db, res, "database.res"); }), "Can't open perks database\n");
}

} // namespace
