// Spell objects against a recording world: start actions by type, hits,
// flight, lasting tails, removal of caster and target, saving and loading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/stream.h"
#include "spell_fakes.h"
#include "spells/spell_object.h"
#include "writers/spell_object_writer.h"

namespace {

// Keys under which SetUp places the two units. In their place -1 means no unit, both as a target
// passed to Make and as the key the object reports once a unit is lost.
constexpr std::int32_t kCaster = 1;
constexpr std::int32_t kTarget = 2;

// The tests drive a spell object by hand: Make builds it over the fake world, Segment advances it
// by one tick, and the checks read either the object's getters or what the world has recorded,
// such as hits, effects made, marks and events. The first Segment performs the start action, so
// the countdown is seen whole after that call and begins to shrink with the second.
class SpellObjectTest : public ::testing::Test {
protected:
    // The units stand 10 apart along x and belong to different players, 0 and 3. A test that swaps
    // in a fresh world calls this again by hand, or neither unit would be set up in it.
    void SetUp() override {
        FakeUnit& caster = world.Unit(kCaster);
        caster.position = {0.0f, 0.0f, 2.0f};
        caster.player = 0;
        FakeUnit& target = world.Unit(kTarget);
        target.position = {10.0f, 0.0f, 2.0f};
        target.player = 3;
    }

    // A spell object of the type cast by the caster at the target (or, with
    // target -1, at the point), set up but not yet ticked.
    CSpellObject& Make(int type, float strength = 10.0f, std::int32_t duration = 0, float radius = 3.0f,
                       std::int32_t target = kTarget, Vector3 point = {10.0f, 0.0f, 2.3f}, float speed = 0.0f,
                       std::int32_t value = 0) {
        // The start position handed to Setup is the caster's position at this moment, so the
        // caster has to be placed before Make is called. Assigning the new object destroys the
        // previous one, but the world keeps its records; loops that count hits or sounds clear
        // those lists themselves.
        MakeSpell(spell, type, strength, duration, radius, speed);
        object = std::make_unique<CSpellObject>();
        // Takes one reference on behalf of the test. The unique_ptr deletes the object directly
        // and does not look at the count.
        object->AddRef();
        object->Setup(&world, spell, kCaster, world.GetPosition(kCaster), target, point, value);
        return *object;
    }

    // Ticks until the object ends; the number of ticks it ran.
    int RunToEnd(int limit = 10000) {
        // The call that returns 0 is counted too. Types without a fading tail end when the counter
        // steps from 0 to -1, so n ticks left give n + 1 calls: a link with 10 left gives 11, a
        // missile with 150 left gives 151. Lightning and the poison cloud fade on for longer, down
        // to -81.
        for (int i = 1; i <= limit; ++i)
            if (object->Segment() == 0)
                return i;
        // An object that outlives the limit gives -1, which fails the caller's comparison instead
        // of hanging the test.
        return -1;
    }

    std::vector<std::uint8_t> Bytes(const CSpellObject& o) {
        CMemoryStream stream;
        o.Save(stream);
        // The pair of pointers selects the vector's range constructor, which copies the bytes out
        // before the stream and its buffer are destroyed.
        return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()};
    }

    // Members are destroyed in reverse order, so the object goes before the world. It has to,
    // because it keeps a pointer to the world and removes its effects and marks from it when
    // destroyed. For the same reason tests call object.reset() before they assign a new world.
    FakeSpellWorld world;
    CSpell spell;
    std::unique_ptr<CSpellObject> object;
};

// The size is the ratio of strength to base, held between 1 and 8, raised to 0.33, less 0.2. A
// ratio of 1 gives 0.8, 2 gives about 1.057, and 8 gives about 1.786, which 500 over 10 gives as
// well. A weaker spell (2 over 10) and a NaN strength fall to the lower end, and a base of 0 gives
// a plain 1.0.
TEST_F(SpellObjectTest, VisualSizeFollowsStrengthAgainstBase) {
    struct Case {
        float base, strength, expected;
    };
    const float eight = std::pow(8.0f, 0.33f) - 0.2f;
    const Case cases[] = {
        {10.0f, 10.0f, 0.8f},
        {10.0f, 80.0f, eight},
        {10.0f, 500.0f, eight},
        {10.0f, 2.0f, 0.8f},
        {0.0f, 50.0f, 1.0f},
        {10.0f, std::nanf(""), 0.8f},
        {10.0f, 20.0f, std::pow(2.0f, 0.33f) - 0.2f},
    };
    for (const Case& c : cases) {
        world.prototypes[5].effect = c.base;
        Make(5, c.strength);
        EXPECT_FLOAT_EQ(object->GetVisualSize(), c.expected) << c.base << " " << c.strength;
    }
    EXPECT_NEAR(eight, 1.786f, 0.001f);
}

