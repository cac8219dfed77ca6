// The brain's save and load at every stream version, each motivation in its
// own format, the behaviour records' images, damaged brain streams, and the
// script commands that rebuild or replace the motivation set.
#include <cmath>
#include <limits>

#include "brain_fakes.h"
#include "foundation/stream.h"
#include "writers/brain_writer.h"

namespace braintest {
namespace {

using brainwriter::Bytes;
using brainwriter::Point;

// Copies the bytes out, since the buffer belongs to the local stream. No version is set, so the
// result is in the stream's default layout, which the tests below compare with version 113 images.
Bytes SaveBrain(const CUnitLogic& brain) {
    CMemoryStream s;
    brain.Save(s);
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Loads the bytes as a stream of that version; also says whether they were
// all taken.
bool LoadBrain(CUnitLogic& brain, const Bytes& bytes, std::int32_t version, IObjectResolver& world,
               bool* consumed = nullptr, std::string* error = nullptr) {
    CMemoryStream s;
    // The version has to be set before Load, because it decides which fields are read. The rewind
    // below is needed as well, since writing leaves the position at the end.
    s.SetVersion(version);
    s.Write(bytes.data(), int(bytes.size()));
    s.Seek(0);
    const bool ok = brain.Load(s, world, error);
    // Reported for failed loads too. A load can succeed and still leave bytes behind if it skips a
    // field, which the return value alone would not show.
    if (consumed)
        *consumed = s.GetPosition() == s.GetSize();
    return ok;
}

// Keeps the order of the set, so comparisons check the order of the motivations as well as which
// ones are present.
std::vector<std::int32_t> Kinds(const CUnitLogic& brain) {
    std::vector<std::int32_t> out;
    for (const CRefHandle& h : brain.GetMotivations())
        out.push_back(static_cast<CMotivation*>(h.Get())->GetKind());
    return out;
}

// The gates of the brain stream, and one version either side of each.
const std::int32_t kVersions[] = {66, 67, 68, 74, 75, 82, 83, 89, 90, 101, 102, 111, 112, 113};

class BrainSaveTest : public BrainTest {};

// One set of field values is written in the layout of each version and read back. Fields newer
// than the version must come back as defaults, while everything else must match; the gates appear
// as the `v >=` expectations.
TEST_F(BrainSaveTest, AFightingBrainReadsTheFieldsEachVersionHoldsAndDefaultsElsewhere) {
    Body& enemy = AddBrain(2, 14.0f, 10.0f, 1);
    (void)enemy;
    for (std::int32_t v : kVersions) {
        SCOPED_TRACE(testing::Message() << "version " << v);
        // Ids run from 166 to 213, clear of the enemy's id 2, so the brains of all versions can
        // live in the world together.
        Body& b = AddBrain(100 + v, 10.0f, 10.0f);
        bool consumed = false;
        std::string error;
        // The 2 passed to FightingBrain is the enemy's id, used as the key for the references in
        // the image. That is why they are expected to resolve to `units[0]`.
        ASSERT_TRUE(LoadBrain(*b.brain, brainwriter::WriteBrain(brainwriter::FightingBrain(2, v), v), v, world,
                              &consumed, &error))
            << error;
        // Catches a gate that is off by one version: a field left unread would leave bytes over
        // even if the earlier values looked right.
        EXPECT_TRUE(consumed);
        CUnitLogic& brain = *b.brain;
        EXPECT_EQ(brain.actionState, kBrainAttack);
        EXPECT_EQ(brain.actionPoint.x, 12.5f);
        ASSERT_EQ(brain.lookList.size(), 2u);
        EXPECT_EQ(brain.lookList[0].turnParameter, 2);
        EXPECT_EQ(brain.lookList[0].stay, 3.0f);
        // `special` joins the look entry at 68, so version 67 must give 0 and 68 must give 1.
        EXPECT_EQ(brain.lookList[0].special, v >= 68 ? 1 : 0);
        EXPECT_EQ(brain.GetTarget(), units[0].get());
        EXPECT_EQ(brain.attacker.Get(), units[0].get());
        EXPECT_EQ(brain.nearRange, 35.0f);
        EXPECT_EQ(brain.reactionFactor, 0.75f);
        EXPECT_EQ(brain.home.x, 11.0f);
        EXPECT_EQ(brain.alarmMode, 2);
        // This is the stream's own order, not sorted by kind.
        EXPECT_EQ(Kinds(brain), (std::vector<std::int32_t>{2, 4, 3, 5, 7}));
        EXPECT_EQ(brain.GetCurrentKind(), kMotivationAggression);
        auto* aggression = static_cast<CAggressionMotivation*>(brain.FindMotivation(kMotivationAggression));
        EXPECT_EQ(aggression->target.Get(), units[0].get());
        EXPECT_EQ(brain.GetAggressionTarget(), units[0].get());
        EXPECT_EQ(brain.record.alert, 900);
        EXPECT_TRUE(brain.record.IsSeen(units[0].get()));
        EXPECT_EQ(brain.alarmFlag, 1);
        EXPECT_EQ(brain.alarmNumber, 1);
        ASSERT_EQ(brain.GetBehaviourRecords().size(), 2u);
        const CUnitAIParams& patrol = brain.GetBehaviourRecords()[0];
        EXPECT_EQ(patrol.mode, 2);
        ASSERT_EQ(patrol.patrolPoints.size(), 2u);
        ASSERT_EQ(patrol.patrolPoints[0].looks.size(), 1u);
        EXPECT_EQ(patrol.patrolPoints[0].looks[0].stay, 20);
        // Streams before 83 take the reaction from the flags: none set gives 2.
        EXPECT_EQ(patrol.reaction, v >= 83 ? 0 : 2);
        EXPECT_EQ(brain.GetBehaviourRecords()[1].answersAlarm, 1);
        EXPECT_EQ(brain.alarmCountdown, 31);
        // The offensive options are held from version 75 on; at 74 the list stays empty.
        EXPECT_EQ(brain.attackOptions.offensive.size(), v >= 75 ? 1u : 0u);
        EXPECT_EQ(brain.recordIndex, 0);
        // Saved again, it writes the newest layout of what it holds.
        if (v == 113) {
            // Only the newest version can be compared byte for byte, because saving does not go
            // back to an older layout.
            EXPECT_EQ(SaveBrain(brain), brainwriter::WriteBrain(brainwriter::FightingBrain(2, v), v));
        }
    }
}

// Unlike the tests built on written images, this one saves a state that the brain reached by its
// own logic, then checks that a load followed by a save loses nothing.
TEST_F(BrainSaveTest, ABrainSavedMidFightLoadsAndSavesAgainToTheSameBytes) {
    Body& a = AddBrain(1, 20.0f, 20.0f, 0);
    // Add creates a unit without a brain. It is `units[1]` here, and it is reachable by key
    // through the world when the copy loads.
    FakeUnit& enemy = Add(2, 21.0f, 22.0f, 1);
    CUnitAIParams r;
    r.mode = CUnitAIParams::kModeSentry;
    r.reaction = 1;
    r.guardPoint = Vector3{20.0f, 20.0f, 0.0f};
    a.brain->SetBehaviourRecords(&r, 1);
    // The enemy is put into the record by hand. From (20, 20) facing +x, the enemy at (21, 22) has
    // a cosine of 1/√5, about 0.45, which is under the 0.5 that AddBrain sets for the view cone.
    a.brain->record.seen.emplace_back(&enemy);
    a.brain->ReactToAttacker(&enemy);
    a.brain->ChooseMotivation();
    // Without this the test could pass on an idle brain and would say nothing about fight state.
    ASSERT_EQ(a.brain->GetCurrentKind(), kMotivationAggression) << "the fixture must fight";
    ASSERT_EQ(a.brain->actionState, kBrainAttack);
    const Bytes first = SaveBrain(*a.brain);
    // The copy has another id and another position, so equal bytes at the end must come from the
    // loaded fields and not from the unit the brain is bound to.
    Body& copy = AddBrain(3, 10.0f, 10.0f, 0);
    bool consumed = false;
    ASSERT_TRUE(LoadBrain(*copy.brain, first, 113, world, &consumed));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(copy.brain->GetCurrentKind(), kMotivationAggression);
    EXPECT_EQ(SaveBrain(*copy.brain), first);
}

// Puts one motivation of each kind the loader accepts here into a single brain, so a reader that
// takes too many or too few bytes also upsets every motivation after it.
TEST_F(BrainSaveTest, EachMotivationReadsItsOwnFieldsAtEveryVersion) {
    AddBrain(2, 14.0f, 10.0f, 1);
    for (std::int32_t v : kVersions) {
        SCOPED_TRACE(testing::Message() << "version " << v);
        brainwriter::BrainFields f;
        const std::vector<brainwriter::LookFields> looks = {{0.25f, 3, 2.0f, 1}};
        // Each entry pairs a kind with that kind's own bytes. Kind 5 has none, and the writers
        // that take `v` are those whose layout changes between versions.
        f.motivations = {
            {0, brainwriter::GuardFields(4.0f, 6.0f, Point{3.0f, 4.0f, 0.0f}, 9, v)},
            {1, brainwriter::PatrolFields({{Point{1.25f, 2.25f, 0.0f}, looks}, {Point{5.25f, 2.25f, 0.0f}, {}}}, 1, v)},
            {2, brainwriter::SentryFields(Point{7.0f, 8.0f, 0.0f})},
            {3, brainwriter::SuspectionFields(Point{5.0f, 6.0f, 0.0f}, 600)},
            {4, brainwriter::AggressionFields(2, 1)},
            {5, {}},
            {7, brainwriter::FearFields(12.0f, 4.0f, Point{9.0f, 9.0f, 0.0f}, 1, Point{2.0f, 3.0f, 1.0f}, v)},
            {10, brainwriter::FollowFields(2)},
        };
        // A zero-based position in the list, not a kind: the eighth entry is kind 10, which is why
        // the current kind is expected to be follow.
        f.currentIndex = 7;
        Body& b = AddBrain(100 + v, 10.0f, 10.0f);
        std::string error;
        ASSERT_TRUE(LoadBrain(*b.brain, brainwriter::WriteBrain(f, v), v, world, nullptr, &error)) << error;
        CUnitLogic& brain = *b.brain;
        ASSERT_EQ(Kinds(brain), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 7, 10}));
        EXPECT_EQ(brain.GetCurrentKind(), kMotivationFollow);
        auto* guard = static_cast<CGuardMotivation*>(brain.FindMotivation(0));
        EXPECT_EQ(guard->radius, 4.0f);
        EXPECT_EQ(guard->stay, 6.0f);
        EXPECT_EQ(guard->guardPoint.y, 4.0f);
        // The failure count is held from version 102; a guard from an older stream starts at 0
        // rather than 9.
        EXPECT_EQ(guard->failures, v >= 102 ? 9 : 0);
        auto* patrol = brain.FindPatrolMotivation();
        ASSERT_EQ(patrol->points.size(), 2u);
        ASSERT_EQ(patrol->points[0].looks.size(), 1u);
        EXPECT_EQ(patrol->points[0].looks[0].turnParameter, 3);
        EXPECT_EQ(patrol->points[0].looks[0].special, v >= 68 ? 1 : 0);
        EXPECT_EQ(patrol->index, 1);
        EXPECT_EQ(static_cast<CSentryMotivation*>(brain.FindMotivation(2))->sentryPoint.x, 7.0f);
        auto* suspection = static_cast<CSuspectionMotivation*>(brain.FindMotivation(3));
        EXPECT_EQ(suspection->point.y, 6.0f);
        EXPECT_EQ(suspection->value, 600);
        auto* aggression = static_cast<CAggressionMotivation*>(brain.FindMotivation(4));
        EXPECT_EQ(aggression->target.Get(), units[0].get());
        EXPECT_EQ(aggression->mode, 1);
        auto* fear = static_cast<CFearMotivation*>(brain.FindMotivation(7));
        EXPECT_EQ(fear->radius, 12.0f);
        EXPECT_EQ(fear->spread, 4.0f);
        EXPECT_EQ(fear->hazard.x, 9.0f);
        // Fear has two gates: its kind comes with version 83 and its flee point with 112. A
        // version 90 stream therefore gives kind 1 but a flee point at zero.
        EXPECT_EQ(fear->fearKind, v >= 83 ? 1 : 0);
        EXPECT_EQ(fear->fleePoint.x, v >= 112 ? 2.0f : 0.0f);
        EXPECT_EQ(fear->fleePoint.z, v >= 112 ? 1.0f : 0.0f);
        EXPECT_EQ(static_cast<CFollowMotivation*>(brain.FindMotivation(10))->followed.Get(), units[0].get());
        if (v == 113) {
            EXPECT_EQ(SaveBrain(brain), brainwriter::WriteBrain(f, v));
        }
    }
}

// A key that cannot be resolved is not a damaged stream. The load succeeds, single references
// become empty, and the entry in the seen list is dropped instead of being kept as an empty
// handle.
TEST_F(BrainSaveTest, KeysThatNameNoObjectComeBackEmpty) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    brainwriter::BrainFields f = brainwriter::FightingBrain(77, 113);
    ASSERT_TRUE(LoadBrain(*b.brain, brainwriter::WriteBrain(f, 113), 113, world));
    EXPECT_EQ(b.brain->GetTarget(), nullptr);
    EXPECT_EQ(b.brain->attacker.Get(), nullptr);
    EXPECT_TRUE(b.brain->record.seen.empty());
    EXPECT_TRUE(
        static_cast<CAggressionMotivation*>(b.brain->FindMotivation(kMotivationAggression))->target.IsEmpty());
}

