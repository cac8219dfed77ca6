// The replicated effects: the factory, each class from the server's state
// through create and update bytes to a client mirror with the real factory
// on both sides, the classes' own rules, malformed payloads and the saved
// records at every version.
#include <limits>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "effect_host_fake.h"
#include "effects/objects/bird_effect.h"
#include "effects/objects/lightning_effect.h"
#include "effects/objects/missile_effects.h"
#include "effects/objects/particle_effects.h"
#include "effects/objects/point_light_effect.h"
#include "effects/objects/sound_effects.h"
#include "effects/objects/tornado_effect.h"
#include "effects/objects/visibility_effect.h"
#include "foundation/stream.h"
#include "render/light.h"

using namespace effectstest;

namespace {

// Seeking back to 0 matters because writing leaves the stream at its end, where ReadMessage would
// find no bytes.
void ToStream(CDeltaBytes& bytes, CMemoryStream& out) {
    out.Clear();
    out.Write(bytes.GetBuffer(), bytes.GetSize());
    out.Seek(0);
}

// The copy is independent of the effect's own buffer, so a test can cut it, patch it or hand it to
// several readers.
std::vector<std::uint8_t> ToVector(CDeltaBytes& bytes) {
    return std::vector<std::uint8_t>(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize());
}

// A server world and a client world, each with its own effect manager.
struct Worlds {
    // Members are built in this order and destroyed in reverse. Both hosts therefore exist before
    // a manager takes their address and are still there when the managers go.
    FakeEffectHost serverHost{true};
    FakeEffectHost clientHost{false};
    CEffectManager server{&serverHost};
    CEffectManager client{&clientHost};
    Worlds() {
        server.Init();
        client.Init();
    }

    // Creates the effect through the server's real factory. The cast gives null when the code
    // belongs to another class, which the expectation reports. The manager keeps the effect
    // registered, so tests do not delete the pointer.
    template <class T> T* Make(int code) {
        auto* effect = dynamic_cast<T*>(server.RegisterInstant(code, -1));
        EXPECT_NE(effect, nullptr);
        return effect;
    }
    // The create message's payload read by a new mirror under the same key.
    template <class T> T* Mirror(CEffect& effect, int expect = 1) {
        // WriteUpdate has to run first, because it packs the fields into the bytes that GetChanges
        // hands out. Passing true asks for the create form, which a mirror with no earlier state
        // can read.
        effect.WriteUpdate();
        CMemoryStream in;
        ToStream(effect.GetChanges(true), in);
        // Registering under the server effect's class code and key pairs the two objects, as the
        // mirror is built by the client's own factory and not copied.
        auto* mirror = dynamic_cast<T*>(client.RegisterInstant(effect.GetClassCode(), effect.GetKey()));
        EXPECT_NE(mirror, nullptr);
        // ReadMessage answers 1 for a payload it took and 0 for one it refused. The mirror is
        // returned either way, so the caller can look at its state.
        EXPECT_EQ(mirror->ReadMessage(kEffectCreateMode, in), expect);
        return mirror;
    }
    // Call this after Mirror, so that the update meets a mirror which already took the create
    // message. The result of ReadMessage is passed on for the caller to check, 1 meaning that the
    // update was applied.
    int Update(CEffect& effect, CEffect& mirror) {
        effect.WriteUpdate();
        CMemoryStream in;
        ToStream(effect.GetChanges(false), in);
        return mirror.ReadMessage(kEffectUpdateMode, in);
    }
};

// A tolerance of 0 demands equal values. Tests use that where a value is copied or set, and a
// small tolerance where it was rounded on the wire.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Position resolution of a coordinate on the wire.
constexpr float kCoordXY = 1.0f / 120.46875f;
// The box that the clamping test uses runs from -16 to 528 in x and y and from -32 to 160 in z.
// 544 * 120.46875 and 192 * 341.328125 both give 65535, the top of a 16-bit word. One step is thus
// about 0.0083 in x and y but only 0.0029 in z.
constexpr float kCoordZ = 1.0f / 341.328125f;

} // namespace

// ---------------------------------------------------------------------------
// Factory and base

TEST(EffectFactory, MakesEachOfTheTwelveClassesAndNothingElse) {
    // Class codes are plain characters, and the names are those that GetClassName must return,
    // letter for letter.
    const struct {
        int code;
        const char* name;
    } classes[] = {{'H', "CEffectSound"},      {'I', "CEffectAmbientSound"},   {'J', "CEffectParticle"},
                   {'K', "CEffectPointLight"}, {'M', "CEffectLightning"},      {'N', "CEffectArrow"},
                   {'Z', "CEffectWall"},       {'[', "CEffectArrowFigure"},    {'^', "CEffectShowVisibility"},
                   {'c', "CEffectSoundSeq"},   {'d', "CEffectMoshka"},         {'e', "CEffectTornado"}};
    FakeEffectHost host(true);
    CEffectManager manager(&host);
    manager.Init();
    for (const auto& c : classes) {
        CBaseObject* object = manager.RegisterInstant(c.code, -1);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(object->GetClassCode(), c.code);
        EXPECT_EQ(object->GetType(), c.code);
        EXPECT_STREQ(object->GetClassName(), c.name);
        // Besides its own code and name, each object must be a CEffect, since the tests drive the
        // objects through that base.
        EXPECT_NE(dynamic_cast<CEffect*>(object), nullptr);
        EXPECT_TRUE(IsEffectClassCode(c.code));
    }
    // 'G' and 'f' lie just outside the range from 'H' to 'e', and 'L' is a gap within it. The last
    // value has 'H' in its low 16 bits, so a factory that narrowed the code would wrongly make a
    // sound.
    const int others[] = {'L', 0, 255, -1, 'G', 'f', 0x10000 + 'H'};
    for (int code : others) {
        // Both ways of making an effect must refuse the code with null, and IsEffectClassCode must
        // agree with them.
        EXPECT_EQ(manager.Create(code), nullptr) << code;
        EXPECT_EQ(manager.RegisterInstant(code, -1), nullptr) << code;
        EXPECT_FALSE(IsEffectClassCode(code));
    }
}

// A field equal to its starting value costs one set bit and no value bytes, so an untouched effect
// has a payload made almost wholly of flags.
TEST(EffectBase, AFreshEffectSendsOneUnchangedBitPerComparedField) {
    Worlds w;
    // The light's payload: coord (3 fields), vec3 f16 (3), f16, vec3 f16 (3), word: 11 flag bits.
    auto* light = w.Make<CEffectPointLight>('K');
    light->WriteUpdate();
    // Eleven set bits, filled from the low end, give 0xFF for the first eight and 0x07 for the
    // other three. The five bits left over in the second byte stay 0.
    EXPECT_EQ(ToVector(light->GetChanges(true)), (std::vector<std::uint8_t>{0xFF, 0x07}));
    // The sound adds its text, written whole after the second flag byte's bits.
    auto* sound = w.Make<CEffectSound>('H');
    sound->WriteUpdate();
    const auto bytes = ToVector(sound->GetChanges(true));
    ASSERT_FALSE(bytes.empty());
    // A field sent in full with the value 0 would add zero bytes of its own, so a count of exactly
    // one shows that nothing but the text was written out.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 1) << "the empty name's terminator";
}

// Follows the change mark through its life: -1 before the first change, the host's tick once a
// setter runs, and the flag taken down again by WriteUpdate.
TEST(EffectBase, MarkChangedStampsTheHostsTickAndWriteUpdateClearsTheFlag) {
    Worlds w;
    auto* sound = w.Make<CEffectSound>('H');
    EXPECT_EQ(sound->changeTick, -1);
    // The host's tick must be set before the setter runs, because the setter stamps the value it
    // finds at that moment.
    w.serverHost.changeTick = 42;
    sound->SetVelocity(Vector3{0.5f, 0, 0});
    EXPECT_EQ(sound->changeTick, 42);
    EXPECT_TRUE(sound->GetFlags() & kEffectChanged);
    // SetVelocity derives moving from the vector: 1 here for a velocity of 0.5 in x, and 0 below
    // once the vector is zero.
    EXPECT_EQ(sound->moving, 1);
    sound->WriteUpdate();
    EXPECT_FALSE(sound->GetFlags() & kEffectChanged);
    sound->SetVelocity(Vector3{});
    EXPECT_EQ(sound->moving, 0);
}

TEST(EffectBase, PositionsArriveAtTheWiresResolution) {
    Worlds w;
    auto* light = w.Make<CEffectPointLight>('K');
    light->position = Vector3{123.456f, -7.89f, 33.3f};
    auto* mirror = w.Mirror<CEffectPointLight>(*light);
    // The first check allows the coarser x and y step on all three axes. The next one then holds z
    // to its own finer step.
    ExpectNear(mirror->position, light->position, kCoordXY);
    EXPECT_NEAR(mirror->position.z, light->position.z, kCoordZ);
}

