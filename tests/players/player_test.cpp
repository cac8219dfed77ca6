/*
 * Checks what a player does with its units, objects, active items, party and link, and what it
 * tells the half attached to it. The half used here writes down each call as text; Calls takes
 * that list and leaves it empty, so an expectation covers just what happened since the last look.
 * Many tests also count references, because a player holds one on each unit and object it keeps
 * and has to give it back. The first tests use simple fake units, the last ones real game units
 * that join and leave through their own SetPlayer.
 */
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/message_link.h"
#include "net/net_environment.h"
#include "players/party_fixtures.h"
#include "players/player.h"
#include "players/player_fixtures.h"
#include "players/server_player.h"

namespace {

using playertest::FakeUnit;
using playertest::RecordingHalf;

// The half manager has to be handed over before CreatePlayer, which attaches a half from it. If
// either pointer comes back null, the ASSERT ends SetUp and the test body does not run; TearDown
// still does, hence its check of the player.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        halves_.Init();
        players_.Init();
        players_.SetHalfManager(&halves_);
        player_ = players_.CreatePlayer();
        ASSERT_NE(player_, nullptr);
        half_ = static_cast<RecordingHalf*>(player_->GetHalf());
        ASSERT_NE(half_, nullptr);
    }
    void TearDown() override {
        if (player_)
            ReleasePlayer(player_);
    }
    // Calls of the half since the last look.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        // The swap leaves the half with an empty list, so no call is reported twice.
        calls.swap(half_->calls);
        return calls;
    }

    partytest::TestItemSupport items_;
    // Declared before the players, so the halves' manager is destroyed after them.
    playertest::HalfManager halves_;
    CPlayerManager players_;
    CPlayer* player_ = nullptr;
    // Borrowed from the player. After the player drops its half, this pointer and Calls must not
    // be used any more.
    RecordingHalf* half_ = nullptr;
};

TEST_F(PlayerTest, CreatePlayerAttachesAHalfAndNumbersItZero) {
    EXPECT_EQ(player_->GetNumber(), 0);
    EXPECT_EQ(player_->GetRefCount(), 1);
    EXPECT_EQ(player_->GetType(), CPlayer::kTypeCode);
    EXPECT_EQ(half_->GetPlayer(), player_);
    EXPECT_EQ(half_->GetRefCount(), 1);
    EXPECT_STREQ(player_->GetClassName(), "CPlayer");
    EXPECT_EQ(player_->GetClassCode(), 15);
    EXPECT_EQ(players_.FindPlayerByNumber(0), player_);
}

// Number and tick go to -1, which is not the state a player has after CreatePlayer: that one has
// number 0. A player that has been reset therefore needs a new number and a new half before it can
// serve again.
TEST_F(PlayerTest, ResetLeavesNumberAndTickAtMinusOneAndDropsTheHalf) {
    player_->pendingNotices = 3;
    player_->godMode = 2;
    player_->screen = 4;
    player_->lastGameTimeTick = 100;
    player_->GetParty().SetMoney(50);
    player_->Init();
    EXPECT_EQ(player_->GetNumber(), -1);
    EXPECT_EQ(player_->lastGameTimeTick, -1);
    EXPECT_EQ(player_->pendingNotices, 0u);
    EXPECT_EQ(player_->godMode, 0);
    EXPECT_EQ(player_->screen, 0);
    EXPECT_EQ(player_->GetParty().GetMoney(), 0);
    EXPECT_EQ(player_->GetHalf(), nullptr);
    // The half went back to its manager's pool.
    EXPECT_EQ(halves_.GetInstantCount(), 0);
}

// The second AddUnit finds the key already there and does nothing: no reference, no notice.
// Removing a stranger is just as quiet, so the final list holds one "owner 11", from the real
// removal.
TEST_F(PlayerTest, AUnitAddedTwiceIsStoredOnceWithOneReference) {
    FakeUnit unit(11);
    player_->AddUnit(&unit);
    player_->AddUnit(&unit);
    EXPECT_EQ(unit.refs, 1);
    EXPECT_EQ(player_->GetUnits().size(), 1u);
    EXPECT_EQ(player_->GetHighestUnitKey(), 11);
    EXPECT_EQ(Calls(), std::vector<std::string>{"owner 11"});
    FakeUnit stranger(12);
    EXPECT_EQ(player_->RemoveUnit(&stranger), nullptr);
    EXPECT_EQ(player_->RemoveUnit(&unit), &unit);
    EXPECT_EQ(unit.refs, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"owner 11"});
}

