/*
 * Checks the rules that take a blow from the roll to the damage: whether it lands, which location
 * it strikes, and what it does to the body, the armour, the weapon and the object's totals. The
 * hit record is the shared piece: DecideHit writes its verdict into it, and ApplyHit and
 * TakeObjectHit read shares and amount from it. Expected numbers are worked by hand from small
 * bodies and fake units, whose journals record the events in order. The last tests load and save
 * the binary images and require that a refused image leaves its target unchanged.
 */
#include "units/combat_rules.h"

#include "foundation/little_endian.h"
#include "writers/unit_stats_writer.h"

#include "fake_rules_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// The largest float stands for a decided blow: DecideHit stores it in skill, positive for a hit
// and negative for a miss. It is finite, so an image carrying it still loads.
constexpr float kMax = std::numeric_limits<float>::max();

TEST(HitRecordTest, ResetIsADeadlyElementalWholeBodyHit) {
    HitRecord h;
    // These fields are spoiled first, so the checks below show that Reset really writes them and
    // does not rely on a fresh record.
    h.location = 2;
    h.shares[3] = 0.0f;
    h.reserved[1] = 9;
    h.Reset();
    EXPECT_EQ(h.location, 6);
    // One hundredth of the largest float. Location 6 stands for the whole body.
    EXPECT_FLOAT_EQ(h.amount, 3.4028236e36f);
    EXPECT_EQ(h.reserved[1], 0);
    EXPECT_TRUE(h.HasElementalDamage());
    // Kinds 3, 4 and 5 are the elemental ones. Each is tried alone with a share of 0.5, so one
    // that is missed cannot hide behind another.
    for (int k : {3, 4, 5}) {
        HitRecord one;
        for (float& s : one.shares)
            s = 0.0f;
        EXPECT_FALSE(one.HasElementalDamage());
        one.shares[k] = 0.5f;
        EXPECT_TRUE(one.HasElementalDamage()) << k;
    }
}

