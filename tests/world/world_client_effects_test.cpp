// The client world's mirrors of replicated effects: the server's create and
// update bytes through the world's object links to a mirror made by the
// client world's own factory, which plays through the world's emitters and
// bolts; what the links refuse; and the mirrors' tick and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client_world_fixture.h"
#include "effects/lightning.h"
#include "effects/objects/lightning_effect.h"
#include "effects/objects/missile_effects.h"
#include "effects/objects/particle_effects.h"
#include "effects/objects/sound_effects.h"
#include "effects/objects/tornado_effect.h"
#include "effects/particle.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "players/object_records.h"
#include "sound/recording_audio_output.h"
#include "sound/sound_manager.h"
#include "sound/sound_services.h"
#include "world/world_client_effects.h"
#include "writers/res_writer.h"
#include "writers/wave_writer.h"

namespace {

// The server's side of the effects, as far as writing needs it.
class ServerHost : public IEffectHost {
public:
    // The originals live on a host that says it is the server, while a mirror's host must answer
    // false, which the first test checks.
    bool IsServer() const override { return true; }
    // Both clocks stand still at 40, so the effects see the same tick however often a test asks
    // for their bytes.
    std::int32_t GetTickCount() override { return 40; }
    std::int32_t GetChangeTick() override { return 40; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return SharedRandom(); }
    // Object lookups fail on this side, so a test can aim an effect at a key such as 900 without
    // making that object.
    bool GetObjectPosition(std::int32_t, Vector3&) override { return false; }
    bool IsUnit(std::int32_t) override { return false; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
};

// Plays both ends of the replication in one process. Originals are made in the server manager,
// turned into bytes, and read back by the client world, so a mirror learns about its original only
// through those bytes. The fixture stands in for the player's object table and owns one reference
// to each mirror it records.
class ClientEffectMirrorTest : public clientworldtest::ClientWorldFixture {
protected:
    void SetUp() override {
        ClientWorldFixture::SetUp();
        server.Init();
    }
    void TearDown() override {
        // Effects are released before the base fixture is torn down, mirrors first, since they
        // play through emitters and bolts of the client world. Clearing each list afterwards
        // leaves no released pointer behind.
        for (CBaseObject* m : mirrors)
            m->Release();
        mirrors.clear();
        for (CEffect* e : made)
            e->Release();
        made.clear();
        ClientWorldFixture::TearDown();
    }
    // Registers an original and takes a reference that TearDown gives back. If the class code
    // yields a type other than T the cast gives null: the test is marked failed, nothing is
    // recorded, and null is returned, so callers must check before using it.
    template <class T> T* Make(int classCode, std::int32_t key) {
        auto* e = dynamic_cast<T*>(server.RegisterInstant(classCode, key));
        EXPECT_NE(e, nullptr);
        if (e) {
            e->AddRef();
            made.push_back(e);
        }
        return e;
    }
    // The bytes a player's create (or update) message carries.
    static std::vector<std::uint8_t> Bytes(CEffect& e, bool creation) {
        // WriteUpdate has to run before the changes are fetched, because it brings them up to date
        // with the fields. The result is a copy, so later writes by the same effect cannot alter a
        // payload a test still holds.
        e.WriteUpdate();
        CDeltaBytes& changes = e.GetChanges(creation);
        return std::vector<std::uint8_t>(changes.GetBuffer(), changes.GetBuffer() + changes.GetSize());
    }
    // A count below the size of bytes makes a truncated message, and 0 an empty one; it must never
    // exceed that size. The rewind is needed because writing leaves the stream at its end, where a
    // reader would find nothing.
    static void Fill(CMemoryStream& stream, const std::vector<std::uint8_t>& bytes, std::size_t count) {
        stream.Write(bytes.data(), count);
        stream.Seek(0);
    }
    CBaseObject* Create(int classCode, std::int32_t key, const std::vector<std::uint8_t>& payload) {
        return Create(classCode, key, payload, payload.size());
    }
    // Feeds the first count bytes to the links as a create message. Refused input gives null and
    // records nothing, so the mirrors list holds only objects that were really made.
    CBaseObject* Create(int classCode, std::int32_t key, const std::vector<std::uint8_t>& payload,
                        std::size_t count) {
        CMemoryStream bytes;
        Fill(bytes, payload, count);
        CBaseObject* m = world->GetObjectWorld().CreateEffect(classCode, key, bytes);
        if (m)
            mirrors.push_back(m);
        return m;
    }
    // The player's delete: the links take it out, then the table lets go.
    void Delete(CBaseObject* m) {
        // The links need the object alive, so they go first. It leaves the list before its
        // release, otherwise TearDown would release it a second time. The mirror must still be in
        // the list, since erasing the end position is undefined.
        world->GetObjectWorld().RemoveEffect(*m);
        mirrors.erase(std::find(mirrors.begin(), mirrors.end(), m));
        m->Release();
    }
    CClientEffects& Effects() { return *world->GetEffects(); }

