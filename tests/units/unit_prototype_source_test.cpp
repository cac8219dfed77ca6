/*
 * Builds a small units database image in memory and checks what CUnitPrototypeSource answers from
 * it. AdapterDatabase writes the records, the fixture loads them into db_, and source_ reads
 * through that database, so a test starts from a freshly loaded image. The expected numbers in the
 * tests are the ones written in AdapterDatabase, so the two must change together. The last test
 * puts a CMapObjectManager on top of the same source, so a value travels from image to database to
 * adapter to manager.
 */
#include "units/unit_prototype_source.h"

#include "units/units_database.h"
#include "writers/units_db_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using dbwriter::Record;
using namespace unitsdbwriter;

// Copies the float's four bytes unchanged, so a raw byte field can carry a number without any
// conversion on the way.
std::vector<std::uint8_t> FloatBytes(float value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Two unit-stats records and three prototypes, one naming a missing
// unit-stats record and two sharing a name (the later is the one found).
std::vector<std::uint8_t> AdapterDatabase() {
    // The order in the table gives the index: human is stats record 0 and beast is 1. Fields 2 and
    // 3 go in as raw bytes and are expected back as thirdValue and sixthValue.
    Record human = Stats("human", 50, "unhuma")
                       .Bytes(2, FloatBytes(2.5f))
                       .Bytes(3, FloatBytes(-7.25f))
                       .Float(33, 0.4f)
                       .Floats(39, {1, 2, 3, 4, 5, 6, 7});
    // This record is not given field 2, and its thirdValue is expected to read as 0.
    Record beast = Stats("beast", 52, "unwolf").Floats(39, {0.5f, 0, 0, 0, 0, 0, 0});
    Record hero = Prototype("Hero", "human", 120.0f, 60.0f)
                      .Float(5, 0.1f)
                      .Float(6, 0.2f)
                      .Float(7, 0.9f)
                      .Float(11, 1.5f)
                      .TextList(31, {"Fire Dart 2", "Heal 1"})
                      .TextList(32, {"Leather Jacket", "Cap"})
                      .Text(33, "Short Sword")
                      .Text(42, "Hunting Bow");
    // No stats record is called nobody, so this prototype must resolve to stats index -1.
    Record stray = Prototype("Stray", "nobody", 10.0f, 0.0f);
    // Takes index 2 in the prototype table, so a lookup of Wolf that answers index 3 has passed
    // over this one.
    Record oldWolf = Prototype("Wolf", "human", 1.0f, 1.0f);
    Record wolf = Prototype("Wolf", "beast", 60.0f, 3.0f).Float(11, 2.0f);
    return UnitsDatabaseImage({
        {kStatsTable, {human, beast}},
        {kPrototypeTable, {hero, stray, oldWolf, wolf}},
        {kHeroPresetTable, {HeroPreset("Hero", 30.0f, 24.0f, 28.0f)}},
    });
}

class UnitPrototypeSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The image lives only until SetUp returns, while the tests read the database after that.
        const std::vector<std::uint8_t> image = AdapterDatabase();
        std::string error;
        ASSERT_TRUE(db_.LoadBytes(image.data(), image.size(), &error)) << error;
    }
    // Declared before source_, because members are built in this order and source_ is bound to
    // db_.
    CUnitsDatabase db_;
    CUnitPrototypeSource source_{db_};
};

struct PrototypeCase {
    const char* name;
    int index;
    // Index into the unit-stats table, or -1 when the prototype names no existing record.
    int statsIndex;
    float morph[3];
    float hitPoints;
    float secondValue;
    float armourFactor;
    std::vector<std::string> armour;
    const char* weapon1;
    const char* weapon2;
    std::vector<std::string> spells;
};