TEST(EffectBase, PointsBeyondTheWiresBoxArriveAtItsNearestPointNotWrappedRound) {
    // The first two rows leave the box on both sides of each axis: x is -20 and then 1000, and
    // arrives as -16 and then 528. The third row sits exactly on the border, which must pass
    // unchanged, and the fourth is an ordinary point inside.
    const struct {
        Vector3 sent, arrives;
    } cases[] = {
        {{-20.0f, 600.0f, 200.0f}, {-16.0f, 528.0f, 160.0f}},
        {{1000.0f, -1000.0f, -40.0f}, {528.0f, -16.0f, -32.0f}},
        {{528.0f, -16.0f, 160.0f}, {528.0f, -16.0f, 160.0f}},
        {{100.0f, 50.0f, 2.0f}, {100.0f, 50.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        Worlds w;
        auto* bolt = w.Make<CEffectLightning>('M');
        // The middle stays inside; the end points are what is tested.
        bolt->SetEndPoints(c.sent, Vector3{100, 100, 2}, 1.0f);
        auto* mirror = w.Mirror<CEffectLightning>(*bolt);
        ExpectNear(mirror->startPoint, c.arrives, kCoordXY);
        // An update carries them the same way.
        bolt->SetEndPoints(Vector3{100, 100, 2}, c.sent, 1.0f);
        ASSERT_EQ(w.Update(*bolt, *mirror), 1);
        ExpectNear(mirror->endPoint, c.arrives, kCoordXY);
    }
}

// Two clients must not depend on each other: one set of bytes, written once, has to bring both
// mirrors to the same state.
TEST(EffectBase, TwoPlayersReadingTheSameUpdateBytesGetTheSameState) {
    Worlds w;
    auto* light = w.Make<CEffectPointLight>('K');
    light->range = 6.0f;
    FakeEffectHost secondHost(false);
    CEffectManager second(&secondHost);
    second.Init();
    auto* a = w.Mirror<CEffectPointLight>(*light);
    CMemoryStream in;
    // The create bytes can be fetched again without another WriteUpdate, so a second player gets
    // the same payload as the first.
    ToStream(light->GetChanges(true), in);
    auto* b = dynamic_cast<CEffectPointLight*>(second.RegisterInstant('K', light->GetKey()));
    ASSERT_EQ(b->ReadMessage(kEffectCreateMode, in), 1);
    light->colour = Vector3{1, 0.5f, 0.25f};
    light->position = Vector3{10, 20, 3};
    light->WriteUpdate();
    // Taken once and copied, so both mirrors read identical bytes. Calling WriteUpdate separately
    // for each reader could give the second one a different update.
    const auto update = ToVector(light->GetChanges(false));
    for (CEffectPointLight* mirror : {a, b}) {
        // Each reader gets its own stream, since reading moves the stream's position on.
        CMemoryStream u;
        u.Write(update.data(), int(update.size()));
        u.Seek(0);
        ASSERT_EQ(mirror->ReadMessage(kEffectUpdateMode, u), 1);
        ExpectNear(mirror->colour, light->colour, 0.01f);
        ExpectNear(mirror->position, light->position, 0.01f);
    }
}

// A payload has to be read to its end before any field is stored. Otherwise a cut near the end
// would leave the mirror with a new position and an old colour.
TEST(EffectBase, APayloadCutShortOrOverlongAppliesNothing) {
    Worlds w;
    auto* light = w.Make<CEffectPointLight>('K');
    light->position = Vector3{5, 5, 1};
    light->range = 3.0f;
    auto* mirror = w.Mirror<CEffectPointLight>(*light);
    light->position = Vector3{50, 60, 2};
    light->colour = Vector3{1, 1, 1};
    light->WriteUpdate();
    auto update = ToVector(light->GetChanges(false));
    const Vector3 before = mirror->position;
    // The size of the client's log is kept so that the last check can tell whether a refused
    // payload made the effect call its host.
    const std::size_t logged = w.clientHost.log.size();
    // Runs through each proper prefix, from no bytes at all to one byte short of the whole, so the
    // cut falls between fields as well as inside them.
    for (std::size_t cut = 0; cut < update.size(); ++cut) {
        CMemoryStream in;
        in.Write(update.data(), int(cut));
        in.Seek(0);
        EXPECT_EQ(mirror->ReadMessage(kEffectUpdateMode, in), 0) << cut;
        ExpectNear(mirror->position, before, 0.0f);
        // The light had no colour when the mirror was made, so 0 here means that the new colour of
        // 1 was not applied.
        EXPECT_EQ(mirror->colour.x, 0.0f);
    }
    EXPECT_EQ(w.clientHost.log.size(), logged) << "Start ran on a refused payload";
}

// ---------------------------------------------------------------------------
// Sounds

TEST(SoundEffects, ASampleTravelsFieldForFieldAndOneShotsOutliveTheirEffect) {
    // Both kinds of sample run through the same steps. They differ in how the play call is logged,
    // in the server's second tick and in what Reset does.
    for (int loop : {1, 0}) {
        Worlds w;
        auto* sound = w.Make<CEffectSound>('H');
        sound->position = Vector3{100, 200, 5};
        sound->SetName("nature\\fire.wav");
        sound->minDistance = 2.0f;
        sound->maxDistance = 30.0f;
        sound->loop = loop;
        sound->highPriority = 1;
        sound->SetVelocity(Vector3{0.25f, 0, 0});
        auto* mirror = w.Mirror<CEffectSound>(*sound);
        EXPECT_STREQ(mirror->name, "nature\\fire.wav");
        EXPECT_EQ(mirror->minDistance, 2.0f);
        EXPECT_EQ(mirror->maxDistance, 30.0f);
        // The effect's range is the distance at which the sample can last be heard, so it must
        // follow maxDistance.
        EXPECT_EQ(mirror->GetRange(), 30.0f);
        EXPECT_EQ(mirror->loop, loop);
        EXPECT_EQ(mirror->highPriority, 1);
        EXPECT_EQ(mirror->moving, 1);
        ExpectNear(mirror->velocity, sound->velocity, 0.001f);
        // The expected log line is built from the loop field and ends in "loop" or "once". It
        // appears during Mirror, as reading a create message also starts the effect.
        EXPECT_TRUE(w.clientHost.Logged(std::string("play nature\\fire.wav 1000") + (loop ? " loop" : " once")));
        // Moving: the sample follows each tick.
        mirror->Segment();
        EXPECT_TRUE(w.clientHost.Logged("move 0"));
        // Server: a one-shot ends in its second tick, a loop never.
        EXPECT_EQ(sound->Segment(), 1);
        EXPECT_EQ(sound->Segment(), loop);
        mirror->Reset();
        // Deleting the effect stops a loop, which would otherwise go on for ever. A one-shot is
        // left to play to its end, so no stop may be logged for it.
        EXPECT_EQ(w.clientHost.Logged("stop 0"), loop == 1);
    }
}

// The limit lies between 253 and 254 characters. A longer name is dropped whole rather than cut,
// since a shortened path would name another sample.
TEST(SoundEffects, ANameTooLongForTheFieldArrivesEmpty) {
    Worlds w;
    auto* sound = w.Make<CEffectSound>('H');
    sound->SetName(std::string(253, 'a'));
    EXPECT_EQ(std::strlen(sound->name), 253u);
    auto* mirror = w.Mirror<CEffectSound>(*sound);
    EXPECT_EQ(std::strlen(mirror->name), 253u);
    sound->SetName(std::string(254, 'a'));
    EXPECT_STREQ(sound->name, "");
}

// Choose returns the index of the next sample, with bit 30 set when that sample is to loop. With
// an opening, index 0 is the opening and the names start at 1; without one, the names start at 0.
TEST(SoundEffects, TheSequenceChooserFollowsItsTable) {
    CRandom random;
    // The draw of 7 lets the picks be checked by hand: they match 7 % n, plus 1 when there is an
    // opening. Four names give 7 % 4 = 3, so 3 without an opening and 4 with one. Counts of 0 and
    // 6 lie outside the random picks and give index 0, looped.
    const struct {
        bool opening;
        int n;
        std::uint32_t draw;
        int first, later;
    } cases[] = {
        {true, 1, 7, 0, 1 | (1 << 30)},  {true, 2, 7, 0, 2},           {true, 3, 7, 0, 2},
        {true, 4, 7, 0, 4},              {true, 5, 7, 0, 3},           {true, 0, 7, 1 << 30, 1 << 30},
        {true, 6, 7, 1 << 30, 1 << 30},  {false, 2, 7, 1, 1},          {false, 3, 7, 1, 1},
        {false, 4, 7, 3, 3},             {false, 5, 7, 2, 2},          {false, 1, 7, 1 << 30, 1 << 30},
        {false, 0, 7, 1 << 30, 1 << 30}, {false, 6, 7, 1 << 30, 1 << 30},
    };
    for (const auto& c : cases) {
        // With the same draw in each slot, the result does not depend on which slot the chooser
        // reads. The table and count are set again for each case, because earlier cases may have
        // used draws up.
        for (int i = 0; i < CRandom::kSize; ++i)
            random.results[i] = c.draw;
        random.count = CRandom::kSize;
        // The first call, with -1 and 0, is the choice at the start of the sequence. The second,
        // with 0 and 1, is the choice after a sample has played, when an opening must not come
        // again unless it loops.
        EXPECT_EQ(CEffectSoundSeq::Choose(c.opening, c.n, -1, 0, random), c.first) << c.opening << " " << c.n;
        EXPECT_EQ(CEffectSoundSeq::Choose(c.opening, c.n, 0, 1, random), c.later) << c.opening << " " << c.n;
    }
}

TEST(SoundEffects, ASequenceTravelsAndPlaysItsListThroughTheChooser) {
    Worlds w;
    auto* seq = w.Make<CEffectSoundSeq>('c');
    seq->position = Vector3{10, 10, 0};
    seq->names = {"a.wav", "b.wav"};
    seq->maxDistance = 25.0f;
    auto* mirror = w.Mirror<CEffectSoundSeq>(*seq);
    EXPECT_EQ(mirror->names, seq->names);
    EXPECT_EQ(mirror->name, "");
    EXPECT_EQ(mirror->sequenceHandle, 5);
    // The opening is empty, so the host's list holds just the two names and index 0 is already the
    // first of them.
    EXPECT_EQ(w.clientHost.sequence, seq->names);
    // Two names and no opening: random picks between them, never a loop.
    bool seen[2] = {false, false};
    for (int i = 0; i < 64; ++i) {
        // The chooser that the effect handed to its host is called as a player would call it: -1
        // on the first call and an earlier index after that.
        const int pick = w.clientHost.chooser(i == 0 ? -1 : 0, i);
        // A loop bit would make the pick neither 0 nor 1 and fail here. The assertion also has to
        // stop the test before the pick is used as an index into seen.
        ASSERT_TRUE(pick == 0 || pick == 1) << pick;
        seen[pick] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    // With an opening and six names the opening loops.
    auto* looped = w.Make<CEffectSoundSeq>('c');
    looped->name = "open.wav";
    looped->names.assign(6, "x.wav");
    auto* second = w.Mirror<CEffectSoundSeq>(*looped);
    // The opening goes in front of the six names, which makes seven entries.
    EXPECT_EQ(w.clientHost.sequence.size(), 7u);
    EXPECT_EQ(w.clientHost.chooser(-1, 0), 1 << 30);
    EXPECT_EQ(w.clientHost.chooser(0, 1), 1 << 30);
    second->Reset();
    // Reset stops the sequence by the handle that the host gave out, which is 5 in the fake.
    EXPECT_TRUE(w.clientHost.Logged("stop sequence 5"));
}

// A count is read before the names that it promises, so it must be checked against both the limit
// and the bytes that are left. Trusting it would mean reserving or reading far too much.
TEST(SoundEffects, SequenceCountsBeyondTheLimitOrTheBytesLeftAreRefused) {
    Worlds w;
    auto* seq = w.Make<CEffectSoundSeq>('c');
    seq->names = {"a.wav"};
    seq->WriteUpdate();
    auto bytes = ToVector(seq->GetChanges(true));
    // The count follows the position's three flags and the empty opening: find the word 1.
    std::size_t at = 0;
    for (; at + 4 <= bytes.size(); ++at) {
        // memcpy is used because the count may start at any byte offset, where reading it through
        // an int pointer would not be allowed.
        std::int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        if (v == 1)
            break;
    }
    // Makes sure that the search found the count and did not merely run off the end, since the
    // loop below writes four bytes at this offset.
    ASSERT_LT(at + 4, bytes.size());
    // 256 and 300 exceed the limit of 255. 40 is within it, but the payload holds the bytes of a
    // single name. -1 and 0x7FFFFFFF are the extremes that signed arithmetic on the count would
    // stumble over.
    for (std::int32_t count : {256, 300, 40, -1, 0x7FFFFFFF}) {
        auto bad = bytes;
        std::memcpy(bad.data() + at, &count, 4);
        CMemoryStream in;
        in.Write(bad.data(), int(bad.size()));
        in.Seek(0);
        auto* mirror = dynamic_cast<CEffectSoundSeq*>(w.client.RegisterInstant('c', -1));
        EXPECT_EQ(mirror->ReadMessage(kEffectCreateMode, in), 0) << count;
        // Refusal must leave no trace: no names taken over and no sequence started, so the handle
        // keeps its -1.
        EXPECT_TRUE(mirror->names.empty());
        EXPECT_EQ(mirror->sequenceHandle, -1);
    }
}

// The sizes cover an empty list, a short one, the longest that travels and one that is too long.
// For 300 names the first 255 are kept, so the last name to arrive is bird254.wav.
TEST(SoundEffects, AmbientListsTravelUpTo255NamesAndLongerOnesAreCut) {
    for (std::size_t n : {std::size_t(0), std::size_t(3), std::size_t(255), std::size_t(300)}) {
        Worlds w;
        auto* ambient = w.Make<CEffectAmbientSound>('I');
        for (std::size_t i = 0; i < n; ++i)
            ambient->names.push_back("bird" + std::to_string(i) + ".wav");
        ambient->innerRadius = 4.0f;
        ambient->outerRadius = 40.0f;
        ambient->minPause = 1000;
        ambient->maxPause = 5000;
        auto* mirror = w.Mirror<CEffectAmbientSound>(*ambient);
        const std::size_t kept = std::min<std::size_t>(n, 255);
        ASSERT_EQ(mirror->names.size(), kept);
        // The server's own list is cut as well when the message is written, so both sides hold the
        // same names afterwards.
        EXPECT_EQ(ambient->names.size(), kept);
        // An empty list has no last element, and calling back() on it would be undefined.
        if (kept) {
            EXPECT_EQ(mirror->names.back(), "bird" + std::to_string(kept - 1) + ".wav");
        }
        EXPECT_EQ(mirror->GetRange(), 40.0f);
        EXPECT_EQ(mirror->minPause, 1000);
        EXPECT_EQ(mirror->maxPause, 5000);
        EXPECT_EQ(mirror->ambientSlot, 3);
        ambient->position = Vector3{3, 3, 0};
        EXPECT_EQ(w.Update(*ambient, *mirror), 1);
        // An update sets the slot that the mirror already owns. Taking a new slot instead would
        // leave the old one playing at the former place.
        EXPECT_TRUE(w.clientHost.Logged("set ambient 3"));
        mirror->Reset();
        EXPECT_TRUE(w.clientHost.Logged("remove ambient 3"));
    }
}

// ---------------------------------------------------------------------------
// Particle sources and walls

TEST(ParticleEffects, ASourceTravelsAndItsEmitterTakesTheFields) {
    // Checks two hops: from the server's fields to the mirror's, and from there into the emitter
    // that the mirror creates for its type.
    Worlds w;
    auto* source = w.Make<CEffectParticle>('J');
    source->position = Vector3{20, 30, 1};
    source->typeId = 8201;
    source->SetSize(2.0f);
    source->SetParams(3.0f, 4.0f);
    source->SetTarget(Vector3{25, 30, 1});
    source->birthTick = 77;
    auto* mirror = w.Mirror<CEffectParticle>(*source);
    EXPECT_EQ(mirror->typeId, 8201);
    EXPECT_EQ(mirror->size, 2.0f);
    EXPECT_EQ(mirror->param1, 3.0f);
    EXPECT_EQ(mirror->param2, 4.0f);
    EXPECT_EQ(mirror->birthTick, 77);
    ExpectNear(mirror->target, source->target, 0.01f);
    ASSERT_NE(mirror->emitter, nullptr);
    EXPECT_FLOAT_EQ(mirror->emitter->sizeScale, 2.0f);
    // The two parameters become the half width and half depth of the area in which the emitter
    // works, in that order.
    EXPECT_EQ(mirror->emitter->areaHalfWidth, 3.0f);
    EXPECT_EQ(mirror->emitter->areaHalfDepth, 4.0f);
    ExpectNear(mirror->emitter->localPosition, mirror->position, 0.0f);
    source->SetSize(0.5f);
    // The new size must reach the running emitter and not just the mirror's field, or the picture
    // would stay as it was created.
    ASSERT_EQ(w.Update(*source, *mirror), 1);
    EXPECT_FLOAT_EQ(mirror->emitter->sizeScale, 0.5f);
}

// With a birth at tick 100, types 8194 and 8259 live 60 ticks and 8217 lives 120. The last tick
// that returns 1 is therefore 160 or 220. -1 marks a type that never ends by age.
TEST(ParticleEffects, OneShotTypesEndAfterTheirLifetime) {
    const struct {
        int type, lastTick;
    } cases[] = {{8194, 160}, {8217, 220}, {8259, 160}, {8201, -1}};
    for (const auto& c : cases) {
        Worlds w;
        auto* source = w.Make<CEffectParticle>('J');
        source->typeId = c.type;
        source->birthTick = 100;
        for (int t = 101; t <= 400; ++t) {
            // The host's tick is moved on by hand, because Segment judges the age by the tick
            // counter and not by how often it was called.
            w.serverHost.tick = t;
            const int keep = source->Segment();
            // The tick after the last one must be the first to return 0. The loop then breaks,
            // since an effect that has ended is not run again.
            if (c.lastTick < 0 || t <= c.lastTick) {
                ASSERT_EQ(keep, 1) << c.type << " at " << t;
            } else {
                EXPECT_EQ(keep, 0) << c.type << " at " << t;
                EXPECT_EQ(t, c.lastTick + 1);
                break;
            }
        }
    }
}

// A mirror created late runs its emitter ahead to the stage that the effect has reached. The
// expected count is the age, cut to the lifetime or to 30 for a steady source, less one and never
// below 0. An age of 45 gives 44, and an age of 100000 with a lifetime of 60 gives 59.
TEST(ParticleEffects, CatchUpIsCutToTheLifetimeOrThirtyAndNeverNegative) {
    const struct {
        int type;
        std::int32_t clientTick, birth;
        int ticks;
    } cases[] = {
        {8194, 145, 100, 44},  // an explosion seen late shows its stage
        {8201, 145, 100, 29},  // a steady source shows at most 29 ticks
        {8194, 100000, 0, 59}, // a counter far ahead catches up one lifetime
        {8217, 100000, 0, 119},
        {8201, 5, 100000, 0},  // a counter behind catches up nothing
        {8194, 101, 100, 0},
    };
    for (const auto& c : cases) {
        Worlds w;
        auto* source = w.Make<CEffectParticle>('J');
        source->typeId = c.type;
        source->birthTick = c.birth;
        // The client's tick has to be set before the mirror is made, as the catch-up happens while
        // the create message is handled.
        w.clientHost.tick = c.clientTick;
        auto* mirror = w.Mirror<CEffectParticle>(*source);
        // The fake host's emitter counts its ticks, which makes the catch-up visible.
        auto* emitter = dynamic_cast<CountingParticle*>(mirror->emitter);
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->ticks, c.ticks) << c.type << " " << c.clientTick << " " << c.birth;
    }
}

TEST(ParticleEffects, AGlideLandsExactlyOnItsTargetAndKeepsItsHeightOverTheSurface) {
    Worlds w;
    // The ground is a step: height 0 up to x = 12 and 2 beyond it.
    w.serverHost.surface = [](float x, float) { return x > 12.0f ? 2.0f : 0.0f; };
    auto* source = w.Make<CEffectParticle>('J');
    source->position = Vector3{10, 10, 1};
    source->SetTarget(Vector3{10.5f, 10, 0.5f});
    // The velocity covers 1 per tick, but the target is only about 0.71 away. The step must end on
    // the target instead of passing it and reaching x = 11.
    source->SetVelocity(Vector3{1, 0, 0});
    source->Segment();
    ExpectNear(source->position, Vector3{10.5f, 10, 0.5f}, 1e-6f);
    // Over a rise the glide keeps the target's height above the surface.
    source->position = Vector3{11, 10, 0.5f};
    source->SetTarget(Vector3{20, 10, 2.5f});
    // The target is 2.5 high over ground at 2, which is 0.5 above the surface. One tick moves x
    // from 11 to 13, past the step, so z must become 2 + 0.5 = 2.5 straight away.
    source->SetVelocity(Vector3{2, 0, 0});
    source->Segment();
    EXPECT_NEAR(source->position.x, 13.0f, 1e-5f);
    EXPECT_FLOAT_EQ(source->position.z, 2.5f);
}

// GetPosition is given the ids that a viewer can see. With a carrier set, the effect's own
// position serves as an offset from it, so (50, 50, 0) and (0, 0, 2) give (50, 50, 2).
TEST(ParticleEffects, AnEffectOnACarrierIsSeenOnlyByThoseWhoSeeTheCarrier) {
    Worlds w;
    w.serverHost.objects[9] = FakeObject{Vector3{50, 50, 0}};
    auto* source = w.Make<CEffectParticle>('J');
    source->position = Vector3{0, 0, 2};
    source->SetCarrier(9);
    ExpectNear(source->GetPosition({3, 9, 12}), Vector3{50, 50, 2}, 0.0f);
    // When the carrier is not in the list, the answer is a point far off the map, so a test by
    // distance drops the effect for that viewer.
    ExpectNear(source->GetPosition({3, 12}), Vector3{-1000000, -1000000, 0}, 0.0f);
    source->SetCarrier(44); // names nothing: its own position
    ExpectNear(source->GetPosition({}), Vector3{0, 0, 2}, 0.0f);
}

// AppliedSize lifts the magnitude to at least 0.001 and keeps the sign, so an emitter is never
// scaled by 0.
TEST(ParticleEffects, ASizeOfZeroStillScalesTheEmitterAndUnknownTypesLiveOnWithoutOne) {
    EXPECT_EQ(CEffectParticle::AppliedSize(0.0f), 0.001f);
    // Negative zero compares equal to zero, so the sign has to be taken from the sign bit and not
    // from a comparison with 0.
    EXPECT_EQ(CEffectParticle::AppliedSize(-0.0f), -0.001f);
    EXPECT_EQ(CEffectParticle::AppliedSize(-0.0001f), -0.001f);
    EXPECT_EQ(CEffectParticle::AppliedSize(2.0f), 2.0f);
    Worlds w;
    auto* source = w.Make<CEffectParticle>('J');
    source->typeId = 8201;
    source->SetSize(0.0f);
    auto* mirror = w.Mirror<CEffectParticle>(*source);
    ASSERT_NE(mirror->emitter, nullptr);
    EXPECT_FLOAT_EQ(mirror->emitter->sizeScale, 0.001f);
    auto* unknown = w.Make<CEffectParticle>('J');
    // An unknown type is still a valid message. The mirror simply has no emitter, and its Segment
    // has to cope with the null pointer.
    unknown->typeId = 9999;
    auto* none = w.Mirror<CEffectParticle>(*unknown);
    EXPECT_EQ(none->emitter, nullptr);
    EXPECT_EQ(none->Segment(), 1);
}

TEST(ParticleEffects, ExplosionsAndTendrilsLeaveFirePrintsAndAShotOriginPlacesTheSource) {
    Worlds w;
    // The last vector is the object's shot origin. It differs from the object's position at (1, 1,
    // 0), so the test can tell which of the two was used.
    w.clientHost.objects[4] = FakeObject{Vector3{1, 1, 0}, true, false, Vector3{60, 61, 3}};
    auto* blast = w.Make<CEffectParticle>('J');
    blast->typeId = 8194;
    blast->position = Vector3{30, 40, 0};
    blast->SetParams(2.0f, 3.0f);
    // 0x40000000 is a quarter of the 32-bit range, and the print's angle below comes out as a
    // quarter turn. The draw must be forced before Mirror, because the print is made when the
    // effect starts.
    w.clientHost.ForceDraws(0x40000000u);
    w.Mirror<CEffectParticle>(*blast);
    ASSERT_EQ(w.clientHost.prints.size(), 1u);
    EXPECT_EQ(w.clientHost.prints[0].outer, 3.0f);
    EXPECT_EQ(w.clientHost.prints[0].inner, 3.0f);
    EXPECT_NEAR(w.clientHost.prints[0].angle, 3.14159265f / 2.0f, 1e-5f);
    EXPECT_EQ(w.clientHost.prints[0].strength, 1.0f);
    auto* tendril = w.Make<CEffectParticle>('J');
    tendril->typeId = 8240;
    tendril->SetSize(1.5f);
    tendril->SetParams(1.0f, 1.0f);
    // Object 4 exists on the client alone, so the position is worked out there. The tendril's own
    // position is never set, and (60, 61, 3) can come only from the shooter.
    tendril->shooterId = 4;
    auto* mirror = w.Mirror<CEffectParticle>(*tendril);
    ASSERT_EQ(w.clientHost.prints.size(), 2u);
    EXPECT_EQ(w.clientHost.prints[1].outer, 1.5f);
    EXPECT_FLOAT_EQ(w.clientHost.prints[1].strength, 0.6f);
    EXPECT_TRUE(w.clientHost.Logged("shake 1.500000"));
    ExpectNear(mirror->position, Vector3{60, 61, 3}, 0.0f);
    // The shooter is cleared by the next tick.
    tendril->Segment();
    EXPECT_EQ(tendril->shooterId, -1);
}

// The wall's extent travels along with the fields it shares with a particle source, and it shapes
// both the emitter and the burnt print.
TEST(ParticleEffects, AWallCarriesItsExtentAndBurnsItsPrint) {
    Worlds w;
    auto* wall = w.Make<CEffectWall>('Z');
    wall->typeId = 8208;
    wall->position = Vector3{10, 10, 0};
    wall->SetSize(1.0f);
    wall->SetWallVector(Vector3{3, 4, 0});
    auto* mirror = w.Mirror<CEffectWall>(*wall);
    ExpectNear(mirror->wallVector, Vector3{3, 4, 0}, 0.01f);
    ASSERT_NE(mirror->emitter, nullptr);
    ExpectNear(mirror->emitter->auxVector, mirror->wallVector, 0.0f);
    ASSERT_EQ(w.clientHost.prints.size(), 1u);
    // The extent (3, 4, 0) has length 5. The outer radius is that length plus the inner radius of
    // 0.8, which gives 5.8, and the print is turned to the wall's direction of about 0.927
    // radians.
    EXPECT_NEAR(w.clientHost.prints[0].outer, 5.8f, 1e-3f);
    EXPECT_NEAR(w.clientHost.prints[0].inner, 0.8f, 1e-5f);
    EXPECT_NEAR(w.clientHost.prints[0].angle, std::atan2(4.0f, 3.0f), 1e-3f);
    // A wall payload cut before its extent is refused whole.
    wall->WriteUpdate();
    auto bytes = ToVector(wall->GetChanges(true));
    CMemoryStream in;
    in.Write(bytes.data(), int(bytes.size()) - 1);
    in.Seek(0);
    auto* cut = dynamic_cast<CEffectWall*>(w.client.RegisterInstant('Z', -1));
    EXPECT_EQ(cut->ReadMessage(kEffectCreateMode, in), 0);
    EXPECT_EQ(cut->emitter, nullptr);
    // The type comes before the missing bytes, so its 0 shows that even the fields that were read
    // whole were not applied.
    EXPECT_EQ(cut->typeId, 0);
}

// ---------------------------------------------------------------------------
// Point lights

TEST(PointLightEffect, NegativeRangesSetBitTenAndSmallRadiusChangesOnlyMove) {
    Worlds w;
    auto* light = w.Make<CEffectPointLight>('K');
    // The sign of the range is not a distance. The light gets the radius 4 and its square 16,
    // while the minus sign is carried by the kLightNegative flag.
    light->range = -4.0f;
    light->colour = Vector3{1, 0.5f, 0};
    light->lightFlags = 0x40;
    auto* mirror = w.Mirror<CEffectPointLight>(*light);
    ASSERT_NE(mirror->light, nullptr);
    EXPECT_EQ(mirror->light->State().description.range, 4.0f);
    EXPECT_EQ(mirror->light->State().rangeSquared, 16.0f);
    EXPECT_TRUE(mirror->light->GetFlags() & kLightNegative);
    EXPECT_TRUE(mirror->light->GetFlags() & 0x40);
    EXPECT_TRUE(mirror->IsLightRegistered());
    EXPECT_EQ(mirror->GetLightReach(), 96.0f);
    // Emptied so that the comparison below sees just the calls made by the update.
    w.clientHost.log.clear();
    // The sign changes but the radius stays 4, so the flag must go without the light being taken
    // out and added again.
    light->range = 4.0f;
    ASSERT_EQ(w.Update(*light, *mirror), 1);
    EXPECT_FALSE(mirror->light->GetFlags() & kLightNegative);
    EXPECT_EQ(w.clientHost.log, std::vector<std::string>{"move light"});
    // A radius change of 0.0005 only moves the light, one of 0.01 adds it anew.
    w.clientHost.log.clear();
    // The range is set on the mirror itself and Start called by hand, so that rounding on the wire
    // cannot swallow so small a step.
    mirror->range = 4.0005f;
    mirror->Start(kEffectUpdateMode);
    EXPECT_EQ(w.clientHost.log, std::vector<std::string>{"move light"});
    w.clientHost.log.clear();
    mirror->range = 4.01f;
    mirror->Start(kEffectUpdateMode);
    // The order matters: the light is taken out with its old reach before it is added with the new
    // one.
    EXPECT_EQ(w.clientHost.log, (std::vector<std::string>{"remove light", "add light"}));
    EXPECT_FLOAT_EQ(mirror->light->State().description.range, 4.01f);
}

// One divided by a squared range of 0 would be infinite and spoil the lighting sums, so the
// reciprocal is set to 0. Such a light reaches nothing and is not added to the terrain.
TEST(PointLightEffect, ARangeOfZeroGivesAnInverseOfZeroAndStaysOutOfTheTerrain) {
    Worlds w;
    auto* light = w.Make<CEffectPointLight>('K');
    light->colour = Vector3{1, 1, 1};
    auto* mirror = w.Mirror<CEffectPointLight>(*light);
    ASSERT_NE(mirror->light, nullptr);
    EXPECT_EQ(mirror->light->State().reciprocalRangeSquared, 0.0f);
    EXPECT_FALSE(mirror->IsLightRegistered());
    EXPECT_FALSE(w.clientHost.Logged("add light"));
    // Neither a tick nor the delete may take out a light that was never added.
    mirror->Segment();
    mirror->Reset();
    EXPECT_FALSE(w.clientHost.Logged("remove light"));
}

// Between registrations the light is merely moved, and the sixteenth tick adds it again at its new
// place. Sixteen ticks therefore log 15 moves and one add.
TEST(PointLightEffect, AMovingLightIsRegisteredAnewOnEverySixteenthClientTick) {
    Worlds w;
    auto* light = w.Make<CEffectPointLight>('K');
    light->range = 5.0f;
    light->SetVelocity(Vector3{0.1f, 0, 0});
    auto* mirror = w.Mirror<CEffectPointLight>(*light);
    EXPECT_TRUE(mirror->light->GetFlags() & kLightMoves);
    w.clientHost.log.clear();
    for (int t = 1; t <= 16; ++t) {
        // The server's counter stays at 0: the client's own decides.
        w.clientHost.tick = t;
        mirror->Segment();
    }
    EXPECT_EQ(std::count(w.clientHost.log.begin(), w.clientHost.log.end(), "move light"), 15);
    EXPECT_EQ(std::count(w.clientHost.log.begin(), w.clientHost.log.end(), "add light"), 1);
    // Sixteen steps of 0.1 from x = 0 end at 1.6, so the tick that registers the light anew moves
    // it as well.
    EXPECT_NEAR(mirror->light->State().description.position[0], 1.6f, 0.01f);
}

// ---------------------------------------------------------------------------
// Lightning

TEST(LightningEffect, EndsFollowTheirObjectsOrStayAsSetUp) {
    Worlds w;
    // The three objects cover the cases for an end: a unit, an object that is no unit, and a unit
    // with a shot origin of its own.
    w.clientHost.objects[1] = FakeObject{Vector3{10, 10, 2}};
    w.clientHost.objects[2] = FakeObject{Vector3{0, 0, 0}, false};
    w.clientHost.objects[3] = FakeObject{Vector3{0, 0, 0}, true, false, Vector3{4, 5, 6}};
    auto* bolt = w.Make<CEffectLightning>('M');
    bolt->SetEndPoints(Vector3{0, 0, 0}, Vector3{20, 0, 4}, 2.0f);
    // The effect's position is the middle of its ends: (0, 0, 0) and (20, 0, 4) give (10, 0, 2).
    ExpectNear(bolt->position, Vector3{10, 0, 2}, 0.0f);
    bolt->SetDemon(1);
    auto* still = w.Mirror<CEffectLightning>(*bolt);
    EXPECT_EQ(still->kind, 2.0f);
    EXPECT_EQ(still->demon, 1);
    ASSERT_NE(still->bolt, nullptr);
    EXPECT_TRUE(still->bolt->IsSetUp());
    // Without objects the ends stay whatever updates bring.
    bolt->SetEndPoints(Vector3{1, 1, 1}, Vector3{2, 2, 2}, 2.0f);
    ASSERT_EQ(w.Update(*bolt, *still), 1);
    still->Segment();
    // The update carried a start of (1, 1, 1), yet the bolt keeps the start with which it was
    // first set up.
    ExpectNear(still->bolt->GetMain().start, Vector3{0, 0, 0}, 0.01f);

    auto* following = w.Make<CEffectLightning>('M');
    // The first id belongs to the start and the second to the end. An end tied to a usable object
    // overrides the point given by SetEndPoints.
    following->SetObjects(2, 1);
    following->SetEndPoints(Vector3{7, 7, 7}, Vector3{0, 0, 0}, 1.0f);
    auto* mirror = w.Mirror<CEffectLightning>(*following);
    // The end aims 1 above the object's position, so a height of 2 becomes 3.
    ExpectNear(mirror->endPoint, Vector3{10, 10, 3}, 0.0f);
    ExpectNear(mirror->startPoint, Vector3{7, 7, 7}, 0.01f);  // a start object that is no unit
    following->SetObjects(3, 1);
    ASSERT_EQ(w.Update(*following, *mirror), 1);
    // The start comes from the unit's shot origin and not from its position at (0, 0, 0).
    ExpectNear(mirror->startPoint, Vector3{4, 5, 6}, 0.0f);
}

// ---------------------------------------------------------------------------
// Missiles

TEST(MissileEffects, SpellMissilesStepAndFigureArrowsFlyTwiceAsFar) {
    Worlds w;
    w.serverHost.objects[5] = FakeObject{Vector3{2.5f, 0, 0}};
    auto* arrow = w.Make<CEffectArrow>('N');
    arrow->SetTarget(5);
    int ticks = 0;
    // Counts the ticks that return 1, so the one that ends the flight is added below. The bound of
    // 10 keeps a missile that never arrives from hanging the test.
    while (arrow->Segment() == 1 && ticks < 10)
        ++ticks;
    // A figure arrow covers about 1.333 per tick, and this arrow half of that, about 0.667. A
    // distance of 2.5 needs 3.75 steps, so the fourth tick arrives and lands exactly on the
    // target.
    EXPECT_EQ(ticks + 1, 4);
    ExpectNear(arrow->position, Vector3{2.5f, 0, 0}, 1e-5f);

    w.serverHost.objects[6] = FakeObject{Vector3{10, 0, 0}};
    auto* figure = w.Make<CEffectArrowFigure>('[');
    figure->SetTarget(6);
    EXPECT_EQ(figure->Segment(), 1);
    EXPECT_NEAR(figure->position.x, 1.3333334f, 1e-6f);
}

TEST(MissileEffects, ALostTargetStopsTheMissileWithoutAHitAndADeadShooterStillHits) {
    Worlds w;
    // The target is 1 away, less than one step of a figure arrow, so the very first tick hits.
    w.serverHost.objects[5] = FakeObject{Vector3{1, 0, 0}, true};
    w.serverHost.objects[8] = FakeObject{Vector3{0, 0, 0}, true};
    auto* figure = w.Make<CEffectArrowFigure>('[');
    figure->SetTarget(5);
    figure->shooterId = 8;
    // The shooter goes after the shot was fired. The hit must still be reported, with -1 in place
    // of an id that no longer names anything.
    w.serverHost.objects.erase(8);
    EXPECT_EQ(figure->Segment(), 0);
    ASSERT_EQ(w.serverHost.hits.size(), 1u);
    EXPECT_EQ(w.serverHost.hits[0].target, 5);
    EXPECT_EQ(w.serverHost.hits[0].shooter, -1);

    auto* lost = w.Make<CEffectArrowFigure>('[');
    lost->position = Vector3{3, 3, 0};
    // Object 77 was never there. The missile ends without moving, and the number of hits stays at
    // the one from the first part.
    lost->SetTarget(77);
    EXPECT_EQ(lost->Segment(), 0);
    ExpectNear(lost->position, Vector3{3, 3, 0}, 0.0f);
    EXPECT_EQ(w.serverHost.hits.size(), 1u);
}

TEST(MissileEffects, AnArrowTravelsWithItsPartsAndClimbsOverTheGround) {
    Worlds w;
    // The target has to exist in both worlds, because each side steers its own copy of the
    // missile.
    w.serverHost.objects[5] = FakeObject{Vector3{20, 0, 1}, true};
    w.clientHost.objects[5] = FakeObject{Vector3{20, 0, 1}, true};
    w.clientHost.objects[9] = FakeObject{Vector3{0, 0, 0}, true, false, Vector3{0.5f, 0.5f, 1.5f}};
    auto* arrow = w.Make<CEffectArrow>('N');
    arrow->lightColour = Vector3{1, 0, 0};
    arrow->lightRange = 6.0f;
    arrow->particleType = 8201;
    arrow->particleSize = 0.5f;
    arrow->soundName = "magic\\missile.wav";
    arrow->SetTarget(5);
    // A launched missile with a known shooter starts at the shooter's shot origin, as the position
    // check after Mirror shows.
    arrow->launched = 1;
    arrow->shooterId = 9;
    auto* mirror = w.Mirror<CEffectArrow>(*arrow);
    EXPECT_EQ(mirror->soundName, "magic\\missile.wav");
    EXPECT_EQ(mirror->particleType, 8201);
    ExpectNear(mirror->position, Vector3{0.5f, 0.5f, 1.5f}, 0.0f);  // fired from the shot origin
    EXPECT_NE(mirror->trail.emitter, nullptr);
    ASSERT_NE(mirror->glow.light, nullptr);
    // 2112 is 2048 + 64, and comparing the masked value with the whole mask requires both bits and
    // not just one of them.
    EXPECT_EQ(mirror->glow.light->GetFlags() & 2112, 2112);
    EXPECT_TRUE(w.clientHost.Logged("play magic\\missile.wav 0 loop"));
    // On the client a missile 0.4 below the surface plus 1 climbs by 0.2.
    mirror->position = Vector3{0, 0, 0.6f};
    mirror->Segment();
    EXPECT_NEAR(mirror->velocity.z, 0.2f, 1e-6f);
    // The trail's emitter has to be moved along each tick, or the particles would stay behind at
    // the launch point.
    ExpectNear(mirror->trail.emitter->localPosition, mirror->position, 0.0f);
    mirror->Reset();
    EXPECT_TRUE(w.clientHost.Logged("stop 0"));

    auto* figure = w.Make<CEffectArrowFigure>('[');
    figure->SetTarget(5);
    auto* shown = w.Mirror<CEffectArrowFigure>(*figure);
    EXPECT_TRUE(w.clientHost.Logged("figure efar1 arrow01"));
    // The id is used as a key into the fake's figures below, so a missing figure must stop the
    // test here.
    ASSERT_NE(shown->figure, 0);
    shown->Segment();
    ExpectNear(w.clientHost.figures[shown->figure], shown->position, 0.0f);
    shown->Reset();
    // The figure belongs to the effect, and Reset has to give it back to the host.
    EXPECT_TRUE(w.clientHost.figures.empty());
}

// ---------------------------------------------------------------------------
// Visibility

namespace {
// Builds an area as the host supplies it: four 32-bit numbers for x, y, width and height, then one
// byte per cell.
std::vector<std::uint8_t> Area(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               std::uint8_t value) {
    std::vector<std::uint8_t> bytes(16);
    const std::int32_t head[4] = {x, y, width, height};
    std::memcpy(bytes.data(), head, 16);
    // A negative side counts as 0 here. Converted to std::size_t it would become an enormous size.
    bytes.resize(16 + std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)), value);
    return bytes;
}
} // namespace

