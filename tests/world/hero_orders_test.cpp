// Heroes obey their player through their brains: the server world gives each
// placed hero a Player motivation (and the leader its party record names),
// and the player's orders, sent over the local link the single player uses,
// reach that motivation through the player's server half, checked on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "mapobjects/server_halves.h"
#include "net/message_link.h"
#include "players/game_message.h"
#include "players/player.h"
#include "players/player_halves.h"
#include "players/player_protocol.h"
#include "players/player_server.h"
#include "units/unit_motivations.h"
#include "units/unit_server.h"
#include "world/hero_placement.h"
#include "world/hero_units_fixture.h"
#include "world/world_players.h"
#include "writers/game_message_writer.h"
#include "writers/game_order_writer.h"

namespace {

using namespace worldfakes;
namespace gw = gamemsgwriter;

// Exercises the path from an encoded player order to the brain of the hero it names. Connect joins
// a player's server half to a local link and to the world's order handler; Send squeezes a
// message, passes it over that link and has the half read it at once. The effects then show in the
// hero's Player motivation, in its unit half's pending order and in the captured log. A test that
// sends orders has to call Connect before it places heroes, while placement alone is enough to
// give them their motivations and leaders.
class HeroOrdersTest : public HeroUnitsTest {
protected:
    // The half kind is registered before a test can make a player, because Connect expects the
    // player's half to be a CPlayerServer. The order handler refers to the world, so it has to
    // wait until the base SetUp has created one.
    void SetUp() override {
        RegisterPlayerHalves();
        HeroUnitsTest::SetUp();
        players = std::make_unique<CWorldServerPlayers>(*world);
        players->SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // The halves let go of the order handler first: the base TearDown releases the players and
    // empties `made`, after which this loop would find none of them. Clearing the half kind at the
    // end keeps the static registration from reaching later tests.
    void TearDown() override {
        for (CPlayer* p : made)
            if (auto* half = dynamic_cast<CPlayerServer*>(p->GetHalf()))
                half->SetOrderWorld(nullptr);
        HeroUnitsTest::TearDown();
        players.reset();
        CServerSpecificManager::RegisterHalfKind(CPlayerProtocol::kHalfKind, nullptr);
    }

    // The player's half takes messages from the client's end of a local link.
    CPlayerServer& Connect(CPlayer& player) {
        auto* half = dynamic_cast<CPlayerServer*>(player.GetHalf());
        EXPECT_NE(half, nullptr);
        clientLink = factory.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> links;
        // ConnectLocal returns the client's end; the server's end is collected from the factory,
        // where one connection must have left exactly one new link.
        factory.TakeNewLinks(links);
        EXPECT_EQ(links.size(), 1u);
        serverLink = links[0];
        player.SetLink(serverLink.Get());
        half->SetOrderWorld(players.get());
        half->SetState(CPlayerServer::kInGame);
        return *half;
    }
    // One codec member squeezes all messages of a test, in the order they are sent. Receive runs
    // inside this call, so a caller can check the order's effect as soon as Send returns.
    bool Send(CPlayerServer& half, const gw::Bytes& records) {
        const gw::Bytes squeezed = gw::Squeeze(records, toServer);
        CMemoryStream m;
        m.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        EXPECT_TRUE(clientLink->Send(m));
        return half.Receive();
    }
    static CUnitServer* HalfOf(CUnit* unit) { return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr; }

    std::unique_ptr<CWorldServerPlayers> players;
    std::vector<std::string> log;
    CLocalLinkFactory factory;
    TRefHandle<CLocalLink> clientLink;
    TRefHandle<CMessageLink> serverLink;
    CLzCodec toServer;
};

TEST_F(HeroOrdersTest, PlacedHeroesObeyThroughAPlayerMotivationAndTakeTheirLeaders) {
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    AddHeroRecord(player.GetParty(), "bob");
    CHeroRecord& ann = player.GetParty().GetHeroes()[0];
    CHeroRecord& bob = player.GetParty().GetHeroes()[1];
    // The link is set before placement, which turns the record's unit id into the motivation's
    // leader.
    bob.linkedUnit = ann.unitId;
    world->PlaceHeroes(&player, Records(player.GetParty()), {30.0f, 30.0f, 0.0f}, kIdentityQuaternion, nullptr);
    CUnit* annUnit = UnitOf(ann.unitId);
    CUnit* bobUnit = UnitOf(bob.unitId);
    ASSERT_TRUE(annUnit && bobUnit);
    for (CUnit* unit : {annUnit, bobUnit}) {
        CUnitLogic& brain = HalfOf(unit)->GetLogic();
        ASSERT_NE(FindPlayerMotivation(brain), nullptr);
        // Nothing of the unit's own outbids its owner.
        for (const CRefHandle& h : brain.GetMotivations())
            EXPECT_EQ(static_cast<CMotivation*>(h.Get())->GetKind(), kMotivationPlayer);
    }
    // The leader is checked in two places, in the motivation and as the target the brain reports;
    // following runs one way, so ann gets no leader from bob.
    EXPECT_EQ(FindPlayerMotivation(bobUnit)->followed.Get(), annUnit);
    EXPECT_EQ(FindPlayerMotivation(annUnit)->followed.Get(), nullptr);
    EXPECT_EQ(HalfOf(bobUnit)->GetLogic().GetPlayerTarget(), annUnit);

    // A unit a script makes is placed as a hero: it belongs to no player,
    // yet its brain starts over under a Player motivation like any other.
    world->AddUnitToServer(77, "Hero", "stray", {40.0f, 40.0f, 0.0f});
    CUnit* stray = UnitOf(77);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->GetPlayer(), nullptr);
    EXPECT_NE(FindPlayerMotivation(stray), nullptr);
}

TEST_F(HeroOrdersTest, OrdersOverTheLocalLinkReachTheMotivationAndBadOnesAreLoggedAndIgnored) {
    CPlayer& player = MakePlayer(0);
    AddHeroRecord(player.GetParty(), "ann");
    AddHeroRecord(player.GetParty(), "bob");
    CHeroRecord& ann = player.GetParty().GetHeroes()[0];
    CHeroRecord& bob = player.GetParty().GetHeroes()[1];
    // A new link starts the player afresh: the link comes first.
    CPlayerServer& server = Connect(player);
    world->PlaceHeroes(&player, Records(player.GetParty()), {30.0f, 30.0f, 0.0f}, kIdentityQuaternion, nullptr);
    CUnit* annUnit = UnitOf(ann.unitId);
    CUnit* bobUnit = UnitOf(bob.unitId);
    ASSERT_TRUE(annUnit && bobUnit);
    ASSERT_EQ(annUnit->GetPlayer(), static_cast<IUnitPlayer*>(&player));
    // This reference is kept through the whole table, so the cases reset the motivation in place
    // and do not replace it.
    CPlayerMotivation& m = *FindPlayerMotivation(annUnit);
    CUnitServer& half = *HalfOf(annUnit);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        gw::Bytes message;
        bool reaches;
    };
    // The third argument of Move arrives as the run flag: the first case sends 1 and finds 1 in
    // the pending order. The refused cases are well-formed messages whose content fails a check: a
    // NaN coordinate, a target key with no object, or a slot that cannot be used.
    const Case cases[] = {
        {"move", gw::Move(0x30, {ann.unitId}, 1, {33.0f, 34.0f, 0.0f}), true},
        {"move to a NaN point", gw::Move(0x30, {ann.unitId}, 1, {nan, 34.0f, 0.0f}), false},
        {"move and fight", gw::Move(0x3a, {ann.unitId}, 0, {35.0f, 31.0f, 0.0f}), true},
        {"follow bob", gw::SetTarget(ann.unitId, bob.unitId), true},
        {"follow a key nothing has", gw::SetTarget(ann.unitId, 424242), false},
        {"use slot 9 at a point", gw::ActionAtPoint(9, ann.unitId, {31.0f, 31.0f, 0.0f}, 0), false},
        {"use slot 9 on bob", gw::ActionOnObject(9, ann.unitId, bob.unitId, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Motivation, brain and unit are all emptied between cases. Otherwise the order left by
        // "move" would still be there when the NaN point is refused, and the refusal would look
        // like an order that got through.
        m.Clear();
        half.GetLogic().StopAction();
        half.Stop();
        log.clear();
        ASSERT_TRUE(Send(server, c.message)) << "the message itself is well formed";
        // An order kind or a leader counts as arrival, so the same test serves moves and follows.
        const bool reached = m.orderKind != kOwnerOrderNone || m.followed.Get() != nullptr;
        EXPECT_EQ(reached, c.reaches);
        EXPECT_EQ(log.size(), c.reaches ? 0u : 1u);
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        if (std::string(c.what) == "move") {
            EXPECT_EQ(m.orderKind, kOwnerOrderMove);
            EXPECT_EQ(half.GetPendingOrder().type, kOrderMove);
            EXPECT_FLOAT_EQ(half.GetPendingOrder().point[0], 33.0f);
            EXPECT_EQ(half.GetPendingOrder().runFlag, 1);
        }
    }
    m.Clear();
}

} // namespace