    // Declared ahead of the manager that keeps its address: members are destroyed in reverse
    // order, so the host outlives the manager.
    ServerHost serverHost;
    CEffectManager server{&serverHost};
    std::vector<CEffect*> made;
    std::vector<CBaseObject*> mirrors;
};

} // namespace

TEST_F(ClientEffectMirrorTest, AParticleSourceMirrorsItsFieldsRunsItsEmitterAndGoesWithItsDelete) {
    auto* source = Make<CEffectParticle>(effectclass::kParticle, 501);
    ASSERT_NE(source, nullptr);
    source->position = Vector3{12.5f, 30.25f, 2.0f};
    source->typeId = 8199;
    source->size = 2.0f;
    // Plain field assignments do not announce themselves, so the change is marked by hand; the
    // SetSize call further down needs no such line.
    source->MarkChanged();
    auto* mirror = dynamic_cast<CEffectParticle*>(Create(effectclass::kParticle, 501, Bytes(*source, true)));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->typeId, 8199);
    EXPECT_FLOAT_EQ(mirror->size, 2.0f);
    EXPECT_NEAR(mirror->position.x, 12.5f, 0.01f);
    EXPECT_NEAR(mirror->position.y, 30.25f, 0.01f);
    EXPECT_FALSE(mirror->GetHost()->IsServer());
    ASSERT_NE(mirror->emitter, nullptr);
    EXPECT_EQ(mirror->emitter->GetTypeId(), 8199);
    EXPECT_EQ(Effects().GetMirrorCount(), 1u);

    // The world's ticks run the emitter: the poison cloud puffs (at an even
    // chance each tick).
    for (int i = 0; i < 20; ++i)
        Effects().Tick(false);
    // At an even chance per tick, twenty ticks without a single puff happen about once in a
    // million runs (1 in 1,048,576).
    EXPECT_GT(mirror->emitter->GetLiveCount(), 0);

    // An update carries the new size to the mirror and its emitter.
    source->SetSize(3.0f);
    const std::vector<std::uint8_t> changes = Bytes(*source, false);
    CMemoryStream update;
    Fill(update, changes, changes.size());
    ASSERT_TRUE(world->GetObjectWorld().UpdateEffect(*mirror, update));
    EXPECT_FLOAT_EQ(mirror->size, 3.0f);
    EXPECT_FLOAT_EQ(mirror->emitter->size, 3.0f);

    // The delete gives the emitter back and stops the mirror's tick.
    CParticle* emitter = mirror->emitter;
    // Taken before the delete because only a drop is asked for, which keeps the test independent
    // of how many other holders the emitter has.
    const std::int32_t emitterRefs = emitter->GetRefCount();
    Delete(mirror);
    EXPECT_EQ(Effects().GetMirrorCount(), 0u);
    EXPECT_LT(emitter->GetRefCount(), emitterRefs);
}

