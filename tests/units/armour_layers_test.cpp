// Armour items on the parameter block's layers, the body-armour summary, and
// a hit through the layers they build.
#include "units/combat_rules.h"
#include "units/unit_stats.h"

#include "fake_rules_unit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An armour item of `kind` whose primary values are 10 + k and secondary
// values 20 + k by damage kind k.
FakeItem MakeArmour(int kind, float condition = 100.0f) {
    FakeItem item(condition, 100.0f, 0, kind);
    for (int k = 0; k < kDamageKinds; ++k) {
        item.primary[k] = 10.0f + float(k);
        item.secondary[k] = 20.0f + float(k);
    }
    // The two masks share no bit, so a layer's mask tells whether it got the item's primary or its
    // secondary values.
    item.primaryMask = 0x11;
    item.secondaryMask = 0x22;
    return item;
}

// Each item kind fills one layer: kinds 0 to 2 go to layer 2 and kinds 3 to 6 to layer 1. A
// primary of -1 means the item has no primary location, so its secondary values alone are used.
// Kind 1, for example, gives the body 10 + k with mask 0x11 and both hands 20 + k with mask 0x22.
TEST(ArmourLayers, CoverageByKind) {
    struct Case {
        int kind;
        int layer;
        int primary;
        std::vector<int> secondary;
    };
    const Case cases[] = {
        {0, 2, kHead, {}},
        {1, 2, kBody, {kLHand, kRHand}},
        {2, 2, -1, {kLLeg, kRLeg}},
        {3, 1, kBody, {kLHand, kRHand}},
        {4, 1, -1, {kLLeg, kRLeg}},
        {5, 1, -1, {kLLeg, kRLeg}},
        {6, 1, -1, {kLHand, kRHand}},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        const FakeItem item = MakeArmour(c.kind);
        s.AddArmourItem(item);
        // Goes through every location and layer, not just the covered ones, so an item that spills
        // onto another place fails too.
        for (int loc = 0; loc < kHitLocations; ++loc) {
            const bool isPrimary = loc == c.primary;
            bool isSecondary = false;
            for (int l : c.secondary)
                isSecondary = isSecondary || l == loc;
            for (int n = 0; n < kArmourLayers; ++n) {
                const ArmourLayer& layer = s.locations[loc].layers[n];
                const bool filled = n == c.layer && (isPrimary || isSecondary);
                EXPECT_EQ(layer.presence, filled ? 3 : 0) << c.kind << " " << loc << " " << n;
                EXPECT_EQ(layer.mask, filled ? (isPrimary ? 0x11u : 0x22u) : 0u)
                    << c.kind << " " << loc << " " << n;
                for (int k = 0; k < kDamageKinds; ++k)
                    EXPECT_FLOAT_EQ(layer.absorption[k],
                                    filled ? (isPrimary ? 10.0f : 20.0f) + float(k) : 0.0f)
                        << c.kind << " " << loc << " " << n << " " << k;
            }
        }
    }
}

TEST(ArmourLayers, AddingSkipsAbsentLocationsAndAccumulates) {
    CUnitStats s = MakeBody();
    // The states are set before the items are added, because AddArmourItem looks at them while it
    // adds and skips an absent location.
    s.locations[kLHand].state = kAbsent;
    s.locations[kRHand].state = kCrippled; // crippled still wears its armour
    FakeItem body = MakeArmour(1);
    // Differs from the second item's 0x22, so the right hand must end with both joined: 0x40 |
    // 0x22 is 0x62. The absorptions add up instead: 20 + 20 for kind 0 on the hand, and 16 + 16
    // for kind 6 on the body.
    body.secondaryMask = 0x40;
    s.AddArmourItem(body);
    s.AddArmourItem(MakeArmour(1));
    EXPECT_EQ(s.locations[kLHand].layers[2].presence, 0);
    EXPECT_FLOAT_EQ(s.locations[kLHand].layers[2].absorption[0], 0.0f);
    EXPECT_EQ(s.locations[kRHand].layers[2].presence, 3);
    EXPECT_FLOAT_EQ(s.locations[kRHand].layers[2].absorption[0], 40.0f);
    EXPECT_EQ(s.locations[kRHand].layers[2].mask, 0x62u);
    EXPECT_FLOAT_EQ(s.locations[kBody].layers[2].absorption[6], 32.0f);

    // Kinds outside 0..6 cover nothing.
    const auto before = s.ToImage();
    s.AddArmourItem(MakeArmour(7));
    s.AddArmourItem(MakeArmour(-1));
    // Comparing whole images covers every stored field, including those the other checks do not
    // name.
    EXPECT_EQ(s.ToImage(), before);
}

