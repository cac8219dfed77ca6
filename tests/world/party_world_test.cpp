// A party in the server world: its heroes entering at the entrance its zone
// record names, its carried items travelling in and out, and its records
// brought up to date from the units as it leaves.
#include <gtest/gtest.h>

#include <cmath>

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
#include "world/hero_units_fixture.h"
#include "world/world_map_list.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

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
        for (CPlayer* player : made)
            player->Release();
        made.clear();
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
        for (CPlayer* player : made)
            player->Release();
        made.clear();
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

} // namespace
