// The effects' payloads and saved records against the independent writer:
// a server effect codes the same create bytes as the writer for the same
// fields, a client mirror reads the writer's create and update payloads
// field for field, malformed counts are refused, and saved records load and
// save as the writer gives them at every version.
#include <cstring>

#include <gtest/gtest.h>

#include "effect_host_fake.h"
#include "effects/objects/effect_classes.h"
#include "foundation/stream.h"
#include "writers/effect_record_writer.h"

using namespace effectstest;
namespace erw = effectrecordwriter;

namespace {

// Pairs a server and a client manager, each over its own fake host. The hosts are declared before
// the managers because the managers take their addresses, so the hosts are built first and
// destroyed last. No bytes pass between the two sides; the independent writer stands opposite each
// of them.
struct Sides {
    FakeEffectHost serverHost{true};
    FakeEffectHost clientHost{false};
    CEffectManager server{&serverHost};
    CEffectManager client{&clientHost};
    Sides() {
        server.Init();
        client.Init();
    }
    std::vector<std::uint8_t> ServerCreateBytes(CEffect& effect) {
        // WriteUpdate has to come before GetChanges so that the fields just set are in the buffer.
        // The bytes are then copied out, so the result no longer depends on the effect's own
        // buffer.
        effect.WriteUpdate();
        CDeltaBytes& b = effect.GetChanges(true);
        return std::vector<std::uint8_t>(b.GetBuffer(), b.GetBuffer() + b.GetSize());
    }
    // Callers pass mode 0 with a create payload and mode 1 with an update payload. The result is
    // ReadMessage's own: the tests expect 1 when the payload is taken and 0 when it is refused.
    int Read(CEffect& mirror, int mode, const std::vector<std::uint8_t>& bytes) {
        CMemoryStream in;
        if (!bytes.empty())
            in.Write(bytes.data(), int(bytes.size()));
        // Puts the position back at the start, so that ReadMessage meets the payload from its
        // first byte.
        in.Seek(0);
        return mirror.ReadMessage(mode, in);
    }
    // T has to fit the class the manager makes for the code, since the cast gives null otherwise.
    template <class T> T* NewMirror(int code) { return dynamic_cast<T*>(client.RegisterInstant(code, -1)); }
};

Vector3 V(const erw::Vec& v) { return Vector3{v.x, v.y, v.z}; }

} // namespace

// Each block sets the same values on a writer record and on a server effect, then compares whole
// byte vectors. CreatePayload takes a default record as its baseline, so a field set on neither
// side must also have the same default in both.
TEST(EffectRecords, ServerEffectsCodeTheWritersCreateBytes) {
    Sides s;
    {
        erw::Sound w;
        w.position = {10, 20, 1};
        w.loop = 0;
        w.name = "a.wav";
        w.maxDistance = 25;
        w.velocity = {0.5f, 0, 0};
        w.highPriority = 1;
        auto* e = dynamic_cast<CEffectSound*>(s.server.RegisterInstant('H', -1));
        e->position = V(w.position);
        e->loop = 0;
        e->SetName(w.name);
        e->maxDistance = 25;
        e->SetVelocity(V(w.velocity));
        e->highPriority = 1;
        EXPECT_EQ(s.ServerCreateBytes(*e), erw::CreatePayload(erw::FieldsOf(erw::Sound{}), erw::FieldsOf(w)));
    }
    {
        erw::Particle w;
        w.wall = true;
        w.position = {5, 6, 0};
        w.typeId = 8208;
        w.size = 2;
        w.param1 = 3;
        w.wallVector = {3, 4, 0};
        auto* e = dynamic_cast<CEffectWall*>(s.server.RegisterInstant('Z', -1));
        e->position = V(w.position);
        e->typeId = 8208;
        e->SetSize(2);
        // The record sets param1 alone, so the second argument, 1, has to equal the writer's
        // default for param2 or the bytes differ.
        e->SetParams(3, 1);
        e->SetWallVector(V(w.wallVector));
        erw::Particle fresh;
        // The baseline must be a wall as well, so that both field lists describe the same kind of
        // record.
        fresh.wall = true;
        EXPECT_EQ(s.ServerCreateBytes(*e), erw::CreatePayload(erw::FieldsOf(fresh), erw::FieldsOf(w)));
    }
    {
        erw::Lightning w;
        // This is the midpoint of the two ends: (0 + 10) / 2 = 5 and (0 + 2) / 2 = 1. The effect's
        // position is never assigned below, so SetEndPoints has to arrive at the same point.
        w.position = {5, 0, 1};
        w.startPoint = {0, 0, 0};
        w.endPoint = {10, 0, 2};
        w.kind = 2;
        w.demon = 1;
        w.endObjectId = 7;
        auto* e = dynamic_cast<CEffectLightning*>(s.server.RegisterInstant('M', -1));
        e->SetEndPoints(V(w.startPoint), V(w.endPoint), 2);
        e->SetDemon(1);
        e->SetObjects(-1, 7);
        EXPECT_EQ(s.ServerCreateBytes(*e), erw::CreatePayload(erw::FieldsOf(erw::Lightning{}), erw::FieldsOf(w)));
    }
    {
        erw::Tornado w;
        w.position = {1, 2, 3};
        w.ticksLeft = 40;
        w.velocity = {0.1f, 0, 0};
        auto* e = dynamic_cast<CEffectTornado*>(s.server.RegisterInstant('e', -1));
        e->position = V(w.position);
        e->ticksLeft = 40;
        e->SetVelocity(V(w.velocity));
        EXPECT_EQ(s.ServerCreateBytes(*e), erw::CreatePayload(erw::FieldsOf(erw::Tornado{}), erw::FieldsOf(w)));
    }
    {
        // Without a target the missile's velocity is written as zero.
        erw::Arrow w;
        w.shooterId = 4;
        w.soundName = "m.wav";
        w.lightColour = {1, 0, 0};
        w.lightRange = 5;
        w.particleType = 8201;
        w.position = {3, 3, 1};
        w.launched = 1;
        auto* e = dynamic_cast<CEffectArrow*>(s.server.RegisterInstant('N', -1));
        e->shooterId = 4;
        e->soundName = "m.wav";
        e->lightColour = V(w.lightColour);
        e->lightRange = 5;
        e->particleType = 8201;
        e->position = V(w.position);
        e->launched = 1;
        // The fields above are assigned directly, without the setter calls the other blocks make,
        // so the change is flagged by hand before the bytes are taken.
        e->MarkChanged();
        EXPECT_EQ(s.ServerCreateBytes(*e), erw::CreatePayload(erw::FieldsOf(erw::Arrow{}), erw::FieldsOf(w)));
    }
}

