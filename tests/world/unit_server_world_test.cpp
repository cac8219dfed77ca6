// Units of a zone loaded by the real zone loader run their server halves in
// the server world, and a client world in the same process sees what they
// do: idle units cycle their stand sequences, each at its own phase, and a
// unit ordered to walk arrives with its client copy following it.
#include <gtest/gtest.h>

#include "mapobjects/side_relations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include "ai/ai_map.h"
#include "ai/perception.h"
#include "ai/stimulus_map.h"
#include "effects/objects/missile_effects.h"
#include "effects/particle.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_object_parameters.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"
#include "models/figure_manager.h"
#include "net/net_environment.h"
#include "players/player.h"
#include "players/player_server.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_block.h"
#include "units/unit_prototype_source.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "world/world_client.h"
#include "world/world_effects.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"
#include "writers/figure_writer.h"
#include "writers/message_base_writer.h"
#include "writers/perception_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_unit_animations.h"
#include "writers/unit_stats_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace {

// Fixture that writes a small database, figures, menus and a sample zone into a temporary
// directory, then loads them into a server world. MakeWorld can be called again for a second world
// on the same files. A client joins only when a test calls StartClient, and time moves only
// through Tick, or where a test steps perception itself. Unit pointers belong to the current
// world, so look them up again after MakeWorld.
class UnitServerWorldTest : public testing::Test {
protected:
    // Process-wide settings are saved first because TearDown puts them back. The files are written
    // before the code that loads them runs, and the world comes last because it needs the
    // database, figures and zone together. A fatal assertion here, or in MakeWorld called from
    // here, makes gtest skip the test body.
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
        // The prototype sources are bound to this database object, so its units have to be loaded
        // before the world asks for prototypes.
        ASSERT_EQ(units_.Load(dir_.path().string() + "/", "database.res"), 1);
        reswriter::ResPackWriter models;
        zonewriter::AddSampleZoneModels(models);
        sampleanim::AddSampleUnitAnimations(models);
        models.WriteFile(dir_.file("figures.res"));
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(dir_.file("menus.res"));
        // Init is given no path, so the settings must already point at the temporary directory and
        // the figure and menu packs must already be on disk.
        ASSERT_EQ(figures_.Init(), 1);
        zonewriter::WriteSampleZone((dir_.path() / "maps").string(), dir_.path().string(), "zone1", 0);
        writers::WriteSampleTexturePacks(dir_.path().string());
        writers::WriteSampleMaterialPack(dir_.path().string());
        MakeWorld();
    }
    // A fresh server world on the zone, with the shared random table seeded
    // the same way each time.
    void MakeWorld() {
        // The world holds a raw pointer to the players through its links, so it goes while they
        // still exist. Left to the members' reverse declaration order, the players would be
        // destroyed before the world.
        client_.reset();
        world_.reset();
        players_.reset();
        // The arithmetic is unsigned and wraps at 32 bits, so the table is the same on every run:
        // entry 0 is 5, entry 1 is 2246822524 and entry 2 wraps round to 198677747.
        std::uint32_t seed[CRandom::kSize] = {};
        for (int i = 0; i < CRandom::kSize; ++i)
            seed[i] = std::uint32_t(i * 2246822519u + 5u);
        // Seeding comes before the world is created because the world takes the start of its blow
        // sequence from this table. Seeded afterwards, two worlds could draw different blows and
        // the replay digests would not match.
        SharedRandom().SeedWith(seed);
        SetNetLog(&netLog_);
        world_ = std::make_unique<CWorldServer>();
        players_ = std::make_unique<CWorldServerPlayers>(*world_);
        WorldServerLinks links;
        links.players = players_.get();
        links.prototypes = &prototypes_;
        links.figures = &figures_;
        // Links are set before Create and NewZone, since loading the zone already makes units that
        // need prototypes and figures.
        world_->SetLinks(links);
        ASSERT_EQ(world_->Create(), 1);
        ASSERT_EQ(world_->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world_->GetZoneError();
        world_->SetMode(1);
        world_->SetZoneType(kZoneCommandLine);
        world_->SetZoneValid(true);
    }
    // The sample prototype gives its units no speed of their own.
    static void GiveSpeed(CUnit& unit) {
        // The stats are copied, changed and set back as a whole, so the unit's other stats stay as
        // they were. Base and current speed get the same value, 1.0.
        CUnitStats stats = unit.GetUnitStats();
        stats.speedBase = stats.speed = 1.0f;
        unit.SetUnitStats(stats);
    }
    void TearDown() override {
        // Client, world and players end before the figure manager is shut down and the unit kinds
        // are cleared, as units of the world still refer to figures. The order of the three resets
        // is the one MakeWorld uses.
        client_.reset();
        world_.reset();
        players_.reset();
        figures_.Done();
        // The registration is static and outlives the fixture, so the kinds are set back to null
        // here and the next SetUp registers them anew.
        for (int kind : {50, 51, 52})
            CMapObjectManager::RegisterUnitKind(kind, nullptr);
        GetSettings().resourcesPath = savedResources_;
        GetSettings().workPath = savedWork_;
        // The log stream is a member of this fixture and dies with it, so the global pointer to it
        // has to be cleared first.
        SetNetLog(nullptr);
        SetFatalHandler(previous_);
    }

    // Connects a client to the current world through its local link, with no real network between
    // them. Call it after MakeWorld, which drops any client; the returned reference is good until
    // then or until TearDown.
    CWorldClient& StartClient() {
        client_ = std::make_unique<CWorldClient>();
        client_->SetPrototypes(&clientPrototypes_);
        EXPECT_EQ(client_->Init(), 1);
        client_->ConnectLocal(*world_->GetLocalLinkFactory());
        return *client_;
    }
    // The server steps first so that what it sends can reach the client within the same call.
    // Tests that compare a unit with its client copy right after Tick depend on this order.
    // Without a client only the server steps.
    void Tick() {
        world_->Segment();
        if (client_)
            client_->Segment();
    }
    // Gives null for an unknown id and also for an object that is not a unit, so tests can check a
    // refused or missing unit with one comparison.
    CUnit* ServerUnit(std::int32_t id) {
        IWorldObject* object = world_->GetObjectById(id);
        return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
    }
    // Passes null through, so it can be wrapped directly around ServerUnit. A half of another type
    // also gives null, through the dynamic cast.
    static CUnitServer* HalfOf(CUnit* unit) {
        return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    }
    // A second unit of the zone, drawn with the footprint marker (a figure
    // 3.0 high and 0.4 across).
    CUnit* AddMarkerUnit(std::int32_t id, int kind, int side, const Vector3& at) {
        // The record is filled in as a map file would give it and goes through the world's own
        // placing, so its refusals apply here too. A returned id other than the requested one
        // counts as failure and gives null.
        CMobUnitRecord record(nullptr);
        record.id = id;
        record.kind = kind;
        record.modelName = "fpmarker";
        record.unitPrototype = record.prototypeName = "Wolf";
        // The record keeps the side in 8 bits, so 255 is the largest value that arrives unchanged.
        // Larger arguments would wrap round: 256 would become side 0.
        record.side = static_cast<std::uint8_t>(side);
        record.position = at;
        record.orientation = kIdentityQuaternion;
        return world_->AddMapRecordObject(record) == id ? ServerUnit(id) : nullptr;
    }
    CUnit* ClientUnit(std::int32_t id) {
        return client_ ? dynamic_cast<CUnit*>(client_->FindObject(id)) : nullptr;
    }

    testsupport::TempDir dir_;
    // Declared ahead of the two prototype sources because their initialisers bind to it, and
    // members are constructed in declaration order.
    CUnitsDatabase units_;
    CUnitPrototypeSource prototypes_{units_};
    // The client gets a source of its own on the same database, so client and server do not share
    // a prototype source even though they run in one process.
    CUnitPrototypeSource clientPrototypes_{units_};
    CFigureManager figures_;
    std::unique_ptr<CWorldServer> world_;
    std::unique_ptr<CWorldServerPlayers> players_;
    std::unique_ptr<CWorldClient> client_;
    // Collects the network log so that a failed login or a missing client copy can print it with
    // the assertion.
    std::ostringstream netLog_;

private:
    // Process-wide state as it was before the test, put back by TearDown so that later tests in
    // the same process are not affected.
    FatalHandler previous_ = nullptr;
    std::string savedResources_;
    std::string savedWork_;
};