TEST(VisibilityEffect, TheAreaTravelsWholeAndOnlyWhenItChanges) {
    Worlds w;
    w.serverHost.objects[1] = FakeObject{Vector3{5, 6, 0}, true};
    w.serverHost.objects[2] = FakeObject{Vector3{9, 9, 0}, true};
    w.serverHost.sightArea = Area(3, 4, 3, 2, 1);
    auto* sight = w.Make<CEffectShowVisibility>('^');
    // The second id is the viewer whose position the effect takes over. Setting the units does not
    // mark a change, as there is no area to send yet.
    sight->SetUnits(2, 1);
    EXPECT_FALSE(sight->GetFlags() & kEffectChanged);
    w.serverHost.changeTick = 1;
    EXPECT_EQ(sight->Segment(), 1);
    ExpectNear(sight->position, Vector3{5, 6, 0}, 0.0f);
    EXPECT_EQ(sight->changeTick, 1);
    // A 3 x 2 area is a block of 22 bytes behind its one-byte length.
    sight->WriteUpdate();
    const auto bytes = ToVector(sight->GetChanges(false));
    // The block holds the head of 16 bytes and 3 * 2 = 6 cells, which makes 22. Its length byte
    // reads 44, which is twice 22.
    ASSERT_EQ(bytes.size(), 23u);
    EXPECT_EQ(bytes[0], 44);
    // The same area again is no change.
    w.serverHost.changeTick = 2;
    sight->Segment();
    EXPECT_EQ(sight->changeTick, 1);
    EXPECT_FALSE(sight->GetFlags() & kEffectChanged);

    // Although nothing has changed since the last write, the create message must still carry the
    // whole area, as this client has never seen it.
    auto* mirror = w.Mirror<CEffectShowVisibility>(*sight);
    EXPECT_EQ(mirror->area, w.serverHost.sightArea);
    EXPECT_EQ(mirror->fogArea, 11);
    EXPECT_EQ(w.clientHost.fogAreas.back(), w.serverHost.sightArea);
    // The viewer gone: the effect ends; the client's delete fades its area.
    w.serverHost.objects.erase(1);
    EXPECT_EQ(sight->Segment(), 0);
    mirror->Reset();
    // The empty area is handed over before the fog area is released, so that what it showed can
    // fade out.
    EXPECT_EQ(w.clientHost.fogAreas.back(), CEffectShowVisibility::EmptyArea());
    EXPECT_TRUE(w.clientHost.Logged("release fog 11"));
}

