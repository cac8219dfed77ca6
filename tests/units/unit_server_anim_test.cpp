// How the server half chooses what a unit's body shows: record ticks, the
// animation clock, stand, walk, transition, reaction, action and cast
// sequences looked up in the sample models' animation databases, and the
// interruptions by hit reactions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/rules_config.h"
#include "foundation/random.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_object_services.h"
#include "models/animation_database.h"
#include "platform/runtime_rand.h"
#include "units/anim_sequence.h"
#include "units/unit.h"
#include "units/unit_fixtures.h"
#include "units/unit_server.h"
#include "writers/figure_writer.h"
#include "writers/sample_unit_animations.h"

namespace {

using namespace unittest;
using figurewriter::AnimationEntry;

// Gives the server half a clock and nothing else: no map, no route objects, never paused. The
// tests move tick by hand, so time passes only where a test says so.
class FakeServerWorld : public IUnitServerWorld {
public:
    std::int32_t GetTick() const override { return tick; }
    bool IsPaused() const override { return false; }
    CAIMap* GetAIMap() override { return nullptr; }
    IRouteObjects* GetRouteObjects() override { return nullptr; }
    int CountUnits() override { return 1; }
    std::int32_t tick = 1000;
};

// The locator set in SetUp is a lambda without captures and reaches the fixture's world through
// this pointer. It is null outside a running test.
FakeServerWorld* g_world = nullptr;

// The models' databases, by file name.
class AnimatedUnits : public UnitManager, public IMapObjectOwner {
public:
    // Answers with the address of a map entry. Entries of a std::map do not move, so the pointer
    // stays good when a test adds further models. An unknown file name gives null.
    const CAnimationDatabase* FindAnimationDatabase(const std::string& name) override {
        auto it = databases.find(name);
        return it == databases.end() ? nullptr : &it->second.database;
    }
    bool IsUnitPrototype(const char*) override { return false; }
    void BuildPrototypeParameters(const char*, CMapObjectParameters&) override {}
    void BuildDefaultParameters(CMapObjectParameters&) override {}

    // Writes the records into an image and parses it under the name the unit will ask for, so
    // model unhuma is stored as unhuma.adb. An ASSERT here ends this helper and not the test that
    // called it.
    void Add(const std::string& model, const std::vector<AnimationEntry>& records) {
        Model& m = databases[model + ".adb"];
        m.bytes = figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f, records);
        std::string reason;
        ASSERT_TRUE(m.database.Parse(m.bytes.data(), m.bytes.size(), reason)) << reason;
    }

    // Keeps the bytes beside the database parsed from them, so the buffer handed to Parse lives as
    // long as the database does.
    struct Model {
        std::vector<std::uint8_t> bytes;
        CAnimationDatabase database;
    };
    std::map<std::string, Model> databases;
};

// The half with the state the tests set up in the open.
class Half : public CUnitServer {
public:
    using CUnitServer::actionState_;
    using CUnitServer::current_;
    using CUnitServer::currentPosture_;
    using CUnitServer::currentSequence_;
    using CUnitServer::delayed_;
    using CUnitServer::held_;
    using CUnitServer::interrupted_;
    using CUnitServer::PlayOrderAnimation;
    using CUnitServer::route_;
    using CUnitServer::savedSequence_;
    using CUnitServer::ShowTransition;
    using CUnitServer::ShowWalk;
};

// Builds a posture from plain values so the case tables stay short. The combat stance is stored as
// 1 or 0, and a runBits value of 1 is what the running cases use.
PostureState Posture(int posture, bool stance = false, int runBits = 0) {
    PostureState p;
    p.posture = posture;
    p.combatStance = stance ? 1 : 0;
    p.runBits = std::uint8_t(runBits);
    return p;
}

// Builds an expected step. Both record indices are narrowed to a byte, and 255 in either place
// stands for no record. Ticks of -1 make the step endless.
AnimStep Step(int first, int second, std::int32_t ticks, std::int32_t mode = 0) {
    AnimStep s;
    s.first = std::uint8_t(first);
    s.second = std::uint8_t(second);
    s.ticks = ticks;
    s.mode = mode;
    return s;
}

// Filled by the log sink, a lambda without captures, which is why it lives outside the fixture.
// SetUp empties it, and a test that counts lines per case empties it again.
std::vector<std::string> g_log;

// Holds a fake world, the two sample models and the units a test makes. Tests obtain a unit
// through Make, may arm it with Wield, set the half's state directly and then move world_.tick.
class UnitServerAnim : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = &world_;
        // The locator and the sink are process-wide, so the earlier ones are kept and put back in
        // TearDown.
        previous_ = SetUnitServerWorldLocator([](CBaseManager*) -> IUnitServerWorld* { return g_world; });
        previousSink_ = SetMapObjectLogSink([](const std::string& line) { g_log.push_back(line); });
        g_log.clear();
        units_.Add("unhuma", sampleanim::SampleHumanAnimations());
        units_.Add("unwolf", sampleanim::SampleWolfAnimations());
        // A fixed seed makes the draws from the shared generator the same on each run, so tests
        // that count random variants do not change their result.
        std::uint32_t seed[CRandom::kSize] = {};
        for (int i = 0; i < CRandom::kSize; ++i)
            seed[i] = std::uint32_t(i * 2654435761u + 17u);
        SharedRandom().SeedWith(seed);
    }
    void TearDown() override {
        // Detaches the half before the unit is released and ended. The half itself is owned by
        // halves_ and goes later, with the fixture's members.
        for (auto& made : made_) {
            made.first->SetUnitHalf(nullptr);
            made.first->Release();
            made.first->Done();
        }
        // Put back after the units have ended, so anything they ask for on the way out still meets
        // the fake world.
        SetUnitServerWorldLocator(previous_);
        SetMapObjectLogSink(previousSink_);
        g_world = nullptr;
    }

    // A unit of `kind` showing `model`, with its server half.
    Half& Make(int kind, const std::string& model = "unhuma") {
        CUnit* unit = MakeUnit(units_, kind);
        unit->SetModelName(model);
        // Held by pointer, so a growing vector does not move the object. Tests keep the returned
        // reference while they make further units.
        halves_.push_back(std::make_unique<Half>());
        Half& half = *halves_.back();
        // The fixture's own reference, since the unique_ptr in halves_ is what owns the object.
        half.AddRef();
        unit->SetUnitHalf(&half);
        made_.emplace_back(unit, &half);
        return half;
    }
    void Wield(Half& half, int weaponClass) {
        // The number of items so far gives each one its own id: 300 for the first, 301 for the
        // second.
        items_.push_back(std::make_unique<FakeItem>(300 + int(items_.size()), 0x10000u));
        items_.back()->weaponClass = weaponClass;
        CUnit& unit = *half.GetUnit();
        // The weapon lands in whichever slot AddWeapon reports, and that slot must be made current
        // for its class to count.
        const int slot = unit.AddWeapon(items_.back().get());
        unit.SetCurrentWeapon(slot);
    }
    // The index of a named record of a model.
    int Index(const std::string& model, const std::string& name) {
        // The map's index operator would add an empty entry for an unknown name, so the model has
        // to be one that was given to Add.
        const AnimationRecord* r = units_.databases[model + ".adb"].database.FindByName(name);
        EXPECT_NE(r, nullptr) << name;
        // A name that is not found has already failed the test. Returning -1 lets it go on without
        // reading through null.
        return r ? r->GetIndex() : -1;
    }
    std::string Name(Half& half, int index) {
        // An index without a record, such as a marker, becomes the text none, so a comparison of
        // names fails readably.
        const AnimationRecord* r = half.GetUnit()->FindAnimationRecord(index);
        return r ? r->GetName() : "none";
    }

    FakeServerWorld world_;
    AnimatedUnits units_;
    UnitServerWorldLocator previous_ = nullptr;
    MapObjectLogSink previousSink_ = nullptr;
    std::vector<std::unique_ptr<Half>> halves_;
    std::vector<std::unique_ptr<FakeItem>> items_;
    std::vector<std::pair<CUnit*, Half*>> made_;
};

