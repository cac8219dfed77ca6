/*
 * Checks how rule values travel from a registry-style file into the single shared RulesConfig, and
 * how the consider level and difficulty are derived. The file tests write a few keys into a
 * temporary directory, load them and compare the fields, with absent or rejected keys leaving the
 * defaults in place. Load reads only once until ResetRulesConfig is called, so a test that loads
 * several files has to reset in between. The last two tests need no file and call the calculations
 * directly.
 */
#include "ai/rules_config.h"

#include "test_support.h"
#include "writers/reg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

class RulesConfigTest : public testing::Test {
protected:
    // The configuration outlives each test. Without a reset, a config already marked as loaded
    // would make the next test's Load do nothing.
    void SetUp() override { ResetRulesConfig(); }
    void TearDown() override { ResetRulesConfig(); }
    // Uses one fixed file name, so cases in a loop replace the file of the case before. The path
    // is good only while the fixture's temporary directory exists.
    std::string Write(const regwriter::RegFileWriter& w) {
        const std::string path = (dir_.path() / "ai.reg").string();
        w.WriteFile(path);
        return path;
    }
    testsupport::TempDir dir_;
};

// A missing file still counts as loaded, so later Load calls will not try again until a reset.
TEST_F(RulesConfigTest, MissingFileKeepsEveryDefaultAndSetsLoaded) {
    RulesConfig& r = GetRulesConfig();
    r.Load((dir_.path() / "absent.reg").string());
    EXPECT_EQ(r.loaded, 1);
    EXPECT_FLOAT_EQ(r.guardStayTime, 10.0f);
    EXPECT_EQ(r.questsToRespawn, 3);
    EXPECT_FLOAT_EQ(r.hpVal[4], 1.61f);
    EXPECT_FLOAT_EQ(r.damageLevel2Value, 0.33f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(r.absorption[i], 1.0f);
        EXPECT_FLOAT_EQ(r.attack[i], 1.0f);
        EXPECT_FLOAT_EQ(r.defence[i], 1.0f);
    }
}