TEST(VisibilityEffect, MalformedAreasAreRefused) {
    // The rows show one area that fits and ways to break it: no width, a negative height, a cell
    // missing, a byte too many, half a head, and 110 cells on a map of 100.
    const struct {
        std::vector<std::uint8_t> bytes;
        bool ok;
    } cases[] = {
        {Area(0, 0, 3, 2, 1), true},
        {Area(0, 0, 0, 2, 1), false},
        {Area(0, 0, 3, -2, 1), false},
        {[] { auto a = Area(0, 0, 3, 2, 1); a.pop_back(); return a; }(), false},
        {[] { auto a = Area(0, 0, 3, 2, 1); a.push_back(0); return a; }(), false},
        {std::vector<std::uint8_t>(8, 0), false}, // the head cut short
        {Area(0, 0, 11, 10, 0), false}, // more cells than the map's 100
    };
    for (const auto& c : cases) {
        FakeEffectHost host(false);
        host.mapCells = 100;
        CEffectManager manager(&host);
        manager.Init();
        auto* mirror = dynamic_cast<CEffectShowVisibility*>(manager.RegisterInstant('^', 1));
        // The payload is written by hand, because a real effect could not be relied on to send
        // such areas.
        CDeltaStateBlock writer;
        writer.BeginWrite(false);
        CMemoryStream area;
        area.Write(c.bytes.data(), int(c.bytes.size()));
        writer.WriteStream(area);
        writer.Finish();
        CMemoryStream in;
        ToStream(writer.GetCreationChanges(), in);
        EXPECT_EQ(mirror->ReadMessage(kEffectCreateMode, in), c.ok ? 1 : 0) << c.bytes.size();
        // A refused area must not claim fog from the host, so the id keeps its -1.
        EXPECT_EQ(mirror->fogArea, c.ok ? 11 : -1);
    }
    // Widths whose product overflows 32 bits are refused too.
    auto huge = Area(0, 0, 1, 1, 0);
    // 0x10000 * 0x10001 is 4295032832, which wraps to 65536 in 32 bits. The product has to be
    // formed in a wider type to be compared rightly. The two values go in at offset 8, after x and
    // y.
    const std::int32_t dims[2] = {0x10000, 0x10001};
    std::memcpy(huge.data() + 8, dims, 8);
    EXPECT_FALSE(CEffectShowVisibility::IsValidArea(huge, 0));
}

