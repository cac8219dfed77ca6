// The particle effects of spells at a point and around a unit, worked by
// hand over their first ticks on a fake unit carrier with a reseeded
// generator, with their edge cases and the bounds on server-given sizes.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "effects/particle_manager.h"
#include "effects/particle_types.h"
#include "effects_fakes.h"

using namespace effectstest;
using namespace particletypes;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// u = 0.5, s = 0, r mod 3 = 2, r mod 100 = 48, r mod 12 = 8, r & 3 = 0.
constexpr std::uint32_t kMid = 0x80000000u;

using SpellTypesTest = ParticleTypesTest;

TEST_F(SpellTypesTest, RisingCloudByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* cloud = Free(8206, Vector3{1.0f, 2.0f, 3.0f});
    cloud->Segment();
    ASSERT_EQ(cloud->GetLiveCount(), 10);
    ParticleRecord* p = cloud->particles[0];
    // Straight up from the centre: the source has no radius yet.
    EXPECT_FLOAT_EQ(p->position.z, 3.0f);
    EXPECT_NEAR(p->vecB.z, 1.12f * 0.06f, 1e-6);
    EXPECT_FLOAT_EQ(p->size, 0.1f);
    EXPECT_EQ(p->life, 16);
    EXPECT_EQ(p->frame, 1);
    EXPECT_EQ(p->colour, 0x40FFFFFFu);
    EXPECT_TRUE(world.shakes.empty());

    cloud->Segment();
    ASSERT_EQ(world.shakes.size(), 1u); // at the source's first call
    EXPECT_EQ(world.shakes[0][3], 5.0f);
    EXPECT_EQ(world.shakes[0][4], 1.0f);
    EXPECT_EQ(world.shakes[0][5], 0.25f);
    const ParticleSource& k = cloud->sources[0];
    EXPECT_NEAR(k.w[0].f, std::log(2.0f) * 0.2f, 1e-6);
    EXPECT_NEAR(k.w[2].f, 0.12f, 1e-6);
    EXPECT_NEAR(p->position.z, 3.0672f, 1e-5);
    EXPECT_NEAR(p->vecB.x, 0.0f, 1e-9);
    EXPECT_FLOAT_EQ(p->size, 0.11f);
    EXPECT_EQ(AlphaOf(p), 128u);
    const ParticleRecord* later = cloud->particles[10];
    EXPECT_NEAR(later->position.z, 3.0f + std::log(2.0f) * 0.2f * 1.12f + 0.12f, 1e-5);
    EXPECT_FLOAT_EQ(later->size, 0.108f);

    // Alpha climbs by 64 and falls in the last four ticks.
    std::vector<std::uint32_t> alphas;
    for (int tick = 3; tick <= 16; ++tick) {
        cloud->Segment();
        alphas.push_back(AlphaOf(p));
    }
    EXPECT_EQ(alphas.front(), 192u);
    EXPECT_EQ(alphas[1], 255u);
    EXPECT_EQ(std::vector<std::uint32_t>(alphas.end() - 4, alphas.end()),
              (std::vector<std::uint32_t>{191, 127, 63, 0}));
    cloud->Segment();
    EXPECT_EQ(p->dead, 1);

    // A puff exactly on the axis below the cloud gets no pull, and no NaN.
    ParticleRecord axis{};
    axis.position = Vector3{1.0f, 2.0f, 3.05f};
    axis.life = 10;
    axis.frame = 14;
    ASSERT_EQ(RisingCloudUpdate(*cloud, axis), 1);
    EXPECT_EQ(axis.vecB.x, 0.0f);
    EXPECT_EQ(axis.vecB.y, 0.0f);

    // Life and frame take a draw each: life 16 + (3 & 3), frame 5 mod 3 - 1.
    CParticle* drawn = Free(8206, Vector3{});
    world.Script({kMid, kMid, kMid, kMid, 3u, 5u});
    ParticleRecord puff{};
    ASSERT_EQ(RisingCloudEmit(*drawn, puff, 0), 1);
    EXPECT_EQ(puff.life, 19);
    EXPECT_EQ(puff.frame, 1);
    drawn->Kill();

    // 8274 is the same cloud without the shake.
    world.shakes.clear();
    CParticle* quiet = Free(8274, Vector3{});
    quiet->Segment();
    quiet->Segment();
    EXPECT_TRUE(world.shakes.empty());
}

TEST_F(SpellTypesTest, AcidRainHalvesItsDropsAndSplashes) {
    world.ForceAllDraws(kMid);
    CParticle* rain = Free(8204, Vector3{0.0f, 0.0f, 0.0f});
    std::vector<int> added;
    int before = 0;
    for (int tick = 1; tick <= 5; ++tick) {
        rain->Segment();
        added.push_back(rain->GetLiveCount() - before);
        before = rain->GetLiveCount();
    }
    EXPECT_EQ(added, (std::vector<int>{64, 32, 16, 8, 8}));
    const ParticleRecord* drop = rain->particles[0];
    // Born at age 1: 2S x u up, rising at S, alpha 16, then 64 after a tick.
    world.forced = false;
    CParticle* fresh = Free(8204, Vector3{});
    world.ForceAllDraws(kMid);
    fresh->Segment();
    const ParticleRecord* d = fresh->particles[0];
    EXPECT_NEAR(d->position.z, 1.0f, 1e-6);
    EXPECT_NEAR(d->position.y, -0.1f, 1e-6);
    EXPECT_FLOAT_EQ(d->vecB.z, 1.0f);
    EXPECT_EQ(d->life, 40);
    EXPECT_EQ(d->colour, 0x10FFFFFFu);
    fresh->Segment();
    EXPECT_NEAR(d->position.z, 1.795f, 1e-5);
    EXPECT_EQ(AlphaOf(d), 64u);
    (void)drop;
    // It turns into a splash once falling below half S, which fades by 16.
    ParticleRecord* q = fresh->particles[0];
    int ticks = 0;
    while (q->state == 0 && ticks++ < 60)
        fresh->Segment();
    ASSERT_EQ(q->state, 1);
    EXPECT_LT(q->position.z, 0.5f);
    const std::uint32_t a = AlphaOf(q);
    fresh->Segment();
    EXPECT_EQ(AlphaOf(q), a - 16);
    // Tick 13 clears the emitting flag.
    for (int tick = 0; tick < 13; ++tick)
        rain->Segment();
    EXPECT_FALSE(rain->HasFlag(CParticle::kEmitting));
}

