// A client session in the same process as the server world: over the
// in-process link it logs in, gets the zone's world data, its party and the
// object records of the zone, and follows the zone tick by tick. A bad
// message from the server closes the client's link without ending anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/client_mirror.h"
#include "app/client_session.h"
#include "foundation/error_report.h"
#include "foundation/lz_codec.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "players/game_message.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/game_message_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

class ClientSessionTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        savedResources_ = GetSettings().resourcesPath;
        savedWork_ = GetSettings().workPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
        GetSettings().workPath = dir_.path().string() + "/";
        messagebasewriter::SampleMessageBase().WriteFile((dir_.path() / "SMessBase.reg").string());
        RegisterUnitClasses();
        reswriter::ResPackWriter pack;
        pack.Add("units.udb", unitsdbwriter::SampleUnitsDatabase());
        pack.WriteFile(dir_.file("database.res"));
        ASSERT_EQ(units_.Load(dir_.path().string() + "/", "database.res"), 1);
        reswriter::ResPackWriter models;
        zonewriter::AddSampleZoneModels(models);
        models.WriteFile(dir_.file("figures.res"));
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(dir_.file("menus.res"));
        ASSERT_EQ(figures_.Init(), 1);
        zonewriter::WriteSampleZone((dir_.path() / "maps").string(), dir_.path().string(), "zone1", 0);

        SetNetLog(&netLog_);
        world_ = std::make_unique<CWorldServer>();
        players_ = std::make_unique<CWorldServerPlayers>(*world_);
        players_->SetLogSink([this](const std::string& line) { serverLog_.push_back(line); });
        WorldServerLinks links;
        links.players = players_.get();
        links.prototypes = &prototypes_;
        links.figures = &figures_;
        world_->SetLinks(links);
        ASSERT_EQ(world_->Create(), 1);
        ASSERT_EQ(world_->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world_->GetZoneError();
        world_->SetMode(1);
        world_->SetZoneType(kZoneCommandLine);
        world_->SetZoneValid(true);
    }
    void TearDown() override {
        clients_.clear();
        // The world lets its players go as it ends.
        world_.reset();
        players_.reset();
        figures_.Done();
        for (int kind : {50, 51, 52})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
        GetSettings().resourcesPath = savedResources_;
        GetSettings().workPath = savedWork_;
        SetNetLog(nullptr);
        SetFatalHandler(previous_);
    }

    CClientSession& AddClient() {
        clients_.push_back(std::make_unique<CClientSession>());
        clients_.back()->Connect(world_->GetLocalLinkFactory()->ConnectLocal().Get(), false);
        return *clients_.back();
    }
    // One server tick, then one tick of every client.
    void Tick() {
        world_->Segment();
        for (auto& client : clients_)
            client->Tick();
    }
    // The keys of the zone's dynamic objects within the interest radius of
    // the entry point, which is where a new player looks.
    std::vector<std::int32_t> ObjectsInView() {
        std::vector<std::int32_t> keys;
        for (const auto& [id, object] : world_->GetDynamicObjects().GetMap()) {
            const Vector3 p = object->GetPosition();
            if (p.x * p.x + p.y * p.y < CWorldServer::kInterestRadius * CWorldServer::kInterestRadius &&
                object->GetMapObject())
                keys.push_back(id);
        }
        return keys;
    }

    // Both sides' log lines, for failure reports.
    std::string Logs(CClientSession& client) {
        std::string text = "server:";
        for (const std::string& line : serverLog_)
            text += "\n  " + line;
        text += "\nnet log:\n" + netLog_.str() + "client:";
        for (const std::string& line : client.GetMirror().GetLog())
            text += "\n  " + line;
        return text;
    }

    testsupport::TempDir dir_;
    CUnitsDatabase units_;
    CUnitPrototypeSource prototypes_{units_};
    CFigureManager figures_;
    std::unique_ptr<CWorldServer> world_;
    std::unique_ptr<CWorldServerPlayers> players_;
    std::vector<std::unique_ptr<CClientSession>> clients_;
    std::vector<std::string> serverLog_;
    std::ostringstream netLog_;

private:
    FatalHandler previous_ = nullptr;
    std::string savedResources_;
    std::string savedWork_;
};