// Ticks are the record's frames divided by the speed factor, with fractions dropped: the attack
// has 20 frames and strikes at 11, so a factor of 2 gives 10 and 5, and 0.5 gives 40 and 22. Zero,
// negative, infinite and NaN factors count as 1. A factor of 1e-30 would pass the range of a
// 32-bit tick count and stops at its maximum.
TEST_F(UnitServerAnim, RecordTicksAreFramesOverTheClassSpeedWithBadFactorsCountingAsOne) {
    Half& half = Make(51);
    // The lookup is asserted because the loop below would otherwise compare the zeros that a null
    // record gives.
    const AnimationRecord* attack = half.GetUnit()->FindAnimation(0x2890000, false);
    ASSERT_NE(attack, nullptr);
    struct Case {
        float factor;
        std::int32_t ticks, strike;
    } cases[] = {
        {1.0f, 20, 11},
        {2.0f, 10, 5},
        {0.5f, 40, 22},
        {0.0f, 20, 11},
        {-3.0f, 20, 11},
        {std::numeric_limits<float>::infinity(), 20, 11},
        {std::nanf(""), 20, 11},
        {1e-30f, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        // Attacks play at the first factor.
        const float factors[6] = {c.factor, 1, 1, 1, 1, 1};
        half.GetUnit()->SetAnimationSpeedFactors(factors);
        EXPECT_EQ(half.GetRecordTicks(attack), c.ticks) << c.factor;
        EXPECT_EQ(half.GetStrikeTicks(attack), c.strike) << c.factor;
    }
    // No record means no time, both for the length and for the strike.
    EXPECT_EQ(half.GetRecordTicks(nullptr), 0);
    EXPECT_EQ(half.GetStrikeTicks(nullptr), 0);
}

// A step stores a record index in one byte, and the values 254 and 255 are taken as markers there.
// A record that really sits at such an index cannot be played, so the half treats it as absent.
TEST_F(UnitServerAnim, RecordsAtTheMarkerIndicesCountAsMissingWithOneTracePerModel) {
    // 256 records: only those at 254 and 255 carry the wanted keys.
    std::vector<AnimationEntry> records;
    // The filler records cannot match by accident: their largest flags are 99 shifted by 22 joined
    // with 0x40000, or 0x18C40000, while both wanted keys have the top bit set.
    for (int i = 0; i < 256; ++i) {
        AnimationEntry e;
        e.name = "r" + std::to_string(i);
        e.flags = i == 254 ? 0x80590000u : i == 255 ? 0x80150000u : 0x40000u | std::uint32_t(i % 100) << 22;
        e.length = 10;
        records.push_back(e);
    }
    units_.Add("marked", records);
    Half& half = Make(51, "marked");
    half.currentPosture_ = Posture(kPostureStanding, true);
    // The unit's own search still finds the record at 254. It is FindKeyedRecord on the half that
    // turns it down.
    EXPECT_EQ(half.GetUnit()->FindAnimation(0x80590000u, true)->GetIndex(), 254);
    EXPECT_EQ(half.FindKeyedRecord(0x80590000u, true), nullptr);
    EXPECT_EQ(half.GetUnit()->FindAnimation(0x80150000u, false)->GetIndex(), 255);
    EXPECT_EQ(half.FindKeyedRecord(0x80150000u, false), nullptr);
    AnimSequence stand;
    half.BuildStandSequence(stand);
    EXPECT_TRUE(stand.Empty());
    AnimSequence walk;
    // With no usable walk record the build reports failure and leaves the sequence empty, not half
    // filled.
    EXPECT_FALSE(half.BuildWalkCycle(walk, true));
    EXPECT_TRUE(walk.Empty());
    // A second unit of the model adds no line.
    Half& other = Make(51, "marked");
    EXPECT_EQ(other.FindKeyedRecord(0x80590000u, true), nullptr);
    // Five kinds of request ran into the two records, from two units, and still one line is
    // expected for the model.
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("marked"), std::string::npos);
}

// The head step ends once its ticks have passed since start, and one call may end several. With
// steps of 10, 5 and endless from 100, a call at 117 ends the first two, and the third starts at
// 115, the tick it was due, not at 117. Time lost between calls therefore does not add up.
TEST_F(UnitServerAnim, TheClockEndsStepsAndCarriesContinuations) {
    // A step of 255 and 255 has no records of its own and continues the head. Steps of 10 and 6
    // from 100 merge into one of 16 that keeps its start. If the continuation is held, the start
    // also moves by the ticks missed: at 113, three late, it becomes 103, so six ticks still
    // remain. An endless continuation makes the merged step endless.
    struct Case {
        const char* what;
        std::vector<AnimStep> steps;
        std::int32_t start, now;
        bool ended;
        std::vector<AnimStep> left;
        std::int32_t leftStart;
    } cases[] = {
        {"nothing ended", {Step(1, 255, 10)}, 100, 109, false, {Step(1, 255, 10)}, 100},
        {"one step ended", {Step(1, 255, 10), Step(2, 255, 5)}, 100, 110, true, {Step(2, 255, 5)}, 110},
        {"two steps ended",
         {Step(1, 255, 10), Step(2, 255, 5), Step(3, 255, -1)},
         100,
         117,
         true,
         {Step(3, 255, -1)},
         115},
        {"endless never ends", {Step(1, 255, -1)}, 100, 100000, false, {Step(1, 255, -1)}, 100},
        {"a continuation takes the head's animations",
         {Step(1, 2, 10), Step(255, 255, 6)},
         100,
         111,
         true,
         {Step(1, 2, 16)},
         100},
        {"a held continuation on time keeps the start",
         {Step(1, 255, 10), Step(255, 255, 6, 1)},
         100,
         110,
         true,
         {Step(1, 255, 16, 1)},
         100},
        {"a held continuation after missed ticks moves the start by them",
         {Step(1, 255, 10), Step(255, 255, 6, 1)},
         100,
         113,
         true,
         {Step(1, 255, 16, 1)},
         103},
        {"missed ticks beyond the hold end it too",
         {Step(1, 255, 10), Step(255, 255, 6, 1)},
         100,
         140,
         true,
         {},
         126},
        {"an endless continuation stays endless",
         {Step(1, 255, 10), Step(255, 255, -1)},
         100,
         150,
         true,
         {Step(1, 255, -1)},
         100},
        {"empty", {}, 100, 200, false, {}, 100},
    };
    for (const Case& c : cases) {
        // A new unit per case, so no sequence is carried over from the row before.
        Half& half = Make(51);
        world_.tick = c.now;
        half.currentSequence_.steps = c.steps;
        half.currentSequence_.start = c.start;
        // The result says whether a step ended in this call. An empty or an endless sequence
        // answers false however late it is.
        EXPECT_EQ(half.AdvanceAnimation(), c.ended) << c.what;
        EXPECT_EQ(half.currentSequence_.steps, c.left) << c.what;
        EXPECT_EQ(half.currentSequence_.start, c.leftStart) << c.what;
    }
}

