/*
 * Checks how a type name is turned into a hero's figure, build, equipment and starting stats. The
 * first fixture loads the sample units image into its own database and passes a pointer to it,
 * through a context, to outfitters built in the tests. They cover a known type, a preset, names
 * that match nothing, and a party that reaches the outfitter through a global setting. The last
 * test leaves the outfitter out: it collects item texts from the same units image and has each one
 * created from two item packs.
 */
#include "players/hero_outfitter.h"

#include "gamedata/item_fixtures.h"
#include "players/party.h"
#include "players/party_items.h"
#include "units/unit_stats.h"
#include "units/units_database.h"
#include "writers/sample_game_data.h"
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
        // The context holds a plain pointer to the fixture's own member, so outfitters made from
        // it must not outlive the test.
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
    EXPECT_EQ(equipment.armour, std::vector<std::string>{"Leather Jacket.leather"});
    EXPECT_EQ(equipment.weapons[0], "Short Sword.steel");
    // A type with a single weapon leaves the second slot as an empty text.
    EXPECT_EQ(equipment.weapons[1], "");
}

TEST_F(HeroOutfitterTest, AHeroOfAPresetTypeTakesThePresetsValues) {
    CHeroOutfitter outfitter(context);
    CUnitStats stats;
    // The call reports no result, so the three base values are what shows that the preset was
    // found.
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
        // "human hero" differs from a real type by case alone, so names must match exactly.
        for (const std::string type : {"Dragon", "human hero", ""}) {
            HeroPrototype prototype;
            prototype.figureText = "kept";
            EXPECT_FALSE(o->FindPrototype(type, prototype)) << type;
            EXPECT_EQ(prototype.figureText, "kept");
            HeroEquipment equipment;
            EXPECT_FALSE(o->GetPrototypeEquipment(type, equipment)) << type;
            CUnitStats stats;
            // The marker 7 must survive, since a failed lookup leaves the caller's stats as they
            // were.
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
    // Reset before the first ASSERT, which could return from the test and leave the global
    // pointing at a local outfitter.
    SetHeroOutfitter(nullptr);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->figureText, "unhuma");
    EXPECT_EQ(hero->equippedUnitType, "Human Hero");
}

// Every item text the sample units name (equipment, loot, preset kits) is
// made from either sample items pack: a weapon or armour text without its
// material would make nothing.
class SampleEquipmentTest : public gamedatatest::GameDataTest {};

TEST_F(SampleEquipmentTest, EveryItemTheSampleUnitsNameIsMadeFromEitherItemsPack) {
    CUnitsDatabase units;
    const std::vector<std::uint8_t> image = unitsdbwriter::SampleUnitsDatabase();
    std::string error;
    ASSERT_TRUE(units.LoadBytes(image.data(), image.size(), &error)) << error;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < units.GetPrototypeCount(); ++i) {
        const UnitPrototype* p = units.GetPrototype(i);
        texts.insert(texts.end(), p->armor.begin(), p->armor.end());
        texts.insert(texts.end(), p->loot.begin(), p->loot.end());
        texts.push_back(p->weapon);
        texts.push_back(p->secondWeapon);
    }
    for (std::size_t i = 0; i < units.GetHeroPresetCount(); ++i) {
        const HeroPresetRecord* p = units.GetHeroPreset(i);
        texts.insert(texts.end(), p->weapons.begin(), p->weapons.end());
        texts.insert(texts.end(), p->quickItems.begin(), p->quickItems.end());
    }
    // Empty weapon slots add empty texts, which name no item and would fail the creation check.
    std::erase(texts, std::string());
    // Keeps the test from passing with next to nothing to create.
    ASSERT_GE(texts.size(), 4u);
    for (const bool small : {false, true}) {
        const auto items = gamedatawriter::SampleItemsDatabase(small);
        ASSERT_TRUE(GetItemsDatabase().ReadImage(items.data(), items.size()));
        {
            // The inner block ends the owner's life before the items database is cleared for the
            // next pack.
            gamedatatest::ItemOwner owner;
            for (const std::string& text : texts) {
                CObjectRef hold(owner.items.CreateItem(text));
                EXPECT_NE(hold.Get(), nullptr) << text << (small ? " (small pack)" : "");
            }
        }
        GetItemsDatabase().Clear();
    }
}

} // namespace
