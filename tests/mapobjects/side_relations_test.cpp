/*
 * Checks the table that says how each of 32 sides regards the others: 0 is friendly, 1 neutral and
 * 2 hostile. A row belongs to one side and consists of a friend mask and a hostile mask, with one
 * bit per other side; neither bit set means neutral. The tests set relations and read them back
 * through the masks, then follow their effect on units, both when SetRelation updates enemy masks
 * and when OnAttack makes new enemies. The last ones save and load the rows as a fixed block of
 * 256 bytes.
 */
#include "mapobjects/side_relations.h"

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "mapobjects/test_unit.h"

using mapobjecttest::TestUnit;
using mapobjecttest::TestUnitManager;

namespace {

// Only the diagonal friend bits are set at the start, so side 3 begins with the friend mask 1 << 3
// = 0x8.
TEST(SideRelations, FreshTableIsFriendlyToSelfAndNeutralToOthers) {
    CSideRelations relations;
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 32; ++j)
            EXPECT_EQ(relations.GetRelation(i, j), i == j ? 0 : 1) << i << "," << j;
        EXPECT_EQ(relations.GetHostileMask(i), 0u);
        EXPECT_EQ(relations.GetFriendMask(i), 1u << i);
    }
}

// One call of SetRelation(3, 5, ...) and the state expected after it. Bit 3 stays in friendRow
// throughout, because side 3 remains friendly to itself.
struct RelationStep {
    int relation;
    std::uint32_t friendRow; // row 3 after the step
    std::uint32_t hostileRow;
    int answer;
};

// The steps share one table, so each begins with the bits the previous one left. Going from 2 to 0
// thus shows that setting the friend bit also clears the hostile one, and going to 1 that both are
// cleared.
TEST(SideRelations, SetRelationSequencesKeepOneBit) {
    // Side 3 towards side 5, step after step on one table.
    const RelationStep steps[] = {
        {2, 1u << 3, 1u << 5, 2},
        {0, (1u << 3) | (1u << 5), 0, 0},
        {2, 1u << 3, 1u << 5, 2},
        {1, 1u << 3, 0, 1},
        {0, (1u << 3) | (1u << 5), 0, 0},
        {7, (1u << 3) | (1u << 5), 0, 0},  // unknown value: no change
        {-1, (1u << 3) | (1u << 5), 0, 0}, // likewise
        {1, 1u << 3, 0, 1},
    };
    CSideRelations relations;
    for (const RelationStep& step : steps) {
        relations.SetRelation(3, 5, step.relation, false);
        EXPECT_EQ(relations.GetFriendMask(3), step.friendRow) << step.relation;
        EXPECT_EQ(relations.GetHostileMask(3), step.hostileRow) << step.relation;
        EXPECT_EQ(relations.GetRelation(3, 5), step.answer) << step.relation;
        // One-way: side 5's row is never touched.
        EXPECT_EQ(relations.GetRelation(5, 3), 1);
    }
}

TEST(SideRelations, OtherSideUsesLowFiveBits) {
    CSideRelations relations;
    // The other side wraps, 39 & 31 = 7, whereas a row side outside the table is refused in the
    // next test.
    relations.SetRelation(2, 32 + 7, 2, false);
    EXPECT_EQ(relations.GetRelation(2, 7), 2);
    EXPECT_EQ(relations.GetRelation(2, -25), 2); // -25 & 31 == 7
    EXPECT_EQ(relations.GetHostileMask(2), 1u << 7);
}

TEST(SideRelations, RowSideOutsideTableIsIgnored) {
    const int rows[] = {-1, 32, 33, 1000, -100000};
    for (int row : rows) {
        CSideRelations relations;
        TestUnitManager units;
        relations.SetUnitSource(&units);
        // This unit sits on the side the row would reach if it were wrapped, such as 31 for -1 or
        // 8 for 1000, so a wrapped update would show up in its masks.
        TestUnit* unit = units.AddUnit(row & 31);
        relations.SetRelation(row, 4, 2, true);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(relations.GetHostileMask(i), 0u) << row;
            EXPECT_EQ(relations.GetFriendMask(i), 1u << i) << row;
        }
        // An outside row reads as neutral even towards itself, yet its hostile mask has all bits
        // set. Callers cannot derive one answer from the other here.
        EXPECT_EQ(relations.GetRelation(row, 4), 1) << row;
        EXPECT_EQ(relations.GetRelation(row, row), 1) << row;
        EXPECT_EQ(relations.GetHostileMask(row), 0xFFFFFFFFu) << row;
        EXPECT_TRUE(unit->setMasks.empty()) << row;
        unit->Release();
    }
}