// Follows the lookups from a unit and its half to the world that made them, checks that values
// read that way equal the world's own, and last that the lookups stop finding a world once it is
// destroyed.
TEST_F(UnitServerWorldTest, HalvesFindTheWorldThatMadeTheirUnits) {
    CUnit* unit = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = HalfOf(unit);
    ASSERT_NE(half, nullptr);
    IUnitServerWorld* seen = half->GetServerWorld();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen, FindWorldForUnits(world_->GetMapObjectManager()));
    EXPECT_EQ(half->GetAIMap(), &world_->GetAIMap().GetMap());
    EXPECT_EQ(seen->CountUnits(), 1);
    // The half has no clock of its own to drift: after each step its Now must equal the world's
    // tick count.
    for (int tick = 0; tick < 3; ++tick) {
        Tick();
        EXPECT_EQ(half->Now(), world_->GetTickCount());
    }
    // The world's own state, as the half reads it.
    ASSERT_NE(seen->GetRouteObjects(), nullptr);
    EXPECT_EQ(seen->GetRouteObjects()->FindRouteObject(zonewriter::kUnitId), unit);
    // The hours spread over the day so that the light values can differ between rounds.
    // EnvironmentPass is run by hand after the hour is set, because no tick runs in this loop to
    // bring the values up to date.
    for (float hour : {0.0f, 6.0f, 12.0f, 21.0f}) {
        world_->SetWorldTime(hour);
        world_->EnvironmentPass();
        EXPECT_EQ(seen->GetNightLevel(), world_->GetNightLevelState()) << hour;
        EXPECT_EQ(seen->GetLightFactor(), world_->GetLightFactor()) << hour;
    }
    for (bool paused : {true, false}) {
        world_->SetPaused(paused);
        EXPECT_EQ(seen->IsPaused(), paused);
    }
    // The unit itself finds the server world too: the zone's AI map, no
    // local player, and items only of the world's item manager.
    IUnitWorld* units = FindUnitWorld(*unit);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units, FindServerWorldForUnits(world_->GetMapObjectManager()));
    EXPECT_TRUE(units->IsServerWorld());
    EXPECT_TRUE(units->HasAIMap());
    // Compares against the map's own answer instead of a fixed true or false, so the check holds
    // whatever the sample zone has at the unit's place.
    EXPECT_EQ(units->IsLayerOpen(3, unit->GetLocalPosition()),
              world_->GetAIMap().GetMap().IsLayerOpen(3, unit->GetLocalPosition()));
    EXPECT_EQ(units->GetLocalPlayer(), nullptr);
    EXPECT_EQ(units->FindPlayerByNumber(0), nullptr);
    EXPECT_EQ(units->FindItem(zonewriter::kUnitId), nullptr) << "a unit is no item";
    EXPECT_EQ(units->FindItem(-1), nullptr);

    // A manager of no world finds none, and a world that ends takes its
    // view with it.
    CMapObjectManager other;
    EXPECT_EQ(FindServerWorldForUnits(&other), nullptr);
    EXPECT_EQ(FindWorldForUnits(&other), nullptr);
    EXPECT_EQ(FindWorldForUnits(nullptr), nullptr);
    // The manager's address is taken before Destroy because afterwards it serves as nothing more
    // than a lookup key for a world that should no longer be found.
    CMapObjectManager* manager = world_->GetMapObjectManager();
    world_->Destroy();
    EXPECT_EQ(FindWorldForUnits(manager), nullptr);
    EXPECT_EQ(FindServerWorldForUnits(manager), nullptr);
}

