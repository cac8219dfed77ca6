// The effect types of trail smoke, smoke puffs and walls and the explosion,
// worked by hand over their first ticks, and a sweep over every effect id.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "effects/particle_manager.h"
#include "effects/particle_types.h"
#include "effects_fakes.h"

using namespace effectstest;
using namespace particletypes;

namespace {

class TypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEffectsWorld(&world);
        manager.Init();
    }
    void TearDown() override { manager.Done(); }
    CParticle* Free(int type, const Vector3& at) {
        CParticle* e = manager.CreateParticle(type);
        e->localPosition = at;
        e->SetCarrier(nullptr);
        return e;
    }

    FakeCatalog catalog;
    FakeEffectsWorld world;
    CParticleManager manager;
};

// r = 0x80000005: r mod 100 = 53, u just above 0.5, s just above 0.
constexpr std::uint32_t kHalf = 0x80000005u;

TEST_F(TypesTest, FireSmokeByHandStandingAndMoving) {
    world.ForceAllDraws(kHalf);
    FakeCarrier carrier;
    CParticle* e = manager.CreateParticle(8192);
    e->SetCarrier(&carrier);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 1); // standing: the base attempt only
    const ParticleRecord first = *e->particles[0];
    EXPECT_FLOAT_EQ(first.size, 0.96f);
    EXPECT_EQ(first.state, 1);
    EXPECT_EQ(first.life, 15);
    EXPECT_EQ(first.velocity.x, 0.0f);

    carrier.SetLocalPosition(Vector3{0.9f, 0.0f, 0.0f});
    e->Segment();
    // Updated: one frame on, grown by 0.94 and halved once.
    const ParticleRecord* old = e->particles[0];
    EXPECT_EQ(old->frame, 1);
    EXPECT_EQ(old->prevFrame, 0);
    EXPECT_FLOAT_EQ(old->size, 0.96f * 0.94f * 0.5f);
    EXPECT_EQ(old->state, 0);
    EXPECT_EQ(old->life, 14);
    // 0.9 at a spacing of 0.09: ten attempts, all passing.
    ASSERT_EQ(e->GetLiveCount(), 11);
    EXPECT_FLOAT_EQ(e->sideAxis.y, -1.0f);
    EXPECT_FLOAT_EQ(e->upAxis.z, -1.0f);
    const ParticleRecord* head = e->particles[1];
    EXPECT_FLOAT_EQ(head->size, 0.96f);
    EXPECT_FLOAT_EQ(head->position.x, 0.9f);
    for (int i = 2; i < 11; ++i) {
        const ParticleRecord* p = e->particles[std::size_t(i)];
        EXPECT_FLOAT_EQ(p->size, 0.4f);
        EXPECT_NEAR(p->position.x, 0.45f, 1e-5);
        EXPECT_NEAR(p->position.y, 0.0f, 1e-5);
        EXPECT_NEAR(p->position.z, 0.0f, 1e-5);
    }
    carrier.DetachParticles();
}

TEST_F(TypesTest, ExplosionByHandOverTwoTicks) {
    world.ForceAllDraws(0x80000000u);
    CParticle* e = Free(8194, Vector3{1.0f, 2.0f, 3.0f});
    ASSERT_EQ(e->sources.size(), 15u);
    const ParticleSource& f = e->sources[0];
    EXPECT_NEAR(f.w[kVelX + 2].f, 0.8f, 1e-5); // straight up at (0.8 + 0.2) x 0.8
    EXPECT_NEAR(f.w[kVelX].f, 0.0f, 1e-5);
    EXPECT_EQ(f.w[kFlameKind].f, 2.0f);
    EXPECT_EQ(f.w[kTrail].f, 0.0f);

    e->Segment();
    EXPECT_EQ(f.w[kAge].i, 1);
    EXPECT_FLOAT_EQ(f.w[kRadius].f, 0.4f);
    EXPECT_NEAR(f.w[kPosX + 2].f, 0.48f, 1e-5);
    EXPECT_NEAR(f.w[kVelX + 2].f, 0.57f, 1e-5);
    ASSERT_EQ(e->GetLiveCount(), 60);
    const ParticleRecord* flash = e->particles[0];
    EXPECT_EQ(flash->state, -1222);
    EXPECT_EQ(flash->frame, 15);
    EXPECT_EQ(flash->size, 0.0f);
    // 2^31 mod 29 = 8: every other particle is a fireball (state -6) at the core.
    const ParticleRecord* ball = e->particles[1];
    EXPECT_EQ(ball->state, -6);
    EXPECT_EQ(ball->frame, 2);
    EXPECT_NEAR(ball->vecA.x, 0.144f, 1e-5);
    EXPECT_NEAR(ball->vecA.z, 0.0875f + 1.75f + 0.175f, 1e-4);

    e->Segment();
    EXPECT_FLOAT_EQ(f.w[kRadius].f, 0.68f);
    EXPECT_FLOAT_EQ(flash->size, 2.3f * 0.6f); // blinks on
    EXPECT_EQ(flash->dead, 0);
    EXPECT_EQ(ball->frame, 4); // 2 + 2.0125 rounds to 4
    EXPECT_NEAR(ball->size, 0.144f * 1.01f, 1e-5);
    EXPECT_EQ(ball->colour, 0x80FFFFFFu);
    ASSERT_EQ(e->GetLiveCount(), 120);
    EXPECT_NEAR(e->particles[60]->vecA.x, 0.68f * 0.36f, 1e-5);

    e->Segment();
    EXPECT_EQ(flash->dead, 1); // dies in its update of tick 3
    // Frames past the alpha table are transparent.
    EXPECT_EQ(ExplosionAlpha(15), 0u);
    EXPECT_EQ(ExplosionAlpha(16), 0u);
    EXPECT_EQ(ExplosionAlpha(17), 0u);
    EXPECT_EQ(ExplosionAlpha(0), 255u);
    // Tick 7 clears the emitting flag before the emission; the effect ends.
    for (int i = 0; i < 4; ++i)
        e->Segment();
    EXPECT_FALSE(e->HasFlag(CParticle::kEmitting));
    int ticks = 0;
    while (e->Segment() && ticks < 100)
        ++ticks;
    EXPECT_LT(ticks, 100);
}

