// The server world's effects: the zone's light and sound sources and the
// weather's tornado made by the world's effect manager, entered into a real
// server world's effect table, and carried by their create stream to a
// client mirror made by the plain factory.
#include <gtest/gtest.h>

#include <string>

#include "effects/objects/lightning_effect.h"
#include "effects/objects/particle_effects.h"
#include "effects/objects/point_light_effect.h"
#include "effects/objects/sound_effects.h"
#include "effects/objects/tornado_effect.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "mapobjects/mob_records.h"
#include "players/object_records.h"
#include "script/script.h"
#include "world/world_effects.h"
#include "world/world_script_runner.h"
#include "world_fixture.h"

using namespace worldfakes;

namespace {

// A client world that plays nothing: the mirror only reads its state.
class SilentClientHost : public IEffectHost {
public:
    bool IsServer() const override { return false; }
    std::int32_t GetTickCount() override { return 7; }
    std::int32_t GetChangeTick() override { return 7; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return SharedRandom(); }
    bool GetObjectPosition(std::int32_t, Vector3&) override { return false; }
    bool IsUnit(std::int32_t) override { return false; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
};

// Holds both ends of replication: effects made for the server world and a separate client manager.
// State passes between them only as the bytes written in Mirror.
class WorldEffectsTest : public ServerWorldTest {
protected:
    void SetUp() override {
        ServerWorldTest::SetUp();
        effects = std::make_unique<CWorldEffects>(*world);
        effects->Init();
        client.Init();
    }
    void TearDown() override {
        // The world goes first, while the manager that made its effects still exists, since the
        // effect table may still hold some of them.
        world->Destroy();
        effects.reset();
        ServerWorldTest::TearDown();
    }
    // The creation stream the world's players would send, read by a new
    // mirror of the same class and key.
    template <class T> T* Mirror(IWorldEffect& effect) {
        auto* replicated = dynamic_cast<IReplicatedEffect*>(&effect);
        // An ASSERT can't be used in a function that returns a value, so each check is an EXPECT
        // followed by an explicit test for null.
        EXPECT_NE(replicated, nullptr);
        if (!replicated)
            return nullptr;
        CMemoryStream bytes;
        replicated->WriteChanges(bytes, true);
        // Writing leaves the stream at its end, so it is rewound before the mirror reads from it.
        bytes.Seek(0);
        // Class and key pick the type and identity of the mirror; the state itself comes from the
        // stream. The cast gives null if the class code made some other type than T.
        auto* mirror = dynamic_cast<T*>(client.RegisterInstant(replicated->GetEffectClass(), replicated->GetKey()));
        EXPECT_NE(mirror, nullptr);
        if (mirror) {
            EXPECT_EQ(mirror->ReadMessage(kEffectCreateMode, bytes), 1);
        }
        return mirror;
    }

    std::unique_ptr<CWorldEffects> effects;
    SilentClientHost clientHost;
    // Declared after clientHost, so the host is built before the manager that points to it and
    // outlives it.
    CEffectManager client{&clientHost};
};

} // namespace

TEST_F(WorldEffectsTest, ALightRecordMakesALightUnderItsIdThatAClientMirrors) {
    CMobLightRecord record(nullptr);
    record.id = 4100;
    record.position = Vector3{120.0f, 64.0f, 3.0f};
    record.colour = Vector3{0.5f, 0.25f, 1.0f};
    record.range = 12.0f;
    IWorldEffect* effect = effects->CreateSourceEffect('K', record);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetId(), 4100);
    world->AddEffect(*effect);
    // The maker hands over a reference of its own. The table took another in AddEffect, so giving
    // this one back leaves the effect alive for the checks below.
    effect->Release();
    ASSERT_EQ(world->FindEffect(4100), effect);
    EXPECT_EQ(dynamic_cast<IReplicatedEffect*>(effect)->GetEffectClass(), 'K');

    auto* mirror = Mirror<CEffectPointLight>(*effect);
    ASSERT_NE(mirror, nullptr);
    EXPECT_NEAR(mirror->colour.x, 0.5f, 0.01f);
    EXPECT_NEAR(mirror->colour.y, 0.25f, 0.01f);
    EXPECT_NEAR(mirror->colour.z, 1.0f, 0.01f);
    EXPECT_NEAR(mirror->range, 12.0f, 0.01f);
    EXPECT_NEAR(mirror->position.x, 120.0f, 0.01f);
    EXPECT_NEAR(mirror->position.y, 64.0f, 0.01f);

    // A second source under the same id replaces nothing while the key is held.
    EXPECT_EQ(effects->CreateSourceEffect('K', record), nullptr);
}

