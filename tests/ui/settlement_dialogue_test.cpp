/*
 * Tests the rules behind the settlement's conversations, apart from the screen. One group reads
 * briefing variables named "b.person.topic" and derives from them the topic lists, the marks over
 * persons and the offer that a finished briefing completes. The other group does the staging:
 * where the speakers stand, how the camera is placed, how a walk advances from frame to frame and
 * how the reward text is built. Most of the functions get all they need as arguments; the mark
 * tracker, the pairing gate and StageWalk carry state from call to call.
 */
#include "ui/screens/settlement_dialogue.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "foundation/named_variables.h"

namespace {

// A value of 1 is an open offer and 2 a finished one. The order matters: single-player topic lists
// keep it, and a script briefing completes the first match, so the elder's "alpha" must stay
// before the guard's. The "q." entry and the name with four fields are there to be skipped.
const PartyVariables kVars = {
    {"b.elder.zeta", 1.0f},     {"b.elder.alpha", 1.0f},    {"b.elder.done", 2.0f},
    {"b.elder.constr_3", 1.0f}, {"b.elder.CONSTR_7", 1.0f}, {"b.smith.constr_2", 1.0f},
    {"b.guard.alpha", 1.0f},    {"b.elder.a.b", 1.0f},      {"b.village.arrive", 1.0f},
    {"q.village.quest1", 1.0f}, {"b.ghost.talk", 1.0f},
};

TEST(SettlementDialogueTest, VariablesSplitIntoExactlyThreeFields) {
    std::vector<std::string> f;
    EXPECT_TRUE(SplitBriefingVariable("b.elder.zeta", f));
    EXPECT_EQ(f, (std::vector<std::string>{"b", "elder", "zeta"}));
    // Empty fields count, so two dots are enough; one dot or three are not.
    EXPECT_TRUE(SplitBriefingVariable("b..", f));
    for (const char* bad : {"b.elder", "b.elder.a.b", "", "b"})
        EXPECT_FALSE(SplitBriefingVariable(bad, f)) << bad;
}

TEST(SettlementDialogueTest, TopicListsByPersonAndGame) {
    const std::int32_t elder = NameToObjectId("elder");
    // Single player keeps the store's order; the last camp topic met wins.
    EXPECT_EQ(BuildTopicList(kVars, elder, false), (std::vector<std::string>{"zeta", "alpha", "CONSTR_7"}));
    // The network list is sorted by name, but the camp topic still comes last. A plain byte-wise
    // sort would put its capital C first.
    EXPECT_EQ(BuildTopicList(kVars, elder, true), (std::vector<std::string>{"alpha", "zeta", "CONSTR_7"}));
    // Only a camp topic: listed, but no mark.
    EXPECT_EQ(BuildTopicList(kVars, NameToObjectId("smith"), false), (std::vector<std::string>{"constr_2"}));
    EXPECT_TRUE(BuildTopicList(kVars, NameToObjectId("nobody"), false).empty());

    EXPECT_TRUE(IsCampTopic("Constr_12"));
    EXPECT_FALSE(IsCampTopic("const"));
    EXPECT_EQ(CampTopicNumber("constr_12"), 12);
    // A missing number reads as 0, and one too large for 32 bits stops at the highest value
    // instead of wrapping.
    EXPECT_EQ(CampTopicNumber("constr_"), 0);
    EXPECT_EQ(CampTopicNumber("constr_99999999999"), 2147483647);
    EXPECT_EQ(TopicTitleKey("CONSTR_7"), "constr");
    EXPECT_EQ(TopicTitleKey("Alpha"), "alpha");
}

TEST(SettlementDialogueTest, MarksGoOnlyToPersonsWithBriefingsAndOnlyWhenTheyChange) {
    const std::int32_t elder = NameToObjectId("elder");
    const std::int32_t smith = NameToObjectId("smith");
    const std::int32_t guard = NameToObjectId("guard");
    std::vector<std::int32_t> persons = {elder, smith, guard};
    const std::vector<std::int32_t> marked = MarkedPersons(kVars, persons);
    std::vector<std::int32_t> expected = {elder, guard};
    // MarkedPersons returns ids in ascending order, whatever the order of the persons passed in.
    // The smith is left out because a camp topic alone earns no mark.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(marked, expected);

    CUnitMarkTracker tracker;
    auto first = tracker.Update(persons, marked);
    // The first update reports every person, the unmarked smith included, since nothing has been
    // sent yet. The changes follow the order of persons.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].kind, 1);
    EXPECT_EQ(first[1].kind, 2);
    EXPECT_EQ(first[1].id, smith);
    // A second frame with nothing changed sends nothing.
    EXPECT_TRUE(tracker.Update(persons, marked).empty());
    // The guard's briefing is done: one unmark.
    const std::vector<std::int32_t> afterGuard = {elder};
    auto change = tracker.Update(persons, afterGuard);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].kind, 2);
    EXPECT_EQ(change[0].id, guard);
    tracker.Reset();
    // Reset forgets what was sent, so all three go out again although nothing changed.
    EXPECT_EQ(tracker.Update(persons, afterGuard).size(), 3u);
}