// Letting a unit go makes it call back and leave the table during the walk through it. Both tamed
// units, on either side of the plain one, must still be gone after a single call.
TEST_F(PlayerTest, ReleaseTamedUnitsLetsGoOfEveryTamedUnitInOneCall) {
    FakeUnit tamedA(1, true, 1), plain(2, true, 0), tamedB(3, true, 2);
    for (FakeUnit* u : {&tamedA, &plain, &tamedB})
        u->SetPlayer(player_);
    player_->ReleaseTamedUnits();
    EXPECT_EQ(player_->GetUnits().size(), 1u);
    EXPECT_NE(player_->FindUnit(2), nullptr);
    EXPECT_EQ(tamedA.player, nullptr);
    EXPECT_EQ(tamedB.player, nullptr);
    EXPECT_EQ(tamedA.refs, 0);
    EXPECT_EQ(tamedB.refs, 0);
    EXPECT_EQ(plain.refs, 1);
    // The fake units live on the stack, so the last one leaves before it is destroyed and the
    // player would be left with a dead pointer.
    plain.SetPlayer(nullptr);
}

// One unit ignores the request to leave, the other removes itself from the player. The first is
// asked once and then taken out by the player, so clearing cannot go on forever.
TEST_F(PlayerTest, ClearTablesEndsWithUnitsThatDoNotCallBack) {
    FakeUnit silent(1, false), polite(2, true);
    player_->AddUnit(&silent);
    polite.SetPlayer(player_);
    player_->ClearTables();
    EXPECT_TRUE(player_->GetUnits().empty());
    EXPECT_EQ(silent.refs, 0);
    EXPECT_EQ(polite.refs, 0);
    EXPECT_EQ(silent.setPlayerCalls, 1);
    EXPECT_EQ(polite.player, nullptr);
}

TEST_F(PlayerTest, ActiveItemsAreListedOnceAndDroppedWhenGone) {
    CParty& party = player_->GetParty();
    CBaseObject* item = party.GetItemManager()->RegisterInstant(partytest::kPlainKind, -1);
    CBaseObject* other = party.GetItemManager()->RegisterInstant(partytest::kPlainKind, -1);
    EXPECT_EQ(player_->AddActiveItem(item), 7);
    EXPECT_EQ(player_->AddActiveItem(item), 7);
    player_->AddActiveItem(other);
    EXPECT_EQ(player_->GetActiveItems().size(), 2u);
    Calls();
    // The key is read while the item is still registered; afterwards it serves to show that the
    // manager no longer finds it.
    const std::int32_t otherKey = other->GetKey();
    // A newly registered item has no references, so one is added first: its release is what brings
    // the count back to zero and sends the item to the pool.
    other->AddRef();
    other->Release(); // pooled: no longer in the manager
    // The test items' segment returns 0, so every key goes; the half is told.
    EXPECT_EQ(player_->UpdateActiveItems(), 5);
    EXPECT_TRUE(player_->GetActiveItems().empty());
    EXPECT_EQ(Calls(), std::vector<std::string>{"forget revealed"});
    EXPECT_EQ(party.GetItemManager()->FindInstant(otherKey), nullptr);
}

// The hero's name and the unit's key meet in NameToObjectId: adding "bren" gives the hero the id
// that the unit already carries. With no hero in the party the answer is false, not an access to
// an empty list.
TEST_F(PlayerTest, FirstHeroUnitNeedsAHero) {
    FakeUnit unit(NameToObjectId("bren"));
    EXPECT_FALSE(player_->IsFirstHeroUnit(&unit));
    player_->GetParty().AddHero("bren", "Human Hero", "Bren");
    EXPECT_TRUE(player_->IsFirstHeroUnit(&unit));
    EXPECT_FALSE(player_->IsFirstHeroUnit(nullptr));
    FakeUnit other(5);
    EXPECT_FALSE(player_->IsFirstHeroUnit(&other));
}