// ---------------------------------------------------------------------------
// Tornado

TEST(TornadoEffect, LaunchDrawsItsSpeedAndStrikesEveryEighthTickUntilTheLastStretch) {
    Worlds w;
    auto* tornado = w.Make<CEffectTornado>('e');
    // Forcing the draws to 0 fixes the speed at 0.096 per tick. A path of 12 then takes 12 / 0.096
    // = 125 ticks.
    w.serverHost.ForceDraws(0);
    w.serverHost.tick = 500;
    tornado->Launch(Vector3{0, 0, 0}, Vector3{12, 0, 0});
    EXPECT_EQ(tornado->ticksLeft, 125);
    EXPECT_NEAR(tornado->velocity.x, 0.096f, 1e-6f);
    EXPECT_EQ(tornado->startTick, 500);

    w.serverHost.objects[1] = FakeObject{Vector3{0, 0, 0}, true, true};
    w.serverHost.objects[2] = FakeObject{Vector3{0, 6, 0}, true, true}; // beyond 5.0
    w.serverHost.objects[3] = FakeObject{Vector3{0, 1, 0}, true, false}; // no player
    // The column is held at the origin, so the distances to the three objects stay the same
    // through all the strikes.
    tornado->SetVelocity(Vector3{});
    tornado->position = Vector3{0, 0, 0};
    tornado->ticksLeft = 40;
    int steps = 0;
    while (tornado->Segment() == 1)
        ++steps;
    // A count of 40 allows 40 ticks that return 1, and the next one ends the column.
    EXPECT_EQ(steps + 1, 41);
    // Five of the 41 ticks are multiples of eight, yet there are three strikes, because the column
    // no longer strikes in its last stretch. Only the near player is hit.
    ASSERT_EQ(w.serverHost.strikes.size(), 3u);
    for (const auto& s : w.serverHost.strikes) {
        EXPECT_EQ(s.id, 1);
        EXPECT_EQ(s.skill, 100.0f);
        EXPECT_EQ(s.damage, 5.0f);
        EXPECT_EQ(s.kind, 1);
    }

    auto* still = w.Make<CEffectTornado>('e');
    // Start and goal are the same point, so there is no direction to scale. The column must get no
    // ticks and no velocity instead of the result of a division by zero.
    still->Launch(Vector3{3, 3, 0}, Vector3{3, 3, 0});
    EXPECT_EQ(still->ticksLeft, 0);
    EXPECT_EQ(still->moving, 0);
    EXPECT_EQ(still->Segment(), 0);

    // A spent count from a message or a save ends the column and stays put,
    // even at the lowest value the field can hold.
    for (std::int32_t spent : {-1, -500, std::numeric_limits<std::int32_t>::min()}) {
        // Counting down from the lowest 32-bit value would overflow, so a spent count is set to -1
        // and not decremented.
        still->ticksLeft = spent;
        EXPECT_EQ(still->Segment(), 0) << spent;
        EXPECT_EQ(still->ticksLeft, -1) << spent;
    }
}

