/*
 * Applies a unit record to a test unit and checks which of its hit points, armour and equipment
 * change. SetUp gives the unit values that are easy to recognise, and each test then writes raw
 * numbers into the record's stats block at byte offsets. The central question is whether that
 * block counts: if it does, the record replaces the unit's equipment, and if not, it only adds
 * quick and backpack items. The item factory and the log sink record what was asked for and what
 * failed.
 */
#include "mapobjects/unit_record.h"

#include <cstring>

#include <gtest/gtest.h>

#include "foundation/little_endian.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/test_unit.h"

using mapobjecttest::TestUnit;

namespace {

// Items are numbered handles; names starting "bad" make none.
class Items : public IMapItemFactory {
public:
    CBaseObject* CreateItem(const std::string& name) override { return Make(name); }
    CBaseObject* CreateSpellItem(const std::string& name) override { return Make(name); }
    CBaseObject* Make(const std::string& name) {
        // Noted before the name is judged, so names that make no item are in the list too and the
        // full order of requests can be compared.
        made.push_back(name);
        if (name.rfind("bad", 0) == 0)
            return nullptr;
        // The handles are 0x100, 0x200 and so on. They are no real objects and may be compared but
        // never dereferenced; none can equal the 0x7 of the prototype's weapon.
        return reinterpret_cast<CBaseObject*>(static_cast<std::uintptr_t>(0x100 * made.size()));
    }
    std::vector<std::string> made;
};

// Static because the log sink lambda captures nothing. It outlives a single test, so SetUp clears
// it.
std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

class UnitRecord : public ::testing::Test {
protected:
    void SetUp() override {
        halves.Init();
        unit = static_cast<TestUnit*>(units.RegisterInstant(50, -1));
        unit->AddRef();
        unit->AttachHalf(halves.RegisterInstant(71, -1));
        // 50 hit points and armour 9 mark what the unit had before, so a test can tell kept values
        // from replaced ones.
        CMapObjectParameters block;
        block.SetHitPoints(50);
        for (int k = 0; k < kDamageKinds; ++k)
            block.SetArmour(k, 9);
        unit->GetServerHalf()->SetParameters(block);
        // The prototype's equipment.
        unit->weapons.push_back(reinterpret_cast<CBaseObject*>(std::uintptr_t{0x7}));
        record.quickItems = {"potion", "scroll"};
        record.backpack = {"gold", "badname"};
        record.weapons = {"axe"};
        record.armour = {"mail"};
        record.spells = {"fire 1"};
        previous_ = SetMapObjectLogSink([](const std::string& line) { Logged().push_back(line); });
        Logged().clear();
    }
    void TearDown() override {
        unit->Release();
        SetMapObjectLogSink(previous_);
    }
    // The offset counts bytes, and the number takes four of them, lowest first.
    void PutInt(int offset, std::int32_t v) {
        PutU32LE(record.stats.data() + offset, static_cast<std::uint32_t>(v));
    }
    void PutFloat(int offset, float v) {
        PutU32LE(record.stats.data() + offset, std::bit_cast<std::uint32_t>(v));
    }