TEST_F(SpellTypesTest, VolcanoSmokeAndLava) {
    struct Case {
        std::uint32_t draw;
        int state, life;
        float z, size;
    };
    // r mod 100 + 1 = 49: smoke high above; 61: lava on the disc.
    for (const Case& c : {Case{kMid, 8, 128, 4.0f, 2.5f}, Case{kMid + 12, 4, 64, 0.0f, 0.75f}}) {
        world.ForceAllDraws(c.draw);
        CParticle* v = Free(8197, Vector3{});
        v->Segment();
        ASSERT_GE(v->GetLiveCount(), 1);
        ParticleRecord* p = v->particles[0];
        EXPECT_EQ(p->state, c.state);
        EXPECT_EQ(p->life, c.life);
        EXPECT_NEAR(p->position.z, c.z, 1e-5);
        EXPECT_FLOAT_EQ(p->size, c.size);
        const Vector3 at = p->position;
        v->Segment();
        if (c.state == 4) {
            EXPECT_NEAR(p->position.z - at.z, 0.0625f, 1e-6); // lava rises by auxLength
            EXPECT_FLOAT_EQ(p->size, 0.75f * 1.02f);
            EXPECT_LE(std::hypot(at.x, at.y), 0.3f);
        } else {
            EXPECT_NEAR(std::hypot(p->position.x - at.x, p->position.y - at.y), 0.2f, 1e-5);
            EXPECT_FLOAT_EQ(p->size, 2.5f * 0.99f);
        }
        v->Kill();
    }
    // Without sideways speed the smoke rises as a straight column (u = 0.25
    // would send it sideways along x).
    world.ForceAllDraws(0x40000000u);
    CParticle* column = Free(8197, Vector3{2.0f, 3.0f, 0.0f});
    column->spreadMin.x = 0.0f;
    column->Segment();
    ParticleRecord* puff = column->particles[0];
    ASSERT_EQ(puff->state, 8);
    for (int tick = 0; tick < 5; ++tick) {
        column->Segment();
        EXPECT_EQ(puff->position.x, 2.0f);
        EXPECT_EQ(puff->position.y, 3.0f);
    }
}

TEST_F(SpellTypesTest, HealingAndCastingCirclesOnAUnit) {
    world.ForceAllDraws(kMid);
    CParticle* heal = OnUnit(8198);
    heal->Segment();
    ASSERT_EQ(heal->sources.size(), 5u);
    EXPECT_EQ(heal->baseEmissions, 15);
    EXPECT_EQ(heal->GetLiveCount(), 500); // the first tick fills up
    EXPECT_TRUE(heal->additive);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(heal->particles[std::size_t(i)]->state, i);
        EXPECT_FLOAT_EQ(heal->particles[std::size_t(i)]->size, 0.15f);
    }
    const ParticleRecord* spark = heal->particles[5];
    EXPECT_EQ(spark->state, -1);
    EXPECT_EQ(spark->frame, 8);
    // Points start at radius 0 on the axis: h - R + j with j = 0.
    EXPECT_NEAR(heal->particles[0]->position.z, 5.0f, 1e-5);
    const float p = 1.1f * 1.0f * 0.027777778f * 2.0f;
    heal->Segment();
    const ParticleSource& s = heal->sources[0];
    EXPECT_NEAR(s.w[3].f, p, 1e-6);
    EXPECT_EQ(s.w[13].i, 35);
    const ParticleRecord* marker = heal->particles[0];
    EXPECT_EQ(marker->frame, 1);
    EXPECT_NEAR(marker->size, 0.15f + 1.5f * 0.0069444445f, 1e-6);
    EXPECT_NEAR(marker->position.x, 10.0f + std::sin(3.1415927f / 180.0f * 10.0f) * p, 1e-5);

    // Casting markers keep their tiny size all their life.
    CParticle* cast = OnUnit(8203);
    cast->Segment();
    ASSERT_EQ(cast->sources.size(), 3u);
    EXPECT_EQ(cast->baseEmissions, 27);
    for (int tick = 0; tick < 10; ++tick)
        cast->Segment();
    EXPECT_FLOAT_EQ(cast->particles[0]->size, 0.0015f);
    EXPECT_EQ(cast->particles[0]->state, 0);
}

// The casting circle over its whole run on a unit of radius 1 whose bounds
// centre is 1 up: the points climb 2R while their radius grows for 18 ticks
// and shrinks for 18, then stand at the top and ease toward 20p while the
// emitter sheds ring particles; the markers live 36 ticks and fade in 8.
TEST_F(SpellTypesTest, CastingCircleClimbsRingsAtTheTopAndItsMarkersFade) {
    world.ForceAllDraws(kMid); // j = 0, theta = pi, r mod 4 = 0
    CParticle* cast = OnUnit(8203);
    cast->Segment();
    ParticleRecord* marker = cast->particles[0];
    ASSERT_EQ(marker->state, 0);
    const float p = 1.1f * 0.027777778f * 2.0f;
    const ParticleSource& s0 = cast->sources[0];
    struct Row {
        int tick;
        float radius; // in p
        float climb;  // height of the point above its foot (0 here)
        std::uint32_t alpha;
        int state;
    };
    const Row rows[] = {
        {2, 1.0f, 1.0f / 18.0f, 255, 0},   {19, 18.0f, 1.0f, 255, 0},     {20, 17.0f, 1.0f + 1.0f / 18.0f, 255, 0},
        {37, 0.0f, 2.0f, 255, 65535},      {38, 10.0f, 2.0f, 224, 65535}, {39, 15.0f, 2.0f, 193, 65535},
        {44, 19.84375f, 2.0f, 38, 65535},
    };
    int tick = 1;
    for (const Row& row : rows) {
        while (tick < row.tick) {
            cast->Segment();
            ++tick;
        }
        EXPECT_NEAR(s0.w[3].f, row.radius * p, 1e-4) << row.tick;
        EXPECT_NEAR(s0.w[2].f, row.climb, 1e-4) << row.tick;
        EXPECT_EQ(AlphaOf(marker), row.alpha) << row.tick;
        EXPECT_EQ(marker->state, row.state) << row.tick;
        if (row.tick < 37) {
            EXPECT_FLOAT_EQ(marker->size, 0.0015f);
        }
        if (row.tick == 38) {
            // The first tick at the top sheds ring particles on a ring
            // between the eased radius and half way to 20p beyond it.
            EXPECT_FLOAT_EQ(marker->size, 0.0015f * 0.7692308f);
            const ParticleRecord* ring = cast->particles.back();
            EXPECT_EQ(cast->baseEmissions, 72);
            EXPECT_EQ(ring->state, -1);
            EXPECT_EQ(ring->life, 6); // min(8, 5) + 1 + 0
            EXPECT_FLOAT_EQ(ring->size, 0.1f);
            const float q = 10.0f * p, lo = (q - 20.0f * p) * 0.5f + q;
            EXPECT_NEAR(ring->position.y - (20.0f + s0.w[1].f), -(lo + 0.5f * (q - lo)), 1e-4);
            EXPECT_NEAR(ring->position.z, 5.0f + 2.0f, 1e-4);
        }
    }
    cast->Segment(); // tick 45: the marker's last fading tick has passed
    EXPECT_EQ(marker->dead, 1);
    EXPECT_TRUE(cast->HasFlag(CParticle::kEmitting));
    cast->Segment(); // tick 46: the countdown reaches 0
    EXPECT_FALSE(cast->HasFlag(CParticle::kEmitting));
}