TEST_F(ClientEffectMirrorTest, ABoltMirrorsItsEndsIntoTheWorldsLightningAndATornadoItsColumn) {
    auto* bolt = Make<CEffectLightning>(effectclass::kLightning, 610);
    ASSERT_NE(bolt, nullptr);
    bolt->SetEndPoints(Vector3{10.0f, 10.0f, 40.0f}, Vector3{14.0f, 10.0f, 0.0f}, 1.0f);
    auto* boltMirror =
        dynamic_cast<CEffectLightning*>(Create(effectclass::kLightning, 610, Bytes(*bolt, true)));
    ASSERT_NE(boltMirror, nullptr);
    EXPECT_NEAR(boltMirror->startPoint.z, 40.0f, 0.05f);
    EXPECT_NEAR(boltMirror->endPoint.x, 14.0f, 0.05f);
    ASSERT_NE(boltMirror->bolt, nullptr);
    EXPECT_GE(Effects().GetLightning().GetInstantCount(), 1);

    auto* tornado = Make<CEffectTornado>(effectclass::kTornado, 611);
    ASSERT_NE(tornado, nullptr);
    // The path runs along x alone, from 5 to 60 with y fixed at 5, which is why x is the
    // coordinate compared after the ticks.
    tornado->Launch(Vector3{5.0f, 5.0f, 0.0f}, Vector3{60.0f, 5.0f, 0.0f});
    auto* tornadoMirror =
        dynamic_cast<CEffectTornado*>(Create(effectclass::kTornado, 611, Bytes(*tornado, true)));
    ASSERT_NE(tornadoMirror, nullptr);
    ASSERT_NE(tornadoMirror->column, nullptr);
    EXPECT_EQ(tornadoMirror->column->GetTypeId(), 8202);
    // The client ticks move the mirror along with its column.
    const Vector3 before = tornadoMirror->position;
    for (int i = 0; i < 5; ++i)
        Effects().Tick(false);
    EXPECT_NE(tornadoMirror->position.x, before.x);
    // The bolt's mirror is still counted after five ticks, so it and the tornado make two.
    EXPECT_EQ(Effects().GetMirrorCount(), 2u);
}

TEST_F(ClientEffectMirrorTest, TheLinksRefuseTheBirdUnknownClassesAndPayloadsThatDoNotRead) {
    auto* source = Make<CEffectParticle>(effectclass::kParticle, 700);
    ASSERT_NE(source, nullptr);
    source->typeId = 8199;
    source->MarkChanged();
    const std::vector<std::uint8_t> goodBytes = Bytes(*source, true);

    struct Case {
        const char* what;
        int classCode;
        std::int32_t key;
        std::size_t cut; // bytes of the good payload kept (all: no cut)
    };
    // The first three rows send the whole payload, so the class code must cause the refusal; the
    // last two use a valid class, so the missing bytes must. Each row has its own key, so no
    // refusal can come from a key already taken.
    const Case cases[] = {
        {"the bird is the client's own", effectclass::kMoshka, 701, goodBytes.size()},
        {"no effect class", 'A', 702, goodBytes.size()},
        {"a negative class", -1, 703, goodBytes.size()},
        {"a payload cut short", effectclass::kParticle, 704, goodBytes.size() / 2},
        {"an empty payload", effectclass::kParticle, 705, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Create(c.classCode, c.key, goodBytes, c.cut), nullptr) << c.what;
        EXPECT_EQ(Effects().GetMirrorCount(), 0u) << c.what;
    }
    // No emitter was left behind by the refused payloads.
    EXPECT_EQ(Effects().GetParticles().GetInstantCount(), 0);

    // The good payload makes one.
    ASSERT_NE(Create(effectclass::kParticle, 700, goodBytes), nullptr);
    // Refused creates recorded nothing, so this mirror is also the front of the list.
    EXPECT_EQ(Effects().GetMirrorCount(), 1u);

    // A damaged update applies nothing.
    auto* mirror = dynamic_cast<CEffectParticle*>(mirrors.front());
    ASSERT_NE(mirror, nullptr);
    source->SetSize(5.0f);
    const std::vector<std::uint8_t> update = Bytes(*source, false);
    CMemoryStream cut;
    Fill(cut, update, update.size() / 2);
    EXPECT_FALSE(world->GetObjectWorld().UpdateEffect(*mirror, cut));
    // The source's size was never set before the create, so the mirror still has the starting 1; a
    // 5 here would mean part of the cut update got through.
    EXPECT_FLOAT_EQ(mirror->size, 1.0f);
}

