// The server world's creation, tick, activation, effects, spells, queries,
// alarms, belongings, and the replay of a seeded run.
#include <cmath>
#include <filesystem>
#include <limits>

#include "players/party.h"
#include "players/player.h"
#include "units/unit.h"
#include "world_fixture.h"

namespace {

using namespace worldfakes;

// Adds nothing to ServerWorldTest; it just gives these tests a suite name of their own. The world,
// the fakes behind its links and the fake objects the tests inspect all come from the base
// fixture, which has already created the world when a test body starts.
class ServerTest : public ServerWorldTest {};

TEST_F(ServerTest, CreateNeedsTheMessageBase) {
    EXPECT_TRUE(world->IsMessageBaseOpen());
    EXPECT_EQ(world->GetMessageBase().GetString("SrvErrMsg", "ServerFull", ""), "The server is full.");
    std::filesystem::remove(dir.path() / "SMessBase.reg");
    // The exception is caught by hand because its text is checked too, which EXPECT_THROW can't
    // do. FAIL() covers the case where Create returns normally.
    try {
        world->Create();
        FAIL() << "created without a message base";
    } catch (const FatalReport& report) {
        EXPECT_NE(
            std::string(report.what()).find("CWorldServer::Create.\n Can't opent message base resource.\n"),
            std::string::npos);
    }
    // A damaged file is no message base either.
    testsupport::WriteBytes((dir.path() / "SMessBase.reg").string(), {1, 2, 3, 4, 5, 6, 7, 8});
    // Here the file exists but its eight bytes don't load, so this covers a failure to read, where
    // the removal above covered a failure to open.
    EXPECT_THROW(world->Create(), FatalReport);
}

TEST_F(ServerTest, SecondCreateStartsClean) {
    // Each setting below moves some state away from its starting value, so the checks after the
    // second Create prove a real reset. Mode 2 matters for the factory check: it makes a network
    // link factory, which Create must then drop.
    world->SetMode(2);
    world->SetZoneType(kZoneGame);
    AddUnit(4, {1, 1, 0});
    world->SetWind({0, 1, 0}, 0.9f);
    world->SetPaused(true);
    ASSERT_EQ(world->Create(), 1);
    EXPECT_EQ(world->GetMode(), 0);
    EXPECT_EQ(world->GetNetLinkFactory(), nullptr);
    EXPECT_NE(world->GetLocalLinkFactory(), nullptr);
    EXPECT_EQ(world->GetObjects().GetCount(), 0u);
    // The fixture keeps the fake object alive, so it can still be read after the world lets go.
    // The world must give back its reference and detach the object exactly once.
    EXPECT_EQ(objects[0]->refs, 0);
    EXPECT_EQ(objects[0]->detaches, 1);
    // The test sets neither the sun nor the weather, so these are the values that Create itself
    // leaves behind.
    EXPECT_EQ(world->GetSunIntensity(), 0.4f);
    EXPECT_EQ(world->GetZoneWeather(), kWeatherRain);
    EXPECT_EQ(world->GetZoneType(), kZoneNone);
    EXPECT_FALSE(world->IsPaused());
    EXPECT_EQ(world->GetTickCount(), 0);
}

TEST_F(ServerTest, ModeStaysOnceSetAndNetworkModesMakeOneFactory) {
    EXPECT_EQ(world->SetMode(1), 1);
    // SetMode returns the mode in force, not the one asked for. With mode 1 already set, asking
    // for 4 still answers 1.
    EXPECT_EQ(world->SetMode(4), 1);
    EXPECT_EQ(world->GetNetLinkFactory(), nullptr);
    // Create puts the mode back to 0, which lets the next SetMode take effect on the same world.
    ASSERT_EQ(world->Create(), 1);
    EXPECT_EQ(world->SetMode(2), 2);
    CNetLinkFactory* factory = world->GetNetLinkFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(world->SetMode(2), 2);
    // Repeating the mode must hand back the same factory. A second one would replace an object
    // that callers may already hold a pointer to.
    EXPECT_EQ(world->GetNetLinkFactory(), factory);
    world->DropNetLinkFactory();
    EXPECT_EQ(world->GetNetLinkFactory(), nullptr);
}

TEST_F(ServerTest, ResetEmptiesEveryTable) {
    world->SetZoneType(kZoneGame);
    FakeObject& unit = AddUnit(4, {1, 1, 0});
    world->ActivateObject(unit);
    FakeEffect& effect = MakeEffect(9);
    world->AddEffect(effect);
    world->InvokeAlarm(1, 2, 3, true);
    world->SetPrecipitation(kWeatherRain, 20);
    world->EnvironmentPass();
    // Makes sure the rain has really dimmed the light, so that the 1.0 expected after Reset is a
    // change and not a value that never moved.
    ASSERT_EQ(world->GetLightFactor(), 0.9f);
    world->Reset();
    EXPECT_EQ(world->GetObjects().GetCount(), 0u);
    EXPECT_EQ(world->GetActiveObjects().GetCount(), 0u);
    EXPECT_EQ(world->GetDynamicObjects().GetCount(), 0u);
    EXPECT_EQ(world->GetEffects().GetCount(), 0u);
    EXPECT_EQ(world->GetObjects().GetLargestId(), 0);
    EXPECT_EQ(effect.refs, 0);
    EXPECT_EQ(effect.detaches, 1);
    EXPECT_EQ(unit.refs, 0);
    EXPECT_EQ(world->GetZoneType(), kZoneNone);
    EXPECT_EQ(world->GetLightFactor(), 1.0f);
    EXPECT_EQ(world->GetAlarm(1).set, 0);
    // These are lower bounds because the fakes count from the start of the fixture, and an earlier
    // call may have cleared them as well.
    EXPECT_GE(map.clears, 1);
    EXPECT_GE(sides.resets, 1);
}

// The passes lie 64 ticks apart from tick 3: 3, 67, 131. The next would be 195, so a loop of 140
// ticks sees exactly three.
TEST_F(ServerTest, EnvironmentPassRunsAtTicksThreeSixtySevenAndOneThirtyOne) {
    FakeObject& unit = AddUnit(4, {1, 1, 0}, true);
    std::vector<std::int32_t> passes;
    for (int i = 0; i < 140; ++i) {
        // The refresh counter is compared around each single tick, which ties a refresh to the
        // tick that caused it. WorldTick has already advanced the count when it is read, so the
        // first turn of the loop is tick 1.
        const int before = unit.refreshes;
        world->WorldTick(false);
        if (unit.refreshes != before)
            passes.push_back(world->GetTickCount());
    }
    EXPECT_EQ(passes, (std::vector<std::int32_t>{3, 67, 131}));
}

TEST_F(ServerTest, PausedWorldServesPlayersButStandsStill) {
    world->SetMode(1);
    world->SetZoneType(kZoneGame);
    world->SetZoneValid(true);
    world->SetMapScriptsFlag(true);
    FakePlayer& p = players.Add(0);
    world->SetPaused(true);
    for (int i = 0; i < 3; ++i)
        world->Segment();
    // Two counters are kept apart here: segments go on counting while the world is paused, ticks
    // don't. Code that measures world time must use the tick count.
    EXPECT_EQ(world->GetTickCount(), 0);
    EXPECT_EQ(world->GetSegmentCount(), 3);
    EXPECT_EQ(scripts.map + scripts.console, 0);
    EXPECT_EQ(p.tickSteps, 0);
    // Each paused Segment still flushes the player's link once, so a pause doesn't hold back data
    // already waiting to go out.
    EXPECT_EQ(std::count(p.sent.begin(), p.sent.end(), "flush"), 3);
    // A link arriving while paused still becomes a player.
    auto client = world->GetLocalLinkFactory()->ConnectLocal();
    world->Segment();
    EXPECT_EQ(players.live.size(), 2u);
    world->SetPaused(false);
    world->Segment();
    EXPECT_EQ(world->GetTickCount(), 1);
    EXPECT_EQ(scripts.map, 1);
    EXPECT_EQ(p.tickSteps, 1);
    client->Close();
}

TEST_F(ServerTest, SpeakingReportedByTheClientWorldTakesEffectAtTheNextTick) {
    FakeObject& unit = AddUnit(4, {1, 1, 0});
    FakeObject& other = AddUnit(5, {2, 1, 0});
    // The extra bit 0x10 shows that clearing the speaking flag leaves the unit's other flags
    // alone.
    other.SetFlags(kUnitSpeaking | 0x10);
    world->QueueUnitSpeaking(4, true);
    world->QueueUnitSpeaking(5, false);
    world->QueueUnitSpeaking(99, true); // no such unit: nothing
    EXPECT_EQ(unit.GetFlags() & kUnitSpeaking, 0) << "never during a tick or between reports";
    world->Segment();
    EXPECT_EQ(unit.GetFlags() & kUnitSpeaking, kUnitSpeaking);
    EXPECT_EQ(other.GetFlags(), 0x10);
    // Nothing was queued for this tick. The flag has to stay as the last report left it, so an
    // empty queue must not be taken for silence.
    world->Segment();
    EXPECT_EQ(unit.GetFlags() & kUnitSpeaking, kUnitSpeaking) << "applied once";
    world->QueueUnitSpeaking(4, false);
    world->Segment();
    EXPECT_EQ(unit.GetFlags() & kUnitSpeaking, 0);
}

TEST_F(ServerTest, HeroSelectionMarksPlayerZerosPartyAtTheNextTick) {
    // The player with number 1 is created first, so player zero is not the first one in the
    // manager. Code that took the first player instead of looking up the number would mark the
    // wrong party.
    CPlayer* second = world->GetPlayerManager().CreatePlayer();
    ASSERT_NE(second, nullptr);
    second->SetNumber(1);
    CPlayer* first = world->GetPlayerManager().CreatePlayer();
    ASSERT_NE(first, nullptr);
    first->SetNumber(0);
    CParty& party0 = first->GetParty();
    CParty& party1 = second->GetParty();
    // Both parties get heroes with the same keys, 4 and 5. A selection applied to every party
    // would then show up in the second one.
    for (CParty* party : {&party0, &party1})
        for (std::int32_t key : {4, 5}) {
            CHeroRecord& hero = party->GetHeroes().emplace_back();
            hero.unitId = key;
        }
    const auto marks = [](const CParty& party) {
        return std::vector<int>{party.GetHeroes()[0].interfaceMark, party.GetHeroes()[1].interfaceMark};
    };
    struct Case {
        std::vector<std::vector<std::pair<std::int32_t, bool>>> queued; // in one frame
        std::vector<int> marks;                                         // after the next tick
    };
    // The cases run in order on the same heroes, each starting from the marks the one before left.
    // The third queues nothing and keeps {1, 1}. The last names key 5 alone, so hero 4 keeps its
    // mark and the result is {1, 0}.
    const Case cases[] = {
        {{{{4, true}, {5, false}}}, {1, 0}},
        // The last selection of a frame holds; a key of no record changes nothing.
        {{{{4, false}, {5, true}}, {{4, true}, {5, true}, {99, true}}}, {1, 1}},
        {{}, {1, 1}},
        {{{{5, false}}}, {1, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<int> before = marks(party0);
        for (const auto& selection : c.queued)
            world->QueueHeroSelection(selection);
        EXPECT_EQ(marks(party0), before) << "never between ticks";
        world->Segment();
        EXPECT_EQ(marks(party0), c.marks);
        EXPECT_EQ(marks(party1), (std::vector<int>{0, 0})) << "only player 0's party";
    }
    // These two players were made by the world's own manager and not by the fake one, so the test
    // has to release them itself.
    ReleasePlayer(first);
    ReleasePlayer(second);
}

// The console script runs on all three ticks. The map script is left out on the first, forced by
// the argument on the second and let through by the flag on the third, so the counts end at 3 and
// 2.
TEST_F(ServerTest, MapScriptsRunWhenFlaggedOrForced) {
    world->WorldTick(false);
    EXPECT_EQ(scripts.map, 0);
    EXPECT_EQ(scripts.console, 1);
    world->WorldTick(true);
    EXPECT_EQ(scripts.map, 1);
    world->SetMapScriptsFlag(true);
    world->WorldTick(false);
    EXPECT_EQ(scripts.map, 2);
    EXPECT_EQ(scripts.console, 3);
    EXPECT_EQ(map.stimulusTicks, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(ServerTest, LinksWaitUntilTheModeIsSet) {
    world->SetZoneType(kZoneBrief);
    world->SetEntryPoint({5, 6, 7});
    auto client = world->GetLocalLinkFactory()->ConnectLocal();
    world->Segment();
    // The world's mode is still 0, so the link is left waiting rather than refused: the same link
    // becomes a player in the first Segment after SetMode.
    EXPECT_TRUE(players.live.empty());
    world->SetMode(1);
    world->Segment();
    ASSERT_EQ(players.live.size(), 1u);
    FakePlayer& p = *players.live[0];
    EXPECT_EQ(p.screen, kZoneBrief);
    EXPECT_EQ(p.centre.x, 5.0f);
    EXPECT_EQ(p.centre.z, 7.0f);
    // All resend flags were set: outside a valid zone the screen switch goes out.
    EXPECT_EQ(p.sent, (std::vector<std::string>{"screen 3", "flush"}));
    // The snapshot is still owed. Its flag must survive the send, or the player would never get
    // the snapshot once the zone becomes valid.
    EXPECT_NE(p.resend & kResendSnapshot, 0u);
    client->Close();
}

TEST_F(ServerTest, BusyUnitsGetAFreshCounterAndIdleOnesLeave) {
    world->SetZoneType(kZoneGame);
    // The ids differ in their low four bits, which are added to the base of 128: 5 gives 133, 18
    // gives 130, 31 gives 143 and 32 gives 128. Units activated together therefore don't all run
    // out on the same tick.
    const std::int32_t ids[] = {5, 18, 31, 32};
    for (std::int32_t id : ids) {
        for (bool busy : {true, false}) {
            world->Reset();
            // Reset also clears the zone type, so it has to be set again on each round. The Reset
            // is needed because every id is used twice, once busy and once idle.
            world->SetZoneType(kZoneGame);
            FakeObject& unit = AddUnit(id, {1, 1, 0});
            world->ActivateObject(unit);
            EXPECT_EQ(unit.counter, 128 + (id & 15));
            unit.busy = busy;
            unit.counter = 1; // runs out in this pass
            world->RunObjects();
            if (busy) {
                EXPECT_EQ(unit.counter, 128 + (id & 15)) << id;
                EXPECT_NE(world->GetActiveObjects().Find(id), nullptr);
            } else {
                EXPECT_EQ(world->GetActiveObjects().Find(id), nullptr) << id;
                // An idle unit leaves the active table but stays in the world, from where it can
                // be activated again later.
                EXPECT_NE(world->GetObjectById(id), nullptr);
            }
        }
    }
}

TEST_F(ServerTest, ObjectsChangingDuringAPassRunFromTheNext) {
    world->SetZoneType(kZoneGame);
    std::vector<std::string> journal;
    FakeObject& a = AddUnit(1, {1, 1, 0});
    FakeObject& b = AddUnit(2, {1, 1, 0});
    FakeObject& c = AddUnit(3, {1, 1, 0});
    for (FakeObject* o : {&a, &b, &c})
        o->journal = &journal;
    bool aPresentWhenCRan = false;
    // While it runs, the first object marks itself as removed and activates the second, which
    // changes the table being walked. Both changes must wait until the pass is over.
    a.onSegment = [&](FakeObject& self) {
        self.flags |= kWorldObjectRemoved;
        world->ActivateObject(b);
    };
    c.onSegment = [&](FakeObject&) { aPresentWhenCRan = world->GetObjectById(1) != nullptr; };
    world->ActivateObject(a);
    world->ActivateObject(c);
    world->RunObjects();
    EXPECT_EQ(journal, (std::vector<std::string>{"object 1", "object 3"}));
    // The removed object could still be found when the third one ran, so objects are taken out
    // after the pass and not in the middle of it.
    EXPECT_TRUE(aPresentWhenCRan);
    EXPECT_EQ(world->GetObjectById(1), nullptr);
    EXPECT_EQ(a.refs, 0);
    journal.clear();
    world->RunObjects();
    // The second object was activated after the third yet runs before it, so the pass goes by id
    // and not by order of activation. The seeded replay at the end of these tests depends on such
    // a fixed order.
    EXPECT_EQ(journal, (std::vector<std::string>{"object 2", "object 3"}));
}

TEST_F(ServerTest, OutsideGameZonesEveryDynamicObjectRuns) {
    world->SetZoneType(kZoneBrief);
    FakeObject& moving = AddUnit(1, {1, 1, 0});
    FakeObject& still = AddUnit(2, {1, 1, 0}, true);
    moving.onSegment = [](FakeObject& self) { self.flags |= kWorldObjectRemoved; };
    // Neither object was activated, but the moving one runs all the same: outside a game zone the
    // pass doesn't go by the active table. The one added as static stays out of it.
    world->RunObjects();
    EXPECT_EQ(moving.segments, 1);
    EXPECT_EQ(still.segments, 0);
    EXPECT_EQ(world->GetObjectById(1), nullptr);
}

TEST_F(ServerTest, ActivationFindsTheSectorOfThePoint) {
    struct Case {
        float x, y, radius;
        bool asked;
        int column, row;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The tile is the coordinate times 2 minus 0.5, rounded, and the sector is the tile divided by
    // 32 and truncated. For x = 20 that is 39.5, then tile 40, then sector 1. Values that aren't
    // finite or don't fit an integer must be rejected before the conversion, so the map isn't
    // asked at all.
    const Case cases[] = {
        {20.0f, 0.0f, 32.0f, true, 1, 0},   // tile 39.5 → 40 (ties to even)
        {15.75f, 8.0f, 32.0f, true, 0, 0},  // tile 31 stays in sector 0
        {-0.3f, -7.0f, 32.0f, true, 0, 0},  // -1 and -14.5 → -14 truncate to sector 0
        {-20.0f, 1.0f, 32.0f, true, -1, 0}, // -40.5 → -40 → sector -1; the map answers nothing there
        {NAN, 1.0f, 32.0f, false, 0, 0},    {1.0f, inf, 32.0f, false, 0, 0}, {3e9f, 1.0f, 32.0f, false, 0, 0},
        {1.0f, 1.0f, inf, false, 0, 0},     {1.0f, 1.0f, NAN, false, 0, 0},
    };
    for (const Case& c : cases) {
        map.sectorQueries.clear();
        map.queryRadii.clear();
        world->ActivateNear({c.x, c.y, 0}, c.radius);
        ASSERT_EQ(map.sectorQueries.size(), c.asked ? 1u : 0u) << c.x << " " << c.y;
        if (c.asked) {
            EXPECT_EQ(map.sectorQueries[0], std::make_pair(c.column, c.row)) << c.x << " " << c.y;
            // The map takes its radius in sectors, so a world radius of 32 arrives there as 1.
            EXPECT_EQ(map.queryRadii[0], c.radius / 32.0f);
        }
    }
}

TEST_F(ServerTest, PlayerUnitsActivateTheirSurroundings) {
    world->SetMode(1);
    world->SetZoneType(kZoneGame);
    FakePlayer& p = players.Add(0);
    FakeObject& hero = AddUnit(1000000001, {4, 4, 0});
    hero.player = 0;
    hero.reach = 12.0f;
    FakeObject& guard = AddUnit(77, {9, 9, 0});
    AddUnit(78, {9, 9, 0}, false, 30); // not a unit: never activated
    p.units = {hero.id};
    // The sector also lists the hero itself and 555, an id no object has. The map's answer may
    // name units the world doesn't know, and those have to be passed over.
    map.sectors[{0, 0}] = {77, 78, 1000000001, 555};
    world->Segment();
    ASSERT_FALSE(map.queryRadii.empty());
    // The radius comes from the unit's reach: twice 12 plus 20 is 44, which makes 1.375 sectors.
    EXPECT_EQ(map.queryRadii[0], (2.0f * 12.0f + 20.0f) / 32.0f);
    ASSERT_NE(world->GetActiveObjects().Find(77), nullptr);
    EXPECT_EQ(world->GetActiveObjects().Find(78), nullptr);
    EXPECT_EQ(guard.segments, 1);
    // The guard was activated and run within the same Segment: its counter was set to 128 + 13 =
    // 141 and has already gone down to 140.
    EXPECT_EQ(guard.counter, 128 + (77 & 15) - 1);
}

TEST_F(ServerTest, FailingPlayersAreDroppedAfterTheLoop) {
    world->SetMode(1);
    FakePlayer& lost = players.Add(0);
    FakePlayer& bad = players.Add(1);
    FakePlayer& good = players.Add(2);
    lost.connected = false;
    bad.receives = false;
    world->Segment();
    // Both kinds of failure end in release: a lost connection and a failed receive. Dropping them
    // after the loop keeps the walk over the players intact, so the third player, standing behind
    // both, still gets its step.
    EXPECT_EQ(players.released, (std::vector<int>{0, 1}));
    EXPECT_TRUE(lost.closed);
    EXPECT_TRUE(bad.closed);
    EXPECT_FALSE(good.closed);
    EXPECT_EQ(good.tickSteps, 1);
}

TEST_F(ServerTest, SharedVisionJoinsEveryPlayersView) {
    world->SetMode(1);
    FakePlayer& a = players.Add(0);
    FakePlayer& b = players.Add(1);
    a.setVisibleOnRecompute = b.setVisibleOnRecompute = true;
    // The two views share id 9. The joined view must hold it once and be in ascending order, and
    // both players end up with the same list.
    a.recomputedVisible = {3, 9};
    b.recomputedVisible = {4, 9};
    world->Segment();
    EXPECT_EQ(a.visible, (std::vector<std::int32_t>{3, 4, 9}));
    EXPECT_EQ(b.visible, a.visible);
}

TEST_F(ServerTest, EffectsRemovedDuringThePassAreSkipped) {
    std::vector<std::string> journal;
    FakeEffect& first = MakeEffect(10);
    FakeEffect& second = MakeEffect(11);
    FakeEffect& done = MakeEffect(12);
    for (FakeEffect* e : {&first, &second, &done}) {
        e->journal = &journal;
        world->AddEffect(*e);
    }
    // The first effect removes the second before its turn comes, so the pass meets an entry that
    // is already gone. The third reports 0, meaning done, and is released by the world itself.
    first.onSegment = [&](FakeEffect&) { world->RemoveEffect(11); };
    done.result = 0;
    world->WorldTick(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"effect 10", "effect 12"}));
    EXPECT_EQ(second.refs, 0);
    EXPECT_EQ(second.flags & kWorldObjectRemoved, kWorldObjectRemoved);
    EXPECT_EQ(done.refs, 0);
    EXPECT_EQ(world->FindEffect(12), nullptr);
    EXPECT_EQ(world->FindEffect(10), &first);
    // Removing again does nothing.
    world->RemoveEffect(11);
    EXPECT_EQ(second.refs, 0);
}

TEST_F(ServerTest, AnEffectEnteredOverAnotherReplacesIt) {
    // Four ticks go by first, so the birth tick of 4 can't be mistaken for a field that was never
    // set.
    for (int i = 0; i < 4; ++i)
        world->WorldTick(false);
    FakeEffect& old = MakeEffect(20);
    FakeEffect& fresh = MakeEffect(20);
    world->AddEffect(old);
    world->AddEffect(fresh);
    EXPECT_EQ(old.refs, 0);
    EXPECT_EQ(old.flags & kWorldObjectRemoved, kWorldObjectRemoved);
    EXPECT_EQ(fresh.refs, 1);
    EXPECT_EQ(fresh.birth, 4);
    EXPECT_EQ(fresh.changeTick, world->GetSegmentCount());
    // Adding an effect that is already in the table must not count as a replacement. Otherwise it
    // would be marked as removed, or hold a second reference that nothing gives back.
    world->AddEffect(fresh);
    EXPECT_EQ(fresh.refs, 1);
    world->WorldTick(false);
    EXPECT_EQ(old.segments, 0);
    EXPECT_EQ(fresh.segments, 1);
}

TEST_F(ServerTest, SpellsRunUntilDoneAndOnesCastDuringThePassWaitForTheNext) {
    world->SetZoneType(kZoneGame);
    FakeSpell spell;
    spells.lifetime = 2; // its first update at the cast, one in the next tick
    world->ApplySpell(&spell, nullptr, {1, 1, 0}, nullptr, {2, 2, 0}, 0);
    ASSERT_EQ(world->GetActiveSpellCount(), 1u);
    FakeSpellObject& first = *spells.made[0];
    // The first spell keeps the lifetime of 2 it was made with; the new value applies to spells
    // made from here on. The second spell is therefore still running when the test ends.
    spells.lifetime = 5;
    // The hook is set after the cast, since the cast already does the first update. The check on
    // the size keeps the spell from casting again on later updates.
    first.onUpdate = [&] {
        if (spells.made.size() == 1)
            world->ApplySpell(&spell, nullptr, {1, 1, 0}, nullptr, {3, 3, 0}, 0);
    };
    world->WorldTick(false);
    ASSERT_EQ(spells.made.size(), 2u);
    EXPECT_EQ(spells.made[1]->updates, 1); // only its cast
    world->WorldTick(false);
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(spells.made[1]->updates, 2);
    EXPECT_EQ(world->GetActiveSpellCount(), 1u);
}

TEST_F(ServerTest, SpellTargetsAndPoints) {
    world->SetZoneType(kZoneGame);
    map.surface = 2.0f;
    FakeObject& caster = AddUnit(1, {0, 0, 0});
    FakeObject& near = AddUnit(2, {1, 0, 0});
    FakeObject& far = AddUnit(3, {5, 0, 0});
    FakeObject& same = AddUnit(4, {-1, 0, 0});
    FakeSpell spell;

    // A radius that finds nothing applies nothing unless a first application is asked.
    spell.info = {0x20000000u | 0x20000u | 1u, 1, 0.0f, 0};
    spells.applications.clear();
    world->ApplySpell(&spell, nullptr, {0, 0, 0}, nullptr, {9, 9, 9}, 0);
    ASSERT_EQ(spells.applications.size(), 0u);
    // Aimed at a point: lands at the target's place, not on the target.
    spell.info = {0, 1, 0.0f, 0};
    spell.info.flags = 0x20000000u | 1u;
    spell.info.targetCount = 1;
    world->ApplySpell(&spell, nullptr, {0, 0, 0}, &far, {9, 9, 9}, 0);
    ASSERT_EQ(spells.applications.size(), 1u);
    EXPECT_EQ(spells.applications[0].target, -1);
    EXPECT_EQ(spells.applications[0].point.x, 5.0f);
    // The height doesn't come from the aim point or from the target but from the map's surface:
    // 2.0 plus a lift of 0.3.
    EXPECT_FLOAT_EQ(spells.applications[0].point.z, 2.3f);

    // Area spell without a caster: nearest first, equal distances in list order.
    spells.applications.clear();
    spell.info = {1, 2, 10.0f, 0};
    // The map answers 2, 4, 3 at distances 1, 1 and 5, and the spell takes two targets. Units 2
    // and 4 tie and keep the order of the answer, and 3 is cut off. A stable order matters here,
    // since a tie decided otherwise could differ between runs.
    map.radiusAnswer = {2, 4, 3};
    world->ApplySpell(&spell, nullptr, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    ASSERT_EQ(spells.applications.size(), 2u);
    EXPECT_EQ(spells.applications[0].target, 2);
    EXPECT_EQ(spells.applications[1].target, 4);

    // A player's area spell lands only on what the player sees.
    FakePlayer& p = players.Add(0);
    caster.player = 0;
    // Unit 3 is the farthest of the three. It is chosen because the player's view is applied
    // before the nearest targets are picked.
    p.visible = {3};
    spells.applications.clear();
    world->ApplySpell(&spell, &caster, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    ASSERT_EQ(spells.applications.size(), 1u);
    EXPECT_EQ(spells.applications[0].target, 3);
    EXPECT_EQ(spells.applications[0].origin.x, caster.position.x);

    // Dead candidates, refused targets and blocked lines are skipped.
    caster.player = -1;
    // Once the caster belongs to no player, its own list of seen units decides. Of the three, 2 is
    // dead and 4 is refused by the spell, which leaves 3.
    caster.seen = {2, 3, 4};
    near.dead = true;
    spell.refused = {4};
    spells.blocked = {};
    spells.applications.clear();
    world->ApplySpell(&spell, &caster, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    ASSERT_EQ(spells.applications.size(), 1u);
    EXPECT_EQ(spells.applications[0].target, 3);

    // Outside a game zone a caster's spell does nothing.
    world->SetZoneType(kZoneBrief);
    spells.applications.clear();
    world->ApplySpell(&spell, &caster, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    EXPECT_TRUE(spells.applications.empty());
    (void)same;
}

TEST_F(ServerTest, AnUnseenFriendOfTheCastersSideIsATarget) {
    // The world's own side relations, no installed ones.
    links.sides = nullptr;
    world->SetLinks(links);
    world->SetZoneType(kZoneGame);
    FakeObject& caster = AddUnit(1, {0, 0, 0});
    caster.side = 5;
    FakeObject& friendOf = AddUnit(2, {1, 0, 0});
    friendOf.side = 3;
    FakeSpell spell;
    spell.info = {1, 1, 10.0f, 0};
    map.radiusAnswer = {2};
    world->ApplySpell(&spell, &caster, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    EXPECT_TRUE(spells.applications.empty());
    // The relation runs from the target's side 3 to the caster's side 5. The same cast found
    // nobody a moment ago, so the friendship alone makes this unseen unit a target.
    world->GetSideRelations().SetRelation(3, 5, CSideRelations::kFriendly, false);
    world->ApplySpell(&spell, &caster, {0, 0, 0}, nullptr, {0, 0, 0}, 0);
    ASSERT_EQ(spells.applications.size(), 1u);
    EXPECT_EQ(spells.applications[0].target, 2);
    // Emptying the zone makes every side a friend of itself only.
    world->Reset();
    EXPECT_EQ(world->GetSideRelations().GetRelation(3, 5), CSideRelations::kNeutral);
    EXPECT_EQ(world->GetSideRelations().GetRelation(3, 3), CSideRelations::kFriendly);
}

TEST_F(ServerTest, HostileSpellsMakeTheTargetFightBack) {
    world->SetZoneType(kZoneGame);
    FakeObject& caster = AddUnit(1, {0, 0, 0});
    FakeObject& target = AddUnit(2, {1, 0, 0});
    FakeSpell spell;
    // The prototype number sits in the upper 16 bits of the spell's last field, hence the shift by
    // 16 below. 20 lies between hostile numbers and is not hostile itself, so a plain range check
    // would fail here.
    const struct {
        std::int32_t prototype;
        bool hostile;
    } cases[] = {{19, true}, {25, true}, {38, true}, {20, false}, {0, false}};
    for (const auto& c : cases) {
        // Both units serve all the cases, so their marks and the list of attacks must be cleared
        // first, or a hostile case would leak into the harmless ones after it.
        target.attackers.clear();
        target.flags = caster.flags = 0;
        sides.attacks.clear();
        spell.info = {0, 1, 0.0f, c.prototype << 16};
        world->ApplySpell(&spell, &caster, {0, 0, 0}, &target, {1, 0, 0}, 0);
        EXPECT_EQ(!target.attackers.empty(), c.hostile) << c.prototype;
        EXPECT_EQ(!sides.attacks.empty(), c.hostile);
        EXPECT_EQ((target.flags & kWorldObjectAttacked) != 0, c.hostile);
        EXPECT_EQ((caster.flags & kWorldObjectAttacked) != 0, c.hostile);
    }
}

TEST_F(ServerTest, ExitAreasByIndex) {
    CMapArea exit;
    exit.name = "north";
    exit.entrance = 2;
    world->GetMapAreas().push_back(exit);
    std::string name;
    // Starts at a value no area here has, so the 2 read below must have been written by the call.
    std::int32_t entrance = -5;
    EXPECT_TRUE(world->GetExitArea(0, name, entrance));
    EXPECT_EQ(name, "north");
    EXPECT_EQ(entrance, 2);
    EXPECT_FALSE(world->GetExitArea(1, name, entrance));
    EXPECT_FALSE(world->GetExitArea(-1, name, entrance));
}

TEST_F(ServerTest, GroundHeightRoundsToTheNearestTile) {
    map.tilesX = map.tilesY = 8;
    map.scale = 64.0f;
    map.heights[{0, 0}] = 128;
    map.heights[{1, 0}] = 256;
    map.heights[{7, 1}] = 640;
    // Heights are stored values divided by the scale, so 128 / 64 gives 2. Tiles are found as for
    // sectors: x = 0.5 gives 0.5, which rounds to the even tile 0, while 0.75 gives tile 1. x =
    // 4.0 gives 7.5, which rounds to 8, just past the last tile of an 8 tile map, and anything off
    // the map has height 0.
    const struct {
        float x, y, height;
    } cases[] = {{0.2f, 0.2f, 2.0f},   {-0.3f, 1.0f, 0.0f}, {0.5f, 0.25f, 2.0f},
                 {0.75f, 0.25f, 4.0f}, {3.9f, 0.9f, 10.0f}, {4.0f, 0.25f, 0.0f},
                 {NAN, 0.0f, 0.0f},    {1e30f, 0.0f, 0.0f}, {0.0f, -1e30f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(world->GetGroundHeight(c.x, c.y), c.height) << c.x << " " << c.y;
    // A map without a scale must answer 0 and not divide by it.
    map.scale = 0.0f;
    EXPECT_EQ(world->GetGroundHeight(0.2f, 0.2f), 0.0f);
}

TEST_F(ServerTest, AlarmsAreRaisedOnceUnlessForced) {
    FakeObject& guard = AddUnit(5, {0, 0, 0});
    FakeObject& hero = AddUnit(6, {0, 0, 0});
    hero.player = 0;
    guard.alarmFlag = true;
    world->WorldTick(false);
    world->InvokeAlarm(2, 1, 2, false);
    world->WorldTick(false);
    // Level 2 was already raised at tick 1, so this unforced call at tick 2 changes neither its
    // tick nor its place, and the guard isn't told again.
    world->InvokeAlarm(2, 3, 4, false);
    EXPECT_EQ(world->GetAlarm(2).tick, 1);
    EXPECT_EQ(world->GetAlarm(2).x, 1.0f);
    world->InvokeAlarm(3, 7, 7, true);
    world->InvokeAlarm(2, 3, 4, true);
    EXPECT_EQ(world->GetAlarm(2).tick, 2);
    EXPECT_EQ(world->GetAlarm(2).y, 4.0f);
    EXPECT_EQ(world->GetAlarm(3).set, 1);
    // Raising level 0 clears levels 1 to 4 and then stands as the one alarm set.
    world->InvokeAlarm(0, 8, 9, true);
    for (int level = 1; level < 5; ++level)
        EXPECT_EQ(world->GetAlarm(level).set, 0) << level;
    EXPECT_EQ(world->GetAlarm(0).set, 1);
    EXPECT_EQ(world->GetAlarm(0).x, 8.0f);
    EXPECT_TRUE(hero.alarms.empty());
    // Four of the five calls reached the guard; the unforced repeat is the one left out. Being
    // told also activated the guard, which nothing else in this test does.
    EXPECT_EQ(guard.alarms, (std::vector<int>{2, 3, 2, 0}));
    EXPECT_NE(world->GetActiveObjects().Find(5), nullptr);

    // Out of range and non-numbers are ignored; script levels are truncated.
    const float ignored[] = {-1.0f, 5.0f, NAN, INFINITY, -INFINITY, 3e9f};
    for (float level : ignored)
        world->InvokeScriptAlarm(level, 1, 1);
    world->InvokeAlarm(4, NAN, 1, true);
    EXPECT_EQ(guard.alarms.size(), 4u);
    world->InvokeScriptAlarm(4.9f, 2, 2);
    EXPECT_EQ(world->GetAlarm(4).set, 1);
}

TEST_F(ServerTest, BelongingsAreTakenNewestFirst) {
    // The keys tell owners apart: the body's own id has key 7 and the other unit key 8. A stored
    // record opens for the key it was stored under, so the second unit is refused.
    owners.keys = {{1000000001, 7}, {1000000002, 8}};
    for (int i = 0; i < 3; ++i) {
        items.push_back(std::make_unique<FakeItem>());
        items.back()->id = 100 + i;
    }
    FakeObject& body = AddUnit(1000000001, {0, 0, 0});
    body.player = 1;
    body.dead = true;
    body.flags = kWorldObjectStoredBelongings;
    world->StoreBodyBelongings(body.id, 0, 10, {items[0].get()});
    world->StoreBodyBelongings(body.id, 0, 20, {items[1].get(), items[2].get()});
    EXPECT_EQ(items[1]->refs, 1);
    EXPECT_TRUE(world->CanLootBody(body.id, 1000000001));
    EXPECT_FALSE(world->CanLootBody(body.id, 1000000002));
    EXPECT_FALSE(world->CanLootBody(5, 1000000001));
    // The list starts with a stray entry to show that the call replaces the contents and doesn't
    // add to them.
    std::vector<std::int32_t> lootable{99};
    world->ListLootableBodies(1000000001, lootable);
    EXPECT_EQ(lootable, (std::vector<std::int32_t>{body.id}));
    world->ListLootableBodies(1000000002, lootable);
    EXPECT_TRUE(lootable.empty());

    FakePlayer& looter = players.Add(0);
    // Each call takes one record, the latest first: the one with 20 money and two items, then the
    // one with 10, which makes 30.
    EXPECT_TRUE(world->TakeBodyLoot(&body, &looter));
    EXPECT_EQ(looter.money, 20);
    EXPECT_EQ(looter.items, (std::vector<std::int32_t>{101, 102}));
    EXPECT_EQ(items[1]->refs, 1); // now the player's
    EXPECT_TRUE(world->TakeBodyLoot(&body, &looter));
    EXPECT_EQ(looter.money, 30);
    EXPECT_FALSE(world->TakeBodyLoot(&body, &looter)); // marked, no record left
    EXPECT_FALSE(world->TakeBodyLoot(&body, nullptr));
    EXPECT_FALSE(world->TakeBodyLoot(nullptr, &looter));
    body.dead = false;
    // A fresh record is stored so that the refusal below comes from the unit being alive and not
    // from a lack of anything to take.
    world->StoreBodyBelongings(body.id, 0, 5, {});
    EXPECT_FALSE(world->TakeBodyLoot(&body, &looter)); // a living player's unit
}

TEST_F(ServerTest, WithoutASessionAnyoneMayTakeBelongings) {
    world->StoreBodyBelongings(1000000001, 0, 1, {});
    EXPECT_EQ(world->GetStoredBelongings().front().ownerKey, -1);
    EXPECT_TRUE(world->CanLootBody(1000000001, 12345));
}

TEST_F(ServerTest, QuestItemsOfANetworkGameGoToTheFirstPlayer) {
    world->SetMode(2);
    FakePlayer& first = players.Add(0);
    FakePlayer& looter = players.Add(1);
    items.push_back(std::make_unique<FakeItem>());
    items.back()->id = 300;
    items.back()->classCode = kQuestItemClassCode;
    FakeObject& body = AddUnit(44, {0, 0, 0});
    body.dead = true;
    loot.bodies[44] = {{items[0].get()}, 0};
    // The result speaks for the looter, who got nothing: the single item went to player 0. Once
    // there is money to take, the same call answers true.
    EXPECT_FALSE(world->TakeBodyLoot(&body, &looter));
    EXPECT_EQ(first.items, (std::vector<std::int32_t>{300}));
    EXPECT_TRUE(looter.items.empty());
    EXPECT_EQ(items[0]->refs, 1);
    loot.bodies[44] = {{}, 3};
    EXPECT_TRUE(world->TakeBodyLoot(&body, &looter));
    EXPECT_EQ(looter.money, 3);
}

TEST_F(ServerTest, LootAllEmptiesTheDeadIntoPlayerZero) {
    FakeObject& a = AddUnit(12, {0, 0, 0});
    FakeObject& b = AddUnit(11, {0, 0, 0});
    AddUnit(13, {0, 0, 0});
    a.dead = b.dead = true;
    loot.bodies[11] = {{}, 5};
    loot.bodies[12] = {{}, 7};
    world->LootAll(); // nobody to take it
    EXPECT_NE(world->GetObjectById(11), nullptr);
    FakePlayer& p = players.Add(0);
    world->LootAll();
    // The money of both bodies, 5 and 7, goes to the player, and the emptied bodies leave the
    // world. Unit 13 is alive and stays.
    EXPECT_EQ(p.money, 12);
    EXPECT_EQ(world->GetObjectById(11), nullptr);
    EXPECT_EQ(world->GetObjectById(12), nullptr);
    EXPECT_NE(world->GetObjectById(13), nullptr);
    EXPECT_EQ(a.refs, 0);
}

TEST_F(ServerTest, TickingItemsRunUntilDone) {
    items.push_back(std::make_unique<FakeItem>());
    FakeItem& item = *items.back();
    world->AddTickingItem(&item);
    // Adding the same item twice must not take a second reference, which would be left over when
    // the item is done, and a null item is ignored.
    world->AddTickingItem(&item);
    world->AddTickingItem(nullptr);
    EXPECT_EQ(item.refs, 1);
    world->RunObjects();
    EXPECT_EQ(item.segments, 1);
    item.result = 0;
    world->RunObjects();
    EXPECT_EQ(item.refs, 0);
    EXPECT_TRUE(world->GetTickingItems().empty());
}

TEST_F(ServerTest, WaterLevelsRampAndAskForAResend) {
    FakePlayer& p = players.Add(0);
    EXPECT_TRUE(world->SetWaterLevel(3, 2.0f, 4));
    EXPECT_FALSE(world->SetWaterLevel(3, NAN, 4));
    world->WorldTick(false);
    EXPECT_EQ(p.resend & kResendWater, kResendWater);
    ASSERT_EQ(world->GetWaterRamps().GetRamps().size(), 1u);
    // The level moves toward 2.0 over 4 ticks, so after one tick it stands at 2.0 / 4 = 0.5. The
    // call with NAN left no second ramp and didn't disturb the first.
    EXPECT_FLOAT_EQ(world->GetWaterRamps().GetRamps()[0].value, 0.5f);
}

TEST_F(ServerTest, FallenBodiesAndUnitEventsReachTheirViewers) {
    FakePlayer& seeing = players.Add(0);
    FakePlayer& blind = players.Add(1);
    seeing.sees = {5};
    seeing.visible = {5};
    FakeObject& unit = AddUnit(5, {0, 0, 0});
    world->AnnounceBodyFallen(unit);
    world->SendUnitEventToViewers(unit, 12);
    EXPECT_EQ(seeing.sent, (std::vector<std::string>{"fallen 5", "event 5 12"}));
    EXPECT_TRUE(blind.sent.empty());
    EXPECT_EQ(world->FindPlayer(1), &blind);
    EXPECT_EQ(world->FindPlayer(2), nullptr);
}

// A run of the world fed from the shared table: every unit walks by random
// steps, the weather rains, alarms and effects come and go.
std::vector<std::uint64_t> RecordRun(ServerWorldTest& t, CWorldServer& world, bool reverse) {
    // The random table is shared by the whole process, so every run must seed it afresh. Two runs
    // may follow each other but must not be interleaved, or each would use up the other's numbers.
    SeedShared(77);
    world.SetWeatherCountdown(0);
    world.SetMode(1);
    world.SetZoneType(kZoneGame);
    world.SetZoneWeather(kWeatherRain);
    world.SetZoneValid(true);
    world.SetWorldTimeSpeed(1.0f);
    std::vector<std::int32_t> ids;
    // 37 and 41 have no common factor, so the 40 ids are all different, yet they come out of
    // order: 1000, 1037, 1033 and so on.
    for (int i = 0; i < 40; ++i)
        ids.push_back(1000 + i * 37 % 41);
    if (reverse)
        std::reverse(ids.begin(), ids.end());
    // This vector owns the units while the world just refers to them, so the world has to be
    // emptied before the function returns and they are destroyed.
    std::vector<std::unique_ptr<FakeObject>> units;
    for (std::int32_t id : ids) {
        units.push_back(std::make_unique<FakeObject>());
        FakeObject& u = *units.back();
        u.id = id;
        u.position = {static_cast<float>(id % 7), static_cast<float>(id % 5), 0.0f};
        // Each unit that runs draws the next number from the shared table. If two worlds ran their
        // units in different orders, the same numbers would go to different units and the digests
        // would part at once.
        u.onSegment = [&world](FakeObject& self) {
            const std::uint32_t r = IsaacNextRandom();
            self.position.x += static_cast<float>(r & 7) * 0.25f - 0.75f;
            self.orientation = static_cast<float>((r >> 3) & 255) / 40.0f;
            self.busy = (r >> 12) % 3 == 0;
            if ((r >> 16) % 97 == 0)
                world.InvokeAlarm(static_cast<int>((r >> 20) % 5), self.position.x, self.position.y, false);
        };
    }
    for (auto& u : units)
        world.AddObject(*u, WorldObjectPlacement{});
    // The fakes are reached through the links of the world passed in, not through the fixture, so
    // the function works on either world. The casts need those links to hold the fake types.
    FakePlayer& p = static_cast<FakePlayers*>(world.GetLinks().players)->Add(0);
    p.units = {1000};
    static_cast<FakeAIMap*>(world.GetLinks().aiMap)->sectors[{0, 0}] = {1000, 1005, 1010, 1020, 1030};
    std::vector<std::uint64_t> digests;
    for (int tick = 0; tick < 300; ++tick) {
        world.Segment();
        digests.push_back(world.Digest());
    }
    world.Reset();
    (void)t;
    return digests;
}

TEST_F(ServerTest, SameSeedAndInputsGiveTheSameWorldEveryTick) {
    const std::vector<std::uint64_t> forward = RecordRun(*this, *world, false);
    // A second world, its objects made in the reverse order.
    FakePlayers otherPlayers;
    FakeAIMap otherMap;
    WorldServerLinks otherLinks = links;
    otherLinks.players = &otherPlayers;
    otherLinks.aiMap = &otherMap;
    CWorldServer other;
    other.SetLinks(otherLinks);
    ASSERT_EQ(other.Create(), 1);
    const std::vector<std::uint64_t> backward = RecordRun(*this, other, true);
    ASSERT_EQ(forward.size(), backward.size());
    // Comparing tick by tick and stopping at the first difference names the tick where the runs
    // part. Later digests would differ merely as a consequence.
    for (std::size_t i = 0; i < forward.size(); ++i)
        ASSERT_EQ(forward[i], backward[i]) << "tick " << i;
    // The run is not standing still: the digests change.
    EXPECT_NE(forward.front(), forward.back());
    other.Destroy();
}

} // namespace