// Just bit 9 may change in the units of side 6; other bits survive. For example 0x204 becomes 0x4
// under relation 1, and 0x1 becomes 0x201 under relation 2.
TEST(SideRelations, UpdateUnitsSetsOrClearsTheBitOfUnitsOfTheRowSide) {
    struct Case {
        int relation;
        std::uint32_t before;
        std::uint32_t after;
    };
    const Case cases[] = {
        {2, 0x1u, 0x1u | (1u << 9)}, {1, (1u << 9) | 0x4u, 0x4u}, {0, (1u << 9), 0u},
        {0, 0x10u, 0x10u},           {7, (1u << 9) | 0x2u, 0x2u}, // not hostile: cleared, rows unchanged
    };
    for (const Case& c : cases) {
        CSideRelations relations;
        TestUnitManager units;
        relations.SetUnitSource(&units);
        TestUnit* ofSide = units.AddUnit(6, c.before);
        TestUnit* otherSide = units.AddUnit(9, c.before);
        // An object that is not a unit shares the manager, so the update has to pass over it.
        auto* stone = units.RegisterInstant(55, -1);
        ASSERT_NE(stone, nullptr);
        relations.SetRelation(6, 9, c.relation, true);
        EXPECT_EQ(ofSide->enemies, c.after) << c.relation;
        // The mask is written once even when its value stays the same, as in the 0x10 case.
        ASSERT_EQ(ofSide->setMasks.size(), 1u);
        EXPECT_EQ(otherSide->enemies, c.before) << c.relation;
        EXPECT_TRUE(otherSide->setMasks.empty());
        ofSide->Release();
        otherSide->Release();
    }
}

TEST(SideRelations, WithoutUpdateUnitsMasksStay) {
    CSideRelations relations;
    TestUnitManager units;
    relations.SetUnitSource(&units);
    TestUnit* unit = units.AddUnit(1, 0);
    relations.SetRelation(1, 2, 2, false);
    EXPECT_EQ(unit->enemies, 0u);
    EXPECT_TRUE(unit->setMasks.empty());
    unit->Release();
}

// The victim's whole team turns on the attacker's side, including a member from side 11, so team
// membership counts here and not side. The new enmity lives in the units' masks alone.
TEST(SideRelations, AttackBetweenNeutralSidesMakesVictimAndTeamEnemies) {
    CSideRelations relations;
    TestUnitManager units;
    TestUnit* attacker = units.AddUnit(4);
    TestUnit* victim = units.AddUnit(2);
    TestUnit* mate = units.AddUnit(2);
    TestUnit* mateOtherSide = units.AddUnit(11);
    victim->team = {victim, mate, mateOtherSide};
    relations.OnAttack(attacker, victim);
    EXPECT_EQ(victim->enemies, 1u << 4);
    EXPECT_EQ(mate->enemies, 1u << 4);
    EXPECT_EQ(mateOtherSide->enemies, 1u << 4);
    EXPECT_EQ(victim->addedMasks.size(), 1u); // once, not again as a team member
    EXPECT_TRUE(attacker->addedMasks.empty());
    // The rows do not change.
    EXPECT_EQ(relations.GetRelation(2, 4), 1);
    EXPECT_EQ(relations.GetRelation(4, 2), 1);
    for (TestUnit* u : {attacker, victim, mate, mateOtherSide})
        u->Release();
}