// A hold must last its full ticks even when the clock comes late. With three ticks missed the step
// due at 110 is ended at 113, the start moves from 100 to 103 and the merged step lasts 15, so it
// ends at 118, five ticks after 113.
TEST_F(UnitServerAnim, AHeldPictureStandsStillForExactlyItsTicks) {
    for (int missed : {0, 3}) {
        Half& half = Make(51);
        CUnit& unit = *half.GetUnit();
        world_.tick = 100;
        AnimSequence cast;
        cast.AppendFirst(7, 10);
        // This step names no records, so it extends the one before it and record 7 stays on show.
        AnimStep hold;
        hold.ticks = 5;
        hold.mode = kAnimModeHold;
        cast.Append(hold);
        half.StartSequence(cast);
        EXPECT_EQ(unit.GetAnimationA(), 7);
        EXPECT_EQ(unit.GetAnimationStart(), 100);
        // The clock runs late by `missed` ticks at the step's end.
        world_.tick = 110 + missed;
        // Ends the played part and merges the hold into it. The record index must not change at
        // this point.
        half.TickAnimation();
        EXPECT_EQ(unit.GetAnimationA(), 7);
        int ticksHeld = 0;
        while (!half.currentSequence_.Empty()) {
            EXPECT_EQ(unit.GetAnimationMode(), kAnimModeHold) << missed;
            // The client holds the picture the step reached.
            EXPECT_EQ(unit.GetAnimationStart(), 100 + missed) << missed;
            ++ticksHeld;
            ++world_.tick;
            half.TickAnimation();
            // Bounds the loop, which would otherwise run on if the hold did not end.
            ASSERT_LT(ticksHeld, 50);
        }
        EXPECT_EQ(ticksHeld, 5) << missed;
        // Once the sequence is empty the unit must not be left in hold mode.
        EXPECT_EQ(unit.GetAnimationMode(), 0);
    }
}

// The sequence plays record 4 for two ticks and record 5 for five, from tick 500. Held for ten
// ticks, its start moves to 510 and it still shows 4. Delayed for three ticks, record 4 ends at
// 502 and record 5 shows, while the route, the saved sequence and the plan move by three.
TEST_F(UnitServerAnim, HeldAndDelayedUnitsShiftWhatWaitsWithThem) {
    // A held unit's sequence stands still with everything that waits on it;
    // a delayed one plays on while its route, saved sequence and plan wait.
    struct Case {
        const char* what;
        bool held;
        int ticks;
        int shownA; // the record shown at the end of the wait
    } cases[] = {
        {"held for ten ticks", true, 10, 4},
        {"held for one tick", true, 1, 4},
        {"delayed for three ticks", false, 3, 5},
        {"delayed for one tick", false, 1, 4},
    };
    for (const Case& c : cases) {
        Half& half = Make(51);
        CUnit& unit = *half.GetUnit();
        world_.tick = 500;
        AnimSequence play;
        play.AppendFirst(4, 2);
        play.AppendFirst(5, 5);
        half.StartSequence(play);
        // The waiting starts are given different values, so a shift applied to the wrong one, or
        // applied twice, shows up in the checks.
        half.savedSequence_.steps = {Step(9, 255, 4)};
        half.savedSequence_.start = 480;
        half.route_.GetHeader().startTick = 490;
        half.GetActionPlan().startTick = 495;
        half.GetActionPlan().strikeTick = 502;
        (c.held ? half.held_ : half.delayed_) = 1;
        // The flag stays set through the loop, and each call shifts by a single tick. The total
        // shift therefore equals the number of ticks waited.
        for (int i = 0; i < c.ticks; ++i) {
            ++world_.tick;
            half.TickAnimation();
        }
        EXPECT_EQ(half.savedSequence_.start, 480 + c.ticks) << c.what;
        EXPECT_EQ(half.route_.GetHeader().startTick, 490 + c.ticks) << c.what;
        EXPECT_EQ(half.GetActionPlan().startTick, 495 + c.ticks) << c.what;
        EXPECT_EQ(half.GetActionPlan().strikeTick, 502 + c.ticks) << c.what;
        // The hold flag is shown for both kinds of waiting. What differs is the mode and the start
        // checked below for held units.
        EXPECT_EQ(unit.GetAnimationHold(), 1) << c.what;
        EXPECT_EQ(unit.GetAnimationA(), c.shownA) << c.what;
        // Held: the sequence's start moves with the clock and nothing ends;
        // delayed: it keeps its start and plays on.
        EXPECT_EQ(half.currentSequence_.start, c.held ? 500 + c.ticks : (c.shownA == 4 ? 500 : 502))
            << c.what;
        // Two steps are left while record 4 is on show, and one after it has ended.
        EXPECT_EQ(half.currentSequence_.Count(), c.shownA == 4 ? 2 : 1) << c.what;
        if (c.held) {
            EXPECT_EQ(unit.GetAnimationStart(), 500 + c.ticks) << c.what;
            EXPECT_EQ(unit.GetAnimationMode(), 1) << c.what;
        }
        // Let go, it plays on from where it stood: the first record's two
        // ticks end two ticks after its (shifted) start.
        half.held_ = 0;
        half.delayed_ = 0;
        // After ten held ticks the start is 510, so record 4 ends at 512. A delayed sequence kept
        // its start and ends record 4 at 502.
        const std::int32_t firstEnds = (c.held ? 500 + c.ticks : 500) + 2;
        // Moves the clock by at least one tick, and as far as the end of record 4 where that is
        // later. After three delayed ticks the clock goes to 504, past the 502 at which the record
        // ended.
        world_.tick = std::max(world_.tick + 1, firstEnds);
        half.TickAnimation();
        EXPECT_EQ(unit.GetAnimationHold(), 0) << c.what;
        EXPECT_EQ(unit.GetAnimationA(), 5) << c.what;
        // The second record starts when the first was due to end, even where the clock is already
        // beyond it.
        EXPECT_EQ(unit.GetAnimationStart(), firstEnds) << c.what;
    }
    // An unset start stays unset while held.
    Half& idle = Make(51);
    idle.held_ = 1;
    idle.TickAnimation();
    // A start of -1 means not started. Shifting it like a real tick would turn it into 0 and make
    // the sequence look started.
    EXPECT_EQ(idle.currentSequence_.start, -1);
    EXPECT_EQ(idle.savedSequence_.start, -1);
}

// A stand is one endless step with its record in the second place and nothing in the first. A
// relaxed hero gets the client's idle marker, while villagers and wolves show the ready stand
// without a combat stance. Weapon class 0 selects the records ending in _s and class 5 those
// ending in _b.
TEST_F(UnitServerAnim, StandSequencesByPostureAndKind) {
    struct Case {
        const char* what;
        int kind;
        const char* model;
        PostureState posture;
        // Weapon class to wield, or -1 for bare hands.
        int weapon;
        int second; // -1: the record named below
        const char* record;
    } cases[] = {
        {"hero relaxed: the client's idle", 50, "unhuma", Posture(kPostureStanding), -1, kAnimClientIdle, ""},
        {"hero ready with a sword", 50, "unhuma", Posture(kPostureStanding, true), 0, -1, "st_rdy_s"},
        {"hero ready with a bow", 50, "unhuma", Posture(kPostureStanding, true), 5, -1, "st_rdy_b"},
        {"hero ready bare-handed", 50, "unhuma", Posture(kPostureStanding, true), -1, -1, "st_rdy"},
        {"hero lying", 50, "unhuma", Posture(kPostureLying), 0, -1, "st_lie_s"},
        {"hero crawling", 50, "unhuma", Posture(kPostureCrawling), -1, -1, "st_crawl"},
        {"hero resting", 50, "unhuma", Posture(kPostureResting), 5, -1, "st_rest_b"},
        {"villager standing", 51, "unhuma", Posture(kPostureStanding), -1, -1, "st_rdy"},
        {"wolf standing", 52, "unwolf", Posture(kPostureStanding), -1, -1, "st_rdy"},
        // The wolf has no crawling stand; the group has none either.
        {"wolf crawling: none", 52, "unwolf", Posture(kPostureCrawling), -1, kAnimNone, ""},
    };
    for (const Case& c : cases) {
        Half& half = Make(c.kind, c.model);
        if (c.weapon >= 0)
            Wield(half, c.weapon);
        half.currentPosture_ = c.posture;
        const AnimSequence& s = half.GetStandSequence();
        // A posture for which the model has no stand record must give an empty sequence and not
        // the stand of another posture.
        if (c.second == kAnimNone) {
            EXPECT_TRUE(s.Empty()) << c.what;
            continue;
        }
        ASSERT_EQ(s.Count(), 1) << c.what;
        // Rows that expect a marker carry it directly, and the others look up the index of the
        // record they name.
        const int second = c.second >= 0 ? c.second : Index(c.model, c.record);
        EXPECT_EQ(s.steps[0], Step(255, second, -1)) << c.what;
        // Building a stand does not start it, so the start is still unset.
        EXPECT_EQ(s.start, -1) << c.what;
    }
}