TEST_F(PlayerTest, ResendAllSetsEveryNoticeAndForgetsWhatWasSent) {
    // Null entries are enough, as the test asks only whether the tables are emptied.
    player_->GetObjectTable()[4] = nullptr;
    player_->GetEffectTable()[6] = nullptr;
    player_->ResendAll();
    EXPECT_EQ(player_->pendingNotices, CPlayer::kAllNotices);
    EXPECT_TRUE(player_->GetObjectTable().empty());
    EXPECT_TRUE(player_->GetEffectTable().empty());
    EXPECT_EQ(Calls(), std::vector<std::string>{"forget"});
}

TEST_F(PlayerTest, LinksAreClosedBeforeTheNextAndTheHalfIsReset) {
    CLocalLinkFactory unusedFactory;
    TRefHandle<CLocalLink> a(new CLocalLink), b(new CLocalLink), peerA(new CLocalLink);
    // The two links point at each other, so that the later check shows a connection that was
    // really ended.
    a->SetPeer(peerA.Get());
    peerA->SetPeer(a.Get());
    player_->SetLink(a.Get());
    EXPECT_EQ(player_->GetLink(), a.Get());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"forget", "clear"}));
    player_->SetLink(b.Get());
    // The old link is closed before the half is reset for the new one. The first SetLink had
    // nothing to close, and CloseLink ends with "forget" and without "clear".
    EXPECT_EQ(Calls(), (std::vector<std::string>{"close", "forget", "clear"}));
    EXPECT_FALSE(a->IsConnected());
    player_->CloseLink();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"close", "forget"}));
    EXPECT_EQ(player_->GetLink(), nullptr);
}

// HasQuestItem looks at the player's own objects and at what its units carry, but RemoveQuestItem
// takes from the player's own objects alone: item 43, carried by a unit, is found and yet not
// removed.
TEST_F(PlayerTest, ObjectsAndQuestItems) {
    partytest::TestItemManager manager;
    manager.Init();
    CBaseObject* letter = manager.RegisterInstant(partytest::kQuestKind, -1);
    partytest::AsItem(letter).quest = 42;
    CBaseObject* sword = manager.RegisterInstant(partytest::kPlainKind, -1);
    player_->AddObjects({letter, sword}, 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"objects 2 1"});
    EXPECT_EQ(letter->GetRefCount(), 1);
    EXPECT_EQ(player_->HasQuestItem(42), 1);
    EXPECT_EQ(player_->HasQuestItem(43), 0);
    FakeUnit carrier(9);
    carrier.carriedQuest = 43;
    player_->AddUnit(&carrier);
    EXPECT_EQ(player_->HasQuestItem(43), 1);
    Calls();
    EXPECT_EQ(player_->RemoveQuestItem(43), 0);
    const std::int32_t letterKey = letter->GetKey();
    EXPECT_EQ(player_->RemoveQuestItem(42), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"remove " + std::to_string(letterKey)});
    // The player held the only reference: the letter went back to its pool.
    EXPECT_EQ(manager.FindInstant(letterKey), nullptr);
    // An unknown key returns 0 and sends no notice; the next look at the calls finds "clear
    // objects" and nothing else.
    EXPECT_EQ(player_->RemoveObject(sword->GetKey() + 1000), 0);
    player_->ClearObjects();
    EXPECT_TRUE(player_->GetObjects().empty());
    EXPECT_EQ(Calls(), std::vector<std::string>{"clear objects"});
    player_->RemoveUnit(&carrier);
}

// The active items belong to the party that is being replaced, so their list is emptied along with
// it.
TEST_F(PlayerTest, SetPartyCopiesAndForgetsActiveItems) {
    CParty party;
    party.Init();
    party.SetMoney(12);
    party.AddHero("", "Human Hero", "Bren");
    player_->AddActiveItem(player_->GetParty().GetItemManager()->RegisterInstant(partytest::kPlainKind, -1));
    player_->SetParty(party);
    EXPECT_TRUE(player_->GetActiveItems().empty());
    EXPECT_EQ(player_->GetParty().GetMoney(), 12);
    EXPECT_EQ(player_->GetParty().GetHeroes().size(), 1u);
}

struct KeyCase {
    std::int32_t key;
    bool accepted;
};

