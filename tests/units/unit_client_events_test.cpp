// What the frames of a client unit's animations set off: attack, idle,
// death and hit sounds, steps with their sounds, camera shakes and
// footprints, the restart of an animation caught up to the server's start
// tick, the idle choice, and the long-pause rule of the motion clock.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamedata/items_database.h"
#include "mapobjects/map_object_services.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/figure.h"
#include "sound/stand_in_sound_manager.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "units/unit_fixtures.h"
#include "units/units_database.h"
#include "writers/figure_writer.h"
#include "writers/items_db_writer.h"
#include "writers/sample_sounds.h"
#include "writers/sample_unit_animations.h"
#include "writers/units_db_writer.h"

namespace {

using namespace unittest;
using figurewriter::AnimationEntry;

// Flags words: the event kind in bits 18..21, the class in 15..17.
constexpr std::uint32_t kLoops = 0x80000000u;
constexpr std::uint32_t Kind(std::uint32_t k) {
    return k << 18;
}
// The idle key of a kind-50 unit with its bare hands (class 7 and above:
// no bit), and with a sword (class 0).
constexpr std::uint32_t kIdleKey = 0x80580000u;

AnimationEntry Entry(const char* name, std::uint32_t flags, std::uint32_t length) {
    AnimationEntry e;
    e.name = name;
    e.flags = flags;
    e.length = length;
    return e;
}

// The model "evhuman": a record for each event kind.
std::vector<AnimationEntry> EventAnimations() {
    std::vector<AnimationEntry> out;
    AnimationEntry walk = Entry("walk", kLoops | Kind(5), 20);
    walk.stepMarks[0] = 5; // frame 4
    walk.stepMarks[1] = 1; // ends the list
    walk.stepMarks[2] = 9; // never reached
    out.push_back(walk);
    AnimationEntry run = Entry("run", kLoops | Kind(4), 20);
    run.stepMarks[0] = 0; // never fires
    run.stepMarks[1] = 4; // frame 3: the second foot
    run.stepMarks[2] = 12;
    out.push_back(run);
    AnimationEntry attack = Entry("attack", Kind(2) | 1, 20);
    attack.strike = 8;
    attack.soundFrame = 6;
    attack.soundNumbers[0] = 3;
    out.push_back(attack);
    AnimationEntry idle = Entry("idle", kIdleKey, 30);
    idle.soundFrame = 5;
    idle.soundNumbers[0] = 2;
    out.push_back(idle);
    out.push_back(Entry("idlesword", kIdleKey | 1, 30));
    out.push_back(Entry("idlebow", kIdleKey | 1u << 5, 30));
    AnimationEntry death = Entry("death", Kind(7), 30);
    death.soundFrame = 2;
    death.soundNumbers[0] = 4;
    out.push_back(death);
    AnimationEntry hit = Entry("hit", Kind(8), 10);
    hit.soundFrame = 1;
    hit.soundNumbers[0] = 1;
    out.push_back(hit);
    AnimationEntry skill = Entry("tame", Kind(1) | 19u << 22, 10);
    skill.soundFrame = 3;
    skill.soundNumbers[0] = 1;
    out.push_back(skill);
    AnimationEntry longOne = Entry("long", Kind(8), 5000);
    longOne.soundFrame = 5;
    longOne.soundNumbers[0] = 1;
    out.push_back(longOne);
    return out;
}

// Units that find the model's database, and animation systems for them.
class EventUnits : public UnitManager, public IMapObjectOwner {
public:
    const CAnimationDatabase* FindAnimationDatabase(const std::string& name) override {
        return name == model + ".adb" ? &database : nullptr;
    }
    bool IsUnitPrototype(const char*) override { return false; }
    void BuildPrototypeParameters(const char*, CMapObjectParameters&) override {}
    void BuildDefaultParameters(CMapObjectParameters&) override {}
    std::string model = "evhuman";
    CAnimationDatabase database;
};

class Systems : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CAnimationSystem2; }
    const char* GetClassName() const override { return "Systems"; }
    int GetClassCode() const override { return 904; }
};