// For the types that spread their effect over time the rate is 4 / duration, since they act on
// every fourth tick: type 6 with duration 16 has rate 0.25, and its amount is 40 * 0.25 = 10. A
// duration shorter than 4 raises the amount, as type 39 with duration 2 shows with 80. The rows
// with duration 0 or 1 keep a rate of 1, so there is no division by zero.
TEST_F(SpellObjectTest, HitsByTypeAndDuration) {
    struct Case {
        int type;
        std::int32_t duration;
        int share; // -1 none
        std::int32_t lasting;
        float amount, rate;
    };
    const Case cases[] = {
        {0, 0, kShareTermical, 0, 40.0f, 1.0f},
        {3, 1, kShareTermical, 0, 40.0f, 1.0f},
        {40, 0, kShareTermical, 0, 40.0f, 1.0f},
        {1, 0, kShareElectrical, 0, 40.0f, 1.0f},
        {4, 0, kShareElectrical, 0, 40.0f, 1.0f},
        {41, 0, kShareElectrical, 0, 40.0f, 1.0f},
        {2, 0, kShareChemical, 0, 40.0f, 1.0f},
        {6, 16, kShareTermical, 1, 10.0f, 0.25f},
        {39, 2, kShareTermical, 1, 80.0f, 2.0f},
        {5, 0, kShareChemical, 1, 40.0f, 1.0f},
        {8, 8, kShareChemical, 1, 20.0f, 0.5f},
        {7, 4, kShareElectrical, 1, 40.0f, 1.0f},
        {24, 0, -1, 0, 0.0f, 1.0f},
        {24, 8, -1, 0, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        Make(c.type, 40.0f, c.duration);
        const SpellHit hit = object->BuildHit();
        // A share of -1 equals no index, so the rows for type 24 demand that all seven shares are
        // zero.
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(hit.shares[k], k == c.share ? 1.0f : 0.0f) << c.type << " share " << k;
        EXPECT_EQ(hit.lasting, c.lasting) << c.type;
        EXPECT_FLOAT_EQ(hit.amount, c.amount) << c.type;
        EXPECT_FLOAT_EQ(hit.rate, c.rate) << c.type;
        EXPECT_EQ(hit.kind, 6);
        // This is the largest finite float, so the hit is in effect not limited by distance.
        EXPECT_EQ(hit.distanceLimit, 3.4028235e38f);
        EXPECT_EQ(hit.factor, 1.0f);
        EXPECT_EQ(hit.flag, 0);
    }
}

// What each type's start makes: the main effect's class and look, the sound
// names, the phase and ticks that follow.
TEST_F(SpellObjectTest, StartActionsByType) {
    // The ticks are those left right after the start. Missiles get 150 and the quick bolts 7
    // whatever the duration, while walls and clouds get the duration itself. Type 28 gets
    // max(duration, 1) + 30, so 20 gives 50 and 0 gives 31.
    struct Case {
        int type;
        std::int32_t duration;
        int mainClass;      // 0: no main effect
        int mainAppearance; // missile or particle type
        // The expected size is this value times 0.8, the visual size at strength 10. Entries
        // written as x / 0.8 cancel that factor: their effects have the fixed size x, whatever the
        // strength. For type 20 that x is 3, equal to the default radius.
        float mainSize;     // in visual-size units
        const char* sound;  // the one-shot sound, or none
        const char* firstOfSequence;
        std::int32_t phase, ticks;
        bool light;
    };
    const Case cases[] = {
        {0, 0, kEffectMissile, 8209, 1.0f, "magic\\Firearrow\\start.wav", nullptr, 1, 150, false},
        {40, 0, kEffectMissile, 8270, 1.0f, "magic\\Firearrow\\start.wav", nullptr, 1, 150, false},
        {2, 0, kEffectMissile, 8210, 0.4f, "magic\\Acidray\\start.wav", nullptr, 1, 150, false},
        {1, 0, kEffectLightning, 0, 0.0f, "magic\\lightning\\start.wav", nullptr, 2, 7, true},
        {41, 0, kEffectLightning, 0, 0.0f, "magic\\lightning\\start.wav", nullptr, 2, 7, true},
        {4, 0, kEffectLightning, 0, 0.0f, "magic\\InvokeLight\\start.wav", nullptr, 2, 7, true},
        {5, 0, kEffectParticle, 8204, 1.0f / 0.8f, "magic\\Acidcolumn\\start.wav", nullptr, 2, 30, true},
        {6, 20, kEffectWall, 8208, 1.0f, nullptr, "magic\\Firewall\\start.wav", 2, 20, true},
        {7, 20, kEffectLightning, 0, 0.0f, nullptr, "", 2, 20, true},
        {8, 20, kEffectParticle, 8199, 1.0f, nullptr, "magic\\poison\\start.wav", 2, 20, true},
        {18, 20, kEffectParticle, 8201, 1.0f, nullptr, "", 2, 20, true},
        {20, 20, kEffectParticle, 8216, 3.0f / 0.8f, "magic\\Clairvoyence\\start.wav", nullptr, 2, 20, true},
        {21, 20, 0, 0, 0.0f, "magic\\Possession\\start.wav", nullptr, 2, 20, false},
        {23, 20, kEffectShowVisibility, 0, 0.0f, "magic\\VisionFog\\start.wav", nullptr, 2, 20, false},
        {24, 20, kEffectParticle, 8198, 1.0f, "magic\\Healing\\start.wav", nullptr, 2, 30, true},
        {28, 20, kEffectParticle, 8217, 1.0f / 0.8f, "magic\\Teleport\\start.wav", nullptr, 2, 50, true},
        {28, 0, kEffectParticle, 8217, 1.0f / 0.8f, "magic\\Teleport\\start.wav", nullptr, 2, 31, true},
        {39, 20, 0, 0, 0.0f, nullptr, nullptr, 2, 20, false},
    };
    for (const Case& c : cases) {
        object.reset();
        world = FakeSpellWorld();
        SetUp();
        world.Unit(kTarget).hp = 5; // healing has something to heal
        Make(c.type, 10.0f, c.duration);
        ASSERT_EQ(object->Segment(), 1) << c.type;
        EXPECT_EQ(object->GetPhase(), c.phase) << c.type;
        EXPECT_EQ(object->GetTicksLeft(), c.ticks) << c.type;
        ISpellEffect* main = object->GetMainEffect();
        if (c.mainClass == 0) {
            EXPECT_EQ(main, nullptr) << c.type;
        } else {
            ASSERT_NE(main, nullptr) << c.type;
            EXPECT_EQ(main->GetClassCode(), c.mainClass) << c.type;
            // An appearance of 0 marks the bolts and the visibility effect, for which neither look
            // nor size is compared.
            if (c.mainAppearance) {
                EXPECT_EQ(main->GetSetup().appearance, c.mainAppearance) << c.type;
                EXPECT_FLOAT_EQ(main->GetSetup().size, c.mainSize * 0.8f) << c.type;
            }
        }
        // SoundNames lists one-shot sounds and leaves sequences out. Types 6, 7, 8 and 18 are
        // therefore expected to give an empty list here although they do hold a sound effect,
        // which is checked separately below.
        const auto sounds = world.SoundNames();
        if (c.sound) {
            ASSERT_EQ(sounds.size(), 1u) << c.type;
            EXPECT_EQ(sounds[0], c.sound) << c.type;
        } else {
            EXPECT_TRUE(sounds.empty()) << c.type;
        }
        if (c.firstOfSequence) {
            ASSERT_NE(object->GetSoundEffect(), nullptr) << c.type;
            EXPECT_EQ(object->GetSoundEffect()->GetSetup().sound, c.firstOfSequence) << c.type;
        }
        EXPECT_EQ(object->GetLightEffect() != nullptr, c.light) << c.type;
        if (c.light) {
            EXPECT_EQ(object->GetLightEffect()->GetSetup().kind, 2112);
        }
    }
}

// A sequence keeps its opening sound in the setup's sound field, as the table above checks, and
// the sounds that follow it in names. Both parts have to be looked at to know what a type plays.
TEST_F(SpellObjectTest, SoundSequencesAndLights) {
    Make(18, 10.0f, 20);
    object->Segment();
    const auto& seq = object->GetSoundEffect()->GetSetup();
    EXPECT_EQ(seq.classCode, kEffectSoundSequence);
    EXPECT_EQ(seq.names, (std::vector<std::string>{"magic\\Firework\\1.wav", "magic\\Firework\\2.wav",
                                                   "magic\\Firework\\3.wav", "magic\\Firework\\4.wav",
                                                   "magic\\Firework\\5.wav"}));
    EXPECT_EQ(seq.playing, 1);
    const auto& light = object->GetLightEffect()->GetSetup();
    EXPECT_EQ(light.range, 8.0f);
    EXPECT_EQ(light.colour.y, 0.5f);
    EXPECT_EQ(light.velocity.z, 2.0f); // range 8 / divisor 4

    // Making the wall destroys the firework together with its effects, so the references taken
    // above must not be used from here on.
    Make(7, 10.0f, 20);
    object->Segment();
    EXPECT_EQ(object->GetSoundEffect()->GetSetup().names,
              (std::vector<std::string>{"magic\\Lightwall\\circle.wav"}));
}

// There are three ways to lack a unit: no target at all (-1), a map object that is no unit (9),
// and a key the world does not know (77). In each case the first tick must end the object before
// it has registered any effect.
TEST_F(SpellObjectTest, TypesThatNeedAUnitTargetEndAtOnce) {
    world.Unit(9).classCode = 33; // a map object that is no unit
    for (int type : {0, 40, 2, 24, 36, 27}) {
        for (std::int32_t target : {-1, 9, 77}) {
            Make(type, 10.0f, 10, 3.0f, target);
            EXPECT_EQ(object->Segment(), 0) << type << " " << target;
            EXPECT_EQ(world.RegisteredCount(), 0) << type;
        }
    }
    // These types end in the first tick even with a valid unit as target. What one of them does in
    // that tick is checked for type 12 further down, where it hands a record to the target.
    for (int type : {22, 35, 12, 19, 38}) {
        Make(type);
        EXPECT_EQ(object->Segment(), 0) << type;
    }
}

// The bolt hits in the start tick, stays visible for seven more ticks and leaves its light to
// fade. The single hit recorded at the start must still be the only one when everything has gone.
TEST_F(SpellObjectTest, LightningHitsAtOnceAndFadesOverTheTail) {
    world.Unit(kTarget).figureSize = 2.0f;
    Make(1, 10.0f);
    ASSERT_EQ(object->Segment(), 1);
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].unit, kTarget);
    EXPECT_EQ(world.hits[0].attacker, kCaster);
    EXPECT_EQ(world.hits[0].source, kCaster);
    EXPECT_EQ(world.hits[0].hit.shares[kShareElectrical], 1.0f);
    // A copy, because the effect is removed a few ticks later while these values are still wanted.
    const SpellEffectSetup bolt = object->GetMainEffect()->GetSetup();
    // The bolt ends 1.2 figure sizes above the target's own height: 2 + 1.2 * 2 = 4.4.
    EXPECT_FLOAT_EQ(bolt.end.z, 2.0f + 1.2f * 2.0f);
    EXPECT_FLOAT_EQ(bolt.position.z, 3.5f); // the caster's aim point
    EXPECT_FLOAT_EQ(bolt.thickness, 5.0f * 0.8f);
    EXPECT_EQ(bolt.variant, 0);
    // Seven ticks to 0, where the bolt and its sound go; then 81 more.
    for (int i = 1; i <= 6; ++i)
        ASSERT_EQ(object->Segment(), 1);
    EXPECT_NE(object->GetMainEffect(), nullptr);
    ASSERT_EQ(object->Segment(), 1);
    EXPECT_EQ(object->GetTicksLeft(), 0);
    EXPECT_EQ(object->GetMainEffect(), nullptr);
    ASSERT_NE(object->GetLightEffect(), nullptr);
    EXPECT_EQ(object->GetLightEffect()->GetSetup().velocity.z, 2.0f);
    // The counter runs from 0 to -81 here. With the start tick and the seven of the bolt the
    // object lives for 89 calls of Segment.
    EXPECT_EQ(RunToEnd(), 81);
    EXPECT_TRUE(world.NothingHeld());
    EXPECT_EQ(world.hits.size(), 1u);
}