TEST(SettlementDialogueTest, ArrivalAndPersonOffers) {
    // An arrival offer carries the zone's name where others have the person's.
    const BriefingOffer arrival = FindArrivalBriefing(kVars, "village");
    EXPECT_EQ(arrival.variable, "b.village.arrive");
    EXPECT_EQ(arrival.topic, "arrive");
    EXPECT_TRUE(FindArrivalBriefing(kVars, "harbour").variable.empty());
    EXPECT_EQ(FindPersonOffer(kVars, "guard", "alpha"), "b.guard.alpha");
    EXPECT_EQ(FindPersonOffer(kVars, "elder", "done"), "");
}

// When an offering variable is given, only that one can be completed: "b.gone.alpha" completes
// nothing, although the elder and the guard both have an open "alpha". The search by topic runs
// only when the offer is empty.
TEST(SettlementDialogueTest, ClosingCompletesExactlyTheOfferThatPlayed) {
    struct Case {
        const char* offeredBy;
        const char* topic;
        const char* completes;
    } cases[] = {
        // Two persons offer "alpha": the guard's briefing completes the guard's.
        {"b.guard.alpha", "alpha", "b.guard.alpha"},
        {"b.elder.alpha", "alpha", "b.elder.alpha"},
        // Already done (a replay): nothing, although "b.done" exists at 2.
        {"b.elder.done", "done", ""},
        {"b.gone.alpha", "alpha", ""},
        // A script briefing: the first open one with that topic, any case.
        {"", "ALPHA", "b.elder.alpha"},
        {"", "done", ""},
        {"", "nothing", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseBriefingToComplete(kVars, c.offeredBy, c.topic), c.completes)
            << c.offeredBy << c.topic;
}

TEST(SettlementDialogueTest, PairingRequestedOncePerPair) {
    CPairingRequestGate gate;
    EXPECT_FALSE(gate.ShouldRequest(std::nullopt));
    EXPECT_TRUE(gate.ShouldRequest(7u));
    EXPECT_FALSE(gate.ShouldRequest(7u));
    EXPECT_TRUE(gate.ShouldRequest(9u));
    // An empty pairing makes the gate forget the last one, so 9 is requested again below.
    EXPECT_FALSE(gate.ShouldRequest(std::nullopt));
    EXPECT_TRUE(gate.ShouldRequest(9u));
}

// Allows for rounding in the normalising and turning. A failure is reported at a line in here, not
// at the calling line.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

TEST(SettlementDialogueTest, StageGeometryInBothKindsOfZone) {
    // Units face along -y: a back axis of (0, 1, 0) faces south.
    const Vector3 leader{10, 20, 1};
    const Vector3 person{0, 0, 2};
    // In a free zone the person stays and the leader is placed 3 in front of him. His back axis is
    // +x, so he faces -x and the leader stands at x = 0 - 3. The side point lies half that
    // distance, 1.5, off the middle and looks at it.
    StageGeometry free = ComputeStage(false, leader, {0, 1, 0}, person, {1, 0, 0}, 3.0f);
    ExpectNear(free.personPoint, person);
    ExpectNear(free.leaderPoint, {-3, 0, 2});
    ExpectNear(free.middle, {-1.5f, 0, 2});
    ExpectNear(free.sidePoint, {-1.5f, -1.5f, 2});
    ExpectNear(*free.personFacing, {-1, 0, 0});
    ExpectNear(*free.leaderFacing, {1, 0, 0});
    ExpectNear(*free.sideFacing, {0, 1, 0});

    // With fixed places the roles swap: the leader stays and the person is put in front of him, at
    // y = 20 - 3 and at the leader's height.
    StageGeometry fixed = ComputeStage(true, leader, {0, 1, 0}, person, {1, 0, 0}, 3.0f);
    ExpectNear(fixed.leaderPoint, leader);
    ExpectNear(fixed.personPoint, {10, 17, 1});
    ExpectNear(*fixed.personFacing, {0, 1, 0});

    // A vertical back axis puts both points together: no facing at all.
    StageGeometry upright = ComputeStage(false, leader, {0, 1, 0}, person, {0, 0, 1}, 3.0f);
    EXPECT_FALSE(upright.personFacing);
    EXPECT_FALSE(upright.leaderFacing);
    EXPECT_FALSE(upright.sideFacing);
    // Without facings there is no direction to place a camera from, so callers must check the
    // result before using it.
    EXPECT_FALSE(PlaceStageCamera(upright, 0, 3, 1.5f));
    EXPECT_FALSE(NormalisePlanar({0, 0, 5}));
}

TEST(SettlementDialogueTest, CameraPlacementTurnsClockwise) {
    const Vector3 look{1, 2, 3};
    // The direction is normalised first: with length 2 the camera still stands 4 away, at y = 2 +
    // 4, and 2 higher, at z = 3 + 2.
    auto straight = PlaceCameraAt(look, {0, 2, 0}, 0, 4, 2);
    ASSERT_TRUE(straight);
    ExpectNear(straight->position, {1, 6, 5});
    ExpectNear(straight->lookAt, look);
    // 90 degrees clockwise from +y is +x... seen with y up: (D.y, -D.x).
    auto turned = PlaceCameraAt(look, {0, 1, 0}, static_cast<float>(M_PI / 2), 4, 0);
    ASSERT_TRUE(turned);
    ExpectNear(turned->position, {5, 2, 3});
    EXPECT_FALSE(PlaceCameraAt(look, {0, 0, 0}, 0, 4, 2));

    ExpectNear(StageLookPoint({1, 1, 0}, {0, -1, 0}, 2, 1.7f), {1, -1, 1.7f});

    // The leader's pose can stay zero, as a free stage is built from the person alone.
    StageGeometry stage = ComputeStage(false, {}, {}, {0, 0, 0}, {1, 0, 0}, 2.0f);
    auto overview = PlaceStageCamera(stage, 0, 6, 1.5f);
    ASSERT_TRUE(overview);
    ExpectNear(overview->lookAt, {-1, 0, 0});
    // From leader (-2,0) to person (0,0) turned counter-clockwise: +y.
    ExpectNear(overview->position, {-1, 6, 1.5f});
}

TEST(SettlementDialogueTest, CameraPresets) {
    struct Case {
        int mode;
        StageTarget target;
        bool hideFirst, hideLeader;
        float angle, distance;
        bool times;
        float height;
    } cases[] = {
        {1, StageTarget::Stage, false, false, 0, 3.0f, true, 1.5f},
        {3, StageTarget::FirstPerson, false, true, static_cast<float>(M_PI / 6), 4.0f, false, 1.5f},
        {6, StageTarget::Leader, true, false, static_cast<float>(-M_PI / 4), 3.5f, false, 3.0f},
        {9, StageTarget::Stage, false, false, static_cast<float>(-M_PI / 12), 2.4f, true, 3.0f},
        {12, StageTarget::SecondPerson, true, true, static_cast<float>(-M_PI / 12), 3.0f, false, 1.0f},
        {0, StageTarget::None, false, false, 0, 0, false, 0},
        {13, StageTarget::None, false, false, 0, 0, false, 0},
    };
    // Modes 0 and 13 lie just outside the presets and give a target of None with all values zero,
    // so an unknown mode is no error.
    for (const Case& c : cases) {
        const CameraPreset p = FindCameraPreset(c.mode);
        EXPECT_EQ(p.target, c.target) << c.mode;
        EXPECT_EQ(p.hideFirstPerson, c.hideFirst) << c.mode;
        EXPECT_EQ(p.hideLeader, c.hideLeader) << c.mode;
        EXPECT_NEAR(p.angle, c.angle, 1e-6) << c.mode;
        EXPECT_FLOAT_EQ(p.distance, c.distance) << c.mode;
        EXPECT_EQ(p.distanceTimesStage, c.times) << c.mode;
        EXPECT_FLOAT_EQ(p.height, c.height) << c.mode;
    }
}

TEST(SettlementDialogueTest, RewardLinesByteForByte) {
    RewardLabels labels{"Exp:", "Gold:", "Item:", "Lost:", "Quest:", "Done:"};
    RewardFacts facts;
    // Fractions are cut, so 150.9 shows as 150. 3e38 is far beyond an int, where a plain
    // conversion would be undefined, so the amount stops at 2147483647.
    facts.experience = 150.9f;
    facts.money = 3e38f;
    facts.itemsGiven = {"Old amulet"};
    facts.itemsLost = {"Key"};
    facts.questsGiven = {"Find the well"};
    facts.questsCompleted = {"Meet the elder"};
    facts.specials = "A special gift";
    const std::string w = "\aC\xFF\xFF\xFF ";
    EXPECT_EQ(BuildRewardLines(facts, labels),
              w + "Exp: 150\n" + w + "Gold: 2147483647\n" + w + "Item: Old amulet\n" + w + "Lost: Key\n" + w +
                  "Quest: Find the well\n" + w + "Done: Meet the elder\n" + w + "A special gift\n");
    RewardFacts small;
    // The test for a line looks at the amount before it is cut: 0.5 is above zero and prints "Exp:
    // 0", while -4 prints nothing.
    small.experience = 0.5f;
    small.money = -4.0f;
    EXPECT_EQ(BuildRewardLines(small, labels), w + "Exp: 0\n");
    EXPECT_EQ(BuildRewardLines(RewardFacts{}, labels), "");
}

} // namespace