TEST(TornadoEffect, TheClientColumnHowlsMovesAndStartsWithoutCatchUp) {
    Worlds w;
    auto* tornado = w.Make<CEffectTornado>('e');
    w.serverHost.ForceDraws(0);
    tornado->Launch(Vector3{10, 10, 0}, Vector3{10, 40, 0});
    // The client's tick is far ahead of the launch, so a catch-up like that of the particle
    // sources would show in the column's tick count.
    w.clientHost.tick = 900;
    auto* mirror = w.Mirror<CEffectTornado>(*tornado);
    EXPECT_EQ(mirror->ticksLeft, tornado->ticksLeft);
    // No tolerance is allowed: unlike the positions of the other effects, these must arrive
    // without any rounding.
    ExpectNear(mirror->position, tornado->position, 0.0f);
    ExpectNear(mirror->velocity, tornado->velocity, 0.0f);
    EXPECT_TRUE(w.clientHost.Logged("play nature\\tornado\\circle.wav 0 loop"));
    auto* column = dynamic_cast<CountingParticle*>(mirror->column);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->ticks, 0);
    mirror->Segment();
    // The column and its howl are separate things in the host, and both have to follow the effect
    // each tick.
    ExpectNear(column->localPosition, mirror->position, 0.0f);
    EXPECT_TRUE(w.clientHost.Logged("move 0"));
    mirror->Reset();
    EXPECT_TRUE(w.clientHost.Logged("stop 0"));
}

