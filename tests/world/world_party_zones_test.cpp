/*
 * Checks how a campaign's zone list decides which zones a party finds open. A small campaign is
 * written as text, packed, read back through the text manager and parsed into a map list, and
 * CWorldPartyZones then answers zone kinds and exits from that list. The tests use those answers
 * to open zones as party variables named "z." plus the zone, first directly through the party and
 * then through the login step, whose result depends on the game mode. The last test goes through
 * the server's players, where the world's own list takes the place of the program-wide one when it
 * is set.
 */
#include "world/world_party_zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_manager.h"
#include "players/game_data.h"
#include "players/player.h"
#include "test_support.h"
#include "world/world_map_list.h"
#include "world/world_players.h"
#include "world/world_server.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

namespace {

using writers::MapListWriter;

// An edge zone "Shore" whose exits lead to two game zones, a briefing zone,
// another edge zone, a zone the list does not have and no zone at all.
std::string LinkedCampaign() {
    MapListWriter w;
    w.Thalm("Isle", {"a", "b", "c", "d", "e"});
    w.Zone("Shore", "Isle", "edge").Res("shore", "shore");
    // These exits belong to "Shore", the zone added last, so the loop has to run before "Hills" is
    // added. The order of the targets is also the order in which GetLinkedZones must give them
    // back.
    for (const char* target : {"Hills", "Marsh", "Brief", "Cape", "Nowhere", "none"})
        w.Exit(target, 1).Deploy(0, 0, 1, 1).Remove(0, 0, 1, 1);
    w.Zone("Hills", "Isle", "game").Res("hills", "hills").Exit("Shore", 1);
    w.Zone("Marsh", "Isle", "game").Res("marsh", "marsh");
    w.Zone("Brief", "Isle", "brief").Res("brief", "brief");
    // Cape leads only to Marsh, so a party standing here opens a different set than one in Shore,
    // and a result fixed to Shore's exits would show.
    w.Zone("Cape", "Isle", "edge").Res("cape", "cape").Exit("Marsh", 1);
    return w.Text();
}

// Each test gets a freshly parsed list and an initialised party. The temporary directory is
// declared first and so destroyed last, after the text manager that was given a pack from it.
class WorldPartyZonesTest : public ::testing::Test {
protected:
    void SetUp() override {
        textwriter::TextPackWriter pack;
        pack.AddEntry("map.txt", LinkedCampaign());
        const std::string path = dir_.file("texts.res");
        pack.WriteFile(path);
        // Both steps are asserts because every test here asks the parsed list; with no pack added
        // or no campaign parsed, the later answers would mean nothing.
        ASSERT_EQ(texts_.AddPack(path.c_str()), 1);
        ASSERT_TRUE(list_.ParseFile(texts_, "map.txt"));
        party_.Init();
    }

