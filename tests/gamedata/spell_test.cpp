/*
 * Checks how a spell is worked out from a prototype and a row of runes, what the result may be
 * cast on, and how it is copied and streamed. The Compose helper restarts one shared container,
 * gives it the prototype and the runes in order, and hands back the container's spell, so read one
 * result before composing the next. Prototypes and runes are fetched from the spell fixtures by
 * short codes such as "fa" and "ra". Target filters run against fake rules and fake objects.
 * Streaming is checked by byte offset, with cut and damaged input as well.
 */
#include "gamedata/spell.h"

#include <vector>

#include <limits>

#include <cstring>

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "gamedata/spell_fixtures.h"

namespace {

class SpellCompositionTest : public gamedatatest::SpellTest {
protected:
    // A composed container of prototype `id` with the runes in order.
    CSpell& Compose(const char* id, std::initializer_list<const char*> codes) {
        // Tests call this helper several times on one container. Without the fresh start, the
        // runes of the previous spell would count toward the next one.
        container_.Init();
        container_.SetPrototype(Proto(id));
        for (const char* code : codes) {
            const SpellRune* rune = Rune(code);
            // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
            // function must return a reference. The null check that follows keeps an unknown code
            // away from AddRune, which treats null as a fatal error.
            EXPECT_NE(rune, nullptr) << code;
            if (rune)
                container_.AddRune(rune);
        }
        container_.Compose();
        return container_.GetSpell();
    }
    CSpellContainer container_;
};

// An area becomes a radius by sqrt(area / pi). The radius of the plain spell is compared exactly,
// so this has to stay a float: a double would change the rounding of the expected value.
const float kPi = 3.1415927f;

TEST_F(SpellCompositionTest, WithoutRunesTheSpellHasItsPrototypesValues) {
    const CSpell& s = Compose("fa", {});
    EXPECT_EQ(s.carriedFirst, 0.5f);
    EXPECT_EQ(s.range, 20);
    EXPECT_EQ(s.targetCount, 1);
    EXPECT_EQ(s.manaCost, 10);
    EXPECT_EQ(s.rankCount, 1);
    EXPECT_EQ(s.value, 100);
    EXPECT_EQ(s.carriedSecond, 0.25f);
    EXPECT_EQ(s.effect.strength, 30);
    EXPECT_EQ(s.effect.radius, std::sqrt(10.0f / kPi));
    EXPECT_EQ(s.effect.duration, 50);
    EXPECT_EQ(s.requiredSkillLevel, 2);
    EXPECT_EQ(s.spellFlags, CSpell::kCastAtPoint);
    EXPECT_EQ(s.effect.visualSize, 16);
    EXPECT_EQ(s.effect.prototypeIndex, 0);
    EXPECT_EQ(s.GetIdentifier(), 0);
    EXPECT_EQ(s.GetRuneCount(), 0);
    // The prototype's table index sits above the low 16 bits, so "ci" at index 1 gives 65536 and
    // "fa" at index 0 gives 0. These calls reuse the container behind s, which is why they come
    // last.
    EXPECT_EQ(Compose("ci", {}).GetIdentifier(), 1 << 16);
    EXPECT_EQ(Compose("ci", {}).spellFlags, CSpell::kCastAtUnit);
}

TEST_F(SpellCompositionTest, RuneScalingTable) {
    struct Case {
        const char* what;
        const char* prototype;
        std::vector<const char*> runes;
        float radius, range, mana, strength;
        std::int32_t duration, targets;
    };
    const float r10 = std::sqrt(10.0f / kPi);
    // The area rows show that clamping happens rune by rune. With "ad" then "au", 10 - 20 is
    // raised to 0 and then grows by 10, giving radius r10; in the other order 10 + 10 - 20 ends at
    // 0. The two "ee" runes each add the base 30, so 30 + 30 + 30 = 90; doubling the running value
    // would give 120.
    const Case cases[] = {
        {"factor -2 on area 10 leaves radius 0", "fa", {"ad"}, 0, 20, 10, 30, 50, 1},
        {"area 4 pi gives radius 2", "ci", {}, 2.0f, 20, 10, 30, 50, 1},
        {"grow then shrink: the clamp comes after both", "fa", {"au", "ad"}, 0, 20, 10, 30, 50, 1},
        {"shrink then grow: the clamp comes between", "fa", {"ad", "au"}, r10, 20, 10, 30, 50, 1},
        {"range rune adds half the base range and its mana", "fa", {"ra"}, r10, 30, 11, 30, 50, 1},
        {"a cheaper rune cannot go below the prototype", "fa", {"md"}, r10, 20, 10, 30, 50, 1},
        {"a rune's own mana is added after the clamp", "fa", {"mu"}, r10, 20, 10 - 5 + 8, 30, 50, 1},
        {"duration grows by the truncated product", "fa", {"dd"}, r10, 20, 10, 30, 75, 1},
        {"target count has no lower bound", "fa", {"tt"}, r10, 20, 10, 30, 50, -2},
        {"strength", "fa", {"ee", "ee"}, r10, 20, 10, 90, 50, 1},
        {"an unknown type changes no number", "fa", {"xq"}, r10, 20, 10, 30, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        container_.Init();
        container_.SetPrototype(Proto(c.prototype));
        for (const char* code : c.runes)
            container_.AddRune(Rune(code));
        container_.Compose();
        const CSpell& s = container_.GetSpell();
        // The tolerant float comparison matters for rows like "ci", where 4 pi is divided by pi
        // and put through a square root and may miss 2 by a last bit.
        EXPECT_FLOAT_EQ(s.effect.radius, c.radius);
        EXPECT_FLOAT_EQ(s.range, c.range);
        EXPECT_FLOAT_EQ(s.manaCost, c.mana);
        EXPECT_FLOAT_EQ(s.effect.strength, c.strength);
        EXPECT_EQ(s.effect.duration, c.duration);
        EXPECT_EQ(s.targetCount, c.targets);
        // A bare prototype has rank count 1 and a rune adds one more, even a rune of unknown type
        // that leaves the other numbers alone.
        EXPECT_EQ(s.rankCount, 1 + int(c.runes.size()));
    }
}

TEST_F(SpellCompositionTest, CostlyRuneAfterTheClampRaisesTheMana) {
    // m rune: max(0, 10 - 5) = 5, then its own mana 8 gives 13.
    EXPECT_FLOAT_EQ(Compose("fa", {"mu"}).manaCost, 13);
    // Each scales the base value, not the running cost: 13 - 5 + 8.
    EXPECT_FLOAT_EQ(Compose("fa", {"mu", "mu"}).manaCost, 16);
    // 10 - 5 + 1 = 6 falls back to the prototype's 10.
    EXPECT_FLOAT_EQ(Compose("fa", {"md", "ra"}).manaCost, 10);
}

TEST_F(SpellCompositionTest, RuneTotalsAndFlags) {
    const CSpell& s = Compose("fa", {"ra", "ra"});
    // Value, skill level and mana simply add up over the runes: 100 + 10 + 10, 2 + 1 + 1 and 10 +
    // 1 + 1.
    EXPECT_EQ(s.value, 120);
    EXPECT_EQ(s.requiredSkillLevel, 4);
    EXPECT_FLOAT_EQ(s.manaCost, 12);

    struct Case {
        const char* code;
        std::int32_t flag;
    };
    const Case flags[] = {{"fh", CSpell::kFilterHumans},
                          {"ff", CSpell::kFilterFriends},
                          {"fe", CSpell::kFilterEnemies},
                          {"it", CSpell::kTargetRuneT},
                          {"ic", CSpell::kTargetRuneC}};
    for (const Case& c : flags) {
        SCOPED_TRACE(c.code);
        // The rune's flag is added to the cast kind taken from the prototype and does not replace
        // it. Comparing the whole word also catches a stray extra bit.
        EXPECT_EQ(Compose("fa", {c.code}).spellFlags, CSpell::kCastAtPoint | c.flag);
    }
    // A prototype of neither target kind keeps the flags it had.
    EXPECT_EQ(Compose("nr", {"fh"}).spellFlags, CSpell::kFilterHumans);
}

TEST_F(SpellCompositionTest, RuneSequences) {
    // Rune indices 3, 1, 2 give 2, 3, 4.
    const CSpell& s = Compose("fa", {"md", "ad", "au"});
    // A rune is stored as its table index plus one, in ascending order and not in the order added.
    // The shift by one leaves 0 free to mean an empty slot, so the rune at index 0 can still be
    // told apart.
    EXPECT_EQ(s.runes, (std::array<std::uint8_t, 8>{2, 3, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.GetRuneCount(), 3);
    EXPECT_FALSE(s.HasTargetRune());

    // Nine runes: all composed, the eight smallest kept.
    const CSpell& nine = Compose("fa", {"xq", "ee", "tt", "dd", "ic", "it", "fh", "mu", "ra"});
    // The rank counts the nine runes that were composed (1 + 9), while the array has room for
    // eight. The largest stored number falls out, so GetRuneCount reports 8 and cannot be used to
    // recover the rank.
    EXPECT_EQ(nine.rankCount, 10);
    EXPECT_EQ(nine.runes, (std::array<std::uint8_t, 8>{1, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(nine.GetRuneCount(), 8);
    EXPECT_TRUE(nine.HasTargetRune());
}

TEST_F(SpellCompositionTest, APrototypeMissingFromTheNameMapComposesWithIndex255) {
    // A changed copy, so the shared table keeps its real "fa". The identifier "zz" is in no table,
    // and looking it up while composing must end in the marker 255 and not in a crash or index 0.
    SpellPrototype stray = *Proto("fa");
    stray.identifier = "zz";
    container_.Init();
    container_.SetPrototype(&stray);
    container_.Compose();
    EXPECT_EQ(container_.GetSpell().effect.prototypeIndex, 255);
    EXPECT_EQ(container_.GetSpell().GetIdentifier(), 255 << 16);
    // Index 255 lies outside the prototype table, so callers of GetPrototype have to be ready for
    // null.
    EXPECT_EQ(container_.GetSpell().GetPrototype(), nullptr);
}

TEST_F(SpellCompositionTest, RuneAdmission) {
    CSpellContainer empty;
    empty.Init();
    EXPECT_FALSE(empty.CanAddRune(Rune("ra"))) << "no prototype";
    container_.Init();
    container_.SetPrototype(Proto("nr"));
    EXPECT_FALSE(container_.CanAddRune(nullptr));
    EXPECT_FALSE(container_.CanAddRune(Rune("ra"))) << "r forbidden";
    // The prototype forbids just the r type here. The list runs through the other types, and "xq",
    // whose type is unknown, is admitted as well.
    for (const char* code : {"tt", "ad", "ee", "dd", "md", "fh", "it", "xq"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(container_.CanAddRune(Rune(code)));
    }
    // CanAddRune answers false for null, but AddRune stops with a fatal error. The check after it
    // shows that neither the questions above nor the failed call left a rune behind.
    EXPECT_EQ(FatalText([&] { container_.AddRune(nullptr); }), "Invalid rune");
    EXPECT_TRUE(container_.GetRunes().empty());
}

TEST_F(SpellCompositionTest, TheContainerKeepsItsOwnCopiesAcrossAReload) {
    container_.Init();
    container_.SetPrototype(Proto("fa"));
    container_.AddRune(Rune("ra"));
    const auto image = gamedatatest::SampleSpellsImage();
    // Reading the image again rebuilds the tables after the container was filled. Composing must
    // then work from what the container holds itself; pointers kept into the old tables could
    // dangle. The expected range is 20 + 0.5 * 20 = 30.
    ASSERT_TRUE(GetSpellsDatabase().ReadImage(image.data(), image.size()));
    container_.Compose();
    EXPECT_FLOAT_EQ(container_.GetSpell().range, 30);
}

class FakeRules : public ISpellTargetRules {
public:
    bool IsEnemyOf(const CBaseObject& unit, const CBaseObject& other) const override {
        // The user word serves as the side. With hostileBothWays off, hostility runs one way: side
        // 1 regards side 3 as an enemy, but side 3 does not regard side 1 as one.
        return unit.GetUserWord() != other.GetUserWord() && (hostileBothWays || unit.GetUserWord() == 1);
    }
    std::string GetPrototypeName(const CBaseObject& unit) const override {
        // A negative key falls back to the first name. A key past the end of the list makes at()
        // throw, so a test that gives its objects keys must supply enough names.
        return names.at(std::size_t(unit.GetKey() < 0 ? 0 : unit.GetKey()));
    }
    bool hostileBothWays = true;
    std::vector<std::string> names = {"unhuma"};
};

class FakeObject : public CBaseObject {
public:
    FakeObject(int classCode, int side) : classCode_(classCode) { SetUserWord(side); }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "FakeObject"; }
    int GetClassCode() const override { return classCode_; }

private:
    int classCode_;
};

TEST_F(SpellCompositionTest, TargetFilter) {
    FakeRules rules;
    // Class code 80 passes as a unit in the filters and 5 does not. Caster and friendUnit share
    // side 1, while the enemy and the stone are on side 2.
    FakeObject caster(80, 1);
    FakeObject friendUnit(80, 1);
    FakeObject enemy(80, 2);
    FakeObject stone(5, 2);
    CSpell spell;
    spell.Init();
    struct Case {
        const char* what;
        std::int32_t flags;
        const CBaseObject* caster;
        const CBaseObject* target;
        const char* targetName;
        bool expected;
    };
    // Name filters compare the whole name, so "unhuma" is spared and "unhumax" is hit. Without a
    // caster there is no side to compare, and the friends filter lets even the enemy through.
    const Case cases[] = {
        {"no filter takes anything", CSpell::kCastAtUnit, &caster, nullptr, "x", true},
        {"a filter needs a target", CSpell::kFilterFriends, &caster, nullptr, "x", false},
        {"a filter needs a unit", CSpell::kFilterFriends, &caster, &stone, "x", false},
        {"friends only spares an enemy", CSpell::kFilterFriends, &caster, &enemy, "x", false},
        {"friends only takes a friend", CSpell::kFilterFriends, &caster, &friendUnit, "x", true},
        {"friends only without caster", CSpell::kFilterFriends, nullptr, &enemy, "x", true},
        {"enemies only spares a friend", CSpell::kFilterEnemies, &caster, &friendUnit, "x", false},
        {"enemies only takes an enemy", CSpell::kFilterEnemies, &caster, &enemy, "x", true},
        {"humans spared", CSpell::kFilterHumans, &caster, &enemy, "unhuma", false},
        {"female humans spared", CSpell::kFilterHumans, &caster, &enemy, "unhufe", false},
        {"a name that only begins so is hit", CSpell::kFilterHumans, &caster, &enemy, "unhumax", true},
        {"golems", CSpell::kFilterGolems, &caster, &enemy, "unmogo", false},
        {"orcs", CSpell::kFilterOrcs, &caster, &enemy, "unorfe", false},
        {"living", CSpell::kFilterLiving, &caster, &enemy, "unmoli", false},
        {"living filter hits an orc", CSpell::kFilterLiving, &caster, &enemy, "unorma", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flags are set directly, with no container involved, so a row tests the filter alone
        // and may use filters that the sample runes above do not produce.
        spell.spellFlags = c.flags;
        rules.names = {c.targetName};
        EXPECT_EQ(spell.CanAffect(c.caster, c.target, rules), c.expected);
    }
    // Hostility seen from the target's side alone counts too.
    rules.hostileBothWays = false;
    rules.names = {"x"};
    FakeObject hater(80, 1);
    FakeObject calm(80, 3);
    spell.spellFlags = CSpell::kFilterFriends;
    // Asked from calm's side (3) the fake rules say no enemy, asked from hater's side (1) they say
    // enemy. The friends filter must refuse if either answer is yes, so CanAffect has to ask in
    // both directions.
    EXPECT_FALSE(spell.CanAffect(&calm, &hater, rules));
}

TEST_F(SpellCompositionTest, QueriesByPrototypeIndex) {
    CSpell spell;
    spell.Init();
    struct Case {
        int index;
        int damageKind;
        bool offensive;
    };
    // Several rows sit next to a change: 8 and 17 are offensive while 9 and 18 are not, and 38 is
    // while 39 is not. The missing-prototype index 255 gets damage kind 6 and counts as not
    // offensive.
    const Case cases[] = {{0, 3, true},   {1, 5, true},   {2, 4, true},   {3, 3, true},   {8, 4, true},
                          {9, 6, false},  {17, 6, true},  {18, 6, false}, {38, 6, true},  {39, 6, false},
                          {40, 3, false}, {41, 5, false}, {42, 6, false}, {255, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The low bits are filled with 7 on purpose, since both queries must look at the index
        // above bit 16 and ignore the rest. Index 1 gives 65543.
        spell.SetIdentifier(c.index << 16 | 7);
        EXPECT_EQ(spell.GetDamageKind(), c.damageKind);
        EXPECT_EQ(spell.IsOffensive(), c.offensive);
    }
}

TEST_F(SpellCompositionTest, CopyToTakesTheComposedValues) {
    const CSpell& s = Compose("ci", {"ra", "it"});
    CSpell other;
    other.Init();
    // Filled with nines beforehand, so a copy that wrote just the two used slots would leave old
    // numbers behind and fail the comparison below.
    other.runes = {9, 9, 9, 9, 9, 9, 9, 9};
    other.SetFlags(0x40);
    s.CopyTo(other);
    EXPECT_EQ(other.GetIdentifier(), 1 << 16);
    EXPECT_EQ(other.runes, (std::array<std::uint8_t, 8>{1, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(other.range, s.range);
    EXPECT_EQ(other.manaCost, s.manaCost);
    EXPECT_EQ(other.requiredSkillLevel, s.requiredSkillLevel);
    EXPECT_EQ(other.spellFlags, s.spellFlags);
    EXPECT_EQ(other.effect.radius, s.effect.radius);
    EXPECT_EQ(other.GetFlags(), 0x40) << "the object's own flags are not the spell's";
    EXPECT_TRUE(other.HasTargetRune());
}

TEST_F(SpellCompositionTest, StreamLayoutAndShortStreams) {
    CSpell& s = Compose("fa", {"ra", "dd"});
    // The test value has two different bytes, 0x34 and 0x12, so the check at offset 54 also fixes
    // the byte order, low byte first.
    s.SetFlags(0x1234);
    CMemoryStream stream;
    s.Save(stream);
    // Effect record 1 + 1 + 4 + 4 + 4, eight numbers, eight rune bytes, flags, skill.
    ASSERT_EQ(stream.GetSize(), 62);
    EXPECT_EQ(CSpell::kStreamSize, 62);
    const std::uint8_t* b = stream.GetBuffer();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 16);
    EXPECT_EQ(b[2] | b[3] << 8, 75);
    EXPECT_EQ(b[46], 1);
    EXPECT_EQ(b[47], 9);
    EXPECT_EQ(b[54] | b[55] << 8, 0x1234);
    // The skill level is 2 from the prototype plus 1 from "ra"; "dd" adds none.
    EXPECT_EQ(b[58], 3);

    CSpell loaded;
    loaded.Init();
    loaded.runes = {5, 5, 5, 5, 5, 5, 5, 5};
    // Saving leaves the position at the end, so the stream has to be rewound before loading.
    stream.Seek(0);
    ASSERT_TRUE(loaded.LoadChecked(stream));
    EXPECT_EQ(loaded.effect.duration, 75);
    EXPECT_EQ(loaded.effect.visualSize, 16);
    EXPECT_FLOAT_EQ(loaded.effect.radius, s.effect.radius);
    EXPECT_FLOAT_EQ(loaded.range, 30);
    EXPECT_EQ(loaded.spellFlags, CSpell::kCastAtPoint);
    EXPECT_EQ(loaded.runes, (std::array<std::uint8_t, 8>{1, 9, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(loaded.GetFlags(), 0x1234);
    EXPECT_EQ(loaded.requiredSkillLevel, 3);

    // Cut anywhere short of the whole, the spell stays as it was.
    for (int keep : {0, 13, 14, 61}) {
        SCOPED_TRACE(keep);
        CMemoryStream cut;
        cut.Write(stream.GetBuffer(), keep);
        cut.Seek(0);
        CSpell other;
        other.Init();
        other.range = 123;
        other.runes[0] = 4;
        EXPECT_FALSE(other.LoadChecked(cut));
        EXPECT_FALSE(cut.IsGood());
        EXPECT_EQ(other.range, 123);
        EXPECT_EQ(other.runes[0], 4);
        EXPECT_EQ(other.requiredSkillLevel, 1);
    }

    // A float that is no number anywhere in the record refuses it whole:
    // strength (6), radius (10), then the five floats among the eight numbers.
    for (int offset : {6, 10, 14, 18, 30, 38, 42}) {
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            SCOPED_TRACE(offset);
            std::vector<std::uint8_t> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
            // Copying bytes puts the exact bit pattern in place at offsets such as 6 and 10, which
            // are not multiples of four and so unfit for a float pointer.
            std::memcpy(bytes.data() + offset, &bad, sizeof bad);
            CMemoryStream damaged;
            damaged.Write(bytes.data(), static_cast<int>(bytes.size()));
            damaged.Seek(0);
            CSpell other;
            other.Init();
            // One marker for each part of the record: the numbers, the effect and the runes. A bad
            // float near the end, at 42, must not leave the earlier parts already overwritten.
            other.range = 123;
            other.effect.strength = 7;
            other.runes[0] = 4;
            EXPECT_FALSE(other.LoadChecked(damaged));
            EXPECT_FALSE(damaged.IsGood());
            EXPECT_EQ(other.range, 123);
            EXPECT_EQ(other.effect.strength, 7);
            EXPECT_EQ(other.runes[0], 4);
        }
    }
}

TEST(SpellEffectRecordTest, ClearCountDownAndStream) {
    // In member order: prototype index, visual size, duration, strength, radius, creation value.
    SpellEffectRecord r{3, 16, 2, 1.5f, 4.0f, 9};
    // CountDown takes one off the duration and tells whether time is left, so a duration of 2
    // yields true once and then false on reaching 0.
    EXPECT_TRUE(r.CountDown());
    EXPECT_EQ(r.duration, 1);
    EXPECT_FALSE(r.CountDown());
    EXPECT_EQ(r.duration, 0);

    r = SpellEffectRecord{3, 16, 2, 1.5f, 4.0f, 9};
    CMemoryStream stream;
    r.Save(stream);
    EXPECT_EQ(stream.GetSize(), SpellEffectRecord::kStreamSize);
    r.Clear();
    EXPECT_EQ(r.prototypeIndex, 0);
    EXPECT_EQ(r.visualSize, 0);
    EXPECT_EQ(r.duration, 0);
    EXPECT_EQ(r.strength, 0.0f);
    EXPECT_EQ(r.creationValue, 0);
    EXPECT_EQ(r.radius, 4.0f) << "the radius stays";
    stream.Seek(0);
    SpellEffectRecord loaded;
    // Set to something other than the saved 9, so the check below can tell a value left alone from
    // one read out of the stream.
    loaded.creationValue = 5;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.prototypeIndex, 3);
    EXPECT_EQ(loaded.duration, 2);
    EXPECT_EQ(loaded.strength, 1.5f);
    EXPECT_EQ(loaded.creationValue, 5) << "the trailing byte is not carried";
    // The stream holds a single record, so a second load finds no bytes and has to report failure.
    EXPECT_FALSE(loaded.Load(stream));
}

} // namespace