TEST_F(UnitServerWorldTest, TheBlowSequenceStartsFromTheWorldsSeedAndGodModeComesFromThePlayer) {
    // Finds the unit again on each call because the worlds are replaced between calls. Drawing
    // advances the sequence, so two calls on one world would not be expected to return the same
    // four numbers.
    auto draws = [this] {
        IUnitServerWorld* seen = HalfOf(ServerUnit(zonewriter::kUnitId))->GetServerWorld();
        std::vector<std::int32_t> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(seen->DrawBlowRandom());
        return out;
    };
    const std::vector<std::int32_t> first = draws();
    MakeWorld();
    EXPECT_EQ(draws(), first) << "a world made after the same seed draws the same blows";
    // A second table with different contents: its first entries are 3, 7922 and 15841.
    std::uint32_t other[CRandom::kSize] = {};
    for (int i = 0; i < CRandom::kSize; ++i)
        other[i] = std::uint32_t(i * 7919u + 3u);
    // MakeWorld cannot be used for this third world, because it would put its own seed back into
    // the table. The steps that matter here are repeated by hand, with the seeding again before
    // Create.
    SharedRandom().SeedWith(other);
    world_.reset();
    world_ = std::make_unique<CWorldServer>();
    WorldServerLinks links;
    links.players = players_.get();
    links.prototypes = &prototypes_;
    links.figures = &figures_;
    world_->SetLinks(links);
    ASSERT_EQ(world_->Create(), 1);
    ASSERT_EQ(world_->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world_->GetZoneError();
    EXPECT_NE(draws(), first) << "another seed, other blows";

    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    CPlayer* player = world_->GetPlayerManager().CreatePlayer();
    ASSERT_NE(player, nullptr);
    // The level is read from the player at the time of the call, so a change to the field shows at
    // once, without a tick.
    for (std::uint8_t level : {0, 1, 2, 3}) {
        player->godMode = level;
        EXPECT_EQ(seen->GetGodModeLevel(player), level);
    }
    // A unit without a player has nobody to take the level from, and the answer is then 0.
    EXPECT_EQ(seen->GetGodModeLevel(nullptr), 0);
    ReleasePlayer(player);
}

// A half reaches friend and foe through its hit world. The masks have one bit per side: after side
// 3 is made friendly to side 5, bit 5 (value 32) is set, while hostile side 6 leaves bit 6 (value
// 64) clear.
TEST_F(UnitServerWorldTest, HitsReachTheWorldsSideRelations) {
    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    IUnitHitWorld* hits = seen->GetHitWorld();
    ASSERT_NE(hits, nullptr);
    world_->GetSideRelations().SetRelation(3, 5, CSideRelations::kFriendly, false);
    world_->GetSideRelations().SetRelation(3, 6, CSideRelations::kHostile, false);
    EXPECT_EQ(hits->GetFriendMask(3), world_->GetSideRelations().GetFriendMask(3));
    EXPECT_TRUE(hits->GetFriendMask(3) & (1u << 5));
    EXPECT_FALSE(hits->GetFriendMask(3) & (1u << 6));
    // The fixture's world is a single-player one (mode 1).
    ASSERT_EQ(world_->GetMode(), 1);
    EXPECT_FALSE(hits->IsNetworkGame());
}

TEST_F(UnitServerWorldTest, TheZonesUnitIdlesAndTheClientSeesItsStandCycle) {
    CUnit* unit = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = HalfOf(unit);
    ASSERT_NE(half, nullptr);
    // Placing the unit cleared its orders: it stands idle from the start.
    EXPECT_EQ(half->GetActionState(), kActionStandIdle);
    EXPECT_EQ(half->GetCurrentOrder().type, kOrderNone);
    StartClient();
    const Vector3 place = unit->GetLocalPosition();
    Tick();
    // The first tick starts the stand cycle at a phase of up to 50 ticks
    // back, which then holds.
    const std::int32_t shownAt = world_->GetTickCount();
    EXPECT_EQ(half->GetActionState(), kActionStandIdle);
    ASSERT_FALSE(half->GetCurrentSequence().Empty());
    // The start may lie before the first tick. If the sequence is first shown at tick 1, any start
    // from -49 to 1 is accepted.
    const std::int32_t start = unit->GetAnimationStart();
    EXPECT_LE(start, shownAt);
    EXPECT_GE(start, shownAt - 50);
    // It shows what its stand builder gives for its kind and posture.
    const AnimSequence shown = half->GetCurrentSequence();
    // The sequence is compared with the half's own stand builder, not with a fixed one, so the
    // check holds for whichever kind and posture the sample unit has.
    EXPECT_TRUE(shown.SameAs(half->GetStandSequence()));
    EXPECT_EQ(unit->GetAnimationB(), shown.steps.front().second);
    // Long enough to show that the start is not set again on later ticks: a half that restarted
    // its stand sequence would move the start and fail the checks below.
    for (int tick = 0; tick < 120; ++tick)
        Tick();
    EXPECT_EQ(half->GetActionState(), kActionStandIdle);
    EXPECT_EQ(unit->GetAnimationStart(), start);
    EXPECT_EQ(unit->GetLocalPosition().x, place.x);
    EXPECT_EQ(unit->GetLocalPosition().y, place.y);
    // The client's copy shows the same record from the same start while the
    // ticks run on, so its stand cycle plays on.
    CUnit* copy = ClientUnit(zonewriter::kUnitId);
    ASSERT_NE(copy, nullptr) << netLog_.str();
    EXPECT_EQ(copy->GetAnimationA(), unit->GetAnimationA());
    EXPECT_EQ(copy->GetAnimationB(), unit->GetAnimationB());
    EXPECT_EQ(copy->GetAnimationStart(), start);
    EXPECT_EQ(copy->GetAnimationMode(), unit->GetAnimationMode());
    // At least 120 ticks have passed since the start, so the client's clock may lag the server's
    // by up to 19 ticks and still pass. What matters is that it runs on while the start stays
    // fixed.
    EXPECT_GT(client_->GetTickCount(), start + 100);
}

// Gives three walks in turn and, tick by tick, compares the server's route with the client's copy.
// Each walk begins where the last one ended, so a later case also covers an order given to a unit
// that has already walked.
TEST_F(UnitServerWorldTest, AUnitOrderedToWalkArrivesThroughTheWorldsTicks) {
    CUnit* unit = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = HalfOf(unit);
    ASSERT_NE(half, nullptr);
    StartClient();
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    // Speed is given only after a few ticks of idling, once the client copy can exist. Without it
    // the unit would have no speed and the walks below would never finish.
    GiveSpeed(*unit);
    const Vector3 from = unit->GetLocalPosition();
    struct Case {
        const char* name;
        Vector3 goal;
    };
    // Goals are measured from the first position, not from the end of the previous walk. The first
    // walk covers about 3.6, the second goes about 4 back along x, and the third about 2.2 home.
    const Case cases[] = {
        {"diagonal", {from.x + 3.0f, from.y + 2.0f, 0.0f}},
        {"back along x", {from.x - 1.0f, from.y + 2.0f, 0.0f}},
        {"home", from},
    };
    for (const Case& c : cases) {
        const Vector3 start = unit->GetLocalPosition();
        const std::int32_t orderedAt = world_->GetTickCount();
        half->OrderMoveTo(c.goal, false, false, kUsualRouteLimit);
        // Needed because the unit can still hold a stand order from before this walk. Without the
        // flag the loop could end on the first tick, before the unit has taken a step.
        bool moved = false;
        int tick = 0;
        Vector3 last = start;
        // The limit turns a walk that never ends into a failure: the counter reaches 600 only when
        // the loop was not left through its break.
        for (; tick < 600; ++tick) {
            Tick();
            const Vector3 p = unit->GetLocalPosition();
            moved = moved || p.x != start.x || p.y != start.y;
            // The route starts when it is planned, so the unit walks from
            // where it stands a step at a time: it never jumps along it.
            EXPECT_LT(std::hypot(p.x - last.x, p.y - last.y), 0.25f) << c.name << " tick " << tick;
            // Checked on the first tick, while the order is fresh. A route may start at most one
            // tick before the order; an older start would put the unit already some way along it.
            if (tick == 0) {
                EXPECT_GE(half->GetRoute()->GetHeader().startTick, orderedAt - 1) << c.name;
            }
            last = p;
            // Every change of route reaches the client's copy in the same tick.
            CUnit* copy = ClientUnit(zonewriter::kUnitId);
            ASSERT_NE(copy, nullptr) << c.name;
            // The copy may not have a half, so the route is fetched through a null check and the
            // failure is reported by the assertion below instead of a crash.
            const CRoute* seen = copy->GetHalf() ? copy->GetHalf()->GetRoute() : nullptr;
            ASSERT_NE(seen, nullptr) << c.name;
            EXPECT_EQ(seen->GetType(), half->GetRoute()->GetType()) << c.name << " tick " << tick;
            EXPECT_EQ(seen->GetHeader().startTick, half->GetRoute()->GetHeader().startTick)
                << c.name << " tick " << tick;
            if (moved && half->GetCurrentOrder().type == kOrderStand)
                break;
        }
        ASSERT_TRUE(moved) << c.name;
        ASSERT_LT(tick, 600) << c.name << ": still walking";
        const Vector3 end = unit->GetLocalPosition();
        // The goal need not be hit exactly; stopping within half a unit counts as arrival.
        EXPECT_LT(std::hypot(end.x - c.goal.x, end.y - c.goal.y), 0.5f) << c.name;
        // Back to idling where it stopped, and found there by position.
        EXPECT_EQ(half->GetActionState(), kActionStandIdle) << c.name;
        std::vector<std::int32_t> near;
        // The unit must also be found by a search around its final position. A position changed
        // without updating the map's index would leave it listed where it started.
        world_->GetAIMap().QueryRadius(end, 0.5f, near);
        EXPECT_NE(std::find(near.begin(), near.end(), zonewriter::kUnitId), near.end()) << c.name;
    }
}

// The same order is given twice, first with no player on the unit and then with one, so the
// difference in the client's markers comes from the owner alone.
TEST_F(UnitServerWorldTest, APlayersOrderShowsItsRouteAndTargetOnItsClient) {
    CUnit* unit = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    CUnitServer* half = HalfOf(unit);
    ASSERT_NE(half, nullptr);
    StartClient();
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    GiveSpeed(*unit);
    const Vector3 from = unit->GetLocalPosition();
    const Vector3 goal{from.x + 3.0f, from.y + 2.0f, 0.0f};

    // A unit of no player tells nobody.
    half->OrderMoveTo(goal, false, false, kUsualRouteLimit);
    Tick();
    Tick();
    CUnit* copy = ClientUnit(zonewriter::kUnitId);
    ASSERT_NE(copy, nullptr);
    auto* seen = dynamic_cast<CUnitClientSpecific*>(copy->GetHalf());
    ASSERT_NE(seen, nullptr);
    // Slot 0 holds the marker for the route and slot 1 the one for the target; both stay empty for
    // the unowned unit even though it is walking.
    EXPECT_EQ(seen->GetOrderMarker(0), nullptr);
    EXPECT_EQ(seen->GetOrderMarker(1), nullptr);

    // The player's unit: its client shows the dots along the planned walk
    // and the ring at its goal.
    CPlayer* owner = nullptr;
    for (IWorldPlayer* p : players_->GetPlayers())
        if (auto* entry = dynamic_cast<CWorldPlayerEntry*>(p))
            owner = &entry->GetPlayer();
    ASSERT_NE(owner, nullptr);
    unit->SetPlayer(owner);
    // Read again because the unowned order has already moved the unit for two ticks; the dots are
    // expected to begin here, not at the first position.
    const Vector3 start = unit->GetLocalPosition();
    half->OrderMoveTo(goal, false, false, kUsualRouteLimit);
    Tick();
    Tick();
    auto* route = dynamic_cast<CParticle*>(seen->GetOrderMarker(0));
    auto* target = dynamic_cast<CParticle*>(seen->GetOrderMarker(1));
    ASSERT_NE(route, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(route->GetTypeId(), 8249);
    EXPECT_EQ(target->GetTypeId(), 8250) << "the route reaches its goal";
    EXPECT_NEAR(target->worldPosition.x, goal.x, 1e-3f);
    EXPECT_NEAR(target->worldPosition.y, goal.y, 1e-3f);
    // At least three particles make a line of dots, so that the first and last checked below are
    // different ones. They may lie up to 0.6 from the unit's start and from the goal.
    ASSERT_GE(route->particles.size(), 3u);
    const ParticleRecord* first = route->particles.front();
    const ParticleRecord* last = route->particles.back();
    EXPECT_LT(std::hypot(first->position.x - start.x, first->position.y - start.y), 0.6f);
    EXPECT_LT(std::hypot(last->position.x - goal.x, last->position.y - goal.y), 0.6f);
    // The unit lets go of the player before the world and the players are torn down.
    unit->SetPlayer(nullptr);
}

// Runs one list of orders twice from the same seed and compares the world's digest after each
// tick, so the first tick that differs is named. A third run without orders shows that the digest
// notices what units do.
TEST_F(UnitServerWorldTest, RecordedOrdersReplayToEqualDigestsEveryTick) {
    // Orders recorded as (tick, unit key, order), run twice from one seed.
    struct Recorded {
        int tick;
        std::int32_t key;
        int order; // 0 walk, 1 run, 2 stop
        float dx, dy;
    };
    // Offsets count from the unit's home position, not from where it stands when the order falls
    // due, so the goals stay the same however far it has walked. The stop at tick 45 comes before
    // the last walk at tick 50.
    const Recorded orders[] = {
        {3, zonewriter::kUnitId, 0, 3.0f, 1.0f},
        {20, zonewriter::kUnitId, 1, -2.0f, 2.0f},
        {45, zonewriter::kUnitId, 2, 0.0f, 0.0f},
        {50, zonewriter::kUnitId, 0, 1.0f, -1.0f},
    };
    auto run = [&](bool withOrders) {
        // Each run needs a fresh world and a freshly seeded table; continuing in the old world
        // would start from a different tick and state.
        MakeWorld();
        std::vector<std::uint64_t> digests;
        CUnit* unit = ServerUnit(zonewriter::kUnitId);
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return digests;
        GiveSpeed(*unit);
        const Vector3 home = unit->GetLocalPosition();
        for (int tick = 1; tick <= 90; ++tick) {
            // Orders due on a tick are given before that tick runs, so their effect is already in
            // that tick's digest. The digest of tick n therefore stands at index n - 1.
            for (const Recorded& o : orders) {
                if (!withOrders || o.tick != tick)
                    continue;
                CUnitServer* half = HalfOf(ServerUnit(o.key));
                if (!half)
                    continue;
                if (o.order == 2)
                    half->Stop();
                else
                    half->OrderMoveTo({home.x + o.dx, home.y + o.dy, 0.0f}, o.order == 1, false,
                                      kUsualRouteLimit);
            }
            Tick();
            digests.push_back(world_->Digest());
        }
        return digests;
    };
    const std::vector<std::uint64_t> first = run(true);
    const std::vector<std::uint64_t> second = run(true);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "tick " << i + 1;
    // The unit's half is in the digest: without the orders it differs from
    // the first order on.
    const std::vector<std::uint64_t> idle = run(false);
    ASSERT_EQ(idle.size(), first.size());
    // Index 1 is tick 2, before any order, so both runs must agree. Index 2 is tick 3, when the
    // first order is given, so they must part there.
    EXPECT_EQ(idle[1], first[1]);
    EXPECT_NE(idle[2], first[2]);
}

} // namespace

// The unit shoots at itself, which is enough to check what the arrow carries. The blow's values
// are all different, so a field copied to the wrong place would show in the comparison of images.
TEST_F(UnitServerWorldTest, ABowsBlowFliesAsTheWorldsArrowCarryingItsShooterAndBlow) {
    CUnit* unit = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(unit, nullptr);
    IUnitServerWorld* seen = HalfOf(unit)->GetServerWorld();
    ASSERT_NE(seen, nullptr);
    HitRecord blow;
    blow.amount = 7.5f;
    blow.skill = 42.0f;
    blow.location = 3;
    // Without the world's effect manager no arrow can be made: the blow is lost.
    EXPECT_FALSE(seen->ShootArrow(*unit, *unit, Vector3{1.0f, 2.0f, 3.0f}, blow));

    // The manager is local to this test, while the world belongs to the fixture. That is why the
    // world has to be destroyed at the end of the body: in TearDown it would come after the
    // manager is gone.
    CWorldEffects effects(*world_);
    effects.Init();
    WorldServerLinks links = world_->GetLinks();
    links.sourceEffects = &effects;
    world_->SetLinks(links);
    ASSERT_TRUE(seen->ShootArrow(*unit, *unit, Vector3{1.0f, 2.0f, 3.0f}, blow));
    CEffectArrowFigure* arrow = nullptr;
    // The arrow is looked up in the world's own effect list, which shows that it was really added
    // there. ShootArrow returns just success or failure.
    for (const auto& entry : world_->GetEffects().GetMap())
        if (auto* a = dynamic_cast<CEffectArrowFigure*>(entry.second))
            arrow = a;
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->shooterId, unit->GetKey());
    EXPECT_EQ(arrow->targetId, unit->GetKey());
    EXPECT_FLOAT_EQ(arrow->position.z, 3.0f);
    // The arrow holds the blow in its image form, so the blow is turned into one as well and the
    // two are compared element by element.
    const auto image = blow.ToImage();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), arrow->hitInfo));
    // The arrows go before the manager that made them.
    world_->Destroy();
}

