// The shell starts headless on the sample data: start-up reads the campaign
// map lists through the worlds and counts the unit step samples when the
// display is attached.
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/shell.h"
#include "app/shell_worlds.h"
#include "services/settings.h"
#include "shell_fakes.h"
#include "test_support.h"
#include "units/units_database.h"
#include "world/world_map_list.h"
#include "writers/res_writer.h"
#include "writers/sample_sounds.h"
#include "writers/sample_texts.h"
#include "writers/units_db_writer.h"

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
        GetShellSystems().worlds = &worlds;
        // The units the step counts are kept for.
        const std::vector<std::uint8_t> units = unitsdbwriter::SampleUnitsDatabase();
        ASSERT_TRUE(GetUnitsDatabase().LoadBytes(units.data(), units.size(), nullptr));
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
    ASSERT_EQ(list.GetZoneCount(), 3u);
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
    EXPECT_EQ(list.FindThalm("Ardan")->zones.size(), 3u);
    // "map-LMP.txt" amends the last zone of "map.txt".
    EXPECT_EQ(brief->weatherKind, CWorldZoneRecord::kWeatherNone);

    // The map list comes after the display, and the counts come from "sfx.res".
    EXPECT_LT(IndexOf(shell.journal, "worlds.AttachDisplay"),
              IndexOf(shell.journal, "worlds.LoadWorldMapList"));
    const UnitStatsRecord* human = GetUnitsDatabase().FindStatsRecord("human");
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->stepCounts, (std::vector<std::int32_t>{4, 3, 0}));
}

} // namespace