TEST(EffectRecords, MirrorsReadTheWritersCreateAndUpdatePayloads) {
    Sides s;
    erw::Light light;
    light.position = {40, 50, 2};
    light.colour = {1, 0.5f, 0.25f};
    light.range = 8;
    light.lightFlags = 64;
    auto* l = s.NewMirror<CEffectPointLight>('K');
    ASSERT_EQ(s.Read(*l, 0, erw::CreatePayload(erw::FieldsOf(erw::Light{}), erw::FieldsOf(light))), 1);
    // The tolerance leaves room for rounding in the coded position. The colour is compared
    // exactly, which works because 0.5 has an exact binary form.
    EXPECT_NEAR(l->position.x, 40, 0.01f);
    EXPECT_EQ(l->colour.y, 0.5f);
    EXPECT_EQ(l->range, 8.0f);
    EXPECT_EQ(l->lightFlags, 64);
    // Copying the first state leaves x, from 40 to 41, as the one difference the update has to
    // carry.
    erw::Light moved = light;
    moved.position = {41, 50, 2};
    ASSERT_EQ(s.Read(*l, 1, erw::UpdatePayload(erw::FieldsOf(erw::Light{}), erw::FieldsOf(light),
                                              erw::FieldsOf(moved))),
              1);
    EXPECT_NEAR(l->position.x, 41, 0.01f);
    // Changing the field is not enough: the mirror must also pass the move on to its host.
    EXPECT_TRUE(s.clientHost.Logged("move light"));

    erw::SoundSeq seq;
    seq.name = "open.wav";
    seq.names = {"a.wav", "b.wav", "c.wav"};
    seq.maxDistance = 20;
    auto* q = s.NewMirror<CEffectSoundSeq>('c');
    ASSERT_EQ(s.Read(*q, 0, erw::CreatePayload(erw::FieldsOf(erw::SoundSeq{}), erw::FieldsOf(seq))), 1);
    EXPECT_EQ(q->name, "open.wav");
    EXPECT_EQ(q->names, seq.names);
    EXPECT_EQ(q->maxDistance, 20.0f);

    erw::ArrowFigure arrow;
    arrow.targetId = 9;
    arrow.position = {7, 8, 1};
    arrow.velocity = {1, 0, 0};
    auto* a = s.NewMirror<CEffectArrowFigure>('[');
    ASSERT_EQ(s.Read(*a, 0, erw::CreatePayload(erw::FieldsOf(erw::ArrowFigure{}), erw::FieldsOf(arrow))), 1);
    EXPECT_EQ(a->targetId, 9);
    EXPECT_NEAR(a->position.y, 8, 0.01f);
    EXPECT_EQ(a->velocity.x, 1.0f);

    auto* v = s.NewMirror<CEffectShowVisibility>('^');
    // The six cell values match 3 times 2. The area travels as one raw block, so its baseline is
    // the effect's own EmptyArea rather than a default writer record.
    const auto area = erw::VisibilityArea(4, 5, 3, 2, {1, 1, 0, 0, 1, 1});
    ASSERT_EQ(s.Read(*v, 0, erw::CreatePayload({erw::Block(CEffectShowVisibility::EmptyArea())}, {erw::Block(area)})),
              1);
    EXPECT_EQ(v->area, area);
}