// Healing markers cycle frames 0..7 and grow while 18 or more ticks are
// left, then shrink: after 36 ticks one step of growth is left over.
TEST_F(SpellTypesTest, HealingMarkersCycleGrowAndShrink) {
    world.ForceAllDraws(kMid);
    CParticle* heal = OnUnit(8198);
    heal->Segment();
    ParticleRecord* marker = heal->particles[0];
    const float g = 1.5f * 0.0069444445f;
    std::vector<int> frames;
    float largest = 0.0f;
    for (int update = 1; update <= 36; ++update) {
        heal->Segment();
        if (update <= 9)
            frames.push_back(marker->frame);
        largest = std::max(largest, marker->size);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    EXPECT_NEAR(largest, 0.15f + 18.0f * g, 1e-5);
    EXPECT_EQ(marker->state, 65535);
    EXPECT_NEAR(marker->size, 0.15f + g, 1e-5);
    heal->Segment();
    EXPECT_NEAR(marker->size, 0.15f + g, 1e-5); // its size stays while it fades
    EXPECT_EQ(AlphaOf(marker), 224u);
}

TEST_F(SpellTypesTest, CirclesWithoutCarrierAndServerSizes) {
    // Without a carrier the set-up refuses and is tried again later.
    for (int type : {8203, 8198}) {
        CParticle* e = Free(type, Vector3{});
        ParticleRecord rec{};
        EXPECT_EQ(type == 8203 ? CastingEmit(*e, rec, 0) : HealingEmit(*e, rec, 0), 0);
        EXPECT_TRUE(e->sources.empty());
        e->Kill();
    }
    struct Case {
        float size;
        int points;
    };
    for (const Case& c : {Case{0.5f, 5}, Case{0.0f, 2}, Case{-0.3f, 1}, Case{-5.0f, 1}, Case{10.0f, 62},
                          Case{11.0f, 64}, Case{1.8e19f, 64}, Case{kNaN, 1}})
        EXPECT_EQ(HealingPointCount(c.size), c.points) << c.size;
    // A healing of hostile size still works with its bounded points.
    CParticle* big = OnUnit(8198);
    big->size = 1.8e19f;
    big->Segment();
    big->Segment();
    EXPECT_EQ(big->sources.size(), 64u);
    big->StopAndDetach();
    CParticle* none = OnUnit(8198);
    none->size = -5.0f;
    none->Segment();
    none->Segment();
    EXPECT_EQ(none->sources.size(), 1u);
}

TEST_F(SpellTypesTest, BansheeRingWidensAboveTheCarrier) {
    CParticle* b = OnUnit(8205);
    b->Segment();
    const float p = 1.0f * 0.027777778f * 2.0f;
    ASSERT_EQ(b->GetLiveCount(), 500);
    for (const ParticleRecord* q : b->particles) {
        EXPECT_LE(std::hypot(q->position.x - 10.0f, q->position.y - 20.0f), 15.0f * p + 1e-4f);
        EXPECT_FLOAT_EQ(q->position.z, 5.0f + 1.5f);
    }
    b->Segment();
    EXPECT_NEAR(b->sources[0].w[3].f, 15.0f * p, 1e-5); // half the gap to 30p
    for (int tick = 3; tick <= 9; ++tick)
        b->Segment();
    EXPECT_FALSE(b->HasFlag(CParticle::kEmitting));
}

TEST_F(SpellTypesTest, StenchTurnsAtTheRimAndNotWithoutWidth) {
    world.ForceAllDraws(0xFFFFFFFFu); // u just below 1; only the extra attempt passes 80 %
    CParticle* st = OnUnit(8211);
    st->Segment();
    ASSERT_EQ(st->GetLiveCount(), 1);
    EXPECT_EQ(st->baseEmissions, 5);
    const ParticleRecord* rim = st->particles[0];
    EXPECT_NEAR(rim->vecB.x, std::sin(0.3f), 1e-5);
    EXPECT_FLOAT_EQ(rim->size, 0.7f * 0.3f);
    // A carrier without size: the column has no width and nothing turns.
    FakeCarrier dot(kClassCodeUnit);
    dot.SetBox(Vector3{}, Vector3{});
    CParticle* flat = manager.CreateParticle(8211);
    flat->SetCarrier(&dot);
    flat->Segment();
    flat->Segment();
    ASSERT_GE(flat->GetLiveCount(), 1);
    for (const ParticleRecord* q : flat->particles) {
        EXPECT_EQ(q->vecB.x, 0.0f);
        EXPECT_TRUE(std::isfinite(q->position.x) && std::isfinite(q->position.z));
    }
    dot.DetachParticles();

    // A stench puff fades by 32 over its last seven ticks and shows a new
    // frame every third tick.
    const ParticleRecord* first = st->particles[0];
    std::vector<std::uint32_t> alphas;
    std::vector<int> frames;
    for (int update = 1; update <= 44; ++update) {
        st->Segment();
        if (update <= 7)
            frames.push_back(first->frame);
        if (update >= 38)
            alphas.push_back(AlphaOf(first));
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{223, 191, 159, 127, 95, 63, 31}));
    st->Segment();
    EXPECT_EQ(first->dead, 1);
}

TEST_F(SpellTypesTest, ShieldShellsStandStillAndCountBySize) {
    struct Case {
        int type, life, attempts;
    };
    for (const Case& c : {Case{8213, 15, 6}, Case{8214, 15, 6}, Case{8215, 15, 6}, Case{8218, 4, 24}}) {
        CParticle* sh = OnUnit(c.type);
        for (int tick = 0; tick < 3; ++tick)
            sh->Segment();
        EXPECT_EQ(sh->baseEmissions, c.attempts) << c.type;
        ASSERT_EQ(sh->sources.size(), 2u);
        EXPECT_EQ(sh->sources[0].w[8].f, 0.0f); // no drift: no trailing
        const float rho = sh->sources[0].w[6].f;
        EXPECT_NEAR(rho, 1.2f, 1e-5);
        for (const ParticleRecord* q : sh->particles) {
            EXPECT_LE(q->life, c.life);
            const Vector3 o{q->position.x - 10.0f, q->position.y - 20.0f, q->position.z - 5.0f - 1.0f};
            EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), 0.65f * rho, 1e-4) << c.type;
        }
        sh->StopAndDetach();
    }
    // A moving carrier draws the back half of the shell along its drift.
    CParticle* moving = OnUnit(8214);
    for (int tick = 1; tick <= 4; ++tick) {
        unit.SetLocalPosition(Vector3{10.0f + float(tick), 20.0f, 5.0f});
        moving->Segment();
    }
    EXPECT_GT(moving->sources[0].w[8].f, 1.0f);
    moving->StopAndDetach();

    // One step of 1 along x: the drift is (1, 0, 0), so a sparkle made in
    // that tick on the front half sits on the shell and one on the back half
    // twice as far back along x. (The older ones were placed before this
    // tick's emission measured the drift.)
    unit.SetLocalPosition(Vector3{10.0f, 20.0f, 5.0f});
    CParticle* step = OnUnit(8213);
    step->Segment();
    unit.SetLocalPosition(Vector3{11.0f, 20.0f, 5.0f});
    step->Segment();
    EXPECT_FLOAT_EQ(step->sources[0].w[8].f, 1.0f);
    int front = 0, back = 0;
    for (const ParticleRecord* q : step->particles) {
        if (q->dead || q->life != 15)
            continue;
        const Vector3 o{q->position.x - 11.0f, q->position.y - 20.0f, q->position.z - 6.0f};
        const float stretch = q->velocity.x < 0.0f ? 2.0f : 1.0f;
        (q->velocity.x < 0.0f ? back : front) += 1;
        EXPECT_NEAR(o.x, stretch * q->velocity.x, 1e-5);
        EXPECT_NEAR(o.y, q->velocity.y, 1e-5);
        EXPECT_NEAR(o.z, q->velocity.z, 1e-5);
    }
    EXPECT_GT(front, 0);
    EXPECT_GT(back, 0);
}

