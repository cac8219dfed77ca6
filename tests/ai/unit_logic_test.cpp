// The brain's choice of motivation, its alarm countdown and its build from
// behaviour records, with fake halves on a small written AI map.
#include <cmath>

#include "brain_fakes.h"
#include "mapobjects/mob_records.h"
#include "services/app_fakes.h"

namespace braintest {
namespace {

using perceptiontest::LogCapture;

// The cast is unchecked, so the kind asked for must have been added as a ScriptedMotivation.
// FindMotivation gives null for a kind the brain lacks, and callers here use the result at once.
ScriptedMotivation* Scripted(CUnitLogic& brain, std::int32_t kind) {
    return static_cast<ScriptedMotivation*>(brain.FindMotivation(kind));
}

// Keeps the brain's list order, so comparing the result checks order as well as content. Order
// matters because equal bids go to the earlier entry.
std::vector<std::int32_t> Kinds(const CUnitLogic& brain) {
    std::vector<std::int32_t> out;
    for (const CRefHandle& h : brain.GetMotivations())
        out.push_back(static_cast<CMotivation*>(h.Get())->GetKind());
    return out;
}

class ChoiceTest : public BrainTest {};

// Each case runs on a fresh brain in two rounds: the first puts kind 10 in control, the second
// uses the case's bids. The current motivation competes with its bid plus 100, a challenger must
// be strictly greater, and a winner needs more than 1. So 50 counts as 150, which holds against
// 149 and loses to 151.
TEST_F(ChoiceTest, TheStrongestBidWinsWithTheCurrentHoldingOneHundredMore) {
    struct Case {
        const char* what;
        std::int32_t currentBid;
        std::vector<std::int32_t> bids; // kinds 11, 12, ... in list order
        int winner;                     // -1 the current (kind 10), -2 none, else index into bids
    };
    const Case cases[] = {
        {"current 50 + 100 beats 149", 50, {149, 1}, -1},
        {"150 is beaten by 151", 50, {151}, 0},
        {"equal bids: the first in list order", 50, {200, 200}, 0},
        {"the strictly greater later bid", 50, {160, 170}, 1},
        {"current at -101 and nothing above 1: none", -101, {1, -5}, -2},
        {"current at -100 gives 0, not above 1: none", -100, {0}, -2},
        {"current at -98 holds with 2", -98, {1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body& b = AddBrain(std::int32_t(bodies.size()) + 1, 10.0f, 10.0f);
        // 100000 against -1000 makes kind 10 win the first round whatever the case holds. The real
        // bids are written only afterwards, when kind 10 already has the holder's extra 100.
        b.brain->AddMotivation(new ScriptedMotivation(10, 100000));
        for (std::size_t i = 0; i < c.bids.size(); ++i)
            b.brain->AddMotivation(new ScriptedMotivation(11 + std::int32_t(i), -1000));
        b.brain->ChooseMotivation(); // kind 10 takes control
        ASSERT_EQ(b.brain->GetCurrentKind(), 10);
        Scripted(*b.brain, 10)->power = c.currentBid;
        for (std::size_t i = 0; i < c.bids.size(); ++i)
            Scripted(*b.brain, 11 + std::int32_t(i))->power = c.bids[i];
        // A state other than idle is put in first, so the idle check at the end of the loop can
        // only pass if losing every motivation resets it.
        b.brain->actionState = kBrainWalkAndLook;
        b.brain->ChooseMotivation();
        // Turns the case's code into a kind: -1 means kind 10 stays, -2 means GetCurrentKind gives
        // -1 for no motivation, and index 1 means kind 12.
        const std::int32_t want = c.winner == -1 ? 10 : c.winner == -2 ? -1 : 11 + c.winner;
        EXPECT_EQ(b.brain->GetCurrentKind(), want);
        ScriptedMotivation* old = Scripted(*b.brain, 10);
        // Losing control counts as one leave even when nothing takes over. A holder that stays is
        // neither left nor entered again, so its enter count remains 1 from the first round.
        EXPECT_EQ(old->leaves, c.winner == -1 ? 0 : 1);
        EXPECT_EQ(old->enters, 1);
        for (const CRefHandle& h : b.brain->GetMotivations()) {
            auto* m = static_cast<ScriptedMotivation*>(h.Get());
            // Two choices were made, so two bids each, for losers and the current motivation
            // alike.
            EXPECT_EQ(m->bids, 2) << "every bid runs once a tick";
        }
        if (c.winner == -2) {
            EXPECT_EQ(b.brain->actionState, kBrainIdle);
        }
    }
}

// Two changes of motivation take place, the first with the channel closed and the second with it
// open, and only the second may reach the console.
TEST_F(ChoiceTest, AChangeIsLoggedOnlyWhileTheAiChannelIsOpen) {
    testing::NiceMock<FakeInterfaceHost> console;
    SetInterfaceHost(&console);
    Body& b = AddBrain(7, 10.0f, 10.0f);
    b.brain->AddMotivation(new CGuardMotivation(Vector3{10.0f, 10.0f, 0.0f}, 2.0f, 1.0f));
    b.brain->ChooseMotivation();
    ASSERT_EQ(b.brain->GetCurrentKind(), kMotivationGuard);
    EXPECT_TRUE(console.texts.empty());
    b.brain->AddMotivation(new ScriptedMotivation(kMotivationAggression, 10000));
    {
        LogCapture open(kLogAi);
        b.brain->ChooseMotivation();
    }
    // The console is a local object, so the global host pointer must not outlive it.
    SetInterfaceHost(nullptr);
    EXPECT_EQ(b.brain->GetCurrentKind(), kMotivationAggression);
    ASSERT_FALSE(console.texts.empty());
    // The power shown is the newcomer's plain bid, without the 100 that only a holder gets. The 7
    // is the number given to AddBrain.
    EXPECT_EQ(console.texts[0], "Unit 7 new motivation Aggression with power of 10000\n");
}

TEST_F(ChoiceTest, KindNamesFollowTheKindNumbers) {
    // Numbers without a motivation, among them the -1 that stands for no current one, give an
    // empty string and not null.
    const std::pair<std::int32_t, const char*> names[] = {
        {0, "Guard"},  {1, "Patrol"}, {2, "Sentry"}, {3, "Suspection"}, {4, "Aggression"}, {5, "CorpseWatcher"},
        {6, "Player"}, {7, "Fear"},   {8, "Tamed"},  {9, ""},           {10, "Follow"},    {11, ""},
        {-1, ""}};
    for (const auto& [kind, name] : names)
        EXPECT_STREQ(MotivationKindName(kind), name) << kind;
}

// An added motivation goes to the end of the list and the one it replaces is taken out, so the
// others keep their order but the replaced kind moves. Guard in place of Patrol turns 1, 3, 7 into
// 3, 7, 0.
TEST_F(ChoiceTest, AddingReplacesTheFirstOfTheKindOrAPassiveOneForAPassiveOne) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    CUnitLogic& brain = *b.brain;
    brain.AddMotivation(new CPatrolMotivation());
    brain.AddMotivation(new CSuspectionMotivation());
    brain.AddMotivation(new CFearMotivation(0));
    EXPECT_EQ(Kinds(brain), (std::vector<std::int32_t>{1, 3, 7}));
    brain.AddMotivation(new CGuardMotivation(Vector3{}, 1.0f, 1.0f)); // passive: the Patrol goes
    EXPECT_EQ(Kinds(brain), (std::vector<std::int32_t>{3, 7, 0}));
    brain.AddMotivation(new CFearMotivation(1)); // same kind
    EXPECT_EQ(Kinds(brain), (std::vector<std::int32_t>{3, 0, 7}));
    // The new object has taken over, not just the old one's place: the value is 1, where the first
    // Fear was made with 0.
    EXPECT_EQ(static_cast<CFearMotivation*>(brain.FindMotivation(7))->fearKind, 1);
    brain.RemoveMotivationsOfKind(3);
    EXPECT_EQ(Kinds(brain), (std::vector<std::int32_t>{0, 7}));
    EXPECT_EQ(brain.FindMotivation(3), nullptr);
}

// The first brain keeps the very object it was given. The second, offered the same pointer, ends
// up with a different object holding the same values, so a change in one brain's guard cannot
// reach the other.
TEST_F(ChoiceTest, TwoBrainsNeverShareOneMotivation) {
    Body& a = AddBrain(1, 10.0f, 10.0f);
    Body& b = AddBrain(2, 20.0f, 10.0f);
    auto* guard = new CGuardMotivation(Vector3{3.0f, 4.0f, 0.0f}, 2.0f, 1.0f);
    a.brain->AddMotivation(guard);
    b.brain->AddMotivation(guard);
    CMotivation* ga = a.brain->FindMotivation(kMotivationGuard);
    CMotivation* gb = b.brain->FindMotivation(kMotivationGuard);
    EXPECT_EQ(ga, guard);
    ASSERT_NE(gb, nullptr);
    EXPECT_NE(gb, ga);
    EXPECT_FLOAT_EQ(static_cast<CGuardMotivation*>(gb)->guardPoint.x, 3.0f);
    // Adding the motivation a brain already lists keeps it alive.
    a.brain->AddMotivation(guard);
    // Here the entry being replaced and the one being added are the same object. Letting go of the
    // old entry before holding the new one could free it in between.
    ASSERT_NE(a.brain->FindMotivation(kMotivationGuard), nullptr);
    EXPECT_FLOAT_EQ(static_cast<CGuardMotivation*>(a.brain->FindMotivation(kMotivationGuard))->guardPoint.y, 4.0f);
}

TEST_F(ChoiceTest, TheHalfCarryingOutAnActionSkipsChoiceButNotPerception) {
    Body& b = AddBrain(1, 10.0f, 10.0f, 0);
    FakeUnit& enemy = Add(2, 13.0f, 10.0f, 1);
    // The mask has one bit per side: bit 1 matches the last argument given to Add for unit 2.
    b.unit->enemies = 1u << 1;
    b.brain->record.candidateCountdown = 0;
    b.brain->AddMotivation(new ScriptedMotivation(11, 500));
    // While the half is in this state the bids are not even asked for, yet the enemy is still
    // noticed. Once the state is cleared, the next choice picks kind 11 and sets the alarm flag.
    b.half->halfState = IUnitBrainHost::kHalfCarryingOut;
    b.brain->ChooseMotivation();
    EXPECT_EQ(b.brain->GetCurrentKind(), -1);
    EXPECT_EQ(Scripted(*b.brain, 11)->bids, 0);
    EXPECT_TRUE(b.brain->IsEnemyInSight());
    EXPECT_EQ(b.brain->alarmFlag, 0) << "the flag is set after the skip";
    b.half->halfState = 0;
    b.brain->ChooseMotivation();
    EXPECT_EQ(b.brain->GetCurrentKind(), 11);
    EXPECT_EQ(b.brain->alarmFlag, 1);
    // Sight is worked out anew on the next choice, so a dead enemy drops out without any call to
    // forget it.
    enemy.dead = true;
    b.brain->ChooseMotivation();
    EXPECT_FALSE(b.brain->IsEnemyInSight());
}

// The countdown starts with the tick that sets the flag and the alarm comes 75 ticks later: 74
// pass in silence and the next one raises it.
TEST_F(ChoiceTest, AlarmModeTwoRaisesTheAlarmOnceWhenTheCountdownEnds) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    CUnitAIParams r;
    r.mode = CUnitAIParams::kModeSentry;
    r.guardPoint = Vector3{10.0f, 10.0f, 0.0f};
    r.alarmMode = 2;
    r.alarmNumber = 3;
    r.alarmCountdown = 75;
    b.brain->SetBehaviourRecords(&r, 1);
    Tick(3);
    EXPECT_EQ(b.brain->alarmFlag, 0);
    // With this alarm mode a point to investigate is enough to set the flag; no enemy is placed in
    // the test.
    b.brain->record.SetInvestigation(Vector3{14.0f, 10.0f, 0.0f}, 1000, 0);
    Tick();
    ASSERT_EQ(b.brain->GetCurrentKind(), kMotivationSuspection);
    EXPECT_EQ(b.brain->alarmFlag, 1);
    Tick(74);
    EXPECT_TRUE(b.half->alarms.empty());
    // Cleared just before the deciding tick, so the 8 found afterwards must come from raising the
    // alarm.
    b.unit->alarm.request = 0;
    Tick();
    ASSERT_EQ(b.half->alarms.size(), 1u);
    EXPECT_EQ(b.half->alarms[0].first, 3);
    EXPECT_EQ(b.unit->alarm.request, 8);
    // Far more than another 75 ticks, so a countdown that started over would show up as a second
    // alarm.
    Tick(200);
    EXPECT_EQ(b.half->alarms.size(), 1u);
}

// A bid of 500 would win on a unit without a player. Here nothing takes control, and the half is
// not told to stop either, which would break off the owner's order.
TEST_F(ChoiceTest, APlayersUnitIsLeftToItsOwnersOrders) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    b.unit->player = 4;
    b.brain->AddMotivation(new ScriptedMotivation(11, 500));
    Tick(3);
    EXPECT_EQ(b.brain->GetCurrentKind(), -1);
    EXPECT_EQ(b.half->stops, 0);
}

// ---------------------------------------------------------------------------
// Behaviour records

class RecordTest : public BrainTest {};

// The mode gives the first entry and the reaction the rest. Modes 0 and 4 build nothing at all,
// while 9 has no first entry but still gets its reactions. Reactions 0 and 1 add 4, 3, 5, 7,
// reactions 2 and 3 add only 5 and 7, and 4 or -1 add none.
TEST_F(RecordTest, ModeAndReactionGiveTheMotivationSet) {
    struct Case {
        std::int32_t mode, reaction;
        std::vector<std::int32_t> kinds;
    };
    const Case cases[] = {
        {0, 0, {}},
        {4, 0, {}},
        {9, 0, {4, 3, 5, 7}},
        {1, 0, {0, 4, 3, 5, 7}},
        {2, 1, {1, 4, 3, 5, 7}},
        {3, 2, {2, 5, 7}},
        {5, 3, {0, 5, 7}},
        {3, 4, {2}},
        {3, -1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " reaction " << c.reaction);
        Body& b = AddBrain(std::int32_t(bodies.size()) + 1, 10.0f, 10.0f);
        CUnitAIParams r;
        r.mode = c.mode;
        r.reaction = c.reaction;
        // Given in every case, though only mode 2 builds a Patrol from it.
        r.patrolPoints.push_back({Vector3{4.0f, 4.0f, 0.0f}, {}});
        b.brain->SetBehaviourRecords(&r, 1);
        EXPECT_EQ(Kinds(*b.brain), c.kinds);
        // Reactions 0 and 1 build the same kinds, as do 2 and 3, so the list alone cannot tell
        // them apart; these fields can.
        if (c.reaction == 1) {
            EXPECT_EQ(static_cast<CAggressionMotivation*>(b.brain->FindMotivation(4))->mode, 1);
        }
        if (c.reaction == 3) {
            EXPECT_EQ(static_cast<CFearMotivation*>(b.brain->FindMotivation(7))->fearKind, 1);
        }
    }
}

// The expected coordinates are the nearest multiple of 0.5 plus 0.25: 0.3 goes to 0.5 and then
// 0.75, 0.9 to 1.0 and then 1.25. Without the loop flag the points are listed again in reverse, so
// the far end appears twice in a row.
TEST_F(RecordTest, PatrolPointsSnapToTileCentresAndWalkBackWithoutTheLoopFlag) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    CUnitAIParams r;
    r.mode = CUnitAIParams::kModePatrol;
    r.loopFlag = 0;
    AIParamsLook look;
    look.lookAt = Vector3{0.3f, 5.0f, 0.0f};
    look.turnParameter = 3;
    look.stay = 12;
    look.flags = 1;
    AIParamsLook same;
    // Same x and y as its patrol point but another height, which shows that height plays no part
    // in the heading.
    same.lookAt = Vector3{2.0f, 1.1f, 7.0f};
    r.patrolPoints = {{Vector3{0.3f, 0.9f, 2.0f}, {look}}, {Vector3{2.0f, 1.1f, 0.0f}, {same}}};
    b.brain->SetBehaviourRecords(&r, 1);
    CPatrolMotivation* p = b.brain->FindPatrolMotivation();
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<float, float>> got;
    for (const ActionPoint& a : p->points) {
        got.push_back({a.point.x, a.point.y});
        EXPECT_EQ(a.point.z, 0.0f);
    }
    // Exact comparison is fine here, as quarters have exact float values.
    EXPECT_EQ(got, (std::vector<std::pair<float, float>>{{0.75f, 1.25f}, {2.25f, 1.25f}, {2.25f, 1.25f}, {0.75f, 1.25f}}));
    ASSERT_EQ(p->points[0].looks.size(), 1u);
    // The heading is taken from the point as recorded, not from the tile centre. From 0.3, 0.9 it
    // is straight along y; from 0.75, 1.25 it would lean to one side.
    EXPECT_FLOAT_EQ(p->points[0].looks[0].heading, std::atan2(5.0f - 0.9f, 0.3f - 0.3f));
    EXPECT_EQ(p->points[0].looks[0].turnParameter, 3);
    EXPECT_EQ(p->points[0].looks[0].stay, 12.0f);
    EXPECT_EQ(p->points[0].looks[0].special, 1);
    EXPECT_EQ(p->points[1].looks[0].heading, 0.0f) << "a look at the point itself";
}