class ListedSamples : public IUnitSampleLister {
public:
    void ListFiles(std::vector<std::string>& names, const char*) override {
        names = {"steps\\grass\\1.wav", "steps\\grass\\2.wav", "steps\\grass\\3.wav",
                 "steps\\shallow\\1.wav", "steps\\plank\\1.wav", "steps\\plank\\2.wav"};
    }
};

// Records what the half asks of its world.
class EventWorld : public IUnitClientWorld {
public:
    std::uint32_t NextRandomWord() override { return word; }
    int NextRandom15() override { return random15; }
    std::int32_t GetTick() override { return tick; }
    std::uint32_t GetMilliseconds() override { return 0; }
    int GetInterfaceMode() override { return mode; }
    void AddCameraShake(const Vector3&, float radius, float strength, float time) override {
        shakes.push_back({radius, strength, time});
    }
    int GetSurfaceAt(float, float) override { return surface; }
    float GetBridgeHeight(float, float, float floor) override { return floor + bridgeRise; }
    int AddFootprint(float x, float y, float wx, float wy, float angle, std::uint32_t kindAndSide, float size,
                     bool shown, int previous) override {
        prints.push_back({x, y, wx, wy, angle, kindAndSide, size, shown, previous});
        return nextPrint;
    }
    void AddBloodPrint(float, float, float, float, std::uint32_t, int) override {}
    void MoveObject(CUnit& unit, const Vector3& p) override { unit.SetLocalPosition(p); }
    bool DrawsVisibleOnly() override { return false; }
    void SetUnitSpeaking(std::int32_t, bool) override {}

    struct Shake {
        float radius, strength, time;
    };
    struct Print {
        float x, y, wx, wy, angle;
        std::uint32_t kindAndSide;
        float size;
        bool shown;
        int previous;
    };
    std::uint32_t word = 0;
    int random15 = 0;
    std::int32_t tick = 0;
    int mode = 0;
    int surface = 0;
    float bridgeRise = 0.0f;
    int nextPrint = -1;
    std::vector<Shake> shakes;
    std::vector<Print> prints;
};

class UnitEventsTest : public testing::Test {
protected:
    void SetUp() override {
        bytes = figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f, EventAnimations());
        std::string reason;
        ASSERT_TRUE(units.database.Parse(bytes.data(), bytes.size(), reason)) << reason;

        // Stats 0 "human": sound folder, step folders for surfaces 0..2 and
        // 6 (surface 1 has no samples, 2 is the bridge's), chances 100,
        // footprints of kind 3 on the first leg parts. Prototype 0 shakes
        // the camera and prints size 0.4 feet; prototype 1 has its own
        // folder; prototype 2 names no stats record.
        using namespace unitsdbwriter;
        const auto image = UnitsDatabaseImage({
            {kStatsTable,
             {Stats("human", 50, "evhuman")
                  .Text(34, "units\\human")
                  .TextList(35, {"steps\\grass", "steps\\none", "steps\\plank", "steps\\grass", "steps\\grass",
                                 "steps\\grass", "steps\\shallow"})
                  .Int(37, 100)
                  .Int(38, 100)
                  .Int(42, 3)
                  .Int(43, 1)}},
            {kPrototypeTable,
             {Prototype("Hero", "human", 100.0f, 0.0f).Float(40, 2.5f).Floats(26, {0.4f, 0, 0, 0, 0, 0}),
              Prototype("Ogre", "human", 100.0f, 0.0f).Text(8, "units\\ogre"),
              Prototype("Nobody", "missing", 100.0f, 0.0f)}},
        });
        std::string error;
        ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
        ListedSamples samples;
        GetUnitsDatabase().LoadUnitSounds(samples);

        LoadItems(2);

        InstallSoundManager(&sounds);
        InstallUnitClientWorld(&world);