// The spell still starts as usual; just the hit is withheld from a unit the world says it may not
// affect.
TEST_F(SpellObjectTest, HitsSpareWhatTheSpellMayNotAffect) {
    world.Unit(kTarget).affectable = false;
    Make(1);
    object->Segment();
    EXPECT_TRUE(world.hits.empty());
}

// The ball moves speed / 15 per tick and the countdown is the flight length in ticks less 2. At
// speed 5 over a distance of 10 that is 10 / (5 / 15) = 30, so 28 are left after the start; speed
// 2 over 4 gives 30 as well. A speed of 0 or below is replaced by 5.
TEST_F(SpellObjectTest, FireballFliesItsDistanceAndExplodes) {
    struct Case {
        float speed, distance;
        std::int32_t ticks;
    };
    const Case cases[] = {{5.0f, 10.0f, 28}, {0.0f, 10.0f, 28}, {-3.0f, 10.0f, 28}, {2.0f, 4.0f, 28}};
    for (const Case& c : cases) {
        world.hits.clear();
        world.noises.clear();
        // The unit is moved to the point of impact, as the ball is cast at a point and not at a
        // unit. The caster is at least 4 away from it, outside the radius of 2, so exactly one hit
        // is due.
        world.Unit(kTarget).position = {c.distance, 0.0f, 2.0f};
        Make(3, 10.0f, 0, 2.0f, -1, {c.distance, 0.0f, 2.3f}, c.speed);
        ASSERT_EQ(object->Segment(), 1);
        EXPECT_EQ(object->GetPhase(), 1);
        EXPECT_EQ(object->GetTicksLeft(), c.ticks) << c.speed;
        // Copied, since the ball is gone after the explosion and its velocity is needed to check
        // the distance flown.
        const SpellEffectSetup ball = object->GetMainEffect()->GetSetup();
        const float v = c.speed > 0.0f ? c.speed : 5.0f;
        EXPECT_NEAR(ball.velocity.x, v / 15.0f, 1e-6f);
        EXPECT_EQ(ball.velocity.y, 0.0f);
        // The height given to Make, 2.3, is not kept: the ball aims 1 above the ground at the
        // target point.
        EXPECT_FLOAT_EQ(object->GetTargetPoint().z, world.ground + 1.0f);
        // Explodes on the 30th flight tick, the count tested before each step.
        int flight = 0;
        // Starting from 28, the count tested is 0 on the 29th call and -1 on the 30th, which is
        // when the phase changes. The bound of 100 keeps a ball that never explodes from looping
        // forever.
        while (object->GetPhase() == 1 && flight < 100) {
            ASSERT_EQ(object->Segment(), 1);
            ++flight;
        }
        EXPECT_EQ(flight, 30) << c.speed;
        EXPECT_NEAR(ball.velocity.x * float(flight), c.distance, 1e-4f);
        ASSERT_EQ(world.hits.size(), 1u);
        EXPECT_EQ(world.hits[0].unit, kTarget);
        ASSERT_EQ(world.noises.size(), 1u);
        EXPECT_EQ(world.noises[0].loudness, 5.0f);
        EXPECT_EQ(world.noises[0].kind, 4);
        EXPECT_EQ(object->GetTicksLeft(), 35);
        EXPECT_EQ(world.MadeOf(kEffectParticle).back().appearance, 8194);
        EXPECT_EQ(world.SoundNames().back(), "magic\\fireball\\end.wav");
        EXPECT_FLOAT_EQ(object->GetLightEffect()->GetSetup().range, 12.0f);
    }
    // Near enough, one sound; far, a sequence.
    Make(3, 10.0f, 0, 2.0f, -1, {6.0f, 0.0f, 0.0f}, 5.0f);
    // Clears what the earlier cases made, so that the list below holds just the sounds of this
    // start.
    world.made.clear();
    object->Segment();
    EXPECT_EQ(world.SoundNames(), (std::vector<std::string>{"magic\\FireBall\\start.wav"}));
    EXPECT_EQ(object->GetSoundEffect(), nullptr);
}

