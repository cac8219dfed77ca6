// The server half's saved state: a half saved and loaded comes back field for
// field with its references found again; older layouts read what they hold
// and leave the rest as a reset half has it; every damaged image refuses the
// whole unit and leaves it as it was.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/rules_config.h"
#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "units/unit.h"
#include "units/unit_motivations.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"
#include "writers/unit_server_writer.h"
#include "writers/unit_writer.h"

namespace {

using unittest::MakeUnit;
using unittest::UnitManager;
using Bytes = std::vector<std::uint8_t>;

// Plain objects of a world's item and effect tables.
class TableObject : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "TableObject"; }
    int GetClassCode() const override { return 905; }
};

// A manager that makes a TableObject for whatever class code it is asked for, so a test can fill a
// table with live objects that have keys and need nothing more from them.
class ObjectTable : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new TableObject; }
    const char* GetClassName() const override { return "ObjectTable"; }
    int GetClassCode() const override { return 906; }
    // Registers an object and takes a reference for the caller. That reference has to be given
    // back: the tests hand the object to Keep, and TearDown releases it.
    CBaseObject* Make() {
        CBaseObject* object = RegisterInstant(1, -1);
        object->AddRef();
        return object;
    }
};

// The smallest world a server half can be given: a fixed tick, no map, no route objects and no
// units. Only the two tables matter here, because a loaded half looks up its carried spell items
// and its effect in them by key.
class SaveWorld : public IUnitServerWorld {
public:
    // The clock stands still, so no saved value can differ between two saves because time has
    // passed. The ticks that Fill sets, 140 to 151, all lie before it.
    std::int32_t GetTick() const override { return 200; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return nullptr; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return 0; }
    CBaseManager* GetItemObjects() override { return &items; }
    CBaseManager* GetEffectObjects() override { return &effects; }
    ObjectTable items;
    ObjectTable effects;
};

// The locator installed by SetUp is a lambda without captures, so it can reach the fixture's world
// only through a global. It is set in SetUp and cleared in TearDown.
SaveWorld* g_world = nullptr;

// Equality of two sequences here means the same steps and the same start tick; these are the two
// parts that Steps fills in.
bool SameSequence(const AnimSequence& a, const AnimSequence& b) {
    return a.steps == b.steps && a.start == b.start;
}