// A radius equal to the default, 7, is replaced by the rule's 9, while others stand. Countdowns
// below 1 become 1. The alarm number keeps its low byte, so 0x103 gives 3.
TEST_F(RecordTest, TheBuildTakesTheRecordsSettings) {
    rules().callForHelpRadiusDefault = 7.0f;
    rules().callForHelpRadius = 9.0f;
    struct Case {
        float radius;
        float want;
        std::int32_t countdown, wantCountdown;
        std::int32_t flags;
        std::int32_t alarmNumber;
        std::int8_t wantAlarm;
    };
    const Case cases[] = {
        {7.0f, 9.0f, 75, 75, 0, 2, 2},
        {5.0f, 5.0f, 0, 1, 8, 0x103, 3},
        {7.5f, 7.5f, -40, 1, 9, 0, 0},
    };
    for (const Case& c : cases) {
        Body& b = AddBrain(std::int32_t(bodies.size()) + 1, 10.0f, 10.0f);
        CUnitAIParams r;
        r.callForHelpRadius = c.radius;
        r.alarmCountdown = c.countdown;
        r.flags = c.flags;
        r.alarmNumber = c.alarmNumber;
        r.alarmMode = 1;
        // Set beforehand so that the build is seen to clear it.
        b.brain->alarmFlag = 1;
        b.brain->SetBehaviourRecords(&r, 1);
        EXPECT_EQ(b.brain->callForHelpRadius, c.want);
        EXPECT_EQ(b.brain->alarmCountdown, c.wantCountdown);
        // Only the bit of value 8 counts: 9 also has the lowest bit set and gives the same result
        // as 8.
        EXPECT_EQ(b.brain->alwaysActive, (c.flags & 8) ? 1 : 0);
        EXPECT_EQ(b.half->activations, (c.flags & 8) ? 1 : 0);
        EXPECT_EQ(b.brain->alarmNumber, c.wantAlarm);
        EXPECT_EQ(b.brain->alarmMode, 1);
        EXPECT_EQ(b.brain->alarmFlag, 0);
    }
}