TEST_F(WorldEffectsTest, SoundRecordsMakeLoopedOrAmbientSoundsAndLongListsAreCut) {
    CMobSoundRecord looped(nullptr);
    looped.id = 4200;
    looped.position = Vector3{10.0f, 20.0f, 0.0f};
    // Two waves are given, but the looped sound carries just the first, "brook". The near and far
    // distances become its minimum and maximum.
    looped.waves = {"brook", "wind"};
    looped.nearDistance = 8;
    looped.farDistance = 30;
    IWorldEffect* sound = effects->CreateSourceEffect('H', looped);
    ASSERT_NE(sound, nullptr);
    world->AddEffect(*sound);
    sound->Release();
    auto* soundMirror = Mirror<CEffectSound>(*sound);
    ASSERT_NE(soundMirror, nullptr);
    EXPECT_EQ(soundMirror->GetNameText(), std::string("brook"));
    EXPECT_NEAR(soundMirror->minDistance, 8.0f, 0.01f);
    EXPECT_NEAR(soundMirror->maxDistance, 30.0f, 0.01f);

    CMobSoundRecord ambient(nullptr);
    ambient.id = 4201;
    ambient.ambient = true;
    // The list is cut at 255 names and keeps the front part: of w0 to w299 the last to survive is
    // w254. The source is still made, not refused.
    for (int i = 0; i < 300; ++i)
        ambient.waves.push_back("w" + std::to_string(i));
    ambient.nearDistance = 5;
    ambient.farDistance = 40;
    ambient.interval1 = 100;
    ambient.interval2 = 400;
    IWorldEffect* source = effects->CreateSourceEffect('I', ambient);
    ASSERT_NE(source, nullptr);
    world->AddEffect(*source);
    source->Release();
    auto* ambientMirror = Mirror<CEffectAmbientSound>(*source);
    ASSERT_NE(ambientMirror, nullptr);
    // The size is asserted first, because taking the last name of an empty list would be
    // undefined.
    ASSERT_EQ(ambientMirror->names.size(), 255u);
    EXPECT_EQ(ambientMirror->names.back(), "w254");
    EXPECT_NEAR(ambientMirror->innerRadius, 5.0f, 0.01f);
    EXPECT_NEAR(ambientMirror->outerRadius, 40.0f, 0.01f);
    EXPECT_EQ(ambientMirror->minPause, 100);
    EXPECT_EQ(ambientMirror->maxPause, 400);

    // A source with no wave makes nothing.
    CMobSoundRecord silent(nullptr);
    silent.id = 4202;
    EXPECT_EQ(effects->CreateSourceEffect('H', silent), nullptr);
}

TEST_F(WorldEffectsTest, TheWeathersTornadoRunsInTheWorldAndTheArrowCarriesItsShooter) {
    // The two points are the path's ends, here 30 apart along x. As with the source effects, the
    // caller enters the tornado into the world and then releases its own reference.
    IWorldEffect* tornado = effects->CreateTornado(Vector3{50.0f, 50.0f, 0.0f}, Vector3{80.0f, 50.0f, 0.0f});
    ASSERT_NE(tornado, nullptr);
    world->AddEffect(*tornado);
    tornado->Release();
    const std::int32_t id = tornado->GetId();
    ASSERT_EQ(world->FindEffect(id), tornado);
    EXPECT_EQ(dynamic_cast<IReplicatedEffect*>(tornado)->GetEffectClass(), 'e');
    // A result of zero would mean the tornado did not run on in the server world.
    EXPECT_NE(tornado->Segment(), 0);
    EXPECT_NE(Mirror<CEffectTornado>(*tornado), nullptr);

    std::uint8_t blow[CEffectArrowFigure::kHitInfoSize] = {};
    // Unlike the makers above, ShootArrow enters the effect into the world itself and returns just
    // success or failure, so the arrow has to be looked for in the table.
    ASSERT_TRUE(effects->ShootArrow(17, 18, Vector3{1.0f, 2.0f, 3.0f}, blow));
    bool found = false;
    for (const auto& entry : world->GetEffects().GetMap())
        if (auto* arrow = dynamic_cast<CEffectArrowFigure*>(entry.second)) {
            found = true;
            EXPECT_EQ(arrow->shooterId, 17);
            EXPECT_NEAR(arrow->position.x, 1.0f, 0.01f);
        }
    // Without this flag the test would pass even if the table held no arrow, since the checks sit
    // inside the loop.
    EXPECT_TRUE(found);
}