namespace {

TEST(UnitFigureSizes, TheSizesComeFromTheFiguresBoxAndStayWithinAFootprint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Height is half the box's top above the feet, and base is its bottom. Raised off its feet:
    // centre 1.5 and reach 1.0 give top 2.5, so height 1.25 and base 0.5. With its top at -1 a box
    // gets height 0 but keeps base -3. Width and length are half extents held between 0 and 2, so
    // 9 and 5 both become 2. Values that are not finite give 0 for each size, not the upper limit.
    struct Case {
        const char* what;
        Vector3 centre, negative, positive;
        float height, base, width, length;
    } cases[] = {
        {"a person", {0, 0, 0.9f}, {-0.4f, -0.3f, -0.9f}, {0.4f, 0.3f, 0.9f}, 0.9f, 0.0f, 0.4f, 0.3f},
        {"raised off its feet", {0, 0, 1.5f}, {-0.2f, -0.2f, -1.0f}, {0.2f, 0.2f, 1.0f}, 1.25f, 0.5f, 0.2f, 0.2f},
        {"below its feet", {0, 0, -2.0f}, {-1, -1, -1}, {1, 1, 1}, 0.0f, -3.0f, 1.0f, 1.0f},
        {"wider than a footprint", {0, 0, 1}, {-9, -5, -1}, {9, 5, 1}, 1.0f, 0.0f, 2.0f, 2.0f},
        {"not a number", {nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"infinite", {0, 0, 0}, {-inf, -inf, -inf}, {inf, inf, inf}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"turned inside out", {0, 0, 1}, {1, 1, 1}, {-1, -1, -1}, 0.0f, 2.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const UnitFigureSizes s = CUnit::FigureSizesFromBox(c.centre, c.negative, c.positive);
        // The flags are the same for unusable boxes as for good ones, so they cannot be used to
        // tell whether the sizes were measured or fell back to 0.
        EXPECT_EQ(s.flags, 2u) << c.what;
        EXPECT_FLOAT_EQ(s.height, c.height) << c.what;
        EXPECT_FLOAT_EQ(s.baseHeight, c.base) << c.what;
        EXPECT_FLOAT_EQ(s.width, c.width) << c.what;
        EXPECT_FLOAT_EQ(s.length, c.length) << c.what;
    }
}

} // namespace

TEST_F(UnitServerWorldTest, ServerUnitsTakeTheirSizesFromTheirFigures) {
    // The zone's unit is a person (kind 50): its box is a fixed 1.0 across;
    // a beast of the same figure is measured across its figure (0.4).
    CUnit* person = ServerUnit(zonewriter::kUnitId);
    CUnit* beast = AddMarkerUnit(105, 52, 2, {24.0f, 20.0f, 1.0f});
    ASSERT_TRUE(person && beast);
    // The radius is 0.9 of half the box's width plus 0.05. The person's 1.0 gives 0.5 and the
    // beast's 0.4 gives 0.23, though both have the same figure. Figure height is 0.9 of the body
    // height: 2.7 out of 3.0.
    struct Case {
        CUnit* unit;
        float radius;
    } cases[] = {{person, 0.9f * 0.5f + 0.05f}, {beast, 0.9f * 0.2f + 0.05f}};
    for (const Case& c : cases) {
        ASSERT_NE(HalfOf(c.unit), nullptr) << c.unit->GetKey();
        EXPECT_FLOAT_EQ(c.unit->GetBodyHeight(), 3.0f) << c.unit->GetKey();
        EXPECT_FLOAT_EQ(c.unit->GetFigureHeight(), 2.7f) << c.unit->GetKey();
        EXPECT_FLOAT_EQ(c.unit->GetRadius(), c.radius) << c.unit->GetKey();
        // Upright, it sees from the whole figure height over the ground.
        const Vector3 at = c.unit->GetLocalPosition();
        EXPECT_FLOAT_EQ(c.unit->GetAimPoint().z, world_->GetGroundHeight(at.x, at.y) + 2.7f) << c.unit->GetKey();
    }
}

// A map file's unit takes its side as written; a side beyond the 32 the
// hostility masks hold refuses the unit instead of making it another side's.
TEST_F(UnitServerWorldTest, AMapFilesUnitOfASideBeyond31IsRefused) {
    // 0 and 31 are the two ends of the accepted range. Cut down to five bits, 32, 37 and 255 would
    // turn into sides 0, 5 and 31, so these values would expose a mask index that wraps instead of
    // a refusal.
    struct Case {
        int side;
        bool placed;
    } cases[] = {{0, true}, {31, true}, {32, false}, {37, false}, {255, false}};
    std::int32_t id = 110;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        std::stringbuf lines;
        // The event log's buffer is swapped for just this one call and put back before any
        // assertion. An assertion that returned early in between would leave the log writing to a
        // local buffer that no longer exists.
        std::streambuf* old = EventLog.rdbuf(&lines);
        CUnit* unit = AddMarkerUnit(id, 52, c.side, {24.0f, 20.0f, 1.0f});
        EventLog.rdbuf(old);
        // The whole text is compared, with id and side in it, so a refusal of another unit or for
        // another reason does not count.
        const std::string refusal = "Map-object record " + std::to_string(id) + " refused: side " +
                                    std::to_string(c.side) + " is outside 0..31";
        if (c.placed) {
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->GetSide(), c.side);
            EXPECT_EQ(unit->GetEnemySides(), world_->GetSideRelations().GetHostileMask(c.side));
            EXPECT_EQ(lines.str().find(refusal), std::string::npos);
        } else {
            EXPECT_EQ(unit, nullptr);
            EXPECT_EQ(world_->GetObjectById(id), nullptr) << "nothing half-made stays";
            EXPECT_NE(lines.str().find(refusal), std::string::npos) << lines.str();
        }
        // The id moves on after refusals too. The units of the first two cases stay in the world
        // as 110 and 111, so a reused id could find the wrong object.
        ++id;
    }
}