// Stored and field types may differ. An int fills a float field, and 2.7 is cut to 2 for an int
// field, not rounded to 3. A single float given for a three-element array sets only the first
// element, five values are cut to three, and two values leave the third at its default of 1.
TEST_F(RulesConfigTest, ValuesOfEachSectionAndTypeArrive) {
    regwriter::RegFileWriter w;
    w.AddInt("Logic", "FollowMinDist", 3);
    w.AddFloat("Logic", "SwarmRadius", 12.5f);
    w.AddFloat("RPG", "BackstabAdd", 4.0f);
    w.AddFloat("RPG", "Item Durability Critical", 0.25f);
    w.AddFloat("Scenario", "QuestsToRespawn", 2.7f);
    w.AddFloat("LMP", "Lost XP", 0.2f);
    w.AddFloat("DifficultyLevels", "Attack", 1.5f);
    w.AddFloatArray("DifficultyLevels", "Defence", {0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    w.AddFloatArray("DifficultyLevels", "Absorption", {2.0f, 3.0f});
    RulesConfig& r = GetRulesConfig();
    r.Load(Write(w));
    EXPECT_FLOAT_EQ(r.followMinDist, 3.0f);
    EXPECT_FLOAT_EQ(r.swarmRadius, 12.5f);
    EXPECT_FLOAT_EQ(r.backstabAdd, 4.0f);
    EXPECT_FLOAT_EQ(r.itemDurabilityCritical, 0.25f);
    EXPECT_EQ(r.questsToRespawn, 2);
    EXPECT_FLOAT_EQ(r.lostXp, 0.2f);
    // This key was not written, so its default must survive even though its neighbour Lost XP was
    // read.
    EXPECT_FLOAT_EQ(r.lostMoney, 0.1f);
    EXPECT_FLOAT_EQ(r.attack[0], 1.5f);
    EXPECT_FLOAT_EQ(r.attack[1], 1.0f);
    EXPECT_FLOAT_EQ(r.attack[2], 1.0f);
    EXPECT_FLOAT_EQ(r.defence[0], 0.5f);
    EXPECT_FLOAT_EQ(r.defence[2], 0.7f);
    EXPECT_FLOAT_EQ(r.absorption[0], 2.0f);
    EXPECT_FLOAT_EQ(r.absorption[1], 3.0f);
    EXPECT_FLOAT_EQ(r.absorption[2], 1.0f);
}

TEST_F(RulesConfigTest, SecondLoadDoesNotReadAgain) {
    regwriter::RegFileWriter first;
    first.AddFloat("Logic", "GuardRadius", 20.0f);
    regwriter::RegFileWriter second;
    second.AddFloat("Logic", "GuardRadius", 30.0f);
    const std::string a = (dir_.path() / "a.reg").string();
    const std::string b = (dir_.path() / "b.reg").string();
    first.WriteFile(a);
    second.WriteFile(b);
    RulesConfig& r = GetRulesConfig();
    r.Load(a);
    r.Load(b);
    EXPECT_FLOAT_EQ(r.guardRadius, 20.0f);
    // Clears the loaded mark as well as the values, which is what allows another file to be read.
    ResetRulesConfig();
    EXPECT_EQ(GetRulesConfig().loaded, 0);
    EXPECT_FLOAT_EQ(GetRulesConfig().guardRadius, 10.0f);
}

// Content that does not parse is treated like a missing file: the defaults stay and loaded is set.
TEST_F(RulesConfigTest, ForeignFileKeepsDefaults) {
    const std::string path = (dir_.path() / "junk.reg").string();
    std::ofstream(path, std::ios::binary) << "not a registry file";
    RulesConfig& r = GetRulesConfig();
    r.Load(path);
    EXPECT_EQ(r.loaded, 1);
    EXPECT_FLOAT_EQ(r.considerLogBase, 1.61f);
}

struct UnusableCase {
    const char* key;
    float value;
    // A pointer to member lets one loop check a different float field in each row.
    float RulesConfig::*field;
    float expected;
};

// A rejected value leaves the default rather than being clamped. The logarithm of base 1 is 0 and
// a negative base has no real logarithm, so neither can serve as a divisor; 3 is accepted.
TEST_F(RulesConfigTest, ValuesTheFormulasCannotUseKeepTheirDefaults) {
    const UnusableCase cases[] = {
        {"Skill Val 2", 0.0f, &RulesConfig::skillVal2, 5.0f},
        {"Consider Modifier", 0.0f, &RulesConfig::considerModifier, 200.0f},
        {"Consider Modifier", -3.0f, &RulesConfig::considerModifier, 200.0f},
        {"Consider Log Base", 1.0f, &RulesConfig::considerLogBase, 1.61f},
        {"Consider Log Base", -2.0f, &RulesConfig::considerLogBase, 1.61f},
        {"Consider Log Base", 3.0f, &RulesConfig::considerLogBase, 3.0f},
        {"Skill Val 2", 7.0f, &RulesConfig::skillVal2, 7.0f},
    };
    for (const UnusableCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        ResetRulesConfig();
        regwriter::RegFileWriter w;
        w.AddFloat("RPG", c.key, c.value);
        RulesConfig& r = GetRulesConfig();
        r.Load(Write(w));
        EXPECT_FLOAT_EQ(r.*c.field, c.expected);
    }
}

// Keys 1, 3 and 5 refuse zero and negative values, and key 5 also refuses exactly 1. Keys 2 and 4
// accept zero.
TEST_F(RulesConfigTest, HitPointAndManaKeysOneThreeFiveAreGuarded) {
    struct Case {
        int index;
        float value;
        bool kept;
    };
    const Case cases[] = {{0, 0.0f, true},   {2, 0.0f, true},  {2, -1.0f, true}, {4, 1.0f, true},
                          {4, 0.0f, true},   {4, -1.0f, true}, {1, 0.0f, false}, {3, 0.0f, false},
                          {0, 40.0f, false}, {4, 2.0f, false}};
    const RulesConfig defaults;
    for (const Case& c : cases) {
        for (const char* prefix : {"HP Val ", "MP Val "}) {
            SCOPED_TRACE(std::string(prefix) + std::to_string(c.index + 1) + " = " + std::to_string(c.value));
            ResetRulesConfig();
            regwriter::RegFileWriter w;
            // Keys count from one while the arrays count from zero, so index 4 is written as "HP
            // Val 5".
            w.AddFloat("RPG", std::string(prefix) + std::to_string(c.index + 1), c.value);
            RulesConfig& r = GetRulesConfig();
            r.Load(Write(w));
            const float* vals = prefix[0] == 'H' ? r.hpVal : r.mpVal;
            // The HP defaults serve for both prefixes, so this relies on the two arrays having
            // equal defaults at the guarded indices 0, 2 and 4.
            EXPECT_FLOAT_EQ(vals[c.index], c.kept ? defaults.hpVal[c.index] : c.value);
        }
    }
}

// The level is the logarithm of experience / 200 in base 1.61, so 200 gives 0 and one division by
// 1.61 gives -1. The last case comes to about 4.55 and must become 5, which shows that the
// fraction is not simply cut off. Zero and negative experience have no logarithm and return the
// special value.
TEST(ConsiderLevel, FromExperience) {
    const RulesConfig r;
    EXPECT_EQ(ComputeConsiderLevel(r, 0.0f), kNoConsiderLevel);
    EXPECT_EQ(ComputeConsiderLevel(r, -50.0f), kNoConsiderLevel);
    EXPECT_EQ(ComputeConsiderLevel(r, 200.0f), 0);
    EXPECT_EQ(ComputeConsiderLevel(r, 200.0f * 1.61f * 1.61f), 2);
    EXPECT_EQ(ComputeConsiderLevel(r, 200.0f / 1.61f), -1);
    EXPECT_EQ(ComputeConsiderLevel(r, 200.0f * 1.61f * 1.61f * 1.61f * 1.61f * 1.3f), 5);
}

// The result stays within 0 to 2, so it can index the three-element factor arrays.
TEST(Difficulty, ClampedToFactorRange) {
    EXPECT_EQ(ClampDifficulty(-4), 0);
    EXPECT_EQ(ClampDifficulty(1), 1);
    EXPECT_EQ(ClampDifficulty(2), 2);
    EXPECT_EQ(ClampDifficulty(9), 2);
}

} // namespace
