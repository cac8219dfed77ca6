// The client's map half against recording sound, particle and light-world
// stand-ins: effect records turned into emitters, bursts and sounds, the
// warning before a hero's effect ends, the quest light and the packed
// hit-point questions.
#include "mapobjects/map_object_client.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "client_half_fakes.h"
#include "client_objects.h"
#include "mapobjects/object3d_client.h"
#include "services/settings.h"

namespace {

using namespace clienthalftest;

using Object = clienthalftest::TestObject;
using Objects = clienthalftest::TestObjects;
using Halves = clienthalftest::ClientHalves;

// Adds to the light world what the quest light and the hit-point display reach: terrain light
// moves, recorded as displacements and not as positions, access to the light manager, and the
// flying numbers with their key and style.
class World : public LightWorld {
public:
    void MoveTerrainLight(CLight&, const Vector3& move) override { lightMoves.push_back(move); }
    CLightManager* GetLightManager() override { return &lights; }
    void ShowFlyingNumber(std::int32_t key, int number, int style) override {
        numbers.push_back({key, number, style});
    }
    std::vector<Vector3> lightMoves;
    std::vector<std::array<int, 3>> numbers;
};

// The locator is a lambda without captures, so it finds the fixture's world through this pointer.
World* g_world = nullptr;

// The default of 100 ticks keeps a record well clear of the warning, which begins below 30, so
// tests about other things hear no extra sound.
EffectRecord Effect(int code, int level, int ticks = 100, int noWarning = 0) {
    EffectRecord r;
    r.code = static_cast<std::uint8_t>(code);
    r.level = static_cast<std::uint8_t>(level);
    r.ticksLeft = ticks;
    r.noWarning = static_cast<std::uint8_t>(noWarning);
    return r;
}

// Bytes 2 and 3 hold the hit points and bytes 4 and 5 the maximum, low byte first. Negative hit
// points keep their two's complement bits: -51 is 0xFFCD and is stored as 0xCD, 0xFF.
PackedParameters Packed(int hitPoints, int maximum) {
    PackedParameters p{};
    p[2] = static_cast<std::uint8_t>(hitPoints & 0xFF);
    p[3] = static_cast<std::uint8_t>((hitPoints >> 8) & 0xFF);
    p[4] = static_cast<std::uint8_t>(maximum & 0xFF);
    p[5] = static_cast<std::uint8_t>((maximum >> 8) & 0xFF);
    return p;
}

class MapHalfTest : public testing::Test {
protected:
    void SetUp() override {
        // Some tests change the quest light radius in the global settings, so the whole set is
        // copied here and put back in TearDown.
        saved_ = GetSettings();
        g_world = &world;
        previous_ = SetMapObjectWorldLocator([](CBaseManager*) -> IMapObjectWorld* { return g_world; });
        objects.Init();
        halves.Init();
        Make(7);
    }
    void TearDown() override {
        Drop();
        SetMapObjectWorldLocator(previous_);
        g_world = nullptr;
        GetSettings() = saved_;
    }
    // Builds a living object, with 50 of 50 hit points, and attaches its client half. The key is a
    // parameter because the warning sound depends on it.
    void Make(std::int32_t key) {
        object = static_cast<Object*>(objects.RegisterInstant(58, key));
        object->AddRef();
        object->SetLocalPosition(Vector3{10.0f, 20.0f, 1.0f});
        object->SetPackedParameters(Packed(50, 50));
        object->AttachHalf(halves.RegisterInstant(CMapObjectSpecific::kHalfKind, -1));
        half = dynamic_cast<CMapObjectClientSpecific*>(object->GetMapHalf());
        ASSERT_NE(half, nullptr);
    }
    // The half belongs to the object, so it must not be used after this until Make has set it
    // again. Clearing the pointer lets TearDown call Drop after a test that has already done so.
    void Drop() {
        if (object)
            object->Release();
        object = nullptr;
    }
    // The records arrive in a state read.
    void Receive(std::vector<EffectRecord> records, bool created = false) {
        // The new list replaces the old one as a whole before the half is told. The half finds
        // what began, changed or ended by comparing the list with its own entries, so an empty
        // list means that all effects are over.
        object->GetEffects() = std::move(records);
        half->OnStateReceived(created);
    }
    std::vector<std::string> Played() const {
        std::vector<std::string> names;
        for (const auto& p : sound.plays)
            names.push_back(p.name);
        return names;
    }

