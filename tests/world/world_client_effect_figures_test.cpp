// The figures the client's effects show: a bow's arrow as a small model
// that flies with its mirror, and the client's own bird, each a plain map
// object of the client world under a client-only key, against a recording
// 3D device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "client_world_fixture.h"
#include "effects/objects/bird_effect.h"
#include "effects/objects/missile_effects.h"
#include "effects/particle.h"
#include "foundation/named_variables.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "foundation/vector_math.h"
#include "mapobjects/map_object_client.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/object3d_client.h"
#include "models/animation_database.h"
#include "models/animation_system.h"
#include "models/figure.h"
#include "players/object_records.h"
#include "render/device_fixture.h"
#include "render/figure_flags.h"
#include "render/test_render_device.h"
#include "render/texture.h"
#include "services/settings.h"
#include "world/world_client_bird.h"
#include "world/world_client_effects.h"

namespace {

using namespace testdevice;

// The server's side of the effects, as far as writing needs it.
class ServerHost : public IEffectHost {
public:
    bool IsServer() const override { return true; }
    std::int32_t GetTickCount() override { return 40; }
    std::int32_t GetChangeTick() override { return 40; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return SharedRandom(); }
    bool GetObjectPosition(std::int32_t, Vector3&) override { return false; }
    bool IsUnit(std::int32_t) override { return false; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
};

class ClientEffectFigureTest : public clientworldtest::ClientWorldFixtureOn<DeviceFixture> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device.Create(SharedWindow(), video);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        world->InitGraphics(device.GetDirect3DDevice());
        server.Init();
    }
    void TearDown() override {
        for (CBaseObject* m : mirrors)
            m->Release();
        mirrors.clear();
        for (CEffect* e : made)
            e->Release();
        made.clear();
        world.reset();
        device.Destroy();
        ClientWorldFixtureOn::TearDown();
    }
    template <class T> T* Make(int classCode, std::int32_t key) {
        auto* e = dynamic_cast<T*>(server.RegisterInstant(classCode, key));
        EXPECT_NE(e, nullptr);
        if (e) {
            e->AddRef();
            made.push_back(e);
        }
        return e;
    }
    // The bytes a player's create message carries.
    static std::vector<std::uint8_t> Bytes(CEffect& e) {
        e.WriteUpdate();
        CDeltaBytes& changes = e.GetChanges(true);
        return std::vector<std::uint8_t>(changes.GetBuffer(), changes.GetBuffer() + changes.GetSize());
    }
    CBaseObject* Create(int classCode, std::int32_t key, const std::vector<std::uint8_t>& payload) {
        CMemoryStream bytes;
        bytes.Write(payload.data(), payload.size());
        bytes.Seek(0);
        CBaseObject* m = world->GetObjectWorld().CreateEffect(classCode, key, bytes);
        if (m)
            mirrors.push_back(m);
        return m;
    }
    // The player's delete: the links take it out, then the table lets go.
    void Delete(CBaseObject* m) {
        world->GetObjectWorld().RemoveEffect(*m);
        mirrors.erase(std::find(mirrors.begin(), mirrors.end(), m));
        m->Release();
    }
    CClientEffects& Effects() { return *world->GetEffects(); }
    // A plain object of the world (the world holds it) for missiles and the
    // bird to fly at.
    CMapObject* AddTarget(std::int32_t key, const Vector3& at) {
        auto* object = dynamic_cast<CMapObject*>(
            world->GetMapObjectManager()->RegisterInstant(mapobjectkind::kStuff, key));
        EXPECT_NE(object, nullptr);
        if (!object)
            return nullptr;
        object->SetLocalPosition(at);
        object->SetWorldPosition(at);
        world->AddObject(object);
        return object;
    }
    // What an effect's figure shows: its model, texture set and animation.
    static void ExpectFigureLook(CMapObject& figure, const char* model, const char* textureSet) {
        EXPECT_EQ(figure.GetType(), mapobjectkind::kStuff);
        EXPECT_EQ(figure.GetModel(), model);
        EXPECT_FALSE(figure.GetParts().empty());
        auto* half = dynamic_cast<CObject3DClientSpecific*>(figure.GetHalf());
        ASSERT_NE(half, nullptr);
        ASSERT_NE(half->GetPrimarySlot(), nullptr);
        ASSERT_NE(half->GetPrimarySlot()->set, nullptr);
        EXPECT_EQ(half->GetPrimarySlot()->set->GetNameString(), textureSet);
        ASSERT_NE(figure.GetAnimationSystem(), nullptr);
        ASSERT_NE(figure.GetAnimationSystem()->GetCurrentAnimation(), nullptr);
        EXPECT_EQ(figure.GetAnimationSystem()->GetCurrentAnimation()->GetName(), model);
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    TestRenderDevice device;
    ServerHost serverHost;
    CEffectManager server{&serverHost};
    std::vector<CEffect*> made;
    std::vector<CBaseObject*> mirrors;
};

} // namespace

