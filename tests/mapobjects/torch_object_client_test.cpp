// The client's torch half against a recording sound manager, particle
// manager and client world: what a block-4 read builds, rebuilds, lights up,
// puts out and lets go, and the settings it refuses.
#include "mapobjects/torch_object_client.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "client_half_fakes.h"
#include "foundation/stream.h"
#include "mapobjects/server_halves.h"

namespace {

using namespace clienthalftest;

class Torches : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CTorchObject; }
    const char* GetClassName() const override { return "Torches"; }
    int GetClassCode() const override { return 907; }
};

// A halves manager that makes the client's torch half for kind 75.
class ClientHalves : public CBaseManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        return kind == CTorchObjectSpecific::kHalfKind ? MakeClientTorchHalf() : nullptr;
    }
    const char* GetClassName() const override { return "ClientHalves"; }
    int GetClassCode() const override { return 908; }
};

LightWorld* g_world = nullptr;

class ClientTorchTest : public testing::Test {
protected:
    void SetUp() override {
        g_world = &world;
        previous_ = SetMapObjectWorldLocator([](CBaseManager*) -> IMapObjectWorld* { return g_world; });
        InstallTorchServerHalf();
        torches.Init();
        halves.Init();
        torch = static_cast<CTorchObject*>(torches.RegisterInstant(58, -1));
        torch->AddRef();
        torch->SetLocalPosition(Vector3{10.0f, 20.0f, 3.0f});
        torch->AttachHalf(halves.RegisterInstant(CTorchObjectSpecific::kHalfKind, -1));
        half = dynamic_cast<CTorchObjectClientSpecific*>(torch->GetTorchHalf());
        ASSERT_NE(half, nullptr);
    }
    void TearDown() override {
        torch->Release();
        SetMapObjectWorldLocator(previous_);
        g_world = nullptr;
    }

    // The settings a server torch sends in block 4 of its create message,
    // read by the client torch.
    bool ReadFromServer(float size, float range, std::int32_t flame = 8193,
                        const std::string& sound = "nature\\fire\\small.wav") {
        CServerSpecificManager serverHalves;
        Torches serverTorches;
        serverTorches.Init();
        auto* server = static_cast<CTorchObject*>(serverTorches.RegisterInstant(58, -1));
        server->AddRef();
        server->AttachHalf(serverHalves.RegisterInstant(CTorchObjectSpecific::kHalfKind, -1));
        server->ResetStateBaseline();
        const float colour[4] = {0.8f, 0.6f, 0.4f, 1.0f};
        CTorchObjectSpecific& settings = *server->GetTorchHalf();
        settings.SetFlame(flame, Vector3{0, 0, 0.5f}, size);
        settings.SetLight(Vector3{0, 0, 1.0f}, range, colour);
        settings.SetSound(sound);
        server->MarkChanged(4);
        CMemoryStream message;
        server->WriteCreateMessage(message);
        server->Release();
        message.Seek(0);
        MapObjectCreateHeader header;
        if (!CMapObject::ReadCreateHeader(message, header))
            return false;
        torch->ResetStateBaseline();
        return torch->ReadState(false, message);
    }

    RecordingSound sound;
    RecordingParticles particles;
    LightWorld world;
    Torches torches;
    ClientHalves halves;
    CTorchObject* torch = nullptr;
    CTorchObjectClientSpecific* half = nullptr;

private:
    MapObjectWorldLocator previous_ = nullptr;
};

TEST_F(ClientTorchTest, IdentityAndNothingBeforeTheFirstRead) {
    EXPECT_STREQ(half->GetClassName(), "CTorchObjectClientSpecific");
    EXPECT_EQ(half->GetClassCode(), 65);
    EXPECT_EQ(half->GetType(), 75);
    EXPECT_EQ(half->GetEmitter(), nullptr);
    EXPECT_EQ(half->GetLight(), nullptr);
    EXPECT_EQ(half->GetSoundHandle(), -1);
    // Putting out and pre-warming a torch without effects changes nothing.
    half->PutOut();
    half->PreWarm();
    EXPECT_TRUE(sound.stops.empty());
    EXPECT_TRUE(sound.plays.empty());
    EXPECT_TRUE(particles.requested.empty());
    EXPECT_EQ(world.added + world.removed + world.strayRemovals, 0);
}