TEST(SideRelations, AttackCases) {
    struct Case {
        const char* what;
        int attackerSide;
        int victimSide;
        int relationOfVictim; // victim's side towards attacker's side
        bool expectEnemy;
    };
    // The victim's view of the attacker decides. An outside row such as 40 makes no enemy,
    // although outside rows answer neutral in the test above.
    const Case cases[] = {
        {"friendly victim side", 4, 2, 0, false},
        {"hostile victim side", 4, 2, 2, true},
        {"neutral victim side", 4, 2, 1, true},
        {"same side", 2, 2, -1, false}, // friendly towards itself
        {"victim side outside table", 4, 40, -1, false},
    };
    for (const Case& c : cases) {
        CSideRelations relations;
        TestUnitManager units;
        TestUnit* attacker = units.AddUnit(c.attackerSide);
        TestUnit* victim = units.AddUnit(c.victimSide);
        // A negative value keeps the fresh table, where a side is friendly to itself.
        if (c.relationOfVictim >= 0)
            relations.SetRelation(c.victimSide, c.attackerSide, c.relationOfVictim, false);
        relations.OnAttack(attacker, victim);
        EXPECT_EQ(victim->enemies, c.expectEnemy ? 1u << (c.attackerSide & 31) : 0u) << c.what;
        attacker->Release();
        victim->Release();
    }
}

TEST(SideRelations, AttackWithMissingUnitDoesNothing) {
    CSideRelations relations;
    TestUnitManager units;
    TestUnit* unit = units.AddUnit(3);
    relations.OnAttack(nullptr, unit);
    relations.OnAttack(unit, nullptr);
    relations.OnAttack(nullptr, nullptr);
    EXPECT_TRUE(unit->addedMasks.empty());
    unit->Release();
}

TEST(SideRelations, SaveWritesFriendRowsThenHostileRows) {
    CSideRelations relations;
    relations.SetRelation(0, 1, 0, false);
    relations.SetRelation(31, 0, 2, false);
    CMemoryStream stream;
    relations.Save(stream);
    // 32 friend rows and 32 hostile rows of 4 bytes each make 256.
    ASSERT_EQ(stream.GetSize(), 256);
    stream.Seek(0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(stream.ReadUInt32(), relations.GetFriendMask(i)) << i;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(stream.ReadUInt32(), relations.GetHostileMask(i)) << i;
    // Row 0 holds its own bit and that of side 1, 0x1 | 0x2 = 0x3.
    EXPECT_EQ(relations.GetFriendMask(0), 0x3u);
    EXPECT_EQ(relations.GetHostileMask(31), 0x1u);
}

TEST(SideRelations, RoundTripOfEveryBytePattern) {
    // Rows with arbitrary bits (even both bits of a pair) come back as saved.
    CMemoryStream stream;
    // The multiplier is odd, so the 64 words all differ modulo 2^32 and a swapped or repeated row
    // would be noticed.
    for (int i = 0; i < 64; ++i)
        stream.WriteUInt32(0x9E3779B9u * static_cast<std::uint32_t>(i + 1));
    stream.Seek(0);
    CSideRelations relations;
    ASSERT_TRUE(relations.Load(stream));
    CMemoryStream again;
    relations.Save(again);
    ASSERT_EQ(again.GetSize(), 256);
    stream.Seek(0);
    again.Seek(0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(again.ReadUInt32(), stream.ReadUInt32()) << i;
    // Friend bit wins over hostile bit.
    const std::uint32_t f = relations.GetFriendMask(0), h = relations.GetHostileMask(0);
    for (int j = 0; j < 32; ++j) {
        const int expected = (f >> j) & 1 ? 0 : ((h >> j) & 1 ? 2 : 1);
        EXPECT_EQ(relations.GetRelation(0, j), expected) << j;
    }
}

TEST(SideRelations, ShortLoadChangesNothing) {
    // 128 bytes hold the complete friend rows and no hostile ones, and 255 falls one byte short.
    // Storing rows while still reading would already have filled the friend masks with ones.
    const int sizes[] = {0, 1, 128, 255};
    for (int size : sizes) {
        CMemoryStream stream;
        for (int i = 0; i < size; ++i)
            stream.WriteUInt8(0xFF);
        stream.Seek(0);
        CSideRelations relations;
        relations.SetRelation(5, 6, 2, false);
        EXPECT_FALSE(relations.Load(stream)) << size;
        EXPECT_EQ(relations.GetHostileMask(5), 1u << 6) << size;
        EXPECT_EQ(relations.GetFriendMask(5), 1u << 5) << size;
        EXPECT_EQ(relations.GetFriendMask(7), 1u << 7) << size;
    }
}

} // namespace