TEST_F(ClientEffectFigureTest,
       AnArrowsFigureShowsUnderAClientKeyFliesTurnedAlongItsPathAndGoesWithItsDelete) {
    ASSERT_NE(AddTarget(900, Vector3{30.0f, 10.0f, 2.0f}), nullptr);
    auto* arrow = Make<CEffectArrowFigure>(effectclass::kArrowFigure, 620);
    ASSERT_NE(arrow, nullptr);
    arrow->position = Vector3{10.0f, 10.0f, 2.0f};
    arrow->SetTarget(900);
    auto* mirror = dynamic_cast<CEffectArrowFigure*>(Create(effectclass::kArrowFigure, 620, Bytes(*arrow)));
    ASSERT_NE(mirror, nullptr);
    ASSERT_LT(mirror->figure, 0);
    CMapObject* figure = world->FindObject(mirror->figure);
    ASSERT_NE(figure, nullptr);
    ExpectFigureLook(*figure, "efar1", "arrow01");
    ExpectNear(figure->GetLocalPosition(), Vector3{10.0f, 10.0f, 2.0f}, 0.01f);
    EXPECT_EQ(Effects().GetFigureCount(), 1u);

    // Each client tick steers the mirror 1.3333334 toward the target; the
    // figure follows and looks along the flight.
    for (int tick = 1; tick <= 3; ++tick) {
        Effects().Tick(false);
        EXPECT_NEAR(mirror->position.x, 10.0f + 1.3333334f * float(tick), 0.02f);
        ExpectNear(figure->GetLocalPosition(), mirror->position, 1e-5f);
        Vector3 nose;
        QuaternionRotateVector(nose, figure->GetLocalOrientation(), Vector3{0.0f, -1.0f, 0.0f});
        ExpectNear(nose, Vector3{1.0f, 0.0f, 0.0f}, 1e-4f);
    }

    // A second arrow's figure takes the next client key down.
    auto* second = Make<CEffectArrowFigure>(effectclass::kArrowFigure, 621);
    ASSERT_NE(second, nullptr);
    second->position = Vector3{10.0f, 20.0f, 2.0f};
    second->SetTarget(900);
    auto* secondMirror =
        dynamic_cast<CEffectArrowFigure*>(Create(effectclass::kArrowFigure, 621, Bytes(*second)));
    ASSERT_NE(secondMirror, nullptr);
    EXPECT_LT(secondMirror->figure, mirror->figure);
    EXPECT_NE(world->FindObject(secondMirror->figure), nullptr);

    // The delete takes the figure out of the world and gives back the
    // effect's reference; the second stays until the world goes.
    const std::int32_t key = mirror->figure;
    figure->AddRef();
    Delete(mirror);
    EXPECT_EQ(world->FindObject(key), nullptr);
    EXPECT_EQ(figure->GetRefCount(), 1); // ours alone
    figure->Release();
    EXPECT_EQ(Effects().GetFigureCount(), 1u);
}

TEST_F(ClientEffectFigureTest, AnObjectsCopyPlaysItsModelsAnimationAndShowsThePartysQuestLight) {
    CNamedVariables variables;
    variables.Set("q.gz01.beacon", 1.0f);
    variables.Set("q.gz01.dark", 2.0f);
    world->GetHooks().getZoneName = [] { return std::string("gz01"); };
    world->GetHooks().partyVariables = [&] { return &variables; };
    struct Case {
        std::int32_t key;
        const char* script;
        bool lit;
    };
    const Case cases[] = {
        {700, "beacon", true}, {701, "dark", false}, {702, "unset", false}, {703, "", false}};
    for (const Case& c : cases) {
        // The create record as the server's object writes it, under a key of
        // its own so the copy's key is free.
        CMemoryStream record;
        {
            auto* original = dynamic_cast<CMapObject*>(
                world->GetMapObjectManager()->RegisterInstant(mapobjectkind::kStuff, c.key + 100));
            ASSERT_NE(original, nullptr);
            original->AddRef();
            original->SetModelName("efar1");
            original->SetScriptName(c.script);
            original->ResetStateBaseline();
            original->WriteCreateMessage(record);
            original->Release();
        }
        record.Seek(0);
        MapObjectCreateHeader header;
        ASSERT_TRUE(CMapObject::ReadCreateHeader(record, header)) << c.key;
        header.key = c.key;
        header.primaryTextureSet = "arrow01";
        CBaseObject* made = world->GetObjectWorld().CreateObject(ResolveObjectCreate(header), record);
        ASSERT_NE(made, nullptr) << c.key;
        world->GetObjectWorld().AddObject(*made);
        auto* copy = dynamic_cast<CMapObject*>(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(world->FindObject(c.key), copy);
        ExpectFigureLook(*copy, "efar1", "arrow01");
        // An object other than a unit has a static figure, every part of it.
        EXPECT_NE(copy->GetFlags() & kObjectStaticFigure, 0);
        for (CFigure* part : copy->GetParts())
            EXPECT_NE(part->GetFlags() & kFigureStatic, 0) << part->GetName();
        auto* half = dynamic_cast<CMapObjectClientSpecific*>(copy->GetMapHalf());
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetQuestLight() != nullptr, c.lit) << c.script;
        world->GetObjectWorld().RemoveObject(*made);
        made->Release();
    }
}