// The default record takes its sentry point from where the unit stands, and its reactions are
// those of reaction 0.
TEST_F(RecordTest, NoRecordsBuildFromOneDefaultSentryRecordThatIsKept) {
    Body& b = AddBrain(1, 12.5f, 20.25f);
    b.brain->SetBehaviourRecords(nullptr, 0);
    ASSERT_EQ(b.brain->GetBehaviourRecords().size(), 1u);
    EXPECT_EQ(Kinds(*b.brain), (std::vector<std::int32_t>{2, 4, 3, 5, 7}));
    auto* s = static_cast<CSentryMotivation*>(b.brain->FindMotivation(kMotivationSentry));
    EXPECT_EQ(s->sentryPoint.x, 12.5f);
    EXPECT_EQ(s->sentryPoint.y, 20.25f);
    // A later build reads the kept record.
    b.brain->SwitchRecord(0);
    EXPECT_EQ(Kinds(*b.brain), (std::vector<std::int32_t>{2, 4, 3, 5, 7}));
}

// The cases share one brain, so each starts from the last one's result. Alarm 2 has a record that
// does not answer: the level rises to 7 but nothing is rebuilt. Alarms 3 and -1 have no record and
// change neither. Alarm 0 goes back to the first record.
TEST_F(RecordTest, SwitchingRebuildsOnlyFromAnsweringRecordsAndAlwaysRaisesTheLevel) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    std::vector<CUnitAIParams> r(3);
    r[0].mode = CUnitAIParams::kModeSentry;
    r[1].mode = CUnitAIParams::kModeGuard;
    r[1].answersAlarm = 1;
    r[2].mode = CUnitAIParams::kModePatrol;
    r[2].answersAlarm = 0;
    b.brain->SetBehaviourRecords(r.data(), r.size());
    struct Case {
        std::int32_t alarm;
        std::int32_t wantBase;
        std::uint8_t wantIndex;
        std::int32_t wantLevel;
    };
    const Case cases[] = {{2, 2, 0, 7}, {1, 0, 1, 7}, {3, 0, 1, 0}, {-1, 0, 1, 0}, {0, 2, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alarm);
        b.unit->alarm.request = 0;
        b.brain->SwitchRecord(c.alarm);
        EXPECT_EQ(Kinds(*b.brain).front(), c.wantBase);
        EXPECT_EQ(b.brain->recordIndex, c.wantIndex);
        EXPECT_EQ(b.unit->alarm.request, c.wantLevel);
    }
}

