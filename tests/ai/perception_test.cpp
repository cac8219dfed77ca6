/*
 * Tests how a unit's perception record is filled, aged, queried and saved, and how the tiles a
 * unit can see are marked. Most tests place fake units on a loaded map, put candidates or seen
 * units into a record by hand, run one or more updates and compare the lists and the alert left
 * behind. Sounds, lost enemies and deaths all write the same alert, alert step and investigation
 * point, and updates let the alert decay. Saved bytes are compared with those of a separate
 * writer, and refused input must leave its target as it was. Records hold counted references to
 * units, so they are emptied before the units go.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

#include "foundation/random.h"
#include "foundation/stream.h"
#include "perception_fakes.h"
#include "writers/perception_writer.h"

namespace perceptiontest {
namespace {

using perception::UpdatePerception;
using perception::UpdateSight;

// Observer and target rows over the written map: row 5.25 is clear, row 10.25
// has an opaque wall, row 15.25 two class-1 fence tiles, row 20.25 a hill
// above the ray. The eye and the aim point are both 1.0 above flat ground.
class SightTest : public PerceptionTest {
protected:
    void SetUp() override {
        PerceptionTest::SetUp();
        // A tile is half a world unit, so row 10.25 is tile row 20 and x = 15.0 is tile column 30,
        // halfway between an observer at 10.25 and a target at 20.25. The base set-up has to come
        // first, since it loads the map these intervals are added to.
        ASSERT_TRUE(map.AddInterval(30, 20, 0, 150, 0, 0));
        ASSERT_TRUE(map.AddInterval(30, 30, 1, 150, 0, 1));
        ASSERT_TRUE(map.AddInterval(34, 30, 1, 150, 0, 1));
        map.Tile(30, 40).height = 120;
    }
    // Observer of side 0 hostile to side 1, facing +x.
    FakeUnit& Observer(std::int32_t id, float x, float y) {
        FakeUnit& u = Add(id, x, y, 0);
        // Bit n of the mask stands for side n, so 2 is side 1.
        u.enemies = 2u;
        return u;
    }
    // Runs the sight step alone over exactly the given candidates. This relies on Add having set
    // the candidate countdown to 1000; a countdown that ran out would replace the list with units
    // from nearby sectors.
    void Look(FakeUnit& u, std::initializer_list<FakeUnit*> candidates) {
        u.record.candidates.clear();
        for (FakeUnit* c : candidates)
            u.record.candidates.emplace_back(c);
        UpdateSight(u, u.record, context);
    }
};

TEST_F(SightTest, TerrainAndFootprintsLimitTheViewCone) {
    struct Case {
        const char* what;
        float row;
        float rangeMultiple; // of the 10-unit distance
        bool seen;
    };
    // The distance is 10 throughout and the range is 10 times the multiple. Behind the wall a
    // range of 99900 x 0.0001 = 9.99 falls just short and 100100 x 0.0001 = 10.01 just reaches. A
    // distance equal to the range is not seen. The fence's 0.9604 is 0.98 x 0.98, which fits one
    // factor for each of its two tiles. Behind the hill even a range of ten million does not help.
    const Case cases[] = {
        {"clear, at the range", 5.25f, 1.0f, false},
        {"clear, within", 5.25f, 1.001f, true},
        {"behind the hill", 20.25f, 1e6f, false},
        {"behind the wall, beyond 0.0001 x range", 10.25f, 0.999f / 0.0001f, false},
        {"behind the wall, within 0.0001 x range", 10.25f, 1.001f / 0.0001f, true},
        {"behind the fence, beyond 0.9604 x range", 15.25f, 0.999f / 0.9604f, false},
        {"behind the fence, within 0.9604 x range", 15.25f, 1.001f / 0.9604f, true},
    };
    std::int32_t id = 1;
    // Units of earlier rows stay on the map, but Look names the candidates, so they cannot get
    // into a later row's result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUnit& u = Observer(id++, 10.25f, c.row);
        FakeUnit& t = Add(id++, 20.25f, c.row, 1);
        u.values.sightRange = 10.0f * c.rangeMultiple;
        Look(u, {&t});
        EXPECT_EQ(u.record.IsSeen(&t), c.seen);
        EXPECT_EQ(u.record.seen.size(), c.seen ? 1u : 0u);
    }
}

TEST_F(SightTest, ConePeripheryAndSenseLife) {
    struct Case {
        const char* what;
        float dx, dy;
        bool dead, friendly;
        float visibility, peripheral, senseLife;
        bool seen, corpse;
    };
    // The cone cosine 0.5 opens 60 degrees to each side; offset (1, 4) has cosine 0.24 and is
    // outside. Peripheral sight covers only the half in front, whatever the target's visibility
    // factor. Sense life works in all directions, but not at exactly its range and not on the
    // dead.
    const Case cases[] = {
        {"ahead, in range", 5.0f, 0.0f, false, false, 1.0f, 0.0f, 0.0f, true, false},
        {"outside the cone", 1.0f, 4.0f, false, false, 1.0f, 0.0f, 0.0f, false, false},
        {"aside, peripheral", 0.2f, 3.0f, false, false, 1.0f, 5.0f, 0.0f, true, false},
        {"behind, inside the peripheral radius", -3.0f, 0.0f, false, false, 1.0f, 5.0f, 0.0f, false, false},
        {"behind, sense life", -3.0f, 0.0f, false, false, 1.0f, 5.0f, 4.0f, true, false},
        {"behind, just out of sense life", -3.0f, 0.0f, false, false, 1.0f, 0.0f, 3.0f, false, false},
        {"invisible ahead", 5.0f, 0.0f, false, false, 0.0f, 0.0f, 0.0f, false, false},
        {"invisible ahead, peripheral", 2.0f, 0.0f, false, false, 0.0f, 5.0f, 0.0f, true, false},
        {"corpse behind, sense life", -3.0f, 0.0f, true, true, 1.0f, 0.0f, 9.0f, false, false},
        {"corpse aside, peripheral", 0.2f, 3.0f, true, true, 1.0f, 5.0f, 0.0f, false, true},
    };
    std::int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUnit& u = Add(id++, 30.25f, 30.25f, 0);
        // A player's unit looks at every candidate, so this test needs no hostility between the
        // sides.
        u.player = 4; // looks at everyone
        u.values.peripheralRadius = c.peripheral;
        u.values.senseLifeRange = c.senseLife;
        FakeUnit& t = Add(id++, 30.25f + c.dx, 30.25f + c.dy, c.friendly ? 0 : 1);
        t.dead = c.dead;
        t.values.visibilityFactor = c.visibility;
        t.values.lifeSignFactor = 1.0f;
        Look(u, {&t});
        EXPECT_EQ(u.record.IsSeen(&t), c.seen);
        EXPECT_EQ(u.record.IsCorpse(&t), c.corpse);
        // Both corpses in the table are of the observer's own side, so whatever enters the corpse
        // list must also be reported as a new friendly corpse.
        EXPECT_EQ(Ids(u.record.newFriendlyCorpses),
                  c.corpse ? std::vector<std::int32_t>{t.GetKey()} : std::vector<std::int32_t>{});
    }
}

// The observer belongs to no player, so candidates are filtered before any range is tested: all
// four stand within the range of 10 and inside the cone, yet only one living unit and one corpse
// are taken.
TEST_F(SightTest, AComputerUnitLooksOnlyAtWhatConcernsIt) {
    FakeUnit& u = Observer(1, 30.25f, 30.25f);
    FakeUnit& stranger = Add(2, 33.25f, 30.25f, 2);       // neither hostile nor a player's
    FakeUnit& hero = Add(3, 33.25f, 31.25f, 2);           // a player's
    FakeUnit& enemyCorpse = Add(4, 34.25f, 30.25f, 1);    // hostile and dead
    FakeUnit& strangerCorpse = Add(5, 34.25f, 31.25f, 2); // dead, not relevant
    hero.player = 0;
    enemyCorpse.dead = strangerCorpse.dead = true;
    Look(u, {&stranger, &hero, &enemyCorpse, &strangerCorpse});
    // The hero counts because a player owns it, though it is not hostile. The corpse of an enemy
    // is passed over, while that of a stranger is noted.
    EXPECT_EQ(Ids(u.record.seen), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(Ids(u.record.corpses), (std::vector<std::int32_t>{5}));
    // Flag bit 25 makes it look at everything once, and is cleared.
    u.record.Reset();
    // Set again after the reset so that the update keeps the given candidates.
    u.record.candidateCountdown = 1000;
    u.SetFlags(u.GetFlags() | kFlagForcedToSee);
    Look(u, {&stranger, &hero, &enemyCorpse, &strangerCorpse});
    // Newly seen units come out in reverse order of the candidates, while corpses keep that order.
    // Code or tests that depend on either order would notice a change here.
    EXPECT_EQ(Ids(u.record.seen), (std::vector<std::int32_t>{3, 2}));
    EXPECT_EQ(Ids(u.record.corpses), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(u.GetFlags() & kFlagForcedToSee, 0);
}

TEST_F(SightTest, SeenUnitsAreKeptWithHysteresis) {
    struct Case {
        const char* what;
        bool playerObserver, hostile;
        float distance; // in units of the 10-unit range product
        bool alertAndTargeting, aggressionOnObserver, senseLifeCovers;
        bool kept;
        std::int32_t alertAfter;
    };
    // With a range product of 10, a unit that is not hostile stays seen by a computer unit up to 5
    // % beyond it: 10.4 is kept, 10.6 is lost. A player's unit has no such margin. A computer unit
    // keeps a hostile one even at distance 50. A player's unit keeps it only while that enemy is
    // after the observer; otherwise the loss raises the alert to 1000. Sense life with range 10.5
    // covers the distance 10.4.
    const Case cases[] = {
        {"not hostile, 4 % beyond, computer unit", false, false, 1.04f, false, false, false, true, 0},
        {"not hostile, 4 % beyond, player's unit", true, false, 1.04f, false, false, false, false, 0},
        {"not hostile, 6 % beyond, computer unit", false, false, 1.06f, false, false, false, false, 0},
        {"hostile, far, computer unit", false, true, 5.0f, false, false, false, true, 0},
        {"hostile, 4 % beyond, player's unit", true, true, 1.04f, false, false, false, false, 1000},
        {"hostile and targeting the observer", true, true, 5.0f, true, false, false, true, 0},
        {"its Aggression is on the observer", true, true, 5.0f, false, true, false, true, 0},
        {"sense life covers", true, false, 1.04f, false, false, true, true, 0},
    };
    std::int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUnit& u = Add(id++, 10.25f, 30.25f, 0);
        u.player = c.playerObserver ? 1 : -1;
        u.enemies = c.hostile ? 2u : 0u;
        // The largest multiple, 5, puts the unit at x = 60.25, still inside the 64-unit map.
        FakeUnit& s = Add(id++, 10.25f + 10.0f * c.distance, 30.25f, 1);
        s.values.lifeSignFactor = 1.0f;
        u.values.senseLifeRange = c.senseLifeCovers ? 10.5f : 0.0f;
        // Both are set together: the alert flag and a target that is the observer.
        if (c.alertAndTargeting) {
            s.alertFlag = true;
            s.brain.target = &u;
        }
        if (c.aggressionOnObserver)
            s.brain.aggressionTarget = &u;
        // The unit is put into the seen list directly and the candidates stay empty, so the result
        // depends on the rule for keeping and not on that for first seeing.
        u.record.seen.emplace_back(&s);
        Look(u, {});
        EXPECT_EQ(u.record.IsSeen(&s), c.kept);
        EXPECT_EQ(u.record.alert, c.alertAfter);
        if (c.alertAfter == 1000) {
            // The step of -2 is the amount the alert changes by with each update, and the point to
            // investigate is where the enemy was when it was lost.
            EXPECT_EQ(u.record.alertStep, -2);
            EXPECT_FLOAT_EQ(u.record.investigationX, s.GetLocalPosition().x);
        }
    }
}

TEST_F(SightTest, ASeenUnitThatDiesBecomesACorpseAndAFriendsDeathAlerts) {
    // Makes side 2 friendly to side 0. Without it the death of unit 2 would not count as a
    // friend's.
    world.friends[0] |= 1u << 2;
    FakeUnit& u = Observer(1, 10.25f, 30.25f);
    FakeUnit& friendUnit = Add(2, 12.25f, 31.25f, 2);
    FakeUnit& enemy = Add(3, 13.25f, 30.25f, 1);
    u.record.seen.emplace_back(&friendUnit);
    u.record.seen.emplace_back(&enemy);
    friendUnit.dead = enemy.dead = true;
    Look(u, {});
    EXPECT_TRUE(u.record.seen.empty());
    EXPECT_EQ(Ids(u.record.corpses), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(Ids(u.record.newFriendlyCorpses), (std::vector<std::int32_t>{2}));
    // Both deaths add a corpse, but only the friend's raises the alert. The investigation point
    // checked below is the friend's place (12.25, 31.25), not the enemy's (13.25, 30.25), even
    // though the enemy is handled later.
    EXPECT_EQ(u.record.alert, 800);
    EXPECT_EQ(u.record.alertStep, -3);
    EXPECT_FLOAT_EQ(u.record.investigationX, 12.25f);
    EXPECT_FLOAT_EQ(u.record.investigationY, 31.25f);
}

TEST_F(SightTest, CandidatesAreRefreshedFromNearbySectorsOnTheSharedRandom) {
    std::uint32_t material[CRandom::kSize];
    for (int i = 0; i < CRandom::kSize; ++i)
        material[i] = std::uint32_t(i * 2654435761u);
    // Seeding the shared generator with fixed material makes the draw below independent of tests
    // that ran earlier.
    SharedRandom().SeedWith(material);
    FakeUnit& u = Observer(1, 8.25f, 8.25f);
    Add(2, 10.25f, 8.25f, 1);
    Add(3, 12.25f, 12.25f, 2);
    Add(4, 60.0f, 60.0f, 1); // 3 sectors away: beyond a 10-unit reach
    // A countdown of 2 only drops to 1 in the first update and leaves the list empty; the second
    // update reaches zero and refreshes.
    u.record.candidateCountdown = 2;
    UpdateSight(u, u.record, context);
    EXPECT_TRUE(u.record.candidates.empty());
    EXPECT_EQ(u.record.candidateCountdown, 1);
    EXPECT_EQ(u.GetFlags() & kFlagHostilityChanged, 0);
    // Drawing from a copy foretells the next number without using it up. Its two lowest bits
    // spread the next refresh over 8 to 11 updates.
    CRandom copy = SharedRandom();
    const std::int32_t expected = 8 + std::int32_t(IsaacNextRandom(copy) & 3u);
    UpdateSight(u, u.record, context);
    EXPECT_EQ(u.record.candidateCountdown, expected);
    // The refresh also raises this flag, which was still down after the update that only counted.
    EXPECT_NE(u.GetFlags() & kFlagHostilityChanged, 0);
    // Same sector, entered in order 2, 3: each went to the head.
    EXPECT_EQ(Ids(u.record.candidates), (std::vector<std::int32_t>{3, 2}));
    // The refresh comes before the looking within one update, so unit 2 is already seen.
    EXPECT_TRUE(u.record.IsSeen(units[1].get()));
    // A long sight reaches every sector.
    u.values.sightRange = 200.0f;
    // Zero works like one: the refresh happens in the very next update. The three candidates are
    // the other units; the observer itself is not among them.
    u.record.candidateCountdown = 0;
    UpdateSight(u, u.record, context);
    EXPECT_EQ(u.record.candidates.size(), 3u);
}

TEST(PerceptionRange, ReachBeyondTheOffsetTableVisitsTheRemainingSectors) {
    // A zone 24 sectors across: the table reaches 10.
    testsupport::TempDir dir;
    const std::string archive = dir.file("zone.mpr");
    mapwriter::WriteArchive(aimaptest::FlatZone(12, 1), archive);
    aiinfowriter::AiInfoFields info;
    info.types = aimaptest::PlainTypes();
    aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
    CAIMap map;
    ASSERT_EQ(map.Load(archive, dir.path().string() + "/"), 1);
    CPerceptionContext context;
    context.map = &map;
    FakeUnit u(1), far(2);
    u.Place(2.0f, 2.0f);
    // The zone is 384 world units long and a sector 16 wide, so this unit is in sector 23 and the
    // observer in sector 0, well past the table's reach of 10. The sight range of 400 covers the
    // 378 units between them.
    far.Place(380.0f, 2.0f);
    far.side = 1;
    u.values.sightRange = 400.0f;
    ASSERT_TRUE(map.GetSectorGrid().AddObject(&u));
    ASSERT_TRUE(map.GetSectorGrid().AddObject(&far));
    u.record.candidateCountdown = 0;
    UpdateSight(u, u.record, context);
    EXPECT_EQ(Ids(u.record.candidates), std::vector<std::int32_t>{2});
    // There is no fixture here to tidy up. Locals are destroyed in reverse order, so the far unit
    // would go while the observer's record still refers to it, and both would go while the map's
    // grid still lists them.
    u.record.Reset();
    map.GetSectorGrid().RemoveObject(&u);
    map.GetSectorGrid().RemoveObject(&far);
}

// ---------------------------------------------------------------------------
// The record's own rules

TEST_F(PerceptionTest, SetInvestigationRaisesOnlyAndReportsNews) {
    struct Case {
        const char* what;
        std::int32_t alert;
        float oldX, x;
        std::int32_t a;
        bool result, changed;
    };
    // Nothing changes unless the alert really rises. When it does, the new values are always
    // stored, but the result is true only for news: a large rise (700 to 900) or a new place.
    // After the small rise from 850 to 900 a shift of 3 units is the same place and one of 4 is a
    // new one.
    const Case cases[] = {
        {"calm to a sound", 0, 0.0f, 20.0f, 900, true, true},
        {"equal alert", 900, 0.0f, 20.0f, 900, false, false},
        {"lower alert", 1000, 0.0f, 20.0f, 800, false, false},
        {"small rise, same place", 850, 5.0f, 8.0f, 900, false, true},
        {"small rise, new place", 850, 5.0f, 9.0f, 900, true, true},
        {"large rise, same place", 700, 5.0f, 5.0f, 900, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPerceptionRecord r;
        r.alert = c.alert;
        r.investigationX = c.oldX;
        // A step no caller passes, so the check below shows whether the call wrote it.
        r.alertStep = 7;
        // The height of 50 must not count as distance; otherwise "small rise, same place" would be
        // news.
        EXPECT_EQ(r.SetInvestigation(Vector3{c.x, 0.0f, 50.0f}, c.a, -3), c.result);
        EXPECT_EQ(r.alert, c.changed ? c.a : c.alert);
        EXPECT_FLOAT_EQ(r.investigationX, c.changed ? c.x : c.oldX);
        EXPECT_EQ(r.alertStep, c.changed ? -3 : 7);
    }
}

// Each entry has its own countdown, so the order of adding does not matter: the event with delay 0
// is due in the first update, the sound with delay 2 in the third.
TEST_F(PerceptionTest, DelayedSoundsAndEventsComeDueInOrder) {
    FakeUnit& u = Add(1, 10.0f, 10.0f, 0);
    u.record.AddSound(Vector3{20.0f, 21.0f, 0.0f}, 2, "step");
    u.record.AddEvent(0, 0x30, "claim");
    UpdatePerception(u, u.record, context);
    // The event's mask is added to the hostile sides; 0x30 means sides 4 and 5.
    EXPECT_EQ(u.enemies, 0x30u);
    ASSERT_EQ(u.record.heard.size(), 1u);
    EXPECT_EQ(u.record.alert, 0);
    UpdatePerception(u, u.record, context);
    UpdatePerception(u, u.record, context);
    EXPECT_TRUE(u.record.heard.empty());
    // The sound sets the alert to 900 with step -3, and the same update already takes the first
    // step: 900 - 3 = 897.
    EXPECT_EQ(u.record.alert, 900 - 3);
    EXPECT_FLOAT_EQ(u.record.investigationX, 20.0f);
    EXPECT_FLOAT_EQ(u.record.investigationY, 21.0f);
    // On high alert an ordinary sound is dropped unheard.
    u.record.AddSound(Vector3{1.0f, 1.0f, 0.0f}, 0, "far");
    u.record.alert = 950;
    // A step of 0 holds the alert at 950, so the sound comes due while the alert is still high.
    u.record.alertStep = 0;
    UpdatePerception(u, u.record, context);
    EXPECT_TRUE(u.record.heard.empty());
    EXPECT_FLOAT_EQ(u.record.investigationX, 20.0f);
    // RemoveEvents leaves ordinary sounds.
    u.record.AddEvent(5, 1, "a");
    u.record.AddSound(Vector3{}, 5, "b");
    u.record.AddEvent(6, 2, "c");
    u.record.RemoveEvents();
    ASSERT_EQ(u.record.heard.size(), 1u);
    EXPECT_EQ(u.record.heard[0].text, "b");
}

TEST_F(PerceptionTest, AnAlertOf1000FallsBelow900After51TicksAndNoisesAreHeardAgain) {
    FakeUnit& u = Add(1, 10.0f, 10.0f, 0);
    FakeUnit& e = Add(2, 12.0f, 10.0f, 1);
    u.enemies = 2u;
    u.record.alert = 1000;
    u.record.alertStep = -2;
    // Fifty steps of -2 bring 1000 to exactly 900. At 900 a new noise is still not taken up; one
    // more update gives 898, and then it is.
    for (int t = 0; t < 50; ++t)
        UpdatePerception(u, u.record, context);
    EXPECT_EQ(u.record.alert, 900);
    // The noise reaches the listener through the map's stimulus map and not by a call on the
    // record. The source is 2 units away, within the hearing range of 10.
    map.GetStimulusMap().EmitNoise(e, 1.0f, 3);
    EXPECT_TRUE(u.record.heard.empty());
    UpdatePerception(u, u.record, context);
    EXPECT_EQ(u.record.alert, 898);
    map.GetStimulusMap().EmitNoise(e, 1.0f, 3);
    EXPECT_EQ(u.record.heard.size(), 1u);
    // The alert never wraps however long it decays.
    u.record.alert = INT_MIN + 1;
    UpdatePerception(u, u.record, context);
    EXPECT_EQ(u.record.alert, INT_MIN);
}

TEST_F(PerceptionTest, IgnoreEntriesAgeAndKeepTheLongerTime) {
    FakeUnit& u = Add(1, 10.0f, 10.0f, 0);
    FakeUnit& o = Add(2, 12.0f, 10.0f, 1);
    u.record.Ignore(&o, 1);
    // Ignoring a unit again with a shorter time neither shortens the entry nor adds a second one.
    u.record.Ignore(&o, 0); // the longer time stays
    ASSERT_EQ(u.record.ignored.size(), 1u);
    // A time of 1 lasts through this update, which takes it to 0, and the entry goes in the next
    // one.
    UpdatePerception(u, u.record, context);
    EXPECT_TRUE(u.record.IsIgnored(&o));
    UpdatePerception(u, u.record, context);
    EXPECT_FALSE(u.record.IsIgnored(&o));
    // The entry held a counted reference, and this shows that dropping the entry gave it back.
    EXPECT_EQ(o.GetRefCount(), 0);
}

TEST_F(PerceptionTest, QueriesOverTheSeenList) {
    FakeUnit& u = Add(1, 10.0f, 10.0f, 0);
    u.enemies = 2u;
    FakeUnit& near = Add(2, 12.0f, 10.0f, 1);
    FakeUnit& far = Add(3, 30.0f, 10.0f, 1);
    FakeUnit& dead = Add(4, 11.0f, 10.0f, 1);
    FakeUnit& ignored = Add(5, 11.5f, 10.0f, 1);
    FakeUnit& stranger = Add(6, 10.5f, 10.0f, 2);
    dead.dead = true;
    // The list order matters: the queries return units in the order they were seen, so far comes
    // before near below.
    for (FakeUnit* s : {&far, &near, &dead, &ignored, &stranger})
        u.record.seen.emplace_back(s);
    u.record.Ignore(&ignored, 5);
    // Starts with an entry so that a query which appends without clearing is caught.
    std::vector<CMapObject*> out{&u};
    // This asks whether the observer is hostile to them. The dead, the ignored and the stranger
    // drop out, each for a reason of its own. The nearest-enemy query below does not skip ignored
    // units, hence the one at distance 1.5.
    u.record.GetSeenEnemies(u, out);
    EXPECT_EQ(out, (std::vector<CMapObject*>{&far, &near}));
    // The nearest living enemy, ignored or not.
    EXPECT_EQ(u.record.GetNearestEnemy(u), &ignored);
    // Hostility towards the observer, and far ones only while fighting for an enemy of ours.
    for (FakeUnit* s : {&near, &far, &ignored})
        s->enemies = 1u;
    // Now the hostility is that of the others towards the observer, mask 1 being side 0. Within 5
    // units of the given point stand near and ignored, and the ignored one is still left out.
    u.record.GetEnemiesNear(u, out, Vector3{10.0f, 10.0f, 0.0f}, 5.0f);
    EXPECT_EQ(out, (std::vector<CMapObject*>{&near}));
    // A unit outside the radius is added only if three things hold: active Aggression, being kept
    // active, and an Aggression target friendly to the observer. The steps below break the third,
    // meet all of them, then take away the second.
    far.brain.activeAggression = true;
    far.keptActive = true;
    far.brain.aggressionTarget = &stranger; // side 2: not friendly to side 0
    u.record.GetEnemiesNear(u, out, Vector3{10.0f, 10.0f, 0.0f}, 5.0f);
    EXPECT_EQ(out, (std::vector<CMapObject*>{&near}));
    far.brain.aggressionTarget = &u;
    u.record.GetEnemiesNear(u, out, Vector3{10.0f, 10.0f, 0.0f}, 5.0f);
    EXPECT_EQ(out, (std::vector<CMapObject*>{&far, &near}));
    far.keptActive = false;
    // With radius 0 near drops out as well, so the result is empty.
    u.record.GetEnemiesNear(u, out, Vector3{10.0f, 10.0f, 0.0f}, 0.0f);
    EXPECT_TRUE(out.empty());
    // Known: same side, same player, or seen.
    FakeUnit& mate = Add(7, 1.0f, 1.0f, 0);
    FakeUnit& other = Add(8, 1.0f, 1.0f, 3);
    EXPECT_TRUE(u.record.IsKnown(u, mate));
    EXPECT_TRUE(u.record.IsKnown(u, near));
    // Both units have player -1 at this point, and that must not count as sharing a player.
    EXPECT_FALSE(u.record.IsKnown(u, other));
    u.player = other.player = 2;
    EXPECT_TRUE(u.record.IsKnown(u, other));
    // Forget takes every trace of the object.
    u.record.candidates.emplace_back(&near);
    u.record.corpses.emplace_back(&near);
    u.record.newFriendlyCorpses.emplace_back(&near);
    u.record.Ignore(&near, 3);
    // The unit is in five lists at this point. The reference count of zero at the end covers all
    // of them, the corpse list included, which has no check of its own.
    u.record.Forget(&near);
    EXPECT_FALSE(u.record.IsSeen(&near));
    EXPECT_FALSE(u.record.IsIgnored(&near));
    EXPECT_TRUE(u.record.candidates.empty() && u.record.newFriendlyCorpses.empty());
    EXPECT_EQ(near.GetRefCount(), 0);
}

TEST_F(PerceptionTest, ForceSeeOnlyWhatThePlainSightWouldMiss) {
    struct Case {
        const char* what;
        bool alreadySeen, attacking, dead;
        float distance; // both products are 10 units
        bool seen, corpse;
    };
    // Both the sight and the sense-life product are 10. A unit that is not attacking is forced
    // into the list only at 30, beyond both; at 3 it is left to the ordinary sight. An attacker on
    // the observer is taken at any distance, a dead one becomes a corpse, and one already seen is
    // not entered twice.
    const Case cases[] = {
        {"attacking, close", false, true, false, 3.0f, true, false},
        {"attacking, far", false, true, false, 30.0f, true, false},
        {"not attacking, close", false, false, false, 3.0f, false, false},
        {"not attacking, far", false, false, false, 30.0f, true, false},
        {"already seen", true, true, false, 3.0f, true, false},
        {"dead attacker", false, true, true, 3.0f, false, true},
    };
    std::int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUnit& u = Add(id++, 10.0f, 10.0f, 0);
        u.values.senseLifeRange = 10.0f;
        FakeUnit& t = Add(id++, 10.0f + c.distance, 10.0f, 1);
        t.values.lifeSignFactor = 1.0f;
        t.dead = c.dead;
        if (c.attacking) {
            // Attacking means an attack action whose target is the observer, so both fields are
            // needed.
            t.brain.action = kActionAttackAlt;
            t.brain.target = &u;
        }
        if (c.alreadySeen)
            u.record.seen.emplace_back(&t);
        u.record.ForceSee(u, t);
        EXPECT_EQ(u.record.IsSeen(&t), c.seen);
        EXPECT_EQ(u.record.seen.size(), c.seen ? 1u : 0u);
        EXPECT_EQ(u.record.IsCorpse(&t), c.corpse);
    }
}

// Each result is a distance divided by the range at which an enemy would notice the unit, so a
// value below 1 lies within that range. The value 3 stands where no enemy gives a ratio.
TEST_F(PerceptionTest, ExposureTellsHowCloseEnemiesAreToNoticing) {
    FakeUnit& u = Add(1, 10.25f, 10.25f, 0);
    u.enemies = 2u;
    u.values.visibilityFactor = 1.0f;
    u.values.lifeSignFactor = 1.0f;
    u.values.smellFactor = 0.5f;
    u.values.stepNoise = 1.0f;
    FakeUnit& a = Add(2, 15.25f, 10.25f, 1); // 5 away
    a.values.sightRange = 10.0f;
    a.values.senseLifeRange = 20.0f;
    a.values.smellRange = 4.0f;
    // A hearing range of 0 keeps this enemy out of the hearing ratio, which leaves the value to b.
    a.values.hearingRange = 0.0f;
    FakeUnit& b = Add(3, 10.25f, 18.25f, 1); // 8 away
    b.values.sightRange = 4.0f;
    b.values.senseLifeRange = 16.0f;
    b.values.hearingRange = 32.0f;
    FakeUnit& friendUnit = Add(4, 10.5f, 10.25f, 2);
    // At a quarter of a unit's distance with range 100 this would give the lowest sight ratio by
    // far, so it shows that units the observer is not hostile to are left out.
    friendUnit.values.sightRange = 100.0f;
    for (FakeUnit* c : {&a, &b, &friendUnit})
        u.record.candidates.emplace_back(c);
    float e[5];
    u.record.ComputeExposure(u, e);
    EXPECT_FLOAT_EQ(e[0], 0.5f);  // a: 5 / 10, clear sight
    // The closer ratio is reported: b alone would give 8 / 16 = 0.5.
    EXPECT_FLOAT_EQ(e[4], 0.25f); // a: 5 / 20
    EXPECT_FLOAT_EQ(e[1], 2.5f);  // a: 5 / (4 x 0.5)
    EXPECT_FLOAT_EQ(e[2], 0.25f); // b: 8 / 32
    EXPECT_FLOAT_EQ(e[3], 3.0f);
    // A wall between them: the sight ratio uses the line-of-sight factor.
    ASSERT_TRUE(map.AddInterval(25, 20, 0, 300, 0, 0));
    u.record.ComputeExposure(u, e);
    EXPECT_FLOAT_EQ(e[0], 3.0f);
    a.dead = b.dead = true;
    u.record.ComputeExposure(u, e);
    for (float v : e)
        EXPECT_FLOAT_EQ(v, 3.0f);
}

// ---------------------------------------------------------------------------
// Saved records

TEST_F(PerceptionTest, RecordsRoundTripAndDropWhatTheWorldDoesNotHold) {
    for (std::int32_t id : {11, 12, 13})
        Add(id, 5.0f + float(id), 5.0f, 1);
    perceptionwriter::RecordFields f;
    // Ids 99, 98 and 97 are not in the world, and -1 refers to nothing. Each must vanish while the
    // order of the others is kept.
    f.candidates = {11, 99, 12, -1};
    f.seen = {12};
    f.corpses = {13, 98};
    f.newFriendlyCorpses = {13};
    f.investigationX = 4.5f;
    f.investigationY = -2.0f;
    f.alert = 870;
    f.candidateCountdown = 9;
    f.ignored = {{12, 4}, {97, 1}};
    // Sounds with a position that is not finite are dropped one by one; they do not make the whole
    // record fail.
    f.heard = {{1.0f, 2.0f, 3.0f, 7, "Unit 12 heard unit 3", 0},
               {NAN, 2.0f, 3.0f, 7, "lost", 0},
               {1.0f, INFINITY, 3.0f, 7, "lost", 0},
               {0.0f, 0.0f, 0.0f, 2, "claim", 6}};
    f.alertStep = -3;
    const std::vector<std::uint8_t> image = perceptionwriter::BuildPerceptionRecord(f);
    CMemoryStream in;
    in.Write(image.data(), int(image.size()));
    in.Seek(0);
    CPerceptionRecord r;
    ASSERT_TRUE(r.Load(in, world));
    // Dropped entries must still be read in full, or the fields after them would be taken from the
    // wrong bytes.
    EXPECT_EQ(in.GetRemaining(), 0);
    EXPECT_EQ(Ids(r.candidates), (std::vector<std::int32_t>{11, 12}));
    EXPECT_EQ(Ids(r.corpses), (std::vector<std::int32_t>{13}));
    EXPECT_EQ(r.ignored.size(), 1u);
    ASSERT_EQ(r.heard.size(), 2u);
    EXPECT_EQ(r.heard[1].event, 6);

    // What saving should give after the load: the same record without the dropped entries.
    perceptionwriter::RecordFields kept = f;
    kept.candidates = {11, 12};
    kept.corpses = {13};
    kept.ignored = {{12, 4}};
    kept.heard = {f.heard[0], f.heard[3]};
    CMemoryStream out;
    r.Save(out);
    EXPECT_EQ(std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()),
              perceptionwriter::BuildPerceptionRecord(kept));

    // Every cut, and counts the bytes cannot back, change nothing.
    const std::vector<std::uint8_t> before(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    std::vector<std::vector<std::uint8_t>> bad;
    // Covers each length from 0 to one byte short. The record is already filled, so a load that
    // stores part of its fields before failing would show up in the saved bytes.
    for (std::size_t cut = 0; cut < image.size(); ++cut)
        bad.emplace_back(image.begin(), image.begin() + long(cut));
    perceptionwriter::RecordFields huge = f;
    huge.heard.clear();
    std::vector<std::uint8_t> hugeImage = perceptionwriter::BuildPerceptionRecord(huge);
    // The candidate count comes first, stored low byte first. Changing its first and fourth bytes
    // makes it either a huge positive number, which the bytes that follow cannot hold, or a
    // negative one.
    hugeImage[0] = 0xFF;
    hugeImage[3] = 0x7F; // candidate count 0x7F0000FF
    bad.push_back(hugeImage);
    hugeImage = perceptionwriter::BuildPerceptionRecord(huge);
    hugeImage[0] = 0xFF;
    hugeImage[3] = 0xFF; // negative
    bad.push_back(hugeImage);
    for (const auto& bytes : bad) {
        CMemoryStream s;
        s.Write(bytes.data(), int(bytes.size()));
        s.Seek(0);
        EXPECT_FALSE(r.Load(s, world)) << bytes.size();
        CMemoryStream again;
        r.Save(again);
        EXPECT_EQ(std::vector<std::uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetSize()), before);
    }
    r.Reset();
}

// ---------------------------------------------------------------------------
// Visible areas

std::vector<std::uint8_t> AreaBytes(const CVisibleArea& a) {
    // Comparing saved bytes checks origin, size and cells together, without reading each through
    // its own getter.
    CMemoryStream s;
    a.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Objects whose unit interface lies at different places in the whole
// object, or that have none, answered in turn: the cast must find each one's
// own interface however the answers of earlier types were remembered.
template <int kPad> class PaddedUnit : public FakeUnit {
public:
    // Each value of kPad makes a type of its own, which is what a memory of earlier answers has to
    // keep apart.
    PaddedUnit() : FakeUnit(100 + kPad) {}
    char pad[kPad * 8] = {};
};

// The bases are in the opposite order to FakeUnit's. On common compilers the unit interface then
// lies before the map object, so the cast has to move the pointer back instead of forward. An
// offset remembered from FakeUnit would be wrong here.
class InterfaceFirstUnit : public IPerceptionUnit, public aimaptest::TestUnit {
public:
    CMapObject& GetUnitObject() override { return *this; }
    int GetSide() const override { return 3; }
    std::int32_t GetPlayerKey() const override { return -1; }
    bool IsEnemyOf(const IPerceptionUnit&) const override { return false; }
    void AddEnemySides(std::uint32_t) override {}
    const PerceptionValues& GetPerceptionValues() const override { return values; }
    EyeTerms GetEyeTerms() const override { return {}; }
    bool GetAlertFlag() const override { return false; }
    bool IsKeptActive() const override { return false; }
    Vector3 GetAimPoint() override { return GetLocalPosition(); }
    float GetSightHeight() override { return 1.0f; }
    CPerceptionRecord* GetPerceptionRecord() override { return nullptr; }
    const IPerceptionBrain* GetPerceptionBrain() const override { return nullptr; }
    CAlarmState* GetAlarmState() override { return nullptr; }
    PerceptionValues values;
};

class Boulder : public CMapObject {
public:
    const char* GetClassName() const override { return "CTestBoulder"; }
    // Not the unit class code, so the cast must answer null for this object.
    int GetClassCode() const override { return 55; }
};

// A unit by class code that has no unit interface.
class Statue : public aimaptest::TestUnit {};

TEST(PerceptionCast, EveryKindOfObjectGetsItsOwnUnitInterface) {
    std::vector<std::unique_ptr<CMapObject>> objects;
    objects.push_back(std::make_unique<FakeUnit>(1));
    objects.push_back(std::make_unique<InterfaceFirstUnit>());
    objects.push_back(std::make_unique<Boulder>());
    objects.push_back(std::make_unique<Statue>());
    objects.push_back(std::make_unique<PaddedUnit<1>>());
    objects.push_back(std::make_unique<PaddedUnit<2>>());
    objects.push_back(std::make_unique<PaddedUnit<3>>());
    objects.push_back(std::make_unique<PaddedUnit<4>>());
    objects.push_back(std::make_unique<PaddedUnit<5>>());
    objects.push_back(std::make_unique<PaddedUnit<6>>());
    objects.push_back(std::make_unique<PaddedUnit<7>>());
    objects.push_back(std::make_unique<PaddedUnit<8>>());
    objects.push_back(std::make_unique<PaddedUnit<9>>());
    // A second object of two of the kinds, so that an answer remembered from one object is also
    // used for another.
    objects.push_back(std::make_unique<FakeUnit>(2));
    objects.push_back(std::make_unique<InterfaceFirstUnit>());
    // More kinds than are remembered at once, visited in changing orders.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<CMapObject*> order;
        for (auto& o : objects)
            order.push_back(o.get());
        std::shuffle(order.begin(), order.end(), rng);
        for (CMapObject* o : order) {
            // The slow but plain answer to compare with: a dynamic_cast, made only for objects
            // whose class code says unit.
            IPerceptionUnit* expected =
                o->GetClassCode() == kClassCodeUnit ? dynamic_cast<IPerceptionUnit*>(o) : nullptr;
            IPerceptionUnit* got = AsPerceptionUnit(o);
            ASSERT_EQ(got, expected) << o->GetClassName() << " in round " << round;
            if (got) {
                // Calls through the returned pointer, so it also shows that the pointer leads to a
                // working interface of this very object.
                EXPECT_EQ(&got->GetUnitObject(), o);
            }
        }
    }
    EXPECT_EQ(AsPerceptionUnit(nullptr), nullptr);
}

TEST(VisibleArea, CoverGrowsToASquareKeepingItsBytes) {
    CVisibleArea a;
    EXPECT_EQ(AreaBytes(a), perceptionwriter::BuildVisibleArea({}));
    // Centre 10, 20 with radius 2 spans 8 to 12 and 18 to 22, five tiles each way.
    ASSERT_TRUE(a.Cover(10, 20, 2));
    EXPECT_EQ(a.GetOriginX(), 8);
    EXPECT_EQ(a.GetOriginY(), 18);
    EXPECT_EQ(a.GetWidth(), 5);
    EXPECT_EQ(a.GetHeight(), 5);
    a.Set(10, 20, 1);
    a.Set(8, 18, 2);
    ASSERT_TRUE(a.Cover(11, 21, 1)); // inside: nothing changes
    EXPECT_EQ(a.GetWidth(), 5);
    // This span is 19 to 21 by 18 to 20. Together with the old area that makes 8 to 21 across, 14
    // tiles, but only 18 to 22 down. The height is then raised to 14 so that the area stays
    // square.
    ASSERT_TRUE(a.Cover(20, 19, 1)); // grows to the square over both
    EXPECT_EQ(a.GetOriginX(), 8);
    EXPECT_EQ(a.GetOriginY(), 18);
    EXPECT_EQ(a.GetWidth(), 14);
    EXPECT_EQ(a.GetHeight(), 14);
    // Cells are addressed by map tile and must keep their values although the row width went from
    // 5 to 14. Newly covered cells read 0.
    EXPECT_EQ(a.At(10, 20), 1);
    EXPECT_EQ(a.At(8, 18), 2);
    EXPECT_EQ(a.At(20, 19), 0);
    // A negative radius, an edge past INT_MAX and an oversized square are all refused, and the
    // area keeps its width of 14.
    EXPECT_FALSE(a.Cover(0, 0, -1));
    EXPECT_FALSE(a.Cover(INT_MAX - 1, 0, 5));
    EXPECT_FALSE(a.Cover(0, 0, 100000));
    EXPECT_EQ(a.GetWidth(), 14);
    a.Reset();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(VisibleArea, LoadRefusesSizesTheBytesCannotBack) {
    struct Case {
        const char* what;
        perceptionwriter::VisibleAreaFields fields;
        bool ok;
    };
    // Several rows would pass a check of the product alone: -2 x -3 is 6, just as many as the
    // bytes given, and 0x10000 x 0x10000 wraps to 0 in 32 bits. An origin of INT_MAX - 1 with
    // width 3 puts the far edge beyond the range of int.
    const Case cases[] = {
        {"empty", {}, true},
        {"3 x 2", {4, 5, 3, 2, {1, 0, 1, 0, 1, 1}}, true},
        {"bytes missing", {4, 5, 3, 2, {1, 0, 1}}, false},
        {"negative width", {4, 5, -3, 2, {1, 0, 1, 0, 1, 1}}, false},
        {"negative both", {4, 5, -2, -3, {1, 0, 1, 0, 1, 1}}, false},
        {"overflowing product", {0, 0, 0x10000, 0x10000, {1}}, false},
        {"origin at the edge", {INT_MAX - 1, 0, 3, 1, {1, 1, 1}}, false},
        {"half empty origin", {0x7FFFFFFF, 5, 1, 1, {0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = perceptionwriter::BuildVisibleArea(c.fields);
        CMemoryStream s;
        s.Write(bytes.data(), int(bytes.size()));
        s.Seek(0);
        CVisibleArea a;
        // The area is filled beforehand, so a refused load can be told apart from one that emptied
        // it.
        a.Cover(1, 1, 1);
        const std::vector<std::uint8_t> before = AreaBytes(a);
        EXPECT_EQ(a.Load(s), c.ok);
        EXPECT_EQ(AreaBytes(a), c.ok ? bytes : before);
    }
}

TEST_F(SightTest, TheVisibleAreaIsClippedToTheMap) {
    FakeUnit& u = Observer(1, 10.25f, 10.25f);
    FakeUnit& x = Add(2, 40.0f, 40.0f, 1);
    u.values.sightRange = 6.0f;
    // A cosine of -1 takes in every direction, so the area is a full circle.
    u.values.viewConeCos = -1.0f;
    CVisibleArea a;
    ComputeVisibleArea(u, x, map, a);
    ASSERT_FALSE(a.IsEmpty());
    // The same marking as the map's own grid around the eye.
    std::vector<std::uint8_t> grid;
    int ox, oy, side;
    // The direction here is opposite to the one the unit faces, which makes no difference with a
    // cone of -1.
    map.MarkVisibleTiles(u.GetAimPoint(), 6.0f, Vector3{-1, 0, 0}, -1.0f, 1.0f, grid, ox, oy, side);
    int marked = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            EXPECT_EQ(a.At(ox + i, oy + j), grid[std::size_t(j * side + i)]);
            marked += grid[std::size_t(j * side + i)];
        }
    // Rules out that two empty grids were compared. A range of 6 units is 12 tiles, so an open
    // circle would hold about 450.
    EXPECT_GT(marked, 100);
    // The opaque wall's tile (30, 20) hides what lies behind it.
    EXPECT_EQ(a.At(29, 20), 1);
    EXPECT_EQ(a.At(31, 20), 0);
    // Any range from unit data: never more than the map; none for a bad range.
    const float ranges[] = {1e30f, INFINITY, NAN, -4.0f, 0.0f};
    for (float r : ranges) {
        SCOPED_TRACE(r);
        u.values.sightRange = r;
        u.values.peripheralRadius = r;
        ComputeVisibleArea(u, x, map, a);
        // The products are taken in 64 bits so that the check itself cannot overflow.
        EXPECT_LE(std::int64_t(a.GetWidth()) * a.GetHeight(), std::int64_t(map.GetWidth()) * map.GetHeight());
        EXPECT_EQ(a.IsEmpty(), !(std::isfinite(r) && r > 0.0f));
    }
    // With no sight range only the peripheral radius of 2 units, 4 tiles, is left. Although the
    // cone is still -1, it marks just the half the unit faces.
    u.values.sightRange = 0.0f;
    u.values.peripheralRadius = 2.0f;
    ComputeVisibleArea(u, x, map, a);
    EXPECT_EQ(a.At(22, 20), 1); // ahead
    EXPECT_EQ(a.At(18, 20), 0); // behind: the peripheral half only
    EXPECT_EQ(a.At(21, 20), 1);
}

} // namespace
} // namespace perceptiontest
