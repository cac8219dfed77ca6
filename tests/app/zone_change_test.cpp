// A zone change asked for on the client world of this process, over the
// in-process link, through the sample campaign: the client's request reaches
// the server, the server lets the party go and answers, the game flow leaves
// the zone and enters the next, and the client joins it again, so that both
// worlds end in the new zone with the party at its entrance. Requests the
// server would refuse do not leave, and a second one while the first is
// under way is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/journey_requests.h"
#include "foundation/text_manager.h"
#include "players/game_data.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_client.h"
#include "served_world_fixture.h"
#include "units/unit.h"
#include "world/saved_games.h"
#include "world/world_client.h"
#include "world/world_facades.h"
#include "world/world_map_list.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_list_writer.h"
#include "writers/sample_mob.h"
#include "writers/sample_zone.h"
#include "writers/text_pack_writer.h"
#include "writers/zone_writer.h"

namespace {

class ZoneChangeTest : public ServedWorldFixture {
protected:
    void SetUp() override {
        ServedWorldFixture::SetUp();
        if (HasFatalFailure())
            return;
        const std::string maps = (dir_.path() / "maps").string();
        writers::WriteSampleZone(maps);
        writers::WriteSampleMobFile(maps);
        writers::WriteSecondSampleZone(maps);
        // An empty graph file: the first zone's graph is computed from its map.
        zonewriter::WriteBytes(maps + "/" + writers::kSampleZoneMap + ".grp", {});
        aiinfowriter::WriteSampleAiInfo(dir_.path().string());
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", writers::SampleMapList());
        pack.WriteFile(dir_.file("campaign.res"));
        ASSERT_EQ(campaignTexts_.AddPack(dir_.file("campaign.res").c_str()), 1);
        // As in the program, the server world, its players and the flow read
        // the program's one campaign map list.
        ASSERT_TRUE(GetWorldMapList().ParseFile(campaignTexts_, "map.txt"));

        // The game's party: one hero, drawn with a footprint model.
        CGameData& data = players_->GetGameData();
        data.AddPreset("");
        CParty party;
        party.Init();
        party.SetZone("Greenfold");
        CHeroRecord* hero = party.AddHero("ann", "Hero", "ann");
        hero->figureText = "fpmarker";
        data.StorePartyPreset(party);

        client_ = std::make_unique<CWorldClient>();
        client_->SetPrototypes(&clientPrototypes_);
        client_->GetHooks().staticObjects = [this] { return &world_->GetStaticObjectDescription(); };
        client_->GetHooks().zoneChange = [this](const std::string& zone, std::int32_t entry) {
            flow_->FollowZoneChange(zone, entry);
        };
        ASSERT_EQ(client_->Init(), 1);
        facade_ = std::make_unique<CWorldClientFacade>(*client_);
        shell_.test = this;
        flow_ = std::make_unique<CGameFlow>(*world_, data, GetWorldMapList(), PlatformSaveFiles(), shell_);
        facade_->SetFlow([this] { return flow_.get(); });
    }
    void TearDown() override {
        flow_.reset();
        facade_.reset();
        client_.reset();
        ServedWorldFixture::TearDown();
    }

    // One frame of the program: the server's tick, the client's, then the
    // flow's request.
    void Frame() {
        world_->Segment();
        client_->Segment();
        flow_->ProcessRequest();
    }
    // Frames until the server world is in the zone and the local player is
    // in it with its hero.
    bool Settle(const std::string& zone) {
        for (int frame = 0; frame < 40; ++frame) {
            Frame();
            CWorldPlayerEntry* entry = players_->FindEntry(0);
            if (world_->GetZoneName() == zone && entry &&
                entry->GetHalf().GetState() == CPlayerServer::kInGame && client_->IsLoggedIn() &&
                !entry->GetPlayer().GetParty().GetHeroes().empty() && client_->FindObject(HeroId()))
                return true;
        }
        return false;
    }
    std::int32_t HeroId() {
        CWorldPlayerEntry* entry = players_->FindEntry(0);
        if (!entry || entry->GetPlayer().GetParty().GetHeroes().empty())
            return -1;
        return entry->GetPlayer().GetParty().GetHeroes().front().unitId;
    }
    std::string Messages() {
        std::string all;
        CWorldPlayerEntry* entry = players_->FindEntry(0);
        all += "zone " + world_->GetZoneName() + ", player " +
               (entry ? std::to_string(entry->GetHalf().GetState()) : "none") + ", logged in " +
               std::to_string(client_->IsLoggedIn()) + ", hero " + std::to_string(HeroId()) + ", on server " +
               std::to_string(world_->GetObjectById(HeroId()) != nullptr) + ", on client " +
               std::to_string(client_->FindObject(HeroId()) != nullptr) + "\n";
        for (const std::string& text : shell_.messages)
            all += text + "\n";
        return all;
    }