TEST_F(UnitServerWorldTest, AUnitOnFlatGroundSeesAnEnemyInFront) {
    CUnit* observer = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(observer, nullptr);
    const Vector3 at = observer->GetLocalPosition();
    CUnit* enemy = AddMarkerUnit(105, 52, 1, {at.x + 4.0f, at.y, 1.0f});
    ASSERT_NE(enemy, nullptr);
    // The mask has bit 1 set (value 2), the enemy's side. It is set directly on the unit, so the
    // outcome does not depend on the relations of the sample zone.
    observer->SetEnemySides(1u << 1);
    observer->TurnToDirection(Vector3{1.0f, 0.0f, 0.0f});
    const CAIMap& map = world_->GetAIMap().GetMap();
    // The sight line is checked apart from perception first. If the enemy is not seen later, this
    // tells a blocked line from a fault in the perception passes.
    EXPECT_GE(map.IsLineOfSight(observer->GetAimPoint(), enemy->GetAimPoint()), 0.1f);
    // Has to come before SharedPerceptionContext is used below, since it hands this world to that
    // shared context.
    ShareWorldPerception(*world_);
    CPerceptionRecord& record = HalfOf(observer)->GetLogic().record;
    // Perception is stepped directly instead of through Tick, so neither unit moves or turns
    // meanwhile. Several passes are run because one call need not reach a given unit.
    for (int tick = 0; tick < 12; ++tick)
        perception::UpdatePerception(*observer, record, SharedPerceptionContext());
    EXPECT_TRUE(record.IsSeen(enemy));
}