    // The recorders and the world are declared before the managers and so are destroyed after
    // them; anything the managers release on their way out can still reach its services.
    RecordingSound sound;
    RecordingParticles particles;
    World world;
    Objects objects;
    Halves halves;
    Object* object = nullptr;
    CMapObjectClientSpecific* half = nullptr;
    MapObjectWorldLocator previous_ = nullptr;
    CSettings saved_;
};

TEST_F(MapHalfTest, FactoryKindAndNames) {
    EXPECT_STREQ(half->GetClassName(), "CMapObjectClientSpecific");
    EXPECT_EQ(half->GetClassCode(), 58);
    EXPECT_EQ(half->GetType(), 71);
    EXPECT_EQ(half->GetObject(), object);
    // No sound is -1 and not 0, because 0 is a valid sound id.
    EXPECT_EQ(half->GetWarningSound(), -1);
}

TEST_F(MapHalfTest, EffectCodeTables) {
    struct Case {
        int code, type, burst;
        const char* folder;
    };
    // The type is an emitter that lasts as long as the effect, the burst a short one at its start
    // and end. No code here has both. Code 15 has only sounds, and code 40 stands for codes the
    // tables do not know.
    const Case cases[] = {
        {9, 8215, 0, "magic\\Fireshield"},
        {10, 8214, 0, "magic\\Lightsheild"},
        {16, 8268, 0, "magic\\Silence"},
        {19, 8211, 0, ""},
        {26, 8218, 0, "magic\\Antimagic"},
        {32, 8265, 0, ""},
        {34, 8266, 0, "magic\\Slow"},
        {15, 0, 0, "magic\\Invisibility"},
        {17, 0, 8216, "magic\\Lichdom"},
        {29, 0, 8219, "magic\\Strengthen"},
        {30, 0, 8219, "magic\\Weaken"},
        {38, 0, 0, "magic\\Shrink"},
        {40, 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMapObjectClientSpecific::ParticleTypeOf(c.code), c.type) << c.code;
        EXPECT_EQ(CMapObjectClientSpecific::BurstTypeOf(c.code), c.burst) << c.code;
        EXPECT_EQ(CMapObjectClientSpecific::SoundFolderOf(c.code), c.folder) << c.code;
    }
}

// A particle type of base size 0 keeps level / 16 rather than an infinite scale.
TEST_F(MapHalfTest, ParticleScaleTable) {
    struct Case {
        int level;
        float base, scale;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The scale is level / 16 / base, so level 24 at base 2 gives 1.5 / 2 = 0.75. An infinite base
    // would shrink the emitter to 0, and 2 / 1e-40 overflows a float; both fall back to level /
    // 16.
    const Case cases[] = {{16, 1.0f, 1.0f}, {24, 2.0f, 0.75f}, {8, 0.0f, 0.5f},
                          {8, -0.0f, 0.5f}, {8, inf, 0.5f},    {32, 1e-40f, 2.0f}};
    for (const Case& c : cases) {
        const float s = CMapObjectClientSpecific::ParticleScale(c.level, c.base);
        EXPECT_TRUE(std::isfinite(s)) << c.level << " " << c.base;
        EXPECT_FLOAT_EQ(s, c.scale) << c.level << " " << c.base;
    }
}

TEST_F(MapHalfTest, RecordsOfOneCodeMergeAtTheLargestLevelAndRescale) {
    // Two records of one code share a single emitter at the larger level, 24 / 16 = 1.5, and one
    // start sound.
    Receive({Effect(9, 8), Effect(9, 24)});
    ASSERT_EQ(particles.made.size(), 1u);
    RecordingEmitter* e = particles.made[0];
    EXPECT_EQ(e->type, 8215);
    ASSERT_EQ(half->GetParticleEntries().size(), 1u);
    EXPECT_EQ(half->GetParticleEntries()[0].level, 24);
    EXPECT_FLOAT_EQ(e->sizeScales.back(), 1.5f);
    EXPECT_EQ(e->GetCarrier(), object);
    EXPECT_EQ(Played(), std::vector<std::string>{"magic\\Fireshield\\start.wav"});

    // The level-24 record ends: the same emitter shows level 8, no new sound.
    Receive({Effect(9, 8)});
    EXPECT_EQ(particles.made.size(), 1u);
    // The factor is measured from the emitter's base size, 8 / 16 = 0.5, and not from the scale
    // before it, which would have given 8 / 24.
    EXPECT_FLOAT_EQ(e->sizeScales.back(), 0.5f);
    EXPECT_EQ(half->GetParticleEntries()[0].level, 8);
    EXPECT_EQ(sound.plays.size(), 1u);

    // All gone: the emitter stops, leaves the object and is let go.
    Receive({});
    EXPECT_TRUE(half->GetParticleEntries().empty());
    EXPECT_FALSE(e->emitting);
    EXPECT_EQ(e->GetCarrier(), nullptr);
    // The recorder's own reference keeps the emitter alive, so it can still be inspected here
    // after the half has let go of it.
    EXPECT_EQ(RecordingParticles::Holders(*e), 0);
    EXPECT_EQ(Played().back(), "magic\\Fireshield\\end.wav");
}

TEST_F(MapHalfTest, CreateShowsEffectsQuietlyAndRunsEmittersAhead) {
    Receive({Effect(29, 16), Effect(10, 16)}, true);
    // No strengthen burst and no start sounds on a create message.
    ASSERT_EQ(particles.requested, std::vector<int>{8214});
    // An effect already running when the object appears must not look newly started, so its
    // emitter is advanced 30 steps. Both effects still get entries, without which their ending
    // could not be noticed later.
    EXPECT_EQ(particles.made[0]->advanced, 30);
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_EQ(half->GetParticleEntries().size(), 2u);
}

TEST_F(MapHalfTest, BurstsRunOutwardAndInward) {
    struct Case {
        int code;
        float start, end;
        const char* startSound;
    };
    // The sign of the scale sets the direction and its size is level / 16, here 1. The burst at
    // the end runs opposite to the one at the start, and code 30 mirrors code 29.
    const Case cases[] = {{29, 1.0f, -1.0f, "magic\\Strengthen\\start.wav"},
                          {30, -1.0f, 1.0f, "magic\\Weaken\\start.wav"},
                          {17, 1.0f, -1.0f, "magic\\Lichdom\\start.wav"}};
    for (const Case& c : cases) {
        // The recorder never forgets an emitter, so each case finds its own two by counting from
        // here.
        const std::size_t first = particles.made.size();
        sound.plays.clear();
        Receive({Effect(c.code, 16)});
        ASSERT_EQ(particles.made.size(), first + 1) << c.code;
        EXPECT_FLOAT_EQ(particles.made[first]->sizeScales.back(), c.start) << c.code;
        EXPECT_EQ(particles.made[first]->GetCarrier(), object);
        ASSERT_EQ(sound.plays.size(), 1u);
        EXPECT_EQ(sound.plays[0].name, c.startSound);
        EXPECT_EQ(sound.plays[0].minDistance, 10.0f);
        EXPECT_EQ(sound.plays[0].maxDistance, 50.0f);
        // The burst is carried, not kept in the entry.
        EXPECT_EQ(half->GetParticleEntries()[0].emitter, nullptr);
        Receive({});
        ASSERT_EQ(particles.made.size(), first + 2) << c.code;
        EXPECT_FLOAT_EQ(particles.made[first + 1]->sizeScales.back(), c.end) << c.code;
        // The half has no entry pointing at a burst, so the object is told to drop the bursts it
        // carries before the next case begins.
        object->DetachParticles();
    }
}

TEST_F(MapHalfTest, AnEffectEndingOnADeadObjectIsSilent) {
    Receive({Effect(29, 16), Effect(9, 16)});
    const std::size_t plays = sound.plays.size(), made = particles.made.size();
    // The hit points fall to 0 before the empty list arrives, so the half already sees a dead
    // object when the effects end. Neither the burst of code 29 nor the end sound of code 9
    // follows, but the entries must still be cleared.
    object->SetPackedParameters(Packed(0, 50));
    Receive({});
    EXPECT_EQ(sound.plays.size(), plays);
    EXPECT_EQ(particles.made.size(), made);
    EXPECT_TRUE(half->GetSoundEntries().empty());
}

TEST_F(MapHalfTest, UnknownCodesShowTheStenchEmitterAndRefusedTypesNone) {
    // The tables give type 0 for code 40, yet an emitter of type 8211 is requested, the same one
    // code 19 uses.
    Receive({Effect(40, 16)});
    EXPECT_EQ(particles.requested, std::vector<int>{8211});
    particles.refusedTypes = {8215};
    Receive({Effect(40, 16), Effect(9, 16)});
    // A refused emitter still leaves an entry with a null pointer, so code that walks the entries
    // has to check for it.
    ASSERT_EQ(half->GetParticleEntries().size(), 2u);
    EXPECT_EQ(half->GetParticleEntries()[1].code, 9);
    EXPECT_EQ(half->GetParticleEntries()[1].emitter, nullptr);
    // Without an emitter the level changes as a new entry.
    Receive({Effect(40, 16), Effect(9, 4)});
    EXPECT_EQ(half->GetParticleEntries()[1].level, 4);
}

TEST_F(MapHalfTest, InvisibilityAndStunLooksEndWithTheirLastRecord) {
    object->AttachHalf(halves.RegisterInstant(CObject3DSpecific::kHalfKind, -1));
    // Code 15 arrives twice. Its flag must outlast the first record to end and clear with the
    // last, so it cannot simply be cleared whenever a record disappears. Code 25 sets the stunned
    // look in the same way.
    Receive({Effect(15, 1), Effect(15, 2), Effect(25, 3)});
    EXPECT_TRUE(object->GetFlags() & kMapObjectInvisible);
    EXPECT_TRUE(object->GetFlags() & kMapObjectStunnedLook);
    EXPECT_TRUE(particles.requested.empty());
    Receive({Effect(15, 2)});
    EXPECT_TRUE(object->GetFlags() & kMapObjectInvisible);
    EXPECT_FALSE(object->GetFlags() & kMapObjectStunnedLook);
    Receive({});
    EXPECT_FALSE(object->GetFlags() & kMapObjectInvisible);
}

TEST_F(MapHalfTest, WarningSoundOnlyForNamedObjects) {
    struct Case {
        std::int32_t key;
        int noWarning;
        bool warned;
    };
    // Keys from 1000000000 up to but not including 2000000000 count as named. The cases sit on
    // both edges of that range, and the third shows a record turning its own warning off.
    const Case cases[] = {{1000000000, 0, true},
                          {1999999999, 0, true},
                          {1000000001, 1, false},
                          {7, 0, false},
                          {2000000000, 0, false}};
    for (const Case& c : cases) {
        Drop();
        Make(c.key);
        sound.plays.clear();
        // The record is placed directly, without a state read, so no start sound mixes with the
        // warning. Starting from 31, the first Segment leaves 30 and the second 29, the first
        // value below the limit.
        object->GetEffects() = {Effect(9, 16, 31, c.noWarning)};
        half->Segment(); // 30 left: not yet below 30
        EXPECT_TRUE(sound.plays.empty()) << c.key;
        half->Segment(); // 29 left
        EXPECT_EQ(object->GetEffects()[0].ticksLeft, 29);
        ASSERT_EQ(sound.plays.size(), c.warned ? 1u : 0u) << c.key;
        if (c.warned) {
            EXPECT_EQ(sound.plays[0].name, "magic\\end1.wav");
            EXPECT_EQ(sound.plays[0].minDistance, 8.0f);
            EXPECT_EQ(sound.plays[0].maxDistance, 20.0f);
            EXPECT_EQ(half->GetWarningSound(), sound.plays[0].id);
            // Not again while it plays; again once it stopped.
            half->Segment();
            EXPECT_EQ(sound.plays.size(), 1u);
            // The recorder treats a stopped id as no longer playing. That is the condition for
            // repeating the warning, so the next Segment starts another one.
            sound.stops.push_back(half->GetWarningSound());
            half->Segment();
            EXPECT_EQ(sound.plays.size(), 2u);
        }
    }
}

TEST_F(MapHalfTest, StenchAndFeebleMindSounds) {
    Receive({Effect(19, 16), Effect(32, 16)});
    ASSERT_EQ(sound.sequences.size(), 1u);
    EXPECT_EQ(sound.sequences[0],
              (std::vector<std::string>{"magic\\FeebleMind\\start.wav", "magic\\FeebleMind\\circle.wav"}));
    // The entries follow the order of the records, so index 1 is code 32. Its sequence is the
    // first sound of the test and gets id 0, so a handle check that took 0 for no sound would fail
    // here.
    const int loop = half->GetSoundEntries()[1].handle;
    EXPECT_NE(loop, -1);
    EXPECT_TRUE(sound.plays.empty()); // the stench plays on its timer
    // The first Segment plays one of three stench samples, so the test accepts any of them. It
    // also moves the looping sound, which has to be kept at the object's place.
    half->Segment();
    ASSERT_EQ(sound.plays.size(), 1u);
    const std::string& s = sound.plays[0].name;
    EXPECT_TRUE(s == "magic\\Stench\\1.wav" || s == "magic\\Stench\\2.wav" || s == "magic\\Stench\\3.wav")
        << s;
    EXPECT_EQ(sound.moves, std::vector<int>{loop});
    // Sixteen further Segments stay quiet and the seventeenth plays again, so the stench repeats
    // every 17 calls.
    for (int i = 0; i < 16; ++i)
        half->Segment();
    EXPECT_EQ(sound.plays.size(), 1u);
    half->Segment();
    EXPECT_EQ(sound.plays.size(), 2u);
    Receive({});
    // A looping sound does not end by itself, so it is stopped through its handle when the effect
    // ends, and the end sample plays as a separate sound.
    EXPECT_EQ(sound.stops, std::vector<int>{loop});
    EXPECT_EQ(sound.plays.back().name, "magic\\FeebleMind\\end.wav");
}

TEST_F(MapHalfTest, DeadAndDestroyedFromPackedHitPoints) {
    struct Case {
        int hp, max;
        bool dead, destroyed;
    };
    // Dead means hit points of 0 or less. Destroyed means below minus five times the maximum: with
    // 10, -50 is not yet enough and -51 is. With a maximum of 0 the limit is 0 itself, so -1 is
    // destroyed and 0 is merely dead.
    const Case cases[] = {{1, 10, false, false}, {0, 10, true, false}, {-50, 10, true, false},
                          {-51, 10, true, true}, {-1, 0, true, true},  {0, 0, true, false}};
    for (const Case& c : cases) {
        object->SetPackedParameters(Packed(c.hp, c.max));
        EXPECT_EQ(half->IsDead(), c.dead) << c.hp << "/" << c.max;
        EXPECT_EQ(half->IsDestroyed(), c.destroyed) << c.hp << "/" << c.max;
    }
}

TEST_F(MapHalfTest, HitPointsShowOnlyWhenAskedAndAlive) {
    // Of the three calls, the first lacks the flag and the last comes after the hit points reach
    // 0. The middle one alone gets through, with the object's key 7 in front of its number and
    // style.
    half->ShowHitPoints(5, 1);
    object->SetFlags(object->GetFlags() | kMapObjectShowHitPoints);
    half->ShowHitPoints(6, 2);
    object->SetPackedParameters(Packed(0, 50));
    half->ShowHitPoints(7, 3);
    ASSERT_EQ(world.numbers.size(), 1u);
    EXPECT_EQ(world.numbers[0], (std::array<int, 3>{7, 6, 2}));
}

TEST_F(MapHalfTest, QuestLightModes) {
    GetSettings().questLightRadius = 12.0f;
    // With no light present, neither mode 0 nor mode 2 may create one.
    half->SetLightMode(0);
    half->SetLightMode(2);
    EXPECT_EQ(half->GetQuestLight(), nullptr);
    EXPECT_EQ(world.added, 0);

    half->SetLightMode(1);
    CLight* light = half->GetQuestLight();
    ASSERT_NE(light, nullptr);
    const std::int32_t f = light->GetFlags();
    EXPECT_FALSE(f & CMapObjectClientSpecific::kLightOff);
    EXPECT_TRUE(f & CMapObjectClientSpecific::kLightDynamic);
    EXPECT_TRUE(f & CMapObjectClientSpecific::kLightNoShadow);
    EXPECT_TRUE(f & CMapObjectClientSpecific::kLightExtra);
    EXPECT_TRUE(f & CMapObjectClientSpecific::kLightHeld);
    EXPECT_EQ(light->State().description.range, 12.0f);
    // The reciprocal of the squared range is stored beside the range and must be set with it: 1 /
    // (12 * 12) = 1 / 144.
    EXPECT_FLOAT_EQ(light->State().reciprocalRangeSquared, 1.0f / 144.0f);
    EXPECT_EQ(light->GetLocalPosition().z, 3.0f);
    // The light is held in two places, the terrain's list and the light manager. Turning it off
    // has to clear both.
    EXPECT_EQ(world.terrain.size(), 1u);
    EXPECT_EQ(world.lights.GetLightKeys(), std::vector<std::int32_t>{light->GetKey()});

    // Mode 0 changes nothing; the light follows the object two units above it.
    half->SetLightMode(0);
    EXPECT_EQ(half->GetQuestLight(), light);
    object->SetLocalPosition(Vector3{11.0f, 20.0f, 1.0f});
    half->Segment();
    ASSERT_EQ(world.lightMoves.size(), 1u);
    // The terrain is given the step from the light's old place to its new one, 11 - 10 = 1 along
    // x, while the light itself holds the full position. A Segment without movement sends nothing.
    EXPECT_EQ(world.lightMoves[0].x, 1.0f);
    EXPECT_EQ(light->GetLocalPosition().x, 11.0f);
    half->Segment();
    EXPECT_EQ(world.lightMoves.size(), 1u);

    half->SetLightMode(2);
    EXPECT_EQ(half->GetQuestLight(), nullptr);
    EXPECT_TRUE(world.terrain.empty());
    EXPECT_TRUE(world.lights.GetLightKeys().empty());
    EXPECT_EQ(world.strayRemovals, 0);
}

// A quest light radius of 0 or less (or one that overflows 1 / range²) makes no light.
TEST_F(MapHalfTest, BadRadiusMakesNoLight) {
    // The square of 1e-30 underflows to 0 in a float, so its reciprocal would be infinite although
    // the radius is positive. Infinity and NaN are refused as well.
    const float radii[] = {0.0f, -3.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 1e-30f};
    for (float r : radii) {
        GetSettings().questLightRadius = r;
        half->SetLightMode(1);
        EXPECT_EQ(half->GetQuestLight(), nullptr) << r;
        // The radius has to be judged before a light is handed out; otherwise one would stay
        // behind in the terrain list or the manager.
        EXPECT_EQ(world.added, 0) << r;
        EXPECT_TRUE(world.lights.GetLightKeys().empty());
    }
}

TEST_F(MapHalfTest, DoneLetsGoOfEmittersAndLight) {
    GetSettings().questLightRadius = 5.0f;
    Receive({Effect(9, 16)});
    half->SetLightMode(1);
    RecordingEmitter* e = particles.made[0];
    // The object goes while its effect and its light are still active, with no empty list or mode
    // 2 beforehand. The half must therefore clean up by itself, and take the light from the
    // terrain exactly once, or a stray removal would be counted.
    Drop();
    EXPECT_EQ(RecordingParticles::Holders(*e), 0);
    EXPECT_TRUE(world.terrain.empty());
    EXPECT_TRUE(world.lights.GetLightKeys().empty());
    EXPECT_EQ(world.strayRemovals, 0);
}

} // namespace