    testsupport::TempDir dir_;
    CTextManager texts_;
    CWorldMapList list_;
    CParty party_;
};

TEST_F(WorldPartyZonesTest, TheListAnswersKindsAndExits) {
    // The kinds are numbers: 0 for a game zone, 1 for an edge zone, 2 for a briefing zone and -1
    // for a name the list does not have.
    const CWorldPartyZones zones(list_);
    EXPECT_EQ(zones.GetZoneKind("Shore"), 1);
    EXPECT_EQ(zones.GetZoneKind("Hills"), 0);
    EXPECT_EQ(zones.GetZoneKind("Brief"), 2);
    EXPECT_EQ(zones.GetZoneKind("Nowhere"), -1);
    EXPECT_EQ(zones.GetZoneKind("shore"), -1) << "names are matched exactly";
    // Links come back as written and unresolved: "Nowhere" has no zone and "none" stands for no
    // exit, yet both are listed. Whoever follows the links has to check the kind of each.
    EXPECT_EQ(zones.GetLinkedZones("Shore"),
              (std::vector<std::string>{"Hills", "Marsh", "Brief", "Cape", "Nowhere", "none"}));
    // A zone without exits and an unknown zone both give an empty list, so only GetZoneKind tells
    // the two apart.
    EXPECT_TRUE(zones.GetLinkedZones("Marsh").empty());
    EXPECT_TRUE(zones.GetLinkedZones("Nowhere").empty());
}

TEST_F(WorldPartyZonesTest, AnEdgeZoneOpensItsClosedGameZonesOnly) {
    // The pairs in "after" are all the zone variables expected, not just the changed ones. An
    // opened zone gets 1; a state set before, such as 2 or -1, is left as it was.
    struct Case {
        const char* what;
        const char* standsIn;
        std::vector<std::pair<std::string, float>> before;
        std::vector<std::pair<std::string, float>> after;
    } const cases[] = {
        {"edge zone, all closed", "Shore", {}, {{"z.Hills", 1.0f}, {"z.Marsh", 1.0f}}},
        {"edge zone, states kept where set",
         "Shore",
         {{"z.Hills", 2.0f}, {"z.Marsh", -1.0f}},
         {{"z.Hills", 2.0f}, {"z.Marsh", -1.0f}}},
        {"edge zone, one dimmed", "Shore", {{"z.Hills", 2.0f}}, {{"z.Hills", 2.0f}, {"z.Marsh", 1.0f}}},
        {"another edge zone", "Cape", {}, {{"z.Marsh", 1.0f}}},
        {"a game zone opens nothing", "Hills", {}, {}},
        {"a briefing zone opens nothing", "Brief", {}, {}},
        {"a zone not in the list", "Nowhere", {}, {}},
        {"no zone", "", {}, {}},
    };
    const CWorldPartyZones zones(list_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The party is shared by all cases, so its variables are cleared each time. "gtime" stands
        // in for an unrelated variable that opening zones must leave alone.
        party_.GetVariables().Clear();
        party_.GetVariables().Set("gtime", 3.0f);
        for (const auto& [name, value] : c.before)
            party_.GetVariables().Set(name, value);
        party_.SetZone(c.standsIn);
        party_.OpenLinkedZones(zones);
        for (const auto& [name, value] : c.after)
            EXPECT_FLOAT_EQ(party_.GetVariables().Get(name), value) << name;
        // Nothing else is touched: not the briefing, edge or unknown zones.
        EXPECT_EQ(party_.GetVariables().GetCount(), c.after.size() + 1);
        EXPECT_FLOAT_EQ(party_.GetVariables().Get("gtime"), 3.0f);
    }
}

TEST_F(WorldPartyZonesTest, TheLoginPartyFollowsTheGameMode) {
    CGameData data;
    // Two sources with different contents are prepared, a preset in Shore with 30 money and a
    // stored party in Hills with 5, so zone and money show which one a login used.
    data.Reset();
    data.AddPreset("edge");
    data.FindPreset("edge")->SetZone("Shore");
    data.FindPreset("edge")->SetMoney(30);
    data.SetNextPreset("edge");
    CParty stored;
    stored.Init();
    stored.SetZone("Hills");
    stored.SetMoney(5);
    ASSERT_TRUE(data.StorePartyByNumber(7, stored));

    // "ok" is the result of the login step, and the remaining fields describe the party
    // afterwards. A refusal leaves the party as it was, but so does mode 0, which still answers
    // true.
    struct Case {
        const char* what;
        int mode;
        std::int32_t partyId;
        bool ok;
        const char* zone;
        std::int32_t money;
        float hillsState;
        bool keepsOwnVariable;
    } const cases[] = {
        {"single player: the next preset, linked zones open", 1, 7, true, "Shore", 30, 1.0f, false},
        {"network: the stored party", 2, 7, true, "Hills", 5, 0.0f, false},
        {"network, other mode: the stored party", 3, 7, true, "Hills", 5, 0.0f, false},
        {"party id 0: an empty party", 2, 0, true, "", 0, 0.0f, false},
        {"no party under the id: refused, party kept", 3, 8, false, "Start", 99, 0.0f, true},
        {"mode 4: an empty party", 4, 7, true, "", 0, 0.0f, false},
        {"no game mode: party kept", 0, 7, true, "Start", 99, 0.0f, true},
    };
    const CWorldPartyZones zones(list_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a party marked with "Start", 99 and "own". If the marks survive,
        // the party was kept; if they are gone, it was replaced, even when the replacement is
        // empty.
        CParty party;
        party.Init();
        party.SetZone("Start");
        party.SetMoney(99);
        party.GetVariables().Set("own", 1.0f);
        EXPECT_EQ(PreparePartyAtLogin(party, c.mode, c.partyId, data, zones), c.ok);
        EXPECT_EQ(party.GetZone(), c.zone);
        EXPECT_EQ(party.GetMoney(), c.money);
        EXPECT_FLOAT_EQ(party.GetVariables().Get("z.Hills"), c.hillsState);
        EXPECT_EQ(party.GetVariables().Contains("own"), c.keepsOwnVariable);
    }
    // Checked once all the cases have run, so the later logins from stored or empty parties must
    // not have changed the current preset either.
    EXPECT_EQ(data.GetCurrentPreset(), "edge");
}

// A server world given a campaign of its own asks that one, not the
// program's, which here holds another campaign where "Shore" is a plain game
// zone: which zones a player may ask for, and which zones the party a player
// logs in with finds open.
TEST_F(WorldPartyZonesTest, TheServersPlayersAskTheWorldsOwnCampaign) {
    MapListWriter far;
    far.Thalm("Far", {"a", "b", "c", "d", "e"});
    far.Zone("Shore", "Far", "game").Res("shore", "shore").Exit("Elsewhere", 1);
    far.Zone("Elsewhere", "Far", "game").Res("elsewhere", "elsewhere");
    textwriter::TextPackWriter pack;
    pack.AddEntry("map.txt", far.Text());
    const std::string path = dir_.file("far.res");
    pack.WriteFile(path);
    CTextManager farTexts;
    ASSERT_EQ(farTexts.AddPack(path.c_str()), 1);
    // The list is program-wide, so it is emptied before parsing, and emptied again at the end to
    // keep this campaign out of later tests.
    GetWorldMapList() = CWorldMapList();
    ASSERT_TRUE(GetWorldMapList().ParseFile(farTexts, "map.txt"));

    CWorldServer world;
    CWorldServerPlayers players(world);
    // Mode 1 makes the login take the next preset, which puts the player in "Shore", a name both
    // campaigns have with different kinds.
    world.SetMode(1);
    CGameData& data = players.GetGameData();
    data.Reset();
    data.AddPreset("edge");
    data.FindPreset("edge")->SetZone("Shore");
    data.SetNextPreset("edge");

    struct Case {
        const char* what;
        const CWorldMapList* own;
        std::vector<std::string> campaign;
        std::vector<std::string> notCampaign;
        float hillsState;
    } const cases[] = {
        {"the world's own campaign",
         &list_,
         {"Shore", "Hills", "Brief", "Cape"},
         {"Elsewhere", "Nowhere"},
         1.0f},
        {"none of its own: the program's", nullptr, {"Shore", "Elsewhere"}, {"Hills", "Cape"}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same world and players serve both cases and only this pointer changes. Null makes
        // the questions fall back to the program-wide list.
        world.SetMapList(c.own);
        for (const std::string& zone : c.campaign)
            EXPECT_TRUE(players.IsCampaignZone(zone)) << zone;
        for (const std::string& zone : c.notCampaign)
            EXPECT_FALSE(players.IsCampaignZone(zone)) << zone;
        CPlayer player;
        ASSERT_TRUE(players.PreparePartyAtLogin(player, 0));
        EXPECT_EQ(player.GetParty().GetZone(), "Shore");
        EXPECT_FLOAT_EQ(player.GetParty().GetVariables().Get("z.Hills"), c.hillsState);
        // Zero in both cases for different reasons: in the world's own campaign Shore does not
        // lead to Elsewhere, and in the program's campaign Shore is a game zone, which opens
        // nothing.
        EXPECT_FLOAT_EQ(player.GetParty().GetVariables().Get("z.Elsewhere"), 0.0f);
    }
    GetWorldMapList() = CWorldMapList();
}

} // namespace