TEST_F(UnitServerWorldTest, TwoUnitsSentToOnePointDoNotStack) {
    // Two beasts, whose footprints come from their figures alone.
    CUnit* zones = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(zones, nullptr);
    const Vector3 at{zones->GetLocalPosition().x + 6.0f, zones->GetLocalPosition().y, 1.0f};
    CUnit* a = AddMarkerUnit(105, 52, 2, at);
    CUnit* b = AddMarkerUnit(106, 52, 2, {at.x + 4.0f, at.y, 1.0f});
    ASSERT_TRUE(a && b);
    // Guards the distance check at the end. With a radius near 0 two units on the same point would
    // pass it; the marker figure gives 0.23.
    ASSERT_GT(a->GetRadius(), 0.2f);
    for (int tick = 0; tick < 4; ++tick)
        Tick();
    // The goal lies midway between the two in x and 4 off in y, so both have the same distance of
    // about 4.5 to walk and neither has a head start.
    const Vector3 goal{at.x + 2.0f, at.y + 4.0f, 0.0f};
    for (CUnit* unit : {a, b}) {
        GiveSpeed(*unit);
        HalfOf(unit)->OrderMoveTo(goal, false, false, kUsualRouteLimit);
    }
    const auto distance = [](CUnit* u, const Vector3& p) {
        const Vector3 q = u->GetLocalPosition();
        return std::hypot(q.x - p.x, q.y - p.y);
    };
    int tick = 0;
    for (; tick < 300; ++tick) {
        Tick();
        // The first ticks are passed over because both units may still hold their old stand order
        // there, which would look like having arrived.
        if (tick > 10 && HalfOf(a)->GetCurrentOrder().type == kOrderStand &&
            HalfOf(b)->GetCurrentOrder().type == kOrderStand)
            break;
    }
    ASSERT_LT(tick, 300) << "still walking";
    // Both went there: one stands on the point, the other beside it, outside
    // its footprint.
    EXPECT_GE(distance(a, b->GetLocalPosition()), std::max(a->GetRadius(), b->GetRadius()));
    // The nearer unit has to be within 0.75 of the point and the other within 2.0, so a pair that
    // kept apart simply because one never went there fails.
    EXPECT_LT(std::min(distance(a, goal), distance(b, goal)), 0.75f);
    EXPECT_LT(std::max(distance(a, goal), distance(b, goal)), 2.0f);
}

// One killing has two effects to check: the victim's traces leave the stimulus map, and a friend
// nearby looks round at once. Traces and perception are prepared first, so that what changes
// afterwards comes from the death.
TEST_F(UnitServerWorldTest, ADeathDropsTheDeadsTracesAndMakesFriendlyOnlookersLookAtOnce) {
    CUnit* zones = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(zones, nullptr);
    const Vector3 at{zones->GetLocalPosition().x + 6.0f, zones->GetLocalPosition().y, 1.0f};
    // A victim and an onlooker of one side, a bystander of that side in front
    // of the onlooker, and a killer of another side behind the victim.
    CUnit* victim = AddMarkerUnit(105, 52, 2, at);
    CUnit* onlooker = AddMarkerUnit(106, 52, 2, {at.x, at.y + 3.0f, 1.0f});
    CUnit* bystander = AddMarkerUnit(107, 52, 2, {at.x + 3.0f, at.y + 3.0f, 1.0f});
    CUnit* killer = AddMarkerUnit(108, 52, 3, {at.x - 3.0f, at.y, 1.0f});
    ASSERT_TRUE(victim && onlooker && bystander && killer);
    {
        // The victim has a whole body to lose.
        const auto image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
        CUnitStats stats;
        ASSERT_TRUE(stats.LoadImage(image.data(), image.size()));
        victim->SetUnitStats(stats);
        ObjectParams params;
        // The blow below has an amount of 1000 against these 60 hit points, which leaves a wide
        // margin for whatever the victim's stats take off it.
        params.hitPoints = params.maxHitPoints = 60.0f;
        ASSERT_NE(victim->GetServerHalf(), nullptr);
        victim->GetServerHalf()->SetParameters(BlockFromObjectParams(params));
    }
    // A side is made friendly to itself explicitly, because the onlooker's reaction depends on the
    // friend mask of the victim's side.
    world_->GetSideRelations().SetRelation(2, 2, CSideRelations::kFriendly, false);
    ASSERT_TRUE(world_->GetSideRelations().GetFriendMask(2) & (1u << 2));
    onlooker->TurnToDirection(Vector3{1.0f, 0.0f, 0.0f});
    ShareWorldPerception(*world_);
    for (CUnit* unit : {victim, onlooker})
        for (int tick = 0; tick < 12; ++tick)
            perception::UpdatePerception(*unit, HalfOf(unit)->GetLogic().record, SharedPerceptionContext());
    CPerceptionRecord& record = HalfOf(onlooker)->GetLogic().record;
    // A unit without a player passes over a friend in its sight passes.
    ASSERT_FALSE(record.IsSeen(bystander));

    // Traces of the victim, of the killer, of another unit of the victim's
    // side, and of a unit of another side that bears the victim's id.
    struct TraceCase {
        std::int32_t unitId, side;
        bool kept;
    };
    // A trace is dropped when both unit id and side match the victim, 105 and 2. The fourth case
    // has the id with another side and the third the side with another id; both stay. The victim
    // has two traces, so removing just the first one found would fail.
    const std::vector<TraceCase> cases = {
        {105, 2, false}, {108, 3, true}, {106, 2, true}, {105, 3, true}, {105, 2, false},
    };
    std::vector<perceptionwriter::TraceFields> traces;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        perceptionwriter::TraceFields t;
        t.x = at.x + float(i);
        t.y = at.y;
        t.tick = std::int32_t(i) * 7;
        t.unitId = cases[i].unitId;
        t.side = cases[i].side;
        traces.push_back(t);
    }
    // The traces enter through the map's own loader, in the form of a saved section, so they are
    // filed into cells and sides as those of a real map would be.
    const std::vector<std::uint8_t> section = perceptionwriter::BuildStimulusSection(traces);
    CMemoryStream stream;
    stream.Write(section.data(), int(section.size()));
    // Writing leaves the position at the end of the stream, so it has to go back to the start
    // before Load reads.
    stream.Seek(0);
    CAIMap* map = world_->GetLoadedOwnAIMap();
    ASSERT_NE(map, nullptr);
    CStimulusMap& stimuli = map->GetStimulusMap();
    ASSERT_TRUE(stimuli.Load(stream));
    ASSERT_EQ(stimuli.GetTraceCount(), std::int64_t(cases.size()));

    // A deadly blow that lands whatever the victim's defence.
    HitRecord deadly;
    // The whole blow goes into one share, so the shares add up to 1 and no leftover default value
    // changes the result.
    for (float& share : deadly.shares)
        share = 0.0f;
    deadly.shares[1] = 1.0f;
    deadly.amount = 1000.0f;
    deadly.skill = std::numeric_limits<float>::max();
    ASSERT_EQ(HalfOf(victim)->OnAttacked(deadly, killer, killer), 1);
    ASSERT_TRUE(victim->IsDead());

    std::vector<std::pair<std::int32_t, std::int32_t>> left;
    // Walks through the cells and sides instead of relying on the trace count, so the result shows
    // which traces are left and not merely how many.
    for (int cy = 0; cy < stimuli.GetCellsDown(); ++cy)
        for (int cx = 0; cx < stimuli.GetCellsAcross(); ++cx)
            for (int side = 0; side < kStimulusSides; ++side)
                for (const CStimulusTrace* t : stimuli.GetCellTraces(cx, cy, side))
                    left.emplace_back(t->unitId, t->side);
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    for (const TraceCase& c : cases)
        if (c.kept)
            expected.emplace_back(c.unitId, c.side);
    // Cells are visited in map order and the cases in their written order, so both lists are
    // sorted before comparing. What remains is (105, 3), (106, 2) and (108, 3).
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    // The onlooker, forced to see, looked over every nearby unit at once and
    // used the flag up.
    EXPECT_TRUE(record.IsSeen(bystander));
    EXPECT_EQ(onlooker->GetFlags() & kFlagForcedToSee, 0);
}