// ---------------------------------------------------------------------------
// Bird

TEST(BirdEffect, ShowsUpFliesAtMostFiveTicksAStepAndGivesUpOffTheMap) {
    Worlds w;
    // The bird is made straight on the client, with no server effect and no message behind it.
    auto* bird = dynamic_cast<CEffectMoshka*>(w.client.RegisterInstant('d', -1));
    ASSERT_NE(bird, nullptr);
    w.clientHost.objects[3] = FakeObject{Vector3{100, 100, 0}};
    // With the draws at 0 the bird appears 50 along x and 30 above its object, at (150, 100, 30).
    w.clientHost.ForceDraws(0);
    ASSERT_TRUE(bird->Attach(3));
    // The figure is made, then started from its first animation.
    const auto made = std::find(w.clientHost.log.begin(), w.clientHost.log.end(), "figure unmobi bird00");
    ASSERT_NE(made, w.clientHost.log.end());
    ASSERT_NE(made + 1, w.clientHost.log.end());
    EXPECT_EQ(made[1], "first animation " + std::to_string(bird->figure));
    ExpectNear(bird->figurePosition, Vector3{150, 100, 30}, 1e-4f);
    EXPECT_EQ(bird->phase, 0);
    EXPECT_EQ(bird->timer, 200.0f);
    // A pause of 20 ticks moves the bird by at most 5 ticks' worth.
    bird->Fly(20.0f);
    const Vector3 d = VecSub(bird->figurePosition, Vector3{150, 100, 30});
    const float moved = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float distance = std::sqrt(50.0f * 50.0f + 30.0f * 30.0f);
    // The speed grows with the root of the distance. A distance of about 58.31 gives 7.636 * 0.03
    // + 0.3 = 0.529 per tick, so about 2.65 in five ticks.
    EXPECT_NEAR(moved, (std::sqrt(distance) * 0.03f + 0.3f) * 5.0f, 1e-3f);
    // The object leaves: the bird freezes.
    w.clientHost.objects.erase(3);
    const Vector3 frozen = bird->figurePosition;
    bird->Fly(21.0f);
    // Without its object the bird has no goal. It must stay where it was, though time has moved
    // on.
    ExpectNear(bird->figurePosition, frozen, 0.0f);
    bird->Reset();
    EXPECT_TRUE(w.clientHost.figures.empty());

    // Off the map no point sees the object: after 64 tries there is no bird.
    w.clientHost.objects[3] = FakeObject{Vector3{100, 100, 0}};
    w.clientHost.lineOfSight = [](const Vector3&, const Vector3&) { return 0.0f; };
    w.clientHost.sightQueries.clear();
    EXPECT_FALSE(bird->Attach(3));
    // Each try asks for the line of sight once and starts 3 higher than the one before. The fixed
    // number of tries makes the search end even where nothing is visible.
    EXPECT_EQ(w.clientHost.sightQueries.size(), 64u);
    EXPECT_NEAR(w.clientHost.sightQueries[1].z - w.clientHost.sightQueries[0].z, 3.0f, 1e-4f);
    EXPECT_TRUE(w.clientHost.figures.empty());
}

TEST(BirdEffect, CirclesItsObjectAndLeavesEvenWhenNoDepartureIsSeen) {
    Worlds w;
    auto* bird = dynamic_cast<CEffectMoshka*>(w.client.RegisterInstant('d', -1));
    w.clientHost.objects[3] = FakeObject{Vector3{100, 100, 0}};
    w.clientHost.ForceDraws(0);
    ASSERT_TRUE(bird->Attach(3));
    float now = 0.0f;
    // The time limits in these loops turn a bird that is stuck in a phase into a failed check
    // instead of an endless test.
    while (bird->phase == 0 && now < 400.0f)
        bird->Fly(now += 1.0f);
    ASSERT_EQ(bird->phase, 1);
    // No departure point is ever seen: the bird still leaves.
    w.clientHost.lineOfSight = [](const Vector3&, const Vector3&) { return 0.0f; };
    while (bird->phase == 1 && now < 1000.0f)
        bird->Fly(now += 1.0f);
    EXPECT_EQ(bird->phase, 2);
    while (bird->figure != 0 && now < 2000.0f)
        bird->Fly(now += 1.0f);
    // Losing the figure marks the end of the departure, so a figure of 0 is what the last loop
    // waits for.
    EXPECT_EQ(bird->figure, 0) << "the bird vanished";
}

// ---------------------------------------------------------------------------
// Saved records