TEST_F(ClientEffectMirrorTest, AMirrorThePlayersTableDropsWithoutADeleteGoesAndItsKeyServesAgain) {
    auto* source = Make<CEffectParticle>(effectclass::kParticle, 900);
    ASSERT_NE(source, nullptr);
    source->typeId = 8199;
    source->MarkChanged();
    const std::vector<std::uint8_t> payload = Bytes(*source, true);
    CBaseObject* first = Create(effectclass::kParticle, 900, payload);
    ASSERT_NE(first, nullptr);
    CParticle* emitter = dynamic_cast<CEffectParticle*>(first)->emitter;
    ASSERT_NE(emitter, nullptr);
    const std::int32_t emitterRefs = emitter->GetRefCount();
    // A load drops the table: the table's reference goes, no delete comes.
    mirrors.clear();
    // This gives up the table's reference by hand; the list was emptied first so that TearDown
    // does not release it again. RemoveEffect is never called on this path, and the count is
    // checked only after a tick.
    first->Release();
    Effects().Tick(false);
    EXPECT_EQ(Effects().GetMirrorCount(), 0u);
    EXPECT_LT(emitter->GetRefCount(), emitterRefs);
    // The server's same key makes a new mirror in the next game.
    EXPECT_NE(Create(effectclass::kParticle, 900, payload), nullptr);
    EXPECT_EQ(Effects().GetMirrorCount(), 1u);
}

