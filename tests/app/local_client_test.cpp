// The client world in the same process as the server world: over the
// in-process link it logs in, gets the zone's world data, its party and the
// object records of the zone, and follows the zone tick by tick. Other
// players log in by hand beside it. A bad message from the server closes the
// client's link without ending anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>

#include "foundation/error_report.h"
#include "foundation/lz_codec.h"
#include "mapobjects/map_object_manager.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "players/game_message.h"
#include "players/party.h"
#include "players/player.h"
#include "services/settings.h"
#include "served_world_fixture.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_server.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "ui/select_order_handler.h"
#include "ai/unit_logic.h"
#include "ai/motivations.h"
#include "world/world_client.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/game_message_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

class LocalClientTest : public ServedWorldFixture {
protected:
    void SetUp() override {
        ServedWorldFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(world_->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world_->GetZoneError();
        world_->SetMode(1);
        world_->SetZoneType(kZoneCommandLine);
        world_->SetZoneValid(true);
    }
    void TearDown() override {
        peers_.clear();
        client_.reset();
        ServedWorldFixture::TearDown();
    }

    // The client world of this process, connected over the in-process link.
    CWorldClient& StartClient() {
        client_ = std::make_unique<CWorldClient>();
        client_->SetPrototypes(&clientPrototypes_);
        client_->GetHooks().requestMainMenu = [this] { ++menus_; };
        // As the program does: the zone's static objects come from the server
        // world of this process.
        client_->GetHooks().staticObjects = [this] { return &world_->GetStaticObjectDescription(); };
        EXPECT_EQ(client_->Init(), 1);
        client_->ConnectLocal(*world_->GetLocalLinkFactory());
        return *client_;
    }
    // A player that logs in by hand and reads nothing.
    TRefHandle<CLocalLink> AddPeer(const char* name) {
        TRefHandle<CLocalLink> peer = world_->GetLocalLinkFactory()->ConnectLocal();
        Send(*peer.Get(), gamemsgwriter::Login(CPlayerServer::kClientVersion, name, "Plain blue kite", 0));
        peers_.push_back(peer);
        return peer;
    }
    void Send(CLocalLink& link, const gamemsgwriter::Bytes& records) {
        const gamemsgwriter::Bytes squeezed = gamemsgwriter::Squeeze(records, codecs_[&link]);
        CMemoryStream message;
        message.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        ASSERT_TRUE(link.Send(message));
    }
    // One server tick, then one tick of the client world.
    void Tick() {
        world_->Segment();
        if (client_)
            client_->Segment();
    }
    bool ClientConnected() {
        CMessageLink* link = client_->GetLocalPlayer()->GetLink();
        return link && link->IsConnected();
    }
    std::vector<std::int32_t> ClientKeys() {
        std::vector<std::int32_t> keys;
        for (const auto& [key, object] : client_->GetObjects())
            if (key >= 1)
                keys.push_back(key);
        return keys;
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

    // The zone's static map objects, which every client holds wherever it looks.
    std::vector<std::int32_t> StaticObjects() {
        std::vector<std::int32_t> keys;
        for (const auto& [id, object] : world_->GetStaticObjects().GetMap())
            if (object->GetMapObject())
                keys.push_back(id);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Every copy of a server object that does not move equals it: kind,
    // model, place, turn and hidden flag.
    void ExpectCopiesEqual(const std::vector<std::int32_t>& keys) {
        for (std::int32_t key : keys) {
            IWorldObject* object = world_->GetObjectById(key);
            ASSERT_NE(object, nullptr) << key;
            CMapObject* original = object->GetMapObject();
            CMapObject* copy = client_->FindObject(key);
            ASSERT_NE(copy, nullptr) << key << Logs();
            EXPECT_EQ(copy->GetType(), original->GetType()) << key;
            EXPECT_EQ(copy->GetModelName(), original->GetModelName()) << key;
            EXPECT_EQ(copy->GetLocalPosition().x, original->GetLocalPosition().x) << key;
            EXPECT_EQ(copy->GetLocalPosition().y, original->GetLocalPosition().y) << key;
            const Quaternion& a = copy->GetLocalOrientation();
            const Quaternion& b = original->GetLocalOrientation();
            EXPECT_TRUE(a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z) << key;
            EXPECT_EQ(copy->GetFlags() & kMapObjectHidden, original->GetFlags() & kMapObjectHidden) << key;
        }
    }

    std::unique_ptr<CWorldClient> client_;
    std::vector<TRefHandle<CLocalLink>> peers_;
    std::map<CLocalLink*, CLzCodec> codecs_;
    int menus_ = 0;
};

TEST_F(LocalClientTest, LogsInGetsTheZoneAndFollowsIt) {
    CWorldClient& client = StartClient();
    for (int tick = 0; tick < 12; ++tick)
        Tick();
    ASSERT_EQ(players_->GetPlayers().size(), 1u) << Logs();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    // Logged in, world data loaded, back in the world.
    EXPECT_EQ(entry->GetHalf().GetState(), CPlayerServer::kInGame);
    EXPECT_TRUE(client.IsLoggedIn());
    EXPECT_EQ(client.GetLoadedMapPath(), world_->GetMapsPath() + world_->GetMapName()) << Logs();
    ASSERT_NE(client.GetTerrain(), nullptr);
    EXPECT_TRUE(client.GetTerrain()->IsLoaded());
    EXPECT_NE(netLog_.str().find("world data received for \"" + world_->GetMapName() + "\""),
              std::string::npos)
        << Logs();
    EXPECT_NE(netLog_.str().find("party received on client"), std::string::npos) << Logs();
    // Every object in view and every static object has its copy on the
    // client, and nothing else.
    std::vector<std::int32_t> inView = ObjectsInView();
    ASSERT_FALSE(inView.empty());
    std::sort(inView.begin(), inView.end());
    const std::vector<std::int32_t> statics = StaticObjects();
    ASSERT_FALSE(statics.empty());
    std::vector<std::int32_t> held;
    std::set_union(inView.begin(), inView.end(), statics.begin(), statics.end(), std::back_inserter(held));
    EXPECT_EQ(ClientKeys(), held) << Logs();
    ExpectCopiesEqual(statics);
    EXPECT_EQ(netLog_.str().find("Disconnecting"), std::string::npos) << Logs();

    // The zone's wind reaches the client's world and its water, and so does
    // a change of it.
    EXPECT_EQ(client.GetSunIntensity(), world_->GetSunIntensity());
    world_->SetWind(Vector3{0.0f, 1.0f, 0.0f}, 0.35f);
    Tick();
    Tick();
    EXPECT_EQ(client.GetSunDirection().y, 1.0f);
    EXPECT_EQ(client.GetSunIntensity(), 0.35f);
    EXPECT_EQ(client.GetTerrain()->GetWaveStrength(), 0.35f);

    // An object that leaves the world leaves the client.
    const std::int32_t gone = inView.front();
    world_->RemoveObject(gone);
    Tick();
    Tick();
    EXPECT_EQ(client.FindObject(gone), nullptr);
    EXPECT_EQ(ClientKeys().size(), held.size() - 1);

    // A second snapshot on the same connection rebuilds the client world:
    // the static objects are there again, once each, and so is every object
    // still in view, as its creation record made it anew.
    const std::vector<std::int32_t> stillHeld = ClientKeys();
    ASSERT_FALSE(stillHeld.empty());
    world_->SetPlayerFlags(kResendSnapshot);
    for (int tick = 0; tick < 6; ++tick)
        Tick();
    const std::vector<std::int32_t> again = ClientKeys();
    for (std::int32_t key : statics)
        EXPECT_EQ(std::count(again.begin(), again.end(), key), 1) << key << Logs();
    ExpectCopiesEqual(statics);
    EXPECT_EQ(again, stillHeld) << Logs();
    const std::vector<std::int32_t> dynamicInView = ObjectsInView();
    ASSERT_FALSE(dynamicInView.empty());
    for (std::int32_t key : dynamicInView) {
        CMapObject* copy = client.FindObject(key);
        ASSERT_NE(copy, nullptr) << key << Logs();
        EXPECT_EQ(copy->GetType(), world_->GetObjectById(key)->GetMapObject()->GetType()) << key;
    }
    EXPECT_EQ(netLog_.str().find("Disconnecting"), std::string::npos) << Logs();
    EXPECT_TRUE(ClientConnected());
    EXPECT_EQ(menus_, 0);
}

TEST_F(LocalClientTest, TheFallOfThePartysLeaderEndsTheGameOnTheClient) {
    CWorldClient& client = StartClient();
    int ended = 0;
    client.GetHooks().endOfGame = [&ended] { ++ended; };
    for (int tick = 0; tick < 12; ++tick)
        Tick();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    CPlayer& player = entry->GetPlayer();
    if (player.GetParty().GetHeroes().empty()) {
        CHeroRecord* hero = player.GetParty().AddHero("ann", "Hero", "ann");
        hero->figureText = "fpmarker";
        world_->PlaceHeroes(&player, {hero}, {4.0f, 4.0f, 0.0f}, kIdentityQuaternion, nullptr);
    }
    const std::int32_t leader = player.GetParty().GetHeroes().front().unitId;
    IWorldObject* object = world_->GetObjectById(leader);
    ASSERT_NE(object, nullptr) << Logs();
    auto* unit = dynamic_cast<CUnit*>(object->GetMapObject());
    ASSERT_NE(unit, nullptr);
    auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(player.IsOwnHero(*unit));
    // The unit dies as a deadly blow leaves it: dead, with a short fall to
    // play once.
    half->SetDead(true);
    AnimSequence fall;
    fall.steps.push_back(AnimStep{1, kAnimNone, 0, 0, 5, kAnimModePlay});
    half->PlaySequenceOnce(fall);
    ASSERT_TRUE(unit->IsDead());
    // Once its fall has played, the player's next step ends the game, and
    // the client's interface hears of it once.
    for (int tick = 0; tick < 400 && ended == 0; ++tick)
        Tick();
    EXPECT_EQ(ended, 1) << Logs();
    for (int tick = 0; tick < 5; ++tick)
        Tick();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(ClientConnected());
}

TEST_F(LocalClientTest, PlayersTakeTheLowestFreeNumber) {
    // The in-process factory holds one new link at a time.
    CWorldClient& client = StartClient();
    Tick();
    AddPeer("Tango");
    Tick();
    ASSERT_NE(players_->FindEntry(0), nullptr);
    ASSERT_NE(players_->FindEntry(1), nullptr);
    client.Disconnect();
    Tick();
    EXPECT_EQ(players_->FindEntry(0), nullptr);
    // A second connection empties the client world and takes number 0 again.
    client.ConnectLocal(*world_->GetLocalLinkFactory());
    EXPECT_TRUE(ClientKeys().empty());
    Tick();
    EXPECT_NE(players_->FindEntry(0), nullptr);
    EXPECT_NE(players_->FindEntry(1), nullptr);
    EXPECT_EQ(players_->GetPlayers().size(), 2u);
}

TEST_F(LocalClientTest, AMalformedMessageDropsThatPlayerOnlyAndTheClientGoesOn) {
    CWorldClient& good = StartClient();
    for (int tick = 0; tick < 6; ++tick)
        Tick();
    // A peer that logs in by hand, then sends a record no client sends.
    TRefHandle<CLocalLink> bad = AddPeer("Tango");
    // Accepted in one tick, heard from in the next.
    Tick();
    Tick();
    ASSERT_EQ(players_->GetPlayers().size(), 2u);
    ASSERT_EQ(players_->FindEntry(1)->GetHalf().GetState(), CPlayerServer::kAwaitingWorld);
    // After the login a record no client of ours sends.
    Send(*bad.Get(), {0x37});
    const std::int32_t ticksBefore = world_->GetTickCount();
    Tick();
    EXPECT_EQ(players_->GetPlayers().size(), 1u);
    EXPECT_FALSE(bad->IsConnected());
    EXPECT_EQ(world_->GetTickCount(), ticksBefore + 1);
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    EXPECT_TRUE(ClientConnected());
    EXPECT_TRUE(good.IsLoggedIn());
    EXPECT_EQ(players_->FindEntry(0)->GetHalf().GetState(), CPlayerServer::kInGame);

    // The client side: garbage from the server closes the link, with the
    // program's text, asks for the menu once, and nothing ends.
    CMemoryStream garbage;
    const std::uint8_t junk[] = {0xFF, 0x13, 0x77, 0x01};
    garbage.Write(junk, sizeof junk);
    CLocalLinkFactory factory;
    good.ConnectLocal(factory);
    std::vector<TRefHandle<CMessageLink>> serverEnds;
    factory.TakeNewLinks(serverEnds);
    ASSERT_EQ(serverEnds.size(), 1u);
    ASSERT_TRUE(serverEnds[0]->Send(garbage));
    EXPECT_EQ(good.Segment(), 0);
    EXPECT_NE(netLog_.str().find("Disconnecting client due to packet parsing error."), std::string::npos);
    EXPECT_TRUE(good.IsConnectionLost());
    EXPECT_EQ(menus_, 1);
    EXPECT_EQ(good.Segment(), 1);
    EXPECT_EQ(menus_, 1);
}

} // namespace

namespace {

// A unit view that no world handed out.
struct StrayOrderUnit : IOrderUnit {
    std::int32_t GetKey() const override { return key; }
    CPlayer* GetOwner() const override { return nullptr; }
    std::uint32_t GetFlags() const override { return 0; }
    bool IsDead() const override { return false; }
    Vector3 GetPosition() const override { return {}; }
    IUnitOrders* GetPlayerOrders() override { return nullptr; }
    void SetStanceValue(std::uint8_t) override {}
    void SetPosture(std::uint8_t) override {}
    void SetInitiativeMode(std::uint8_t) override {}
    bool CanReachTarget(std::int32_t, std::int32_t) override { return false; }
    bool CanReachTargetFrom(std::int32_t, std::int32_t, const Vector3&) override { return false; }
    std::int32_t key = 0;
};

TEST_F(LocalClientTest, OrdersSeeEachUnitApartAndJudgeReachFromTheZoneMap) {
    // The zone's own unit and a hero placed beside it.
    CPlayer* player = world_->GetPlayerManager().CreatePlayer();
    ASSERT_NE(player, nullptr);
    CHeroRecord* hero = player->GetParty().AddHero("ann", "Hero", "ann");
    hero->figureText = "fpmarker";
    world_->PlaceHeroes(player, {hero}, {4.0f, 4.0f, 0.0f}, kIdentityQuaternion, nullptr);
    std::vector<std::int32_t> unitKeys;
    for (const auto& [id, object] : world_->GetDynamicObjects().GetMap())
        if (object->GetClassCode() == kWorldUnitClassCode && object->GetMapObject())
            unitKeys.push_back(id);
    ASSERT_GE(unitKeys.size(), 2u) << Logs();

    // An order names several units at once: each view stays its own unit.
    IOrderUnit* first = players_->FindUnit(unitKeys[0]);
    IOrderUnit* second = players_->FindUnit(unitKeys[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetKey(), unitKeys[0]);
    EXPECT_EQ(second->GetKey(), unitKeys[1]);
    const Vector3 at = world_->GetObjectById(unitKeys[0])->GetPosition();
    EXPECT_EQ(first->GetPosition().x, at.x);
    EXPECT_EQ(first->GetPosition().y, at.y);
    EXPECT_EQ(players_->FindUnit(-5), nullptr);

    // A posture order reaches the unit's server half, which refuses postures
    // that do not exist.
    CUnit* zoneUnit = dynamic_cast<CUnit*>(world_->GetObjectById(unitKeys[0])->GetMapObject());
    ASSERT_NE(dynamic_cast<CUnitServer*>(zoneUnit->GetHalf()), nullptr);
    first->SetPosture(kPostureCrawling);
    EXPECT_EQ(zoneUnit->GetRequestedPosture(), kPostureCrawling);
    first->SetPosture(9);
    EXPECT_EQ(zoneUnit->GetRequestedPosture(), kPostureCrawling);

    // The route's end, in tiles of half a unit, lies by a goal a few steps away.
    struct Case {
        const char* what;
        Vector3 goal;
        bool planned;
    };
    const Case cases[] = {
        {"a few steps away", {at.x + 2.0f, at.y + 1.0f, 0.0f}, true},
        {"far outside the map", {at.x + 1.0e6f, at.y, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int column = -1, row = -1;
        ASSERT_EQ(players_->PlanRouteEnd(*first, c.goal, column, row), c.planned);
        if (c.planned) {
            EXPECT_NEAR(column * 0.5f, c.goal.x, 1.0f);
            EXPECT_NEAR(row * 0.5f, c.goal.y, 1.0f);
        }
    }
    // Planning leaves the unit where it stands.
    EXPECT_EQ(world_->GetObjectById(unitKeys[0])->GetPosition().x, at.x);

    StrayOrderUnit stray;
    stray.key = unitKeys[0];
    int column = 0, row = 0;
    EXPECT_FALSE(players_->PlanRouteEnd(stray, {at.x + 2.0f, at.y, 0.0f}, column, row));
    player->Release();
}

// The select-and-order handler's world over the client world, with the
// picks taken from the test's table (nothing is drawn here to pick from).
class TablePickWorld : public ISelectOrderWorld {
public:
    explicit TablePickWorld(CWorldClient& world) : real_(world) {}
    std::int32_t PickUnit(int x, int) override {
        auto it = picks.find(x);
        return it == picks.end() ? -1 : it->second;
    }
    Vector3 PickGround(int, int) override { return ground; }
    void SelectObject(std::int32_t key) override { real_.SelectObject(key); }
    void DeselectAll() override { real_.DeselectAll(); }
    bool HasUnit(std::int32_t key) override { return real_.HasUnit(key); }
    void SendMoveOrder(std::int32_t unit, const Vector3& point, std::int32_t flag) override {
        real_.SendMoveOrder(unit, point, flag);
    }
    void SendTargetOrder(std::int32_t unit, std::int32_t target, std::int32_t kind, std::int32_t flag) override {
        real_.SendTargetOrder(unit, target, kind, flag);
    }

    std::map<int, std::int32_t> picks;
    Vector3 ground;

private:
    CClientSelectOrderWorld real_;
};

TEST_F(LocalClientTest, AnEnemyUnitSelectedAndSentToAPointIsNotMovedByTheServer) {
    // The handler keeps a selection of any unit: the zone's own unit is
    // selected and marked on the client, and its move order goes out, but
    // the server orders only the player's own units.
    CWorldClient& client = StartClient();
    for (int tick = 0; tick < 12; ++tick)
        Tick();
    ASSERT_TRUE(client.IsLoggedIn()) << Logs();
    std::int32_t enemy = -1;
    for (std::int32_t key : ObjectsInView())
        if (world_->GetObjectById(key)->GetClassCode() == kWorldUnitClassCode && client.GetUnit(key)) {
            enemy = key;
            break;
        }
    ASSERT_NE(enemy, -1) << Logs();
    CUnit* unit = dynamic_cast<CUnit*>(world_->GetObjectById(enemy)->GetMapObject());
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = unit->GetServerUnitHalf();
    ASSERT_NE(half, nullptr);

    TablePickWorld picks(client);
    picks.picks[10] = enemy;
    const Vector3 at = world_->GetObjectById(enemy)->GetPosition();
    picks.ground = {at.x + 6.0f, at.y, at.z};
    CSelectOrderHandler handler(nullptr, &picks);
    handler.OnLButtonDown(0, 10, 10);
    EXPECT_EQ(handler.GetSelection(), (std::vector<std::int32_t>{enemy}));
    EXPECT_EQ(client.GetSelection().size(), 1u);
    handler.OnLButtonDown(0, 400, 300);
    EXPECT_GT(client.GetPlayerClient()->GetOutgoing().GetSize(), 0) << "the order is queued";
    for (int tick = 0; tick < 40; ++tick) {
        Tick();
        EXPECT_NE(half->GetLogic().GetCurrentKind(), kMotivationPlayer) << "tick " << tick;
    }
    // Still connected: the order was well formed, only not this player's to give.
    EXPECT_TRUE(ClientConnected()) << Logs();
    // A right click clears the handler's selection and the client's marks.
    handler.OnRButtonDown(0, 0, 0);
    EXPECT_TRUE(handler.GetSelection().empty());
    EXPECT_TRUE(client.GetSelection().empty());
}

} // namespace