TEST_F(TypesTest, SmokeWallByHandAndItsRate) {
    world.ForceAllDraws(kHalf);
    world.surface = [](float x, float) { return 2.0f + x; };
    CParticle* wall = Free(8208, Vector3{1.0f, 1.0f, 5.0f});
    wall->Segment();
    EXPECT_EQ(wall->baseEmissions, 6); // a zero wall vector
    ASSERT_EQ(wall->GetLiveCount(), 6);
    const ParticleRecord* p = wall->particles[0];
    EXPECT_FLOAT_EQ(p->size, 0.8f); // 53 > 39: full size
    EXPECT_NEAR(p->position.x, 1.0f, 1e-5);
    EXPECT_NEAR(p->position.z, 3.0f + 0.15f, 1e-5); // on the ground under it
    wall->Segment();
    EXPECT_EQ(p->frame, 1);
    EXPECT_NEAR(p->position.z, 3.45f, 1e-5);
    EXPECT_FLOAT_EQ(p->size, 0.8f * 0.85f);
    EXPECT_EQ(wall->GetLiveCount(), 12);

    struct Case {
        Vector3 wallVector;
        int attempts;
    };
    for (const Case& c : {Case{{3, 4, 0}, 71}, Case{{7, 0, 0}, 93}, Case{{0, 0, 0}, 6},
                          Case{{std::numeric_limits<float>::infinity(), 0, 0}, 93},
                          Case{{std::numeric_limits<float>::quiet_NaN(), 0, 0}, 6}}) {
        wall->auxVector = c.wallVector;
        ParticleSource s{};
        PuffLineSource(*wall, s);
        EXPECT_EQ(wall->baseEmissions, c.attempts) << c.wallVector.x;
    }
    // Puffs lie on the segment through the emitter along the wall vector.
    world.forced = false;
    wall->Kill();
    CParticle* line = Free(8208, Vector3{0.0f, 0.0f, 0.0f});
    line->auxVector = Vector3{3.0f, 4.0f, 0.0f};
    line->Segment();
    EXPECT_GT(line->GetLiveCount(), 50);
    for (const ParticleRecord* q : line->particles) {
        const float along = (q->position.x * 3.0f + q->position.y * 4.0f) / 5.0f;
        const float across = (q->position.x * 4.0f - q->position.y * 3.0f) / 5.0f;
        EXPECT_LE(std::fabs(along), 5.0f + 0.32f);
        EXPECT_LE(std::fabs(across), 0.32f); // the puff spread, up to 0.22 on each axis
    }
}

TEST_F(TypesTest, PuffLifetimesByType) {
    // 8195 shows frames 0..7 and dies on the eighth tick.
    CParticle* quick = Free(8195, Vector3{});
    quick->baseEmissions = 1;
    quick->emitChance = 100;
    quick->Segment();
    ParticleRecord* p = quick->particles[0];
    quick->SetFlag(CParticle::kEmitting, false);
    quick->SetFlag(CParticle::kKeepAlive, true);
    for (int i = 1; i <= 7; ++i) {
        quick->Segment();
        EXPECT_EQ(p->dead, 0) << i;
        EXPECT_EQ(p->frame, i);
    }
    quick->Segment();
    EXPECT_EQ(p->dead, 1);

    // 8196 starts at frame 8: its first change already takes the slow path.
    world.ForceAllDraws(kHalf); // r & 3 = 1: no early death
    CParticle* late = Free(8196, Vector3{});
    late->baseEmissions = 1;
    late->Segment();
    ParticleRecord* q = late->particles[0];
    EXPECT_EQ(q->frame, 8);
    late->SetFlag(CParticle::kEmitting, false);
    late->SetFlag(CParticle::kKeepAlive, true);
    late->Segment();
    EXPECT_EQ(q->frame, 9);
    EXPECT_EQ(q->frameTimer, 4);
    // Without wind the late puffs only rise.
    const Vector3 before = q->position;
    late->Segment();
    EXPECT_EQ(q->position.x, before.x);
    EXPECT_GT(q->position.z, before.z);
}