// The flight length in ticks, about 3e38 / (1e-30 / 15), is far beyond both float and int32. It
// has to be clamped to the largest int32 before the usual 2 are taken off; converting the raw
// value to an integer would be undefined.
TEST_F(SpellObjectTest, FireballTicksSaturate) {
    Make(3, 10.0f, 0, 2.0f, -1, {3.0e38f, 0.0f, 0.0f}, 1.0e-30f);
    object->Segment();
    EXPECT_EQ(object->GetTicksLeft(), std::numeric_limits<std::int32_t>::max() - 2);
}

TEST_F(SpellObjectTest, MissileHitsOnArrival) {
    Make(0, 10.0f);
    ASSERT_EQ(object->Segment(), 1);
    // The test plays the part of the missile's flight: it sets position and arrived on the fake
    // effect, and the object picks them up in its next Segment. The object follows the missile and
    // does not work out a path of its own.
    auto* missile = world.Effect(object->GetMainEffect()->GetKey());
    EXPECT_EQ(missile->GetSetup().casterKey, kCaster);
    EXPECT_EQ(missile->GetSetup().hasCaster, 1);
    EXPECT_EQ(missile->GetSetup().targetKey, kTarget);
    EXPECT_EQ(missile->GetSetup().sound, "magic\\Firearrow\\circle.wav");
    for (int i = 0; i < 5; ++i) {
        missile->position = {float(i), 0.0f, 3.0f};
        ASSERT_EQ(object->Segment(), 1);
        EXPECT_EQ(object->GetPosition().x, float(i));
    }
    EXPECT_TRUE(world.hits.empty());
    // Arrival is what triggers the hit, not the countdown, which has many of its 150 ticks left at
    // this point.
    missile->arrived = true;
    ASSERT_EQ(object->Segment(), 1);
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].hit.shares[kShareTermical], 1.0f);
    // The world still owns the fake effect after it has been removed, so its count can be read. A
    // count of 0 shows that the object gave back each reference it took.
    EXPECT_EQ(missile->refs, 0);
    EXPECT_EQ(object->GetPhase(), 2);
    EXPECT_EQ(object->GetTicksLeft(), 35);
    const SpellEffectSetup impact = world.MadeOf(kEffectParticle).back();
    EXPECT_EQ(impact.appearance, 8257);
    // The impact is drawn at 0.7 of the visual size: 0.7 * 0.8 = 0.56.
    EXPECT_FLOAT_EQ(impact.size, 0.7f * 0.8f);
    EXPECT_EQ(impact.carrierKey, kTarget);
    // On the target: its height over the ground it stands on (2 over 2).
    EXPECT_FLOAT_EQ(impact.position.x, 10.0f);
    EXPECT_FLOAT_EQ(impact.position.y, 0.0f);
    EXPECT_FLOAT_EQ(impact.position.z, 4.0f);
    EXPECT_FLOAT_EQ(object->GetPosition().z, 4.0f);
    EXPECT_EQ(world.SoundNames().back(), "magic\\Firearrow\\end.wav");
    EXPECT_FLOAT_EQ(object->GetLightEffect()->GetSetup().range, 12.0f);
    EXPECT_FLOAT_EQ(object->GetLightEffect()->GetSetup().velocity.z, 3.0f);
    EXPECT_EQ(RunToEnd(), 36);
    EXPECT_TRUE(world.NothingHeld());
}

// A missile whose effect could not be made, or was taken away, ends when its
// flight time is up, without a hit.
TEST_F(SpellObjectTest, MissileWithoutArrivalEndsAfterItsFlightTime) {
    // In the first pass the world refuses to make the missile and the main effect stays null; in
    // the second it exists but is never marked as arrived. Both must run the countdown from 150 to
    // -1, which takes 151 calls, and neither may hit.
    for (bool refuse : {true, false}) {
        world.refuseEffects.clear();
        world.hits.clear();
        if (refuse)
            world.refuseEffects.insert(kEffectMissile);
        Make(2, 10.0f);
        ASSERT_EQ(object->Segment(), 1);
        EXPECT_EQ(object->GetMainEffect() == nullptr, refuse);
        EXPECT_EQ(RunToEnd(), 151) << refuse;
        EXPECT_TRUE(world.hits.empty());
    }
}

TEST_F(SpellObjectTest, CasterAndTargetRemoval) {
    Make(0, 10.0f);
    object->Segment();
    // A key that is neither caster nor target is ignored and the object lives on; 1 means that, as
    // it does for Segment.
    EXPECT_EQ(object->OnObjectRemoved(55), 1);
    // Losing the caster does not end the spell. The object forgets the key, so that later hits
    // report -1 in place of a unit that no longer exists.
    EXPECT_EQ(object->OnObjectRemoved(kCaster), 1);
    EXPECT_EQ(object->GetCasterKey(), -1);
    world.units.erase(kCaster);
    // The arrow flies on and hits with no attacker.
    world.Effect(object->GetMainEffect()->GetKey())->arrived = true;
    object->Segment();
    ASSERT_EQ(world.hits.size(), 1u);
    EXPECT_EQ(world.hits[0].attacker, -1);
    EXPECT_EQ(world.hits[0].source, -1);
    // Losing the target does end it, and the object says so with 0.
    EXPECT_EQ(object->OnObjectRemoved(kTarget), 0);
}

// The object is destroyed in the middle of its run, with the area marked and effects registered.
// Its destructor alone has to undo both, as the usual end of the countdown is never reached.
TEST_F(SpellObjectTest, DestroyingRemovesEffectsAndMarks) {
    Make(8, 10.0f, 20, 3.0f, -1);
    object->Segment();
    EXPECT_EQ(world.marked, 1);
    EXPECT_GT(world.RegisteredCount(), 0);
    object.reset();
    EXPECT_EQ(world.marked, 0);
    EXPECT_EQ(world.RegisteredCount(), 0);
    for (auto& [key, effect] : world.effects)
        EXPECT_EQ(effect->refs, 0) << key;
}

// Hits fall on ticks whose count before the step is a multiple of four. With a duration of 8 the
// calls see 8, 7 and so on down to 0, so calls 1, 5 and 9 hit. Each carries 40 * 4 / 8 = 20. When
// the count drops below 0 the mark, the cloud and its sound go, and the end sound is played.
TEST_F(SpellObjectTest, PoisonCloudHitsEveryFourthTickAndFades) {
    world.Unit(kTarget).position = {10.0f, 1.0f, 2.0f};
    world.Unit(3).position = {30.0f, 0.0f, 2.0f}; // out of reach
    Make(8, 40.0f, 8, 3.0f, -1);
    ASSERT_EQ(object->Segment(), 1);
    ASSERT_EQ(world.marks.size(), 1u);
    EXPECT_FALSE(world.marks[0].first.box);
    EXPECT_EQ(world.marks[0].first.radius, 3.0f);
    EXPECT_EQ(world.marks[0].second, world.tick);
    std::vector<int> hitTicks;
    for (int i = 1; i <= 9; ++i) {
        const std::size_t before = world.hits.size();
        ASSERT_EQ(object->Segment(), 1);
        if (world.hits.size() != before)
            hitTicks.push_back(i);
    }
    // Ticks left 8, 4 and 0 hit.
    EXPECT_EQ(hitTicks, (std::vector<int>{1, 5, 9}));
    EXPECT_FLOAT_EQ(world.hits[0].hit.amount, 20.0f);
    EXPECT_FLOAT_EQ(world.hits[0].hit.rate, 0.5f);
    EXPECT_EQ(object->GetTicksLeft(), -1);
    EXPECT_EQ(world.marked, 0);
    EXPECT_EQ(object->GetMainEffect(), nullptr);
    EXPECT_EQ(object->GetSoundEffect(), nullptr);
    EXPECT_EQ(world.SoundNames().back(), "magic\\poison\\end.wav");
    // From -1 the fading goes on to -81, the same final count as for lightning.
    EXPECT_EQ(RunToEnd(), 80);
}