// Routes are compared through their saved bytes, which needs no access to their members. A
// difference that CRoute::Save does not write would therefore go unnoticed.
Bytes RouteBytes(const CRoute& route) {
    CMemoryStream s;
    route.Save(s);
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Builds a two-step sequence whose values tell it apart from the others in the same half.
// Steps(10, 7, 140) gives a step 10 lasting 7 and a step 11 with -1 in the ticks place, starting
// at 140. Different arguments for the current, planned and saved sequences make a mix-up between
// them show in the comparison.
AnimSequence Steps(std::uint8_t first, std::int32_t ticks, std::int32_t start) {
    AnimSequence s;
    s.Append(AnimStep{first, 0xFF, 3, 9, ticks, 1});
    s.Append(AnimStep{std::uint8_t(first + 1), 4, 0, 0, -1, 0});
    s.start = start;
    return s;
}

// A half whose every saved member a test can set and compare.
class OpenHalf : public CUnitServer {
public:
    // Gives the saved members values that a load has to carry over, with neighbouring ticks and
    // counters kept different so that swapped fields are caught. The target must not be null,
    // since its key is read below. The blocker, the items and the effect may be null, and some
    // tests pass them so. The brain and the unit's parameter block are not touched; tests that
    // need them set them separately.
    void Fill(CUnit* target, CUnit* blocker, CBaseObject* item1, CBaseObject* item2, CBaseObject* effect) {
        held_ = 1;
        delayed_ = 1;
        currentSequence_ = Steps(10, 7, 140);
        route_.SetStanding(Vector3{3.0f, 4.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 120);
        route_.SetGoal(5.0f, 6.0f);
        actionPlan_.sequence = Steps(20, 5, 141);
        actionPlan_.startTick = 142;
        actionPlan_.strikeTick = 147;
        // The plan holds its target as a key, while the current order further down holds a
        // reference to the same unit. The save has to bring back both forms.
        actionPlan_.targetKey = target->GetKey();
        actionPlan_.hitLocation = 0;
        actionPlan_.rangeSquared = 2.25f;
        actionPlan_.castFlag = 1;
        actionPlan_.calledShot = 1;
        actionPlan_.projectileKind = 3;
        actionPlan_.direction = Vector3{0.5f, -0.25f, 1.0f};
        interrupted_ = 1;
        unreachable_ = 1;
        replan_ = 1;
        resume_ = 1;
        // Unlike the current sequence and the plan's, this one starts at 143 with step 30, so a
        // load that puts a sequence in the wrong place fails the comparison.
        savedSequence_ = Steps(30, 11, 143);
        requestedAnimation_ = 77;
        actionState_ = kActionCarryOut;
        currentPosture_ = PostureState{kPostureCrawling, 1, 1};
        wantedPosture_ = PostureState{kPostureResting, 0, 2};
        nextStrikeTick_ = 150;
        pursuitTick_ = 151;
        runCheck_ = 3;
        current_.type = kOrderAttack;
        current_.parameter = 2;
        current_.target.Attach(target);
        current_.point[0] = 1.0f;
        current_.point[1] = 2.0f;
        current_.point[2] = 3.0f;
        current_.pointFlag = 1;
        current_.extra = 9;
        current_.runFlag = 1;
        // The pending order is left without a target and without the run flag, so the two orders
        // together cover a reference that is set and one that is empty.
        pending_.type = kOrderMove;
        pending_.parameter = 1;
        pending_.point[0] = 7.5f;
        pending_.point[1] = 8.5f;
        pending_.point[2] = kUsualRouteLimit;
        pending_.pointFlag = 1;
        pending_.extra = 1;
        perception_[0] = 0.5f;
        perception_[1] = 2.0f;
        perception_[2] = 0.75f;
        perception_[3] = 1.5f;
        tameState_ = 2;
        sideBeforeTaming_ = 4;
        tamerSide_ = 7;
        stepNoiseMask_ = 5;
        // Sets the lowest and the highest of the 32 bits, so a side mask that is narrowed on its
        // way through the stream comes back different.
        knownEnemySides_ = 0x80000001u;
        alarm_.passedOn = 1;
        alarm_.request = 2;
        alarm_.acknowledged = 3;
        alarm_.countdown = 4;
        orderDone_ = 1;
        deathHandled_ = 1;
        fallSpeed_ = 0.25f;
        effect_.Attach(effect);
        // Both entries have their last member, the seen flag, set to 1. The round trip test then
        // expects it to be clear after loading, which it could not tell if the flag were 0 here.
        spellItems_.push_back(CarriedSpellItem{CObjectRef(item1), 30, 1});
        spellItems_.push_back(CarriedSpellItem{CObjectRef(item2), 5, 1});
        waiting_ = 1;
        blocking_.Attach(blocker);
        layerRefreshTick_ = 99;
        postureForAction_ = 1;
        armourSummary_.word = 0x1234;
        // Each damage kind gets its own value, 100, 101 and so on, so a shifted or shortened array
        // is noticed.
        for (int k = 0; k < kDamageKinds; ++k)
            armourSummary_.values[k] = std::uint16_t(100 + k);
        idleCounter_ = 12;
        blow_.location = 3;
        blow_.skill = 5.5f;
        blow_.amount = 12.0f;
        // This value needs more than 16 bits: cut to 16 it would come back as 1.
        blow_.weaponWord = 0x20001;
        blow_.calledShot = 1;
        blow_.backstabPower = 1.5f;
    }

    // Compares two halves member by member, so a failure names the field that differs. References
    // are compared by the object they lead to, which works only when both halves' units live in
    // the same manager. The seen flag of the spell items is left out on purpose, as it is not
    // saved.
    static void ExpectSame(const OpenHalf& a, const OpenHalf& b) {
        EXPECT_EQ(a.held_, b.held_);
        EXPECT_EQ(a.delayed_, b.delayed_);
        EXPECT_TRUE(SameSequence(a.currentSequence_, b.currentSequence_));
        EXPECT_EQ(RouteBytes(a.route_), RouteBytes(b.route_));
        EXPECT_TRUE(SameSequence(a.actionPlan_.sequence, b.actionPlan_.sequence));
        EXPECT_EQ(a.actionPlan_.startTick, b.actionPlan_.startTick);
        EXPECT_EQ(a.actionPlan_.strikeTick, b.actionPlan_.strikeTick);
        EXPECT_EQ(a.actionPlan_.targetKey, b.actionPlan_.targetKey);
        EXPECT_EQ(a.actionPlan_.hitLocation, b.actionPlan_.hitLocation);
        EXPECT_EQ(a.actionPlan_.rangeSquared, b.actionPlan_.rangeSquared);
        EXPECT_EQ(a.actionPlan_.castFlag, b.actionPlan_.castFlag);
        EXPECT_EQ(a.actionPlan_.calledShot, b.actionPlan_.calledShot);
        EXPECT_EQ(a.actionPlan_.projectileKind, b.actionPlan_.projectileKind);
        EXPECT_EQ(a.actionPlan_.direction.x, b.actionPlan_.direction.x);
        EXPECT_EQ(a.actionPlan_.direction.y, b.actionPlan_.direction.y);
        EXPECT_EQ(a.actionPlan_.direction.z, b.actionPlan_.direction.z);
        EXPECT_EQ(a.interrupted_, b.interrupted_);
        EXPECT_EQ(a.unreachable_, b.unreachable_);
        EXPECT_EQ(a.replan_, b.replan_);
        EXPECT_EQ(a.resume_, b.resume_);
        EXPECT_TRUE(SameSequence(a.savedSequence_, b.savedSequence_));
        EXPECT_EQ(a.requestedAnimation_, b.requestedAnimation_);
        EXPECT_EQ(a.actionState_, b.actionState_);
        EXPECT_EQ(a.currentPosture_, b.currentPosture_);
        EXPECT_EQ(a.wantedPosture_, b.wantedPosture_);
        EXPECT_EQ(a.nextStrikeTick_, b.nextStrikeTick_);
        EXPECT_EQ(a.pursuitTick_, b.pursuitTick_);
        EXPECT_EQ(a.runCheck_, b.runCheck_);
        // Walks over the current and the pending order as pairs of pointers, so both go through
        // the same checks without being copied.
        for (auto [x, y] : {std::pair{&a.current_, &b.current_}, std::pair{&a.pending_, &b.pending_}}) {
            EXPECT_EQ(x->type, y->type);
            EXPECT_EQ(x->parameter, y->parameter);
            EXPECT_EQ(x->target.Get(), y->target.Get());
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(x->point[i], y->point[i]);
            EXPECT_EQ(x->pointFlag, y->pointFlag);
            EXPECT_EQ(x->extra, y->extra);
            EXPECT_EQ(x->runFlag, y->runFlag);
        }
        // The parameter block belongs to the unit but travels in the half's save, so it is
        // compared here too, as one image.
        EXPECT_EQ(a.unit_->GetUnitStats().ToImage(), b.unit_->GetUnitStats().ToImage());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a.perception_[i], b.perception_[i]);
        EXPECT_EQ(a.tameState_, b.tameState_);
        EXPECT_EQ(a.sideBeforeTaming_, b.sideBeforeTaming_);
        EXPECT_EQ(a.tamerSide_, b.tamerSide_);
        EXPECT_EQ(a.stepNoiseMask_, b.stepNoiseMask_);
        EXPECT_EQ(a.knownEnemySides_, b.knownEnemySides_);
        EXPECT_EQ(a.alarm_.passedOn, b.alarm_.passedOn);
        EXPECT_EQ(a.alarm_.request, b.alarm_.request);
        EXPECT_EQ(a.alarm_.acknowledged, b.alarm_.acknowledged);
        EXPECT_EQ(a.alarm_.countdown, b.alarm_.countdown);
        EXPECT_EQ(a.orderDone_, b.orderDone_);
        EXPECT_EQ(a.deathHandled_, b.deathHandled_);
        EXPECT_EQ(a.fallSpeed_, b.fallSpeed_);
        EXPECT_EQ(a.effect_.Get(), b.effect_.Get());
        // Fatal on purpose: the loop below steps through both lists but tests only the end of the
        // first, so with unequal lengths it could run past the second. A failure returns from this
        // function only; the calling test goes on.
        ASSERT_EQ(a.spellItems_.size(), b.spellItems_.size());
        for (auto i = a.spellItems_.begin(), j = b.spellItems_.begin(); i != a.spellItems_.end(); ++i, ++j) {
            EXPECT_EQ(i->item.Get(), j->item.Get());
            EXPECT_EQ(i->countdown, j->countdown);
        }
        EXPECT_EQ(a.waiting_, b.waiting_);
        EXPECT_EQ(a.blocking_.Get(), b.blocking_.Get());
        EXPECT_EQ(a.layerRefreshTick_, b.layerRefreshTick_);
        EXPECT_EQ(a.postureForAction_, b.postureForAction_);
        EXPECT_EQ(a.armourSummary_.word, b.armourSummary_.word);
        for (int k = 0; k < kDamageKinds; ++k)
            EXPECT_EQ(a.armourSummary_.values[k], b.armourSummary_.values[k]);
        EXPECT_EQ(a.idleCounter_, b.idleCounter_);
        EXPECT_EQ(a.blow_.ToImage(), b.blow_.ToImage());
    }

    // True if at least one carried item still has its seen flag set; false for an empty list.
    bool AnySpellItemSeen() const {
        for (const CarriedSpellItem& entry : spellItems_)
            if (entry.seen)
                return true;
        return false;
    }
    const CObjectRef& Effect() const { return effect_; }
    const CObjectRef& Blocking() const { return blocking_; }
    std::int32_t LayerRefreshTick() const { return layerRefreshTick_; }
    std::uint8_t PostureForAction() const { return postureForAction_; }
    std::int32_t TameState() const { return tameState_; }
    std::int32_t SideBeforeTaming() const { return sideBeforeTaming_; }
    std::int32_t TamerSide() const { return tamerSide_; }
    std::uint32_t KnownEnemySides() const { return knownEnemySides_; }
};

// Owns what the tests build. The storage of the halves belongs to the unique pointers, while units
// and table objects are counted and held by raw pointers that TearDown releases. A test that
// releases a unit itself must first take it out of the list.
class ServerHalfSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = &world;
        // The locator is shared by the whole process, so the former one is kept and put back in
        // TearDown; otherwise later tests would be led to a world that no longer exists. It has to
        // be in place before the first Spawn.
        previous = SetUnitServerWorldLocator([](CBaseManager*) -> IUnitServerWorld* { return g_world; });
    }
    // Undoes the set-up from the units inwards: each unit lets go of its half and is released,
    // then the table objects, and only then is the world locator taken away, so it still answers
    // while units are being torn down.
    void TearDown() override {
        for (CUnit* unit : units) {
            // The half is detached first because its memory belongs to the list of unique pointers
            // and not to the unit.
            unit->SetUnitHalf(nullptr);
            unit->Release();
        }
        units.clear();
        // Gives back the reference that ObjectTable::Make took for the test.
        for (CBaseObject* object : objects)
            object->Release();
        SetUnitServerWorldLocator(previous);
        g_world = nullptr;
    }

    // A unit of the manager with a fresh server half and a whole body.
    OpenHalf& Spawn() {
        CUnit* unit = MakeUnit(manager);
        // The list holds pointers, so the references returned by earlier calls stay valid when it
        // grows. Tests rely on this when they spawn several halves in a row.
        halves.push_back(std::make_unique<OpenHalf>());
        OpenHalf& half = *halves.back();
        // A reference held for the fixture, as the object is owned by the unique pointer. Nothing
        // here releases it again.
        half.AddRef();
        half.Init();
        unit->SetUnitHalf(&half);
        // The block is given to the unit, yet the half writes it into its own save. The byte
        // comparison of a reset half with the writer's default image therefore depends on this
        // body being the writer's whole body.
        CUnitStats stats;
        LoadWholeBody(stats);
        unit->SetUnitStats(stats);
        units.push_back(unit);
        return half;
    }
    // Fills the block through its own loader from an image made by the writer, so a body the
    // loader does not accept fails the test here and not in some later comparison.
    static void LoadWholeBody(CUnitStats& stats) {
        const Bytes image = unitstatswriter::StatsImage(unitstatswriter::WholeBody());
        EXPECT_TRUE(stats.LoadImage(image.data(), image.size()));
    }
    // Hands the object straight back, so the call can be wrapped around Make while TearDown gets
    // its entry for the release.
    CBaseObject* Keep(CBaseObject* object) {
        objects.push_back(object);
        return object;
    }

    // Saves the unit together with its half and returns the bytes. Tests also use this as a
    // snapshot: two equal results mean that nothing which is saved has changed.
    static Bytes SaveUnit(CUnit& unit, std::int32_t version = kServerHalfSaveVersion) {
        CMemoryStream s;
        s.SetVersion(version);
        unit.Save(s);
        return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    // Saves the half alone, without the unit's part around it, so the result can be held against
    // the image from unitserverwriter.
    static Bytes SaveHalf(CUnitServer& half) {
        CMemoryStream s;
        s.SetVersion(kServerHalfSaveVersion);
        half.Save(s);
        return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }
    // Loads a whole unit from bytes. The version is set on the stream by the caller and must match
    // the one the bytes were written for. The optional flag tells whether reading ended exactly at
    // the end, which catches a reader that takes too little even though it reports success.
    static bool LoadUnit(CUnit& unit, const Bytes& bytes, std::int32_t version, bool* consumed = nullptr) {
        CMemoryStream s;
        s.SetVersion(version);
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        // Writing leaves the position at the end, so without this the load would start with no
        // bytes before it.
        s.Seek(0);
        const bool ok = unit.LoadUnit(s);
        if (consumed)
            *consumed = s.GetPosition() == s.GetSize();
        return ok;
    }
    // Loads only the half. Success is read from the state of the stream after Load, so a refused
    // image has to leave the stream bad for the tests to see it.
    static bool LoadHalf(CUnitServer& half, const Bytes& bytes, std::int32_t version, bool* consumed = nullptr) {
        CMemoryStream s;
        s.SetVersion(version);
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        half.Load(s);
        if (consumed)
            *consumed = s.GetPosition() == s.GetSize();
        return s.IsGood();
    }
    // A whole unit's save around a half image.
    static Bytes UnitImage(const Bytes& half, std::int32_t version) {
        unitwriter::SavedUnit u;
        // The base morph is part of the object's layout only from kSaveVersionBaseMorph on, so the
        // writer is told by version whether to put it in.
        u.object.withBaseMorph = version >= kSaveVersionBaseMorph;
        u.serverHalf = half;
        // The damage test gives its unit the name \"kept\" beforehand, so the name alone shows
        // whether this image was taken or refused.
        u.name = "Hald";
        u.side = 2;
        return unitwriter::WriteUnitSave(u, version);
    }

    // Declared first and so destroyed last: the tables outlive the halves, whose references may
    // still point to objects in them.
    SaveWorld world;
    UnitServerWorldLocator previous = nullptr;
    UnitManager manager;
    std::vector<std::unique_ptr<OpenHalf>> halves;
    std::vector<CUnit*> units;
    std::vector<CBaseObject*> objects;
};