        unit = MakeUnit(units, 50);
        unit->SetModelName("evhuman");
        unit->SetPrototypeIndex(0);
        unit->SetTemplatePrototype(0);
        unit->SetPosture(1, 1);
        system = dynamic_cast<CAnimationSystem2*>(systems.RegisterInstant(CAnimationSystem2::kKind, -1));
        ASSERT_NE(system, nullptr);
        unit->SetAnimationSystem(system);
        // The left foot of size class 1, 0.3 by 0.5.
        foot = new CCopiedFigure;
        foot->Init();
        foot->SetName("ll1foot");
        foot->GetBoundsRecord().first[0] = -0.1f;
        foot->GetBoundsRecord().second[0] = 0.2f;
        foot->GetBoundsRecord().first[1] = 0.0f;
        foot->GetBoundsRecord().second[1] = 0.5f;
        unit->AddPart(foot);
        half.AddRef();
        unit->SetUnitHalf(&half);
    }
    void TearDown() override {
        if (unit) {
            unit->SetUnitHalf(nullptr);
            if (foot)
                unit->RemovePart(foot);
            unit->SetAnimationSystem(nullptr);
            unit->Release();
            unit->Done();
        }
        delete foot;
        InstallUnitClientWorld(nullptr);
        InstallSoundManager(nullptr);
        GetItemsDatabase().Clear();
        GetUnitsDatabase().Clear();
    }

    // Material "Metal"; weapons: 0 a sword (class 0), 1 a bow (class 5).
    static void LoadItems(int weapons) {
        using namespace itemswriter;
        ItemsFile items;
        Material metal;
        metal.name = "Metal";
        metal.materialType = "any";
        items.materials.push_back(MaterialRecord(metal));
        for (int klass : {0, 5}) {
            if (int(items.weapons.size()) == weapons)
                break;
            Weapon w;
            w.name = "weapon" + std::to_string(klass);
            w.klass = klass;
            w.materialType = "any";
            items.weapons.push_back(WeaponRecord(w));
        }
        const auto image = ItemsImage(items);
        GetItemsDatabase().Clear();
        ASSERT_TRUE(GetItemsDatabase().ReadImage(image.data(), image.size()));
    }
    const AnimationRecord* Record(const char* name) const { return units.database.FindByName(name); }
    void Play(const char* name) {
        const AnimationRecord* record = Record(name);
        ASSERT_NE(record, nullptr) << name;
        system->ClearQueue();
        system->StartObjectAnimation(record);
    }
    // The server restarts the animation this tick, as state block 8 tells
    // it; the half catches up one tick, so the figure stands at time 1 and
    // events up to there count as passed.
    void Restart(const char* name, std::uint8_t missFlag = 0) {
        const AnimationRecord* record = Record(name);
        ASSERT_NE(record, nullptr) << name;
        unit->SetAnimationState(std::uint8_t(record->GetIndex()), 0xFF, world.tick, missFlag);
        half.OnAnimationStateChanged();
        ASSERT_EQ(system->GetCurrentAnimation(), record);
        ASSERT_EQ(system->GetTime(), 1.0f);
    }
    // Moves the figure to `time` and runs one client tick.
    void TickAt(float time) {
        system->SetTime(time);
        half.Segment();
    }
    // The names of the samples asked for since the last call.
    std::vector<std::string> Played() {
        std::vector<std::string> names;
        for (const auto& r : sounds.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlayAt)
                names.push_back(r.name);
        sounds.ClearRequests();
        return names;
    }

    std::uint32_t now = 0;
    CStandInSoundManager sounds{[this] { return now; }, 1000};
    EventWorld world;
    EventUnits units;
    FakeUnitWorld unitWorld;
    UnitWorldScope scope{&units, &unitWorld};
    Systems systems;
    std::vector<std::uint8_t> bytes;
    CUnit* unit = nullptr;
    CAnimationSystem2* system = nullptr;
    CCopiedFigure* foot = nullptr;
    CUnitClientSpecific half;
};

using Names = std::vector<std::string>;