TEST_F(SpellObjectTest, FireWallHitsAlongItsLine) {
    // Cast from the origin towards +x: the wall runs along y through x = 10.
    world.Unit(kTarget).position = {10.3f, 2.0f, 2.0f};
    // The wall is thin: the target at 0.3 off the line is hit, while this unit at 1.0 is spared
    // although it is well within the radius of 3 around the point.
    world.Unit(3).position = {11.0f, 0.0f, 2.0f}; // 1.0 off the line
    Make(6, 10.0f, 4, 3.0f, -1);
    ASSERT_EQ(object->Segment(), 1);
    const SpellEffectSetup wall = object->GetMainEffect()->GetSetup();
    // The extent is at right angles to the cast direction and as long as the radius, hence 0 along
    // x and 3 along y.
    EXPECT_FLOAT_EQ(wall.extent.x, 0.0f);
    EXPECT_FLOAT_EQ(wall.extent.y, 3.0f);
    ASSERT_EQ(world.marks.size(), 1u);
    EXPECT_TRUE(world.marks[0].first.box);
    EXPECT_EQ(world.marks[0].first.boxParameter, 0.5f);
    EXPECT_FLOAT_EQ(world.marks[0].first.halfExtents.y, 3.0f);
    // Five calls see the counts 4, 3, 2, 1 and 0 and leave it at -1, where the wall removes its
    // mark and plays its end sound.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(object->Segment(), 1);
    ASSERT_EQ(world.hits.size(), 2u); // ticks left 4 and 0
    EXPECT_EQ(world.hits[0].unit, kTarget);
    EXPECT_EQ(world.hits[1].unit, kTarget);
    EXPECT_EQ(world.hits[0].hit.lasting, 1);
    EXPECT_EQ(world.marked, 0);
    EXPECT_EQ(world.SoundNames().back(), "magic\\Firewall\\end.wav");
}

// The bolt is stretched along the wall, from y = 0 - 3 to y = 0 + 3 at x = 10, and the marked box
// has the same half length. If the two differed, units would be hurt where no bolt is seen.
TEST_F(SpellObjectTest, LightningWallEndsAreThePointPlusMinusTheExtent) {
    Make(7, 10.0f, 4, 3.0f, -1);
    ASSERT_EQ(object->Segment(), 1);
    const SpellEffectSetup bolt = object->GetMainEffect()->GetSetup();
    EXPECT_FLOAT_EQ(bolt.position.y, -3.0f);
    EXPECT_FLOAT_EQ(bolt.end.y, 3.0f);
    EXPECT_FLOAT_EQ(bolt.position.x, 10.0f);
    EXPECT_FLOAT_EQ(world.marks[0].first.halfExtents.y, 3.0f);
}

// The strike point is taken from the ground and not from the height passed in: it lies 3 below,
// the bolt starts 30 above that, and the light sits 2 over the ground.
TEST_F(SpellObjectTest, InvokeLightStrikesTheSunkenPoint) {
    Make(4, 10.0f, 0, 12.0f, -1, {10.0f, 0.0f, 0.0f});
    ASSERT_EQ(object->Segment(), 1);
    const SpellEffectSetup bolt = object->GetMainEffect()->GetSetup();
    EXPECT_FLOAT_EQ(bolt.end.z, world.ground - 3.0f);
    EXPECT_FLOAT_EQ(bolt.position.z, world.ground - 3.0f + 30.0f);
    EXPECT_FLOAT_EQ(bolt.thickness, -7.0f * 0.8f);
    EXPECT_FLOAT_EQ(object->GetLightEffect()->GetSetup().position.z, world.ground + 2.0f);
    // The check relies on the order in which the start makes its effects, so adding one after the
    // light would break it.
    EXPECT_EQ(world.made.back().farDistance, 50.0f); // the light comes last
    EXPECT_EQ(world.MadeOf(kEffectSound)[0].nearDistance, 1000.0f);
    // The caster is 10 from the point and the radius is 12, so the spell hits its own caster as
    // well.
    EXPECT_EQ(world.hits.size(), 2u); // both units within 12
    // The bolt goes every tick; a new one at ticks left 5.
    std::vector<int> bolts;
    // The calls see the counts 7, 6, 5 and so on, which puts the renewed bolt on the third. The
    // eighth call takes the count from 0 to -1 and ends the object, as this type has no fading
    // tail.
    for (int i = 1; i <= 8; ++i) {
        const std::size_t made = world.MadeOf(kEffectLightning).size();
        const int alive = object->Segment();
        if (world.MadeOf(kEffectLightning).size() != made)
            bolts.push_back(i);
        if (i < 8)
            ASSERT_EQ(alive, 1);
        else
            EXPECT_EQ(alive, 0);
    }
    EXPECT_EQ(bolts, (std::vector<int>{3}));
}

TEST_F(SpellObjectTest, AcidColumnHitsOnceAtSixteen) {
    world.Unit(kTarget).position = {10.0f, 0.0f, 2.0f};
    Make(5, 10.0f, 0, 3.0f, -1);
    object->Segment();
    // The start leaves 30 ticks, and the 14th call after it brings the count to 16, where the one
    // hit falls. From there 17 more calls lead to -1.
    for (int i = 1; i <= 14; ++i) {
        object->Segment();
        EXPECT_EQ(world.hits.size(), i == 14 ? 1u : 0u) << i;
    }
    EXPECT_EQ(RunToEnd(), 17);
    EXPECT_EQ(world.hits.size(), 1u);
}

// The alert grows shorter as the firework burns down. In integers, 19 * 250 / 20 + 50 is 237 + 50
// = 287 in the first tick after the start. The caster, 10 away, is not alerted.
TEST_F(SpellObjectTest, FireworkAlertsUnitsNearby) {
    Make(18, 10.0f, 20, 3.0f, -1);
    object->Segment();
    object->Segment();
    ASSERT_EQ(world.investigations.size(), 1u);
    EXPECT_EQ(world.investigations[0].first, kTarget);
    EXPECT_EQ(world.investigations[0].second, 19 * 250 / 20 + 50);
    EXPECT_EQ(world.activations.back().second, 8.0f);
    // A duration of 0 divides by 0: the alert saturates instead.
    world.investigations.clear();
    Make(18, 10.0f, 0, 3.0f, -1);
    object->Segment();
    world.Unit(kTarget).position = {10.0f, 0.0f, 2.0f};
    object->Segment();
    EXPECT_TRUE(world.investigations.empty()); // ticks left already below 0
    EXPECT_EQ(object->GetMainEffect(), nullptr);
    EXPECT_EQ(world.SoundNames().back(), "magic\\Firework\\end.wav");
}

