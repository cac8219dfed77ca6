#include "players/hero_outfitter.h"

#include "players/party.h"
#include "players/party_items.h"
#include "units/unit_stats.h"
#include "units/units_database.h"
#include "writers/units_db_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outfitter over the sample units database.
class HeroOutfitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::uint8_t> image = unitsdbwriter::SampleUnitsDatabase();
        std::string error;
        ASSERT_TRUE(units.LoadBytes(image.data(), image.size(), &error)) << error;
        context.database = &units;
    }

    CUnitsDatabase units;
    UnitBlockContext context;
};

TEST_F(HeroOutfitterTest, ATypeOfTheDatabaseGivesItsFigureBuildAndEquipment) {
    CHeroOutfitter outfitter(context);
    HeroPrototype prototype;
    ASSERT_TRUE(outfitter.FindPrototype("Human Hero", prototype));
    const UnitPrototype* record = units.FindPrototype("Human Hero");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(prototype.figureText, "unhuma");
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(prototype.build[i], record->morph[i]) << i;

    HeroEquipment equipment;
    ASSERT_TRUE(outfitter.GetPrototypeEquipment("Human Hero", equipment));
    EXPECT_EQ(equipment.armour, std::vector<std::string>{"Leather Jacket"});
    EXPECT_EQ(equipment.weapons[0], "Short Sword");
    EXPECT_EQ(equipment.weapons[1], "");
}

TEST_F(HeroOutfitterTest, AHeroOfAPresetTypeTakesThePresetsValues) {
    CHeroOutfitter outfitter(context);
    CUnitStats stats;
    outfitter.CreateHeroStats("Hero", stats);
    EXPECT_FLOAT_EQ(stats.strengthBase, 30.0f);
    EXPECT_FLOAT_EQ(stats.dexterityBase, 24.0f);
    EXPECT_FLOAT_EQ(stats.intelligenceBase, 28.0f);
}

TEST_F(HeroOutfitterTest, UnknownTypesAndAMissingDatabaseEquipNothing) {
    // Unit types come from party files and peers.
    UnitBlockContext none;
    CHeroOutfitter withoutDatabase(none);
    CHeroOutfitter outfitter(context);
    for (IHeroOutfitter* o : {static_cast<IHeroOutfitter*>(&outfitter), static_cast<IHeroOutfitter*>(&withoutDatabase)}) {
        for (const std::string type : {"Dragon", "human hero", ""}) {
            HeroPrototype prototype;
            prototype.figureText = "kept";
            EXPECT_FALSE(o->FindPrototype(type, prototype)) << type;
            EXPECT_EQ(prototype.figureText, "kept");
            HeroEquipment equipment;
            EXPECT_FALSE(o->GetPrototypeEquipment(type, equipment)) << type;
            CUnitStats stats;
            stats.strengthBase = 7.0f;
            o->CreateHeroStats(type, stats);
            EXPECT_FLOAT_EQ(stats.strengthBase, 7.0f) << type;
        }
    }
}

TEST_F(HeroOutfitterTest, APartysNewHeroIsMadeFromTheDatabase) {
    // The start of a new game: the preset party's hero of the hero kind.
    CHeroOutfitter outfitter(context);
    SetHeroOutfitter(&outfitter);
    CParty party;
    CHeroRecord* hero = party.AddHero("Hero", "Human Hero", "");
    SetHeroOutfitter(nullptr);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->figureText, "unhuma");
    EXPECT_EQ(hero->equippedUnitType, "Human Hero");
}

} // namespace