TEST_F(ServerHalfSaveTest, SavedAndLoadedAt113EveryFieldComesBackAndFindsItsObjects) {
    OpenHalf& source = Spawn();
    CUnit* target = Spawn().GetUnit();
    CUnit* blocker = Spawn().GetUnit();
    CBaseObject* item1 = Keep(world.items.Make());
    CBaseObject* item2 = Keep(world.items.Make());
    CBaseObject* effect = Keep(world.effects.Make());
    // The block is changed as a copy and set back as a whole. This has to come before the save, as
    // the values are written with the half.
    CUnitStats stats = source.GetUnit()->GetUnitStats();
    stats.experience = 322.0f;
    stats.storedMaxHitPoints = 55.0f;
    stats.combatSkills[2] = 17;
    source.GetUnit()->SetUnitStats(stats);
    source.Fill(target, blocker, item1, item2, effect);

    const Bytes saved = SaveUnit(*source.GetUnit());
    // The second unit lives beside the first in the same manager, and the target, blocker, items
    // and effect are still alive. The saved keys must therefore lead to the very same objects,
    // which is why pointers can be compared.
    OpenHalf& loaded = Spawn();
    bool consumed = false;
    ASSERT_TRUE(LoadUnit(*loaded.GetUnit(), saved, kServerHalfSaveVersion, &consumed)) << loaded.GetLoadError();
    EXPECT_TRUE(consumed);
    OpenHalf::ExpectSame(source, loaded);
    EXPECT_EQ(loaded.GetCurrentOrder().target.Get(), target);
    EXPECT_EQ(loaded.Blocking().Get(), blocker);
    EXPECT_EQ(loaded.Effect().Get(), effect);
    // Fatal, because the next check reads the front of the list.
    ASSERT_EQ(loaded.GetSpellItems().size(), 2u);
    EXPECT_EQ(loaded.GetSpellItems().front().item.Get(), item1);
    // The rebuild's scratch flag is not kept.
    EXPECT_FALSE(loaded.AnySpellItemSeen());
    // What was loaded saves the same bytes again.
    EXPECT_EQ(SaveUnit(*loaded.GetUnit()), saved);
    // The route goes on: the unit's and the half's motion plans follow it.
    EXPECT_EQ(loaded.GetUnit()->GetMotionPlan().moveSpeed, source.GetUnit()->GetMotionPlan().moveSpeed);
}