// The object remembers which units it made visible itself and hides just those at the end. A unit
// the player could see beforehand must stay visible, or the spell would take away sight it never
// gave.
TEST_F(SpellObjectTest, ClairvoyanceShowsAndForgetsTheArea) {
    world.visible[0].insert(kTarget + 100); // already seen: stays
    world.Unit(kTarget + 100).position = {10.0f, 1.0f, 2.0f};
    Make(20, 10.0f, 12, 3.0f, -1);
    object->Segment();
    object->Segment();
    EXPECT_EQ(world.visible[0], (std::set<std::int32_t>{kTarget, kTarget + 100}));
    EXPECT_EQ(world.activations.back().second, 8.0f);
    object->Segment(); // ticks left 11 before the step
    EXPECT_EQ(world.SoundNames().back(), "magic\\Clairvoyence\\end.wav");
    // The closing effect is a particle whose size is the radius with its sign turned.
    EXPECT_FLOAT_EQ(world.MadeOf(kEffectParticle).back().size, -3.0f);
    EXPECT_EQ(RunToEnd(), 11);
    EXPECT_EQ(world.visible[0], (std::set<std::int32_t>{kTarget + 100}));
}

// While it lasts, the caster's player sees the target and whatever the target perceives, and has
// the target as the viewed unit. The end takes all of that back.
TEST_F(SpellObjectTest, PossessionViewsTheTargetAndGivesItBack) {
    world.Unit(kTarget).perceived = {7, 8};
    world.Unit(kTarget).perceptionRange = 15.0f;
    Make(21, 10.0f, 3);
    object->Segment();
    object->Segment();
    EXPECT_EQ(world.visible[0], (std::set<std::int32_t>{kTarget, 7, 8}));
    EXPECT_EQ(world.viewed[0], kTarget);
    EXPECT_TRUE(world.Unit(kTarget).flags & CSpellObject::kPossessedFlag);
    EXPECT_EQ(world.activations.back().second, 50.0f);
    EXPECT_EQ(RunToEnd(), 3);
    EXPECT_TRUE(world.visible[0].empty());
    EXPECT_EQ(world.viewed[0], -1);

    // A viewed unit the player moved on to stays; a caster that lost its
    // player ends the possession at once.
    Make(21, 10.0f, 30);
    object->Segment();
    object->Segment();
    // The object resets the viewed unit only while it is still the target. Here the player has
    // already chosen 44, and overwriting that would pull the view away from it.
    world.viewed[0] = 44;
    // The units shown must be hidden from player 0 even though the caster no longer names that
    // player, so the object cannot ask the caster for it at the end.
    world.Unit(kCaster).player = -1;
    EXPECT_EQ(object->Segment(), 0);
    EXPECT_EQ(world.viewed[0], 44);
    EXPECT_TRUE(world.visible[0].empty());
}

// The whole taming runs inside the first tick: the object asks the world for step after step until
// one completes, is refused, or the limit is reached. The object then ends in either case, with a
// sound on success and event 26 for the caster otherwise.
TEST_F(SpellObjectTest, CharmTamesStepByStep) {
    struct Case {
        int completesAfter;
        bool answer;
        bool charmed;
        int steps;
    };
    const Case cases[] = {
        {3, true, true, 3},
        {-1, false, false, 1},
        // A step that goes on forever gives up after the limit.
        {-1, true, false, CSpellObject::kMaxTameSteps},
    };
    for (const Case& c : cases) {
        world.events.clear();
        // Cleared for each case, so that a start sound left over from the successful one is not
        // counted against the failures.
        world.made.clear();
        world.tameSteps = 0;
        world.Unit(kTarget).player = 3;
        world.Unit(kCaster).tameBonus = 2.5f;
        world.tameCompletesAfter = c.completesAfter;
        world.tameAnswer = c.answer;
        Make(36, 10.0f);
        EXPECT_EQ(object->Segment(), 0);
        EXPECT_EQ(world.tameSteps, c.steps);
        // The power is the spell's strength plus the caster's bonus: 10 + 2.5.
        EXPECT_EQ(world.tamePower, 12.5f);
        if (c.charmed) {
            EXPECT_EQ(world.SoundNames(), (std::vector<std::string>{"magic\\Charm\\start.wav"}));
            EXPECT_TRUE(world.events.empty());
        } else {
            EXPECT_TRUE(world.SoundNames().empty());
            EXPECT_EQ(world.events, (std::vector<std::pair<std::int32_t, int>>{{kCaster, 26}}));
        }
    }
}

// A link is tested each tick at both ends. Whether it runs out or breaks it plays its end sound,
// but only a break sends an event: the undisturbed link lasts 11 calls with no event, the spoiled
// ones end on the next call with one.
TEST_F(SpellObjectTest, LinkBreaksWhenEitherEndFails) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing and receive
        // the world as an argument.
        void (*spoil)(FakeSpellWorld&);
        int ticks; // ticks until the end
    };
    const Case cases[] = {
        {"holds", [](FakeSpellWorld&) {}, 11},
        {"target dies", [](FakeSpellWorld& w) { w.Unit(kTarget).dead = true; }, 1},
        {"caster breaks", [](FakeSpellWorld& w) { w.Unit(kCaster).breaksLink = true; }, 1},
        {"target gone", [](FakeSpellWorld& w) { w.units.erase(kTarget); }, 1},
    };
    for (const Case& c : cases) {
        object.reset();
        world = FakeSpellWorld();
        SetUp();
        Make(27, 10.0f, 10);
        ASSERT_EQ(object->Segment(), 1) << c.what;
        EXPECT_EQ(object->GetMainEffect()->GetClassCode(), kEffectWall);
        EXPECT_EQ(object->GetMainEffect()->GetSetup().appearance, 8212);
        c.spoil(world);
        EXPECT_EQ(RunToEnd(), c.ticks) << c.what;
        EXPECT_EQ(world.SoundNames().back(), "magic\\Link\\end.wav") << c.what;
        EXPECT_EQ(world.events.size(), c.ticks == 1 ? 1u : 0u) << c.what;
    }
    // A link to oneself never starts.
    Make(27, 10.0f, 10, 3.0f, kCaster);
    EXPECT_EQ(object->Segment(), 0);
    EXPECT_EQ(world.events.back(), (std::pair<std::int32_t, int>{kCaster, 25}));
}

