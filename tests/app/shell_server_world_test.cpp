// The shell creates, ticks and destroys the program's server world.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_interface.h"
#include "app/game_flow.h"
#include "app/shell_databases.h"
#include "app/shell_lobby.h"
#include "app/shell_worlds.h"
#include "foundation/error_report.h"
#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "mapobjects/map_object_manager.h"
#include "net/net_session.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/units_database.h"
#include "world/saved_games.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_network_data.h"
#include "writers/sample_textures.h"
#include "writers/units_db_writer.h"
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
        GetShellWorlds().ClientDone();
        GetShellWorlds().ServerDestroy();
        GetSettings().resourcesPath = saved_;
        SetFatalHandler(previous_);
    }
    // The message base and the units pack the server world opens at creation.
    void WriteResources() {
        messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
        WriteUnits(unitsdbwriter::SampleUnitsDatabase());
    }
    void WriteUnits(const std::vector<std::uint8_t>& image) {
        reswriter::ResPackWriter pack;
        pack.Add("units.udb", image);
        pack.WriteFile(dir_.file("database.res"));
    }
    testsupport::TempDir dir_;
    FatalHandler previous_ = nullptr;
    std::string saved_;
};

TEST_F(ShellServerWorldTest, CreateSegmentDestroyReachTheServerWorld) {
    WriteResources();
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
    WriteResources();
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

// The program's server world makes its map objects from the units database
// (read again after every load of the database) and equips them with items
// of the world's own item manager.
TEST_F(ShellServerWorldTest, MapObjectsFromTheUnitsDatabaseWithTheWorldsItems) {
    WriteResources();
    const auto itemsImage = gamedatatest::SampleItemsImage();
    ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
    auto loadUnits = [&](const std::vector<std::uint8_t>& image) {
        WriteUnits(image);
        GetShellDatabases().LoadUnits(dir_.path().string() + "/", "database.res");
    };
    loadUnits(unitsdbwriter::SampleUnitsDatabase());

    GetShellWorlds().ServerCreate();
    CWorldServer& world = GetServerWorld();
    ASSERT_NE(world.GetMapObjectManager(), nullptr);
    EXPECT_EQ(world.GetLinks().prototypes, &GetServerUnitPrototypes());
    EXPECT_EQ(world.GetMapObjectManager()->GetPrototypes(), &GetServerUnitPrototypes());
    ASSERT_NE(world.GetLinks().items, nullptr);
    CBaseObject* sword = world.GetLinks().items->CreateItem("sword.iron");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->GetOwner(), world.GetItemManager());
    EXPECT_EQ(world.GetLinks().items->CreateItem("no such thing"), nullptr);

    const UnitPrototypeFields* hero = GetServerUnitPrototypes().FindPrototype("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_FLOAT_EQ(hero->hitPoints, 120.0f);
    // Another database: the copies of the old one are forgotten.
    loadUnits(unitsdbwriter::UnitsDatabaseImage(
        {{unitsdbwriter::kStatsTable, {unitsdbwriter::Stats("human", 50, "unhuma")}},
         {unitsdbwriter::kPrototypeTable, {unitsdbwriter::Prototype("Hero", "human", 80.0f, 0.0f)}}}));
    hero = GetServerUnitPrototypes().FindPrototype("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_FLOAT_EQ(hero->hitPoints, 80.0f);
    EXPECT_EQ(GetServerUnitPrototypes().FindPrototype("Wolf"), nullptr);

    GetShellWorlds().ServerDestroy();
    EXPECT_EQ(world.GetMapObjectManager(), nullptr);
    GetUnitsDatabase().Clear();
    GetServerUnitPrototypes().Forget();
    GetItemsDatabase().Clear();
}

// The shell's network questions are the game flow's: started without a zone
// the program asks for the main menu, which the flow carries out at once by
// loading the main-menu zone; a network game is one whose client session is
// logged in, a reset replaces only that session, and quitting lets both go.
TEST_F(ShellServerWorldTest, TheStartRequestAndTheNetworkQuestionsGoThroughTheGameFlow) {
    WriteResources();
    const std::string savedWork = GetSettings().workPath;
    GetSettings().workPath = dir_.path().string() + "/";
    zonewriter::WriteSampleZone((dir_.path() / "maps").string(), dir_.path().string(),
                                writers::kMainMenuZoneMap, 0);
    CShellWorlds& worlds = GetShellWorlds();
    worlds.ServerCreate();
    // The client world holds the local party the gate is kept on.
    writers::WriteSampleTexturePacks(dir_.path().string());
    writers::WriteSampleMaterialPack(dir_.path().string());
    figurewriter::WriteSampleFigurePacks(dir_.path().string());
    worlds.ClientInit();
    CWorldServer& world = GetServerWorld();
    CLobbySessions& sessions = GetLobbySessions();
    sessions.SetGamePort(0);

    EXPECT_FALSE(worlds.IsNetworkGame());
    worlds.QuitNetworkGame();
    ASSERT_NE(GetAppGameFlow().GetFlow(), nullptr);
    EXPECT_EQ(GetAppGameFlow().GetFlow()->GetRequest(), kFlowMainMenu);
    worlds.GameFlowUpdate();
    EXPECT_EQ(GetAppGameFlow().GetFlow()->GetRequest(), kFlowNone);
    EXPECT_EQ(world.GetMapName(), std::string(writers::kMainMenuZoneMap) + ".mpr");
    EXPECT_EQ(world.GetZoneType(), kZoneMainMenu);
    EXPECT_EQ(world.GetMode(), 4);
    EXPECT_TRUE(worlds.IsMainMenuShown());

    // A hosting game's own client logs in over loopback.
    GameServerSetup setup;
    setup.name = "Server";
    ASSERT_TRUE(sessions.StartServer(setup));
    auto waitForLogin = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sessions.IsClientAlive() && std::chrono::steady_clock::now() < deadline) {
            NetworkTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return sessions.IsClientAlive();
    };
    ASSERT_TRUE(waitForLogin());
    EXPECT_TRUE(worlds.IsNetworkGame());
    // Every network tick of the shell keeps the multiplayer zone's gate: a
    // host whose own player is listed has it shut.
    CParty* party = GetAppGameFlow().GetLocalParty();
    ASSERT_NE(party, nullptr);
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sessions.IsClientPeerAlive() && std::chrono::steady_clock::now() < listed) {
        NetworkTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(sessions.IsClientPeerAlive());
    // A line typed into the interface's chat goes to the host as the
    // player's chat line and comes back to the clients with the name.
    {
        CAppInterface ui;
        CChatPanel& chat = ui.GetChat();
        chat.OpenInput();
        for (char c : std::string("hello all"))
            chat.OnChar(static_cast<unsigned char>(c), false);
        chat.OnChar(13, false);
        EXPECT_FALSE(chat.IsInputOpen());
        const auto said = [&] {
            for (const auto& line : sessions.GetClientSession()->GetTextLines())
                if (line.Get() && line->text.find("^7: hello all") != std::string::npos)
                    return true;
            return false;
        };
        const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!said() && std::chrono::steady_clock::now() < heard) {
            NetworkTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(said());
    }
    party->GetVariables().Set("z.MPGame1", 1.0f);
    worlds.NetworkTick();
    EXPECT_EQ(party->GetVariables().Get("z.MPGame1"), 0.0f);
    // In a network game a completed briefing goes to the host through the
    // flow's client session.
    world.CloseZone();
    ASSERT_EQ(world.SetMode(2), 2);
    EXPECT_TRUE(world.CompleteBriefing(0, "b.smith.zone4a_1"));

    // The reset keeps the server session and gives the client a fresh one
    // that has not logged in.
    worlds.ResetClientSession();
    EXPECT_NE(sessions.GetServerSession(), nullptr);
    ASSERT_NE(sessions.GetClientSession(), nullptr);
    EXPECT_EQ(sessions.GetClientSession()->GetState(), CNetClientSession::kIdle);
    EXPECT_FALSE(worlds.IsNetworkGame());

    // Quitting releases both sessions and leads to the main menu again.
    world.CloseZone();
    worlds.QuitNetworkGame();
    EXPECT_EQ(sessions.GetServerSession(), nullptr);
    EXPECT_EQ(sessions.GetClientSession(), nullptr);
    EXPECT_EQ(GetAppGameFlow().GetFlow()->GetRequest(), kFlowMainMenu);
    worlds.GameFlowUpdate();
    EXPECT_EQ(world.GetZoneType(), kZoneMainMenu);
    EXPECT_EQ(world.GetMode(), 4);

    worlds.ServerDestroy();
    sessions.SetGamePort(CLobbySessions::kDefaultGamePort);
    GetSettings().workPath = savedWork;
}

TEST_F(ShellServerWorldTest, MissingResourcesAreFatal) {
    // Neither file, then the message base without the units pack.
    EXPECT_THROW(GetShellWorlds().ServerCreate(), FatalReport);
    messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
    EXPECT_THROW(GetShellWorlds().ServerCreate(), FatalReport);
}

} // namespace