// A shield sparkle's size over its life: the type's table by the life left,
// times its size factor, the shell radius (1.2 here) and the type's factor.
TEST_F(SpellTypesTest, ShieldSparklesTakeTheirSizeFromTheTableByLife) {
    const std::vector<float> protection = {0.01f,  0.02f,  0.03f,  0.035f, 0.035f, 0.035f, 0.035f, 0.035f,
                                           0.035f, 0.035f, 0.035f, 0.035f, 0.035f, 0.03f,  0.02f};
    const std::vector<float> antiMagic = {0.015f, 0.03f, 0.02f, 0.015f};
    struct Case {
        int type;
        std::uint32_t draw; // r mod 11: 2 small, 0 large; u about 0.5
        float factor;       // F times the type's factor
    };
    for (const Case& c : {Case{8213, kMid, 1.0f * 1.6f}, Case{8214, kMid, 1.0f}, Case{8215, kMid, 1.0f * 2.0f},
                          Case{8218, kMid, 1.0f}, Case{8213, kMid + 9, 2.0f * 1.6f}, Case{8214, kMid + 9, 4.0f},
                          Case{8215, kMid + 9, 2.0f * 2.0f}, Case{8218, kMid + 9, 3.0f}}) {
        world.ForceAllDraws(c.draw);
        CParticle* sh = OnUnit(c.type);
        sh->Segment();
        ASSERT_GT(sh->GetLiveCount(), 0);
        ParticleRecord* q = sh->particles[0];
        const std::vector<float>& table = c.type == 8218 ? antiMagic : protection;
        std::vector<float> sizes;
        while (!q->dead && sizes.size() < 20) {
            sizes.push_back(q->size);
            sh->Segment();
        }
        ASSERT_EQ(sizes.size(), table.size()) << c.type;
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_NEAR(sizes[i], table[i] * c.factor * 1.2f, 1e-5) << c.type << " " << i;
        sh->Kill();
    }
}

TEST_F(SpellTypesTest, LinkBeamBasisArcAndFade) {
    struct Case {
        Vector3 l, side, up;
    };
    for (const Case& c : {Case{{-10, 0, 0}, {0, 1, 0}, {0, 0, -1}}, Case{{0, 0, 5}, {-1, 0, 0}, {0, -1, 0}}}) {
        CParticle* beam = Free(8212, Vector3{});
        beam->auxVector = c.l;
        beam->Segment();
        ASSERT_EQ(beam->sources.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(beam->sources[2].w[6 + i].f, (&c.side.x)[i], 1e-6);
            EXPECT_NEAR(beam->sources[3].w[6 + i].f, (&c.up.x)[i], 1e-6);
        }
        beam->Kill();
    }
    // A beam of no length emits nothing until it has one.
    CParticle* beam = Free(8212, Vector3{});
    beam->auxVector = Vector3{};
    for (int tick = 0; tick < 3; ++tick)
        beam->Segment();
    EXPECT_EQ(beam->GetLiveCount(), 0);
    EXPECT_TRUE(beam->sources.empty());
    beam->auxVector = Vector3{-10.0f, 0.0f, 0.0f};
    for (int tick = 0; tick < 60; ++tick)
        beam->Segment();
    ASSERT_GT(beam->GetLiveCount(), 0);
    for (const ParticleRecord* q : beam->particles) {
        if (q->dead)
            continue;
        const float f = q->vecB.x / 10.0f;
        const std::uint32_t want = std::min(255u, std::uint32_t((0.5 - std::fabs(f - 0.5)) * 1000.0));
        EXPECT_NEAR(double(AlphaOf(q)), double(want), 1.0);
        // The arc: 0.225 of the length above the line at the middle.
        EXPECT_NEAR(q->position.z, (0.25f - (f - 0.5f) * (f - 0.5f)) * 9.0f, 0.3f);
    }
    // A changed far end bends the path; the basis and the length stay.
    ParticleRecord* mover = nullptr;
    for (ParticleRecord* q : beam->particles)
        if (!q->dead && q->vecB.x + 2.0f * q->vecB.y < 10.0f)
            mover = q;
    ASSERT_NE(mover, nullptr);
    beam->auxVector = Vector3{0.0f, 8.0f, 0.0f};
    beam->Segment();
    const float f = mover->vecB.x / 10.0f;
    EXPECT_NEAR(mover->position.y, mover->velocity.x + 8.0f * f, 1e-4);
    EXPECT_NEAR(mover->position.x, mover->velocity.z * -1.0f, 1e-4);
    EXPECT_EQ(beam->sources[0].w[6].f, 10.0f);
    EXPECT_EQ(beam->sources[1].w[6].f, -1.0f);
    beam->SetFlag(CParticle::kEmitting, false);
    beam->Segment();
    EXPECT_EQ(beam->sources[0].w[13].i, 255 - 16);
    int ticks = 0;
    while (beam->Segment() && ticks < 200)
        ++ticks;
    EXPECT_LT(ticks, 101);
}

TEST_F(SpellTypesTest, FireworksSparksFallAndFade) {
    world.ForceAllDraws(kMid);
    CParticle* fw = Free(8201, Vector3{});
    fw->Segment();
    ASSERT_GE(fw->GetLiveCount(), 2);
    EXPECT_EQ(fw->particles[0]->state, 1); // the marker
    EXPECT_EQ(fw->particles[0]->frame, 15);
    EXPECT_EQ(fw->sources[2].w[13].i, 3); // all three launchers fire at once
    ParticleRecord* spark = fw->particles[1];
    EXPECT_EQ(spark->size, 0.0f);
    EXPECT_EQ(spark->frame, 8);
    float last = spark->vecB.z;
    int updates = 0;
    while (!spark->dead && updates < 40) {
        fw->Segment();
        if (spark->dead)
            break;
        ++updates;
        if (updates == 1) {
            EXPECT_FLOAT_EQ(spark->size, 0.18f);
        }
        EXPECT_NEAR(spark->vecB.z - last, -0.018f, 1e-5);
        EXPECT_GE(spark->frame, 8);
        EXPECT_LE(spark->frame, 11);
        last = spark->vecB.z;
    }
    EXPECT_EQ(updates, 28);

    // With every launcher idle, all but the marker are glints of one tick at
    // the base, within half the spread box.
    world.forced = false;
    CParticle* idle = Free(8201, Vector3{4.0f, 5.0f, 6.0f});
    for (ParticleSource& launcher : idle->sources)
        launcher.w[12].i = 100;
    for (int tick = 1; tick <= 3; ++tick) {
        idle->Segment();
        ASSERT_GT(idle->GetLiveCount(), 1);
        EXPECT_EQ(idle->particles[0]->state, 1);
        int glints = 0;
        for (const ParticleRecord* q : idle->particles) {
            if (q->state != 0 || q->dead)
                continue;
            ++glints;
            EXPECT_EQ(q->life, 1);
            EXPECT_FLOAT_EQ(q->size, 0.01f);
            EXPECT_EQ(q->position.z, 6.0f);
            EXPECT_LE(std::fabs(q->position.x - 4.0f), 0.05f + 1e-6f);
            EXPECT_LE(std::fabs(q->position.y - 5.0f), 0.05f + 1e-6f);
        }
        EXPECT_GT(glints, 0);
    }
    for (const ParticleSource& launcher : idle->sources)
        EXPECT_EQ(launcher.w[13].i, 0); // none has fired
}