TEST_F(UnitServerAnim, TheStandSequenceIsCachedByKey) {
    // Two equal stand records: a rebuilt sequence picks either, a cached one
    // keeps its pick.
    units_.Add("twostands", {{"a", 0, 0x80590000u, 0, 100, 30}, {"b", 0, 0x80590000u, 0, 100, 30}});
    Half& half = Make(51, "twostands");
    half.currentPosture_ = Posture(kPostureStanding);
    // The pick between the equal records comes from the runtime generator, so it is seeded to make
    // the twenty draws below repeatable.
    RuntimeSeedRand(11);
    const int first = half.GetStandSequence().steps.at(0).second;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(half.GetStandSequence().steps.at(0).second, first);
    std::set<int> picks;
    for (int i = 0; i < 20; ++i) {
        // A posture without a stand record in this model. Its empty result replaces the cached
        // stand, so going back to standing has to draw again.
        half.currentPosture_ = Posture(kPostureLying);
        EXPECT_TRUE(half.GetStandSequence().Empty());
        half.currentPosture_ = Posture(kPostureStanding);
        const AnimSequence& s = half.GetStandSequence();
        EXPECT_EQ(s.start, -1);
        picks.insert(s.steps.at(0).second);
    }
    // Both records must turn up among the rebuilt sequences, which shows that the pick is drawn
    // anew and not fixed to the first match.
    EXPECT_EQ(picks.size(), 2u);
    // Reseeds the runtime generator, so later tests do not continue from the draws made here.
    RuntimeSeedRand(1);
}

// A unit that shows nothing yet has its idle start set back by a random amount, so neighbours do
// not move in step. The amount lies between 0 and 50 ticks, which puts the starts between 4950 and
// 5000.
TEST_F(UnitServerAnim, UnitsIdlingSideBySideStartAtDifferentPhases) {
    world_.tick = 5000;
    std::set<std::int32_t> starts;
    for (int i = 0; i < 6; ++i) {
        Half& half = Make(51);
        half.currentPosture_ = Posture(kPostureStanding);
        half.StartIdleStand();
        const std::int32_t start = half.GetUnit()->GetAnimationStart();
        EXPECT_GE(start, 4950);
        EXPECT_LE(start, 5000);
        // Stands are shown through the second animation, so the B index is the one to check.
        EXPECT_EQ(half.GetUnit()->GetAnimationB(), Index("unhuma", "st_rdy"));
        starts.insert(start);
    }
    // Two of the six draws may fall on the same tick, so four different starts are enough.
    EXPECT_GE(starts.size(), 4u);
    // A unit that already shows something starts now; one that shows the
    // stand sequence already keeps it.
    Half& busy = Make(51);
    busy.currentPosture_ = Posture(kPostureStanding);
    // A start that is set marks the unit as already showing something, and that alone turns the
    // random setback off.
    busy.currentSequence_.start = 4990;
    busy.StartIdleStand();
    EXPECT_EQ(busy.GetUnit()->GetAnimationStart(), 5000);
    // The clock moves on by 100, but the same stand is already playing, so its start has to stay
    // at 5000.
    world_.tick = 5100;
    busy.StartIdleStand();
    EXPECT_EQ(busy.GetUnit()->GetAnimationStart(), 5000);
}

// Heroes open a walk with a single cycle and join it to an endless one, except when crawling.
// Villagers and wolves get the endless cycle alone. Limping is a matter for heroes: the villager
// row has a leg at 0 and still walks with walk_rdy.
TEST_F(UnitServerAnim, WalkCyclesByGaitKindAndLegs) {
    struct Case {
        const char* what;
        int kind;
        const char* model;
        PostureState posture;
        float leg;                                                // hit-point share of a leg
        std::vector<std::pair<const char*, std::int32_t>> firsts; // one-cycle steps
        const char* second;                                       // the endless cycle
    } cases[] = {
        {"hero relaxed: one free cycle, then the ready endless cycle",
         50,
         "unhuma",
         Posture(kPostureStanding),
         1.0f,
         {{"walk1_free", 24}},
         "walk_rdy"},
        {"hero running",
         50,
         "unhuma",
         Posture(kPostureStanding, true, 1),
         1.0f,
         {{"run1_rdy", 16}},
         "run_rdy"},
        {"hero limping",
         50,
         "unhuma",
         Posture(kPostureStanding, true),
         0.4f,
         {{"walk1_rdy", 24}},
         "walk_limp1"},
        {"hero badly limping",
         50,
         "unhuma",
         Posture(kPostureStanding, true),
         0.0f,
         {{"walk1_rdy", 24}},
         "walk_limp2"},
        {"hero crawling", 50, "unhuma", Posture(kPostureCrawling), 1.0f, {}, "walk_crawl"},
        {"villager: the endless cycle alone", 51, "unhuma", Posture(kPostureStanding), 0.0f, {}, "walk_rdy"},
        {"wolf running", 52, "unwolf", Posture(kPostureStanding, false, 1), 1.0f, {}, "run_rdy"},
    };
    // Leg shares at or below the rules' thresholds limp.
    const RulesConfig& rules = GetRulesConfig();
    // The rows below depend on these limits. A share of 0.4 has to fall at or under the first
    // level but above the second, 1.0 above the first, and 0 at or under the second. If the rules
    // change, these checks fail before the confusing ones do.
    ASSERT_GE(rules.damageLevel1, 0.4f);
    ASSERT_LT(rules.damageLevel1, 1.0f);
    ASSERT_GE(rules.damageLevel2, 0.0f);
    ASSERT_LT(rules.damageLevel2, 0.4f);
    for (const Case& c : cases) {
        Half& half = Make(c.kind, c.model);
        half.currentPosture_ = c.posture;
        // Works on a copy of the stats and sets it back as a whole, since the unit takes them
        // through SetUnitStats.
        CUnitStats stats = half.GetUnit()->GetUnitStats();
        // Turns location 4 into a whole leg with a maximum of 10, so a share of 0.4 becomes 4 hit
        // points.
        stats.locations[4].bodyPartClass = 3;
        stats.locations[4].state = kWhole;
        stats.locations[4].maximum = 10.0f;
        stats.locations[4].hitPoints = c.leg * 10.0f;
        half.GetUnit()->SetUnitStats(stats);
        const AnimSequence& s = half.GetWalkSequence();
        std::vector<AnimStep> wanted;
        for (const auto& f : c.firsts)
            wanted.push_back(Step(Index(c.model, f.first), 255, f.second, kAnimModeCycle));
        // Without an opening cycle the endless record stands alone in the second place, with 255
        // in the first.
        if (wanted.empty())
            wanted.push_back(Step(255, Index(c.model, c.second), -1, kAnimModeCycle));
        else {
            // The opening cycle and the endless one share a step. For the relaxed hero it holds
            // walk1_free first and walk_rdy second, and its ticks become -1 because the second
            // part does not end.
            wanted.back().second = std::uint8_t(Index(c.model, c.second));
            wanted.back().ticks = -1;
        }
        EXPECT_EQ(s.steps, wanted) << c.what;
    }
}