TEST_F(ClientSessionTest, LogsInGetsTheZoneAndFollowsIt) {
    CClientSession& client = AddClient();
    for (int tick = 0; tick < 12; ++tick)
        Tick();
    ASSERT_EQ(players_->GetPlayers().size(), 1u) << Logs(client);
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    // Logged in, world data loaded, back in the world.
    EXPECT_EQ(entry->GetHalf().GetState(), CPlayerServer::kInGame);
    EXPECT_EQ(client.GetHalf().GetState(), CPlayerClient::kLoggedIn);
    EXPECT_EQ(client.GetMirror().GetWorldDataCount(), 1);
    EXPECT_EQ(client.GetMirror().GetMapName(), world_->GetMapName());
    EXPECT_TRUE(client.GetMirror().HasParty());
    const auto& log = client.GetMirror().GetLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "party received on client"), log.end());
    // Every object in view has its copy on the client, and nothing else.
    const std::vector<std::int32_t> inView = ObjectsInView();
    ASSERT_FALSE(inView.empty());
    EXPECT_EQ(client.GetMirror().GetObjectCount(), inView.size());
    for (std::int32_t key : inView)
        EXPECT_TRUE(client.GetMirror().HasObject(key)) << key;
    EXPECT_FALSE(client.HadParseError());

    // An object that leaves the world leaves the client.
    const std::int32_t gone = inView.front();
    world_->RemoveObject(gone);
    Tick();
    Tick();
    EXPECT_FALSE(client.GetMirror().HasObject(gone));
    EXPECT_EQ(client.GetMirror().GetObjectCount(), inView.size() - 1);
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(ClientSessionTest, PlayersTakeTheLowestFreeNumber) {
    // The in-process factory holds one new link at a time.
    AddClient();
    Tick();
    AddClient();
    Tick();
    ASSERT_NE(players_->FindEntry(0), nullptr);
    ASSERT_NE(players_->FindEntry(1), nullptr);
    clients_.front()->Close();
    clients_.erase(clients_.begin());
    Tick();
    EXPECT_EQ(players_->FindEntry(0), nullptr);
    AddClient();
    Tick();
    EXPECT_NE(players_->FindEntry(0), nullptr);
    EXPECT_NE(players_->FindEntry(1), nullptr);
    EXPECT_EQ(players_->GetPlayers().size(), 2u);
}

TEST_F(ClientSessionTest, AMalformedMessageDropsThatPlayerOnlyAndTheClientGoesOn) {
    CClientSession& good = AddClient();
    for (int tick = 0; tick < 6; ++tick)
        Tick();
    // A peer that logs in by hand, then sends a record no client sends.
    TRefHandle<CLocalLink> bad = world_->GetLocalLinkFactory()->ConnectLocal();
    CLzCodec codec;
    auto send = [&](const gamemsgwriter::Bytes& records) {
        const gamemsgwriter::Bytes squeezed = gamemsgwriter::Squeeze(records, codec);
        CMemoryStream message;
        message.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        ASSERT_TRUE(bad->Send(message));
    };
    send(gamemsgwriter::Login(CPlayerServer::kClientVersion, "Tango", "Plain blue kite", 0));
    // Accepted in one tick, heard from in the next.
    Tick();
    Tick();
    ASSERT_EQ(players_->GetPlayers().size(), 2u);
    ASSERT_EQ(players_->FindEntry(1)->GetHalf().GetState(), CPlayerServer::kAwaitingWorld);
    // After the login a record no client of ours sends.
    send({0x37});
    const std::int32_t ticksBefore = world_->GetTickCount();
    Tick();
    EXPECT_EQ(players_->GetPlayers().size(), 1u);
    EXPECT_FALSE(bad->IsConnected());
    EXPECT_EQ(world_->GetTickCount(), ticksBefore + 1);
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    EXPECT_TRUE(good.IsConnected());
    EXPECT_EQ(players_->FindEntry(0)->GetHalf().GetState(), CPlayerServer::kInGame);

    // The client side: garbage from the server closes the link, with the
    // program's text, and nothing ends.
    CMemoryStream garbage;
    const std::uint8_t junk[] = {0xFF, 0x13, 0x77, 0x01};
    garbage.Write(junk, sizeof junk);
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> clientEnd = factory.ConnectLocal();
    std::vector<TRefHandle<CMessageLink>> serverEnds;
    factory.TakeNewLinks(serverEnds);
    ASSERT_EQ(serverEnds.size(), 1u);
    CClientSession lone;
    lone.Connect(clientEnd.Get(), false);
    ASSERT_TRUE(serverEnds[0]->Send(garbage));
    EXPECT_FALSE(lone.Tick());
    EXPECT_TRUE(lone.HadParseError());
    EXPECT_FALSE(lone.IsConnected());
}

} // namespace