// A blow lands when the roll, less the cost of a called shot, is at least the defence. For a
// called head 44 - 25 = 19 misses against 20, and 45 - 25 = 20 lands. A hit without an attacker or
// with elemental damage skips the comparison, as does backstab power against a target without
// stance.
TEST(DecideHitTest, Table) {
    struct Case {
        const char* what;
        bool elemental;
        bool attacker;
        float roll;
        int location;
        bool called;
        float backstab;
        bool stance;
        int defence;
        bool lands;
    };
    const Case cases[] = {
        {"roll above defence", false, true, 30, 1, false, 0, false, 20, true},
        {"roll equal to defence", false, true, 20, 1, false, 0, false, 20, true},
        {"roll below defence", false, true, 19, 1, false, 0, false, 20, false},
        {"no attacker always lands", false, false, 0, 1, false, 0, false, 1000, true},
        {"elemental always lands", true, true, 0, 1, false, 0, false, 1000, true},
        {"called head costs 25", false, true, 44, 0, true, 0, false, 20, false},
        {"called head at 45", false, true, 45, 0, true, 0, false, 20, true},
        {"called arm costs 10", false, true, 29, 2, true, 0, false, 20, false},
        {"called whole body costs 10", false, true, 30, 6, true, 0, false, 20, true},
        {"called body costs nothing", false, true, 20, 1, true, 0, false, 20, true},
        {"called head without attacker", false, false, 0, 0, true, 0, false, 1000, true},
        {"backstab ignores defence", false, true, 0, 1, false, 3, false, 50, true},
        {"stance cancels the backstab", false, true, 0, 1, false, 3, true, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HitRecord h;
        // A new record is elemental and would always land, so the rows that test the roll must
        // clear these three shares.
        if (!c.elemental)
            h.shares[3] = h.shares[4] = h.shares[5] = 0.0f;
        h.location = c.location;
        h.calledShot = c.called ? 1 : 0;
        h.backstabPower = c.backstab;
        HitDefence def{c.stance, c.defence};
        EXPECT_EQ(DecideHit(h, c.attacker, c.roll, def), c.lands);
        // The verdict is also left in the record, so later steps can read it without rolling
        // again. Exact equality is right here because the value is stored and not computed.
        EXPECT_EQ(h.skill, c.lands ? kMax : -kMax);
    }
}

TEST(CombatParamsTest, DifficultyScalesOnlyUnnamed) {
    RulesConfig rules;
    rules.attack[1] = 1.5f;
    rules.defence[1] = 0.5f;
    rules.defence[2] = 3.0f;
    CombatParams p;
    p.attack = 11;
    p.defence = -7;
    EXPECT_EQ(p.ApplyDifficulty(1, rules, 1), 1);
    EXPECT_EQ(p.attack, 11);
    EXPECT_EQ(p.ApplyDifficulty(0, rules, 1), -3); // toward zero
    EXPECT_EQ(p.attack, 16);
    p.defence = 4;
    EXPECT_EQ(p.ApplyDifficulty(0, rules, 7), 12); // clamped to level 2
}

TEST(ObjectParamsTest, TakeHitResetAndPack) {
    ObjectParams p;
    p.reserved[0] = 5;
    // Starts above the maximum of 40 on purpose: taking a hit subtracts from the current value and
    // does not first bring it down to the maximum.
    p.hitPoints = 50.0f;
    p.maxHitPoints = 40.0f;
    p.absorption[0] = 3.0f;
    HitRecord h;
    for (float& s : h.shares)
        s = 0.0f;
    h.shares[0] = 1.0f;
    h.shares[2] = 0.5f;
    h.amount = 10.0f;
    EXPECT_TRUE(TakeObjectHit(p, h));
    // Absorption is taken off kind by kind: 10 x 1 - 3 = 7 for kind 0, and 10 x 0.5 = 5 for kind
    // 2, which has no absorption.
    EXPECT_FLOAT_EQ(p.hitPoints, 50.0f - 7.0f - 5.0f);
    // This would go far below zero, but hit points stop at -200. That floor also fits the packed
    // 16-bit field checked below.
    h.amount = 1000.0f;
    TakeObjectHit(p, h);
    EXPECT_FLOAT_EQ(p.hitPoints, -200.0f);

    p.mana = 2.5f;        // ties to even
    // 70000 does not fit 16 bits. Packing keeps the low half, 70000 - 65536 = 4464, and does not
    // stop at the largest value.
    p.maxMana = 70000.0f; // keeps the low 16 bits
    PackedObjectParams packed;
    packed.unused = 3;
    PackObjectParams(p, packed);
    EXPECT_EQ(packed.unused, 3);
    EXPECT_EQ(packed.hitPoints, -200);
    EXPECT_EQ(packed.maxHitPoints, 40);
    EXPECT_EQ(packed.mana, 2);
    EXPECT_EQ(packed.maxMana, static_cast<std::int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(packed.absorption[0], 3);
    packed.Reset();
    EXPECT_EQ(packed.unused, 0);

    // Reset clears the values but keeps the reserved bytes, unlike HitRecord's Reset, which zeroes
    // its own.
    p.Reset();
    EXPECT_EQ(p.reserved[0], 5);
    EXPECT_FLOAT_EQ(p.hitPoints, 0.0f);
    EXPECT_FLOAT_EQ(p.absorption[0], 0.0f);
}

// A requested location that is not whole passes the hit to another one. Mask 0x0C leaves locations
// 2 and 3, so a request for 0 moves past 1 to 2. Where several remain, random picks among them:
// 0x09 leaves 0 and 3, and 1 gives 3 while 2 gives 0. With nothing whole the body, 1, is returned.
// Requests outside the range, 9 and -1, still get a whole location.
TEST(ChooseHitLocationTest, Table) {
    struct Case {
        int requested;
        int whole; // bit i: location i is whole
        std::uint32_t random;
        int expected;
    };
    const Case cases[] = {
        {0, 0x3F, 0, 0}, {0, 0x3E, 0, 1}, {0, 0x0C, 0, 2},  {1, 0x30, 0, 4}, {2, 0x02, 0, 1},
        {3, 0x04, 0, 2}, {4, 0x20, 0, 5}, {5, 0x02, 0, 1},  {4, 0x09, 1, 3}, {4, 0x09, 2, 0},
        {2, 0x00, 7, 1}, {9, 0x30, 1, 5}, {-1, 0x30, 0, 4},
    };
    for (const Case& c : cases) {
        CUnitStats s;
        s.Reset();
        for (int i = 0; i < 6; ++i)
            s.locations[i].state = (c.whole >> i) & 1 ? kWhole : kDown;
        EXPECT_EQ(ChooseHitLocation(s, c.requested, c.random), c.expected)
            << c.requested << " " << c.whole << " " << c.random;
    }
}

} // namespace

namespace {

// The whole amount is of damage kind 1, so damage before absorption equals amount. The tests then
// set absorption and crippling bits for kind 1 only.
HitRecord Slash(int location, float amount) {
    HitRecord h;
    for (float& s : h.shares)
        s = 0.0f;
    h.shares[1] = 1.0f;
    h.location = location;
    h.amount = amount;
    return h;
}

TEST(ApplyHitTest, WeaponWearIsReportedToTheAttacker) {
    RulesConfig rules;
    CUnitStats s = MakeBody();
    FakeRulesUnit target, attacker;
    ObjectParams params;
    params.maxHitPoints = 10.0f;
    params.absorption[1] = 4.0f;
    // The params absorb 4 of the 6, and with divisor 1 the sword wears by 4, from 3 to -1. The 2
    // left over take the body from 10 to 8.
    FakeItem sword(3.0f, 100.0f, 1); // below critical already: wearing to 0 breaks it
    HitContext ctx{target, params, &sword, &attacker, rules, 0};
    EXPECT_TRUE(ApplyHit(s, ctx, Slash(kBody, 6.0f)));
    EXPECT_FLOAT_EQ(sword.condition, -1.0f);
    EXPECT_EQ(attacker.journal, (std::vector<std::string>{"event 36"}));
    EXPECT_EQ(target.journal, (std::vector<std::string>{"drop"}));
    EXPECT_FLOAT_EQ(s.locations[kBody].hitPoints, 8.0f);

    FakeItem fresh(100.0f, 100.0f, 2);
    FakeRulesUnit target2, attacker2;
    CUnitStats s2 = MakeBody();
    HitContext ctx2{target2, params, &fresh, &attacker2, rules, 0};
    // The context refers to params and does not copy them, so this change counts although ctx2 is
    // already built. With everything absorbed ApplyHit returns false and the target hears nothing,
    // yet the weapon still wears.
    params.absorption[1] = 200.0f; // absorbs 140 of the 140: wear 70 with divisor 2
    EXPECT_FALSE(ApplyHit(s2, ctx2, Slash(kBody, 140.0f)));
    EXPECT_FLOAT_EQ(fresh.condition, 30.0f);
    EXPECT_EQ(attacker2.journal, (std::vector<std::string>{"event 38"}));
    EXPECT_TRUE(target2.journal.empty());
}

// Valid locations are 0 to 5, plus 6 for the whole body. Anything else must be refused before it
// is used as an index, so the image and the journal are checked as well as the result.
TEST(ApplyHitTest, LocationsOutsideTheRangeDoNothing) {
    RulesConfig rules;
    for (int location : {-1, -7, 7, 100}) {
        CUnitStats s = MakeBody();
        FakeRulesUnit unit;
        ObjectParams params;
        params.maxHitPoints = 10.0f;
        HitContext ctx{unit, params, nullptr, nullptr, rules, 0};
        const auto before = s.ToImage();
        EXPECT_FALSE(ApplyHit(s, ctx, Slash(location, 50.0f))) << location;
        EXPECT_EQ(s.ToImage(), before);
        EXPECT_TRUE(unit.journal.empty());
    }
}

TEST(ApplyHitTest, CripplingAndArmourWear) {
    RulesConfig rules;
    CUnitStats s = MakeBody();
    // The mask has one bit for each damage kind, and bit 1 matches the kind that Slash deals. This
    // lets a leg worn down to 0 become crippled.
    s.locations[kLLeg].cripplingMask = 1u << 1;
    s.locations[kLLeg].layers[2].presence = 3;
    s.locations[kLLeg].layers[2].absorption[1] = 2.0f;
    FakeRulesUnit unit;
    FakeItem greaves(50.0f, 50.0f, 0);
    unit.armour[2] = &greaves;
    ObjectParams params;
    params.maxHitPoints = 10.0f;
    HitContext ctx{unit, params, nullptr, nullptr, rules, 0};
    // The layer takes 2 of the 12 and 10 pass, which brings the leg from 10 to 0. It is then
    // crippled and its hit points are set to -50 rather than staying at 0.
    EXPECT_TRUE(ApplyHit(s, ctx, Slash(kLLeg, 12.0f)));
    EXPECT_EQ(s.locations[kLLeg].state, kCrippled);
    EXPECT_FLOAT_EQ(s.locations[kLLeg].hitPoints, -50.0f);
    EXPECT_FLOAT_EQ(greaves.condition, 40.0f); // wears by what passed it
    EXPECT_EQ(unit.journal, (std::vector<std::string>{"event 31", "drop"}));
    // The leg counts with a weight of 0.125 in the total, so losing 10 there costs 1.25 and leaves
    // 8.75. The total follows the damage that passed, not the -50 stored in the leg.
    EXPECT_FLOAT_EQ(params.hitPoints, 10.0f - 10.0f * 0.125f);
    EXPECT_EQ(s.hitFlags & 1u, 1u); // backstab power 0 is not 1

    // A whole-body hit spreads by weight over whole and down locations only.
    CUnitStats w = MakeBody();
    FakeRulesUnit other;
    other.named = false;
    HitContext ctx2{other, params, nullptr, nullptr, rules, 0};
    // With no armour and no absorption, each of the six locations loses the full 5; the amount is
    // not divided among them.
    HitRecord h = Slash(6, 5.0f);
    h.backstabPower = 1.0f;
    EXPECT_TRUE(ApplyHit(w, ctx2, h));
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(w.locations[i].hitPoints, 10.0f - 5.0f) << i;
    EXPECT_EQ(w.hitFlags & 1u, 0u);
}

} // namespace

namespace {

TEST(RuleImagesTest, ObjectParamsFieldsAndRefusals) {
    unitstatswriter::ObjectParamsFields f;
    f.tickCounter = -7;
    f.hitPoints = 12.5f;
    f.maxHitPoints = 40.0f;
    f.hitPointRate = 0.01f;
    f.mana = 3.0f;
    f.maxMana = 9.0f;
    f.manaRate = 0.02f;
    // The two rows of values have different offsets, 0 and 10, so reading one array in place of
    // the other shows up.
    for (int k = 0; k < kDamageKinds; ++k) {
        f.absorptionBase[k] = float(k);
        f.absorption[k] = 10.0f + float(k);
    }
    auto image = unitstatswriter::ObjectParamsImage(f);
    image[0] = 0xAB; // the reserved word travels with the block
    ASSERT_EQ(image.size(), ObjectParams::kImageSize);
    ObjectParams p;
    ASSERT_TRUE(p.LoadImage(image.data()));
    EXPECT_EQ(p.reserved[0], 0xAB);
    EXPECT_EQ(p.tickCounter, -7);
    EXPECT_FLOAT_EQ(p.hitPoints, 12.5f);
    EXPECT_FLOAT_EQ(p.maxHitPoints, 40.0f);
    EXPECT_FLOAT_EQ(p.hitPointRate, 0.01f);
    EXPECT_FLOAT_EQ(p.mana, 3.0f);
    EXPECT_FLOAT_EQ(p.maxMana, 9.0f);
    EXPECT_FLOAT_EQ(p.manaRate, 0.02f);
    for (int k = 0; k < kDamageKinds; ++k) {
        EXPECT_FLOAT_EQ(p.absorptionBase[k], float(k));
        EXPECT_FLOAT_EQ(p.absorption[k], 10.0f + float(k));
    }
    const auto back = p.ToImage();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin()));

    // Any value the rules compute with that is not finite refuses the image.
    for (std::size_t offset = 8; offset < ObjectParams::kImageSize; offset += 4) {
        auto bad = image;
        PutF32LE(bad.data() + offset, std::numeric_limits<float>::quiet_NaN());
        // A copy of the loaded block, so that a refused image can be shown to leave even the
        // fields before the bad one unchanged.
        ObjectParams q = p;
        EXPECT_FALSE(q.LoadImage(bad.data())) << offset;
        EXPECT_EQ(q.ToImage(), back) << offset;
    }
}