TEST_F(UnitEventsTest, StepsFireAtTheirMarksOncePerPassOfTheAnimation) {
    // Marks {5, 1, 9, 0}: only frame 4 is a step; the scan ends at the 1.
    Restart("walk");
    TickAt(3.0f);
    EXPECT_EQ(Played(), Names{});
    TickAt(4.0f);
    EXPECT_EQ(Played(), Names{"steps\\grass\\1.wav"}) << "r = 0 picks the first of three";
    TickAt(4.0f);
    TickAt(12.0f);
    EXPECT_EQ(Played(), Names{}) << "no second step in the pass, and mark 9 lies beyond the 1";
    // The loop's next pass steps again at frame 4.
    TickAt(19.0f);
    system->AdvanceBy(3.0f);
    ASSERT_EQ(system->GetTime(), 2.0f) << "the walk loops";
    half.Segment();
    EXPECT_EQ(Played(), Names{});
    TickAt(5.0f);
    EXPECT_EQ(Played(), Names{"steps\\grass\\1.wav"});
    ASSERT_EQ(world.prints.size(), 2u);

    // Marks {0, 4, 12}: the 0 is skipped. A mark exactly at the last event
    // time has passed; a mark above it fires.
    world.tick = 102;
    const AnimationRecord* run = Record("run");
    unit->SetAnimationState(std::uint8_t(run->GetIndex()), 0xFF, 100, 0);
    half.OnAnimationStateChanged();
    ASSERT_EQ(system->GetTime(), 3.0f);
    TickAt(5.0f);
    EXPECT_EQ(Played(), Names{}) << "frame 3 is the last event time";
    TickAt(11.0f);
    EXPECT_EQ(Played(), Names{"steps\\grass\\1.wav"});
    ASSERT_EQ(world.prints.size(), 3u);
    EXPECT_EQ(world.prints[2].kindAndSide, 3u | 1u << 16) << "the third mark is the left foot again";
}