TEST_F(ClientEffectFigureTest, AFigureOfAModelThePacksLackIsNone) {
    const std::size_t objects = world->GetObjects().size();
    for (const char* model : {"", "nosuchmodel", "../efar1"}) {
        SCOPED_TRACE(model);
        EXPECT_EQ(Effects().GetEffectHost().CreateFigure(Vector3{1.0f, 1.0f, 1.0f}, model, model, "arrow01"),
                  0);
        EXPECT_EQ(world->GetObjects().size(), objects);
    }
    EXPECT_EQ(Effects().GetFigureCount(), 0u);
    // Moving or removing a figure nobody holds changes nothing.
    Effects().GetEffectHost().MoveFigure(-5, Vector3{}, Vector3{1.0f, 0.0f, 0.0f});
    Effects().GetEffectHost().RemoveFigure(-5);
    EXPECT_EQ(world->GetObjects().size(), objects);
}

TEST_F(ClientEffectFigureTest, TheBirdShowsAtAPerchFliesToItsObjectAndGoesWithItsReset) {
    const Vector3 at{40.0f, 40.0f, 0.0f};
    ASSERT_NE(AddTarget(901, at), nullptr);
    std::unique_ptr<IFlockEffect> flock = Effects().MakeFlock();
    auto* bird = dynamic_cast<CClientBird*>(flock.get());
    ASSERT_NE(bird, nullptr);

    // No object, no bird.
    bird->Attach(12345);
    EXPECT_EQ(bird->GetBird().figure, 0);
    EXPECT_EQ(Effects().GetFigureCount(), 0u);

    bird->Attach(901);
    const std::int32_t key = bird->GetBird().figure;
    ASSERT_LT(key, 0);
    CMapObject* figure = world->FindObject(key);
    ASSERT_NE(figure, nullptr);
    ExpectFigureLook(*figure, "unmobi", "bird00");
    // It starts from its first animation with nothing queued behind it.
    EXPECT_EQ(figure->GetAnimationSystem()->GetCurrentAnimation(), figure->GetAnimationRecord(0));
    EXPECT_EQ(figure->GetAnimationSystem()->GetQueueLength(), 0u);
    // The client sees everywhere, so the first perch is taken: 50 away in
    // the plane and 30 up.
    const Vector3 perch = figure->GetLocalPosition();
    EXPECT_NEAR(std::hypot(perch.x - at.x, perch.y - at.y), 50.0f, 0.01f);
    EXPECT_NEAR(perch.z, 30.0f, 0.01f);
    // Its trail rides on the figure.
    ASSERT_NE(bird->GetBird().trail, nullptr);
    EXPECT_EQ(bird->GetBird().trail->GetTypeId(), CEffectMoshka::kTrailType);

    // The world's ticks fly it toward the object.
    for (int i = 0; i < 12; ++i) {
        world->Segment();
        bird->Segment();
    }
    const Vector3 now = figure->GetLocalPosition();
    ExpectNear(now, bird->GetBird().figurePosition, 1e-5f);
    const float before = std::hypot(perch.x - at.x, perch.y - at.y, perch.z - at.z);
    const float after = std::hypot(now.x - at.x, now.y - at.y, now.z - at.z);
    EXPECT_LT(after, before - 3.0f);

    bird->Reset();
    EXPECT_EQ(world->FindObject(key), nullptr);
    EXPECT_EQ(Effects().GetFigureCount(), 0u);
    EXPECT_EQ(bird->GetBird().figure, 0);
}