namespace {

// Fills every saved field of an effect with a distinct value.
void Fill(CEffect& effect) {
    effect.position = Vector3{1.5f, 2.5f, 3.5f};
    effect.velocity = Vector3{0.25f, 0, -0.5f};
    effect.birthTick = 321;
    // The first cast that fits decides the branch. If one class derives from another, the derived
    // one has to be asked first, or its own fields would never be filled.
    if (auto* e = dynamic_cast<CEffectSound*>(&effect)) {
        e->SetName("a.wav");
        e->minDistance = 2;
        e->maxDistance = 9;
        // A fresh sound loops, so 0 is the value that shows whether the field was really saved.
        e->loop = 0;
        e->highPriority = 1;
    } else if (auto* e = dynamic_cast<CEffectSoundSeq*>(&effect)) {
        e->name = "o.wav";
        e->names = {"x.wav", "y.wav"};
        e->maxDistance = 7;
        e->highPriority = 1;
    } else if (auto* e = dynamic_cast<CEffectAmbientSound*>(&effect)) {
        e->names = {"p.wav"};
        e->outerRadius = 8;
        e->maxPause = 99;
    } else if (auto* e = dynamic_cast<CEffectWall*>(&effect)) {
        e->typeId = 8208;
        e->shooterId = 4;
        e->param1 = 2;
        e->wallVector = Vector3{1, 2, 0};
    } else if (auto* e = dynamic_cast<CEffectParticle*>(&effect)) {
        e->typeId = 8201;
        e->shooterId = 4;
        e->param2 = 3;
    } else if (auto* e = dynamic_cast<CEffectPointLight*>(&effect)) {
        e->colour = Vector3{1, 0, 1};
        e->range = 5;
        e->lightFlags = 64;
    } else if (auto* e = dynamic_cast<CEffectLightning*>(&effect)) {
        e->endPoint = Vector3{4, 4, 4};
        e->endObjectId = 3;
        e->demon = 1;
    } else if (auto* e = dynamic_cast<CEffectArrow*>(&effect)) {
        e->targetId = 5;
        e->soundName = "m.wav";
        e->shooterId = 6;
        e->launched = 1;
    } else if (auto* e = dynamic_cast<CEffectArrowFigure*>(&effect)) {
        e->targetId = 5;
        e->shooterId = 6;
        e->SetHitFloat(9, 40.0f);
        e->launched = 1;
    } else if (auto* e = dynamic_cast<CEffectShowVisibility*>(&effect)) {
        e->SetUnits(7, 8);
    } else if (auto* e = dynamic_cast<CEffectTornado*>(&effect)) {
        e->ticksLeft = 50;
        e->startTick = 12;
    }
}

std::vector<std::uint8_t> SaveAt(CEffect& effect, std::int32_t version) {
    CMemoryStream out;
    // The version must be set before Save, which picks the fields to write by the version of its
    // stream.
    out.SetVersion(version);
    effect.Save(out);
    std::vector<std::uint8_t> bytes(std::size_t(out.GetSize()));
    out.Seek(0);
    // An empty vector may have a null data pointer, so nothing is read into it.
    if (!bytes.empty())
        out.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

bool LoadAt(CEffect& effect, const std::vector<std::uint8_t>& bytes, std::int32_t version) {
    CMemoryStream in;
    // Records carry no version of their own here. The reader has to be told the same one that the
    // writer used, or the fields would be taken from the wrong places.
    in.SetVersion(version);
    in.Write(bytes.data(), int(bytes.size()));
    in.Seek(0);
    // The manager's reader goes through Load: a record cut short must leave
    // the stream failed, so that it reads no further.
    effect.Load(in);
    return in.IsGood();
}

} // namespace

TEST(EffectSaves, SaveLoadAndSaveGiveTheSameBytesAtEveryVersion) {
    const int codes[] = {'H', 'I', 'J', 'K', 'M', 'N', 'Z', '[', '^', 'c', 'e'};
    // The versions stand on both sides of changes in the records. A sound at 91, for one, lacks
    // the loop and priority fields, so the same effect has several layouts to get right.
    for (std::int32_t version : {67, 88, 91, 92, 100, 103, 109, kNewestStreamVersion}) {
        for (int code : codes) {
            FakeEffectHost host(true);
            CEffectManager manager(&host);
            manager.Init();
            // Objects from Create are not registered with the manager, so the test owns them and
            // deletes them itself.
            CEffect* original = manager.Create(code);
            CEffect* copy = manager.Create(code);
            Fill(*original);
            const auto first = SaveAt(*original, version);
            ASSERT_FALSE(first.empty());
            ASSERT_TRUE(LoadAt(*copy, first, version)) << char(code) << " " << version;
            // Comparing the bytes of a second save covers the saved fields of each class without
            // listing them here.
            EXPECT_EQ(SaveAt(*copy, version), first) << char(code) << " " << version;
            // Every record cut short is refused and leaves the effect as it was.
            for (std::size_t cut = 0; cut < first.size(); ++cut) {
                CEffect* fresh = manager.Create(code);
                // Saved before the attempt as well, so that a record which fails halfway can be
                // shown to have changed nothing that is saved.
                const auto before = SaveAt(*fresh, version);
                std::vector<std::uint8_t> part(first.begin(), first.begin() + std::ptrdiff_t(cut));
                EXPECT_FALSE(LoadAt(*fresh, part, version)) << char(code) << " " << version << " cut " << cut;
                EXPECT_EQ(SaveAt(*fresh, version), before);
                delete fresh;
            }
            delete original;
            delete copy;
        }
    }
}

TEST(EffectSaves, OlderVersionsKeepTheDefaultsOfTheirMissingFields) {
    FakeEffectHost host(true);
    CEffectManager manager(&host);
    manager.Init();
    std::unique_ptr<CEffect> sound(manager.Create('H'));
    Fill(*sound);
    auto bytes = SaveAt(*sound, 91);
    std::unique_ptr<CEffect> loaded(manager.Create('H'));
    ASSERT_TRUE(LoadAt(*loaded, bytes, 91));
    // The original had a loop of 0 and a priority of 1. The copy has the opposite values, so they
    // come from its defaults and not from the record.
    EXPECT_EQ(dynamic_cast<CEffectSound&>(*loaded).loop, 1);
    EXPECT_EQ(dynamic_cast<CEffectSound&>(*loaded).highPriority, 0);
    std::unique_ptr<CEffect> light(manager.Create('K'));
    Fill(*light);
    std::unique_ptr<CEffect> lightCopy(manager.Create('K'));
    ASSERT_TRUE(LoadAt(*lightCopy, SaveAt(*light, 102), 102));
    EXPECT_EQ(dynamic_cast<CEffectPointLight&>(*lightCopy).lightFlags, 0);
    // A 256-byte name without its terminator is terminated.
    std::vector<std::uint8_t> raw(12, 0);
    // The record starts with 12 bytes of position, and the name field then takes 256 bytes. Filled
    // to the end, it has no room for a terminator, so its last byte must give way and 255
    // characters remain.
    raw.insert(raw.end(), 256, 'n');
    raw.resize(raw.size() + 20 + 4 + 1, 0);
    std::unique_ptr<CEffect> named(manager.Create('H'));
    ASSERT_TRUE(LoadAt(*named, raw, 109));
    EXPECT_EQ(std::strlen(dynamic_cast<CEffectSound&>(*named).name), 255u);
    // A list count larger than the record is refused.
    CMemoryStream list;
    effectsave::WriteVector(list, Vector3{});
    // The record promises a million names but holds one. The reader must fail on the missing bytes
    // instead of making room for the promised number.
    list.WriteInt32(1000000);
    list.WriteCString("a");
    std::vector<std::uint8_t> listBytes(std::size_t(list.GetSize()));
    list.Seek(0);
    list.Read(listBytes.data(), int(listBytes.size()));
    std::unique_ptr<CEffect> ambient(manager.Create('I'));
    EXPECT_FALSE(LoadAt(*ambient, listBytes, 109));
}

// The limit is applied where the server takes over the area. A block that the reader would refuse
// would otherwise cost the client the whole message.
TEST(VisibilityEffect, AnAreaTooLargeForTheReaderGoesAsEmpty) {
    Worlds w;
    w.serverHost.objects[1] = FakeObject{Vector3{5, 6, 0}, true};
    w.serverHost.objects[2] = FakeObject{Vector3{9, 9, 0}, true};
    auto* sight = w.Make<CEffectShowVisibility>('^');
    sight->SetUnits(2, 1);
    w.serverHost.sightArea = Area(0, 0, 2, 2, 1);
    ASSERT_EQ(sight->Segment(), 1);
    EXPECT_EQ(sight->area, w.serverHost.sightArea);
    // 400 x 300 cells make a block beyond what any reader takes.
    w.serverHost.sightArea = Area(0, 0, 400, 300, 1);
    w.serverHost.changeTick = 9;
    ASSERT_EQ(sight->Segment(), 1);
    EXPECT_EQ(sight->area, CEffectShowVisibility::EmptyArea());
    // Falling back to the empty area is a change like any other and is stamped, so that clients
    // stop showing the former area.
    EXPECT_EQ(sight->changeTick, 9);
    auto* mirror = w.Mirror<CEffectShowVisibility>(*sight);
    EXPECT_EQ(mirror->area, CEffectShowVisibility::EmptyArea());
}