TEST(ArmourLayers, ClearKeepsPresenceRebuildStartsAfresh) {
    CUnitStats s = MakeBody();
    // Layer 0 is not built from items, so it must come through both the clearing and the
    // rebuilding. The spare values and words on layer 2 are set to tell the two apart: clearing
    // zeroes spare but keeps spareWords, while rebuilding zeroes both.
    s.locations[kBody].layers[0].presence = 3;
    s.locations[kBody].layers[0].absorption[2] = 5.0f;
    s.locations[kBody].layers[2].spare[3] = 7.0f;
    s.locations[kBody].layers[2].spareWords[1] = 9;
    s.AddArmourItem(MakeArmour(1));
    s.AddArmourItem(MakeArmour(3));

    // Works on a copy, because s serves as the reference for presence here and must still hold its
    // old armour when it is rebuilt below.
    CUnitStats cleared = s;
    cleared.ClearArmourLayers();
    for (int loc = 0; loc < kHitLocations; ++loc)
        for (int n = 1; n <= 2; ++n) {
            const ArmourLayer& layer = cleared.locations[loc].layers[n];
            // Presence survives clearing although mask and absorption go to 0, so a presence of 3
            // alone does not mean that a layer absorbs anything.
            EXPECT_EQ(layer.presence, s.locations[loc].layers[n].presence) << loc << " " << n;
            EXPECT_EQ(layer.mask, 0u);
            for (int k = 0; k < kDamageKinds; ++k) {
                EXPECT_FLOAT_EQ(layer.absorption[k], 0.0f);
                EXPECT_FLOAT_EQ(layer.spare[k], 0.0f);
            }
        }
    EXPECT_EQ(cleared.locations[kBody].layers[2].spareWords[1], 9);
    EXPECT_FLOAT_EQ(cleared.locations[kBody].layers[0].absorption[2], 5.0f);

    // Rebuilt from the slots: the body armour is there, the worn-out helmet
    // (condition rounds to 0) and the empty slots add nothing.
    FakeRulesUnit unit;
    // The conditions lie on either side of one half: 0.4 rounds to 0 and the item is left out, 0.6
    // rounds to 1 and it counts.
    FakeItem helmet = MakeArmour(0, 0.4f);
    FakeItem greaves = MakeArmour(2, 0.6f);
    unit.armour[0] = &helmet;
    unit.armour[2] = &greaves;
    // s still carries the items of kinds 1 and 3 from above, and the unit does not wear them. Only
    // the greaves may remain, with 20 for kind 0 on each leg; old values left in place would show
    // up on the body and hands.
    s.RebuildArmour(unit);
    for (int loc = 0; loc < kHitLocations; ++loc) {
        const bool legs = loc == kLLeg || loc == kRLeg;
        EXPECT_EQ(s.locations[loc].layers[2].presence, legs ? 3 : 0) << loc;
        EXPECT_EQ(s.locations[loc].layers[1].presence, 0) << loc;
        EXPECT_FLOAT_EQ(s.locations[loc].layers[2].absorption[0], legs ? 20.0f : 0.0f) << loc;
        EXPECT_FLOAT_EQ(s.locations[loc].layers[1].absorption[0], 0.0f) << loc;
    }
    EXPECT_EQ(s.locations[kBody].layers[2].spareWords[1], 0);
    EXPECT_FLOAT_EQ(s.locations[kBody].layers[2].spare[3], 0.0f);
    EXPECT_EQ(s.locations[kBody].layers[0].presence, 3);
    EXPECT_FLOAT_EQ(s.locations[kBody].layers[0].absorption[2], 5.0f);
}