TEST(EffectRecords, CountsTheBytesCannotHoldAreRefused) {
    // Here count is the number written in the payload and names is how many strings really follow.
    // 255 is accepted but 256 is refused even with all its names present, while {3, 2} promises
    // one name too many. The last count is -2147483648, spelled as a subtraction because
    // 2147483648 does not fit an int.
    const struct {
        std::int32_t count;
        int names;
        int expect;
    } cases[] = {{2, 2, 1}, {255, 255, 1}, {256, 256, 0}, {3, 2, 0}, {40, 1, 0}, {-1, 0, 0}, {-1 - 0x7FFFFFFF, 0, 0}};
    for (const auto& c : cases) {
        // Fresh managers for every case keep a refused read from affecting the next one.
        Sides s;
        erw::SoundSeq seq;
        seq.names.assign(std::size_t(c.names), "x.wav");
        // Makes the writer put out count as given instead of the real number of names.
        seq.ownCount = true;
        seq.count = c.count;
        auto* q = s.NewMirror<CEffectSoundSeq>('c');
        EXPECT_EQ(s.Read(*q, 0, erw::CreatePayload(erw::FieldsOf(erw::SoundSeq{}), erw::FieldsOf(seq))), c.expect)
            << c.count;
        // A refused payload must leave no trace: the handle stays -1 and names stays empty, even
        // for {3, 2}, where two names could have been read.
        EXPECT_EQ(q->sequenceHandle, c.expect ? 5 : -1);
        EXPECT_EQ(q->names.size(), c.expect ? std::size_t(c.names) : 0u);
    }
}

TEST(EffectRecords, SavedRecordsLoadAndSaveAsTheWriterGivesThemAtEveryVersion) {
    FakeEffectHost host(true);
    CEffectManager manager(&host);
    manager.Init();
    // Loads a writer record and saves it again at the same version, expecting identical bytes. The
    // effect is returned so that callers can check fields an older record does not carry, which
    // the byte comparison cannot show.
    auto roundTrip = [&](int code, const std::vector<std::uint8_t>& bytes, std::int32_t version) {
        std::unique_ptr<CEffect> e(manager.Create(code));
        CMemoryStream in;
        // The version is set before Load because the record's layout depends on it.
        in.SetVersion(version);
        in.Write(bytes.data(), int(bytes.size()));
        in.Seek(0);
        e->Load(in);
        // Catches a load that stops short of the record's end or runs past it.
        EXPECT_EQ(in.GetPosition(), int(bytes.size())) << char(code) << " " << version;
        CMemoryStream out;
        out.SetVersion(version);
        e->Save(out);
        std::vector<std::uint8_t> saved(std::size_t(out.GetSize()));
        out.Seek(0);
        out.Read(saved.data(), int(saved.size()));
        EXPECT_EQ(saved, bytes) << char(code) << " " << version;
        return e;
    };
    // The versions lie on both sides of the steps checked below: 88 for param2, 92 for loop, 103
    // for lightFlags and 109 for highPriority.
    for (std::int32_t version : {67, 88, 91, 92, 100, 103, 109}) {
        erw::Sound sound;
        sound.name = "loop.wav";
        sound.loop = 0;
        sound.highPriority = 1;
        sound.maxDistance = 12;
        auto h = roundTrip('H', erw::SavedRecord(sound, version), version);
        // Before 92 the stored 0 is lost and the effect keeps 1, so version 91 gives 1 and version
        // 92 gives 0.
        EXPECT_EQ(dynamic_cast<CEffectSound&>(*h).loop, version >= 92 ? 0 : 1);
        EXPECT_EQ(dynamic_cast<CEffectSound&>(*h).highPriority, version >= 109 ? 1 : 0);
        erw::SoundSeq seq;
        seq.names = {"a.wav", "b.wav"};
        seq.highPriority = 1;
        roundTrip('c', erw::SavedRecord(seq, version), version);
        erw::Ambient ambient;
        ambient.names = {"w.wav"};
        ambient.maxPause = 3000;
        roundTrip('I', erw::SavedRecord(ambient, version), version);
        erw::Particle particle;
        particle.typeId = 8201;
        particle.shooterId = 3;
        particle.param2 = 4;
        auto j = roundTrip('J', erw::SavedRecord(particle, version), version);
        // Version 67 falls back to 1, while 88 and later bring back the 4 set above.
        EXPECT_EQ(dynamic_cast<CEffectParticle&>(*j).param2, version >= 88 ? 4.0f : 1.0f);
        // The record is reused, so the wall also carries the type, shooter and param2 set for the
        // plain particle.
        particle.wall = true;
        particle.wallVector = {1, 2, 0};
        roundTrip('Z', erw::SavedRecord(particle, version), version);
        erw::Light light;
        // A negative range has to survive loading and saving unchanged, which the byte comparison
        // in roundTrip checks.
        light.range = -3;
        light.lightFlags = 64;
        auto k = roundTrip('K', erw::SavedRecord(light, version), version);
        EXPECT_EQ(dynamic_cast<CEffectPointLight&>(*k).lightFlags, version >= 103 ? 64 : 0);
        erw::Lightning bolt;
        bolt.demon = 1;
        bolt.endObjectId = 5;
        roundTrip('M', erw::SavedRecord(bolt, version), version);
        erw::Tornado tornado;
        tornado.ticksLeft = 30;
        roundTrip('e', erw::SavedRecord(tornado, version), version);
    }
}
