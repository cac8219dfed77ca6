// The shell starts headless on the sample data: start-up loads the units
// database with the other databases, reads the campaign map lists through the
// worlds and counts the unit step samples when the display is attached.
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/shell.h"
#include "app/shell_databases.h"
#include "app/shell_worlds.h"
#include "services/settings.h"
#include "shell_fakes.h"
#include "test_support.h"
#include "units/units_database.h"
#include "world/world_map_list.h"
#include "writers/sample_game_data.h"
#include "writers/sample_sounds.h"
#include "writers/sample_texts.h"

namespace {

// The recorded worlds with the real map list and step-sample steps of the shell.
class CampaignWorlds : public FakeWorlds {
public:
    using FakeWorlds::FakeWorlds;
    void AttachDisplay(CDXDirectDraw* display) override {
        FakeWorlds::AttachDisplay(display);
        real.AttachDisplay(display);
    }
    void LoadWorldMapList() override {
        FakeWorlds::LoadWorldMapList();
        real.LoadWorldMapList();
    }
    CShellWorlds real;
};

class ShellCampaignTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("MORVAITH_CONFIG_HOME", dir.path().c_str(), 1);
        GetSettings() = CSettings();
        textwriter::WriteSampleTextPacks(dir.file("res"));
        writers::WriteSampleSoundPack(dir.file("res"));
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        previousFolder_ = buffer;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        shell.host.messages.push_back({platform::kMsgQuit, 5, 0});
        gamedatawriter::WriteSampleDatabasePacks(dir.file("res"));
        GetShellSystems().worlds = &worlds;
        GetShellSystems().databases = &GetShellDatabases();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
        GetSettings() = CSettings();
        GetUnitsDatabase().Clear();
    }

    testsupport::TempDir dir;
    FakeShellSystems shell;
    CampaignWorlds worlds{shell.journal};
    std::string previousFolder_;
};

TEST_F(ShellCampaignTest, StartUpReadsTheCampaignAndCountsStepSamples) {
    EXPECT_EQ(RunGame(""), 5);
    const CWorldMapList& list = GetWorldMapList();
    ASSERT_EQ(list.GetZoneCount(), 5u);
    const CWorldZoneRecord* green = list.FindZone("Greenfold");
    const CWorldZoneRecord* stone = list.FindZone("Stonewatch");
    const CWorldZoneRecord* brief = list.FindZone("Briefing");
    ASSERT_TRUE(green && stone && brief);
    EXPECT_EQ(brief->kind, CWorldZoneRecord::kKindBrief);
    ASSERT_EQ(green->exits.size(), 1u);
    ASSERT_EQ(stone->exits.size(), 1u);
    // The two game zones lead into each other.
    EXPECT_EQ(list.FindZone(green->exits[0].name), stone);
    EXPECT_EQ(list.FindZone(stone->exits[0].name), green);
    ASSERT_NE(list.FindThalm("Ardan"), nullptr);
    EXPECT_EQ(list.FindThalm("Ardan")->zones.size(), 5u);
    ASSERT_NE(list.FindZone("bz1mpg"), nullptr);
    EXPECT_EQ(list.FindZone("bz1mpg")->kind, CWorldZoneRecord::kKindGame);
    // "map-LMP.txt" amends the last zone of "map.txt", the first zone of a
    // new game.
    ASSERT_NE(list.FindZone("gz1g"), nullptr);
    EXPECT_EQ(list.FindZone("gz1g")->weatherKind, CWorldZoneRecord::kWeatherNone);
    EXPECT_EQ(brief->weatherKind, CWorldZoneRecord::kWeatherNone);

    // The map list comes after the display, and the counts come from "sfx.res".
    EXPECT_LT(IndexOf(shell.journal, "worlds.AttachDisplay"),
              IndexOf(shell.journal, "worlds.LoadWorldMapList"));
    const UnitStatsRecord* human = GetUnitsDatabase().FindStatsRecord("human");
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->stepCounts, (std::vector<std::int32_t>{4, 3, 0}));

    // The hero prototype: a hero-kind unit with its preset, armour and weapons.
    const CUnitsDatabase& units = GetUnitsDatabase();
    const std::int32_t hero = units.FindPrototypeIndex("Hero");
    ASSERT_GE(hero, 0);
    EXPECT_EQ(units.GetObjectKind(static_cast<std::size_t>(hero)), CUnitsDatabase::kHeroKind);
    EXPECT_EQ(units.GetStatsRecordOf(static_cast<std::size_t>(hero)), human);
    EXPECT_EQ(units.GetPrototype(static_cast<std::size_t>(hero))->weapon, "Short Sword.steel");
    const HeroPresetRecord* preset = units.FindHeroPreset("Hero");
    ASSERT_NE(preset, nullptr);
    EXPECT_FLOAT_EQ(preset->strength, 30.0f);
    EXPECT_NE(units.FindPrototype("Villager"), nullptr);
    EXPECT_NE(units.FindPrototype("Wolf"), nullptr);
    const std::vector<std::string>& missing = GetMissingSubsystems();
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "units database"), missing.end());
}

TEST_F(ShellCampaignTest, ThePackSwitchReloadsTheUnitsAndTheirStepCounts) {
    EXPECT_EQ(RunGame(""), 5);
    GetShellDatabases().ReloadFromPack(GetSettings().resourcesPath, "databaseLMP.res");
    ASSERT_NE(GetUnitsDatabase().FindStatsRecord("human"), nullptr);
    EXPECT_EQ(GetUnitsDatabase().FindStatsRecord("human")->stepCounts, (std::vector<std::int32_t>{4, 3, 0}));
    EXPECT_EQ(GetUnitsDatabase().GetPrototypeCount(), 5u);
}

} // namespace