// A column particle by hand: with every draw 0x80000000 it is born half way
// up (h = 0.5), a cloud (r mod 3 = 2) of frame 8 at angle 0, radius
// 1.4 x (0.5^4 + 0.2) x 2 = 0.735, and alpha 25; its weight grows by 0.1 a
// tick and its alpha follows sqrt(1 - h).
TEST_F(SpellTypesTest, TornadoParticleByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* t = Free(8202, Vector3{0.0f, 0.0f, 0.0f});
    t->Segment();
    ASSERT_EQ(t->GetLiveCount(), 4);
    ParticleRecord* p = t->particles[0];
    const float foot = t->sources[0].w[2].f;
    EXPECT_EQ(p->state, 2);
    EXPECT_EQ(p->life, 102); // 100 + 2147483648 mod 9
    EXPECT_EQ(p->frame, 8);
    EXPECT_EQ(p->colour >> 24, 25u);
    EXPECT_FLOAT_EQ(p->vecA.x, 0.5f);
    EXPECT_NEAR(p->velocity.y, 0.735f, 1e-6);
    EXPECT_NEAR(p->size, 1.035f, 1e-6);
    EXPECT_NEAR(p->position.z, foot + 0.5f * 12.0f, 1e-5);
    const float speed = (0.06f + 0.005f) * 3.1415927f * 0.85f * 1.5f;
    EXPECT_NEAR(p->vecB.x, speed, 1e-6);
    struct Tick {
        float h, radius, angle;
        std::uint32_t alpha;
        int frame;
    };
    const Tick ticks[] = {
        {0.5f, 0.735f * 0.99f, speed, 36, 9},
        {0.5001f, 0.735f * 0.99f * 0.99f, speed + speed * 1.01f, 54, 10},
    };
    for (const Tick& k : ticks) {
        t->Segment();
        EXPECT_NEAR(p->vecA.x, k.h, 1e-6);
        EXPECT_NEAR(p->velocity.y, k.radius, 1e-6);
        EXPECT_NEAR(p->velocity.x, k.angle, 1e-5);
        EXPECT_EQ(p->colour >> 24, k.alpha);
        EXPECT_EQ(p->colour & 0xFFFFFFu, 0xFFFFFFu);
        EXPECT_EQ(p->frame, k.frame);
        EXPECT_NEAR(p->size, k.radius + 0.3f, 1e-5);
        EXPECT_NEAR(p->position.z, t->sources[0].w[2].f + k.h * 12.0f, 1e-4);
    }
}

TEST_F(SpellTypesTest, TornadoTakesTheLightAndLeans) {
    world.light = Vector3{1.0f, 0.5f, 0.0f};
    world.surface = [](float, float) { return 2.0f; };
    CParticle* t = Free(8202, Vector3{0.0f, 0.0f, 0.5f});
    EXPECT_EQ(std::uint32_t(t->ticksPerFrame), 0x19FF7F00u);
    t->Segment();
    // Lean mode: the foot 1 above the ground, the top above the emitter.
    const ParticleSource& foot = t->sources[0];
    // 1 above the ground, drawn 0.01 toward the emitter this tick.
    EXPECT_NEAR(foot.w[2].f, 2.0f - 0.5f + 1.0f - 0.01f, 1e-5);
    EXPECT_NEAR(t->sources[5].w[0].f, 0.0f, 1e-6);
    EXPECT_NEAR(t->sources[5].w[1].f, 0.0f, 1e-6);
    for (const ParticleRecord* q : t->particles)
        EXPECT_EQ(q->colour & 0xFFFFFFu, 0xFF7F00u);
    for (int tick = 0; tick < 20; ++tick)
        t->Segment();
    for (const ParticleRecord* q : t->particles)
        EXPECT_LE(AlphaOf(q), 255u);

    // Trail mode on a unit: a quarter-cosine profile; the unit gone, it stops.
    CParticle* whirl = OnUnit(8272);
    EXPECT_EQ(whirl->ticksPerFrame, 0x19000000);
    unit.SetLocalPosition(Vector3{11.0f, 20.0f, 5.0f});
    whirl->Segment();
    for (int i = 1; i < 6; ++i)
        EXPECT_NEAR(whirl->sources[std::size_t(i)].w[0].f,
                    std::cos(3.1415927f / 2.0f * float(i) / 5.0f) * whirl->sources[0].w[0].f, 1e-5);
    EXPECT_NEAR(whirl->sources[0].w[0].f, -0.95f, 1e-5);
    unit.DetachParticles();
    whirl->Segment();
    EXPECT_FALSE(whirl->HasFlag(CParticle::kEmitting));
    EXPECT_EQ(whirl->GetCarrier(), nullptr);
}

TEST_F(SpellTypesTest, PoisonCloudDiscFadeAndBounds) {
    world.ForceAllDraws(kMid); // no jitter, puff size 1.0
    world.surface = [](float x, float) { return x; };
    CParticle* cloud = Free(8199, Vector3{0.0f, 0.0f, 0.0f});
    cloud->size = 2.0f;
    cloud->Segment();
    ASSERT_EQ(cloud->GetLiveCount(), 9); // of the 7 x 7 grid, the cells inside radius 2
    for (const ParticleRecord* q : cloud->particles) {
        EXPECT_EQ(q->colour, 0xA0FFFFFFu);
        EXPECT_FLOAT_EQ(q->position.z, q->position.x + 1.0f);
        EXPECT_EQ(q->frame, 8 % 15);
    }
    cloud->Segment();
    EXPECT_EQ(cloud->GetLiveCount(), 9); // further attempts are refused

    struct Case {
        float q;
        std::uint32_t alpha, step;
    };
    for (const Case& c : {Case{1.0f, 160, 4}, Case{3.0f, 255, 14}, Case{1.8e19f, 255, 255}, Case{-1.0f, 0, 1}}) {
        world.forced = false;
        CParticle* e = Free(8199, Vector3{});
        e->areaHalfWidth = c.q;
        e->emitChance = 100;
        e->Segment();
        ASSERT_GT(e->GetLiveCount(), 0);
        ParticleRecord* q = e->particles[0];
        EXPECT_EQ(AlphaOf(q), c.alpha) << c.q;
        e->SetFlag(CParticle::kEmitting, false);
        std::uint32_t a = AlphaOf(q);
        for (int tick = 0; tick < 80 && !q->dead; ++tick) {
            e->Segment();
            if (q->dead)
                break;
            // Down by the step, never past 0 and round.
            EXPECT_EQ(AlphaOf(q), a > c.step ? a - c.step : 0u) << c.q;
            a = AlphaOf(q);
        }
        EXPECT_EQ(q->dead, 1);
        e->Kill();
    }
    // 8200 is orange.
    CParticle* orange = Free(8200, Vector3{});
    orange->emitChance = 100;
    orange->Segment();
    ASSERT_GT(orange->GetLiveCount(), 0);
    EXPECT_EQ(orange->particles[0]->colour, 0xFFFFAF7Fu);
    // A server size of 1.8e19 lays no more than the disc of radius 32.
    CParticle* huge = Free(8199, Vector3{});
    huge->size = 1.8e19f;
    huge->emitChance = 100;
    huge->Segment();
    EXPECT_GT(huge->GetLiveCount(), 3000);
    EXPECT_LT(huge->GetLiveCount(), 3300);
}