// The move comes 30 ticks after the start, with the duration still to run. A duration of 5 starts
// at 35; 29 calls bring it to 6, and the 30th sees 6 = 5 + 1 and moves the caster.
TEST_F(SpellObjectTest, TeleportMovesTheCasterOnTime) {
    for (bool canStand : {true, false}) {
        object.reset();
        world = FakeSpellWorld();
        SetUp();
        world.Unit(kCaster).canStand = canStand;
        Make(28, 10.0f, 5, 3.0f, -1, {20.0f, 4.0f, 0.0f});
        object->Segment();
        EXPECT_EQ(object->GetTicksLeft(), 35);
        for (int i = 1; i <= 29; ++i)
            object->Segment();
        EXPECT_TRUE(world.moves.empty());
        object->Segment(); // ticks left max(duration, 1) + 1 before the step
        if (canStand) {
            ASSERT_EQ(world.moves.size(), 1u);
            EXPECT_FLOAT_EQ(world.moves[0].second.x, 20.0f);
            EXPECT_FLOAT_EQ(world.moves[0].second.z, 2.0f); // the caster's height
            EXPECT_EQ(world.stopped, (std::vector<std::int32_t>{kCaster}));
            EXPECT_EQ(world.records.size(), 1u);
            EXPECT_EQ(object->GetMainEffect(), nullptr);
        } else {
            EXPECT_TRUE(world.moves.empty());
            EXPECT_EQ(world.events, (std::vector<std::pair<std::int32_t, int>>{{kCaster, 16}}));
        }
        // A refused teleport keeps running just like a successful one: 5 left gives 6 more calls
        // in both cases.
        EXPECT_EQ(RunToEnd(), 6);
    }
}

TEST_F(SpellObjectTest, HealingAndOtherSpellsWorkOnTheTarget) {
    struct Case {
        int hp;
        std::int32_t value;
        bool shows;
    };
    // A value other than 0 makes the spell skip a target with nothing to heal, so hp 10 with value
    // 1 gives neither sound nor light. With value 0 both appear whatever the hp.
    const Case cases[] = {{5, 0, true}, {5, 1, true}, {10, 1, false}, {10, 0, true}};
    for (const Case& c : cases) {
        world.made.clear();
        world.Unit(kTarget).hp = c.hp;
        Make(24, 2.0f, 0, 3.0f, kTarget, {}, 0.0f, c.value);
        object->Segment();
        EXPECT_EQ(world.SoundNames().size(), c.shows ? 1u : 0u) << c.hp << " " << c.value;
        EXPECT_EQ(object->GetLightEffect() != nullptr, c.shows);
    }
    // Others hand their record on with the visual size and the value.
    world.prototypes[12].effect = 10.0f;
    Make(12, 80.0f, 30, 3.0f, kTarget, {}, 0.0f, 7);
    EXPECT_EQ(object->Segment(), 0);
    ASSERT_EQ(world.records.size(), 1u);
    EXPECT_EQ(world.records[0].first, kTarget);
    // The size is stored in sixteenths and cut down to a byte: strength 80 over base 10 gives
    // about 1.786, times 16 is 28.58, stored as 28.
    EXPECT_EQ(world.records[0].second.visualSize, std::uint8_t((std::pow(8.0f, 0.33f) - 0.2f) * 16.0f));
    EXPECT_EQ(world.records[0].second.creationValue, 7);
    EXPECT_EQ(world.records[0].second.duration, 30);
}

// The death of the target ends the fog at the next tick, although nearly all of its 50 ticks are
// still left.
TEST_F(SpellObjectTest, VisionFogEndsWithItsTarget) {
    Make(23, 10.0f, 50);
    object->Segment();
    EXPECT_EQ(object->GetMainEffect()->GetSetup().casterKey, kCaster);
    EXPECT_EQ(object->GetMainEffect()->GetSetup().targetKey, kTarget);
    object->Segment();
    world.Unit(kTarget).dead = true;
    EXPECT_EQ(object->Segment(), 0);
}

TEST_F(SpellObjectTest, EndlessAreaHurtsEveryFourthTick) {
    Make(39, 10.0f, 6, 3.0f, -1);
    object->Segment();
    EXPECT_EQ(world.marked, 1);
    // The object must stay alive for twice its duration of 6. Any twelve consecutive counts hold
    // three multiples of four, hence three hits on the one unit in reach.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(object->Segment(), 1);
    // Ticks left 8 and 12 (counting up from 6).
    EXPECT_EQ(world.hits.size(), 3u);
}

// ---- saving and loading ----

TEST_F(SpellObjectTest, SaveLoadSaveGivesTheSameBytesAndTicks) {
    struct Case {
        int type;
        std::int32_t target;
        int ticksBefore;
    };
    // The tick counts stop the types in different states: a missile and a fireball in flight, a
    // wall and a cloud with their areas marked, and lightning already in its tail, where the count
    // is -1 and the bolt is gone.
    const Case cases[] = {{0, kTarget, 4}, {3, -1, 6}, {6, -1, 3}, {8, -1, 5}, {1, kTarget, 9}};
    for (const Case& c : cases) {
        object.reset();
        world = FakeSpellWorld();
        SetUp();
        Make(c.type, 10.0f, 20, 3.0f, c.target);
        for (int i = 0; i < c.ticksBefore; ++i)
            ASSERT_EQ(object->Segment(), 1);
        const std::vector<std::uint8_t> saved = Bytes(*object);

        auto copy = std::make_unique<CSpellObject>();
        CMemoryStream stream;
        stream.Write(saved.data(), int(saved.size()));
        // Writing leaves the stream at its end, so it has to be rewound before it can be read.
        stream.Seek(0);
        ASSERT_TRUE(copy->Load(stream, world)) << c.type;
        EXPECT_EQ(Bytes(*copy), saved) << c.type;
        if (c.type == 6 || c.type == 8) {
            EXPECT_TRUE(copy->IsAreaMarked());
        }
        // Both run on alike from here.
        auto trace = [this](CSpellObject& o) {
            std::vector<std::int32_t> out;
            for (int i = 0; i < 40; ++i) {
                const std::size_t hits = world.hits.size();
                const int alive = o.Segment();
                out.insert(out.end(),
                           {alive, o.GetPhase(), o.GetTicksLeft(), std::int32_t(world.hits.size() - hits)});
                if (!alive)
                    break;
            }
            return out;
        };
        const std::vector<std::int32_t> loaded = trace(*copy);
        EXPECT_EQ(trace(*object), loaded) << c.type;
        copy.reset();
        object.reset();
    }
}