    CServerSpecificManager halves;
    mapobjecttest::TestUnitManager units;
    TestUnit* unit = nullptr;
    CMobUnitRecord record{nullptr};
    Items items;
    MapObjectLogSink previous_ = nullptr;
};

TEST_F(UnitRecord, WhetherTheStatsBlockApplies) {
    struct Case {
        std::uint8_t flag;
        std::int32_t maxHitPoints;
        float fourth, actions;
        bool applies;
    };
    // The flag must be nonzero, though not exactly 1, and at least one of the three numbers must
    // be set. A flag over a zero block does not apply, nor does a filled block without the flag.
    const Case cases[] = {
        {1, 0, 0, 0, false},   {0, 100, 5, 5, false}, {1, 100, 0, 0, true},
        {1, 0, 3.5f, 0, true}, {1, 0, 0, 2.0f, true}, {7, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        record.customStats = c.flag;
        // All three numbers are written for every case, since the record keeps what the case
        // before put there.
        PutInt(4, c.maxHitPoints);
        PutFloat(16, c.fourth);
        PutFloat(20, c.actions);
        EXPECT_EQ(UnitRecordHasStats(record), c.applies) << int(c.flag) << " " << c.maxHitPoints;
    }
}

TEST_F(UnitRecord, WithoutStatsOnlyQuickAndBackpackItemsAreAdded) {
    record.customStats = 1; // but a zero block
    ApplyUnitRecord(record, *unit, &items);
    EXPECT_EQ(unit->itemsRemoved, 0);
    EXPECT_EQ(unit->weapons.size(), 1u); // the prototype's weapon stays
    EXPECT_EQ(unit->quick.size(), 2u);   // two quick items, once each
    EXPECT_EQ(unit->backpack.size(), 1u);
    EXPECT_TRUE(unit->armour.empty());
    EXPECT_TRUE(unit->spells.empty());
    EXPECT_TRUE(unit->recordStats.empty());
    EXPECT_EQ(unit->GetServerHalf()->GetParameters().GetHitPoints(), 50.0f);
    // Only the item that could not be made is logged. The spell, armour and weapon names are
    // passed over in silence.
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("\"badname\""), std::string::npos);
}

TEST_F(UnitRecord, WithStatsTheRecordReplacesParametersAndEquipment) {
    record.customStats = 1;
    PutInt(0, 80);
    PutInt(4, 90);
    PutInt(8, 30);
    PutInt(12, 40);
    // This byte scales armour and bonus: with 3, kind 0 gets 3, kind 1 gets 6, and so on.
    record.stats[112] = 3;
    ApplyUnitRecord(record, *unit, &items);
    EXPECT_EQ(unit->itemsRemoved, 1);
    ASSERT_EQ(unit->weapons.size(), 1u); // only the record's weapon
    EXPECT_NE(unit->weapons[0], reinterpret_cast<CBaseObject*>(std::uintptr_t{0x7}));
    EXPECT_EQ(unit->armour.size(), 1u);
    EXPECT_EQ(unit->spells.size(), 1u);
    EXPECT_EQ(unit->quick.size(), 2u);
    EXPECT_EQ(unit->backpack.size(), 1u);
    // Pins the order of creation: spells, quick items, backpack, armour, weapons.
    EXPECT_EQ(items.made,
              (std::vector<std::string>{"fire 1", "potion", "scroll", "gold", "badname", "mail", "axe"}));
    const CMapObjectParameters& p = unit->GetServerHalf()->GetParameters();
    EXPECT_EQ(p.GetHitPoints(), 80.0f);
    EXPECT_EQ(p.GetMaxHitPoints(), 90.0f);
    EXPECT_EQ(p.Get(20), 30.0f);
    EXPECT_EQ(p.Get(24), 40.0f);
    for (int k = 0; k < kDamageKinds; ++k) {
        EXPECT_EQ(p.GetArmour(k), 3.0f * static_cast<float>(k + 1));
        EXPECT_EQ(p.GetBonus(k), 3.0f * static_cast<float>(k + 1));
    }
    ASSERT_EQ(unit->recordStats.size(), 1u);
    // Byte 4 is the low byte of the maximum hit points, and 90 fits in it, so the unit was handed
    // the raw block.
    EXPECT_EQ(unit->recordStats[0][4], 90);
}

TEST_F(UnitRecord, MultiplierZeroAndMissingStatsRecord) {
    record.customStats = 1;
    PutInt(4, 10);
    // Zero is a real multiplier: it wipes the armour of 9 and does not mean that armour is left
    // alone.
    record.stats[112] = 0;
    ApplyUnitRecord(record, *unit, &items);
    for (int k = 0; k < kDamageKinds; ++k)
        EXPECT_EQ(unit->GetServerHalf()->GetParameters().GetArmour(k), 0.0f);

    // Without the unit's own stats record the multiplier of 5 has no effect. Armour is put back to
    // 9 first, because the part above left it at 0. The maximum hit points still come from the
    // record.
    unit->hasStatsRecord = false;
    record.stats[112] = 5;
    CMapObjectParameters block = unit->GetServerHalf()->GetParameters();
    for (int k = 0; k < kDamageKinds; ++k)
        block.SetArmour(k, 9);
    unit->GetServerHalf()->SetParameters(block);
    ApplyUnitRecord(record, *unit, &items);
    for (int k = 0; k < kDamageKinds; ++k)
        EXPECT_EQ(unit->GetServerHalf()->GetParameters().GetArmour(k), 9.0f); // kept
    EXPECT_EQ(unit->GetServerHalf()->GetParameters().GetMaxHitPoints(), 10.0f);
}

} // namespace