// The mirrors' sounds play through the program's sound manager: a looped
// sample stops at the delete while a one-shot one plays on, a sequence and
// an ambient source take their slots and give them back.
TEST_F(ClientEffectMirrorTest, SoundMirrorsPlayThroughTheProgramsSoundManagerAndGiveBackWhatTheyHold) {
    reswriter::ResPackWriter pack;
    for (const char* name : {"fx\\hum.wav", "fx\\a.wav", "fx\\b.wav"})
        pack.Add(name, wavewriter::WaveImage(wavewriter::Tone(800.0, 22050, 0.05, 1, 0.5), {}));
    // The pack must be on disk before the manager can add it, and its entry names are the ones the
    // effects send.
    pack.WriteFile(dir.file("fx.res"));
    auto record = std::make_shared<RecordedOutput>();
    CSoundManager sounds(std::make_unique<RecordingAudioOutput>(record));
    ASSERT_EQ(sounds.Open(false, -1, 44100), 1);
    ASSERT_EQ(sounds.AddPack(dir.file("fx.res")), 1);
    InstallSoundManager(&sounds);
    struct Uninstall {
        // Declared after the manager, so it is destroyed first, even when a failed ASSERT returns
        // early. The installed pointer therefore never outlives the local manager.
        ~Uninstall() { InstallSoundManager(nullptr); }
    } uninstall;

    for (int looped : {1, 0}) {
        SCOPED_TRACE(looped);
        // Adding looped gives the two rounds separate keys, 611 and then 610.
        auto* hum = Make<CEffectSound>(effectclass::kSound, 610 + looped);
        ASSERT_NE(hum, nullptr);
        hum->position = Vector3{20.0f, 20.0f, 1.0f};
        hum->SetName("fx\\hum.wav");
        hum->minDistance = 2.0f;
        hum->maxDistance = 30.0f;
        hum->loop = looped;
        hum->MarkChanged();
        auto* mirror =
            dynamic_cast<CEffectSound*>(Create(effectclass::kSound, 610 + looped, Bytes(*hum, true)));
        ASSERT_NE(mirror, nullptr);
        // Copied out because the mirror may not be touched after its delete, while the channel is
        // looked up once more.
        const int id = mirror->soundId;
        ASSERT_NE(id, -1);
        ASSERT_NE(sounds.FindChannel(id), nullptr);
        EXPECT_EQ(sounds.FindChannel(id)->loop, looped != 0);
        Delete(mirror);
        // With looped 1 both sides are false, as the channel is gone; with looped 0 both are true,
        // as the sample plays on.
        EXPECT_EQ(sounds.FindChannel(id) != nullptr, looped == 0);
    }

    auto* seq = Make<CEffectSoundSeq>(effectclass::kSoundSeq, 620);
    ASSERT_NE(seq, nullptr);
    seq->position = Vector3{20.0f, 20.0f, 1.0f};
    seq->names = {"fx\\a.wav", "fx\\b.wav"};
    seq->maxDistance = 30.0f;
    seq->MarkChanged();
    auto* seqMirror = dynamic_cast<CEffectSoundSeq*>(Create(effectclass::kSoundSeq, 620, Bytes(*seq, true)));
    ASSERT_NE(seqMirror, nullptr);
    const int handle = seqMirror->sequenceHandle;
    ASSERT_NE(handle, -1);
    // A sequence handle is not the slot itself: the slot is its remainder by 256, so a handle of
    // 259 would mean slot 3. The ambient slot below is used as it stands.
    const int seqSlot = handle % 256;
    EXPECT_TRUE(sounds.GetSequence(seqSlot).active);
    EXPECT_EQ(sounds.GetSequence(seqSlot).names, seq->names);

    auto* ambient = Make<CEffectAmbientSound>(effectclass::kAmbientSound, 630);
    ASSERT_NE(ambient, nullptr);
    ambient->position = Vector3{40.0f, 30.0f, 0.0f};
    ambient->names = {"fx\\a.wav"};
    ambient->innerRadius = 5.0f;
    ambient->outerRadius = 25.0f;
    ambient->minPause = 1000;
    ambient->maxPause = 4000;
    ambient->MarkChanged();
    auto* ambientMirror =
        dynamic_cast<CEffectAmbientSound*>(Create(effectclass::kAmbientSound, 630, Bytes(*ambient, true)));
    ASSERT_NE(ambientMirror, nullptr);
    const int slot = ambientMirror->ambientSlot;
    ASSERT_NE(slot, -1);
    EXPECT_TRUE(sounds.GetAmbientSlot(slot).active);
    EXPECT_FLOAT_EQ(sounds.GetAmbientSlot(slot).outerRadius, 25.0f);
    EXPECT_EQ(sounds.GetAmbientSlot(slot).maxPause, 4000);

    // The slot numbers were copied into locals, so the checks after these deletes do not read the
    // mirrors.
    Delete(seqMirror);
    Delete(ambientMirror);
    EXPECT_FALSE(sounds.GetSequence(seqSlot).active);
    EXPECT_FALSE(sounds.GetAmbientSlot(slot).active);
}

// This fixture never sets up a render device. The mirror must still be made, with figure 0 meaning
// none and no object added to the world.
TEST_F(ClientEffectMirrorTest, WithoutADisplayAnArrowFliesWithoutAFigure) {
    auto* arrow = Make<CEffectArrowFigure>(effectclass::kArrowFigure, 630);
    ASSERT_NE(arrow, nullptr);
    arrow->position = Vector3{10.0f, 10.0f, 2.0f};
    arrow->SetTarget(900);
    const std::size_t objects = world->GetObjects().size();
    auto* mirror =
        dynamic_cast<CEffectArrowFigure*>(Create(effectclass::kArrowFigure, 630, Bytes(*arrow, true)));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->figure, 0);
    EXPECT_EQ(world->GetObjects().size(), objects);
    EXPECT_EQ(Effects().GetFigureCount(), 0u);
    // Nothing is asserted after this point: the tick and the delete only have to get through with
    // no figure to move or remove.
    Effects().Tick(false);
    Delete(mirror);
}