// The bytes come from a separate writer and not from Save, so a mistake made alike in Save and
// Load would still show up here.
TEST_F(SpellObjectTest, LoadReadsTheWrittenForm) {
    world.effects.clear();
    SpellEffectSetup wall;
    wall.classCode = kEffectWall;
    wall.extent = {0.0f, 2.0f, 0.0f};
    SpellEffectSetup sound;
    sound.classCode = kEffectSoundSequence;
    SpellEffectSetup light;
    light.classCode = kEffectPointLight;
    ISpellEffect* w = world.CreateEffect(wall);
    ISpellEffect* s = world.CreateEffect(sound);
    ISpellEffect* l = world.CreateEffect(light);

    spellobjectwriter::SavedSpellObject saved;
    saved.position = {1.0f, 2.0f, 3.0f};
    // The form holds the position twice, and it is this second one that the loaded object reports.
    saved.positionAgain = {4.0f, 5.0f, 6.0f};
    saved.casterKey = kCaster;
    saved.targetKey = 99; // not in the world
    saved.targetPoint = {7.0f, 8.0f, 9.0f};
    saved.phase = 2;
    // The spell type sits in the upper 16 bits, so this is type 6 with 3 in the lower half.
    saved.identifier = 6 << 16 | 3;
    saved.strength = 25.0f;
    saved.duration = 40;
    saved.radius = 2.0f;
    saved.runes = {3, 0, 5, 0, 0, 0, 0, 0};
    saved.mainKey = w->GetKey();
    saved.soundKey = s->GetKey();
    saved.lightKey = l->GetKey();
    saved.ticksLeft = 12;
    saved.flags = 0x30;
    const std::vector<std::uint8_t> bytes = spellobjectwriter::SpellObjectBytes(saved);
    CMemoryStream stream;
    stream.Write(bytes.data(), int(bytes.size()));
    stream.Seek(0);
    CSpellObject o;
    ASSERT_TRUE(o.Load(stream, world));
    EXPECT_EQ(o.GetPosition().x, 4.0f);
    EXPECT_EQ(o.GetCasterKey(), kCaster);
    EXPECT_EQ(o.GetTargetKey(), -1);
    EXPECT_EQ(o.GetTargetPoint().y, 8.0f);
    EXPECT_EQ(o.GetSpellType(), 6);
    EXPECT_EQ(o.GetSpell().effect.strength, 25.0f);
    EXPECT_EQ(o.GetTicksLeft(), 12);
    EXPECT_EQ(o.GetFlags(), 0x30);
    EXPECT_EQ(o.GetMainEffect(), w);
    EXPECT_EQ(o.GetSoundEffect(), s);
    EXPECT_EQ(o.GetLightEffect(), l);
    EXPECT_EQ(world.Effect(w->GetKey())->refs, 3);
    // The mark is not part of what the writer fills in; loading a wall in phase 2 has to set it
    // again in the world.
    ASSERT_TRUE(o.IsAreaMarked());
    EXPECT_FLOAT_EQ(world.marks.back().first.halfExtents.y, 2.0f);
    // Saved again, the position appears twice as loaded and the runes stand.
    CMemoryStream again;
    o.Save(again);
    // The object keeps a single position and has dropped the unknown target, so the expected bytes
    // are adjusted to match before comparing.
    saved.position = saved.positionAgain;
    saved.targetKey = -1;
    EXPECT_EQ(std::vector<std::uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetSize()),
              spellobjectwriter::SpellObjectBytes(saved));
}

// Effects whose class their slot cannot hold are left out; bad streams fail
// and leave the object as it was.
TEST_F(SpellObjectTest, LoadRefusesWhatItCannotUse) {
    world.effects.clear();
    std::map<int, std::int32_t> keyOf;
    // One effect of each class code is put into the world, so that a slot left empty later is due
    // to its class and not to a missing key.
    for (int code : {72, 74, 75, 77, 78, 90, 94, 99}) {
        SpellEffectSetup setup;
        setup.classCode = code;
        keyOf[code] = world.CreateEffect(setup)->GetKey();
    }
    // The main slot takes five of the codes, the sound slot 72 and 99, and the light slot 75
    // alone. A key of the wrong class does not make loading fail: the slot stays null and the rest
    // of the object is loaded.
    struct SlotCase {
        int slot; // 0 main, 1 sound, 2 light
        int code;
        bool kept;
    };
    const SlotCase slots[] = {
        {0, 78, true},  {0, 74, true},  {0, 90, true},  {0, 77, true},  {0, 94, true},  {0, 72, false},
        {0, 75, false}, {0, 99, false}, {1, 72, true},  {1, 99, true},  {1, 74, false}, {1, 75, false},
        {2, 75, true},  {2, 72, false}, {2, 78, false}, {2, 90, false},
    };
    for (const SlotCase& c : slots) {
        spellobjectwriter::SavedSpellObject saved;
        saved.identifier = 1 << 16;
        saved.phase = 2;
        (c.slot == 0 ? saved.mainKey : c.slot == 1 ? saved.soundKey : saved.lightKey) = keyOf[c.code];
        const auto bytes = spellobjectwriter::SpellObjectBytes(saved);
        CMemoryStream stream;
        stream.Write(bytes.data(), int(bytes.size()));
        stream.Seek(0);
        CSpellObject o;
        ASSERT_TRUE(o.Load(stream, world));
        ISpellEffect* got = c.slot == 0   ? o.GetMainEffect()
                            : c.slot == 1 ? o.GetSoundEffect()
                                          : o.GetLightEffect();
        EXPECT_EQ(got != nullptr, c.kept) << c.slot << " " << c.code;
    }

    struct BadCase {
        const char* what;
        void (*spoil)(spellobjectwriter::SavedSpellObject&);
        // Bytes cut from the end of the written form. A cut of 1 leaves just the last field
        // incomplete, so the loader has to notice a failed read right up to the end.
        std::size_t cut;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    (void)nan;
    const BadCase bad[] = {
        {"unknown prototype", [](spellobjectwriter::SavedSpellObject& s) { s.identifier = 64 << 16; }, 0},
        {"type far out", [](spellobjectwriter::SavedSpellObject& s) { s.identifier = -1; }, 0},
        {"position nan",
         [](spellobjectwriter::SavedSpellObject& s) {
             s.positionAgain[1] = std::numeric_limits<float>::quiet_NaN();
         },
         0},
        {"position inf",
         [](spellobjectwriter::SavedSpellObject& s) {
             s.positionAgain[2] = std::numeric_limits<float>::infinity();
         },
         0},
        {"target point inf",
         [](spellobjectwriter::SavedSpellObject& s) {
             s.targetPoint[0] = -std::numeric_limits<float>::infinity();
         },
         0},
        {"short", [](spellobjectwriter::SavedSpellObject&) {}, 1},
        {"half", [](spellobjectwriter::SavedSpellObject&) {}, 60},
    };
    // The target of the failed loads is a running spell with effects of its own. Had Load stored
    // fields before checking them all, the comparison of the saved bytes below would show it.
    Make(1);
    object->Segment();
    const std::vector<std::uint8_t> before = Bytes(*object);
    for (const BadCase& c : bad) {
        spellobjectwriter::SavedSpellObject saved;
        // A type that loads in the slot test above, so that what each case spoils or cuts is the
        // reason for the refusal.
        saved.identifier = 1 << 16;
        c.spoil(saved);
        auto bytes = spellobjectwriter::SpellObjectBytes(saved);
        bytes.resize(bytes.size() - c.cut);
        CMemoryStream stream;
        stream.Write(bytes.data(), int(bytes.size()));
        stream.Seek(0);
        EXPECT_FALSE(object->Load(stream, world)) << c.what;
        EXPECT_EQ(Bytes(*object), before) << c.what;
    }
}

} // namespace