TEST_F(UnitPrototypeSourceTest, PrototypeFieldsAsWritten) {
    const PrototypeCase cases[] = {
        {"Hero",
         0,
         0,
         {0.1f, 0.2f, 0.9f},
         120.0f,
         60.0f,
         1.5f,
         {"Leather Jacket", "Cap"},
         "Short Sword",
         "Hunting Bow",
         {"Fire Dart 2", "Heal 1"}},
        {"Stray", 1, -1, {0, 0, 0}, 10.0f, 0.0f, 0.0f, {}, "", "", {}},
        {"Wolf", 3, 1, {0, 0, 0}, 60.0f, 3.0f, 2.0f, {}, "", "", {}},
    };
    for (const PrototypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UnitPrototypeFields* p = source_.FindPrototype(c.name);
        // Stops the test on null, since the checks below read through p.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->index, c.index);
        EXPECT_EQ(p->statsIndex, c.statsIndex);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(p->morph[i], c.morph[i]);
        EXPECT_FLOAT_EQ(p->hitPoints, c.hitPoints);
        EXPECT_FLOAT_EQ(p->secondValue, c.secondValue);
        EXPECT_FLOAT_EQ(p->armourFactor, c.armourFactor);
        EXPECT_EQ(p->armour, c.armour);
        EXPECT_EQ(p->weapon1, c.weapon1);
        EXPECT_EQ(p->weapon2, c.weapon2);
        EXPECT_EQ(p->spells, c.spells);
        // The same record is answered again, so the manager may keep it.
        EXPECT_EQ(source_.FindPrototype(c.name), p);
    }
}

TEST_F(UnitPrototypeSourceTest, NamesAreExact) {
    // Wrong case, a trailing space, an empty name and an unknown one must each give null, not a
    // near match.
    for (const char* name : {"hero", "HERO", "Hero ", "", "Nobody"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(source_.FindPrototype(name), nullptr);
    }
}

TEST_F(UnitPrototypeSourceTest, StatsFieldsAsWritten) {
    const UnitStatsFields* human = source_.GetStatsRecord(0);
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->kind, 50);
    // The two words are taken bit for bit.
    EXPECT_FLOAT_EQ(human->thirdValue, 2.5f);
    EXPECT_FLOAT_EQ(human->sixthValue, -7.25f);
    EXPECT_FLOAT_EQ(human->figureLift, 0.4f);
    // The record was written with 1 to 7, so slot 0 holds 1 and slot 6 holds 7.
    for (int kind = 0; kind < 7; ++kind)
        EXPECT_FLOAT_EQ(human->damageKinds[kind], static_cast<float>(kind + 1));

    const UnitStatsFields* beast = source_.GetStatsRecord(1);
    ASSERT_NE(beast, nullptr);
    EXPECT_EQ(beast->kind, 52);
    EXPECT_FLOAT_EQ(beast->thirdValue, 0.0f);
    EXPECT_FLOAT_EQ(beast->damageKinds[0], 0.5f);
    EXPECT_EQ(source_.GetStatsRecord(1), beast);

    // With two records, 2 is the first index past the end. The last entry spells the smallest int
    // without an overflowing literal.
    for (int index : {-1, 2, 1000, -2147483647 - 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(source_.GetStatsRecord(index), nullptr);
    }
}

TEST_F(UnitPrototypeSourceTest, HeroPresetsByPrototypeName) {
    EXPECT_TRUE(source_.HasHeroPreset("Hero"));
    // Wolf is a prototype but has no preset, so being a prototype is not enough.
    EXPECT_FALSE(source_.HasHeroPreset("Wolf"));
    EXPECT_FALSE(source_.HasHeroPreset("hero"));
}

// The manager's rules read the database's values through the adapter: the
// kind comes from the prototype's unit-stats record, 51 without one, and the
// block's armour pairs are natural protection times the prototype's factor.
TEST_F(UnitPrototypeSourceTest, ManagerReadsThroughAdapter) {
    CMapObjectManager manager;
    manager.SetPrototypes(&source_);
    // Stray and Nobody reach 51 by different ways: Stray has a prototype without a stats record,
    // Nobody has no prototype.
    const std::pair<const char*, int> kinds[] = {{"Hero", 50}, {"Wolf", 52}, {"Stray", 51}, {"Nobody", 51}};
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager.GetUnitPrototypeKind(name), kind);
    }
    PrototypeEquipment equipment;
    ASSERT_EQ(manager.GetPrototypeEquipment("Hero", equipment), 1);
    EXPECT_EQ(equipment.weapon1, "Short Sword");
    EXPECT_EQ(equipment.weapon2, "Hunting Bow");
    EXPECT_EQ(equipment.armour.size(), 2u);
    EXPECT_EQ(equipment.spells.size(), 2u);
    EXPECT_TRUE(manager.IsUnitPrototype("Wolf"));
    EXPECT_FALSE(manager.IsUnitPrototype("wolf"));
}

} // namespace