namespace {

// Phase 1 is walking, 2 is turning and 0 is done. AdvanceStageWalk only tells the caller what to
// do with the unit; position and back axis come in fresh with each call.
TEST(SettlementDialogueTest, WalksArriveTurnAndTimeOut) {
    StageWalk walk;
    walk.target = {4, 0, 0};
    walk.facing = {0, -2, 0};
    // Still on the way.
    EXPECT_EQ(AdvanceStageWalk(walk, 0.5f, {3, 0, 0}, {0, 1, 0}), WalkAction::None);
    EXPECT_EQ(walk.phase, 1);
    // Arrived within 0.1 in the plane (height aside): turn.
    EXPECT_EQ(AdvanceStageWalk(walk, 0.5f, {4.05f, 0.05f, 9}, {1, 0, 0}), WalkAction::Turn);
    EXPECT_EQ(walk.phase, 2);
    // Not yet facing: the back axis must point against the facing.
    EXPECT_EQ(AdvanceStageWalk(walk, 0.5f, {4, 0, 0}, {1, 0, 0}), WalkAction::None);
    EXPECT_EQ(walk.phase, 2);
    AdvanceStageWalk(walk, 0.5f, {4, 0, 0}, {0.02f, 0.99f, 0});
    EXPECT_EQ(walk.phase, 0);
    // Four calls of 0.5 each: the turn runs on the same clock as the walk.
    EXPECT_FLOAT_EQ(walk.elapsed, 2.0f);

    // A blocked walk: put at its place once 30 seconds have passed.
    StageWalk blocked;
    blocked.target = {4, 0, 0};
    blocked.facing = {1, 0, 0};
    // Thirty steps of 1.0 add up to exactly 30, which is not yet over the limit; the 0.01 below
    // is.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(AdvanceStageWalk(blocked, 1.0f, {0, 0, 0}, {0, 1, 0}), WalkAction::None) << i;
    EXPECT_EQ(AdvanceStageWalk(blocked, 0.01f, {0, 0, 0}, {0, 1, 0}), WalkAction::PutAtPlace);
    EXPECT_EQ(blocked.phase, 0);
    // A bad frame time adds nothing.
    StageWalk odd = blocked;
    // The copy comes from a finished walk, so it must be set walking again with its clock at zero.
    odd.phase = 1;
    odd.elapsed = 0;
    // A NaN added to the clock would stay there, and as it never compares greater than the limit,
    // the walk could no longer time out.
    AdvanceStageWalk(odd, std::nanf(""), {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(odd.elapsed, 0.0f);

    // A facing without length: arrived means done, no turn asked for.
    StageWalk upright;
    upright.target = {0, 0, 0};
    upright.facing = {0, 0, 1};
    EXPECT_EQ(AdvanceStageWalk(upright, 0.1f, {0, 0, 0}, {0, 1, 0}), WalkAction::None);
    EXPECT_EQ(upright.phase, 0);
}

} // namespace