TEST_F(ServerHalfSaveTest, AResetHalfWritesTheWritersDefaultImageAndReferencesThatAreGoneComeBackEmpty) {
    // The writer lays the image out field by field; a reset half with the
    // writer's parameter block writes the very same bytes: -1 for no effect
    // and no blocking unit, count 0 and nothing else for no spell items.
    OpenHalf& reset = Spawn();
    // Left at the writer's defaults for the first comparison, then changed below to serve as the
    // image with lost references.
    unitserverwriter::HalfFields fields;
    EXPECT_EQ(SaveHalf(reset), unitserverwriter::WriteServerHalf(fields, kServerHalfSaveVersion));

    // References by keys nobody holds, or that left their tables, come back empty.
    CUnit* gone = Spawn().GetUnit();
    fields.current.type = kOrderAttack;
    fields.current.parameter = 6;
    fields.current.targetKey = gone->GetKey();
    fields.blockingKey = gone->GetKey();
    // No object is made in either table in this test, so this key and the 4243 of the spell item
    // belong to nobody.
    fields.effectKey = 4242;
    fields.spellItems = {{4243, 8}};
    // Read while the unit is still alive, as it is needed after the release to prove that the
    // manager no longer knows it.
    const std::int32_t goneKey = gone->GetKey();
    gone->SetUnitHalf(nullptr);
    // The unit is released by hand on the next line, so it must leave the list or TearDown would
    // release it a second time.
    units.erase(std::find(units.begin(), units.end(), gone));
    gone->Release();
    ASSERT_EQ(manager.FindInstant(goneKey), nullptr);
    OpenHalf& loaded = Spawn();
    // A key that finds nothing is not an error. The load succeeds, the order keeps its type, and
    // the spell item keeps its entry and its countdown of 8 while its reference is empty.
    ASSERT_TRUE(LoadHalf(loaded, unitserverwriter::WriteServerHalf(fields, kServerHalfSaveVersion),
                         kServerHalfSaveVersion))
        << loaded.GetLoadError();
    EXPECT_EQ(loaded.GetCurrentOrder().type, kOrderAttack);
    EXPECT_TRUE(loaded.GetCurrentOrder().target.IsEmpty());
    EXPECT_TRUE(loaded.Blocking().IsEmpty());
    EXPECT_TRUE(loaded.Effect().IsEmpty());
    ASSERT_EQ(loaded.GetSpellItems().size(), 1u);
    EXPECT_TRUE(loaded.GetSpellItems().front().item.IsEmpty());
    EXPECT_EQ(loaded.GetSpellItems().front().countdown, 8);
}