TEST_F(UnitServerWorldTest, TheDifficultyInForceIsClampedAndANoiseReachesOnlyHostileListeners) {
    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    const int saved = GetSettings().difficultyInForce;
    // Pairs of the setting and the level units get: values below 0 count as 0 and values above 2
    // as 2, so -3 gives 0 and 7 gives 2.
    const int difficulties[][2] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 2}};
    for (const auto& c : difficulties) {
        GetSettings().difficultyInForce = c[0];
        EXPECT_EQ(seen->GetDifficulty(), c[1]) << c[0];
    }
    // The setting is process-wide and TearDown does not restore it. The loop above uses checks
    // that do not return early, so this line is reached.
    GetSettings().difficultyInForce = saved;

    CUnit* zones = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(zones, nullptr);
    const Vector3 at{zones->GetLocalPosition().x + 6.0f, zones->GetLocalPosition().y, 1.0f};
    CUnit* emitter = AddMarkerUnit(105, 52, 2, at);
    CUnit* hostile = AddMarkerUnit(106, 52, 3, {at.x + 3.0f, at.y, 1.0f});
    CUnit* friendly = AddMarkerUnit(107, 52, 4, {at.x, at.y + 3.0f, 1.0f});
    ASSERT_TRUE(emitter && hostile && friendly);
    // Both listeners are placed 3 away from the emitter, so distance cannot explain the
    // difference. One has the emitter's side 2 in its enemy mask (value 4), the other has an empty
    // mask.
    hostile->SetEnemySides(1u << 2);
    friendly->SetEnemySides(0);
    CPerceptionRecord& heard = HalfOf(hostile)->GetLogic().record;
    CPerceptionRecord& deaf = HalfOf(friendly)->GetLogic().record;
    // Sizes are taken beforehand because a record need not be empty; what counts is that exactly
    // one entry is added for the hostile unit and none for the other.
    const std::size_t before = heard.heard.size();
    const std::size_t friendlyBefore = deaf.heard.size();
    seen->EmitNoise(*emitter, 100.0f, 26);
    ASSERT_EQ(heard.heard.size(), before + 1);
    // Heard at the emitter's place after the blow's delay.
    EXPECT_EQ(heard.heard.back().delay, 26);
    EXPECT_FLOAT_EQ(heard.heard.back().x, at.x);
    EXPECT_FLOAT_EQ(heard.heard.back().y, at.y);
    EXPECT_EQ(deaf.heard.size(), friendlyBefore);
}