// A refused key leaves the player registered as before. An accepted one moves it, so the old key
// finds nobody: after 37 is taken, the change to 0 has to free 37. Zero is a valid key.
TEST_F(PlayerTest, SetPlayerKeyRefusesNegativeAndTakenKeys) {
    CPlayer* other = players_.CreatePlayer();
    ASSERT_TRUE(players_.SetPlayerKey(other, 500));
    const KeyCase cases[] = {{-1, false}, {-7, false}, {500, false}, {37, true}, {0, true}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        const std::int32_t before = player_->GetKey();
        EXPECT_EQ(players_.SetPlayerKey(player_, c.key), c.accepted);
        EXPECT_EQ(player_->GetKey(), c.accepted ? c.key : before);
        EXPECT_EQ(players_.FindInstant(player_->GetKey()), player_);
        if (c.accepted) {
            EXPECT_EQ(players_.FindInstant(before), nullptr);
        }
    }
    EXPECT_EQ(players_.FindInstant(500), other);
    EXPECT_GE(players_.GetHighestKey(), 500);
    ReleasePlayer(other);
}

TEST_F(PlayerTest, EventsReachEveryPlayersHalf) {
    CPlayer* other = players_.CreatePlayer();
    auto* otherHalf = static_cast<RecordingHalf*>(other->GetHalf());
    players_.SendEventToAll(3, -4);
    players_.SendStringEventToAll(9, "hello");
    const std::vector<std::string> expected{"event 3 -4", "string event 9 hello"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(otherHalf->calls, expected);
    ReleasePlayer(other);
}

// Each of the two values is printed as its low byte: 0x1ab becomes ab and -1 becomes ff. The line
// ends with one newline whether or not the format has it. Conversions after the second stay in the
// text as they are, since there are no values for them.
TEST(ProtocolErrorTest, ReturnsZeroAndLogsTheText) {
    std::ostringstream log;
    SetNetLog(&log);
    const struct {
        const char* format;
        std::int32_t previous, current;
        const char* line;
    } cases[] = {
        {"Wrong packet ID prevID=%x curID=%x\n", 0x12, 0x1ab, "Wrong packet ID prevID=12 curID=ab"},
        {"Serv pkt read error prevID=%x curID=%x", 0, -1, "Serv pkt read error prevID=0 curID=ff"},
        {"Pkt read error prevID=%x curID=%x %s %x\n", 5, 6, "Pkt read error prevID=5 curID=6 %s %x"},
    };
    for (const auto& c : cases) {
        log.str("");
        EXPECT_EQ(ReportProtocolError(c.format, c.previous, c.current), 0);
        EXPECT_EQ(log.str(), std::string(c.line) + "\n");
    }
    // The stream is local, so the log is detached before it goes out of scope.
    SetNetLog(nullptr);
}

} // namespace

namespace {

TEST_F(PlayerTest, TheConsoleViewActsOnThePartyThroughTheHalf) {
    CPlayerConsoleView view(*player_);
    EXPECT_TRUE(view.HasServerHalf());
    view.SendPartyVariable("zs.town", 2.0f);
    PartyVariables vars;
    view.GetPartyVariables(vars);
    EXPECT_EQ(vars, (PartyVariables{{"zs.town", 2.0f}}));
    const struct {
        // The sum stops at the limits of the type and does not wrap: INT32_MAX - 1 plus 10 gives
        // INT32_MAX.
        std::int32_t start, add, result;
    } money[] = {{10, 5, 15}, {INT32_MAX - 1, 10, INT32_MAX}, {INT32_MIN + 1, -10, INT32_MIN}, {0, -3, -3}};
    for (const auto& m : money) {
        player_->GetParty().SetMoney(m.start);
        view.AddPartyMoney(m.add);
        EXPECT_EQ(player_->GetParty().GetMoney(), m.result);
    }
    player_->GetParty().AddHero("bren", "Human Hero", "Bren");
    EXPECT_EQ(view.GetHeroCount(), 1);
    const float before = player_->GetParty().GetHeroes()[0].stats.experience;
    view.AddHeroExperience(0, 10.0f);
    // The party has one hero, so indexes 1 and -1 are out of range and are ignored.
    view.AddHeroExperience(1, 10.0f);
    view.AddHeroExperience(-1, 10.0f);
    EXPECT_GT(player_->GetParty().GetHeroes()[0].stats.experience, before);
    view.SendParty();
    view.ResendParty();
    view.SetTrafficLog(1);
    EXPECT_EQ(player_->traceSizes, 1);
    // Money and experience change the party directly and do not reach the half; the variable and
    // the two party sends do.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"variable zs.town 2.000000", "party", "resend party"}));
    player_->SetHalf(nullptr);
    EXPECT_FALSE(view.HasServerHalf());
    // Without a half this does nothing. Its record cannot be looked at, because half_ is no longer
    // the player's.
    view.SendParty();
}

} // namespace