TEST_F(SpellTypesTest, ClayRingSpiralsOutAndTeleportColumn) {
    CParticle* ring = Free(8216, Vector3{1.0f, 1.0f, 0.0f});
    ring->size = 3.0f;
    ring->Segment();
    int heads = 0;
    for (const ParticleRecord* q : ring->particles)
        heads += q->frame == 0;
    EXPECT_EQ(heads, 10);
    Vector3 dir{0.0f, 1.0f, 0.0f};
    for (int step = 1; step < 12; ++step)
        dir = Vector3{0.95f * dir.x + 0.31225f * dir.y, 0.95f * dir.y - 0.31225f * dir.x, 0.0f};
    for (int tick = 2; tick <= 12; ++tick)
        ring->Segment();
    const ParticleSource& s0 = ring->sources[0];
    EXPECT_NEAR(s0.w[0].f, 1.0f + 3.0f * dir.x, 1e-4);
    EXPECT_NEAR(s0.w[1].f, 1.0f + 3.0f * dir.y, 1e-4);
    EXPECT_NEAR(s0.w[2].f, 1.0f, 1e-6); // 1 above the ground

    // A head shows the ring's alpha by source 0's countdown, follows its
    // point, and lives 15 ticks.
    CParticle* fresh = Free(8216, Vector3{});
    fresh->size = 3.0f;
    std::vector<std::uint32_t> alphas;
    fresh->Segment();
    ParticleRecord* head = fresh->particles[0];
    ASSERT_EQ(head->frame, 0);
    ASSERT_EQ(head->state, 0);
    alphas.push_back(AlphaOf(head));
    for (int tick = 2; tick <= 15; ++tick) {
        fresh->Segment();
        alphas.push_back(AlphaOf(head));
        EXPECT_EQ(head->position.x, fresh->sources[0].w[0].f);
        EXPECT_EQ(head->position.y, fresh->sources[0].w[1].f);
    }
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{0, 0, 0, 32, 80, 160, 255, 255, 255, 255, 255, 255, 255, 128, 0}));
    EXPECT_FALSE(fresh->HasFlag(CParticle::kEmitting));
    fresh->Segment();
    EXPECT_EQ(head->dead, 1);

    struct Case {
        float size;
        std::uint32_t alpha0;
        float factor;
        int alphaStep;
    };
    for (const Case& c : {Case{1.0f, 255, 1.2f, -19}, Case{-1.0f, 0, 0.8333333f, 19}}) {
        world.ForceAllDraws(kMid);
        CParticle* tp = Free(8217, Vector3{});
        tp->size = c.size;
        tp->Segment();
        ASSERT_EQ(tp->GetLiveCount(), 20);
        ParticleRecord* q = tp->particles[0];
        EXPECT_EQ(AlphaOf(q), c.alpha0);
        const float lift = q->velocity.z;
        EXPECT_NEAR(q->position.z, 1.0f * (0.2f * 0.5f - 0.4f) + lift, 1e-5);
        const float z = q->position.z;
        tp->Segment();
        EXPECT_NEAR(q->velocity.z, lift * c.factor, 1e-5);
        EXPECT_NEAR(q->position.z, z - lift + lift * c.factor, 1e-5);
        EXPECT_EQ(int(AlphaOf(q)), int(c.alpha0) + c.alphaStep);
        EXPECT_NEAR(q->size, (2.0f - 0.375f) * 0.2f, 1e-6);
        tp->Kill();
    }
}

TEST_F(SpellTypesTest, BodyBurstRaysAlphaAndStillSparks) {
    struct Case {
        float q;
        int rays;
    };
    for (const Case& c : {Case{1.0f, 8}, Case{0.1f, 1}, Case{0.5f, 4}, Case{0.0f, 1}, Case{8.0f, 64},
                          Case{1.8e19f, 64}, Case{kNaN, 1}})
        EXPECT_EQ(BodyBurstRayCount(c.q), c.rays) << c.q;

    CParticle* burst = OnUnit(8241);
    burst->areaHalfWidth = 1.0f;
    burst->areaHalfDepth = 0.05f;
    burst->Segment();
    EXPECT_EQ(burst->GetLiveCount(), 10); // the attempts were counted before the set-up
    EXPECT_EQ(burst->baseEmissions, 80);
    EXPECT_EQ(burst->sources.size(), 8u);
    ParticleRecord* spark = burst->particles[0];
    EXPECT_EQ(spark->frame, 13);
    const float speed = std::sqrt(spark->vecB.x * spark->vecB.x + spark->vecB.y * spark->vecB.y +
                                  spark->vecB.z * spark->vecB.z);
    EXPECT_TRUE(std::fabs(speed - 1.0f / 6.0f) < 1e-4 || std::fabs(speed - 0.25f) < 1e-4);
    std::vector<std::uint32_t> alphas;
    for (int tick = 2; tick <= 6; ++tick) {
        burst->Segment();
        alphas.push_back(AlphaOf(spark));
    }
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{255, 255, 255, 192, 128}));
    EXPECT_FLOAT_EQ(spark->size, 0.05f * std::pow(0.8f, 5.0f));
    burst->Segment();
    EXPECT_EQ(spark->dead, 1);
    EXPECT_FALSE(burst->HasFlag(CParticle::kEmitting)); // tick 7: the rays pass age 5
    EXPECT_EQ(burst->GetCarrier(), nullptr);

    // A burst of size 0 makes sparks that do not move.
    CParticle* still = OnUnit(8207);
    still->size = 0.0f;
    still->Segment();
    still->Segment();
    for (const ParticleRecord* q : still->particles) {
        EXPECT_EQ(q->vecB.x, 0.0f);
        EXPECT_EQ(q->vecB.z, 0.0f);
        EXPECT_TRUE(std::isfinite(q->position.x));
    }
}

// A blow's burst made as the unit's client half makes it, through the map
// objects' emitter interface: the first type parameter (the share of the
// location's hit points lost) sets the rays, the second the spark size.
TEST_F(SpellTypesTest, ABlowsBurstTakesItsRaysAndSparkSizeFromItsTwoTypeParameters) {
    struct Case {
        int type;
        float intensity;
        int rays;
    };
    for (const Case& c : {Case{8207, 0.1f, 1}, Case{8241, 0.5f, 4}, Case{8243, 1.0f, 8}}) {
        IParticleManager& makers = manager;
        CParticleEmitter* made = makers.CreateParticle(c.type);
        ASSERT_NE(made, nullptr);
        made->SetPosition(Vector3{0.0f, 0.0f, 0.1f});
        made->ScaleSize(0.4f * 2.5f);
        made->SetTypeParameters(c.intensity, 0.033333335f);
        made->SetAnchor(7);
        made->SetCarrier(&unit);
        CParticle* e = static_cast<CParticle*>(made);
        e->Segment();
        ASSERT_EQ(e->sources.size(), std::size_t(c.rays)) << c.intensity;
        EXPECT_EQ(e->baseEmissions, 10 * c.rays);
        EXPECT_EQ(e->GetLiveCount(), 10);
        e->Segment();
        EXPECT_EQ(e->GetLiveCount(), 10 + 10 * c.rays) << c.intensity;
        // Sparks are born at the spark size and shrink by a fifth per tick.
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ(e->particles[i]->size, 0.033333335f * 0.8f);
        for (std::size_t i = 10; i < e->particles.size(); ++i)
            EXPECT_FLOAT_EQ(e->particles[i]->size, 0.033333335f);
        e->Kill();
    }
}