    // The program's flow, as the application serves it: the local client
    // joins the in-process server, zone changes go through the client facade.
    struct Shell : IGameFlowShell {
        void ConnectLocalClient() override {
            test->client_->ConnectLocal(*test->world_->GetLocalLinkFactory());
        }
        void DisconnectClient() override { test->client_->Disconnect(); }
        void SendZoneChange(const std::string& zone, int number) override {
            sent += test->facade_->ChangeZone(zone, number) ? 1 : 0;
        }
        void ShowMessage(const std::string& text) override { messages.push_back(text); }
        ZoneChangeTest* test = nullptr;
        std::vector<std::string> messages;
        int sent = 0;
    } shell_;
    CTextManager campaignTexts_;
    std::unique_ptr<CWorldClient> client_;
    std::unique_ptr<CWorldClientFacade> facade_;
    std::unique_ptr<CGameFlow> flow_;
};

TEST_F(ZoneChangeTest, TheClientsRequestTakesBothWorldsAndThePartyToTheNextZone) {
    flow_->GoToZone("Greenfold", kZoneNone);
    ASSERT_EQ(world_->GetZoneName(), "Greenfold") << Messages();
    ASSERT_TRUE(Settle("Greenfold")) << Logs() << Messages();
    EXPECT_EQ(client_->GetLoadedMapPath(), world_->GetMapsPath() + "greenfold.mpr");

    // Requests the server would take for malformed messages do not leave.
    for (const char* zone : {"Nowhere", "../Stonewatch"}) {
        SCOPED_TRACE(zone);
        shell_.messages.clear();
        flow_->RequestZoneChange(zone, 0);
        EXPECT_EQ(shell_.sent, 0);
        EXPECT_EQ(shell_.messages, std::vector<std::string>{std::string("Zone ") + zone + " not found"});
    }

    // The request, and a second one while it is under way, which is refused.
    shell_.messages.clear();
    flow_->RequestZoneChange("Stonewatch", 0);
    EXPECT_EQ(shell_.sent, 1);
    flow_->RequestZoneChange("Greenfold", 0);
    EXPECT_EQ(shell_.sent, 1);
    ASSERT_NE(client_->GetPlayerClient(), nullptr);
    EXPECT_TRUE(client_->GetPlayerClient()->IsZoneChangePending());

    ASSERT_TRUE(Settle("Stonewatch")) << Logs() << Messages();
    EXPECT_EQ(world_->GetZoneName(), "Stonewatch");
    EXPECT_EQ(world_->GetMapName(), "stonewatch.mpr");
    EXPECT_EQ(client_->GetLoadedMapPath(), world_->GetMapsPath() + "stonewatch.mpr") << Logs();
    EXPECT_NE(netLog_.str().find("zone change to \"Stonewatch\" entry 0 from the server"), std::string::npos)
        << Logs();
    EXPECT_FALSE(client_->GetPlayerClient()->IsZoneChangePending());
    // The hero stands at Stonewatch's entrance 0, the middle of its deploy
    // rectangle, in both worlds.
    IWorldObject* hero = world_->GetObjectById(HeroId());
    ASSERT_NE(hero, nullptr);
    const Vector3 at = hero->GetPosition();
    EXPECT_LT(std::hypot(at.x - 21.0f, at.y - 68.0f), 4.0f) << at.x << " " << at.y;
    CMapObject* copy = client_->FindObject(HeroId());
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(std::hypot(copy->GetLocalPosition().x - at.x, copy->GetLocalPosition().y - at.y), 1.0f);
    // The zone left keeps its state, and the game's party is in the new zone.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "saves" / "current" / "Greenfold.sav"));
    CParty preset;
    players_->GetGameData().LoadPartyPreset(preset);
    EXPECT_EQ(preset.GetZone(), "Stonewatch");
    EXPECT_EQ(preset.GetVariables().Get("zs.Greenfold"), 1.0f);
    EXPECT_EQ(preset.GetHeroes().size(), 1u);
    EXPECT_TRUE(shell_.messages.empty()) << Messages();

    // And back to the first zone.
    flow_->RequestZoneChange("Greenfold", 0);
    EXPECT_EQ(shell_.sent, 2);
    ASSERT_TRUE(Settle("Greenfold")) << Logs() << Messages();
    EXPECT_EQ(world_->GetZoneName(), "Greenfold");
    EXPECT_EQ(client_->GetLoadedMapPath(), world_->GetMapsPath() + "greenfold.mpr");
}

// The journey the quest screen and the global map offer: the game time moves
// on by the way's hours, a neighbour's -1 moves nothing, and the party is
// taken to the zone through the flow's request, so a zone outside the
// campaign never leaves the client.
TEST_F(ZoneChangeTest, AJourneyMovesTheGameTimeOnAndTakesThePartyToTheZone) {
    std::vector<std::string> journeyLog;
    CJourneyRequests journey([this] { return world_.get(); }, [this] { return flow_.get(); },
                             [&journeyLog](const std::string& line) { journeyLog.push_back(line); });
    flow_->GoToZone("Greenfold", kZoneNone);
    ASSERT_TRUE(Settle("Greenfold")) << Logs() << Messages();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    auto gtime = [entry] { return entry->GetPlayer().GetParty().GetVariables().Get("gtime"); };

    // Brought up to this tick first; then, within the tick, only the hours.
    journey.AdvanceGameTime(0.0f);
    const float start = gtime();
    EXPECT_EQ(entry->GetPlayer().lastGameTimeTick, world_->GetTickCount());
    struct Step {
        float hours;
        float total;
    } const steps[] = {{-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {5.5f, 5.5f}, {0.25f, 5.75f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.hours);
        journey.AdvanceGameTime(step.hours);
        EXPECT_FLOAT_EQ(gtime(), start + step.total);
    }
    // The client's party learns the new time with the next tick.
    Frame();
    EXPECT_GE(facade_->GetVar("gtime"), start + 5.75f - 1e-3f);

    // A zone outside the campaign is refused before anything is sent.
    shell_.messages.clear();
    journey.RequestZoneChange("Nowhere", 0);
    EXPECT_EQ(shell_.sent, 0);
    EXPECT_EQ(shell_.messages, std::vector<std::string>{"Zone Nowhere not found"});

    shell_.messages.clear();
    journey.RequestZoneChange("Stonewatch", 0);
    EXPECT_EQ(shell_.sent, 1);
    ASSERT_TRUE(Settle("Stonewatch")) << Logs() << Messages();
    EXPECT_EQ(client_->GetLoadedMapPath(), world_->GetMapsPath() + "stonewatch.mpr");
    CParty preset;
    players_->GetGameData().LoadPartyPreset(preset);
    EXPECT_EQ(preset.GetZone(), "Stonewatch");
    EXPECT_GE(preset.GetVariables().Get("gtime"), start + 5.75f - 1e-3f);
    EXPECT_TRUE(journeyLog.empty());

    // Without a world or a game nothing is asked, and the log says why.
    CJourneyRequests idle([]() -> CWorldServer* { return nullptr; }, []() -> CGameFlow* { return nullptr; },
                          [&journeyLog](const std::string& line) { journeyLog.push_back(line); });
    idle.AdvanceGameTime(3.0f);
    idle.RequestZoneChange("Greenfold", 0);
    EXPECT_EQ(shell_.sent, 1);
    EXPECT_EQ(journeyLog.size(), 2u);
}

} // namespace
