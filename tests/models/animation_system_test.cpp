/*
 * Runs the animation system against packs written for each test and checks skeletons, bone
 * blending, the clock with its loops and queue, track loading, pose composition and the return of
 * objects to their pools. AnimationSystemTest prepares the hero model, a few loose track files and
 * a parsed database in SetUp. A test may add files of its own before StartSystem writes the packs,
 * starts the manager and loads the skeleton. Starting an animation then fills the node tracks,
 * setting or advancing the time picks the moment, and ApplyPose composes what the nodes and
 * attached figures are checked for. The last test does the same with the sample packs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model_fixtures.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/animation_track.h"
#include "models/figure.h"

namespace {

using figurewriter::Bytes;
using figurewriter::Track;
using figurewriter::Vec;

constexpr float kHalfSqrt2 = 0.70710678f;

Track Positions(std::vector<Vec> keys) {
    Track t;
    t.positions = std::move(keys);
    return t;
}

// A track whose position count runs past its entry.
Bytes Torn() {
    Bytes bytes = figurewriter::WriteTrack(Positions({{1, 1, 1}, {2, 2, 2}}));
    // The cut comes after writing, so the stored count still says two keys while part of their
    // data is gone. Reading it has to fail on the size check.
    bytes.resize(bytes.size() - 20);
    return bytes;
}

// The values are chosen so that a result points back to its source. The arm's eight corners have x
// = 1 to 8 and the hand's six shapes y = 2 to 7, so an arm at x = 5 stands at corner 4. The walk
// gives the torso 21 keys for a length of 20, with key i at x = i, so time and key index agree up
// to and including the end.
figurewriter::ModelSet HeroSet() {
    figurewriter::ModelSet set;
    set.model = "hero";
    set.links = {{"torso", ""}, {"arm", "torso"}, {"hand", "arm"}};
    set.parts = {
        {"arm", figurewriter::WritePlainFig(figurewriter::SimpleMesh(1), {modeltest::Block(1)}, {})}};
    std::array<Vec, 8> arm;
    for (int k = 0; k < 8; ++k)
        arm[std::size_t(k)] = Vec{1.0f + float(k), 0, 0};
    std::array<Vec, 6> hand;
    for (int k = 0; k < 6; ++k)
        hand[std::size_t(k)] = Vec{0, 2.0f + float(k), 0};
    set.bones = {{"torso", figurewriter::WriteBoneCorners({})},
                 {"arm", figurewriter::WriteBoneCorners(arm)},
                 {"hand", figurewriter::WriteBonePoints(hand)}};
    std::vector<Vec> walk;
    for (int i = 0; i <= 20; ++i)
        walk.push_back(Vec{float(i), 0, 0});
    Track turn;
    // Identity, then a quarter turn about +z: w and z are the cosine and sine of 45 degrees, half
    // the angle. With only two keys the turn is complete at time 1 and held for the rest of the
    // walk.
    turn.rotations = {{1, 0, 0, 0}, {kHalfSqrt2, 0, 0, kHalfSqrt2}};
    Track morph;
    morph.vertexCount = 2;
    morph.frames = {{Vec{}, Vec{}}, {Vec{1, 1, 1}, Vec{2, 2, 2}}};
    // The records "jump" and "none" have no entry here: track files serve the first, nothing
    // serves the second. The entries after "walk" cover the torso alone, so starting one of them
    // also shows what becomes of the tracks of the arm and the hand.
    set.animations = {
        {"walk",
         {{"torso", figurewriter::WriteTrack(Positions(walk))},
          {"arm", figurewriter::WriteTrack(turn)},
          {"hand", figurewriter::WriteTrack(morph)}}},
        {"next", {{"torso", figurewriter::WriteTrack(Positions({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}))}}},
        {"held", {{"torso", figurewriter::WriteTrack(Positions({{7, 0, 0}}))}}},
        {"zero", {{"torso", figurewriter::WriteTrack(Positions({{1, 1, 1}}))}}},
        {"torn", {{"torso", Torn()}}},
    };
    return set;
}

class AnimationSystemTest : public modeltest::FigurePackTest {
protected:
    void SetUp() override {
        FigurePackTest::SetUp();
        figurewriter::AddModelSet(figures_, HeroSet());
        // A track file is named by model, node and animation run together. The arm's file is a
        // valid track without keys, which differs from having no file at all: it empties the arm's
        // track, while the hand, which has no file for this animation, keeps its old keys.
        figures_.Add("herotorsojump.ast", figurewriter::WriteTrack(Positions({{100, 0, 0}, {200, 0, 0}})));
        figures_.Add("heroarmjump.ast", figurewriter::WriteTrack(Track{}));
        figures_.Add("herotorsoswim.ast", Torn());
        // The last number of a record is its length, which need not match its keys: "held" runs to
        // 20 with one key, and "next" to 10 with three. Tracks hold their last key for the
        // remaining time.
        adb_ = figurewriter::WriteAnimationDatabase(1.0f, 2.0f, 3.0f,
                                                    {{"walk", 0, figurewriter::kLoops, 0, 100, 20},
                                                     {"held", 0, 0, 0, 100, 20},
                                                     {"next", 0, figurewriter::kLoops, 0, 100, 10},
                                                     {"jump", 0, 0xC0000000u, 0, 100, 5},
                                                     {"zero", 0, figurewriter::kLoops, 0, 100, 0},
                                                     {"none", 0, 0, 0, 100, 4},
                                                     {"torn", 0, 0, 0, 100, 4}});
        std::string reason;
        ASSERT_TRUE(database_.Parse(adb_.data(), adb_.size(), reason)) << reason;
    }
    // The system is released before the base class takes its part down. A test that destroys the
    // manager itself must set system_ to null first, or this would call into an object that is
    // already gone.
    void TearDown() override {
        if (system_)
            system_->Release();
        system_ = nullptr;
        FigurePackTest::TearDown();
    }

    // The packs are written from figures_ as it stands, so a test must add its files before this
    // call. The AddRef is paired with the Release in TearDown. Zero coefficients put each bone at
    // its first corner or shape, which is what tests expect unless they set others.
    CAnimationSystem2& StartSystem(const std::string& model = "hero") {
        WritePacks(figures_);
        CFigureManager& manager = StartManager();
        system_ = dynamic_cast<CAnimationSystem2*>(manager.RegisterInstant(CAnimationSystem2::kKind, -1));
        system_->AddRef();
        owner_.model = model;
        system_->SetAnimationOwner(&owner_);
        system_->SetCoefficients(0, 0, 0);
        system_->LoadSkeleton(model);
        return *system_;
    }
    // Tests compare records by address, which works because looking up the same name gives the
    // same record again.
    const AnimationRecord* Record(const char* name) const { return database_.FindByName(name); }
    // Gives null until a first animation has been started, because the nodes have no tracks before
    // that. The named node must exist.
    CAnimationTrack* TrackOf(const char* node) const { return system_->FindNode(node)->GetActiveTrack(); }

    reswriter::ResPackWriter figures_;
    // Declared before database_ and so destroyed after it: the bytes outlive the database that was
    // parsed from them.
    Bytes adb_;
    CAnimationDatabase database_;
    modeltest::FakeOwner owner_;
    CAnimationSystem2* system_ = nullptr;
};

TEST_F(AnimationSystemTest, TheLinkTableBuildsTheTreeWithBlendedBones) {
    CAnimationSystem2& system = StartSystem();
    std::vector<std::string> names;
    system.ListNodeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"torso", "arm", "hand"}));
    CAnimationNode* torso = system.FindNode("torso");
    CAnimationNode* arm = system.FindNode("arm");
    CAnimationNode* hand = system.FindNode("hand");
    EXPECT_EQ(system.GetRoot(), torso);
    EXPECT_EQ(arm->GetParent(), torso);
    EXPECT_EQ(hand->GetParent(), arm);
    EXPECT_EQ(torso->GetChildren(), std::vector<CAnimationNode*>{arm});
    EXPECT_EQ(arm->GetModelName(), "hero");
    EXPECT_EQ(arm->GetBonePosition().x, 1.0f);  // corner 0 of 96 bytes
    EXPECT_EQ(hand->GetBonePosition().y, 2.0f); // shape 0 of 72 bytes
    EXPECT_EQ(system.FindNode("nobody"), nullptr);
    EXPECT_STREQ(arm->GetName(), "arm");
}

TEST_F(AnimationSystemTest, CoefficientsReblendEveryBone) {
    CAnimationSystem2& system = StartSystem();
    struct Case {
        float a, b, c;
        float armX, handY;
    };
    // The arm's results fit a corner index of a + 2b + 4c: (1, 0, 0) gives corner 1 at x = 2, (0,
    // 0, 1) corner 4 at x = 5 and (1, 1, 1) corner 7 at x = 8. The hand has six shapes and another
    // numbering: there (0, 0, 1) gives shape 3 at y = 5 and (1, 1, 1) the last shape at y = 7.
    const Case cases[] = {{1, 1, 1, 8, 7}, {1, 0, 0, 2, 3}, {0, 0, 1, 5, 5}, {0, 0, 0, 1, 2}};
    for (const Case& c : cases) {
        system.SetCoefficients(c.a, c.b, c.c);
        EXPECT_EQ(system.FindNode("arm")->GetBonePosition().x, c.armX);
        EXPECT_EQ(system.FindNode("hand")->GetBonePosition().y, c.handY);
        EXPECT_FALSE(system.IsChanged());
    }
}

TEST_F(AnimationSystemTest, AMissingSkeletonIsFatal) {
    WritePacks(figures_);
    CFigureManager& manager = StartManager();
    auto* system = dynamic_cast<CAnimationSystem2*>(manager.RegisterInstant(CAnimationSystem2::kKind, -1));
    try {
        // The fatal report arrives as an exception, so the next line is reached only if the load
        // wrongly returns. A skeleton that exists but is damaged is not fatal: it leaves the
        // system without nodes.
        system->LoadSkeleton("ghost");
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& report) {
        EXPECT_STREQ(report.what(), "Can't load skeleton file for \"ghost\"\n");
    }
}

TEST_F(AnimationSystemTest, LooseLinkTablesAndBonesServeModelsWithoutASet) {
    // Links are made in table order against the nodes already added, which is why "late" finds no
    // parent. Five rows give five nodes in the list, though only "arm" and "leg" end up below
    // "body". The root is the row with an empty parent name, not the first row.
    figures_.Add("loner.lnk",
                 figurewriter::WriteLinkTable(
                     {{"late", "body"}, {"body", ""}, {"arm", "body"}, {"arm", "body"}, {"leg", "body"}}));
    std::array<Vec, 6> points;
    for (int k = 0; k < 6; ++k)
        points[std::size_t(k)] = Vec{float(k), 0, 0};
    figures_.Add("lonerarm.bon", figurewriter::WriteBonePoints(points));
    std::array<Vec, 8> corners;
    for (int k = 0; k < 8; ++k)
        corners[std::size_t(k)] = Vec{0, 0, float(k)};
    figures_.Add("lonerleg.bon", figurewriter::WriteBoneCorners(corners));
    // Five bytes are neither the 72 of six shapes nor the 96 of eight corners, so this bone is
    // refused while the rest of the skeleton still loads.
    figures_.Add("lonerbody.bon", std::string_view("short"));
    CAnimationSystem2& system = StartSystem("loner");
    std::vector<std::string> names;
    system.ListNodeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"late", "body", "arm", "arm", "leg"}));
    CAnimationNode* body = system.FindNode("body");
    EXPECT_EQ(system.GetRoot(), body);
    // A child listed before its parent stays outside the tree.
    EXPECT_EQ(system.FindNode("late")->GetParent(), nullptr);
    // The second "arm" is added but not linked.
    ASSERT_EQ(body->GetChildren().size(), 2u);
    EXPECT_EQ(system.GetNodes()[3]->GetParent(), nullptr);
    EXPECT_EQ(body->GetBonePosition().z, 0.0f); // a refused bone leaves the origin

    system.SetCoefficients(1, 1, 1);
    EXPECT_EQ(system.FindNode("arm")->GetBonePosition().x, 5.0f);
    EXPECT_EQ(system.FindNode("leg")->GetBonePosition().z, 7.0f);
}

TEST_F(AnimationSystemTest, ADamagedLinkTableAddsNoNodes) {
    Bytes table = figurewriter::WriteLinkTable({{"a", ""}, {"b", "a"}});
    table.resize(table.size() - 2);
    figures_.Add("torn.lnk", table);
    CAnimationSystem2& system = StartSystem("torn");
    EXPECT_TRUE(system.GetNodes().empty());
    EXPECT_EQ(system.GetRoot(), nullptr);
}

TEST_F(AnimationSystemTest, NoAnimationGivesTheBindPoseWithTheRootAtMinusTheOffset) {
    // The root's place is the negated offset times the size factor: -(0, -2, 1) * 2 = (0, 4, -2).
    // The arm adds its bone (1, 0, 0) and the hand (0, 2, 0), which gives the hand (1, 6, -2). The
    // walk is applied first so that its quarter turn would show in the hand if starting null left
    // any of it behind.
    owner_.rootOffset = Vector3{0, -2, 1};
    owner_.sizeFactor = 2.0f;
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.SetTime(5.0f);
    system.ApplyPose();
    system.StartObjectAnimation(nullptr);
    EXPECT_EQ(system.GetCurrentAnimation(), nullptr);
    system.ApplyPose();
    const Vector3& root = system.FindNode("torso")->GetPosePosition();
    EXPECT_EQ(root.x, 0.0f);
    EXPECT_EQ(root.y, 4.0f);
    EXPECT_EQ(root.z, -2.0f);
    const Vector3& arm = system.FindNode("arm")->GetPosePosition();
    EXPECT_EQ(arm.x, 1.0f);
    EXPECT_EQ(arm.y, 4.0f);
    const Vector3& hand = system.FindNode("hand")->GetPosePosition();
    EXPECT_EQ(hand.x, 1.0f);
    EXPECT_EQ(hand.y, 6.0f);
    EXPECT_EQ(system.FindNode("hand")->GetPoseOrientation().w, 1.0f);
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 0u);
    EXPECT_FALSE(owner_.sizeFactorQueries.empty());
}

TEST_F(AnimationSystemTest, ComposingRotatesChildrenByTheirParents) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.SetTime(1.0f);
    system.ApplyPose();
    // The root moves by its keys scaled by its database's size factor (1 + 2c) / 2 at c = 0.
    EXPECT_EQ(system.FindNode("torso")->GetPosePosition().x, 0.5f);
    const Quaternion& arm = system.FindNode("arm")->GetPoseOrientation();
    EXPECT_NEAR(arm.w, kHalfSqrt2, 1e-6f);
    EXPECT_NEAR(arm.z, kHalfSqrt2, 1e-6f);
    // The hand's bone (0, 2, 0) turned a quarter about +z points along -x.
    const Vector3& hand = system.FindNode("hand")->GetPosePosition();
    // The torso's 0.5 plus the arm's bone of 1 puts the arm at 1.5, and the turned bone of the
    // hand takes 2 off, leaving -0.5. The comparison is a near one because kHalfSqrt2 is rounded.
    EXPECT_NEAR(hand.x, 0.5f + 1.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(hand.y, 0.0f, 1e-5f);
    EXPECT_FALSE(system.IsChanged());
}

TEST_F(AnimationSystemTest, AttachedFiguresTakeThePoseAtOnceAndTheMorphAtComposition) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.SetTime(1.0f);
    system.ApplyPose();
    CFigure* hand = manager_->CreateFigure("hero", "hand", true);
    hand->AddRef();
    // Attaching takes a reference of its own, so the count goes from the test's 1 to 2. Position
    // and orientation are copied from the node at once, but the vertex offsets wait for the next
    // ApplyPose, even though the time has not moved since the last one.
    EXPECT_EQ(system.AttachFigure(hand), 1);
    EXPECT_EQ(hand->GetRefCount(), 2);
    EXPECT_EQ(hand->GetLocalPosition().x, system.FindNode("hand")->GetPosePosition().x);
    EXPECT_EQ(hand->GetLocalOrientation().z, system.FindNode("hand")->GetPoseOrientation().z);
    EXPECT_EQ(hand->GetVertexOffsetCount(), 0);
    system.ApplyPose();
    ASSERT_EQ(hand->GetVertexOffsetCount(), 2);
    EXPECT_EQ(hand->GetVertexOffsets()[1].y, 2.0f);

    CFigure* stray = manager_->CreateFigure("hero", "wing", true);
    // No node is called "wing", so the figure is turned down and no reference is taken. A caller
    // must look at the result before relying on the system to keep a figure alive.
    EXPECT_EQ(system.AttachFigure(stray), 0);
    EXPECT_EQ(stray->GetRefCount(), 0);
    EXPECT_EQ(system.DetachFigure(stray), 0);
    EXPECT_EQ(system.DetachFigure(hand), 1);
    EXPECT_EQ(hand->GetRefCount(), 1);
    EXPECT_EQ(system.AttachFigure(hand), 1);
    EXPECT_EQ(system.DetachAllFigures(), 1);
    EXPECT_EQ(system.FindNode("hand")->GetFigure(), nullptr);
    hand->Release();
}

TEST_F(AnimationSystemTest, LoopsWrapAndHoldingAnimationsStayOnTheirLastFrame) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.SetTime(19.0f);
    // 19 + 3 = 22 lies past the length of 20, so the loop goes on at 2. Only a time beyond the
    // length wraps; the length itself is a valid time.
    system.AdvanceBy(3.0f);
    EXPECT_EQ(system.GetTime(), 2.0f);
    EXPECT_EQ(system.GetCurrentAnimation(), Record("walk"));
    system.SetTime(20.0f); // the length itself is still inside
    EXPECT_EQ(system.GetTime(), 20.0f);

    system.StartObjectAnimation(Record("held"));
    system.SetTime(19.0f);
    system.AdvanceBy(3.0f);
    EXPECT_EQ(system.GetTime(), 20.0f);
    EXPECT_EQ(system.GetCurrentAnimation(), Record("held"));

    // Bits 31 and 30 both set: holds too.
    system.StartObjectAnimation(Record("jump"));
    system.AdvanceBy(8.0f);
    EXPECT_EQ(system.GetTime(), 5.0f);
}

TEST_F(AnimationSystemTest, LargeStepsWrapToATimeWithinTheLength) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    // The result must lie above 0 and at most at 20. In float 1e9 + 1 is 1e9 again, an exact
    // multiple of 20, so it has to land on 20 and not on 0. Infinity has no remainder, and a NaN
    // from it would fail both comparisons.
    const float steps[] = {65.0f, 20.0f * 500.0f + 3.0f, 1e9f, INFINITY};
    for (float step : steps) {
        system.SetTime(1.0f);
        system.AdvanceBy(step);
        EXPECT_GT(system.GetTime(), 0.0f) << step;
        EXPECT_LE(system.GetTime(), 20.0f) << step;
    }
    // 1 + 65 = 66, less three lengths of 20, leaves 6.
    system.SetTime(1.0f);
    system.AdvanceBy(65.0f);
    EXPECT_EQ(system.GetTime(), 6.0f);
    system.SetTime(0.0f);
    system.AdvanceBy(20.0f * 500.0f + 3.0f);
    EXPECT_EQ(system.GetTime(), 3.0f);
}

TEST_F(AnimationSystemTest, ALoopOfNoLengthIsAHeldFrame) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("zero"));
    // Taking off a length of 0 would never bring the time back into range, so a loop like this has
    // to be treated as held at time 0.
    system.AdvanceBy(1.5f);
    EXPECT_EQ(system.GetTime(), 0.0f);
    EXPECT_EQ(system.GetCurrentAnimation(), Record("zero"));
    system.ApplyPose();
    EXPECT_EQ(system.FindNode("torso")->GetPosePosition().x, 0.5f); // its one key, scaled
}

TEST_F(AnimationSystemTest, QueuedAnimationsFollowWithTheRemainderAndTheirKeys) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.EnqueueAnimation(Record("next"));
    system.EnqueueAnimation(Record("held"));
    EXPECT_EQ(system.GetQueueLength(), 2u);
    // A waiting animation ends even a looping one: 25 is 5 past the end of the walk, and that
    // remainder becomes the time in "next". The change also reloads the tracks, and those without
    // an entry in "next" are emptied.
    system.SetTime(25.0f);
    EXPECT_EQ(system.GetCurrentAnimation(), Record("next"));
    EXPECT_EQ(system.GetTime(), 5.0f);
    EXPECT_EQ(system.GetQueueLength(), 1u);
    EXPECT_EQ(TrackOf("torso")->GetCurrentAnimation(), Record("next"));
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 3u);
    EXPECT_EQ(TrackOf("hand")->GetFrameCount(), 0u); // "next" has no entry for the hand

    // Past two lengths at once: through the rest of "next" into "held", which holds.
    system.AdvanceBy(40.0f);
    EXPECT_EQ(system.GetCurrentAnimation(), Record("held"));
    EXPECT_EQ(system.GetTime(), 20.0f);
    EXPECT_EQ(system.GetQueueLength(), 0u);

    system.EnqueueAnimation(Record("walk"));
    system.ClearQueue();
    EXPECT_EQ(system.GetQueueLength(), 0u);
}

TEST_F(AnimationSystemTest, SettingTheSameTimeChangesNothing) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.SetTime(4.0f);
    system.ApplyPose();
    EXPECT_FALSE(system.IsChanged());
    const float before = system.FindNode("torso")->GetPosePosition().x;
    system.SetTime(4.0f);
    EXPECT_FALSE(system.IsChanged());
    // This puts key 9 in the track's output behind the system's back, which would move the torso
    // to 9 * 0.5 = 4.5. ApplyPose leaves the track alone because nothing is marked as changed, and
    // even a forced Recompose gives the pose of time 4, which is 2.
    TrackOf("torso")->Evaluate(9.0f); // would show if the pose were applied again
    system.ApplyPose();
    EXPECT_EQ(system.FindNode("torso")->GetPosePosition().x, before);
    EXPECT_EQ(TrackOf("torso")->GetLastTime(), 9.0f);
    system.Recompose();
    EXPECT_EQ(system.FindNode("torso")->GetPosePosition().x, before);
}

TEST_F(AnimationSystemTest, AnimationsMissingFromTheSetComeFromTrackFiles) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.StartObjectAnimation(Record("jump"));
    EXPECT_EQ(system.GetCurrentAnimation(), Record("jump"));
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 2u);
    EXPECT_EQ(TrackOf("torso")->GetCurrentAnimation(), Record("jump"));
    EXPECT_EQ(TrackOf("arm")->GetRotationKeyCount(), 0u); // its file is an empty track
    // The hand has no file: it keeps the keys of "walk".
    EXPECT_EQ(TrackOf("hand")->GetFrameCount(), 2u);
    system.SetTime(1.0f);
    system.ApplyPose();
    // The root's keys are scaled by the jump record's database: (1 + 2 * 0) / 2.
    EXPECT_EQ(system.FindNode("torso")->GetPosePosition().x, 100.0f);
}

TEST_F(AnimationSystemTest, TheManagerLoadsAnimationsAndTrackFilesByName) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    CFigureManager& manager = *manager_;
    // A record the model set lacks: 0, and the tracks keep their keys.
    EXPECT_EQ(manager.LoadAnimation(system, "hero", Record("none")), 0);
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 21u);
    EXPECT_EQ(manager.LoadAnimation(system, "ghost", Record("walk")), 0);
    // No record: every track drops its keys and forgets its animation.
    EXPECT_EQ(manager.LoadAnimation(system, "hero", nullptr), 1);
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 0u);
    EXPECT_EQ(TrackOf("torso")->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(TrackOf("torso")->GetOwnerNode(), system.FindNode("torso"));

    CAnimationNode& torso = *system.FindNode("torso");
    EXPECT_EQ(manager.LoadTrackFile(torso, *TrackOf("torso"), nullptr), 0);
    EXPECT_EQ(manager.LoadTrackFile(torso, *TrackOf("torso"), "swim"), 0);
    EXPECT_EQ(manager.LoadTrackFile(torso, *TrackOf("torso"), "jump"), 1);
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 2u);
}

TEST_F(AnimationSystemTest, DamagedTracksAreRefusedAndLeaveNoKeys) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    system.StartObjectAnimation(Record("torn"));
    // The track still records "torn" as its animation although its keys were refused. Without keys
    // it gives the origin, so the torso does not stay where the walk had it.
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 0u);
    EXPECT_EQ(TrackOf("torso")->GetCurrentAnimation(), Record("torn"));
    system.ApplyPose();
    EXPECT_EQ(system.FindNode("torso")->GetPosePosition().x, 0.0f);

    system.StartObjectAnimation(Record("walk"));
    // The damaged file takes the 21 keys of the walk with it: a failed read never leaves a mix of
    // old and new keys.
    EXPECT_EQ(manager_->LoadTrackFile(*system.FindNode("torso"), *TrackOf("torso"), "swim"), 0);
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 0u);
}

TEST_F(AnimationSystemTest, StartingFromNothingTakesTheStartedAnimationOverTheQueue) {
    CAnimationSystem2& system = StartSystem();
    system.EnqueueAnimation(Record("next"));
    system.StartObjectAnimation(Record("walk"));
    EXPECT_EQ(system.GetCurrentAnimation(), Record("walk"));
    EXPECT_EQ(TrackOf("torso")->GetCurrentAnimation(), Record("walk"));
    EXPECT_EQ(TrackOf("torso")->GetPositionKeyCount(), 21u);
}

TEST_F(AnimationSystemTest, NodesWithoutTracksKeepTheirPoseAndPassItOn) {
    CAnimationSystem2& system = StartSystem();
    system.ApplyPose(); // nothing started: no tracks yet
    EXPECT_EQ(TrackOf("torso"), nullptr);
    // The hand stays at the origin although its bone is (0, 2, 0): without tracks, composing does
    // not even bring in the bones.
    const Vector3& hand = system.FindNode("hand")->GetPosePosition();
    EXPECT_EQ(hand.x, 0.0f);
    EXPECT_EQ(hand.y, 0.0f);
}

TEST_F(AnimationSystemTest, RemovingNodesReleasesThemAndTheirFiguresAndTracks) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    CFigure* arm = manager_->CreateFigure("hero", "arm", false);
    system.AttachFigure(arm);
    const int registered = manager_->GetInstantCount();
    // The figure was created without a reference from the test, so the node holds the only one.
    // Removing the node therefore sends the figure back to its pool as well.
    system.RemoveAllNodes();
    EXPECT_TRUE(system.GetNodes().empty());
    EXPECT_EQ(system.GetRoot(), nullptr);
    // Three nodes, three tracks and the figure went back to their pools.
    EXPECT_EQ(manager_->GetInstantCount(), registered - 7);
    EXPECT_EQ(manager_->GetPooledCount(CAnimationNode::kKind), 3);
}

TEST_F(AnimationSystemTest, DestroyingTheManagerLetsGoOfEverythingItHolds) {
    CAnimationSystem2& system = StartSystem();
    system.StartObjectAnimation(Record("walk"));
    CFigure* arm = manager_->CreateFigure("hero", "arm", false);
    ASSERT_EQ(manager_->LoadFigure(arm, manager_->LoadModelSet("hero"), 0, 0, 0), 1);
    system.AttachFigure(arm);
    system.ApplyPose();
    // Cleared without a Release, so the system goes down with a reference still counted. TearDown
    // sees null and leaves the dead object alone.
    system_ = nullptr; // the manager takes it down with everything else
    manager_.reset();
    EXPECT_EQ(halves_.GetInstantCount(), 0);
}

class SampleDataTest : public modeltest::FigurePackTest {};

TEST_F(SampleDataTest, TheSampleModelLoadsWithItsBoneAndAnimation) {
    figurewriter::WriteSampleFigurePacks(dir_.path().string());
    CFigureManager& manager = StartManager();
    int size = 0;
    const void* adb = manager.OpenFile("sample.adb", &size);
    ASSERT_NE(adb, nullptr);
    CAnimationDatabase database;
    std::string reason;
    ASSERT_TRUE(database.Parse(adb, std::uint64_t(size), reason)) << reason;
    const AnimationRecord* wave = database.FindByName("wave");
    ASSERT_NE(wave, nullptr);

    auto* system = dynamic_cast<CAnimationSystem2*>(manager.RegisterInstant(CAnimationSystem2::kKind, -1));
    modeltest::FakeOwner owner;
    owner.model = "sample";
    system->SetAnimationOwner(&owner);
    system->SetCoefficients(0, 0, 0);
    system->LoadSkeleton("sample");
    ASSERT_EQ(system->GetNodes().size(), 2u);
    CAnimationNode* arm = system->FindNode("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->GetParent(), system->GetRoot());
    EXPECT_EQ(arm->GetBonePosition().x, 1.0f);

    CFigure* figure = manager.CreateFigure("sample", "arm", false);
    ASSERT_EQ(manager.LoadFigure(figure, manager.LoadModelSet("sample"), 0, 0, 0), 1);
    EXPECT_EQ(system->AttachFigure(figure), 1);
    system->StartObjectAnimation(wave);
    system->SetTime(1.0f);
    system->ApplyPose();
    // Three keys cover the times 0, 1 and 2 of a wave of length 2. Key 1 is a quarter turn about
    // x, hence the sine of 45 degrees in the figure's orientation. Advancing by 2 from there gives
    // 3, which wraps back to 1.
    EXPECT_EQ(arm->GetActiveTrack()->GetRotationKeyCount(), 3u);
    EXPECT_NEAR(figure->GetLocalOrientation().x, 0.7071068f, 1e-6f);
    system->AdvanceBy(2.0f); // a looping two-frame wave
    EXPECT_EQ(system->GetTime(), 1.0f);
}

} // namespace