// A saved radius equal to `callForHelpRadiusDefault` stands for "not customised" and is replaced
// by the current `callForHelpRadius`; other values are kept. With the rules below, 7 becomes 9,
// while 8 stays 8.
TEST_F(BrainSaveTest, TheDefaultCallForHelpRadiusTakesTheRuleValue) {
    rules().callForHelpRadiusDefault = 7.0f;
    rules().callForHelpRadius = 9.0f;
    for (const auto& [saved, expect] : {std::pair{7.0f, 9.0f}, std::pair{8.0f, 8.0f}}) {
        Body& b = AddBrain(std::int32_t(bodies.size()) + 1, 10.0f, 10.0f);
        brainwriter::BrainFields f;
        f.callForHelpRadius = saved;
        ASSERT_TRUE(LoadBrain(*b.brain, brainwriter::WriteBrain(f, 113), 113, world));
        EXPECT_EQ(b.brain->callForHelpRadius, expect);
    }
}

// Every damaged stream fails the whole brain, which keeps what it had.
TEST_F(BrainSaveTest, ADamagedStreamFailsTheWholeBrainAndLeavesItAsItWas) {
    // Puts the object that the images refer to into the world, so an unresolved key plays no part
    // in the failures.
    AddBrain(2, 14.0f, 10.0f, 1);
    using Edit = void (*)(brainwriter::BrainFields&);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        Edit edit;
    };
    // Kinds 9 and 11 sit either side of the valid kind 10. The fighting brain has five
    // motivations, so index 5 is the first one past the end. The huge counts must be refused
    // against the bytes left in the stream.
    const Case cases[] = {
        {"motivation kind 9", [](brainwriter::BrainFields& f) { f.motivations[2].kind = 9; }},
        {"motivation kind 11", [](brainwriter::BrainFields& f) { f.motivations[2].kind = 11; }},
        {"motivation kind -1", [](brainwriter::BrainFields& f) { f.motivations[0].kind = -1; }},
        {"a motivation count the bytes cannot back", [](brainwriter::BrainFields& f) { f.motivationCount = 100000; }},
        {"a negative motivation count", [](brainwriter::BrainFields& f) { f.motivationCount = -1; }},
        {"current index at the count", [](brainwriter::BrainFields& f) { f.currentIndex = 5; }},
        {"current index -2", [](brainwriter::BrainFields& f) { f.currentIndex = -2; }},
        {"a look count the bytes cannot back", [](brainwriter::BrainFields& f) { f.lookCount = 0x7FFFFFFF; }},
        {"a record count the bytes cannot back", [](brainwriter::BrainFields& f) { f.recordCount = 1000; }},
        {"a record's patrol count the bytes cannot back",
         [](brainwriter::BrainFields& f) { f.records[0].patrolCount = 5000; }},
        {"a record's look count the bytes cannot back",
         [](brainwriter::BrainFields& f) { f.records[0].patrolPoints[0].lookCount = 0x10000000; }},
        {"a record's guard point that is not a number",
         [](brainwriter::BrainFields& f) { f.records[1].guardPoint.x = std::numeric_limits<float>::quiet_NaN(); }},
        {"action state 7", [](brainwriter::BrainFields& f) { f.actionState = 7; }},
        {"action state -1", [](brainwriter::BrainFields& f) { f.actionState = -1; }},
        {"an action point that is not a number", [](brainwriter::BrainFields& f) { f.actionPoint.y = std::numeric_limits<float>::quiet_NaN(); }},
        {"aggression mode 2", [](brainwriter::BrainFields& f) { f.motivations[1].fields.back() = 2; }},
        {"fear kind 5", [](brainwriter::BrainFields& f) {
             // Replaces the whole fifth motivation, because the fear kind lies inside its bytes
             // and not in a field of its own.
             f.motivations[4] = {7, brainwriter::FearFields(10.0f, 3.0f, Point{}, 5, Point{}, 113)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new brain, so one that was wrongly changed by a case cannot affect the
        // next.
        Body& b = AddBrain(std::int32_t(bodies.size()) + 10, 10.0f, 10.0f);
        CUnitAIParams r;
        r.guardPoint = Vector3{10.0f, 10.0f, 0.0f};
        // Gives the brain a record of its own, different from those in the image, so a partial
        // load would show up in the comparison below.
        b.brain->SetBehaviourRecords(&r, 1);
        const Bytes before = SaveBrain(*b.brain);
        brainwriter::BrainFields f = brainwriter::FightingBrain(2, 113);
        // The edit is made on the fields before they are written, so a count can disagree with the
        // entries that follow it.
        c.edit(f);
        const Bytes image = brainwriter::WriteBrain(f, 113);
        std::string error;
        EXPECT_FALSE(LoadBrain(*b.brain, image, 113, world, nullptr, &error));
        // A failed load must also give a reason, not just return false.
        EXPECT_FALSE(error.empty());
        // Comparing the full saved image covers everything the format holds, so it also catches a
        // loader that fills in some fields before it finds the damage.
        EXPECT_EQ(SaveBrain(*b.brain), before);
    }
}

// Covers every place where a read can run out of bytes, including in the middle of a field. One
// brain serves for all cuts because each failure has to leave it unchanged.
TEST_F(BrainSaveTest, AnImageCutAnywhereFailsAndChangesNothing) {
    AddBrain(2, 14.0f, 10.0f, 1);
    Body& b = AddBrain(1, 10.0f, 10.0f);
    const Bytes before = SaveBrain(*b.brain);
    // An old, a middle and the newest layout, since each reads a different sequence of fields and
    // so can fail at different points.
    for (std::int32_t v : {67, 89, 113}) {
        const Bytes full = brainwriter::WriteBrain(brainwriter::FightingBrain(2, v), v);
        // Starts at an empty stream and stops one byte short of the full image; the full length is
        // left out because it loads.
        for (std::size_t cut = 0; cut < full.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "version " << v << " cut at " << cut);
            const Bytes part(full.begin(), full.begin() + std::ptrdiff_t(cut));
            // ASSERT stops at the first bad cut, which avoids thousands of follow-on failures from
            // a brain that has already changed.
            ASSERT_FALSE(LoadBrain(*b.brain, part, v, world));
            ASSERT_EQ(SaveBrain(*b.brain), before);
        }
    }
}

// ---------------------------------------------------------------------------
// Behaviour records

TEST_F(BrainSaveTest, ARecordReadsItsReactionFromVersion83AndFromItsFlagsBefore) {
    struct Case {
        std::int32_t version, flags, reaction, expect;
    };
    // Fields are version, flags, stored reaction and expected reaction. Before 83 the stored
    // reaction is ignored: flag 1 gives 0, flag 2 gives 1, 0x10 gives 3, and 4 or 8 gives 2. Flags
    // 2 | 4 give 1, so flag 2 wins over 4. From 83 on the stored value is used, so flags 4 with
    // reaction 1 gives 1.
    const Case cases[] = {
        {80, 4, 0, 2}, {80, 1, 3, 0}, {80, 2 | 4, 3, 1}, {82, 0x10, 0, 3}, {82, 0x8, 0, 2},
        {83, 4, 1, 1}, {113, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " flags " << c.flags);
        brainwriter::RecordFields r;
        r.flags = c.flags;
        r.reaction = c.reaction;
        r.guardRadius = 4.5f;
        r.alarmCountdown = 12;
        // One patrol point with one look, whose stay of -3 checks that the value is read as
        // signed.
        r.patrolPoints = {{Point{1.0f, 2.0f, 0.0f}, {{Point{3.0f, 2.0f, 0.0f}, 7, -3, 1, 9}}, {}}};
        const Bytes bytes = brainwriter::WriteRecord(r, c.version);
        CMemoryStream s;
        s.SetVersion(c.version);
        s.Write(bytes.data(), int(bytes.size()));
        s.Seek(0);
        CUnitAIParams p;
        ASSERT_TRUE(p.Load(s));
        EXPECT_EQ(s.GetPosition(), s.GetSize());
        EXPECT_EQ(p.reaction, c.expect);
        // The flags are kept as read even when the reaction was derived from them.
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.guardRadius, 4.5f);
        EXPECT_EQ(p.alarmCountdown, 12);
        EXPECT_EQ(p.spareValue, -1.0f);
        ASSERT_EQ(p.patrolPoints.size(), 1u);
        ASSERT_EQ(p.patrolPoints[0].looks.size(), 1u);
        EXPECT_EQ(p.patrolPoints[0].looks[0].stay, -3);
        EXPECT_EQ(p.patrolPoints[0].looks[0].spare, 9);
        CMemoryStream again;
        p.Save(again);
        // Records from 83 on have the layout that Save writes, so they must return to the same
        // bytes. An older record is written in the newer layout and would differ.
        if (c.version >= 83) {
            EXPECT_EQ(Bytes(again.GetBuffer(), again.GetBuffer() + again.GetSize()), bytes);
        }
    }
}