TEST_F(ClientTorchTest, BlockFourBuildsTheFlameTheLightAndTheSound) {
    ASSERT_TRUE(ReadFromServer(0.7f, 2.0f));
    // The flame: the type, at the torch plus its offset, scaled, free-standing,
    // emitting and already 60 steps on.
    ASSERT_EQ(particles.made.size(), 1u);
    RecordingEmitter& flame = *particles.made[0];
    EXPECT_EQ(half->GetEmitter(), &flame);
    EXPECT_EQ(flame.type, 8193);
    EXPECT_FLOAT_EQ(flame.position.x, 10.0f);
    EXPECT_FLOAT_EQ(flame.position.y, 20.0f);
    EXPECT_FLOAT_EQ(flame.position.z, 3.5f);
    ASSERT_EQ(flame.sizeScales.size(), 1u);
    EXPECT_FLOAT_EQ(flame.sizeScales[0], 0.7f);
    ASSERT_EQ(flame.carriers.size(), 1u);
    EXPECT_EQ(flame.carriers[0], nullptr);
    EXPECT_TRUE(flame.emitting);
    EXPECT_EQ(flame.advanced, 60);
    // The light: a point light of the colour at the torch plus its offset,
    // with its range, on and among the terrain's lights once.
    CLight* light = half->GetLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetType(), kLightTypePoint);
    EXPECT_TRUE(half->IsLightOn());
    const LightState& state = light->State();
    EXPECT_FLOAT_EQ(state.description.range, 2.0f);
    EXPECT_FLOAT_EQ(state.rangeSquared, 4.0f);
    EXPECT_FLOAT_EQ(state.reciprocalRangeSquared, 0.25f);
    EXPECT_FLOAT_EQ(light->GetLocalPosition().z, 4.0f);
    ASSERT_EQ(world.terrain.size(), 1u);
    EXPECT_EQ(world.terrain[0], light);
    // The sound: started at range x 5, then started again at range x 3 when
    // the torch lights up; 6.0 is what stays.
    ASSERT_EQ(sound.plays.size(), 2u);
    EXPECT_FLOAT_EQ(sound.plays[0].maxDistance, 10.0f);
    EXPECT_FLOAT_EQ(sound.plays[1].maxDistance, 6.0f);
    for (const RecordingSound::PlayAt& p : sound.plays) {
        EXPECT_EQ(p.name, "nature\\fire\\small.wav");
        EXPECT_EQ(p.priority, 0);
        EXPECT_FLOAT_EQ(p.minDistance, 1.0f);
        EXPECT_TRUE(p.loop);
        EXPECT_FLOAT_EQ(p.x, 10.0f);
        EXPECT_FLOAT_EQ(p.y, 20.0f);
        EXPECT_FLOAT_EQ(p.z, 3.0f);
    }
    ASSERT_EQ(sound.stops.size(), 1u);
    EXPECT_EQ(sound.stops[0], sound.plays[0].id);
    EXPECT_EQ(half->GetSoundHandle(), sound.plays[1].id);
}

TEST_F(ClientTorchTest, ALaterReadRebuildsAllThree) {
    ASSERT_TRUE(ReadFromServer(1.0f, 4.0f));
    RecordingEmitter* oldFlame = particles.made.at(0);
    CLight* oldLight = half->GetLight();
    oldLight->AddRef(); // kept to look at
    const int oldSound = half->GetSoundHandle();
    ASSERT_TRUE(ReadFromServer(2.0f, 8.0f, 8200, "nature\\fire\\big.wav"));
    // The old flame stopped, let go of its carrier and was released.
    EXPECT_FALSE(oldFlame->emitting);
    EXPECT_EQ(RecordingParticles::Holders(*oldFlame), 0);
    ASSERT_EQ(particles.made.size(), 2u);
    EXPECT_EQ(half->GetEmitter(), particles.made[1]);
    EXPECT_EQ(particles.made[1]->type, 8200);
    // The old light left the terrain; only the new one is there.
    EXPECT_NE(half->GetLight(), oldLight);
    ASSERT_EQ(world.terrain.size(), 1u);
    EXPECT_EQ(world.terrain[0], half->GetLight());
    EXPECT_EQ(oldLight->GetRefCount(), 1);
    oldLight->Release();
    EXPECT_EQ(world.strayRemovals, 0);
    // The old sound stopped before the new one started.
    ASSERT_GE(sound.stops.size(), 2u);
    EXPECT_EQ(sound.stops[1], oldSound);
    EXPECT_EQ(sound.plays.back().name, "nature\\fire\\big.wav");
    EXPECT_FLOAT_EQ(sound.plays.back().maxDistance, 24.0f);
}

TEST_F(ClientTorchTest, PutOutAndLightUp) {
    ASSERT_TRUE(ReadFromServer(1.0f, 5.0f));
    RecordingEmitter& flame = *particles.made.at(0);
    const int playing = half->GetSoundHandle();
    half->PutOut();
    EXPECT_FALSE(flame.emitting);
    EXPECT_FALSE(half->IsLightOn());
    EXPECT_TRUE(world.terrain.empty());
    EXPECT_EQ(half->GetSoundHandle(), -1);
    EXPECT_EQ(sound.stops.back(), playing);
    // Out twice: nothing more to stop or remove.
    const std::size_t stops = sound.stops.size();
    half->PutOut();
    EXPECT_EQ(sound.stops.size(), stops);
    EXPECT_EQ(world.strayRemovals, 0);

    half->LightUp();
    EXPECT_TRUE(flame.emitting);
    EXPECT_TRUE(half->IsLightOn());
    ASSERT_EQ(world.terrain.size(), 1u);
    EXPECT_FLOAT_EQ(sound.plays.back().maxDistance, 15.0f);
    EXPECT_EQ(half->GetSoundHandle(), sound.plays.back().id);
}