TEST_F(WorldEffectsTest, ConsoleScriptsMakeMoveAndDeleteParticleLightAndBoltEffects) {
    // The links are copied, changed in one field and set again, so the fixture's other links stay
    // in place. The script's create calls need the source effects for their work.
    WorldServerLinks links = world->GetLinks();
    links.sourceEffects = effects.get();
    world->SetLinks(links);
    CWorldScriptRunner runner(*world);
    // Counts table entries by class code. Entries that aren't replicated fail the cast and are
    // skipped.
    auto count = [&](int classCode) {
        int n = 0;
        for (const auto& entry : world->GetEffects().GetMap())
            if (auto* r = dynamic_cast<IReplicatedEffect*>(entry.second); r && r->GetEffectClass() == classCode)
                ++n;
        return n;
    };
    // Returns the first match in table order, or null. The pointer isn't owned, so it is good only
    // while the table keeps the effect.
    auto first = [&](int classCode) -> CEffect* {
        for (const auto& entry : world->GetEffects().GetMap())
            if (auto* r = dynamic_cast<IReplicatedEffect*>(entry.second); r && r->GetEffectClass() == classCode)
                return dynamic_cast<CEffect*>(entry.second);
        return nullptr;
    };
    world->GetConsoleScripts().LoadText(
        "WorldScript(CreateParticleSource(-1, 10, 20, 3, 2, \"PoisonFog\") "
        "CreatePointLight(4, 5, 6, 7, 40, 255, 0, 255) "
        "CreateLightning(-1, 1, 2, 30, 3, 2, 0, 1) "
        "CreateParticleSource(-1, 10, 20, 3, 2, \"NoSuchKind\"))",
        1);
    runner.RunConsoleScripts();

    // The program asks for two particle sources, but the unknown name "NoSuchKind" makes none and
    // the rest still runs, so one remains.
    ASSERT_EQ(count(effectclass::kParticle), 1);
    auto* fog = dynamic_cast<CEffectParticle*>(first(effectclass::kParticle));
    ASSERT_NE(fog, nullptr);
    // The script's name "PoisonFog" has become type number 8199, and the number is what the mirror
    // receives.
    EXPECT_EQ(fog->typeId, 8199);
    EXPECT_FLOAT_EQ(fog->size, 2.0f);
    EXPECT_FLOAT_EQ(fog->position.y, 20.0f);
    // The client's mirror takes the same type and size.
    auto* fogMirror = Mirror<CEffectParticle>(*dynamic_cast<IWorldEffect*>(fog));
    ASSERT_NE(fogMirror, nullptr);
    EXPECT_EQ(fogMirror->typeId, 8199);
    EXPECT_FLOAT_EQ(fogMirror->size, 2.0f);

    ASSERT_EQ(count(effectclass::kPointLight), 1);
    auto* light = dynamic_cast<CEffectPointLight*>(first(effectclass::kPointLight));
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->range, 40.0f);
    // Script colours run from 0 to 255 and are stored from 0 to 1, so 255, 0, 255 gives x = 1 and
    // y = 0.
    EXPECT_FLOAT_EQ(light->colour.x, 1.0f);
    EXPECT_FLOAT_EQ(light->colour.y, 0.0f);
    EXPECT_FLOAT_EQ(light->position.z, 7.0f);

    ASSERT_EQ(count(effectclass::kLightning), 1);
    auto* bolt = dynamic_cast<CEffectLightning*>(first(effectclass::kLightning));
    ASSERT_NE(bolt, nullptr);
    // The arguments 1, 2, 30 are the start and 3, 2, 0 the end, so the middle lies at z = (30 + 0)
    // / 2 = 15.
    EXPECT_FLOAT_EQ(bolt->startPoint.z, 30.0f);
    EXPECT_FLOAT_EQ(bolt->endPoint.x, 3.0f);
    // A bolt stands at the middle of its ends.
    EXPECT_FLOAT_EQ(bolt->position.z, 15.0f);

    // The light moves by script and the program's deletes take all out of the world.
    world->GetConsoleScripts().LoadText("WorldScript(MovePointLight(4, 15, 6, 7, 1, 0))", 1);
    runner.RunConsoleScripts();
    runner.RunConsoleScripts();
    // The light went from x = 5 to the x of 15 named in the script. It is checked after two runs,
    // so repeating the move does not carry it past its target.
    EXPECT_NEAR(light->position.x, 15.0f, 1e-4f);
    // The light is deleted by the number 4 it was created with. The fog and the bolt were both
    // created with -1 but are deleted with -2 and -3.
    world->GetConsoleScripts().LoadText("WorldScript(DeletePointLight(4) DeleteLightning(-3) DeleteParticleSource(-2))",
                                        1);
    runner.RunConsoleScripts();
    // The table is counted again instead of using light, fog or bolt, since those pointers hold no
    // reference and may dangle after the deletes.
    EXPECT_EQ(count(effectclass::kPointLight), 0);
    EXPECT_EQ(count(effectclass::kParticle), 0);
    EXPECT_EQ(count(effectclass::kLightning), 0);
}