TEST_F(SpellTypesTest, SplashRaysAndFall) {
    CParticle* splash = OnUnit(8245);
    const std::size_t rays = splash->sources.size();
    EXPECT_GE(rays, 4u);
    EXPECT_LE(rays, 8u);
    splash->Segment();
    EXPECT_EQ(splash->GetLiveCount(), 45);
    for (const ParticleSource& s : splash->sources) {
        EXPECT_LT(s.w[4].f, 6.0f);
        EXPECT_GE(s.w[3].f, 0.1f);
        EXPECT_LE(s.w[3].f, 0.3f);
    }
    for (int tick = 0; tick < 5; ++tick) {
        splash->Segment();
        for (const ParticleRecord* q : splash->particles)
            if (!q->dead) {
                EXPECT_GE(q->vecB.z, q->velocity.y - 1e-6f);
            }
    }
    EXPECT_FALSE(splash->HasFlag(CParticle::kEmitting));
    EXPECT_EQ(splash->GetCarrier(), nullptr);
}

TEST_F(SpellTypesTest, ModifierRingPointsAndBoundedDraws) {
    struct Case {
        float size;
        int points;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{2.5f, 25}, Case{-1.0f, 10}, Case{25.6f, 256}, Case{1.8e19f, 256},
                          Case{kNaN, 1}})
        EXPECT_EQ(ModifierPointCount(c.size), c.points) << c.size;

    // Draws all but 0 still make a ring of radius 2R across the axis.
    world.ForceAllDraws(kMid);
    CParticle* ring = OnUnit(8220);
    ring->size = 0.0f;
    ring->Segment();
    ASSERT_EQ(ring->sources.size(), 1u);
    const ParticleSource& s = ring->sources[0];
    EXPECT_NEAR(std::hypot(s.w[6].f, s.w[7].f), 2.0f, 1e-5);
    EXPECT_EQ(s.w[8].f, 0.0f);
    EXPECT_NEAR(s.w[2].f, 5.0f + 1.8f, 1e-5); // H = 1.8R
    const ParticleRecord* point = ring->particles[0];
    EXPECT_EQ(point->frame, 1);
    EXPECT_FLOAT_EQ(point->size, 0.125f);
    EXPECT_EQ(AlphaOf(point), 0u);
    ring->Segment();
    EXPECT_NEAR(std::hypot(s.w[6].f, s.w[7].f), 2.0f * 0.71428573f, 1e-5);
    EXPECT_FLOAT_EQ(point->size, 0.125f * 1.07f);
    EXPECT_EQ(AlphaOf(point), 32u);

    // 8227: points on a sphere of radius 2R around the raised centre.
    world.forced = false;
    world.Reseed(7);
    CParticle* sphere = OnUnit(8227);
    sphere->size = 2.5f;
    sphere->Segment();
    ASSERT_EQ(sphere->sources.size(), 25u);
    bool offPlane = false;
    for (const ParticleSource& p : sphere->sources) {
        EXPECT_NEAR(std::sqrt(p.w[6].f * p.w[6].f + p.w[7].f * p.w[7].f + p.w[8].f * p.w[8].f), 2.0f, 1e-4);
        offPlane |= std::fabs(p.w[8].f) > 0.1f;
    }
    EXPECT_TRUE(offPlane);
    // Sparks cycle frames 12..15; the ring stops after ten ticks.
    for (int tick = 0; tick < 12; ++tick) {
        sphere->Segment();
        for (const ParticleRecord* q : sphere->particles)
            if (q->frame >= 12) {
                EXPECT_LE(q->frame, 15);
            }
    }
    EXPECT_FALSE(sphere->HasFlag(CParticle::kEmitting));
}

// Ring heights, radii and axes by type and base size, on the unit of
// radius 1 whose bounds centre stands 1 up.
TEST_F(SpellTypesTest, ModifierRingsByTypeHeightAxisAndSign) {
    Quaternion quarter; // a quarter turn about z: the unit faces along x
    quarter.w = std::sqrt(0.5f);
    quarter.z = std::sqrt(0.5f);
    struct Case {
        int type;
        float size;
        bool turned;
        std::size_t points;
        float height;    // H
        float radius;    // of the ring at tick 1
        float nextScale; // of the offsets at tick 2
        float pointSize, nextPointSize;
        std::uint32_t nextAlpha;
        int across; // the axis the offsets are across: 0 x, 2 z
    };
    const Case cases[] = {
        {8219, 1.0f, false, 10, 1.0f, 2.0f, 0.71428573f, 0.125f, 0.125f * 1.07f, 32, 2},
        {8222, 1.0f, false, 10, 0.2f, 2.0f, 0.71428573f, 0.125f, 0.125f * 1.07f, 32, 2},
        {8219, -1.0f, false, 10, 1.0f, 2.0f / 23.0f, 1.4f, 0.2f, 0.2f * 0.9345794f, 128, 2},
        {8224, 0.5f, true, 5, 1.0f, 2.0f, 0.71428573f, 0.125f, 0.125f * 1.07f, 32, 0},
    };
    for (const Case& c : cases) {
        world.Reseed(11);
        unit.SetLocalOrientation(c.turned ? quarter : Quaternion{});
        CParticle* ring = OnUnit(c.type);
        ring->size = c.size;
        ring->Segment();
        ASSERT_EQ(ring->sources.size(), c.points) << c.type << " " << c.size;
        std::vector<Vector3> offsets;
        for (const ParticleSource& p : ring->sources) {
            const Vector3 o{p.w[6].f, p.w[7].f, p.w[8].f};
            offsets.push_back(o);
            EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), c.radius, 1e-5) << c.type;
            EXPECT_NEAR((&o.x)[c.across], 0.0f, 1e-5) << c.type;
            EXPECT_NEAR(p.w[2].f, 5.0f + c.height + o.z, 1e-5) << c.type;
        }
        ParticleRecord* point = ring->particles[0];
        EXPECT_EQ(point->frame, c.type - 8219);
        EXPECT_EQ(point->life, 25);
        EXPECT_FLOAT_EQ(point->size, c.pointSize);
        ring->Segment();
        for (std::size_t i = 0; i < offsets.size(); ++i)
            EXPECT_NEAR(ring->sources[i].w[6].f, offsets[i].x * c.nextScale, 1e-5) << c.type;
        EXPECT_FLOAT_EQ(point->size, c.nextPointSize);
        EXPECT_EQ(AlphaOf(point), c.nextAlpha) << c.type << " " << c.size;
        ring->Kill();
    }
    unit.SetLocalOrientation(Quaternion{});
}