// A transition is looked up from the pair of postures and the combat stance. Run bits do not
// count, so two standing postures that differ in them alone need none. A pair without a record,
// such as lying to relaxed, gives false and an empty sequence, although lying to ready has one.
TEST_F(UnitServerAnim, PostureTransitions) {
    struct Case {
        const char* what;
        int kind;
        PostureState from, to;
        const char* record; // "" none
    } cases[] = {
        {"ready to lying", 50, Posture(kPostureStanding, true), Posture(kPostureLying), "tr_rdy_lie"},
        {"relaxed to crawling", 50, Posture(kPostureStanding), Posture(kPostureCrawling), "tr_free_crawl"},
        {"lying to ready", 50, Posture(kPostureLying), Posture(kPostureStanding, true), "tr_lie_std"},
        {"lying to relaxed", 50, Posture(kPostureLying), Posture(kPostureStanding), ""},
        {"ready to relaxed", 50, Posture(kPostureStanding, true), Posture(kPostureStanding), "tr_rdy_free"},
        {"relaxed to ready", 50, Posture(kPostureStanding), Posture(kPostureStanding, true), "tr_free_rdy"},
        {"equal postures", 50, Posture(kPostureCrawling), Posture(kPostureCrawling), ""},
        {"equal stance", 50, Posture(kPostureStanding, true), Posture(kPostureStanding, true, 1), ""},
        {"resting to ready", 50, Posture(kPostureResting), Posture(kPostureStanding, true), "tr_rest_std"},
        {"villager lying down: not its kind", 51, Posture(kPostureStanding), Posture(kPostureLying), ""},
        {"villager resting: any kind rests", 51, Posture(kPostureStanding), Posture(kPostureResting),
         "tr_rdy_rest"},
    };
    for (const Case& c : cases) {
        Half& half = Make(c.kind);
        AnimSequence s;
        const bool found = half.BuildTransition(s, c.from, c.to);
        const std::string wanted = c.record;
        EXPECT_EQ(found, !wanted.empty()) << c.what;
        // The second condition guards the reads below: a wrong result fails the expectation above
        // but does not stop the test, and there would be no step to look at.
        if (wanted.empty() || !found) {
            EXPECT_TRUE(s.Empty()) << c.what;
            continue;
        }
        ASSERT_EQ(s.Count(), 1) << c.what;
        EXPECT_EQ(Name(half, s.steps[0].first), wanted) << c.what;
        const AnimationRecord* r = half.GetUnit()->FindAnimationRecord(s.steps[0].first);
        // The length goes through GetRecordTicks, so a transition follows the speed factors like
        // other records.
        EXPECT_EQ(s.steps[0].ticks, half.GetRecordTicks(r)) << c.what;
        // The top byte of the record's length travels in the step's reserved field.
        EXPECT_EQ(s.steps[0].reserved, std::uint8_t(r->GetLength() >> 24)) << c.what;
    }
}