// The summary is the params absorption plus the layers that count, rounded once at the end. With
// all three layers, kind 0 is 1.5 + 111 = 112.5, which goes to 112, and kind 2 is 113.5, which
// goes to 114. With layer 0 alone, 101.5 and 102.5 both give 102.
TEST(ArmourLayers, BodyArmourSummary) {
    struct Case {
        const char* what;
        bool named;
        int layerPresence[3];
        std::uint16_t expected0; // kind 0
        std::uint16_t expected2; // kind 2
    };
    // Params absorption 1.5 (kind 0) and 2.5 (kind 2); Body layers 0, 1, 2
    // hold 100, 10, 1 of every kind; halves round to the even neighbour.
    const Case cases[] = {
        {"named: every present layer", true, {3, 3, 3}, 112, 114}, // ties to even
        {"named: presence 2 counts, 1 does not", true, {2, 1, 0}, 102, 102},
        {"others: layer 0 alone", false, {3, 3, 3}, 102, 102},
        {"others without layer 0: the params", false, {0, 3, 3}, 2, 2},
    };
    for (const Case& c : cases) {
        CUnitStats s = MakeBody();
        const float values[3] = {100.0f, 10.0f, 1.0f};
        for (int n = 0; n < 3; ++n) {
            s.locations[kBody].layers[n].presence = c.layerPresence[n];
            for (float& a : s.locations[kBody].layers[n].absorption)
                a = values[n];
        }
        ObjectParams params;
        params.absorption[0] = 1.5f;
        params.absorption[2] = 2.5f;
        FakeRulesUnit unit;
        unit.named = c.named;
        ArmourSummary summary;
        // A recognisable value that GetBodyArmour must leave alone, since it fills only the
        // values.
        summary.word = 0xBEEF;
        s.GetBodyArmour(unit, params, summary);
        EXPECT_EQ(summary.word, 0xBEEF) << c.what;
        EXPECT_EQ(summary.values[0], c.expected0) << c.what;
        EXPECT_EQ(summary.values[2], c.expected2) << c.what;
    }
}

TEST(ArmourLayers, HelmetTakesWhatPassesTheParamsAndWears) {
    RulesConfig rules;
    // The difficulty factor for damage kind 0. It multiplies the params absorption only when the
    // target is not a player's unit.
    rules.absorption[0] = 1.5f;
    CUnitStats s = MakeBody();
    FakeRulesUnit unit;
    FakeItem helmet(50.0f, 50.0f, 0, 0);
    helmet.primary[0] = 4.0f;
    unit.armour[0] = &helmet;
    s.RebuildArmour(unit);
    // Without the helmet's layer the numbers below would mean nothing, so the test stops here if
    // the rebuild did not set it.
    ASSERT_EQ(s.locations[kHead].layers[2].presence, 3);

    struct Case {
        const char* what;
        bool player;
        float headAfter, helmetAfter, weaponAfter;
    };
    // An impaling hit of 10 against params absorption 2: without a player
    // the params take 2 x 1.5 = 3, the helmet 4 of the 7 left, 3 reach the
    // head; the weapon wears by everything absorbed (7).
    const Case cases[] = {
        {"no player: difficulty scales the params", false, 7.0f, 47.0f, 93.0f},
        {"a player's unit: no difficulty", true, 6.0f, 46.0f, 94.0f},
    };
    for (const Case& c : cases) {
        CUnitStats hit = s;
        unit.player = c.player;
        // The unit holds a pointer to this one helmet, so wear from the previous row would carry
        // over unless it is set back.
        helmet.condition = 50.0f;
        FakeItem weapon(100.0f, 100.0f, 0, 0);
        FakeRulesUnit attacker;
        ObjectParams params;
        params.maxHitPoints = 10.0f;
        params.absorption[0] = 2.0f;
        HitRecord h;
        // A new record already has elemental shares, which would add damage of other kinds to the
        // hit.
        for (float& share : h.shares)
            share = 0.0f;
        h.shares[0] = 1.0f;
        h.location = kHead;
        h.amount = 10.0f;
        HitContext ctx{unit, params, &weapon, &attacker, rules, 0};
        EXPECT_TRUE(ApplyHit(hit, ctx, h)) << c.what;
        EXPECT_FLOAT_EQ(hit.locations[kHead].hitPoints, c.headAfter) << c.what;
        EXPECT_FLOAT_EQ(helmet.condition, c.helmetAfter) << c.what;
        EXPECT_FLOAT_EQ(weapon.condition, c.weaponAfter) << c.what;
    }
}

} // namespace