TEST_F(ClientTorchTest, DoneLetsGoOfEverything) {
    ASSERT_TRUE(ReadFromServer(1.0f, 5.0f));
    RecordingEmitter& flame = *particles.made.at(0);
    half->Done();
    EXPECT_EQ(half->GetEmitter(), nullptr);
    EXPECT_EQ(half->GetLight(), nullptr);
    EXPECT_EQ(half->GetSoundHandle(), -1);
    EXPECT_EQ(half->soundName, "");
    EXPECT_FALSE(flame.emitting);
    EXPECT_EQ(RecordingParticles::Holders(flame), 0);
    EXPECT_TRUE(world.terrain.empty());
    EXPECT_EQ(world.added, world.removed);
    EXPECT_EQ(world.strayRemovals, 0);
}

TEST_F(ClientTorchTest, SoundIdZeroIsASoundAndAFailedPlayIsNone) {
    // The first id the sound manager gives is 0: it is kept and stopped.
    ASSERT_TRUE(ReadFromServer(1.0f, 5.0f));
    EXPECT_EQ(sound.plays[0].id, 0);
    EXPECT_EQ(sound.stops.at(0), 0);
    half->PutOut();
    EXPECT_EQ(sound.stops.back(), sound.plays.back().id);

    // A play that fails leaves no sound, and nothing is stopped for it.
    sound.failPlays = true;
    sound.stops.clear();
    half->LightUp();
    EXPECT_EQ(half->GetSoundHandle(), -1);
    half->PutOut();
    EXPECT_TRUE(sound.stops.empty());
}

TEST_F(ClientTorchTest, LightRangesThatMakeNoLight) {
    struct Case {
        float range;
        bool light;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {2.0f, true}, {0.0f, false}, {-3.0f, false}, {inf, false}, {-inf, false}, {1e-30f, false},
    };
    const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const Case& c : cases) {
        half->SetLight(Vector3{0, 0, 0}, c.range, colour);
        EXPECT_EQ(half->GetLight() != nullptr, c.light) << c.range;
        EXPECT_EQ(world.terrain.size(), c.light ? 1u : 0u) << c.range;
        if (half->GetLight()) {
            EXPECT_TRUE(std::isfinite(half->GetLight()->State().reciprocalRangeSquared)) << c.range;
        }
    }
    EXPECT_EQ(world.strayRemovals, 0);
    // A world that makes no light leaves the torch without one.
    world.refuseLights = true;
    half->SetLight(Vector3{0, 0, 0}, 3.0f, colour);
    EXPECT_EQ(half->GetLight(), nullptr);
    EXPECT_TRUE(world.terrain.empty());
}

TEST_F(ClientTorchTest, AFlameTheManagerCannotMakeLeavesNoEmitter) {
    particles.refusedTypes = {9999};
    ASSERT_TRUE(ReadFromServer(1.0f, 5.0f, 9999));
    EXPECT_EQ(half->GetEmitter(), nullptr);
    EXPECT_EQ(particles.requested, std::vector<int>{9999});
    // The light and the sound come all the same.
    EXPECT_NE(half->GetLight(), nullptr);
    EXPECT_NE(half->GetSoundHandle(), -1);
    half->PreWarm();
    half->PutOut();
    half->LightUp();
    EXPECT_TRUE(half->IsLightOn());
}

TEST_F(ClientTorchTest, ASavedTorchBuildsNoEffectsUntilTheNextRead) {
    CTorchObjectSpecific settings;
    settings.Init();
    const float colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    settings.SetFlame(8193, Vector3{0, 0, 0.5f}, 1.5f);
    settings.SetLight(Vector3{0, 0, 0.5f}, 15.0f, colour);
    settings.SetSound("nature\\fire\\small.wav");
    CMemoryStream saved;
    settings.Save(saved);
    saved.Seek(0);
    ASSERT_TRUE(half->ReadSaved(saved));
    EXPECT_EQ(half->flameType, 8193);
    EXPECT_FLOAT_EQ(half->lightRange, 15.0f);
    EXPECT_EQ(half->GetEmitter(), nullptr);
    EXPECT_EQ(half->GetLight(), nullptr);
    EXPECT_EQ(half->GetSoundHandle(), -1);
    EXPECT_TRUE(particles.requested.empty());
    EXPECT_TRUE(sound.plays.empty());
}

} // namespace