// The record depends on posture, weapon, direction, and on whether the unit falls or walks. A hero
// hit on his feet uses one record for his weapon, while his falls depend on the direction. A wolf
// has no reaction to a hit while walking but does fall while walking.
TEST_F(UnitServerAnim, ReactionsAndFalls) {
    struct Case {
        const char* what;
        int kind;
        const char* model;
        PostureState posture;
        int weapon;
        std::uint32_t direction;
        bool fall, walking;
        // More than one name means that the pick is random and that each of the names must be
        // seen.
        std::set<std::string> records; // empty: none
    } cases[] = {
        {"hero hit standing",
         50,
         "unhuma",
         Posture(kPostureStanding, true),
         0,
         animkey::kFromFront,
         false,
         false,
         {"hit_std_s"}},
        {"hero hit crawling",
         50,
         "unhuma",
         Posture(kPostureCrawling),
         -1,
         animkey::kFromLeft,
         false,
         false,
         {"hit_crawl"}},
        {"hero hit lying: none",
         50,
         "unhuma",
         Posture(kPostureLying),
         -1,
         animkey::kFromLeft,
         false,
         false,
         {}},
        {"hero hit resting",
         50,
         "unhuma",
         Posture(kPostureResting),
         5,
         animkey::kFromBehind,
         false,
         false,
         {"hit_rest_b"}},
        {"hero hit walking",
         50,
         "unhuma",
         Posture(kPostureStanding),
         5,
         animkey::kFromFront,
         false,
         true,
         {"hit_walk_b"}},
        {"hero hit running",
         50,
         "unhuma",
         Posture(kPostureStanding, false, 1),
         -1,
         animkey::kFromFront,
         false,
         true,
         {"hit_run"}},
        {"hero falls from the front",
         50,
         "unhuma",
         Posture(kPostureStanding, true),
         5,
         animkey::kFromFront,
         true,
         false,
         {"fall_fr_b"}},
        {"hero falls from behind",
         50,
         "unhuma",
         Posture(kPostureStanding),
         -1,
         animkey::kFromBehind,
         true,
         false,
         {"fall_bk"}},
        {"hero falls from the left",
         50,
         "unhuma",
         Posture(kPostureStanding),
         -1,
         animkey::kFromLeft,
         true,
         false,
         {"fall_lf"}},
        {"hero with a sword falls walking: a random variant",
         50,
         "unhuma",
         Posture(kPostureStanding),
         0,
         animkey::kFromRight,
         true,
         true,
         {"fall_walk1_s", "fall_walk2_s"}},
        {"hero with a bow falls walking: by its direction",
         50,
         "unhuma",
         Posture(kPostureStanding),
         5,
         animkey::kFromBehind,
         true,
         true,
         {"fall_walk1_b"}},
        {"hero falls lying without walking: none",
         50,
         "unhuma",
         Posture(kPostureLying),
         -1,
         0,
         true,
         false,
         {}},
        {"wolf hit from behind",
         52,
         "unwolf",
         Posture(kPostureStanding),
         -1,
         animkey::kFromBehind,
         false,
         false,
         {"hit_bk"}},
        {"wolf hit from the side: no direction",
         52,
         "unwolf",
         Posture(kPostureStanding),
         -1,
         animkey::kFromRight,
         false,
         false,
         {"hit_sd"}},
        {"wolf falls from the front",
         52,
         "unwolf",
         Posture(kPostureStanding),
         -1,
         animkey::kFromFront,
         true,
         false,
         {"fall_fr"}},
        {"wolf hit walking: none",
         52,
         "unwolf",
         Posture(kPostureStanding),
         -1,
         animkey::kFromFront,
         false,
         true,
         {}},
        {"wolf falls walking",
         52,
         "unwolf",
         Posture(kPostureStanding),
         -1,
         animkey::kFromBehind,
         true,
         true,
         {"fall_bk"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> seen;
        // Repeated with a new unit each time, so both variants of a random fall get their chance
        // to appear. Rows with a single record use the same loop to show that nothing else turns
        // up.
        for (int draw = 0; draw < 24; ++draw) {
            Half& half = Make(c.kind, c.model);
            if (c.weapon >= 0)
                Wield(half, c.weapon);
            half.currentPosture_ = c.posture;
            AnimSequence s;
            const bool found = half.BuildReactionSequence(s, c.direction, c.fall, c.walking);
            EXPECT_EQ(found, !c.records.empty()) << c.what;
            if (!found) {
                // One round is enough where no record is expected.
                EXPECT_TRUE(s.Empty()) << c.what;
                break;
            }
            ASSERT_EQ(s.Count(), 1) << c.what;
            seen.insert(Name(half, s.steps[0].first));
            // A reaction fills the first place alone. Joining it to a walk cycle happens
            // elsewhere, in InterruptWalk.
            EXPECT_EQ(s.steps[0].second, kAnimNone) << c.what;
            // Reactions while walking are counted in cycle mode, since they have to fit the walk
            // they interrupt, and the others play once in play mode.
            EXPECT_EQ(s.steps[0].mode, c.walking ? kAnimModeCycle : kAnimModePlay) << c.what;
            EXPECT_EQ(s.steps[0].ticks,
                      half.GetRecordTicks(half.GetUnit()->FindAnimationRecord(s.steps[0].first)))
                << c.what;
        }
        if (!c.records.empty()) {
            // Compares whole sets, so a variant that was not drawn fails as well as one that
            // should not appear.
            EXPECT_EQ(seen, c.records) << c.what;
        }
    }
}

// The side is judged in the unit's own frame, so the four cases are repeated for several headings.
// Each attacker stands 4 along one axis and 0.5 along the other, and the larger part decides the
// side.
TEST_F(UnitServerAnim, HitDirectionKeyOnAllFourSides) {
    Half& half = Make(50);
    CUnit& unit = *half.GetUnit();
    Half& attackerHalf = Make(50);
    CUnit& attacker = *attackerHalf.GetUnit();
    const Vector3 at{40, 30, 2};
    unit.SetLocalPosition(at);
    const Vector3 up{0, 0, 1};
    for (float heading : {0.0f, 1.0f, -2.2f}) {
        Quaternion q;
        QuaternionFromAxisAngle(q, up, heading);
        unit.SetLocalOrientation(q);
        Vector3 forward, facing, right;
        // The unit faces against the Y axis of its orientation. Leaving out the negation would
        // swap front and behind, and also left and right, as right is derived from facing.
        QuaternionAxisY(forward, q);
        VectorNegate(facing, forward);
        VectorCross(right, facing, up);
        struct Case {
            float alongFacing, alongRight;
            std::uint32_t key;
        } cases[] = {
            {4, 0.5f, animkey::kFromFront},
            {-4, 0.5f, animkey::kFromBehind},
            {0.5f, 4, animkey::kFromRight},
            {0.5f, -4, animkey::kFromLeft},
        };
        for (const Case& c : cases) {
            // The attacker stands at height 0 and the unit at 2, so a difference in height must
            // not change the side.
            attacker.SetLocalPosition({at.x + facing.x * c.alongFacing + right.x * c.alongRight,
                                       at.y + facing.y * c.alongFacing + right.y * c.alongRight, 0});
            EXPECT_EQ(half.GetHitDirectionKey(&attacker), c.key) << heading << " " << c.alongFacing;
        }
    }
    // Without an attacker, or with the unit as its own attacker, there is no direction and the key
    // is 0.
    EXPECT_EQ(half.GetHitDirectionKey(nullptr), 0u);
    EXPECT_EQ(half.GetHitDirectionKey(&unit), 0u);
}

TEST_F(UnitServerAnim, MeleeFallsBackToThePlainRecordThenRecordZero) {
    // Record 0 is a stand record; the plain melee record is the only attack.
    units_.Add("plainonly",
               {{"idle0", 0, 0x80590000u, 0, 100, 30}, {"strike", 0, 0x2890000u, 0, 100, 16, 6}});
    // The only record is a stand, which has to serve as the attack. Its strike frame of 4 is still
    // taken from the record.
    units_.Add("noattack", {{"idle0", 0, 0x80590000u, 0, 100, 30, 4}});
    units_.Add("empty", {});
    struct Case {
        const char* what;
        const char* model;
        int weapon;
        // Carries the height of the blow: 0x2800000 leads to the middle record and 0x1800000 to
        // the high one.
        std::uint32_t parameter;
        const char* record;
        std::int32_t strike;
        bool traced;
    } cases[] = {
        {"sword, middle height", "unhuma", 0, 0x2800000, "hit_mid_s", 11, false},
        {"bow, high", "unhuma", 5, 0x1800000, "hit_high_b", 11, false},
        {"no weapon record: the plain one", "plainonly", 0, 0x3800000, "strike", 6, false},
        {"neither: record 0 and a trace", "noattack", 0, 0x3800000, "idle0", 4, true},
        {"an empty database: nothing, the strike at once", "empty", 0, 0x2800000, "", 0, true},
    };
    for (const Case& c : cases) {
        // Cleared for each row, because the number of lines is compared per case.
        g_log.clear();
        Half& half = Make(50, c.model);
        Wield(half, c.weapon);
        half.currentPosture_ = Posture(kPostureStanding, true);
        AnimSequence s;
        // No row expects -5, so a strike that the call leaves unwritten is noticed.
        std::int32_t strike = -5;
        const bool found = half.BuildActionSequence(s, kOrderAttack, c.parameter, strike);
        const std::string wanted = c.record;
        // Falling back still counts as found. Only the empty database gives false, and even then
        // the strike is set, to 0, so the blow is not left waiting.
        EXPECT_EQ(found, !wanted.empty()) << c.what;
        EXPECT_EQ(strike, c.strike) << c.what;
        if (wanted.empty()) {
            EXPECT_TRUE(s.Empty()) << c.what;
        } else {
            ASSERT_EQ(s.Count(), 1) << c.what;
            EXPECT_EQ(Name(half, s.steps[0].first), wanted) << c.what;
        }
        EXPECT_EQ(g_log.size(), c.traced ? 1u : 0u) << c.what;
        if (c.traced && !g_log.empty()) {
            // The trace has to name the model, so that the database lacking the attack can be told
            // from the line.
            EXPECT_NE(g_log[0].find(c.model), std::string::npos) << c.what;
        }
    }
}

// Heroes choose the height from where the target stands: with heights of 1, an offset of 5 puts it
// wholly above and -1.9 wholly below. Others strike low when the target is within reach. With
// factor 4 the reach is 0.75 x 5 + 0.5 = 4.25, which covers a distance of 0.5; with factor 0 it is
// 1.25, which does not cover 3.
TEST_F(UnitServerAnim, MeleeBlowsPickTheirAttackByHeightForHeroesAndByReachForOthers) {
    struct Case {
        const char* what;
        int kind;
        Vector3 offset; // of the target from the attacker at (40, 30, 2)
        float reachFactor;
        const char* record;
    } cases[] = {
        {"a hero strikes high at a target wholly above", 50, {1.0f, 0.0f, 5.0f}, 0.0f, "hit_high_s"},
        {"a hero strikes low at a target wholly below", 50, {1.0f, 0.0f, -1.9f}, 0.0f, "hit_low_s"},
        {"another unit strikes low within its reach", 51, {0.5f, 0.0f, 0.0f}, 4.0f, "hit_low_s"},
        {"another unit strikes at middle height beyond it", 51, {3.0f, 0.0f, 0.0f}, 0.0f, "hit_mid_s"},
    };
    // Both figures get the same size, so the offset alone decides which is above.
    UnitFigureSizes sizes;
    sizes.height = 1.0f;
    sizes.flags = 2u;
    for (const Case& c : cases) {
        Half& half = Make(c.kind);
        Wield(half, 0);
        half.currentPosture_ = Posture(kPostureStanding, true);
        Half& targetHalf = Make(50);
        CUnit& unit = *half.GetUnit();
        CUnit& target = *targetHalf.GetUnit();
        for (CUnit* u : {&unit, &target})
            u->SetFigureSizes(sizes);
        // Reach: 0.75 x (factor + 1) + 0.5.
        unit.SetRadius(0.75f);
        target.SetReachRadius(0.5f);
        CUnitStats stats = unit.GetUnitStats();
        stats.reachFactor = c.reachFactor;
        unit.SetUnitStats(stats);
        const Vector3 at{40.0f, 30.0f, 2.0f};
        unit.SetLocalPosition(at);
        target.SetLocalPosition({at.x + c.offset.x, at.y + c.offset.y, at.z + c.offset.z});
        CUnitOrder order;
        order.type = kOrderAttack;
        // One past the last hit location, so the order names none. The plan must nevertheless end
        // up with a valid one, as checked below.
        order.parameter = kHitLocations;
        order.target.Attach(&target);
        ActionPlan plan;
        AnimSequence s;
        std::int32_t strike = -5;
        EXPECT_TRUE(half.BuildMeleeSequence(plan, order, &target, s, strike)) << c.what;
        ASSERT_EQ(s.Count(), 1) << c.what;
        EXPECT_EQ(Name(half, s.steps[0].first), c.record) << c.what;
        EXPECT_GE(plan.hitLocation, 0) << c.what;
        EXPECT_LT(plan.hitLocation, kHitLocations) << c.what;
    }
}

// An act may need the unit on its knees, and then a record down and a record up are put around it.
// The strike counts from the start of the whole sequence: 10 ticks of going down and 20 into the
// science record make 30. A crawling unit is low already, so it plays the act alone and strikes at
// 20.
TEST_F(UnitServerAnim, ActsKneelDownAndGetUpAroundTheAction) {
    const std::uint32_t sword = 0x1;
    // The last two numbers of a record are its length and its strike frame. Most keys here carry
    // the sword bit, while the one named other does not and is still found with a sword in hand.
    units_.Add("acts", {{"science", 0, 0x5440000u | sword, 0, 100, 30, 20},
                        {"loot_std", 0, 0xC040000u | sword, 0, 100, 14, 7},
                        {"loot_low", 0, 0xD440000u | sword, 0, 100, 14, 7},
                        {"other", 0, 0x4C0000u | 0x40000u, 0, 100, 8, 2},
                        {"down", 0, 0x240000u | 0x10000u | 0xC00000u | sword, 0, 100, 10},
                        {"up", 0, 0x240000u | 0x20000u | 0x800000u | sword, 0, 100, 12}});
    struct Case {
        const char* what;
        std::uint32_t skill;
        PostureState posture;
        std::vector<const char*> records;
        std::int32_t strike;
    } cases[] = {
        {"science standing: down, act, up",
         std::uint32_t(kSkillScience),
         Posture(kPostureStanding, true),
         {"down", "science", "up"},
         30},
        {"science crawling: no change",
         std::uint32_t(kSkillScience),
         Posture(kPostureCrawling),
         {"science"},
         20},
        {"looting standing", std::uint32_t(kSkillLootBody), Posture(kPostureStanding, true), {"loot_std"}, 7},
        {"another act code", 0x4C0000u, Posture(kPostureStanding, true), {"other"}, 2},
    };
    for (const Case& c : cases) {
        Half& half = Make(50, "acts");
        Wield(half, 0);
        half.currentPosture_ = c.posture;
        AnimSequence s;
        std::int32_t strike = 0;
        // The sequence comes back with the kneeling steps included, so the names read below are in
        // playing order.
        half.BuildActionSequence(s, kOrderAct, c.skill, strike);
        std::vector<std::string> names;
        for (const AnimStep& step : s.steps)
            names.push_back(Name(half, step.first));
        EXPECT_EQ(names, std::vector<std::string>(c.records.begin(), c.records.end())) << c.what;
        EXPECT_EQ(strike, c.strike) << c.what;
    }
}

// The cast record has 20 frames and strikes at 11. A cast of 30 ticks needs 10 more, which are
// spent as a hold after frame 11, with the remaining 9 after it, so the strike falls at 21. With
// body type 2 the 10 ticks come first as an empty step, and the strike is again at 21. A shorter
// cast does not cut the animation.
TEST_F(UnitServerAnim, CastsLongerThanTheirAnimationFreezeOnTheStrikeFrame) {
    struct Case {
        const char* what;
        int bodyType;
        std::int32_t cast;
        std::vector<AnimStep> steps; // 0 stands for the record's index
        std::int32_t strike;
    } cases[] = {
        {"as long as the animation", 0, 20, {Step(0, 255, 20)}, 11},
        {"shorter", 0, 5, {Step(0, 255, 20)}, 11},
        {"longer: strike frame, hold, rest",
         0,
         30,
         {Step(0, 255, 11), Step(255, 255, 10, kAnimModeHold), Step(255, 255, 9)},
         21},
        {"a swimmer waits first", 2, 30, {Step(255, 255, 10), Step(0, 255, 20)}, 21},
    };
    for (const Case& c : cases) {
        Half& half = Make(51);
        CUnitStats stats = half.GetUnit()->GetUnitStats();
        stats.bodyType = c.bodyType;
        half.GetUnit()->SetUnitStats(stats);
        half.currentPosture_ = Posture(kPostureStanding);
        AnimSequence s;
        std::int32_t strike = 0;
        ASSERT_TRUE(half.BuildCastSequence(s, c.cast, strike)) << c.what;
        // Other kinds cast with the plain attack key.
        const int index = Index("unhuma", "hit_mid");
        // Copied, because the table row is const and its zeros have to be replaced by the real
        // index.
        std::vector<AnimStep> wanted = c.steps;
        for (AnimStep& step : wanted)
            if (step.first == 0)
                step.first = std::uint8_t(index);
        EXPECT_EQ(s.steps, wanted) << c.what;
        EXPECT_EQ(strike, c.strike) << c.what;
        // The parts must add up to the longer of cast and animation: 11 + 10 + 9 = 30 for the long
        // cast, and 20 for the short one.
        EXPECT_EQ(s.TotalTicks(), std::max<std::int32_t>(c.cast, 20)) << c.what;
    }
    // Heroes cast by stance and posture.
    std::set<std::string> seen;
    // A standing hero picks between two cast records at random, so several heroes are tried until
    // both have shown.
    for (int i = 0; i < 16; ++i) {
        Half& hero = Make(50);
        hero.currentPosture_ = Posture(kPostureStanding, true);
        AnimSequence s;
        std::int32_t strike = 0;
        ASSERT_TRUE(hero.BuildCastSequence(s, 1, strike));
        seen.insert(Name(hero, s.steps[0].first));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"cast_a", "cast_b"}));
    Half& crawler = Make(50);
    crawler.currentPosture_ = Posture(kPostureCrawling);
    AnimSequence s;
    std::int32_t strike = 0;
    ASSERT_TRUE(crawler.BuildCastSequence(s, 1, strike));
    EXPECT_EQ(Name(crawler, s.steps[0].first), "cast_crawl");
}