TEST(RuleImagesTest, HitRecordFieldsAndRefusals) {
    unitstatswriter::HitFields f;
    for (int k = 0; k < kDamageKinds; ++k)
        f.shares[k] = 0.25f * float(k);
    f.weaponWord = 0x01020304;
    f.skill = -kMax;
    f.amount = 17.0f;
    f.armourFactor = 0.5f;
    f.location = 3;
    f.directionOverride = 1;
    f.backstabPower = 2.5f;
    f.calledShot = 1;
    const auto image = unitstatswriter::HitRecordImage(f);
    ASSERT_EQ(image.size(), HitRecord::kImageSize);
    HitRecord h;
    ASSERT_TRUE(h.LoadImage(image.data()));
    for (int k = 0; k < kDamageKinds; ++k)
        EXPECT_FLOAT_EQ(h.shares[k], 0.25f * float(k));
    EXPECT_EQ(h.weaponWord, 0x01020304);
    EXPECT_EQ(h.skill, -kMax);
    EXPECT_FLOAT_EQ(h.amount, 17.0f);
    EXPECT_FLOAT_EQ(h.armourFactor, 0.5f);
    EXPECT_EQ(h.location, 3);
    EXPECT_EQ(h.directionOverride, 1);
    EXPECT_FLOAT_EQ(h.backstabPower, 2.5f);
    EXPECT_EQ(h.calledShot, 1);
    const auto back = h.ToImage();
    EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin()));

    // A reset record as a saved blow.
    HitRecord reset;
    HitRecord loaded;
    // Set away from 6, so the check below proves that the location comes from the image.
    loaded.location = 2;
    const auto resetImage = reset.ToImage();
    ASSERT_TRUE(loaded.LoadImage(resetImage.data()));
    EXPECT_EQ(loaded.location, 6);
    EXPECT_EQ(loaded.amount, 3.4028236e36f);

    // The offsets of the float fields: 0 to 24 are the seven shares, followed by skill, amount,
    // armourFactor and, at 52, backstabPower. The gaps at 28, 44 and 48 are integers, for which
    // this bit pattern is an ordinary value.
    const std::size_t floats[] = {0, 4, 8, 12, 16, 20, 24, 32, 36, 40, 52};
    for (std::size_t offset : floats) {
        auto bad = image;
        // Infinity is used here where the object params test uses NaN, so between them both sorts
        // of non-finite value are shown to be refused.
        PutF32LE(bad.data() + offset, std::numeric_limits<float>::infinity());
        HitRecord q = h;
        EXPECT_FALSE(q.LoadImage(bad.data())) << offset;
        EXPECT_EQ(q.ToImage(), back) << offset;
    }
}

} // namespace