#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"

namespace {

TEST_F(PlayerTest, GameUnitsJoinAndLeaveThroughTheirPlayerInterface) {
    unittest::UnitManager units;
    units.Init();
    CUnit* a = unittest::MakeUnit(units);
    CUnit* b = unittest::MakeUnit(units);
    a->SetPlayer(player_);
    b->SetPlayer(player_);
    a->SetPlayer(player_);
    // One reference is the test's and one the player's; the repeated SetPlayer adds none and sends
    // no second notice.
    EXPECT_EQ(a->GetRefCount(), 2);
    std::vector<CUnit*> held;
    player_->GetUnits(held);
    EXPECT_EQ(held, (std::vector<CUnit*>{a, b}));
    EXPECT_EQ(player_->FindUnit(a->GetKey())->GetUnitKey(), a->GetKey());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"owner " + std::to_string(a->GetKey()),
                                                 "owner " + std::to_string(b->GetKey())}));
    a->SetPlayer(nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->GetPlayer(), nullptr);
    player_->GetUnits(held);
    EXPECT_EQ(held, std::vector<CUnit*>{b});
    // Clearing the tables takes the remaining unit away from the player.
    player_->ClearTables();
    EXPECT_EQ(b->GetPlayer(), nullptr);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_TRUE(player_->GetUnits().empty());
    player_->SendWeaponBroken(b->GetKey(), 2);
    Calls();
    a->Release();
    b->Release();
}

// A server half whose tame state the test sets.
class TameStateHalf : public CUnitServer {
public:
    int GetTameState() override { return tameState; }
    int tameState = 0;
};

// Each unit in made stands at the index of its case. The last case sets state 3 but attaches no
// half, so the state is never seen and the unit stays.
TEST_F(PlayerTest, GameUnitsAreReleasedByTheTameStateOfTheirHalf) {
    // Every nonzero state counts as tamed; a unit without a half is wild.
    struct Case {
        int state;
        bool withHalf;
        bool released;
    } const cases[] = {
        {0, true, false}, {1, true, true}, {2, true, true}, {3, true, true}, {3, false, false}};
    unittest::UnitManager units;
    units.Init();
    std::vector<CUnit*> made;
    std::vector<std::unique_ptr<TameStateHalf>> halves;
    for (const Case& c : cases) {
        CUnit* unit = unittest::MakeUnit(units);
        if (c.withHalf) {
            halves.push_back(std::make_unique<TameStateHalf>());
            // With this the count does not fall to zero when a unit lets go of its half, and the
            // unique_ptr remains the one that deletes it.
            halves.back()->AddRef(); // the test's own reference
            halves.back()->tameState = c.state;
            unit->SetUnitHalf(halves.back().get());
        }
        unit->SetPlayer(player_);
        made.push_back(unit);
    }
    player_->ReleaseTamedUnits();
    std::vector<CUnit*> held;
    player_->GetUnits(held);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("state " + std::to_string(c.state) + (c.withHalf ? " with half" : " without half"));
        EXPECT_EQ(made[i]->GetPlayer() == nullptr, c.released);
        EXPECT_EQ(std::count(held.begin(), held.end(), made[i]), c.released ? 0 : 1);
        EXPECT_EQ(made[i]->GetRefCount(), c.released ? 1 : 2);
    }
    // The player gives up the units that stayed, which leaves the test's reference as the last
    // one. The halves are then detached before the vector that owns them is destroyed.
    player_->ClearTables();
    for (CUnit* unit : made) {
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
    }
}

} // namespace
