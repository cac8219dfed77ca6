// The sample zone's light and sound sources as the program's server world
// makes them from the sample-data builder's files: each is a replicated
// effect under its record's id, and its create stream gives a client mirror
// the record's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "effects/objects/point_light_effect.h"
#include "effects/objects/sound_effects.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "players/object_records.h"
#include "sample_zone_fixture.h"
#include "world/world_effects.h"
#include "writers/sample_mob.h"
#include "writers/sample_sounds.h"

namespace {

// A client world that plays nothing: the mirror only reads its state.
class SilentClientHost : public IEffectHost {
public:
    bool IsServer() const override { return false; }
    std::int32_t GetTickCount() override { return 7; }
    std::int32_t GetChangeTick() override { return 7; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return random; }
    bool GetObjectPosition(std::int32_t, Vector3&) override { return false; }
    bool IsUnit(std::int32_t) override { return false; }
    bool GetShotOrigin(std::int32_t, Vector3&) override { return false; }
    CRandom random;
};

class SampleZoneEffects : public SampleZoneFixture {
protected:
    void AddLinks(WorldServerLinks& links) override {
        effects_ = std::make_unique<CWorldEffects>(*world_);
        effects_->Init();
        links.sourceEffects = effects_.get();
        links.weather = effects_.get();
    }
    void EndWorld() override {
        if (world_)
            world_->Destroy();
        SampleZoneFixture::EndWorld();
        effects_.reset();
    }

    // The effect under the id, mirrored from its create stream.
    template <class T> T* Mirror(std::int32_t id, int classCode) {
        auto* replicated = dynamic_cast<IReplicatedEffect*>(world_->FindEffect(id));
        EXPECT_NE(replicated, nullptr) << id;
        if (!replicated)
            return nullptr;
        EXPECT_EQ(replicated->GetEffectClass(), classCode) << id;
        CMemoryStream bytes;
        replicated->WriteChanges(bytes, true);
        bytes.Seek(0);
        auto* mirror = dynamic_cast<T*>(client_.RegisterInstant(classCode, id));
        EXPECT_NE(mirror, nullptr) << id;
        if (mirror) {
            EXPECT_EQ(mirror->ReadMessage(kEffectCreateMode, bytes), 1) << id;
        }
        return mirror;
    }

    static bool InSoundPack(const std::string& name) {
        const auto sounds = writers::SampleEffectSounds();
        return std::any_of(sounds.begin(), sounds.end(), [&](const auto& s) { return s.first == name; });
    }

    std::unique_ptr<CWorldEffects> effects_;
    SilentClientHost clientHost_;
    CEffectManager client_{&clientHost_};
};

TEST_F(SampleZoneEffects, TheZonesLightAmbientSourceAndLoopedSoundReachAClientMirror) {
    client_.Init();
    MakeWorld(1);

    auto* light = Mirror<CEffectPointLight>(writers::kSampleLightId, 'K');
    ASSERT_NE(light, nullptr);
    EXPECT_NEAR(light->colour.x, 1.0f, 0.01f);
    EXPECT_NEAR(light->colour.y, 0.8f, 0.01f);
    EXPECT_NEAR(light->colour.z, 0.5f, 0.01f);
    EXPECT_NEAR(light->range, 10.0f, 0.01f);
    EXPECT_NEAR(light->position.x, 62.0f, 0.01f);

    auto* lake = Mirror<CEffectAmbientSound>(writers::kSampleAmbientSoundId, 'I');
    ASSERT_NE(lake, nullptr);
    ASSERT_EQ(lake->names.size(), 1u);
    EXPECT_TRUE(InSoundPack(lake->names[0])) << lake->names[0];
    EXPECT_GT(lake->outerRadius, lake->innerRadius);

    // The well's water is a looped positional sample, not an ambient source.
    auto* well = Mirror<CEffectSound>(writers::kSampleLoopedSoundId, 'H');
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->loop, 1);
    EXPECT_TRUE(InSoundPack(well->GetNameText())) << well->GetNameText();
    EXPECT_NEAR(well->minDistance, 3.0f, 0.01f);
    EXPECT_NEAR(well->maxDistance, 12.0f, 0.01f);
    EXPECT_NEAR(well->position.x, 56.0f, 0.01f);
    EXPECT_NEAR(well->position.y, 60.0f, 0.01f);
    // A looped sample stays in the world tick after tick.
    for (int tick = 0; tick < 3; ++tick)
        world_->WorldTick(false);
    EXPECT_NE(world_->FindEffect(writers::kSampleLoopedSoundId), nullptr);
}

} // namespace