// A reaction pushes the stand aside, and the stand comes back when it is over.
// PlayRequestedAnimation saves the running sequence and marks the unit delayed, StepActionState
// keeps it delayed while the reaction lasts, and TickAnimation restores what was saved.
TEST_F(UnitServerAnim, AStandingUnitIsInterruptedByItsReactionAndResumes) {
    Half& half = Make(50);
    CUnit& unit = *half.GetUnit();
    world_.tick = 300;
    half.actionState_ = kActionStandIdle;
    half.currentPosture_ = Posture(kPostureStanding, true);
    // A copy, not a reference to the half's cached stand, so the comparisons below keep the
    // sequence as it was before the interruption.
    AnimSequence stand = half.GetStandSequence();
    half.StartSequence(stand);
    const int standIndex = Index("unhuma", "st_rdy");
    EXPECT_EQ(unit.GetAnimationB(), standIndex);

    // The request is the direction key, and the half turns it into a record when it plays it.
    half.SetRequestedAnimation(std::int32_t(animkey::kFromFront));
    ASSERT_TRUE(half.PlayRequestedAnimation());
    EXPECT_TRUE(half.IsInterrupted());
    EXPECT_TRUE(half.IsDelayedThisTick());
    EXPECT_TRUE(half.savedSequence_.SameAs(stand));
    EXPECT_EQ(unit.GetAnimationA(), Index("unhuma", "hit_std"));
    EXPECT_EQ(unit.GetAnimationStart(), 300);

    // The action step delays the unit until the reaction has played.
    int delayedTicks = 0;
    // The limit of 30 stops the loop if the reaction does not end. Inside, the order is action
    // step, animation clock, then the world's tick.
    for (int i = 0; i < 30 && half.IsInterrupted(); ++i) {
        half.StepActionState();
        if (half.IsDelayedThisTick())
            ++delayedTicks;
        half.TickAnimation();
        ++world_.tick;
    }
    EXPECT_FALSE(half.IsInterrupted());
    // The clock runs last in the tick, so the action step still sees the
    // reaction on the tick it ends.
    EXPECT_EQ(delayedTicks, std::int32_t(sampleanim::kHitFrames) + 1);
    // The saved stand started at 300 and was pushed on by one tick for each delayed tick, so it
    // resumes with exactly that shift.
    EXPECT_EQ(half.currentSequence_.start, 300 + std::int32_t(sampleanim::kHitFrames) + 1);
    EXPECT_TRUE(half.currentSequence_.SameAs(stand));
    EXPECT_EQ(unit.GetAnimationB(), standIndex);

    // A melee strike due before the reaction would end keeps the unit at it.
    EXPECT_EQ(half.GetRequestedAnimation(), -1);
    half.current_.type = kOrderAttack;
    half.SetRequestedAnimation(std::int32_t(animkey::kFromLeft));
    // A strike three ticks away would come before the reaction is over, so the blow goes first and
    // the reaction is refused.
    half.SetNextStrikeTick(world_.tick + 3);
    EXPECT_FALSE(half.PlayRequestedAnimation());
    EXPECT_FALSE(half.IsInterrupted());
    // No new request is made here. The one refused above is still waiting and plays as soon as the
    // strike is far enough off.
    half.SetNextStrikeTick(world_.tick + 20);
    EXPECT_TRUE(half.PlayRequestedAnimation());

    // Lying on a route: no reaction.
    Half& lying = Make(50);
    // Refused although a direction was requested, as neither this state nor this posture offers a
    // reaction to play.
    lying.actionState_ = kActionFollowRoute;
    lying.currentPosture_ = Posture(kPostureLying);
    lying.SetRequestedAnimation(std::int32_t(animkey::kFromLeft));
    EXPECT_FALSE(lying.PlayRequestedAnimation());
    EXPECT_FALSE(lying.IsInterrupted());
}

