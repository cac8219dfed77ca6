// A small spells database for the spell tests, loaded into the process-wide
// tables for the length of a test.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "gamedata/gamedata_fixtures.h"
#include "gamedata/spells_database.h"
#include "writers/spells_db_writer.h"

namespace gamedatatest {

// The defaults of zero let a test rune state just its factor, so that its effect on mana, value
// and skill level stays out of the way.
inline spellswriter::Rune MakeRune(const std::string& name, const std::string& code, float factor,
                                   float mana = 0, float value = 0, int skill = 0) {
    spellswriter::Rune r;
    r.name = name;
    r.code = code;
    r.factor = factor;
    r.mana = mana;
    r.value = value;
    r.skillLevel = skill;
    return r;
}

// Prototypes: 0 "fa" (area 10, target 't'), 1 "ci" (area 4π, target 'u'),
// 2 "nr" (r runes forbidden). Runes in index order below.
inline std::vector<std::uint8_t> SampleSpellsImage() {
    using namespace spellswriter;
    // The first prototype is filled in completely and the other two start as copies of it. A
    // changed number here therefore also changes "ci" and "nr", unless they set that field
    // themselves.
    Prototype fa;
    fa.name = "Fire Arrow";
    fa.identifier = "fa";
    fa.baseValue = 100;
    fa.manaCost = 10;
    fa.rankCount = 1;
    fa.carriedFirst = 0.5f;
    fa.range = 20;
    fa.area = 10;
    fa.effect = 30;
    fa.targetKind = 't';
    fa.targetCount = 1;
    fa.duration = 50;
    fa.carriedSecond = 0.25f;
    fa.baseSkillLevel = 2;
    Prototype ci = fa;
    ci.name = "Circle";
    ci.identifier = "ci";
    // The area of a circle with radius 2, since π times 2 squared is about 12.566.
    ci.area = 12.566371f;
    ci.targetKind = 'u';
    Prototype nr = fa;
    nr.name = "No Range";
    nr.identifier = "nr";
    nr.targetKind = 0;
    // The first entry stands for runes of type r, and zero forbids them. "nr{ra;ad}" therefore
    // loses "ra" and keeps "ad".
    nr.runePermissions = {0, 1, 1, 1, 1};
    const std::vector<dbwriter::Record> prototypes = {PrototypeRecord(fa), PrototypeRecord(ci),
                                                      PrototypeRecord(nr)};
    // The order is part of the fixture, because a spell stores a rune as its index plus one: "ra"
    // at 0 is stored as 1 and "ic" at 7 as 8. Add new runes at the end, or the expected lists in
    // the tests shift. Factors add up on the base value: with "ra" at 0.5 a range of 20 becomes
    // 30, and with two of them 40.
    const std::vector<dbwriter::Record> runes = {
        RuneRecord(MakeRune("Range", "ra", 0.5f, 1, 10, 1)), // 0
        RuneRecord(MakeRune("Shrink", "ad", -2)),            // 1
        RuneRecord(MakeRune("Grow", "au", 1)),               // 2
        RuneRecord(MakeRune("Thrift", "md", -0.5f)),         // 3
        RuneRecord(MakeRune("Costly", "mu", -0.5f, 8)),      // 4
        RuneRecord(MakeRune("Humans", "fh", 0)),             // 5
        RuneRecord(MakeRune("Target T", "it", 0)),           // 6
        RuneRecord(MakeRune("Target C", "ic", 0)),           // 7
        RuneRecord(MakeRune("Longer", "dd", 0.5f)),          // 8
        RuneRecord(MakeRune("Fewer", "tt", -3)),             // 9
        RuneRecord(MakeRune("Stronger", "ee", 1)),           // 10
        RuneRecord(MakeRune("Friends", "ff", 0)),            // 11
        RuneRecord(MakeRune("Enemies", "fe", 0)),            // 12
        RuneRecord(MakeRune("Odd", "xq", 5)),                // 13
    };
    return SpellsImage(prototypes, runes);
}

// Loads the sample spells into the process-wide tables and empties them after.
class SpellTest : public GameDataTest {
protected:
    // The base setup runs first, and a failed load stops the test before it can use empty tables.
    void SetUp() override {
        GameDataTest::SetUp();
        const auto image = SampleSpellsImage();
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(image.data(), image.size()));
    }
    void TearDown() override {
        // The tables belong to the process and not to the fixture, so records left here would be
        // met by the next test.
        GetSpellsDatabase().Clear();
        GameDataTest::TearDown();
    }
    // The pointer leads into the shared tables and is good until TearDown empties them. An unknown
    // code gives null.
    static const SpellRune* Rune(const char* code) { return GetSpellsDatabase().FindSpellRune(code); }
    static const SpellPrototype* Proto(const char* id) { return GetSpellsDatabase().FindSpellPrototype(id); }
};

} // namespace gamedatatest
