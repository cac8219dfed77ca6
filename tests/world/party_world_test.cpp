// A party in the server world: its heroes entering at the entrance its zone
// record names, its carried items travelling in and out, and its records
// brought up to date from the units as it leaves.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/unit_logic.h"
#include "foundation/save_chunk.h"
#include "foundation/text_manager.h"
#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "mapobjects/server_halves.h"
#include "players/party_item_support.h"
#include "players/player_halves.h"
#include "players/player_server.h"
#include "units/unit_item_link.h"
#include "units/unit_motivations.h"
#include "world/hero_units_fixture.h"
#include "world/world_script_runner.h"
#include "players/game_data.h"
#include "world/saved_games.h"
#include "world/world_map_list.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_list_writer.h"
#include "writers/sample_mob.h"
#include "writers/sample_zone.h"
#include "writers/text_pack_writer.h"
#include "writers/zone_writer.h"

namespace {

using namespace worldfakes;

class PartyWorldTest : public HeroUnitsTest {
protected:
    void SetUp() override {
        RegisterPlayerHalves();
        HeroUnitsTest::SetUp();
        const auto spellsImage = gamedatatest::ItemSpellsImage();
        ASSERT_TRUE(GetSpellsDatabase().ReadImage(spellsImage.data(), spellsImage.size()));
        const auto itemsImage = gamedatatest::SampleItemsImage();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
        InstallPartyItems();
        writers::MapListWriter list;
        list.Thalm("ardan", {"a", "b", "c", "d", "e"});
        list.Zone("zone1", "ardan", "game").Res("zone1", "zone1");
        list.Exit("zone2", 1).Deploy(1.0f, 1.0f, 3.0f, 3.0f);
        list.Exit("zone3", 1).Deploy(5.0f, 5.0f, 7.0f, 7.0f);
        list.Exit("zone2", 2).Deploy(10.0f, 10.0f, 20.0f, 30.0f).View(90.0f);
        list.Exit("zone3", 2).Deploy(40.0f, 40.0f, 42.0f, 42.0f).DeployAngle(45.0f);
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", list.Text());
        pack.WriteFile(dir.file("maptexts.res"));
        ASSERT_EQ(texts.AddPack(dir.file("maptexts.res").c_str()), 1);
        ASSERT_TRUE(mapList.ParseFile(texts, "map.txt"));
        world->SetMapList(&mapList);
        world->SetZoneName("zone1");
        world->SetZoneValid(true);
    }
    void TearDown() override {
        HeroUnitsTest::TearDown();
        CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
        SetPartyItemSupport(nullptr);
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
    }
    CPlayerServer& HalfOf(CPlayer& player) {
        auto* half = dynamic_cast<CPlayerServer*>(player.GetHalf());
        EXPECT_NE(half, nullptr);
        return *half;
    }
    CTextManager texts;
    CWorldMapList mapList;
};

TEST_F(PartyWorldTest, HeroesEnterAtTheEntranceTheirZoneRecordNames) {
    const float pi = 3.14159265f;
    const CAIMap& ai = world->GetAIMap().GetMap();
    const float cx = ai.GetWidth() * 0.25f, cy = ai.GetHeight() * 0.25f;
    struct Case {
        const char* what;
        const char* zone;
        std::int32_t entrance;
        Vector3 entry;
        bool fixedAngle;
        float angle; // when fixed
    };
    const Case cases[] = {
        // Every exit of the record counts, not only the named ones kept.
        {"entrance 2", "zone1", 2, {15.0f, 20.0f, 0.0f}, false, 0.0f},
        {"a fixed deploy angle", "zone1", 3, {41.0f, 41.0f, 0.0f}, true, 45.0f * pi / 180.0f},
        {"an entrance past the exits", "zone1", 4, {0.0f, 0.0f, 0.0f}, false, 0.0f},
        {"a negative entrance", "zone1", -1, {0.0f, 0.0f, 0.0f}, false, 0.0f},
        {"an unknown zone", "zone9", 0, {0.0f, 0.0f, 0.0f}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleasePlayers();
        CPlayer& player = MakePlayer(0);
        player.GetParty().SetZone(c.zone);
        player.GetParty().SetEntryPoint(c.entrance);
        AddHeroRecord(player.GetParty(), "ann");
        AddHeroRecord(player.GetParty(), "bob");
        HalfOf(player).SetViewPoint({0.0f, 0.0f, 0.0f});
        world->AddPartyToWorld(&player, nullptr, true);
        const float a = c.fixedAngle ? c.angle : std::atan2(c.entry.y - cy, c.entry.x - cx) - pi / 2.0f;
        const auto& heroes = player.GetParty().GetHeroes();
        CUnit* first = UnitOf(heroes[0].unitId);
        CUnit* second = UnitOf(heroes[1].unitId);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NEAR(first->GetLocalPosition().x, c.entry.x, 1e-3f);
        EXPECT_NEAR(first->GetLocalPosition().y, c.entry.y, 1e-3f);
        EXPECT_NEAR(second->GetLocalPosition().x, c.entry.x + 1.2f * std::cos(a + pi), 1e-3f);
        EXPECT_NEAR(second->GetLocalPosition().y, c.entry.y + 1.2f * std::sin(a + pi), 1e-3f);
        // The camera moves to the entry point; the time outside does not count.
        EXPECT_NEAR(HalfOf(player).GetViewZ(), 0.0f, 1e-6f);
        EXPECT_EQ(player.lastGameTimeTick, world->GetTickCount());
        world->RemovePartyFromWorld(&player, nullptr);
    }
}

TEST_F(PartyWorldTest, TheEntryStartsTheZonesScriptsWhereAPartyMayEnter) {
    // Game and briefing zones place the heroes and start the scripts; a zone
    // started from the command line places none but starts its scripts all
    // the same; menus and edge zones do neither.
    struct Case {
        const char* what;
        std::int32_t zoneType;
        bool valid;
        bool start;
        bool scripts;
        bool heroes;
    } cases[] = {
        {"a game zone", kZoneGame, true, true, true, true},
        {"a briefing zone", kZoneBrief, true, true, true, true},
        {"the command-line zone", kZoneCommandLine, true, true, true, false},
        {"the command-line zone, no start", kZoneCommandLine, true, false, false, false},
        {"the command-line zone, not loaded", kZoneCommandLine, false, true, false, false},
        {"the main menu", kZoneMainMenu, true, true, false, false},
        {"an edge zone", kZoneEdge, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleasePlayers();
        CPlayer& player = MakePlayer(0);
        player.GetParty().SetZone("zone1");
        // A hero of its own per case: units of earlier cases may stay.
        AddHeroRecord(player.GetParty(), std::string("hero") + std::to_string(c.zoneType) + (c.valid ? "v" : "") +
                                             (c.start ? "s" : ""));
        world->SetZoneType(c.zoneType);
        world->SetZoneValid(c.valid);
        world->SetMapScriptsFlag(false);
        scripts.map = 0;
        world->AddPartyToWorld(&player, nullptr, c.start);
        // Five passes at once, then one every tick.
        EXPECT_EQ(scripts.map, c.scripts ? 5 : 0);
        world->WorldTick(false);
        EXPECT_EQ(scripts.map, c.scripts ? 6 : 0);
        EXPECT_EQ(UnitOf(player.GetParty().GetHeroes()[0].unitId) != nullptr, c.heroes);
        world->RemovePartyFromWorld(&player, nullptr);
    }
}

TEST_F(PartyWorldTest, LeavingStoresTheHeroesStateAndKeepsTheirPlaces) {
    CPlayer& player = MakePlayer(0);
    player.GetParty().SetZone("zone1");
    player.GetParty().SetEntryPoint(2);
    AddHeroRecord(player.GetParty(), "ann");
    AddHeroRecord(player.GetParty(), "bob");
    AddHeroRecord(player.GetParty(), "cid");
    CItem* sword = world->GetItemManager()->CreateItem("sword.iron");
    ASSERT_NE(sword, nullptr);
    player.GetParty().GetHeroes()[0].ClearItems();
    player.GetParty().GetHeroes()[0].AddWeapon(player.GetParty(), sword);
    ReleaseIfUnheld(sword);
    world->AddPartyToWorld(&player, nullptr, false);
    const auto& heroes = player.GetParty().GetHeroes();
    const std::int32_t ann = heroes[0].unitId, bob = heroes[1].unitId, cid = heroes[2].unitId;
    // Ann gains experience and a wound; bob moves and crouches; cid falls.
    CUnit* annUnit = UnitOf(ann);
    CUnitStats stats = annUnit->GetUnitStats();
    stats.experience = 77.0f;
    annUnit->SetUnitStats(stats);
    UnitOf(bob)->SetLocalPosition({33.0f, 34.0f, 0.0f});
    UnitOf(bob)->SetPosture(1, 1);
    UnitOf(cid)->SetDead(true);

    std::vector<CWorldServer::HeroPlacement> placements;
    world->RemovePartyFromWorld(&player, &placements);
    // A dead hero leaves the party and its body stays in the zone.
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_NE(world->GetObjectById(cid), nullptr);
    for (std::int32_t id : {ann, bob})
        EXPECT_EQ(world->GetObjectById(id), nullptr);
    EXPECT_EQ(heroes[0].stats.experience, 77.0f);
    EXPECT_EQ(heroes[1].posture, 1);
    ASSERT_EQ(heroes[0].weapons.size(), 1u);
    EXPECT_EQ(heroes[0].weapons[0]->GetOwner(), player.GetParty().GetItemManager());
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[1].unitId, bob);
    EXPECT_NEAR(placements[1].position.x, 33.0f, 1e-4f);

    // Entering again with the placements puts bob back where he stood.
    world->RemoveObject(cid);
    world->AddPartyToWorld(&player, &placements, false);
    EXPECT_TRUE(placements.empty());
    ASSERT_NE(UnitOf(bob), nullptr);
    EXPECT_NEAR(UnitOf(bob)->GetLocalPosition().x, 33.0f, 1e-4f);
    EXPECT_EQ(UnitOf(bob)->GetRequestedPosture(), 1);
    ASSERT_NE(UnitOf(ann)->GetWeapon(0), nullptr);
}

// Leaving a game zone, each hero record keeps whom its unit follows for its
// player (-1 for none); other zone types leave the follow ids as they were.
TEST_F(PartyWorldTest, LeavingAGameZoneStoresWhomEachHeroFollows) {
    struct Case {
        const char* what;
        std::int32_t zoneType;
        bool stored;
    };
    const Case cases[] = {{"a game zone", kZoneGame, true}, {"a briefing zone", kZoneBrief, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleasePlayers();
        world->SetZoneType(c.zoneType);
        CPlayer& player = MakePlayer(0);
        player.GetParty().SetZone("zone1");
        AddHeroRecord(player.GetParty(), "ann");
        AddHeroRecord(player.GetParty(), "bob");
        AddHeroRecord(player.GetParty(), "cid");
        world->AddPartyToWorld(&player, nullptr, false);
        auto& heroes = player.GetParty().GetHeroes();
        ASSERT_EQ(heroes.size(), 3u);
        const std::int32_t ann = heroes[0].unitId;
        // Bob follows ann; ann and cid follow nobody, ann's record still
        // naming an old leader.
        heroes[0].linkedUnit = heroes[2].unitId;
        heroes[1].linkedUnit = -1;
        heroes[2].linkedUnit = 7;
        CUnitLogic* brain = BrainOf(UnitOf(heroes[1].unitId));
        ASSERT_NE(brain, nullptr);
        CPlayerMotivation* follow = FindPlayerMotivation(*brain);
        ASSERT_NE(follow, nullptr);
        follow->SetTarget(*brain, UnitOf(ann));
        ASSERT_EQ(brain->GetPlayerTarget(), UnitOf(ann));

        world->RemovePartyFromWorld(&player, nullptr);
        ASSERT_EQ(heroes.size(), 3u);
        if (c.stored) {
            EXPECT_EQ(heroes[0].linkedUnit, -1);
            EXPECT_EQ(heroes[1].linkedUnit, ann);
            EXPECT_EQ(heroes[2].linkedUnit, -1);
        } else {
            EXPECT_EQ(heroes[0].linkedUnit, heroes[2].unitId);
            EXPECT_EQ(heroes[1].linkedUnit, -1);
            EXPECT_EQ(heroes[2].linkedUnit, 7);
        }
    }
}

// A restored zone sends every player the party it read (message 0x80).
TEST_F(PartyWorldTest, ARestoredZoneSendsEachPlayerThePartyItRead) {
    WriteSampleZones();
    ASSERT_EQ(world->NewZone("zone1.mpr", "zone1.mob", "zone1"), 1) << world->GetZoneError();
    world->SetZoneType(kZoneGame);
    CPlayer& player = MakePlayer(0);
    player.GetParty().SetZone("zone1");
    player.GetParty().GetVariables().Set("q.found", 3.0f);
    CMemoryStream state;
    world->SaveZone(state);
    player.GetParty().GetVariables().Set("q.found", 7.0f);
    CMemoryStream& out = HalfOf(player).GetOutgoing();
    out.Clear();

    state.Seek(0);
    state.SetVersion(kSaveChunkVersion);
    ASSERT_EQ(world->LoadSave(state, nullptr), 1) << world->GetZoneError();
    ASSERT_EQ(player.GetParty().GetVariables().Get("q.found"), 3.0f);
    CMemoryStream block;
    player.GetParty().Write(block, true);
    CMemoryStream message;
    message.WriteUInt8(0x80);
    message.WriteBlock(block);
    const std::string sent(reinterpret_cast<const char*>(out.GetBuffer()),
                           static_cast<std::size_t>(out.GetSize()));
    const std::string expected(reinterpret_cast<const char*>(message.GetBuffer()),
                               static_cast<std::size_t>(message.GetSize()));
    EXPECT_NE(sent.find(expected), std::string::npos);
}

TEST_F(PartyWorldTest, CarriedItemsTravelInAndOut) {
    struct Case {
        const char* what;
        std::int32_t zoneType;
        const char* zone;
        std::size_t carriedIn; // of a potion and the quest amulet
    };
    const Case cases[] = {
        // A single-player game zone takes only quest items meant for it.
        {"game zone", kZoneGame, "zone1", 0},
        {"briefing zone", kZoneBrief, "zone1", 1},
        {"edge zone", kZoneEdge, "zone1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleasePlayers();
        world->SetZoneType(c.zoneType);
        CPlayer& player = MakePlayer(0);
        CParty& party = player.GetParty();
        for (const char* text : {"potion", "amulet"}) {
            CItem* item = world->GetItemManager()->CreateItem(text);
            ASSERT_NE(item, nullptr);
            party.AddItem(item, true, false);
            ReleaseIfUnheld(item);
        }
        const std::size_t before = party.GetItems().size();
        world->AddPartyToWorld(&player, nullptr, false);
        EXPECT_EQ(player.GetObjects().size(), c.carriedIn);
        EXPECT_EQ(party.GetItems().size(), before - c.carriedIn);
        // Whatever was carried comes back into the party's list.
        world->RemovePartyFromWorld(&player, nullptr);
        EXPECT_TRUE(player.GetObjects().empty());
        EXPECT_EQ(party.GetItems().size(), before);
        world->ClearPartyItems(player);
        EXPECT_TRUE(party.GetItems().empty());
    }
}

TEST_F(PartyWorldTest, SyncingTakesTheLivingHeroesStateAndTheCarriedItemsButLeavesThePartyInTheWorld) {
    world->SetZoneType(kZoneBrief);
    CPlayer& player = MakePlayer(0);
    CParty& party = player.GetParty();
    party.SetZone("zone1");
    AddHeroRecord(party, "ann");
    AddHeroRecord(party, "bob");
    CItem* amulet = world->GetItemManager()->CreateItem("amulet");
    ASSERT_NE(amulet, nullptr);
    party.AddItem(amulet, true, false);
    ReleaseIfUnheld(amulet);
    world->AddPartyToWorld(&player, nullptr, false);
    ASSERT_EQ(player.GetObjects().size(), 1u);
    const auto& heroes = party.GetHeroes();
    const std::int32_t ann = heroes[0].unitId, bob = heroes[1].unitId;
    const float bobBefore = heroes[1].stats.experience;

    // Ann gains experience and picks up a sword; bob gains too, then falls.
    CUnit* annUnit = UnitOf(ann);
    CUnitStats stats = annUnit->GetUnitStats();
    stats.experience = 55.0f;
    annUnit->SetUnitStats(stats);
    CItem* sword = world->GetItemManager()->CreateItem("sword.iron");
    ASSERT_NE(sword, nullptr);
    ASSERT_GE(annUnit->AddWeapon(sword), 0);
    CUnitStats bobStats = UnitOf(bob)->GetUnitStats();
    bobStats.experience = 99.0f;
    UnitOf(bob)->SetUnitStats(bobStats);
    UnitOf(bob)->SetDead(true);

    world->SyncPartyFromWorld(player);
    // Both heroes and their units stay; the party's records take ann's state only.
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_NE(UnitOf(ann), nullptr);
    EXPECT_NE(UnitOf(bob), nullptr);
    EXPECT_EQ(heroes[0].stats.experience, 55.0f);
    EXPECT_EQ(heroes[1].stats.experience, bobBefore);
    bool swordInRecord = false;
    for (auto* weapon : heroes[0].weapons) {
        auto* item = dynamic_cast<CItem*>(weapon);
        swordInRecord = swordInRecord || (item && item->GetPrototype() == sword->GetPrototype());
    }
    EXPECT_TRUE(swordInRecord);
    // The carried amulet is in the party's list and still carried.
    auto* carried = dynamic_cast<CItem*>(player.GetObjects()[0]);
    ASSERT_NE(carried, nullptr);
    bool amuletListed = false;
    for (CBaseObject* listed : party.GetItems()) {
        auto* item = dynamic_cast<CItem*>(listed);
        amuletListed = amuletListed || (item && item->GetPrototype() == carried->GetPrototype());
    }
    EXPECT_TRUE(amuletListed);
    EXPECT_EQ(player.GetObjects().size(), 1u);
}

// The sample campaign as the sample data holds it: "Greenfold" and
// "Stonewatch" with an exit each way, their maps and object files from the
// sample writers.
class SampleCampaignTest : public PartyWorldTest {
protected:
    void SetUp() override {
        PartyWorldTest::SetUp();
        const std::string maps = (dir.path() / "maps").string();
        writers::WriteSampleZone(maps);
        writers::WriteSampleMobFile(maps);
        writers::WriteSecondSampleZone(maps);
        // An empty graph file: the first zone's graph is computed from its map.
        zonewriter::WriteBytes(maps + "/" + writers::kSampleZoneMap + ".grp", {});
        aiinfowriter::WriteSampleAiInfo(dir.path().string());
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", writers::SampleMapList());
        pack.WriteFile(dir.file("campaign.res"));
        ASSERT_EQ(campaignTexts.AddPack(dir.file("campaign.res").c_str()), 1);
        ASSERT_TRUE(campaign.ParseFile(campaignTexts, "map.txt"));
        world->SetMapList(&campaign);
        flow = std::make_unique<CGameFlow>(*world, data, campaign, PlatformSaveFiles(), shell);
    }
    void TearDown() override {
        flow.reset();
        PartyWorldTest::TearDown();
    }
    // The game flow enters the zone of the preset stand-in `trip` (a zone
    // state brings back the players' parties it holds), then the player's
    // party enters the world at the same entrance.
    void Enter(CPlayer& player) {
        ASSERT_EQ(flow->EnterZone(trip), 1) << flow->GetLastError();
        world->SetZoneType(kZoneGame);
        world->SetZoneValid(true);
        player.GetParty().SetZone(trip.GetZone());
        player.GetParty().SetEntryPoint(trip.GetEntryPoint());
        HalfOf(player).SetViewPoint({0.0f, 0.0f, 0.0f});
        world->AddPartyToWorld(&player, nullptr, true);
    }
    void Leave(CPlayer& player, const std::string& to, float gtime) {
        world->RemovePartyFromWorld(&player, nullptr);
        ASSERT_EQ(flow->LeaveZone(trip), 1) << flow->GetLastError();
        trip.SetZone(to);
        trip.SetEntryPoint(0);
        trip.GetVariables().Set("gtime", gtime);
    }

    CParty trip;
    CTextManager campaignTexts;
    CWorldMapList campaign;
    CGameData data;
    IGameFlowShell shell;
    std::unique_ptr<CGameFlow> flow;
};

TEST_F(SampleCampaignTest, APartyWalksIntoTheSecondZoneAndBackToTheFirstAsItLeftIt) {
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    AddHeroRecord(player.GetParty(), "bob");
    trip.Init();
    trip.SetZone("Greenfold");
    trip.GetVariables().Set("gtime", 6.0f);
    Enter(player);
    EXPECT_EQ(world->GetMapName(), "greenfold.mpr");
    ASSERT_EQ(world->GetMapAreas().size(), 1u);
    EXPECT_EQ(world->GetMapAreas()[0].name, "Stonewatch");
    // Something of the zone that its state must keep: an alarm raised here.
    world->InvokeAlarm(2, 11.0f, 12.0f, true);
    for (int i = 0; i < 20; ++i)
        world->WorldTick(false);
    const std::int32_t leftAt = world->GetTickCount();

    Leave(player, "Stonewatch", 6.0f);
    Enter(player);
    EXPECT_EQ(world->GetZoneName(), "Stonewatch");
    EXPECT_EQ(world->GetMapName(), "stonewatch.mpr");
    ASSERT_EQ(world->GetMapAreas().size(), 1u);
    EXPECT_EQ(world->GetMapAreas()[0].name, "Greenfold");
    EXPECT_EQ(world->GetAlarm(2).set, 0);
    // The heroes stand at Stonewatch's entrance 0, the middle of its deploy
    // rectangle (16..26, 60..76), on open ground of the zone's AI map.
    const CAIMap& ai = world->GetAIMap().GetMap();
    for (const CHeroRecord& hero : player.GetParty().GetHeroes()) {
        CUnit* unit = UnitOf(hero.unitId);
        ASSERT_NE(unit, nullptr);
        const Vector3 at = unit->GetLocalPosition();
        EXPECT_LT(std::hypot(at.x - 21.0f, at.y - 68.0f), 4.0f) << at.x << " " << at.y;
        EXPECT_TRUE(ai.HasOpenNeighbour(unit)) << at.x << " " << at.y;
    }
    EXPECT_NEAR(UnitOf(player.GetParty().GetHeroes()[0].unitId)->GetLocalPosition().x, 21.0f, 1e-3f);
    EXPECT_NEAR(UnitOf(player.GetParty().GetHeroes()[0].unitId)->GetLocalPosition().y, 68.0f, 1e-3f);

    // Back after half a game hour: the first zone's state with its alarm,
    // caught up by 50 ticks.
    Leave(player, "Greenfold", 6.5f);
    Enter(player);
    EXPECT_EQ(world->GetTickCount() - leftAt, 50);
    EXPECT_EQ(world->GetZoneName(), "Greenfold");
    // Greenfold's entrance from Stonewatch lies on its map: the middle of the
    // deploy rectangle (104..114, 56..72), on open ground.
    for (const CHeroRecord& hero : player.GetParty().GetHeroes()) {
        CUnit* unit = UnitOf(hero.unitId);
        ASSERT_NE(unit, nullptr);
        const Vector3 at = unit->GetLocalPosition();
        EXPECT_LT(std::hypot(at.x - 109.0f, at.y - 64.0f), 4.0f) << at.x << " " << at.y;
        EXPECT_TRUE(world->GetAIMap().GetMap().HasOpenNeighbour(unit)) << at.x << " " << at.y;
    }
    EXPECT_EQ(world->GetAlarm(2).set, 1);
    EXPECT_FLOAT_EQ(world->GetAlarm(2).x, 11.0f);
    EXPECT_EQ(trip.GetVariables().Get("zs.Greenfold"), 1.0f);
    EXPECT_EQ(trip.GetVariables().Get("zs.Stonewatch"), 1.0f);
    EXPECT_EQ(trip.GetVariables().Get("zt.Greenfold"), 6.0f);
}

TEST_F(PartyWorldTest, ARedeployedPartyComesBackFromTheNextPresetWhereItStood) {
    CPlayer& player = MakePlayer(0);
    player.GetParty().SetZone("zone1");
    player.GetParty().SetEntryPoint(2);
    AddHeroRecord(player.GetParty(), "ann");
    FakePlayer& seat = players.Add(0);
    seat.party = &player.GetParty();
    seat.unitPlayer = &player;
    // The party stands as preset "first"; "second" comes next with bob.
    CGameData data;
    data.AddPreset("first");
    data.AddPreset("second");
    AddHeroRecord(*data.FindPreset("second"), "bob");
    CParty scratch;
    data.SetNextPreset("first");
    data.LoadPartyPreset(scratch);
    data.SetNextPreset("second");

    world->AddPartyToWorld(&player, nullptr, false);
    const std::int32_t ann = player.GetParty().GetHeroes().at(0).unitId;
    ASSERT_NE(UnitOf(ann), nullptr);
    UnitOf(ann)->SetLocalPosition({33.0f, 34.0f, 0.0f});
    HalfOf(player).SetViewPoint({5.0f, 6.0f, 0.0f});

    CWorldScriptHost host(*world);
    host.SetGameData(&data);
    host.RedeployParty(3); // nobody's number: nothing happens
    EXPECT_NE(UnitOf(ann), nullptr);
    host.RedeployParty(0);

    // Ann went into the current preset with her place; bob stands there now,
    // with no camera move.
    const CParty* first = data.FindPreset("first");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetHeroes().size(), 1u);
    EXPECT_EQ(first->GetHeroes()[0].objectName, "ann");
    const auto& heroes = player.GetParty().GetHeroes();
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_EQ(heroes[0].objectName, "bob");
    EXPECT_EQ(UnitOf(ann), nullptr);
    CUnit* bob = UnitOf(heroes[0].unitId);
    ASSERT_NE(bob, nullptr);
    EXPECT_NEAR(bob->GetLocalPosition().x, 33.0f, 1e-4f);
    EXPECT_NEAR(bob->GetLocalPosition().y, 34.0f, 1e-4f);
    EXPECT_EQ(HalfOf(player).GetViewX(), 5.0f);
    EXPECT_EQ(HalfOf(player).GetViewZ(), -1313.0f);
    world->RemovePartyFromWorld(&player, nullptr);
}

} // namespace