// A walking unit does not stop for a hit. The reaction goes into the first place of the walk's
// step and the endless cycle stays in the second, so nothing is saved and the unit does not count
// as interrupted.
TEST_F(UnitServerAnim, AWalkingUnitJoinsItsReactionToTheWalkCycle) {
    Half& half = Make(50);
    world_.tick = 700;
    half.actionState_ = kActionFollowRoute;
    half.currentPosture_ = Posture(kPostureStanding, true);
    half.StartSequence(half.GetWalkSequence());
    half.SetRequestedAnimation(std::int32_t(animkey::kFromBehind));
    ASSERT_TRUE(half.InterruptWalk());
    const std::vector<AnimStep> wanted = {
        Step(Index("unhuma", "hit_walk"), Index("unhuma", "walk_rdy"), -1, kAnimModeCycle)};
    EXPECT_EQ(half.currentSequence_.steps, wanted);
    EXPECT_FALSE(half.IsInterrupted());
    // While the reaction plays, another hit changes nothing.
    world_.tick += 3;
    // The hit at 703 meets a reaction that began at 700, and the start left at 700 shows that it
    // was not begun again.
    EXPECT_FALSE(half.InterruptWalk());
    EXPECT_EQ(half.currentSequence_.start, 700);
    // Once it has played, a new hit starts a new one.
    world_.tick = 700 + std::int32_t(sampleanim::kHitFrames) - 2;
    // A new reaction is accepted two ticks before the full number of hit frames, and it starts at
    // the current tick.
    EXPECT_TRUE(half.InterruptWalk());
    EXPECT_EQ(half.currentSequence_.start, world_.tick);
}

// A record ordered once goes into the first place with its own ticks, and an endless one into the
// second with -1. The action state is set even when the index cannot be played, and the sequence
// is then empty.
TEST_F(UnitServerAnim, OrdersPlayRecordsOnceOrEndlesslyAndRoutesShowTheWalk) {
    struct Case {
        const char* what;
        // Step indices are single bytes, so 300 has to be turned down before it is narrowed. Cut
        // to a byte it would become 44 and could play an unrelated record.
        std::int32_t index;
        bool endless;
        std::int32_t state;
        bool empty;
    } cases[] = {
        {"once", 3, false, kActionPlayOnce, false},
        {"endlessly", 3, true, kActionPlayEndless, false},
        {"an index at a marker plays nothing", 254, false, kActionPlayOnce, true},
        {"an index beyond a byte plays nothing", 300, true, kActionPlayEndless, true},
        {"a negative index plays nothing", -1, false, kActionPlayOnce, true},
    };
    world_.tick = 40;
    for (const Case& c : cases) {
        Half& half = Make(51);
        half.PlayOrderAnimation(c.index, c.endless);
        EXPECT_EQ(half.GetActionState(), c.state) << c.what;
        EXPECT_EQ(half.currentSequence_.Empty(), c.empty) << c.what;
        // Nothing is on show for these rows, and there is no head step to read.
        if (c.empty)
            continue;
        const AnimStep& head = half.currentSequence_.steps[0];
        // The place of the record also decides where the unit shows it: B for endless play, A for
        // a single one.
        if (c.endless) {
            EXPECT_EQ(head, Step(255, c.index, -1)) << c.what;
            EXPECT_EQ(half.GetUnit()->GetAnimationB(), c.index) << c.what;
        } else {
            const AnimationRecord* r = half.GetUnit()->FindAnimationRecord(c.index);
            EXPECT_EQ(head, Step(c.index, 255, half.GetRecordTicks(r))) << c.what;
            EXPECT_EQ(half.GetUnit()->GetAnimationA(), c.index) << c.what;
        }
        EXPECT_EQ(half.GetUnit()->GetAnimationStart(), 40) << c.what;
    }

    // A villager walks with its single endless cycle; resuming keeps it.
    Half& walker = Make(51);
    walker.currentPosture_ = Posture(kPostureStanding);
    walker.ShowWalk(false);
    EXPECT_EQ(walker.currentSequence_.steps,
              (std::vector<AnimStep>{Step(255, Index("unhuma", "walk_rdy"), -1, 2)}));
    // With true the walk is resumed, so the start stays at 40 although the clock reads 60. The
    // later call with false starts the same cycle over at 60.
    world_.tick = 60;
    walker.ShowWalk(true);
    EXPECT_EQ(walker.currentSequence_.start, 40);
    walker.ShowWalk(false);
    EXPECT_EQ(walker.currentSequence_.start, 60);

    // A hero lying down plays its transition once.
    Half& hero = Make(50);
    // The posture is already the new one when the transition is shown, so both ends are passed in
    // explicitly.
    hero.currentPosture_ = Posture(kPostureLying);
    hero.ShowTransition(Posture(kPostureStanding, true), Posture(kPostureLying));
    // A transition runs under the same state as a record ordered once, and the sequence holds that
    // single step.
    EXPECT_EQ(hero.GetActionState(), kActionPlayOnce);
    ASSERT_EQ(hero.currentSequence_.Count(), 1);
    EXPECT_EQ(Name(hero, hero.currentSequence_.steps[0].first), "tr_rdy_lie");
}

} // namespace