TEST_F(RecordTest, ModeFiveGuardsTheAlarmPoint) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    // The point must be known to the half before the switch, because the build reads it from
    // there; its height is dropped.
    b.half->alarmSet[1] = true;
    b.half->alarmPoints[1] = Vector3{30.0f, 31.0f, 5.0f};
    std::vector<CUnitAIParams> r(2);
    r[1].mode = CUnitAIParams::kModeGuardAtAlarm;
    r[1].answersAlarm = 1;
    r[1].guardRadius = 6.0f;
    b.brain->SetBehaviourRecords(r.data(), r.size());
    b.brain->SwitchRecord(1);
    auto* g = static_cast<CGuardMotivation*>(b.brain->FindMotivation(kMotivationGuard));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->guardPoint.x, 30.0f);
    EXPECT_EQ(g->guardPoint.y, 31.0f);
    EXPECT_EQ(g->guardPoint.z, 0.0f);
    EXPECT_EQ(g->radius, 6.0f);
    EXPECT_EQ(g->stay, rules().guardStayTime);
}

// An alarm raised by a countdown reaches every unit that answers it; the
// world raises each alarm once.
TEST_F(RecordTest, ACountdownAlarmRebuildsEveryAnsweringUnitOnceFromRecordOne) {
    bool raised = false;
    int switches = 0;
    // The flag is set before the loop, so a call that comes back in while units are switching does
    // nothing. Each unit gets the alarm point before its switch, since mode 5 builds its guard
    // from it.
    const auto world = [&](std::int32_t number, const Vector3& at) {
        if (raised)
            return;
        raised = true;
        for (Body& b : bodies) {
            b.half->alarmSet[std::size_t(number)] = true;
            b.half->alarmPoints[std::size_t(number)] = at;
            if (b.unit->player == -1) {
                b.brain->SwitchRecord(number);
                // Counts calls, not rebuilds: all four units are switched, but only two have a
                // record that answers.
                ++switches;
            }
        }
    };
    std::vector<CUnitAIParams> caller(2);
    caller[0].mode = CUnitAIParams::kModeSentry;
    caller[0].guardPoint = Vector3{10.0f, 10.0f, 0.0f};
    caller[0].alarmNumber = 1;
    caller[0].alarmCountdown = 5;
    caller[0].alarmMode = 1;
    std::vector<CUnitAIParams> answering(2);
    answering[0].mode = CUnitAIParams::kModeSentry;
    answering[1].mode = CUnitAIParams::kModeGuardAtAlarm;
    answering[1].answersAlarm = 1;
    answering[1].guardRadius = 6.0f;
    answering[1].reaction = 2;
    std::vector<CUnitAIParams> deaf = answering;
    deaf[1].answersAlarm = 0;
    for (int i = 0; i < 4; ++i) {
        Body& b = AddBrain(i + 1, 10.0f + 4.0f * float(i), 20.0f);
        // The lambda holds references, so all the units share one flag and one count.
        b.half->onAlarm = world;
        // A reference, so the guard point written into the answering records on the next line is
        // seen by the call after it.
        const std::vector<CUnitAIParams>& r = i == 0 ? caller : i == 3 ? deaf : answering;
        answering[0].guardPoint = b.unit->GetLocalPosition();
        b.brain->SetBehaviourRecords(r.data(), r.size());
    }
    // Sets the alarm flag even without an attacker to name. The countdown of 5 then ends on the
    // fifth tick.
    bodies[0].brain->ReactToAttacker(nullptr);
    EXPECT_EQ(bodies[0].brain->alarmFlag, 1);
    std::vector<CMotivation*> built;
    Tick(5);
    ASSERT_TRUE(raised);
    ASSERT_EQ(switches, 4);
    for (Body& b : bodies)
        built.push_back(b.brain->FindMotivation(kMotivationGuard));
    EXPECT_EQ(built[0], nullptr);
    EXPECT_EQ(built[3], nullptr) << "a record that does not answer";
    for (int i : {1, 2}) {
        ASSERT_NE(built[std::size_t(i)], nullptr);
        EXPECT_EQ(bodies[std::size_t(i)].brain->recordIndex, 1);
        EXPECT_EQ(Kinds(*bodies[std::size_t(i)].brain), (std::vector<std::int32_t>{0, 5, 7}));
        auto* g = static_cast<CGuardMotivation*>(built[std::size_t(i)]);
        // The caller's x, not the units' own 14 and 18.
        EXPECT_EQ(g->guardPoint.x, 10.0f);
        EXPECT_EQ(g->radius, 6.0f);
    }
    // A second build would make new Guard objects, so unchanged pointers after 100 more ticks show
    // there was none.
    Tick(100);
    EXPECT_EQ(bodies[0].half->alarms.size(), 1u);
    for (int i : {1, 2})
        EXPECT_EQ(bodies[std::size_t(i)].brain->FindMotivation(kMotivationGuard), built[std::size_t(i)])
            << "rebuilt exactly once";
}