namespace {

// Owner keys by hero id, as the session's table gives them.
struct TableHeroOwners : IHeroOwners {
    // An unlisted hero gives -1, meaning no owner. The lookup uses find because indexing the map
    // would add the hero with key 0, which would look like a real owner.
    std::int32_t GetOwnerKey(std::int32_t heroId) override {
        auto found = keys.find(heroId);
        return found == keys.end() ? -1 : found->second;
    }
    std::map<std::int32_t, std::int32_t> keys;
};

TEST_F(UnitServerWorldTest, ABodysBelongingsAreLootableByItsOwnersUnitsOrByAnyoneWhenNobodyOwnsThem) {
    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    CUnit* zones = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(zones, nullptr);
    const Vector3 at{zones->GetLocalPosition().x + 6.0f, zones->GetLocalPosition().y, 1.0f};
    // Owner 7's dead hero 105 and its living hero 106, owner 9's hero 107, a
    // body nobody owns (108) and a body the world keeps nothing for (109).
    TableHeroOwners owners;
    // Only 105, 106 and 107 are listed, so 108 and 109 have no owner. The players are tied to
    // these keys through the units they hold: sameOwner through 106 and otherOwner through 107.
    owners.keys = {{105, 7}, {106, 7}, {107, 9}};
    WorldServerLinks links = world_->GetLinks();
    links.heroOwners = &owners;
    world_->SetLinks(links);
    CUnit* units[5] = {};
    for (int i = 0; i < 5; ++i) {
        units[i] = AddMarkerUnit(105 + i, 52, 2, {at.x + float(i), at.y, 1.0f});
        ASSERT_NE(units[i], nullptr);
    }
    // Belongings are stored for 105 and 108 alone. Body 109 is as ownerless as 108, so the
    // difference between their cases comes from having nothing stored.
    world_->StoreBodyBelongings(105, 0, 5, {});
    world_->StoreBodyBelongings(108, 0, 5, {});
    CPlayer* sameOwner = world_->GetPlayerManager().CreatePlayer();
    CPlayer* otherOwner = world_->GetPlayerManager().CreatePlayer();
    ASSERT_TRUE(sameOwner && otherOwner);
    units[1]->SetPlayer(sameOwner);
    units[2]->SetPlayer(otherOwner);

    struct Case {
        const char* what;
        int body;
        CPlayer* player;
        bool lootable;
    };
    // The body column is an index into units: 0 is id 105, 3 is 108 and 4 is 109. An owned body
    // needs a player with the same owner, an ownerless one is open even without a player, and one
    // without stored belongings is refused to both.
    const Case cases[] = {
        {"the owner's other hero", 0, sameOwner, true},
        {"another owner's hero", 0, otherOwner, false},
        {"no player", 0, nullptr, false},
        {"a body nobody owns, by a player", 3, otherOwner, true},
        {"a body nobody owns, without a player", 3, nullptr, true},
        {"a body the world keeps nothing for", 4, sameOwner, false},
        {"a body the world keeps nothing for, without a player", 4, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seen->CanLootBody(*units[c.body], c.player), c.lootable) << c.what;

    // The units give up their players before those are released, and the owner table is unlinked
    // because it is local while the world lives on until TearDown.
    units[1]->SetPlayer(nullptr);
    units[2]->SetPlayer(nullptr);
    ReleasePlayer(sameOwner);
    ReleasePlayer(otherOwner);
    links.heroOwners = nullptr;
    world_->SetLinks(links);
}

TEST_F(UnitServerWorldTest, APlayerSeesWhatItsVisibleSetHoldsAndAPlayerTheWorldDoesNotHoldIsNotJudged) {
    CWorldClient& client = StartClient();
    // Logging in takes several exchanges between client and server, so the world is stepped until
    // it is done, for at most 12 ticks.
    for (int tick = 0; tick < 12 && !client.IsLoggedIn(); ++tick)
        Tick();
    ASSERT_TRUE(client.IsLoggedIn()) << netLog_.str();
    CWorldPlayerEntry* entry = players_->FindEntry(0);
    ASSERT_NE(entry, nullptr);
    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    CUnit* zones = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(zones, nullptr);
    const Vector3 at{zones->GetLocalPosition().x + 6.0f, zones->GetLocalPosition().y, 1.0f};
    CUnit* shown = AddMarkerUnit(105, 52, 2, at);
    CUnit* hidden = AddMarkerUnit(106, 52, 2, {at.x + 2.0f, at.y, 1.0f});
    ASSERT_TRUE(shown && hidden);
    // The set as the player's last update left it, kept sorted.
    entry->VisibleIds() = {zonewriter::kUnitId, 105};
    // Ids from the zone and from this test are mixed, so their order is not taken for granted. No
    // tick runs after this, so the set stays as written until it has been asked.
    std::sort(entry->VisibleIds().begin(), entry->VisibleIds().end());
    // Made by the world's player manager but never given an entry among the world's players, so
    // there is no visible set to judge it by.
    CPlayer* stranger = world_->GetPlayerManager().CreatePlayer();
    ASSERT_NE(stranger, nullptr);

    struct Case {
        const char* what;
        IUnitPlayer* player;
        CUnit* object;
        bool sees;
    };
    // The same hidden unit appears with three different players. The held player does not see it,
    // while the stranger and the null player do: without a set the answer is yes, not no.
    const Case cases[] = {
        {"in the held player's set", &entry->GetPlayer(), shown, true},
        {"the zone's unit in that set", &entry->GetPlayer(), zones, true},
        {"outside the held player's set", &entry->GetPlayer(), hidden, false},
        {"a player the world does not hold", stranger, hidden, true},
        {"no player", nullptr, hidden, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seen->PlayerSees(c.player, *c.object), c.sees) << c.what;
    ReleasePlayer(stranger);
}

// The spell link as the world's units reach it: the objects it is asked to
// make and the class records it is asked for.
struct RecordingSpellWorks : ISpellWorks {
    // Absent casters and targets are stored as id -1, so a case can state its expected target as a
    // plain number.
    struct Made {
        const CSpell* spell;
        std::int32_t caster, target;
        Vector3 origin, point;
    };
    // Returns null after noting the call, so no spell object enters the world and nothing has to
    // be cleaned up after a cast.
    ISpellObject* MakeSpellObject(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                  IWorldObject* target, const Vector3& point, int) override {
        made.push_back(
            {spell.GetSpell(), caster ? caster->GetId() : -1, target ? target->GetId() : -1, origin, point});
        return nullptr;
    }
    bool IsSpellPathFree(IWorldSpell&, IWorldObject*, const Vector3&, IWorldObject&,
                         const Vector3&) override {
        return true;
    }
    // The question is noted before the answer is decided, so a test can tell an unknown record
    // from a link that was never asked. When the record is unknown, out is left untouched.
    bool GetSpellClassInfo(const CSpell& spell, SpellClassInfo& out) override {
        asked.push_back(&spell);
        if (!known)
            return false;
        out = info;
        return true;
    }
    std::vector<Made> made;
    std::vector<const CSpell*> asked;
    bool known = false;
    SpellClassInfo info;
};

TEST_F(UnitServerWorldTest, AUnitsSpellGoesToTheWorldsSpellLinkWithItsCasterTargetAndPlace) {
    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    // A unit's cast counts only in a game zone.
    world_->SetZoneType(kZoneGame);
    CUnit* caster = ServerUnit(zonewriter::kUnitId);
    ASSERT_NE(caster, nullptr);
    const Vector3 at{caster->GetLocalPosition().x + 6.0f, caster->GetLocalPosition().y + 1.0f, 1.0f};
    CUnit* target = AddMarkerUnit(105, 52, 2, at);
    ASSERT_NE(target, nullptr);
    RecordingSpellWorks works;
    WorldServerLinks links = world_->GetLinks();
    links.spells = &works;
    world_->SetLinks(links);

    // Lies 3 in x and 2 in y away from the target, so a spell sent to the wrong one of the two
    // places shows clearly.
    const Vector3 point{at.x - 3.0f, at.y + 2.0f, 0.0f};
    struct Case {
        const char* what;
        std::int32_t flags;
        CMapObject* target;
        std::int32_t madeTarget;
        Vector3 landing;
    };
    // In the last case the spell object gets no target (-1), yet it lands where the named unit
    // stands and not at the given point. The flag takes away the target but not its place.
    const Case cases[] = {
        {"on a unit", 0, target, 105, at},
        {"at a point", 0, nullptr, -1, point},
        {"aimed at the point with a unit named", CSpell::kCastAtPoint, target, -1, at},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpell spell;
        spell.spellFlags = c.flags;
        spell.targetCount = 1;
        works.made.clear();
        seen->ApplySpell(spell, *caster, Vector3{1.0f, 2.0f, 3.0f}, c.target, point);
        ASSERT_EQ(works.made.size(), 1u);
        const RecordingSpellWorks::Made& m = works.made.front();
        EXPECT_EQ(m.spell, &spell);
        EXPECT_EQ(m.caster, caster->GetKey());
        EXPECT_EQ(m.target, c.madeTarget);
        // The origin passed in was (1, 2, 3), but the spell starts from the caster's own position
        // in x and y.
        EXPECT_FLOAT_EQ(m.origin.x, caster->GetLocalPosition().x);
        EXPECT_FLOAT_EQ(m.origin.y, caster->GetLocalPosition().y);
        EXPECT_FLOAT_EQ(m.point.x, c.landing.x);
        EXPECT_FLOAT_EQ(m.point.y, c.landing.y);
        // The landing height is taken from the surface at the landing place plus 0.3, so the z
        // values written in the cases have no effect.
        EXPECT_FLOAT_EQ(m.point.z, world_->GetSurfaceHeight(c.landing.x, c.landing.y) + 0.3f);
    }
    // The recorder is local to this test and the world outlives it, so the link has to be cleared
    // before the body ends.
    links.spells = nullptr;
    world_->SetLinks(links);
}

TEST_F(UnitServerWorldTest, ASpellsClassRecordComesFromTheWorldsSpellLink) {
    IUnitServerWorld* seen = FindWorldForUnits(world_->GetMapObjectManager());
    ASSERT_NE(seen, nullptr);
    RecordingSpellWorks works;
    works.info.castTime = 17;
    works.info.projectileKind = 2;
    works.info.projectileSpeed = 4.5f;
    works.info.needsSight = false;
    works.info.silent = true;
    WorldServerLinks links = world_->GetLinks();
    // Copied before the spell link is put in, so it serves both as the unlinked case and as the
    // state to return to at the end.
    const WorldServerLinks without = links;
    links.spells = &works;

    struct Case {
        const char* what;
        bool linked, known, answer;
    };
    // The first case leaves known true although nothing is linked, so its refusal can come only
    // from the missing link. The second has the link but not the record, and there the link must
    // still have been asked.
    const Case cases[] = {
        {"no spell link", false, true, false},
        {"a link without the record", true, false, false},
        {"a link with the record", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world_->SetLinks(c.linked ? links : without);
        works.known = c.known;
        // Cleared for each case, so the comparison below covers this call alone: one question
        // about this very spell with a link, none without.
        works.asked.clear();
        CSpell spell;
        SpellClassInfo out;
        ASSERT_EQ(seen->GetSpellClassInfo(spell, out), c.answer);
        EXPECT_EQ(works.asked, c.linked ? std::vector<const CSpell*>{&spell} : std::vector<const CSpell*>{});
        if (c.answer) {
            EXPECT_EQ(out.castTime, 17);
            EXPECT_EQ(out.projectileKind, 2);
            EXPECT_FLOAT_EQ(out.projectileSpeed, 4.5f);
            EXPECT_FALSE(out.needsSight);
            EXPECT_TRUE(out.silent);
        }
    }
    world_->SetLinks(without);
}

} // namespace