// ---------------------------------------------------------------------------
// Rebuilding and replacing the motivation set

TEST_F(BrainSaveTest, RebuildingForgetsThePerceptionAndBuildsFromTheCurrentRecordOrRecordZero) {
    AddBrain(2, 14.0f, 10.0f, 1);
    struct Case {
        const char* what;
        std::uint8_t index;
        std::vector<std::int32_t> kinds;
    };
    // The index picks the record to build from. With two records, index 1 is valid and gives the
    // guard, whose reaction of 2 leaves out kinds 3 and 4. Index 4 is out of range and falls back
    // to record 0, the patrol.
    const Case cases[] = {
        {"record 1, a guard", 1, {0, 5, 7}},
        {"no record 4: record 0, a patrol", 4, {1, 4, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body& b = AddBrain(std::int32_t(bodies.size()) + 10, 10.0f, 10.0f);
        CUnitAIParams records[2];
        records[0].mode = CUnitAIParams::kModePatrol;
        records[0].patrolPoints.push_back({Vector3{4.0f, 4.0f, 0.0f}, {}});
        records[1].mode = CUnitAIParams::kModeGuard;
        records[1].reaction = 2;
        b.brain->SetBehaviourRecords(records, 2);
        // Alert and the seen list are given values first, so the zero and the empty list expected
        // below can only come from the rebuild.
        b.brain->record.alert = 500;
        b.brain->record.seen.emplace_back(units[0].get());
        b.brain->recordIndex = c.index;
        b.brain->RebuildMotivations();
        EXPECT_EQ(Kinds(*b.brain), c.kinds);
        EXPECT_EQ(b.brain->record.alert, 0);
        EXPECT_TRUE(b.brain->record.seen.empty());
        // Rebuilding reads the records but does not use them up, so it can be repeated.
        EXPECT_EQ(b.brain->GetBehaviourRecords().size(), 2u);
    }
}

TEST_F(BrainSaveTest, ABrainWithoutRecordsRebuildsFromTheDefaultSentryRecord) {
    Body& b = AddBrain(1, 10.0f, 10.0f);
    // Loading an image with no records is how the test gets a brain without any; the check that
    // follows makes sure of it before the rebuild.
    ASSERT_TRUE(LoadBrain(*b.brain, brainwriter::WriteBrain(brainwriter::BrainFields{}, 113), 113, world));
    ASSERT_TRUE(b.brain->GetBehaviourRecords().empty());
    b.brain->RebuildMotivations();
    EXPECT_EQ(Kinds(*b.brain), (std::vector<std::int32_t>{2, 4, 3, 5, 7}));
    // The default record is also stored in the brain, so later rebuilds find a record 0.
    ASSERT_EQ(b.brain->GetBehaviourRecords().size(), 1u);
}

TEST_F(BrainSaveTest, GuardAndSentryCommandsReplaceTheSetButNotTheRecordsOrAlarmSettings) {
    // Set to values that no case passes in, so a radius of 13 or a stay of 4 can only have come
    // from the rules.
    rules().guardRadius = 13.0f;
    rules().guardStayTime = 4.0f;
    struct Case {
        const char* what;
        bool guard;
        float radius;
        float expectRadius;
    };
    // A radius of -1 asks for the rule's radius, so 13 is expected. The sentry takes no radius and
    // its two numbers are not used.
    const Case cases[] = {
        {"a guard with its radius", true, 5.0f, 5.0f},
        {"a guard with the rule radius", true, -1.0f, 13.0f},
        {"a sentry", false, 0.0f, 0.0f},
    };
    AddBrain(2, 14.0f, 10.0f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body& b = AddBrain(std::int32_t(bodies.size()) + 10, 10.0f, 10.0f);
        CUnitAIParams r;
        r.mode = CUnitAIParams::kModePatrol;
        r.patrolPoints.push_back({Vector3{4.0f, 4.0f, 0.0f}, {}});
        // The alarm settings reach the brain through this record. They are checked again after the
        // command, which must replace the motivations without resetting them.
        r.alarmMode = 2;
        r.alarmNumber = 3;
        r.callForHelpRadius = 6.0f;
        b.brain->SetBehaviourRecords(&r, 1);
        // Puts the brain in the middle of a fight, so the test can see that the command drops the
        // target and returns the action state to idle.
        b.brain->target.Attach(units[0].get());
        b.brain->actionState = kBrainAttack;
        const Vector3 point{20.0f, 21.0f, 0.0f};
        if (c.guard)
            b.brain->SetGuardBehaviour(point, c.radius);
        else
            b.brain->SetSentryBehaviour(point);
        // Only the first motivation differs between the two commands. Kind 3 comes before 4 here,
        // while a rebuild from a record puts 4 before 3.
        EXPECT_EQ(Kinds(*b.brain), (std::vector<std::int32_t>{c.guard ? 0 : 2, 3, 4, 5, 7}));
        if (c.guard) {
            auto* guard = static_cast<CGuardMotivation*>(b.brain->FindMotivation(0));
            EXPECT_EQ(guard->guardPoint.x, 20.0f);
            EXPECT_EQ(guard->radius, c.expectRadius);
            // The command has no stay argument, so the time comes from the rules in both guard
            // cases.
            EXPECT_EQ(guard->stay, 4.0f);
        } else {
            EXPECT_EQ(static_cast<CSentryMotivation*>(b.brain->FindMotivation(2))->sentryPoint.y, 21.0f);
        }
        EXPECT_EQ(static_cast<CAggressionMotivation*>(b.brain->FindMotivation(4))->mode, 0);
        EXPECT_EQ(static_cast<CFearMotivation*>(b.brain->FindMotivation(7))->fearKind, 0);
        EXPECT_EQ(b.brain->GetTarget(), nullptr);
        EXPECT_EQ(b.brain->actionState, kBrainIdle);
        EXPECT_EQ(b.brain->alarmMode, 2);
        EXPECT_EQ(b.brain->alarmNumber, 3);
        EXPECT_EQ(b.brain->callForHelpRadius, 6.0f);
        ASSERT_EQ(b.brain->GetBehaviourRecords().size(), 1u);
        // The stored record still says patrol, so the command lasts only until the set is rebuilt
        // from the records.
        EXPECT_EQ(b.brain->GetBehaviourRecords()[0].mode, CUnitAIParams::kModePatrol);
    }
}

} // namespace
} // namespace braintest