TEST_F(UnitEventsTest, StepSoundsBySurfacePostureAndBridge) {
    struct Case {
        const char* what;
        int surface;
        int posture;
        float bridgeRise;
        bool effect16;
        int random15;
        const char* sound; // "" for none
    } cases[] = {
        {"grass, upright: its folder, r picks the number", 0, 1, 0.0f, false, 32766, "steps\\grass\\3.wav"},
        {"a surface without samples", 1, 1, 0.0f, false, 0, ""},
        {"a surface beyond the folder list", 9, 1, 0.0f, false, 0, ""},
        {"lying: the crawl sound", 0, 0, 0.0f, false, 32766, "steps\\human\\crawl\\6.wav"},
        {"lying in shallow water: the surface's own", 6, 0, 0.0f, false, 0, "steps\\shallow\\1.wav"},
        {"over a bridge: the planks", 0, 1, 0.5f, false, 16384, "steps\\plank\\2.wav"},
        {"a bridge only a hair above the ground is no bridge", 0, 1, 0.005f, false, 0, "steps\\grass\\1.wav"},
        {"over a bridge from a silent surface: none", 1, 1, 0.5f, false, 0, ""},
        {"a unit with effect 16 makes no step sound", 0, 1, 0.0f, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.surface = c.surface;
        world.bridgeRise = c.bridgeRise;
        world.random15 = c.random15;
        unit->SetPosture(c.posture, c.posture);
        if (c.effect16) {
            EffectRecord effect;
            effect.code = 16;
            effect.ticksLeft = 100;
            unit->AddEffect(effect);
        }
        Restart("walk");
        TickAt(4.0f);
        unit->ClearEffects();
        const Names played = Played();
        if (*c.sound)
            EXPECT_EQ(played, Names{c.sound});
        else
            EXPECT_EQ(played, Names{});
    }
}

TEST_F(UnitEventsTest, UprightStepsShakeTheCameraAndLeaveChainedFootprints) {
    world.nextPrint = 7;
    world.random15 = 32766; // four prints more before the chain breaks: 4 + 3
    Restart("walk");
    TickAt(4.0f);
    ASSERT_EQ(world.shakes.size(), 1u);
    EXPECT_EQ(world.shakes[0].strength, 2.5f);
    EXPECT_EQ(world.shakes[0].radius, 5.0f);
    EXPECT_EQ(world.shakes[0].time, 0.25f);
    ASSERT_EQ(world.prints.size(), 1u);
    const EventWorld::Print& p = world.prints[0];
    EXPECT_EQ(p.kindAndSide, 3u | 1u << 16) << "mark 0 is the left foot";
    EXPECT_FLOAT_EQ(p.wx, 0.3f);
    EXPECT_FLOAT_EQ(p.wy, 0.5f);
    // Facing +y: the print lies half its length behind the foot, turned by pi.
    const Matrix4& m = foot->GetFigureWorldMatrix();
    EXPECT_FLOAT_EQ(p.x, m(3, 0));
    EXPECT_FLOAT_EQ(p.y, m(3, 1) - 0.25f);
    EXPECT_FLOAT_EQ(p.angle, 3.1415927f);
    EXPECT_FLOAT_EQ(p.size, 0.4f * 0.75f) << "posture 1 prints three quarters";
    EXPECT_EQ(p.previous, -1);
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(half.GetLastFootprint(), 7);

    // The chain goes on from the last print; refused prints keep it while
    // prints are left, then it breaks.
    world.nextPrint = -1;
    for (int i = 0; i < 8; ++i) {
        Restart("walk");
        TickAt(4.0f);
    }
    ASSERT_EQ(world.prints.size(), 9u);
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_EQ(world.prints[i].previous, 7) << i;
    EXPECT_EQ(half.GetLastFootprint(), -1) << "seven prints left, then the chain broke";

    // Lying: the step sounds, but no shake and no print.
    sounds.ClearRequests();
    unit->SetPosture(0, 0);
    Restart("walk");
    TickAt(4.0f);
    EXPECT_EQ(world.shakes.size(), 9u);
    EXPECT_EQ(world.prints.size(), 9u);
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(UnitEventsTest, AttacksShakeAtTheImpactAndTheirSoundNeverOverlapsItself) {
    Restart("attack");
    TickAt(5.0f);
    EXPECT_EQ(Played(), Names{});
    EXPECT_TRUE(world.shakes.empty());
    TickAt(6.0f);
    EXPECT_EQ(Played(), Names{}) << "the sound frame must lie before the new time";
    TickAt(9.0f);
    EXPECT_EQ(Played(), Names{"units\\human\\attack\\3.wav"});
    ASSERT_EQ(world.shakes.size(), 1u) << "impact frame 8 passed";
    const int first = half.GetAttackSound();
    EXPECT_GE(first, 0);

    // The same attack again while its sound plays: no second sound.
    Restart("attack");
    TickAt(9.0f);
    EXPECT_EQ(Played(), Names{});
    EXPECT_EQ(half.GetAttackSound(), first);
    EXPECT_EQ(world.shakes.size(), 2u) << "the impact shakes all the same";
    // Once it ended, the next attack sounds; a miss sounds at once as well.
    now += 1000;
    Restart("attack", 1);
    TickAt(9.0f);
    EXPECT_EQ(Played(), (Names{"weapons\\miss.wav", "units\\human\\attack\\3.wav"}));
    EXPECT_NE(half.GetAttackSound(), first);

    // In a dialogue an attack neither sounds nor shakes.
    now += 1000;
    world.mode = 3;
    world.shakes.clear();
    Restart("attack", 1);
    TickAt(9.0f);
    EXPECT_EQ(Played(), Names{});
    EXPECT_TRUE(world.shakes.empty());
}

TEST_F(UnitEventsTest, IdleHitDeathAndSkillSoundsAndWhatTheyStop) {
    // Idle sounds may overlap; an attack stops the last one.
    Restart("idle");
    TickAt(6.0f);
    Restart("idle");
    TickAt(6.0f);
    EXPECT_EQ(Played(), (Names{"units\\human\\idle\\2.wav", "units\\human\\idle\\2.wav"}));
    const int idle = half.GetIdleSound();
    ASSERT_GE(idle, 0);
    Restart("attack");
    TickAt(2.0f);
    EXPECT_EQ(half.GetIdleSound(), -1);
    EXPECT_LT(sounds.GetChannel(idle), 0) << "the idle sound was stopped";

    // A sound frame fires when it equals the last event time.
    Restart("hit");
    TickAt(1.0f);
    EXPECT_EQ(Played(), Names{}) << "the time did not move";
    TickAt(2.0f);
    EXPECT_EQ(Played(), Names{"units\\human\\hit\\1.wav"}) << "frame 1 at last event time 1";

    // Death stops the attack sound.
    Restart("attack");
    TickAt(9.0f);
    const int attack = half.GetAttackSound();
    ASSERT_GE(attack, 0);
    Restart("death");
    TickAt(3.0f);
    EXPECT_EQ(half.GetAttackSound(), -1);
    EXPECT_LT(sounds.GetChannel(attack), 0);
    EXPECT_EQ(Played().back(), "units\\human\\death\\4.wav");

    // A skill's sound is named by its skill id.
    Restart("tame");
    TickAt(4.0f);
    EXPECT_EQ(Played(), Names{"heroes\\human\\skills\\tame.wav"});

    // The template prototype's own folder; none without a stats record.
    unit->SetTemplatePrototype(1);
    Restart("hit");
    TickAt(2.0f);
    EXPECT_EQ(Played(), Names{"units\\ogre\\hit\\1.wav"});
    unit->SetTemplatePrototype(2);
    Restart("hit");
    TickAt(2.0f);
    EXPECT_EQ(Played(), Names{});
}

TEST_F(UnitEventsTest, ARestartCatchesUpToTheServersStartTickWithoutReplayingPassedEvents) {
    // "long" started on the server at tick 90; the client is at tick 99.
    const AnimationRecord* record = Record("long");
    world.tick = 99;
    unit->SetAnimationState(std::uint8_t(record->GetIndex()), 0xFF, 90, 0);
    half.OnAnimationStateChanged();
    EXPECT_EQ(system->GetCurrentAnimation(), record);
    EXPECT_EQ(system->GetTime(), 10.0f);
    EXPECT_EQ(half.GetMotionTime(), 100.0f);
    TickAt(12.0f);
    EXPECT_EQ(Played(), Names{}) << "frame 5 passed before the restart";

    // A start the client has not reached yet: no catch-up, and the
    // animation plays from its start, its events with it.
    world.tick = 50;
    half.OnAnimationStateChanged();
    EXPECT_EQ(system->GetTime(), 0.0f);
    EXPECT_EQ(half.GetMotionTime(), 90.0f);
    TickAt(3.0f);
    TickAt(6.0f);
    EXPECT_EQ(Played(), Names{"units\\human\\hit\\1.wav"});
}

TEST_F(UnitEventsTest, AfterALongPauseTheFigureAdvances500To600) {
    Play("long");
    half.AdvanceTo(0.0f);
    struct Case {
        std::uint32_t word;
        float advance;
    } cases[] = {{0, 500.0f}, {100, 600.0f}, {101, 500.0f}, {1234, 522.0f}};
    float t = 0.0f;
    for (const Case& c : cases) {
        world.word = c.word;
        system->SetTime(0.0f);
        t += 1000.0f;
        half.AdvanceTo(t);
        EXPECT_EQ(system->GetTime(), c.advance) << c.word;
        EXPECT_EQ(half.GetMotionTime(), t);
    }
    // A pause of exactly 500 is taken as it is.
    system->SetTime(0.0f);
    half.AdvanceTo(t + 500.0f);
    EXPECT_EQ(system->GetTime(), 500.0f);
}

TEST_F(UnitEventsTest, TheIdleChoiceFollowsTheWieldedWeapon) {
    struct Case {
        const char* what;
        std::uint32_t weaponLook;
        int bareHandClass;
        bool tableShrinks;
        const char* record;
    } cases[] = {
        {"bare hands of no class: the plain idle", CUnitClientSpecific::kNoItem, 7, false, "idle"},
        {"bare hands of class 0: the sword idle", CUnitClientSpecific::kNoItem, 0, false, "idlesword"},
        {"a sword: its idle", 0u << 16, 7, false, "idlesword"},
        {"a bow: its idle", 1u << 16, 0, false, "idlebow"},
        {"an id beyond the table is no look: bare hands", 9u << 16, 0, false, "idlesword"},
        {"a look whose weapon left the table: an empty mask", 1u << 16, 0, true, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t looks[4] = {c.weaponLook, CUnitClientSpecific::kNoItem, CUnitClientSpecific::kNoItem,
                                        CUnitClientSpecific::kNoItem};
        half.SetWeaponLook(looks, 4);
        half.SelectWeapon(0);
        if (c.tableShrinks)
            LoadItems(1);
        unit->GetPackedStats().bareHandClass = std::uint8_t(c.bareHandClass);
        unit->SetAnimationState(0xFF, 0xFE, 0, 0);
        half.OnAnimationStateChanged();
        ASSERT_NE(system->GetCurrentAnimation(), nullptr);
        EXPECT_EQ(system->GetCurrentAnimation()->GetName(), c.record);
        // The tick keeps three idles queued behind it.
        for (int i = 0; i < 5; ++i)
            half.Segment();
        EXPECT_EQ(system->GetQueueLength(), 3u);
        LoadItems(2);
    }
}

TEST_F(UnitEventsTest, TheSampleHumansFramesSoundWithSamplesTheSamplePackHolds) {
    // The sample data as the program reads it: the human model's records,
    // the sample units database and the names of the sample sound pack.
    bytes = figurewriter::WriteAnimationDatabase(1.0f, 1.0f, 1.0f, sampleanim::SampleHumanAnimations());
    std::string reason;
    ASSERT_TRUE(units.database.Parse(bytes.data(), bytes.size(), reason)) << reason;
    units.model = "unhuma";
    unit->SetModelName("unhuma");
    const auto image = unitsdbwriter::SampleUnitsDatabase();
    std::string error;
    GetUnitsDatabase().Clear();
    ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    std::set<std::string> pack;
    class PackNames : public IUnitSampleLister {
    public:
        explicit PackNames(std::set<std::string>& names) : names_(names) {}
        void ListFiles(std::vector<std::string>& out, const char*) override {
            for (auto& [name, data] : writers::SampleEffectSounds()) {
                out.push_back(name);
                names_.insert(name);
            }
        }

    private:
        std::set<std::string>& names_;
    } lister(pack);
    GetUnitsDatabase().LoadUnitSounds(lister);
    unit->SetPrototypeIndex(0); // "Hero", of the human's stats
    unit->SetTemplatePrototype(0);

    // Each record once through, on grass, the stand-in's sounds long over
    // between records.
    std::set<std::string> events;
    for (int i = 0; i < units.database.GetCount(); ++i) {
        const AnimationRecord* record = units.database.GetRecord(i);
        SCOPED_TRACE(record->GetName());
        now += 5000;
        Restart(record->GetName().c_str());
        for (std::uint32_t f = 2; f <= record->GetLength(); ++f)
            TickAt(float(f));
        const Names played = Played();
        const int kind = unitanim::EventKind(*record);
        if (kind == 4 || kind == 5) {
            EXPECT_EQ(played.size(), 2u) << "two steps a cycle";
        } else if (kind == 2 || kind == 7 || kind == 8) {
            EXPECT_EQ(played.size(), 1u);
        }
        for (const std::string& name : played) {
            EXPECT_EQ(pack.count(name), 1u) << name << " is not in the sample pack";
            events.insert(name.substr(0, name.rfind('\\')));
        }
    }
    EXPECT_EQ(events, (std::set<std::string>{"steps\\grass", "units\\human\\attack", "units\\human\\death",
                                              "units\\human\\hit", "units\\human\\idle"}));
}

} // namespace