TEST_F(TypesTest, ArrowSmokeHasOneHeadAndAcidTablesStayInRange) {
    FakeCarrier arrow;
    CParticle* e = manager.CreateParticle(8209);
    e->SetCarrier(&arrow);
    for (int i = 1; i <= 5; ++i) {
        arrow.SetLocalPosition(Vector3{float(i), 0.0f, 0.0f});
        e->Segment();
    }
    int heads = 0;
    for (const ParticleRecord* p : e->particles)
        heads += p->state == 2;
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(e->particles[0]->state, 2);
    // The head dies in the first tick after the emitting flag is cleared.
    e->SetFlag(CParticle::kEmitting, false);
    e->Segment();
    EXPECT_EQ(e->particles[0]->dead, 1);
    arrow.DetachParticles();

    struct Case {
        int age;
        float spread, size;
    };
    for (const Case& c : {Case{0, 0.0f, 1.1f}, Case{3, 1.0f, 1.0f}, Case{14, 0.0f, 0.0f}, Case{18, 0.0f, 0.0f},
                          Case{19, 0.0f, 0.0f}, Case{1000, 0.0f, 0.0f}, Case{-5, 0.0f, 1.1f}}) {
        EXPECT_EQ(AcidSpread(c.age), c.spread) << c.age;
        EXPECT_EQ(AcidSize(c.age), c.size) << c.age;
    }
    // A long-lived acid ray reads the tables no further than their end.
    CParticle* acid = Free(8210, Vector3{});
    acid->particleLife = 40;
    acid->frameCount = 100;
    for (int i = 0; i < 45; ++i)
        acid->Segment();
    for (const ParticleRecord* p : acid->particles)
        EXPECT_TRUE(std::isfinite(p->size));
}

TEST_F(TypesTest, SweepOfEveryIdSizeAndCarrier) {
    RecordingVisualizator device;
    for (int id = kFirstEffectType; id <= kLastEffectType; ++id) {
        const char* name = EffectTextureName(id);
        ASSERT_NE(name, nullptr) << id;
        // 1.8e19 is about the largest size a server's message can carry.
        for (float scale : {0.0f, -1.0f, 1.0f, 1e6f, 1.8e19f}) {
            for (bool carried : {false, true}) {
                FakeCarrier carrier;
                CParticle* e = manager.CreateParticle(id);
                ASSERT_NE(e, nullptr) << id;
                // Every id has its own behaviour: none is left quiet.
                ASSERT_NE(e->onEmit, nullptr) << id;
                ASSERT_NE(e->onUpdate, nullptr) << id;
                e->ScaleSize(scale);
                EXPECT_NE(e->sizeScale, 0.0f);
                e->SetCarrier(carried ? &carrier : nullptr);
                if (id == 8208)
                    e->auxVector = Vector3{3.0f, 1.0f, 0.0f};
                bool emitted = false;
                for (int tick = 0; tick < 300; ++tick) {
                    carrier.SetLocalPosition(Vector3{0.3f * float(tick % 50), 0.1f * float(tick % 7), 0.0f});
                    e->Segment();
                    emitted = emitted || e->GetLiveCount() > 0;
                    ASSERT_LE(e->GetLiveCount(), e->maxParticles) << id;
                    for (const ParticleRecord* p : e->particles) {
                        ASSERT_FALSE(std::isnan(p->position.x) || std::isnan(p->position.y) ||
                                     std::isnan(p->position.z) || std::isnan(p->size))
                            << id << " scale " << scale << " tick " << tick;
                    }
                    if (tick % 25 == 0) {
                        device.clipped.clear();
                        ASSERT_EQ(manager.DrawAll(device), 1);
                        for (const ClippedDraw& d : device.clipped)
                            for (const auto& r : d.rects)
                                for (float c : r)
                                    ASSERT_TRUE(c >= 0.0f && c <= 1.0f) << id;
                    }
                }
                if (scale == 1.0f && carried) {
                    EXPECT_TRUE(emitted) << id << " shows nothing";
                }
                e->StopAndDetach();
                // A glow that shrinks by a share per tick takes longer from
                // the largest sizes.
                const int limit = scale > 1e7f ? 1000 : 400;
                int ticks = 0;
                while (e->Segment() && ticks < limit)
                    ++ticks;
                EXPECT_LT(ticks, limit) << id << " does not end";
                e->Kill();
            }
        }
        manager.TickAll(false);
    }
}

} // namespace