// The field names do not match across the two types: kind becomes the mode, mode becomes the
// reaction, and option1 the loop flag. Stays are rounded and capped, so 20.6 gives 21 and 1e9
// gives 32767; one that is not a number gives 0.
TEST_F(RecordTest, MapFileBehaviourBecomesTheRecord) {
    MobBehaviour m;
    m.kind = 2;
    m.option1 = 0;
    m.mode = 3;
    m.range1 = 6.0f;
    m.home = Vector3{1.0f, 2.0f, 3.0f};
    m.option2 = 4;
    m.option3 = 1;
    m.range2 = 2.5f;
    m.option4 = 2;
    m.range3 = 8.0f;
    m.optionWord = 8;
    m.further = 75;
    m.groups.push_back({Vector3{5.0f, 6.0f, 0.0f}, {{Vector3{7.0f, 6.0f, 0.0f}, 9, 20.6f, 1}}});
    m.groups.push_back({Vector3{8.0f, 6.0f, 0.0f}, {{Vector3{}, 0, NAN, 0}, {Vector3{}, 0, 1e9f, 0}}});
    const CUnitAIParams r = AIParamsFromMob(m);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.loopFlag, 0);
    EXPECT_EQ(r.reaction, 3);
    EXPECT_EQ(r.guardRadius, 6.0f);
    EXPECT_EQ(r.guardPoint.y, 2.0f);
    EXPECT_EQ(r.alarmNumber, 4);
    EXPECT_EQ(r.answersAlarm, 1);
    EXPECT_EQ(r.spareValue, 2.5f);
    EXPECT_EQ(r.alarmMode, 2);
    EXPECT_EQ(r.callForHelpRadius, 8.0f);
    EXPECT_EQ(r.flags, 8);
    EXPECT_EQ(r.alarmCountdown, 75);
    ASSERT_EQ(r.patrolPoints.size(), 2u);
    ASSERT_EQ(r.patrolPoints[0].looks.size(), 1u);
    EXPECT_EQ(r.patrolPoints[0].looks[0].turnParameter, 9);
    EXPECT_EQ(r.patrolPoints[0].looks[0].stay, 21);
    EXPECT_EQ(r.patrolPoints[0].looks[0].flags, 1);
    EXPECT_EQ(r.patrolPoints[1].looks[0].stay, 0) << "a stay that is not a number";
    EXPECT_EQ(r.patrolPoints[1].looks[1].stay, 32767);
}

} // namespace
} // namespace braintest
