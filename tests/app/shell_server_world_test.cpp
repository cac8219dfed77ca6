// The shell creates, ticks and destroys the program's server world.
#include <gtest/gtest.h>

#include "app/shell_worlds.h"
#include "foundation/error_report.h"
#include "services/settings.h"
#include "test_support.h"
#include "world/world_server.h"
#include "writers/message_base_writer.h"
#include "writers/zone_writer.h"

namespace {

class ShellServerWorldTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        saved_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
    }
    void TearDown() override {
        GetShellWorlds().ServerDestroy();
        GetSettings().resourcesPath = saved_;
        SetFatalHandler(previous_);
    }
    testsupport::TempDir dir_;
    FatalHandler previous_ = nullptr;
    std::string saved_;
};

TEST_F(ShellServerWorldTest, CreateSegmentDestroyReachTheServerWorld) {
    messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ServerCreate();
    EXPECT_TRUE(GetServerWorld().IsMessageBaseOpen());
    const std::int32_t before = GetServerWorld().GetSegmentCount();
    EXPECT_EQ(worlds.ServerSegment(), 1);
    EXPECT_EQ(worlds.ServerSegment(), 1);
    EXPECT_EQ(GetServerWorld().GetSegmentCount(), before + 2);
    // Unpaused, without a zone: the world still ticks.
    EXPECT_EQ(GetServerWorld().GetTickCount(), 2);
    worlds.ServerDestroy();
    EXPECT_FALSE(GetServerWorld().IsMessageBaseOpen());
}

// The command line's start map: its words name the map archive and the object
// file, plain under the maps folder or absolute.
TEST_F(ShellServerWorldTest, CommandLineZoneLoadsOnTheServer) {
    messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
    const std::string savedWork = GetSettings().workPath;
    GetSettings().workPath = dir_.path().string() + "/";
    const std::string maps = (dir_.path() / "maps").string();
    zonewriter::WriteSampleZone(maps, dir_.path().string(), "zone1", 0);
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ServerCreate();
    struct Case {
        std::string map, objects;
        bool loads;
    };
    const Case cases[] = {
        {"zone1.mpr", "zone1.mob", true},
        {maps + "/zone1.mpr", maps + "/zone1.mob", true},
        {"nosuch.mpr", "zone1.mob", false},
        {"zone1.mpr", "nosuch.mob", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map + " " + c.objects);
        EXPECT_EQ(worlds.NewZone(c.map, c.objects), c.loads);
        if (!c.loads)
            continue;
        worlds.StartCommandLineZone();
        EXPECT_EQ(GetServerWorld().GetMode(), 1);
        EXPECT_EQ(GetServerWorld().GetZoneType(), kZoneCommandLine);
        EXPECT_TRUE(GetServerWorld().IsMapReady());
        EXPECT_TRUE(GetServerWorld().GetAIMap().GetMap().IsReady());
        EXPECT_EQ(worlds.ServerSegment(), 1);
        GetServerWorld().CloseZone();
    }
    // A start map that is there but cannot be read ends the program.
    zonewriter::WriteBytes(maps + "/bad.mpr", std::vector<std::uint8_t>(64, 7));
    EXPECT_THROW(worlds.NewZone("bad.mpr", "zone1.mob"), FatalReport);
    GetSettings().workPath = savedWork;
}

TEST_F(ShellServerWorldTest, AMissingMessageBaseIsFatal) {
    EXPECT_THROW(GetShellWorlds().ServerCreate(), FatalReport);
}

} // namespace