TEST_F(SpellTypesTest, CastingOrbitsHeadsAndTrails) {
    CParticle* orbit = OnUnit(8237);
    orbit->Segment();
    ASSERT_EQ(orbit->sources.size(), 2u);
    const ParticleSource& a = orbit->sources[0];
    const ParticleSource& b = orbit->sources[1];
    EXPECT_NEAR(a.w[6].f, 0.5f, 1e-6);
    EXPECT_NEAR(b.w[6].f, -0.5f, 1e-6); // half a circle apart
    EXPECT_NEAR(a.w[8].f, 0.4f, 1e-6);
    EXPECT_EQ(orbit->particles[0]->state, -1);
    EXPECT_EQ(orbit->particles[1]->state, -2);
    orbit->Segment();
    EXPECT_NEAR(a.w[6].f, 0.5f * std::cos(0.3f), 1e-6);
    EXPECT_NEAR(a.w[7].f, -0.5f * std::sin(0.3f), 1e-6); // clockwise from above

    // A trail spark born with 28 ticks fades over its last six.
    ParticleRecord* spark = orbit->particles[2];
    ASSERT_EQ(spark->frame, 2);
    EXPECT_EQ(spark->life, 27);
    std::vector<std::uint32_t> alphas;
    while (!spark->dead) {
        orbit->Segment();
        if (!spark->dead)
            alphas.push_back(AlphaOf(spark));
    }
    ASSERT_EQ(alphas.size(), 26u);
    EXPECT_EQ(std::vector<std::uint32_t>(alphas.end() - 7, alphas.end()),
              (std::vector<std::uint32_t>{255, 208, 160, 112, 64, 32, 0}));

    // 8236 sinks; heads fade out in seven ticks once stopped.
    CParticle* sink = OnUnit(8236);
    sink->Segment();
    EXPECT_NEAR(sink->sources[0].w[8].f, 1.6f, 1e-6);
    EXPECT_LT(sink->particles[1]->vecA.z, 0.0f);
    sink->SetFlag(CParticle::kEmitting, false);
    ParticleRecord* head = sink->particles[0];
    std::vector<std::uint32_t> fade;
    while (!head->dead && fade.size() < 10) {
        sink->Segment();
        if (!head->dead)
            fade.push_back(AlphaOf(head));
    }
    EXPECT_EQ(fade, (std::vector<std::uint32_t>{255, 208, 160, 112, 64, 32, 0}));
}

// On a unit the sphere is the unit's own radius (0.75 here, where its
// bounding radius is 1); 8231's frames stand still every fourth tick.
TEST_F(SpellTypesTest, CastingSwarmOnAUnitTakesItsRadiusAndStepsItsFrames) {
    mover.SetBox(Vector3{-0.6f, -0.8f, 1.0f}, Vector3{0.6f, 0.8f, 1.0f});
    struct Case {
        int type;
        float sphere;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {8231, 3.0f * 0.75f, {14, 13, 12, 11, 11, 10, 9, 8, 8, 7, 6, 5}},
        {8232, 3.0f * 0.75f, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {8234, 2.0f * 0.75f, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
    };
    for (const Case& c : cases) {
        CParticle* swarm = On(c.type, mover);
        swarm->Segment();
        ASSERT_EQ(swarm->sources.size(), 6u);
        EXPECT_FLOAT_EQ(swarm->sources[0].w[6].f, c.sphere) << c.type;
        ParticleRecord* q = swarm->particles[c.type == 8234 ? 1 : 0];
        EXPECT_FLOAT_EQ(q->vecA.x, 0.6f * c.sphere);
        std::vector<int> frames;
        for (int update = 0; update < 12; ++update) {
            swarm->Segment();
            frames.push_back(q->frame);
        }
        EXPECT_EQ(frames, c.frames) << c.type;
        swarm->Segment();
        EXPECT_EQ(q->dead, 1);
        swarm->Kill();
    }
}

// Which swarm particles lean toward an attractor: r mod (ticksPerFrame x 5
// + 1) is 0 for none, else attractor 1 + (m - 1) mod 5.
TEST_F(SpellTypesTest, SwarmParticlesLeanTowardTheAttractorTheirDrawPicks) {
    struct Case {
        int type;
        std::uint32_t r;
        int attractor; // 0: none
    };
    for (const Case& c : {Case{8233, 26, 0}, Case{8233, 27, 1}, Case{8233, 30, 4}, Case{8232, 6, 0},
                          Case{8232, 26, 2}, Case{8232, 11, 5}}) {
        CParticle* swarm = OnUnit(c.type);
        swarm->Segment();
        ASSERT_EQ(swarm->sources.size(), 6u);
        // v = (0.5, 0, 0), then the attractor draw, then the size.
        world.Script({0xC0000000u, 0x80000000u, 0x80000000u, c.r, kMid});
        ParticleRecord q{};
        ASSERT_EQ(SwarmEmit(*swarm, q, 3), 1);
        Vector3 v{0.5f, 0.0f, 0.0f};
        if (c.attractor > 0) {
            const ParticleSource& a = swarm->sources[std::size_t(c.attractor)];
            v = Vector3{v.x + a.w[6].f, v.y + a.w[7].f, v.z + a.w[8].f};
        }
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_NEAR(q.velocity.x, v.x / l, 1e-5) << c.type << " " << c.r;
        EXPECT_NEAR(q.velocity.y, v.y / l, 1e-5) << c.type << " " << c.r;
        EXPECT_NEAR(q.velocity.z, v.z / l, 1e-5) << c.type << " " << c.r;
        swarm->Kill();
    }
}

TEST_F(SpellTypesTest, CastingSwarmStreamsInAndFades) {
    // Every draw 0: the inward direction is taken after ten draws, not forever.
    world.ForceAllDraws(kMid);
    FakeCarrier torch(1);
    torch.SetBox(Vector3{-0.6f, -0.8f, 0.0f}, Vector3{0.6f, 0.8f, 0.0f});
    CParticle* swarm = manager.CreateParticle(8232);
    swarm->SetCarrier(&torch);
    swarm->Segment();
    ASSERT_EQ(swarm->sources.size(), 6u);
    EXPECT_FLOAT_EQ(swarm->sources[0].w[6].f, 3.0f); // not a unit: 3 x its bounding radius
    ASSERT_GT(swarm->GetLiveCount(), 0);
    for (const ParticleRecord* q : swarm->particles) {
        EXPECT_FLOAT_EQ(q->vecA.x, 1.8f);
        EXPECT_NEAR(q->vecA.y, 1.8f / 13.0f, 1e-6);
        EXPECT_TRUE(std::isfinite(q->position.x));
    }
    world.forced = false;
    ParticleRecord* p = swarm->particles[0];
    swarm->Segment();
    EXPECT_EQ(p->frame, 13);
    EXPECT_NEAR(p->vecA.x, 1.8f - 1.8f / 13.0f, 1e-5);
    torch.DetachParticles();
    std::vector<std::int32_t> alpha;
    for (int tick = 0; tick < 6; ++tick) {
        swarm->Segment();
        alpha.push_back(swarm->sources[0].w[12].i);
    }
    EXPECT_EQ(alpha, (std::vector<std::int32_t>{208, 160, 112, 64, 32, 0}));
    swarm->Segment();
    EXPECT_EQ(swarm->GetLiveCount(), 0);

    // Draws that all lie outside the unit ball end after ten.
    world.ForceAllDraws(0xFFFFFFFFu);
    CParticle* outside = OnUnit(8233);
    outside->Segment();
    ASSERT_GT(outside->GetLiveCount(), 0);
    for (const ParticleRecord* q : outside->particles)
        EXPECT_NEAR(std::sqrt(q->velocity.x * q->velocity.x + q->velocity.y * q->velocity.y +
                              q->velocity.z * q->velocity.z),
                    1.0f, 1e-5);
    world.forced = false;

    // 8234: the centre glow first, half steps inward.
    CParticle* glow = OnUnit(8234);
    glow->Segment();
    ASSERT_GT(glow->GetLiveCount(), 1);
    EXPECT_EQ(glow->particles[0]->state, 1);
    EXPECT_NEAR(glow->particles[1]->vecA.y, glow->particles[1]->vecA.x / 26.0f, 1e-6);
}

} // namespace