TEST_F(ServerHalfSaveTest, OlderLayoutsReadWhatTheyHoldAndLeaveTheRestAsReset) {
    // The fields checked below get values that differ from those of a reset half, so a value that
    // was read can be told from one that was left alone.
    unitserverwriter::HalfFields fields;
    fields.planDirection[0] = 0.5f;
    fields.current.pointFlag = 1;
    fields.pending.type = kOrderMove;
    fields.pending.pointFlag = 1;
    fields.layerRefreshTick = 77;
    fields.postureForAction = 1;
    fields.armour = {9, 1, 2, 3, 4, 5, 6, 7};
    fields.idleCounter = 31;
    fields.blow.location = 2;
    fields.blow.skill = 4.0f;
    fields.stats.storedMaxHitPoints = 55.0f;
    fields.tameState = 1;
    // Each flag says whether that version's layout holds the field. Neighbouring versions pin the
    // first one that does: 68 for the layer refresh, 72 for the direction and the point flags, 74
    // for the posture, 76 for the armour, 80 for the stored maximum, 84 for the idle counter and
    // 105 for the blow. At 75, for example, the posture comes back as 1 but the armour word stays
    // 0.
    struct Case {
        std::int32_t version;
        bool layerRefresh, direction, postureForAction, armour, idle, blow, storedMaximum;
    } cases[] = {
        {113, true, true, true, true, true, true, true},     {105, true, true, true, true, true, true, true},
        {104, true, true, true, true, true, false, true},    {84, true, true, true, true, true, false, true},
        {83, true, true, true, true, false, false, true},    {80, true, true, true, true, false, false, true},
        {79, true, true, true, true, false, false, false},   {76, true, true, true, true, false, false, false},
        {75, true, true, true, false, false, false, false},  {74, true, true, true, false, false, false, false},
        {73, true, true, false, false, false, false, false}, {72, true, true, false, false, false, false, false},
        {71, true, false, false, false, false, false, false}, {70, true, false, false, false, false, false, false},
        {68, true, false, false, false, false, false, false}, {67, false, false, false, false, false, false, false},
        {66, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // A new half for each version, so a value loaded in an earlier pass cannot pass for a
        // reset one.
        OpenHalf& half = Spawn();
        // The map object's hit-point pair: 30 of 37.
        PackedParameters packed = half.GetUnit()->GetPackedParameters();
        // The pair is written as 16-bit values at bytes 2 and 4, by memcpy because the block is
        // plain storage. It must be set before the load, and its 37 differs from the 55 in the
        // image so the source of the maximum can be told.
        const std::int16_t hp = 30, maximum = 37;
        std::memcpy(packed.data() + 2, &hp, 2);
        std::memcpy(packed.data() + 4, &maximum, 2);
        half.GetUnit()->SetPackedParameters(packed);
        bool consumed = false;
        ASSERT_TRUE(LoadHalf(half, unitserverwriter::WriteServerHalf(fields, c.version), c.version, &consumed))
            << half.GetLoadError();
        // An older layout must be read to its last byte as well; a field wrongly skipped or
        // expected would leave the position elsewhere.
        EXPECT_TRUE(consumed);
        EXPECT_EQ(half.GetTameState(), 1);
        EXPECT_EQ(half.LayerRefreshTick(), c.layerRefresh ? 77 : -1);
        EXPECT_EQ(half.GetActionPlan().direction.x, c.direction ? 0.5f : 0.0f);
        // The point flags of both orders came with the same layout as the plan's direction, so
        // they share its column.
        EXPECT_EQ(half.GetCurrentOrder().pointFlag, c.direction ? 1 : 0);
        EXPECT_EQ(half.GetPendingOrder().pointFlag, c.direction ? 1 : 0);
        EXPECT_EQ(half.PostureForAction(), c.postureForAction ? 1 : 0);
        EXPECT_EQ(half.GetArmourSummary().word, c.armour ? 9 : 0);
        EXPECT_EQ(half.GetArmourSummary().values[6], c.armour ? 7 : 0);
        EXPECT_EQ(half.GetIdleCounter(), c.idle ? 31 : 0);
        // The expected value is taken from a default record, so the test does not depend on what
        // that default is.
        EXPECT_EQ(half.GetBlowRecord().location, c.blow ? 2 : HitRecord{}.location);
        EXPECT_EQ(half.GetBlowRecord().skill, c.blow ? 4.0f : HitRecord{}.skill);
        // Below 80 the image has no stored maximum, and it is taken from the map object's pair set
        // above: 37 instead of 55.
        EXPECT_EQ(half.GetUnit()->GetUnitStats().storedMaxHitPoints, c.storedMaximum ? 55.0f : 37.0f);
    }
}

TEST_F(ServerHalfSaveTest, EveryDamagedImageRefusesTheWholeUnitAndLeavesItAsItWas) {
    using Fields = unitserverwriter::HalfFields;
    // Each case spoils otherwise good fields. Accepted cases stand beside refused ones to fix the
    // limits: action state 6 passes and 7 does not, tame state 3 passes and 4 does not. The reason
    // is the exact text expected from GetLoadError and is not looked at for accepted cases. Counts
    // appear in it in decimal, so 0x10000000 reads 268435456.
    struct Case {
        const char* name;
        std::function<void(Fields&)> damage;
        bool accepted;
        const char* reason;
    } cases[] = {
        {"action state 0", [](Fields& f) { f.actionState = 0; }, true, ""},
        {"action state 6", [](Fields& f) { f.actionState = 6; }, true, ""},
        {"action state 7", [](Fields& f) { f.actionState = 7; }, false, "action state"},
        {"action state -1", [](Fields& f) { f.actionState = -1; }, false, "action state"},
        {"order type 11 (rest)", [](Fields& f) { f.current.type = 11; }, true, ""},
        {"order type 10", [](Fields& f) { f.current.type = 10; }, false, "current order"},
        {"order type -1", [](Fields& f) { f.current.type = -1; }, false, "current order"},
        {"pending order type 12", [](Fields& f) { f.pending.type = 12; }, false, "pending order"},
        {"attack at location 6",
         [](Fields& f) {
             // The parameter of this order type is limited to 6 as a hit location; the next case
             // goes one past it with the same type.
             f.current.type = 3;
             f.current.parameter = 6;
         },
         true, ""},
        {"attack at location 7",
         [](Fields& f) {
             f.current.type = 3;
             f.current.parameter = 7;
         },
         false, "current order"},
        {"order point not finite",
         [](Fields& f) { f.pending.point[1] = std::numeric_limits<float>::quiet_NaN(); }, false,
         "pending order"},
        {"tame state 3", [](Fields& f) { f.tameState = 3; }, true, ""},
        {"tame state 4", [](Fields& f) { f.tameState = 4; }, false, "tame state"},
        {"tame state -1", [](Fields& f) { f.tameState = -1; }, false, "tame state"},
        {"posture 0 and 4",
         [](Fields& f) {
             // The two ends of the posture range, one in each field, so a single case covers both;
             // 5 and -1 are refused below.
             f.currentPosture.posture = 0;
             f.wantedPosture.posture = 4;
         },
         true, ""},
        {"posture 5", [](Fields& f) { f.currentPosture.posture = 5; }, false, "current posture"},
        {"posture -1", [](Fields& f) { f.wantedPosture.posture = -1; }, false, "wanted posture"},
        {"sides 31 and none",
         [](Fields& f) {
             // 31 is the highest side, and -1 stands for none. The cases after this one step just
             // outside, with 32 and -2.
             f.sideBeforeTaming = 31;
             f.tamerSide = -1;
         },
         true, ""},
        {"side before taming 32", [](Fields& f) { f.sideBeforeTaming = 32; }, false, "side before taming"},
        {"side before taming -2", [](Fields& f) { f.sideBeforeTaming = -2; }, false, "side before taming"},
        {"tamer's side 40", [](Fields& f) { f.tamerSide = 40; }, false, "tamer's side"},
        {"plan hit location 0", [](Fields& f) { f.planHitLocation = 0; }, true, ""},
        {"plan hit location 7", [](Fields& f) { f.planHitLocation = 7; }, false, "action plan hit location"},
        {"plan hit location -1", [](Fields& f) { f.planHitLocation = -1; }, false, "action plan hit location"},
        {"blow location 7", [](Fields& f) { f.blow.location = 7; }, false, "blow record"},
        {"blow amount not finite",
         [](Fields& f) { f.blow.amount = std::numeric_limits<float>::infinity(); }, false, "blow record"},
        {"plan range not finite",
         [](Fields& f) { f.planRange = std::numeric_limits<float>::quiet_NaN(); }, false, "action plan range"},
        {"perception not finite",
         [](Fields& f) { f.perception[2] = std::numeric_limits<float>::infinity(); }, false,
         "perception factors"},
        {"fall speed not finite",
         [](Fields& f) { f.fallSpeed = std::numeric_limits<float>::quiet_NaN(); }, false, "fall speed"},
        {"spell items beyond the bytes", [](Fields& f) { f.spellItemCount = 0x7FFFFFFF; }, false,
         "spell item count"},
        {"spell items one more than written",
         [](Fields& f) {
             // One item is written while the count says 400. Such a number is not absurd by
             // itself; it has to be refused because the bytes that follow cannot hold so many
             // entries.
             f.spellItems = {{-1, 1}};
             f.spellItemCount = 400;
         },
         false, "spell item count"},
        {"negative spell item count", [](Fields& f) { f.spellItemCount = -1; }, false, "spell item count"},
        {"sequence count beyond the bytes", [](Fields& f) { f.currentSequence.count = 0x10000000; }, false,
         "current sequence"},
        {"saved sequence count negative", [](Fields& f) { f.savedSequence.count = -2; }, false,
         "saved sequence"},
        {"route count beyond the bytes", [](Fields& f) { f.route.routeCount = 0x7FFFFFF0; }, false, "route"},
        {"format mark 3", [](Fields& f) { f.formatMark = 3; }, false, "format mark"},
        {"parameter block with a bad location",
         [](Fields& f) { f.stats.locations[1].state = 9; }, false, "parameter block"},
        {"present location with a negative maximum",
         [](Fields& f) { f.stats.locations[2].maximum = -1.0f; }, false, "parameter block"},
        // Units made from records have no location maximum before their first recalculation.
        {"present location without a maximum yet", [](Fields& f) { f.stats.locations[2].maximum = 0.0f; }, true,
         ""},
        {"brain with a tamed motivation",
         [](Fields& f) {
             // A single motivation of kind 8 with the current index on it, which is the only index
             // a list of one allows.
             f.brain.motivations = {{8, brainwriter::PlayerFields(-1, -1, brainwriter::Point{}, 0, 113)}};
             f.brain.currentIndex = 0;
         },
         true, ""},
        {"brain motivation kind 9",
         [](Fields& f) { f.brain.motivations = {{9, {}}}; }, false, "brain: a motivation of kind 9"},
        {"brain motivation count beyond the bytes", [](Fields& f) { f.brain.motivationCount = 0x10000000; }, false,
         "brain: a motivation count of 268435456 that the bytes cannot back"},
        {"brain current motivation past the list",
         [](Fields& f) {
             // With one motivation in the list the only valid index is 0, so 1 is the first that
             // is too high, hence \"1 of 1\" in the reason.
             f.brain.motivations = {{5, {}}};
             f.brain.currentIndex = 1;
         },
         false, "brain: a current motivation 1 of 1"},
        {"brain record count beyond the bytes", [](Fields& f) { f.brain.recordCount = 100000; }, false,
         "brain: a behaviour record count of 100000 that the bytes cannot back"},
        {"brain record with a patrol count beyond the bytes",
         [](Fields& f) {
             // The count sits inside a record that is itself well formed, so the refusal has to
             // come up from the nested reader, and the reason names both levels.
             f.brain.records.resize(1);
             f.brain.records[0].patrolCount = 1000000;
         },
         false, "brain: behaviour record: a patrol point count of 1000000 that the bytes cannot back"},
        {"brain order kind 3 of a player motivation",
         [](Fields& f) { f.brain.motivations = {{6, brainwriter::PlayerFields(-1, -1, brainwriter::Point{}, 3, 113)}}; },
         false, "brain: the fields of a motivation of kind 6"},
        // The default block's locations have no base maximum.
        {"present location with base maximum 0",
         [](Fields& f) {
             for (auto& loc : f.stats.locations)
                 loc.baseMaximum = 0.0f;
         },
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields fields;
        c.damage(fields);
        // The half is wrapped in a whole unit's save, because the rule under test is that a bad
        // half also keeps the unit's own part, such as name and side, from being taken.
        const Bytes image = UnitImage(unitserverwriter::WriteServerHalf(fields, kServerHalfSaveVersion),
                                      kServerHalfSaveVersion);
        OpenHalf& half = Spawn();
        CUnit* target = Spawn().GetUnit();
        // One unit serves as both target and blocker; the items and the effect are empty. The half
        // must hold values unlike a reset one, or a refused load that reset it would look like one
        // that left it alone.
        half.Fill(target, target, nullptr, nullptr, nullptr);
        half.GetUnit()->SetName("kept");
        // Taken after the name is set, so the snapshot covers the unit's own fields as well as the
        // half's.
        const Bytes before = SaveUnit(*half.GetUnit());
        const bool ok = LoadUnit(*half.GetUnit(), image, kServerHalfSaveVersion);
        EXPECT_EQ(ok, c.accepted);
        // For accepted images it is enough that the new name has arrived; what a good load brings
        // back is checked in the round trip tests.
        if (c.accepted) {
            EXPECT_STREQ(half.GetUnit()->GetName(), "Hald");
            continue;
        }
        EXPECT_EQ(half.GetLoadError(), c.reason);
        // Saving again and comparing all bytes shows that neither the half nor the unit was partly
        // overwritten before the refusal.
        EXPECT_EQ(SaveUnit(*half.GetUnit()), before);
        EXPECT_STREQ(half.GetUnit()->GetName(), "kept");
    }
}

TEST_F(ServerHalfSaveTest, TheBrainTravelsInTheHalfsSaveAtEveryVersion) {
    // Both units stay alive for the whole test, so their keys in the brain must lead back to them
    // at each version.
    CUnit* enemy = Spawn().GetUnit();
    CUnit* leader = Spawn().GetUnit();
    const std::int32_t enemyKey = enemy->GetKey();
    // Chosen on both sides of the layout changes: 69 and 70 around the start of the obsolete
    // object set, 93 and 94 around its end, then the two latest.
    for (std::int32_t v : {66, 69, 70, 93, 94, 112, 113}) {
        SCOPED_TRACE(v);
        unitserverwriter::HalfFields fields;
        fields.brain = brainwriter::FightingBrain(enemyKey, v);
        // Streams of 70 .. 93 carry an obsolete object set after the owner's order.
        fields.brain.motivations.push_back(
            {6, brainwriter::PlayerFields(enemyKey, leader->GetKey(), brainwriter::Point{3.0f, 4.0f, 1.0f}, 2, v,
                                          {enemyKey, leader->GetKey()})});
        OpenHalf& half = Spawn();
        bool consumed = false;
        ASSERT_TRUE(LoadHalf(half, unitserverwriter::WriteServerHalf(fields, v), v, &consumed))
            << half.GetLoadError();
        // The brain stands in the middle of the half's image. If the obsolete set were not passed
        // over exactly, all that follows would be read from the wrong place and the end would be
        // missed.
        EXPECT_TRUE(consumed);
        const CUnitLogic& brain = half.GetLogic();
        EXPECT_EQ(brain.GetCurrentKind(), kMotivationAggression);
        EXPECT_EQ(brain.GetTarget(), enemy);
        EXPECT_EQ(brain.GetBehaviourRecords().size(), 2u);
        EXPECT_EQ(brain.alarmCountdown, 31);
        // The cast rests on the kind asked for, since only that tells the type of the motivation.
        // A null result stays null through it, so the check on the next line still holds.
        auto* player = static_cast<CPlayerMotivation*>(brain.FindMotivation(kMotivationPlayer));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->orderTarget.Get(), enemy);
        EXPECT_EQ(player->followed.Get(), leader);
        // The 2 given to PlayerFields above is the saved form of this order kind.
        EXPECT_EQ(player->orderKind, kOwnerOrderMoveAndFight);
        EXPECT_EQ(player->orderPoint.z, 1.0f);
        // The alarm state after the brain is read where it stands.
        EXPECT_EQ(half.GetAlarmState().request, 0);
    }
}

TEST_F(ServerHalfSaveTest, AFightingBrainSavesLoadsAndSavesAgainToTheSameBytes) {
    OpenHalf& source = Spawn();
    CUnit* enemy = Spawn().GetUnit();
    unitserverwriter::HalfFields fields;
    fields.brain = brainwriter::FightingBrain(enemy->GetKey(), kServerHalfSaveVersion);
    // Fill does not touch the brain, so the source gets its fighting brain by loading a written
    // image first.
    ASSERT_TRUE(LoadHalf(source, unitserverwriter::WriteServerHalf(fields, kServerHalfSaveVersion),
                         kServerHalfSaveVersion))
        << source.GetLoadError();
    // The bytes now come from the half's own Save and not from the writer, so this checks that
    // what the program writes it can also read.
    const Bytes saved = SaveUnit(*source.GetUnit());
    OpenHalf& loaded = Spawn();
    ASSERT_TRUE(LoadUnit(*loaded.GetUnit(), saved, kServerHalfSaveVersion)) << loaded.GetLoadError();
    EXPECT_EQ(loaded.GetLogic().GetCurrentKind(), kMotivationAggression);
    EXPECT_EQ(SaveUnit(*loaded.GetUnit()), saved);
}

TEST_F(ServerHalfSaveTest, AnImageCutAnywhereRefusesTheUnitAndChangesNothing) {
    unitserverwriter::HalfFields fields;
    // Two spell items and a sequence with a step put entries into the lists, so some cuts fall in
    // the middle of an entry and not only between plain fields.
    fields.spellItems = {{-1, 3}, {-1, 4}};
    fields.currentSequence.steps = {{1, 2, 0, 0, 5, 0}};
    const Bytes half = unitserverwriter::WriteServerHalf(fields, kServerHalfSaveVersion);
    const Bytes full = UnitImage(half, kServerHalfSaveVersion);
    // One unit is used for all the cuts. That works because a refused load must change nothing, so
    // each pass starts from the same state and can be held against the same snapshot.
    OpenHalf& unitHalf = Spawn();
    CUnit* target = Spawn().GetUnit();
    unitHalf.Fill(target, nullptr, nullptr, nullptr, nullptr);
    unitHalf.GetUnit()->SetName("kept");
    const Bytes before = SaveUnit(*unitHalf.GetUnit());
    // Every cut that ends inside the half's image or the unit's own part.
    const std::size_t halfEnd = full.size() - 1;
    // Starts 64 bytes before the length of the half counted from the end, so the unit's part in
    // front is cut too. With 1000 bytes in all and 600 for the half it runs from 336 to 998. The
    // sizes are unsigned, so the whole image must be at least 64 bytes longer than the half.
    for (std::size_t cut = full.size() - half.size() - 64; cut < halfEnd; ++cut) {
        const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        // Fatal, so one broken cut stops the loop instead of repeating the failure for the rest;
        // the message gives its position.
        ASSERT_FALSE(LoadUnit(*unitHalf.GetUnit(), part, kServerHalfSaveVersion)) << cut;
        ASSERT_EQ(SaveUnit(*unitHalf.GetUnit()), before) << cut;
    }
    // After all the refusals the same unit still takes the uncut image, so the cuts failed for
    // their missing bytes and not because the image or the unit was bad.
    EXPECT_TRUE(LoadUnit(*unitHalf.GetUnit(), full, kServerHalfSaveVersion));
}

TEST_F(ServerHalfSaveTest, TheConsiderLevelComesFromTheExperienceOfTheParameterBlock) {
    // Experience 200 is level 0, and less can give a negative level, as 100 gives -1. A level
    // below zero is thus an ordinary answer, and having none is told by kNoConsiderLevel, which
    // zero and negative experience return.
    struct Case {
        float experience;
        int level;
    } cases[] = {{200.0f, 0}, {322.0f, 1}, {1000.0f, 3}, {100.0f, -1}, {0.0f, kNoConsiderLevel},
                 {-20.0f, kNoConsiderLevel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experience);
        OpenHalf& half = Spawn();
        CUnitStats stats = half.GetUnit()->GetUnitStats();
        stats.experience = c.experience;
        half.GetUnit()->SetUnitStats(stats);
        // The experience is set on the unit but the level is asked of the half, so this also shows
        // that the half reads the unit's current parameter block.
        EXPECT_EQ(half.GetConsiderLevel(), c.level);
    }
}

} // namespace