TEST_F(ClientEffectFigureTest, AFiguresFirstAnimationStartsOverWhatWasQueuedAndPlaying) {
    IEffectHost& host = Effects().GetEffectHost();
    const std::int32_t key = host.CreateFigure(Vector3{30.0f, 30.0f, 2.0f}, "unmobi", "unmobi", "bird00");
    ASSERT_LT(key, 0);
    CMapObject* figure = world->FindObject(key);
    ASSERT_NE(figure, nullptr);
    CAnimationSystem2* animation = figure->GetAnimationSystem();
    ASSERT_NE(animation, nullptr);
    const AnimationRecord* first = figure->GetAnimationRecord(0);
    ASSERT_NE(first, nullptr);
    // Nothing playing, two records queued behind.
    animation->StartObjectAnimation(nullptr);
    animation->EnqueueAnimation(first);
    animation->EnqueueAnimation(first);
    ASSERT_EQ(animation->GetCurrentAnimation(), nullptr);
    ASSERT_EQ(animation->GetQueueLength(), 2u);
    host.StartFirstAnimation(key);
    EXPECT_EQ(animation->GetCurrentAnimation(), first);
    EXPECT_EQ(animation->GetQueueLength(), 0u);
    EXPECT_EQ(animation->GetTime(), 0.0f);
    // Half way through, it starts over.
    animation->AdvanceBy(0.5f);
    animation->EnqueueAnimation(first);
    host.StartFirstAnimation(key);
    EXPECT_EQ(animation->GetTime(), 0.0f);
    EXPECT_EQ(animation->GetQueueLength(), 0u);
    // A key the host does not hold is ignored.
    host.StartFirstAnimation(key - 1);
    host.StartFirstAnimation(0);
    host.RemoveFigure(key);
    EXPECT_EQ(world->FindObject(key), nullptr);
}

TEST_F(ClientEffectFigureTest, TheWorldsBirdComesFromTheEffectsAndShowsNothingWithoutAHero) {
    EXPECT_EQ(world->GetFlock(), nullptr);
    // The flock's variable: without a local party there is no hero to visit.
    world->OnQuestVariable("quest.zone.flock", 2.0f);
    auto* bird = dynamic_cast<CClientBird*>(world->GetFlock());
    ASSERT_NE(bird, nullptr);
    EXPECT_EQ(bird->GetBird().figure, 0);
    EXPECT_EQ(Effects().GetFigureCount(), 0u);
    // Attached to an object it shows, and the world's end takes it away.
    ASSERT_NE(AddTarget(902, Vector3{20.0f, 20.0f, 0.0f}), nullptr);
    bird->Attach(902);
    EXPECT_LT(bird->GetBird().figure, 0);
    EXPECT_EQ(Effects().GetFigureCount(), 1u);
    world->Done();
}

TEST_F(ClientEffectFigureTest, TheBirdsTrailSparklesFollowItsFigureThroughTheWorldsTicks) {
    const Vector3 at{40.0f, 40.0f, 0.0f};
    ASSERT_NE(AddTarget(903, at), nullptr);
    std::unique_ptr<IFlockEffect> flock = Effects().MakeFlock();
    auto* bird = dynamic_cast<CClientBird*>(flock.get());
    ASSERT_NE(bird, nullptr);
    bird->Attach(903);
    CMapObject* figure = world->FindObject(bird->GetBird().figure);
    ASSERT_NE(figure, nullptr);
    CParticle* trail = bird->GetBird().trail;
    ASSERT_NE(trail, nullptr);
    // The trail is one of the world's emitters, carried by the figure.
    EXPECT_EQ(trail->GetManager(), &Effects().GetParticles());
    EXPECT_EQ(trail->GetCarrier(), figure);
    EXPECT_EQ(trail->GetLiveCount(), 0);

    float farthest = 0.0f;
    for (int i = 0; i < 12; ++i) {
        world->Segment();
        bird->Segment();
        // Its sparkles start where the figure flies and drift off behind it,
        // some 45 away from the object it flies to.
        const Vector3 now = figure->GetLocalPosition();
        for (const ParticleRecord* p : trail->particles)
            farthest = std::max(
                farthest, std::hypot(p->position.x - now.x, p->position.y - now.y, p->position.z - now.z));
    }
    EXPECT_GT(trail->GetLiveCount(), 0);
    EXPECT_GT(farthest, 0.0f);
    EXPECT_LT(farthest, 10.0f);

    // The bird's end stops the trail and lets it go.
    bird->Reset();
    EXPECT_EQ(bird->GetBird().trail, nullptr);
}
