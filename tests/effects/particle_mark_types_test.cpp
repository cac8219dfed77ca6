// The particle effects that mark places, orders and states, worked by hand
// over their first ticks on fake carriers with a reseeded generator, with
// their edge cases and the bounds on sizes that come from servers and maps.
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "effects/particle_helpers.h"
#include "effects/particle_manager.h"
#include "effects/particle_types.h"
#include "effects_fakes.h"
#include "models/figure.h"

using namespace effectstest;
using namespace particletypes;

namespace {

// Stands for a broken size in the tests of emission counts and kinds.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// u = 0.5; r & 3 = 0, r mod 3 = 2, r mod 6 = 2, r mod 10 = 8, r mod 11 = 2,
// r mod 12 = 8, r mod 80 = 48, r mod 100 = 48; an angle of half a turn.
constexpr std::uint32_t kMid = 0x80000000u;

// Adds two helpers to the shared particle fixture. On puts an emitter of a type on a carrier, and
// Free places one without a carrier. Each Segment call is one tick, and the tests read the records
// and sources directly afterwards.
class MarkTypesTest : public ParticleTypesTest {
protected:
    // GetCarrierSize answers through its two references; the centre is dropped here. Many expected
    // values are multiples of this radius, so the tests ask for it rather than fix a number.
    static float Radius(CParticle& e) {
        Vector3 c;
        float r = 0;
        e.GetCarrierSize(c, r);
        return r;
    }
    // Quadrants hit by a set of (x, y) directions.
    static int Quadrants(const std::vector<std::pair<float, float>>& points) {
        int seen[4] = {0, 0, 0, 0};
        for (const auto& [x, y] : points)
            ++seen[(x < 0 ? 1 : 0) + (y < 0 ? 2 : 0)];
        int n = 0;
        for (int q : seen)
            n += q > int(points.size()) / 8 ? 1 : 0;
        return n;
    }
};

// ---- Teleport column and swirl ---------------------------------------------

TEST_F(MarkTypesTest, ColumnByHandOverTwoTicks) {
    // With every draw the same, each random value is known and the results can be worked out on
    // paper.
    world.ForceAllDraws(kMid);
    CParticle* e = On(8239, unit);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 25);
    ASSERT_EQ(e->sources.size(), 1u);
    Vector3 centre;
    float r = 0;
    e->GetCarrierSize(centre, r);
    // D is the carrier's diameter, and z0 is the column's starting height measured from the
    // carrier's position. The source keeps them in words 8 and 11, and word 13 counts its ticks.
    const float d = 2.0f * r, z0 = -centre.z - 0.3f * d;
    EXPECT_FLOAT_EQ(e->sources[0].w[8].f, d);
    EXPECT_FLOAT_EQ(e->sources[0].w[11].f, z0);
    EXPECT_EQ(e->sources[0].w[13].i, 1);
    const ParticleRecord* p = e->particles[0];
    EXPECT_EQ(p->colour, 0xFFFFFFFFu);
    EXPECT_EQ(p->frame, 1);
    // A new particle is not updated in the tick of its birth: life is 13 after the first Segment
    // and 12 after the second.
    EXPECT_EQ(p->life, 13);
    EXPECT_NEAR(p->vecA.z, 1.0f * d * 0.1f, 1e-6);
    // rho 1, half a turn: straight along -y.
    EXPECT_NEAR(p->position.x, 10.0f, 1e-5);
    EXPECT_NEAR(p->position.y, 19.0f, 1e-5);
    EXPECT_NEAR(p->position.z, 5.0f + z0, 1e-5);
    EXPECT_FLOAT_EQ(p->size, 0.25f);

    // The second tick updates the 25 particles of the first and then adds 25 more, which makes the
    // 50 checked below.
    e->Segment();
    EXPECT_EQ(e->sources[0].w[13].i, 2);
    EXPECT_EQ(p->life, 12);
    EXPECT_EQ(AlphaOf(p), 255u);
    EXPECT_EQ(p->frame, 2);
    // The height shown has not changed yet although velocity.z has already risen. Velocity holds
    // the offset from the carrier, and the position is taken from it before the rise is added.
    EXPECT_NEAR(p->position.z, 5.0f + z0, 1e-5);
    EXPECT_FLOAT_EQ(p->size, 0.25f * 0.97f);
    // The spark rises by D x 0.1 in its first tick, 5 % faster after.
    EXPECT_NEAR(p->velocity.z, z0 + d * 0.1f, 1e-5);
    EXPECT_NEAR(p->vecA.z, d * 0.1f * 1.05f, 1e-6);
    EXPECT_EQ(e->GetLiveCount(), 50);

    // The fade of the last five ticks.
    ParticleRecord fading = *p;
    fading.life = 7;
    std::vector<std::uint32_t> alphas;
    while (ColumnUpdate(*e, fading))
        alphas.push_back(AlphaOf(&fading));
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{255, 207, 159, 111, 63, 15}));

    // Without a carrier at its first emission the column refuses.
    CParticle* lone = Free(8239, Vector3{});
    // Calls the emit function directly: it has to answer 0 and leave the sources empty, since
    // there is no carrier size to work from.
    ParticleRecord rec{};
    EXPECT_EQ(ColumnEmit(*lone, rec, 0), 0);
    EXPECT_TRUE(lone->sources.empty());
}

TEST_F(MarkTypesTest, SwirlByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* e = Free(8254, Vector3{1.0f, 2.0f, 3.0f});
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 10); // base size 1: ten a tick
    const ParticleRecord* beam = e->particles[0];
    EXPECT_EQ(beam->state, 1);
    EXPECT_EQ(beam->colour, 0x60FFFFFFu);
    EXPECT_EQ(beam->frame, 15);
    EXPECT_FLOAT_EQ(beam->position.z, 9.4f);
    EXPECT_EQ(beam->size, 0.0f);
    const ParticleRecord* p = e->particles[1];
    // f is 0.375, so the spark starts 2.5 x 0.375 = 0.9375 from the axis and its size is (2 -
    // 0.375) x 0.3 = 0.4875.
    const float f = 1.5f * 0.5f / 2.0f; // t = 0.5
    EXPECT_EQ(p->state, 0);
    EXPECT_EQ(p->colour, 0x40FFFFFFu);
    EXPECT_EQ(p->life, 10);
    EXPECT_EQ(p->frameTimer, 3);
    EXPECT_NEAR(p->vecA.x, 0.0f, 1e-5);
    EXPECT_NEAR(p->vecA.y, -2.5f * f, 1e-5);
    EXPECT_FLOAT_EQ(p->vecA.z, (2.0f - f) * 0.3f);
    // u = 0.5 is above f: the inner group turning the other way.
    EXPECT_EQ(p->frame, 4 + 2);
    EXPECT_NEAR(p->velocity.x, std::cos(0.1f), 1e-6);
    EXPECT_NEAR(p->velocity.y, std::sin(0.1f), 1e-6);
    // (0.625 + 3) x 2.5 x 0.015 is about 0.136 a tick: a spark near the axis has a smaller f and
    // rises faster.
    const float rise = ((1.0f - f) + 3.0f) * 2.5f * 0.015f;
    EXPECT_NEAR(p->velocity.z, rise, 1e-6);
    EXPECT_FLOAT_EQ(p->position.z, 3.0f);

    e->Segment();
    EXPECT_FLOAT_EQ(beam->size, 1.5f);
    EXPECT_EQ(p->frameTimer, 2);
    // The offset started at (0, -2.5 f). Turning it clockwise by 0.1 gives x = y sin and y = y
    // cos, which are the two values expected.
    EXPECT_NEAR(p->vecA.x, -2.5f * f * std::sin(0.1f), 1e-5);
    EXPECT_NEAR(p->vecA.y, -2.5f * f * std::cos(0.1f), 1e-5);
    EXPECT_NEAR(p->position.x, 1.0f + p->vecA.x, 1e-5);
    EXPECT_NEAR(p->position.z, 3.0f + rise, 1e-5);
    EXPECT_FLOAT_EQ(p->size, (2.0f - f) * 0.3f);
    // With a rise of 0.136 this is round(196.6) = 197, plus 55 = 252, and a quarter of that is 63.
    EXPECT_EQ(AlphaOf(p), std::uint32_t((std::lround(25.0 * (8.0 - rise)) + 55) / 4));

    // Alpha by height above the emitter; above 8 the spark is put out.
    struct Case {
        float height;
        std::uint32_t alpha;
        int life;
    };
    // The height goes through 25 x (8 - height) + 55, then a quarter: 2 gives 205 / 4 = 51 and 0
    // gives 255 / 4 = 63. At -1 the sum would be 280 and the quarter 70, but the result is limited
    // to 64.
    for (const Case& c : {Case{2.0f, 51, 5}, Case{0.0f, 63, 5}, Case{-1.0f, 64, 5}, Case{8.5f, 0, 0}}) {
        ParticleRecord s{};
        s.life = 5;
        s.frameTimer = 3;
        // Cosine 1, sine 0 and no rise: the spark neither turns nor climbs, so the height set
        // below is the height judged.
        s.velocity = Vector3{1.0f, 0.0f, 0.0f};
        s.position = Vector3{0.0f, 0.0f, 3.0f + c.height};
        s.vecA.z = 0.4f;
        ASSERT_EQ(SwirlUpdate(*e, s), 1);
        EXPECT_EQ(AlphaOf(&s), c.alpha) << c.height;
        EXPECT_EQ(s.life, c.life) << c.height;
        // A spark put out by its height still returns 1 in that tick and is gone at the next call.
        // The others keep their life of 5, as height and not time ends them.
        EXPECT_EQ(SwirlUpdate(*e, s), c.life ? 1 : 0);
    }

    // The beam dies with the emission.
    e->SetFlag(CParticle::kEmitting, false);
    e->Segment();
    EXPECT_EQ(beam->dead, 1);

    // Base size 0.5: five a tick and no beam to see.
    CParticle* half = Free(8254, Vector3{});
    half->ScaleSize(0.5f);
    half->Segment();
    EXPECT_EQ(half->GetLiveCount(), 5);
    half->Segment();
    EXPECT_EQ(half->particles[0]->size, 0.0f);
}

// Uses the generator without forced draws, since coverage of a full turn shows only over many
// different angles.
TEST_F(MarkTypesTest, SwirlAndTendrilAnglesSpanAFullTurn) {
    CParticle* swirl = Free(8254, Vector3{});
    swirl->Segment(); // the beam is made: every later call is a spark
    std::vector<std::pair<float, float>> offsets;
    for (int i = 0; i < 1000; ++i) {
        ParticleRecord p{};
        ASSERT_EQ(SwirlEmit(*swirl, p, 1), 1);
        offsets.emplace_back(p.vecA.x, p.vecA.y);
    }
    EXPECT_EQ(Quadrants(offsets), 4);

    // The first 20 calls on an emitter make the heads, a trunk and a flash for each of ten
    // tendrils. They have to be used up before the loop below can expect rising sparks alone.
    CParticle* tendril = Free(8240, Vector3{});
    ParticleRecord p{};
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(TendrilEmit(*tendril, p, i), 1); // the heads
    std::vector<std::pair<float, float>> drifts;
    for (int i = 0; i < 1000; ++i) {
        p = ParticleRecord{};
        ASSERT_EQ(TendrilEmit(*tendril, p, i), 1);
        ASSERT_EQ(p.frame, 8); // a rising spark
        drifts.emplace_back(p.vecB.x, p.vecB.y);
    }
    EXPECT_EQ(Quadrants(drifts), 4);
}

// ---- Tendril light -------------------------------------------------------------

TEST_F(MarkTypesTest, TendrilByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    // Level ground at 2, so that heights taken from the ground differ from the emitter's own
    // height of 0.
    world.surface = [](float, float) { return 2.0f; };
    CParticle* e = Free(8240, Vector3{4.0f, 5.0f, 0.0f});
    ASSERT_EQ(e->frames.size(), 16u); // flashes use frames 12 to 15
    e->Segment();
    ASSERT_EQ(e->sources.size(), 10u);
    // The first tick emits 250 particles: 20 heads followed by sparks. From the second tick on the
    // base count is 50.
    EXPECT_EQ(e->GetLiveCount(), 250);
    EXPECT_EQ(e->sources[0].w[12].i, 20);
    // Tendril 0 starts on the ground under the emitter and leaps straight up.
    EXPECT_FLOAT_EQ(e->sources[0].w[0].f, 4.0f);
    // The ground at 2 plus 0.3. Words 0 to 2 hold the tendril's position, and words 3 to 5 its
    // step for the next tick.
    EXPECT_FLOAT_EQ(e->sources[0].w[2].f, 2.3f);
    EXPECT_FLOAT_EQ(e->sources[0].w[5].f, 0.5f);
    // Tendril 1: a = 0.5 at half a turn, scaled by 0.3.
    EXPECT_NEAR(e->sources[1].w[1].f, 5.0f - 0.15f, 1e-4);
    EXPECT_NEAR(e->sources[1].w[4].f, -0.5f * std::sqrt(0.5f), 1e-3);
    const ParticleRecord* trunk = e->particles[0];
    const ParticleRecord* flash0 = e->particles[1];
    // Heads come in pairs, trunk then flash, so index 3 is the flash of tendril 1.
    const ParticleRecord* flash1 = e->particles[3];
    EXPECT_EQ(trunk->state, 1);
    EXPECT_EQ(trunk->frameTimer, 0);
    EXPECT_EQ(trunk->size, 0.0f);
    EXPECT_FLOAT_EQ(flash0->size, 0.4f);
    EXPECT_EQ(flash0->frame, 12);
    EXPECT_FLOAT_EQ(flash1->size, 0.95f * 0.2f);
    const ParticleRecord* rising = e->particles[20];
    EXPECT_EQ(rising->frame, 8);
    EXPECT_EQ(rising->colour, 0x40FFFFFFu);
    EXPECT_EQ(rising->life, 7); // s = 0.75: 9 - 2.25 rounded
    // s x 0.3 = 0.75 x 0.3 = 0.225, along -x at half a turn.
    EXPECT_NEAR(rising->vecB.x, -0.225f, 1e-3);
    EXPECT_NEAR(rising->position.z, 2.3f + 0.025f, 1e-5);
    // vecA.x keeps the size a spark will show. The record's own size takes this value in the first
    // update.
    EXPECT_FLOAT_EQ(rising->vecA.x, 1.25f * 0.12f);
    const ParticleRecord* sparkle = e->particles[249];
    EXPECT_EQ(sparkle->frame, 1);
    EXPECT_EQ(sparkle->life, 6);
    EXPECT_FLOAT_EQ(sparkle->vecA.x, 0.075f);

    e->Segment();
    EXPECT_EQ(e->baseEmissions, 50);
    // The step is added first, 2.3 + 0.5 = 2.8, and word 8 keeps the old height. Then the step
    // itself shrinks by 0.075 to 0.425.
    EXPECT_FLOAT_EQ(e->sources[0].w[2].f, 2.8f);
    EXPECT_FLOAT_EQ(e->sources[0].w[8].f, 2.3f);
    EXPECT_FLOAT_EQ(e->sources[0].w[5].f, 0.425f);
    EXPECT_FLOAT_EQ(trunk->position.z, 2.8f);
    EXPECT_FLOAT_EQ(trunk->size, 0.1f);
    EXPECT_EQ(flash0->dead, 1); // shown for its one tick
    EXPECT_EQ(rising->life, 6);
    // 255 / 4 in whole numbers.
    EXPECT_EQ(AlphaOf(rising), 63u);
    EXPECT_EQ(rising->frame, 9);
    EXPECT_NEAR(rising->position.x, 4.0f - 0.45f, 1e-3);
    EXPECT_FLOAT_EQ(rising->size, 1.25f * 0.12f);
    EXPECT_EQ(sparkle->frame, 2);
    EXPECT_FLOAT_EQ(sparkle->size, 0.075f);

    // Sparks stay faint: the table divided by four.
    ParticleRecord s{};
    s.frameTimer = 1;
    std::vector<std::uint32_t> alphas;
    // Each life is set by hand, so one record walks through the whole fade. At life 1 the update
    // still returns 1, with alpha 0.
    for (int life : {4, 3, 2, 1}) {
        s.life = life;
        ASSERT_EQ(TendrilUpdate(*e, s), 1);
        alphas.push_back(AlphaOf(&s));
    }
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{63, 44, 20, 0}));

    // Tendril 0 slows by 0.075 a tick; the emission stops after tick 10.
    for (int tick = 3; tick <= 11; ++tick)
        e->Segment();
    EXPECT_FALSE(e->HasFlag(CParticle::kEmitting));
    // The emitter has 16 frames loaded, so a frame number of 16 or more would point past the last
    // one.
    for (const ParticleRecord* q : e->particles)
        EXPECT_LT(q->frame, 16);
}

// ---- Zone exits --------------------------------------------------------------------

TEST_F(MarkTypesTest, ExitAreaCountsColourAndRectangle) {
    struct Case {
        float w, h;
        int emissions;
    };
    // Sizes come from maps: the count saturates and NaN gives none.
    for (const Case& c : {Case{10, 10, 40}, Case{2, 1.5f, 3}, Case{kNaN, 1, 0}, Case{1e30f, 1e30f, 40},
                          Case{0.5f, 0.5f, 0}}) {
        CParticle* e = Free(8248, Vector3{});
        e->areaHalfWidth = c.w;
        e->areaHalfDepth = c.h;
        ParticleRecord p{};
        ExitAreaEmit(*e, p, 0);
        EXPECT_EQ(e->baseEmissions, c.emissions) << c.w << " x " << c.h;
        e->Kill();
    }

    // A slope along x shows that the ground is read under the particle and not under the emitter:
    // the expected height depends on the particle's own x.
    world.surface = [](float x, float) { return 0.1f * x; };
    const float angle = 0.5f;
    CParticle* e = Free(8248, Vector3{3.0f, 4.0f, 0.0f});
    e->areaHalfWidth = 2.0f;
    e->areaHalfDepth = 1.5f;
    e->areaCos = std::cos(angle);
    e->areaSin = std::sin(angle);
    float farthest = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        ParticleRecord p{};
        ASSERT_EQ(ExitAreaEmit(*e, p, i), 1);
        const float dx = p.position.x - 3.0f, dy = p.position.y - 4.0f;
        // Turns the offset back by the area's angle, so that a runs along its width and b along
        // its depth and each can be held against its own half size.
        const float a = dx * e->areaCos + dy * e->areaSin, b = -dx * e->areaSin + dy * e->areaCos;
        ASSERT_LE(std::fabs(a), 2.0f + 1e-4f);
        ASSERT_LE(std::fabs(b), 1.5f + 1e-4f);
        farthest = std::max(farthest, std::fabs(a));
        ASSERT_NEAR(p.position.z, 0.1f * p.position.x + 0.1f, 1e-5);
        ASSERT_EQ(p.colour, 0x00FFFFFFu);
    }
    // Staying inside the bounds would also hold if every point sat in the centre. Reaching beyond
    // 1.8 of 2 shows that the width is used.
    EXPECT_GT(farthest, 1.8f);

    // A quarter turn swaps the half width and depth.
    e->areaCos = 0.0f;
    e->areaSin = 1.0f;
    float maxX = 0, maxY = 0;
    for (int i = 0; i < 500; ++i) {
        ParticleRecord p{};
        ExitAreaEmit(*e, p, i);
        maxX = std::max(maxX, std::fabs(p.position.x - 3.0f));
        maxY = std::max(maxY, std::fabs(p.position.y - 4.0f));
    }
    EXPECT_LE(maxX, 1.5f + 1e-4f);
    // A depth of 2 now lies along y. Without the swap y could not pass 1.5.
    EXPECT_GT(maxY, 1.6f);
    EXPECT_LE(maxY, 2.0f + 1e-4f);

    // An auxVector that is not zero marks the red kind. The alpha byte is still 0, as it is for
    // the white one.
    e->auxVector = Vector3{1.0f, 0.0f, 0.0f};
    ParticleRecord red{};
    ExitAreaEmit(*e, red, 0);
    EXPECT_EQ(red.colour, 0x00FF6060u);
}

// A draw of 0.5 is the middle of the area, so the particle is born above the emitter's own x and
// y.
TEST_F(MarkTypesTest, ExitAreaByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    world.surface = [](float, float) { return 1.0f; };
    CParticle* e = Free(8248, Vector3{3.0f, 4.0f, 0.0f});
    EXPECT_EQ(e->areaHalfWidth, 5.0f);
    EXPECT_TRUE(e->HasFlag(CParticle::kMaySleep));
    e->Segment();
    // The first tick emits the starting count of 10. Emission itself sets the count from the area,
    // 5 x 5 = 25, which takes effect in the second tick and brings the total to 35.
    ASSERT_EQ(e->GetLiveCount(), 10);
    EXPECT_EQ(e->baseEmissions, 25);
    const ParticleRecord* p = e->particles[0];
    EXPECT_NEAR(p->position.x, 3.0f, 1e-5);
    EXPECT_NEAR(p->position.z, 1.1f, 1e-6);
    EXPECT_EQ(p->life, 15);
    EXPECT_EQ(p->frame, 0);
    EXPECT_EQ(p->size, 0.0f);
    // velocity.x is no speed here but the size shown from the first update on: 1.9 x 0.05 = 0.095.
    EXPECT_NEAR(p->velocity.x, 1.0f * 1.9f * 0.05f, 1e-6);
    e->Segment();
    EXPECT_EQ(AlphaOf(p), 64u);
    EXPECT_EQ(p->life, 14);
    // Born 0.1 above the ground at 1, the particle climbs 0.05 a tick.
    EXPECT_NEAR(p->position.z, 1.15f, 1e-6);
    EXPECT_EQ(p->frame, 1);
    EXPECT_NEAR(p->size, 0.095f, 1e-6);
    EXPECT_EQ(e->GetLiveCount(), 35);
    std::vector<std::uint32_t> alphas;
    ParticleRecord m = *p;
    // The copy gets its full life back, so the loop sees the whole course in 15 updates: two steps
    // of fading in, eleven at full alpha, two of fading out.
    m.life = 15;
    while (ExitAreaUpdate(*e, m))
        alphas.push_back(AlphaOf(&m));
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{64, 128, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                  255, 176, 80}));
}

// The emitter gives more sparks each few ticks while its glow grows, then leaves the carrier by
// itself.
TEST_F(MarkTypesTest, ExitGatherGrowsThenLetsGo) {
    CParticle* e = On(8273, unit);
    std::vector<int> added;
    int before = 0;
    for (int tick = 1; tick <= 5; ++tick) {
        e->Segment();
        // The difference in the live count equals the number emitted, because nothing dies within
        // the first five ticks.
        added.push_back(e->GetLiveCount() - before);
        before = e->GetLiveCount();
    }
    EXPECT_EQ(added, (std::vector<int>{1, 2, 2, 3, 3}));
    const ParticleRecord* glow = e->particles[0];
    EXPECT_EQ(glow->state, 1);
    EXPECT_EQ(glow->frame, 12);
    // The growing size in word 6 gains 0.02 a tick, so it is 0.1 after five. The glow flickers
    // between 0.8 and 1.2 times that.
    EXPECT_NEAR(e->sources[0].w[6].f, 0.1f, 1e-6);
    EXPECT_GE(glow->size, 0.8f * 0.1f - 1e-6f);
    EXPECT_LE(glow->size, 1.2f * 0.1f + 1e-6f);

    // A spark starts base size from the centre and ends 15/18 of the way in.
    const ParticleRecord* spark = e->particles[1];
    ParticleRecord s = *spark;
    const Vector3 centre = e->worldPosition;
    ParticleRecord fresh{};
    ASSERT_EQ(ExitGatherEmit(*e, fresh, 1), 1);
    const Vector3 start = fresh.position;
    EXPECT_NEAR(V3Length(V3Sub(start, centre)), 1.0f, 1e-5);
    int ticks = 0;
    while (ExitGatherUpdate(*e, fresh))
        ++ticks;
    // Each update moves the spark 1/18 of the base size inward, so its 15 ticks leave 3/18 and it
    // never reaches the centre.
    EXPECT_EQ(ticks, 15);
    EXPECT_NEAR(V3Length(V3Sub(fresh.position, centre)), 3.0f / 18.0f, 1e-4);
    (void)s;

    // After 31 ticks it lets go of the carrier and ends.
    for (int tick = 6; tick <= 32; ++tick)
        e->Segment();
    EXPECT_EQ(e->GetCarrier(), nullptr);
    EXPECT_FALSE(e->HasFlag(CParticle::kEmitting));
    int rest = 0;
    // The second condition bounds the loop: an emitter that does not end fails the check below
    // instead of keeping the test running for good.
    while (e->Segment() && rest < 20)
        ++rest;
    EXPECT_LE(rest, 6);
}

// ---- Route and target ------------------------------------------------------------

TEST_F(MarkTypesTest, RouteDotsAlongThePredictedPath) {
    world.tick = 100;
    struct Case {
        const char* name;
        std::function<Vector3(float)> path;
        float length;
        std::vector<int> dots; // route indices
    };
    const std::vector<Case> cases = {
        {"standing", [](float) { return Vector3{1, 1, 0}; }, 50, {0}},
        {"length 0", [](float t) { return Vector3{t, 0, 0}; }, 0, {0}},
        {"walking", [](float t) { return Vector3{t, 0, 0}; }, 3, {0, 1, 2, 3}},
        {"long pause",
         [](float t) { return t < 199 ? Vector3{0, 0, 0} : t < 200 ? Vector3{1, 0, 0} : Vector3{2, 0, 0}; }, 100,
         {0, 99, 100}},
    };
    for (const Case& c : cases) {
        mover.predict = c.path;
        // Emptied for each case, so that the first time asked belongs to this emitter. It must be
        // the world's current tick.
        mover.times.clear();
        CParticle* e = On(8249, mover);
        // The route uses the area fields for its own settings: the half width is the kind, which
        // picks the colour, and the half depth is the length in ticks.
        e->areaHalfWidth = 1.0f;
        e->areaHalfDepth = c.length;
        e->Segment();
        std::vector<int> dots;
        for (const ParticleRecord* p : e->particles) {
            // frameTimer holds the index along the route, and life stays at -10 as long as the
            // carrier is there.
            dots.push_back(p->frameTimer);
            EXPECT_EQ(p->life, -10);
            EXPECT_EQ(p->colour, 0x0040FF40u);
            EXPECT_FLOAT_EQ(p->size, 0.07f);
        }
        EXPECT_EQ(dots, c.dots) << c.name;
        ASSERT_FALSE(mover.times.empty());
        EXPECT_EQ(mover.times.front(), 100.0f) << c.name;
        // Losing the carrier gives the dots their real lives and stops the emission, so no dot is
        // added.
        e->SetCarrier(nullptr);
        e->Segment();
        EXPECT_FALSE(e->HasFlag(CParticle::kEmitting)) << c.name;
        EXPECT_EQ(int(e->particles.size()), int(c.dots.size())) << c.name;
        // Dot i of n lives i x 8 / n + 7 ticks in whole numbers: 99 x 8 / 3 + 7 = 271 and 100 x 8
        // / 3 + 7 = 266 + 7 = 273. The long pause makes the index far larger than the number of
        // dots.
        if (std::string(c.name) == "long pause") {
            // Lives 7, 271 and 273, one taken: far past the fade table, which
            // reads full there.
            EXPECT_EQ(e->particles[0]->life, 6);
            EXPECT_EQ(e->particles[1]->life, 270);
            EXPECT_EQ(e->particles[2]->life, 272);
            EXPECT_EQ(AlphaOf(e->particles[2]), 255u);
            // Computed from the float 0.9f, which is slightly below 0.9, so the product stays just
            // under 229.5 and rounds to 229. The exact 0.9 could round up to 230.
            EXPECT_EQ(AlphaOf(e->particles[0]), std::uint32_t(std::lround(double(0.9f) * 255.0)));
        }
        e->Kill();
        manager.TickAll(false);
    }
    EXPECT_EQ(RouteFade(15), 1.0f);
    EXPECT_EQ(RouteFade(273), 1.0f);
    EXPECT_EQ(RouteFade(3), 0.45f);
}

TEST_F(MarkTypesTest, RouteColourByKindAndRaisedSurface) {
    struct Case {
        float kind;
        std::uint32_t colour;
    };
    // Kinds 1 and 2 have colours of their own. The others, NaN and negative ones included, fall
    // back to the grey of kind 0.
    for (const Case& c : {Case{0, 0xB0B0B0}, Case{1, 0x40FF40}, Case{2, 0xFF8028}, Case{3, 0xB0B0B0},
                          Case{kNaN, 0xB0B0B0}, Case{-1, 0xB0B0B0}})
        EXPECT_EQ(RouteColour(c.kind), c.colour) << c.kind;

    world.surface = [](float, float) { return 1.0f; };
    world.raised = [](float x, float, float& h, Vector3& n) {
        h = x > 5 ? 3.0f : 0.5f; // a bridge past x 5, a low ledge before
        n = Vector3{0, 0, 1};
        return true;
    };
    // At tick 100 the route starts at x 4, so the four dots stand at x 4, 5, 6 and 7, on both
    // sides of the step at 5.
    mover.predict = [](float t) { return Vector3{t - 96.0f, 0, 0}; };
    world.tick = 100;
    CParticle* e = On(8249, mover);
    e->areaHalfWidth = 2.0f;
    e->areaHalfDepth = 3.0f;
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 4);
    // The higher surface wins: the ground at 1 lies above the ledge at 0.5, while the bridge at 3
    // lies above the ground. The dot floats 0.15 above either.
    EXPECT_FLOAT_EQ(e->particles[0]->position.z, 1.15f); // x 4: ground
    EXPECT_FLOAT_EQ(e->particles[2]->position.z, 3.15f); // x 6: bridge
    EXPECT_EQ(e->particles[0]->colour, 0x00FF8028u);
    // Without a carrier nothing is emitted.
    CParticle* lone = Free(8249, Vector3{});
    lone->Segment();
    EXPECT_EQ(lone->GetLiveCount(), 0);
}

// The ring is made in a single tick and spreads from the target; the cross is the same ring with
// four arms added.
TEST_F(MarkTypesTest, TargetRingAndCross) {
    // Ground far below the emitter, so that a height of 0.1 can come from the flat plane at 0 and
    // not from the ground.
    world.surface = [](float, float) { return -5.0f; };
    CParticle* ring = Free(8250, Vector3{1.0f, 2.0f, 0.0f});
    EXPECT_TRUE(ring->HasFlag(CParticle::kPauseProof));
    ring->Segment();
    ASSERT_EQ(ring->GetLiveCount(), 128);
    const ParticleRecord* p = ring->particles[0];
    EXPECT_EQ(p->colour, 0x0040FF40u);
    EXPECT_NEAR(p->velocity.y, 0.1f, 1e-7);
    // Point k flies at the angle k x 0.049140625, measured from +y. 128 such steps make 6.29,
    // about a full turn, so point 32 is near a quarter.
    EXPECT_NEAR(ring->particles[32]->velocity.x, 0.1f * std::sin(32 * 0.049140625f), 1e-7);
    EXPECT_EQ(p->life, 6);
    EXPECT_EQ(ring->sources[0].w[8].f, 1.0f); // no raised surface: flat plane at 0
    ring->Segment();
    EXPECT_FALSE(ring->HasFlag(CParticle::kEmitting));
    EXPECT_EQ(ring->GetLiveCount(), 128);
    EXPECT_EQ(p->life, 5);
    EXPECT_EQ(AlphaOf(p), 255u);
    EXPECT_NEAR(p->position.y, 2.1f, 1e-6);
    EXPECT_NEAR(p->position.z, 0.1f, 1e-6); // the plane is above the ground
    // Each tick adds the velocity to the position and then makes it 5 % faster: 2 becomes 2.1, and
    // 0.1 becomes 0.105.
    EXPECT_NEAR(p->velocity.y, 0.105f, 1e-6);
    EXPECT_FLOAT_EQ(p->size, 0.07f);
    std::vector<std::uint32_t> alphas;
    for (int tick = 0; tick < 6; ++tick) {
        ring->Segment();
        alphas.push_back(AlphaOf(p));
    }
    // The six ticks start at life 5. The first four entries belong to lives 4 to 1, the fifth to
    // life 0, and in the sixth tick the particle is dead.
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{255, 255, 144, 64, 0, 0}));
    EXPECT_EQ(p->dead, 1);

    // A sloped raised surface under the target lifts the points on it.
    world.raised = [](float, float, float& h, Vector3& n) {
        h = 1.0f;
        // A normal of length 1 leaning along x. Word 8 keeps 1 / 0.8 = 1.25, the inverse of its z,
        // so that the height at each point needs no division.
        n = Vector3{0.6f, 0.0f, 0.8f};
        return true;
    };
    CParticle* cross = Free(8251, Vector3{1.0f, 2.0f, 0.0f});
    cross->Segment();
    // 128 points of the ring, then four arms of 32. Arm n therefore starts at 128 + 32 n, and its
    // tip is 31 further on.
    ASSERT_EQ(cross->GetLiveCount(), 256);
    EXPECT_EQ(cross->particles[0]->colour, 0x00FF4040u);
    EXPECT_FLOAT_EQ(cross->sources[0].w[8].f, 1.25f);
    // The arms end at 31/310 a tick, the ring's speed.
    for (int arm = 0; arm < 4; ++arm) {
        const ParticleRecord* tip = cross->particles[std::size_t(128 + 32 * arm + 31)];
        EXPECT_NEAR(V3Length(tip->velocity), 31.0f / 310.0f, 1e-4) << arm;
    }
    const ParticleRecord* east = cross->particles[128]; // arm 0 starts at the centre
    EXPECT_EQ(V3Length(east->velocity), 0.0f);
    cross->Segment();
    const ParticleRecord* q = cross->particles[std::size_t(128 + 31)];
    const float dx = q->position.x - 1.0f, dy = q->position.y - 2.0f;
    // The point lies on the plane through the target at height 1, which drops 0.6 x 1.25 = 0.75
    // for each unit of x. The normal has no y part, so y does not enter. The last 0.1 lifts the
    // point off the surface.
    EXPECT_NEAR(q->position.z, 1.0f - (dx * 0.6f) * 1.25f + 0.1f, 1e-5);
    (void)dy;
}

// ---- Bag sparkles ----------------------------------------------------------------

TEST_F(MarkTypesTest, BagByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* e = On(8252, unit);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 100);
    const ParticleSource& s = e->sources[0];
    EXPECT_EQ(s.w[12].i, 2);
    EXPECT_EQ(s.w[13].i, 9);
    EXPECT_FLOAT_EQ(s.w[0].f, 10.0f);
    const ParticleRecord* ball = e->particles[5];
    EXPECT_EQ(ball->state, 5);
    EXPECT_EQ(ball->colour, 0x00FFFFFFu);
    const ParticleRecord* trail = e->particles[80];
    EXPECT_EQ(trail->state, -1);
    EXPECT_EQ(trail->colour, 0x00FCC99Au);
    EXPECT_EQ(trail->life, 5);
    // The trail gets thinner with the age of its ball, by 0.93 a tick: at age 2 it is 0.93 x 0.93
    // x 0.1.
    EXPECT_FLOAT_EQ(trail->size, 0.93f * 0.93f * 0.1f);

    e->Segment();
    EXPECT_EQ(s.w[12].i, 3);
    EXPECT_EQ(s.w[13].i, 8);
    EXPECT_EQ(ball->frame, 1);
    EXPECT_EQ(ball->colour, 0xFFFFB09Au);
    EXPECT_EQ(trail->life, 4);
    EXPECT_EQ(AlphaOf(trail), 255u);
    EXPECT_EQ(e->GetLiveCount(), 200);

    // A ball restarted at age 2 with timer 9 reaches age 11, then restarts.
    world.forced = false;
    world.Reseed(7);
    ParticleSource k{};
    k.w[12].i = 2;
    k.w[13].i = 9;
    // Nine steps add 9 to the age and take 9 from the timer: 2 becomes 11 and 9 becomes 0. The
    // call after that finds the timer used up and restarts the ball.
    for (int i = 0; i < 9; ++i)
        BagSource(*e, k);
    EXPECT_EQ(k.w[12].i, 11);
    EXPECT_EQ(k.w[13].i, 0);
    BagSource(*e, k);
    EXPECT_LE(k.w[12].i, 2);
    EXPECT_GE(k.w[13].i, 7);
    EXPECT_EQ(k.w[3].f, 0.0f);

    // A trail spark of a ball with timer 2: 112, 64, then gone.
    ParticleRecord t{};
    t.state = -1;
    t.life = 3;
    std::vector<std::uint32_t> alphas;
    // Life 3 gives two visible updates, at lives 2 and 1. The third brings it to 0 and returns 0.
    while (BagUpdate(*e, t))
        alphas.push_back(AlphaOf(&t));
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{112, 64}));
}

TEST_F(MarkTypesTest, BagRestartSpreadAndCarrierLoss) {
    CParticle* e = On(8252, unit);
    e->ScaleSize(2.0f);
    e->Segment();
    int fast = 0;
    for (int i = 0; i < 2000; ++i) {
        ParticleSource k{};
        // A timer of 0 makes the next BagSource call a restart, so the loop samples 2000 of them.
        k.w[13].i = 0;
        BagSource(*e, k);
        const Vector3 off = V3Sub(SourceVector(k, 0), e->worldPosition);
        ASSERT_LE(std::max({std::fabs(off.x), std::fabs(off.y), std::fabs(off.z)}), 0.4f + 1e-4f);
        // The ball point is drawn ten times at most; the last draw is kept.
        const float speed = V3Length(SourceVector(k, 6));
        // The point is drawn from a cube, whose corner is sqrt(3) times its half side away. That
        // is the farthest a kept last draw can lie.
        ASSERT_LE(speed, 0.4f * std::sqrt(3.0f) + 1e-4f);
        fast += speed > 0.4f + 1e-4f ? 1 : 0;
    }
    // A draw misses the ball with a chance of 1 - pi / 6, about 0.48. Ten misses in a row have a
    // chance of about 0.0006, so 2000 restarts give one or two such speeds, and 20 leaves ample
    // room.
    EXPECT_LE(fast, 20);
    // The carrier goes: the balls vanish after their flight, then the trails.
    e->SetCarrier(nullptr);
    int ticks = 0;
    while (e->Segment() && ticks < 40)
        ++ticks;
    EXPECT_LT(ticks, 15);
    for (const ParticleSource& k : e->sources)
        EXPECT_EQ(k.w[13].i, -13);
}

// ---- Casting flashes and spirals --------------------------------------------------------

TEST_F(MarkTypesTest, GlowFlashAndBurstByHand) {
    world.ForceAllDraws(kMid);
    CParticle* glow = Free(8253, Vector3{1, 1, 1});
    glow->Segment();
    ASSERT_EQ(glow->GetLiveCount(), 1);
    EXPECT_EQ(glow->particles[0]->colour, 0x00FFFFFFu);
    glow->Segment();
    // The glow is a single particle that stays while the emitter runs, so the second tick must not
    // add another.
    EXPECT_EQ(glow->GetLiveCount(), 1);
    EXPECT_FLOAT_EQ(glow->particles[0]->size, 1.0f);
    EXPECT_EQ(glow->particles[0]->colour, 0xFFFFFFFFu);
    glow->SetFlag(CParticle::kEmitting, false);
    glow->Segment();
    EXPECT_EQ(glow->particles[0]->dead, 1);

    // Both flash types emit one particle, stop at once and last two visible ticks.
    for (int type : {8257, 8258}) {
        CParticle* flash = On(type, unit);
        flash->ScaleSize(2.0f);
        flash->Segment();
        ASSERT_EQ(flash->GetLiveCount(), 1) << type;
        EXPECT_FALSE(flash->HasFlag(CParticle::kEmitting));
        const ParticleRecord* p = flash->particles[0];
        EXPECT_EQ(p->frame, 15);
        std::vector<float> sizes;
        for (int tick = 0; tick < 3; ++tick) {
            flash->Segment();
            sizes.push_back(p->size);
        }
        // The base size of 2 is shown in full first and then x 0.9. In the third tick the particle
        // is dead.
        EXPECT_FLOAT_EQ(sizes[0], 2.0f);
        EXPECT_FLOAT_EQ(sizes[1], 1.8f);
        EXPECT_EQ(p->dead, 1);
        flash->Kill();
    }

    CParticle* burst = On(8259, unit);
    burst->Segment();
    ASSERT_EQ(burst->GetLiveCount(), 10); // a core and nine sparks
    const ParticleRecord* core = burst->particles[0];
    const ParticleRecord* spark = burst->particles[1];
    EXPECT_EQ(core->state, 1);
    EXPECT_EQ(spark->life, 6);
    EXPECT_EQ(spark->frame, 3);
    EXPECT_FLOAT_EQ(spark->size, 0.2f);
    EXPECT_NEAR(V3Length(spark->vecB), 0.2f, 1e-5);
    burst->Segment();
    // Still ten: the burst emits in its first tick alone.
    EXPECT_EQ(burst->GetLiveCount(), 10);
    EXPECT_FLOAT_EQ(core->size, 0.55f);
    EXPECT_EQ(AlphaOf(spark), 255u);
    EXPECT_NEAR(spark->size, 0.18f, 1e-6);
    burst->Segment();
    EXPECT_EQ(core->dead, 1);
    int ticks = 0;
    while (burst->Segment() && ticks < 20)
        ++ticks;
    EXPECT_LE(ticks, 6);
}

TEST_F(MarkTypesTest, SpiralSparksStayOnTheCircle) {
    CParticle* e = On(8255, unit);
    const float r = Radius(*e);
    // Several ticks are run first, because trail sparks appear only after the elements have moved.
    for (int tick = 0; tick < 6; ++tick)
        e->Segment();
    ASSERT_EQ(e->sources[0].w[10].f, 0.7f * r);
    int sparks = 0;
    for (int tick = 0; tick < 3; ++tick) {
        e->Segment();
        // Sparks with frame 1 are left out. They are born on the straight line of the last step,
        // which cuts inside the circle, and their first update moves them out to the radius.
        for (const ParticleRecord* p : e->particles)
            if (p->state == -1 && !p->dead && p->frame >= 2) {
                ++sparks;
                EXPECT_NEAR(std::hypot(p->velocity.x, p->velocity.y), 0.7f * r, 1e-4);
            }
    }
    EXPECT_GT(sparks, 0);

    // The two spirals turn opposite ways.
    auto turn = [&](int type) {
        CParticle* s = On(type, unit);
        s->Segment();
        s->Segment();
        const Vector3 a = SourceVector(s->sources[0], 0), d = SourceVector(s->sources[0], 3);
        return a.x * d.y - a.y * d.x;
    };
    EXPECT_LT(turn(8255) * turn(8256), 0.0f);

    // The spiral stops after its 18 ticks and ends.
    int ticks = 0;
    while (e->Segment() && ticks < 60)
        ++ticks;
    EXPECT_LT(ticks, 40);
}

// A box of no size gives a radius of 0, and the spiral keeps the inverse of its radius. The lower
// limit kSpiralMinRadius keeps that inverse, and so the positions and sizes, finite.
TEST_F(MarkTypesTest, SpiralOnACarrierOfNoSize) {
    FakeCarrier dot{kClassCodeUnit};
    dot.SetBox(Vector3{}, Vector3{});
    CParticle* e = On(8256, dot);
    ASSERT_EQ(Radius(*e), 0.0f);
    for (int tick = 0; tick < 12; ++tick) {
        e->Segment();
        for (const ParticleRecord* p : e->particles) {
            ASSERT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y) &&
                        std::isfinite(p->position.z) && std::isfinite(p->size))
                << tick;
            if (p->state == -1 && !p->dead && p->frame >= 2) {
                EXPECT_NEAR(std::hypot(p->velocity.x, p->velocity.y), kSpiralMinRadius, 1e-5);
            }
        }
    }
    EXPECT_FLOAT_EQ(e->sources[0].w[9].f, 1.0f / kSpiralMinRadius);
    // A base point on the axis stays there.
    ParticleRecord axis{};
    axis.state = -1;
    axis.life = 5;
    axis.velocity = Vector3{0, 0, 1};
    ASSERT_EQ(SpiralUpdate(*e, axis), 1);
    EXPECT_EQ(axis.velocity.x, 0.0f);
    EXPECT_EQ(axis.velocity.y, 0.0f);
    EXPECT_TRUE(std::isfinite(axis.vecA.x));
    // The carrier is local to this test and goes before the manager's emitters, so they must let
    // go of it first.
    dot.DetachParticles();
}

// ---- Stun markers ----------------------------------------------------------------------

TEST_F(MarkTypesTest, SymbolsCountPlaceAndSize) {
    CParticle* five = On(8261, unit);
    five->Segment();
    five->Segment();
    five->Segment();
    ASSERT_EQ(five->GetLiveCount(), 5);
    for (int k = 0; k < 5; ++k) {
        const Vector3 v = five->particles[std::size_t(k)]->velocity;
        // The symbols stand on a circle of radius 0.5, and velocity holds the offset from its
        // centre.
        EXPECT_NEAR(std::hypot(v.x, v.y), 0.5f, 1e-5);
    }
    // Born at 0, 72, 144, 216 and 288 degrees.
    ParticleRecord probe{};
    CParticle* fresh = On(8261, unit);
    for (int k = 0; k < 5; ++k) {
        fresh->Segment();
        if (fresh->GetLiveCount() >= 5)
            break;
    }
    for (int type : {8260, 8262, 8268}) {
        CParticle* one = On(type, unit);
        for (int tick = 0; tick < 200; ++tick) {
            one->Segment();
            ASSERT_EQ(one->GetLiveCount(), 1) << type;
            // A symbol's size is (0.1 + 1.8 u) x 0.3 at full growth, with u below 1, so 1.9 x 0.3
            // = 0.57 is the upper limit.
            ASSERT_LE(one->particles[0]->size, 1.9f * 0.3f + 1e-5f) << type;
        }
        // These types use particleLife as the number of the picture cell and not as a time, which
        // is why the symbol can outlast 200 ticks.
        EXPECT_EQ(one->particles[0]->frame, one->particleLife);
        EXPECT_GT(one->particles[0]->size, 0.1f);
        one->StopAndDetach();
        int ticks = 0;
        while (one->Segment() && ticks < 200)
            ++ticks;
        EXPECT_LT(ticks, 100) << type;
        // The emitter shrinks its base size after it is stopped and ends when that reaches 0.
        EXPECT_EQ(one->size, 0.0f);
    }
    (void)probe;
}

TEST_F(MarkTypesTest, SymbolAnglesByHand) {
    world.ForceAllDraws(kMid);
    CParticle* e = On(8261, unit);
    e->Segment();
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 5);
    // The first three were turned once before the last two were born.
    for (int k = 3; k < 5; ++k) {
        const Vector3 v = e->particles[std::size_t(k)]->velocity;
        const float a = particletypes::kTwoPi * 0.2f * float(k);
        EXPECT_NEAR(v.x, 0.5f * std::cos(a), 1e-5) << k;
        EXPECT_NEAR(v.y, 0.5f * std::sin(a), 1e-5) << k;
    }
    // Symbol 0 was born at angle 0, and its one update turned it by -0.07.
    const Vector3 v0 = e->particles[0]->velocity;
    EXPECT_NEAR(std::atan2(v0.y, v0.x), -0.07f, 1e-5);
}

TEST_F(MarkTypesTest, PairOrbsAndSparkles) {
    world.ForceAllDraws(kMid);
    CParticle* pair = On(8263, unit);
    const float r = Radius(*pair);
    // Each tick covers 0.3 of the way that is left. After 59 updates the rest is 0.7 to the power
    // 59, far below the tolerance.
    for (int tick = 0; tick < 60; ++tick)
        pair->Segment();
    ASSERT_EQ(pair->GetLiveCount(), 2);
    const Vector3 w = pair->worldPosition;
    EXPECT_NEAR(pair->particles[0]->position.x, w.x - 0.65f * r, 1e-3);
    EXPECT_NEAR(pair->particles[1]->position.x, w.x + 0.65f * r, 1e-3);
    EXPECT_NEAR(pair->particles[1]->position.y, w.y, 1e-3);
    EXPECT_FLOAT_EQ(pair->particles[0]->size, 0.25f);

    CParticle* orbs = On(8264, unit);
    for (int tick = 0; tick < 10; ++tick)
        orbs->Segment();
    ASSERT_GE(orbs->GetLiveCount(), 2);
    for (int k = 0; k < 2; ++k) {
        const ParticleRecord* orb = orbs->particles[std::size_t(k)];
        EXPECT_EQ(orb->state, 1);
        // The orbs' distance from the axis is limited to half the carrier's radius.
        EXPECT_LE(std::hypot(orb->position.x - orbs->worldPosition.x, orb->position.y - orbs->worldPosition.y),
                  0.5f * r + 1e-4f);
    }
    orbs->StopAndDetach();
    int ticks = 0;
    while (orbs->Segment() && ticks < 100)
        ++ticks;
    EXPECT_LT(ticks, 30);

    // Sparkles: one a tick, four short ones when crouched, and a dead carrier
    // gets one last sparkle.
    CParticle* sparkles = On(8269, mover);
    sparkles->Segment();
    EXPECT_EQ(sparkles->baseEmissions, 1);
    EXPECT_EQ(sparkles->particles[0]->life, 20);
    // The fake world looks the posture up by the carrier's address. The change shows in the next
    // tick, in the number of sparkles and in their life of 5 instead of 20.
    world.postures[&mover] = 3;
    sparkles->Segment();
    EXPECT_EQ(sparkles->baseEmissions, 4);
    EXPECT_EQ(sparkles->particles[1]->life, 5);
    mover.dead = true;
    const int before = sparkles->GetLiveCount();
    sparkles->Segment();
    // One is added and not four: the last sparkle does not follow the posture, which is still set
    // to 3 here.
    EXPECT_EQ(sparkles->GetLiveCount(), before + 1);
    EXPECT_EQ(sparkles->GetCarrier(), nullptr);
    EXPECT_FALSE(sparkles->HasFlag(CParticle::kEmitting));
    // A carrier that is no unit has no posture: one a tick.
    FakeCarrier crate{1};
    CParticle* onCrate = On(8269, crate);
    onCrate->Segment();
    EXPECT_EQ(onCrate->baseEmissions, 1);
    crate.DetachParticles();
}

// ---- Link, healing and vision fog ---------------------------------------------------------

TEST_F(MarkTypesTest, LinkMoteSpiralsOutAndUp) {
    world.ForceAllDraws(kMid);
    CParticle* e = On(8265, unit);
    e->Segment();
    ASSERT_GE(e->GetLiveCount(), 1);
    ParticleRecord* p = e->particles[0];
    const Vector3 birth = e->worldPosition;
    EXPECT_NEAR(V3Length(V3Sub(p->position, birth)), 0.05f, 1e-6);
    EXPECT_FLOAT_EQ(p->vecA.z, 0.035f);
    const float a0 = std::atan2(p->velocity.y, p->velocity.x);
    // A copy is driven by hand, so the carrier and the emitter's own update play no part in the
    // ten ticks.
    ParticleRecord m = *p;
    for (int tick = 0; tick < 10; ++tick)
        ASSERT_EQ(LinkUpdate(*e, m), 1);
    const Vector3 off = V3Sub(m.position, birth);
    // The distance grows by 10 % a tick: 0.05 x 1.1 to the power 10 is about 0.13.
    EXPECT_NEAR(std::hypot(off.x, off.y), 0.05f * std::pow(1.1f, 10.0f), 1e-5);
    float turned = std::atan2(off.y, off.x) - a0;
    // atan2 jumps by a full turn at half a turn, so the plain difference could be off by 2 pi.
    // remainder brings it back to within half a turn either way.
    turned = std::remainder(turned, particletypes::kTwoPi);
    EXPECT_NEAR(turned, -0.7f, 1e-4);
    EXPECT_NEAR(off.z, 0.5f, 1e-5);
    EXPECT_EQ(AlphaOf(&m), 255u);

    struct Case {
        float size;
        int link, fog;
    };
    // Converting a float outside the range of int is undefined in C++, so the counts stop at
    // INT32_MAX and NaN gives 0. Fog has 8 puffs for size 1, and 0.3 x 8 = 2.4 truncates to 2.
    for (const Case& c : {Case{1, 2, 8}, Case{0.3f, 1, 2}, Case{kNaN, 0, 0}, Case{1e20f, INT32_MAX, INT32_MAX}}) {
        CParticle* link = On(8265, unit);
        CParticle* fog = On(8266, unit);
        link->size = c.size;
        fog->size = c.size;
        ParticleRecord a{}, b{};
        LinkEmit(*link, a, 0);
        // Both sources are run before the emission, in the order of a real tick.
        FogSource(*fog, fog->sources[0]);
        FogSource(*fog, fog->sources[1]);
        FogEmit(*fog, b, 0);
        EXPECT_EQ(link->baseEmissions, c.link) << c.size;
        EXPECT_EQ(fog->baseEmissions, c.fog) << c.size;
        link->Kill();
        fog->Kill();
    }
}

TEST_F(MarkTypesTest, HealingStopsWithoutCarrier) {
    world.ForceAllDraws(kMid);
    CParticle* e = On(8271, unit);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 8);
    ParticleRecord* p = e->particles[0];
    EXPECT_EQ(p->life, 20);
    e->Segment();
    EXPECT_FLOAT_EQ(p->size, 0.04f);
    EXPECT_EQ(AlphaOf(p), 255u);
    e->Segment();
    // Full size comes with the first update, and each later one takes 5 % off.
    EXPECT_FLOAT_EQ(p->size, 0.04f * 0.95f);
    // An offset of nothing gets no drift.
    ParticleRecord centre{};
    // Forcing has to be off for the scripted draws to be used. Each gives 0.5, the middle of its
    // range, so the offset is zero and has no direction to normalise.
    world.forced = false;
    world.Script({0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u});
    HealEmit(*e, centre, 0);
    EXPECT_TRUE(std::isfinite(centre.vecB.x));
    unit.DetachParticles();
    world.ForceAllDraws(kMid);
    e->Segment();
    EXPECT_FALSE(e->HasFlag(CParticle::kEmitting));
    int ticks = 0;
    while (e->Segment() && ticks < 40)
        ++ticks;
    // The last sparks were born with 20 ticks to live, so the emitter cannot outlast that once the
    // emission has stopped.
    EXPECT_LE(ticks, 20);
}

TEST_F(MarkTypesTest, FogAtTheFeetOrTheBoxTop) {
    world.ForceAllDraws(kMid);
    // A unit with no foot or body parts: at its position raised by its box top.
    CParticle* blue = On(8266, unit);
    blue->Segment();
    // The test asks the emitter itself for the fallback point, then checks that it lies above the
    // unit's own z of 5.
    const Vector3 top = blue->GetPartPoint(unit, "rl3");
    EXPECT_FLOAT_EQ(blue->sources[0].w[2].f, top.z);
    EXPECT_GT(top.z, 5.0f);
    EXPECT_EQ(blue->sources[0].w[12].i, 0);
    ASSERT_EQ(blue->GetLiveCount(), 8);
    const ParticleRecord* p = blue->particles[0];
    const float r = Radius(*blue);
    // A puff keeps its size-dependent spread in velocity, 0.4 of the carrier's radius.
    EXPECT_FLOAT_EQ(p->velocity.x, r * 0.4f);
    EXPECT_FLOAT_EQ(p->position.z, top.z + r * 0.4f * 1.2f);
    blue->Segment();
    EXPECT_EQ(p->colour, 0xFF0000FFu);
    EXPECT_NEAR(p->position.z, top.z, 1e-5);

    // On a carrier that is no unit: at the emitter's own place.
    FakeCarrier crate{1};
    crate.SetBox(Vector3{-2, -2, 0}, Vector3{2, 2, 1});
    // Away from the origin, so that a source at 3 shows it was placed by the emitter and not left
    // at zero.
    crate.SetLocalPosition(Vector3{3, 3, 0});
    CParticle* red = On(8267, crate);
    red->Segment();
    EXPECT_FLOAT_EQ(red->sources[1].w[0].f, 3.0f);
    EXPECT_FLOAT_EQ(red->sources[1].w[6].f, Radius(*red));
    red->Segment();
    EXPECT_EQ(red->particles[0]->colour & 0xFFFFFFu, 0xFF0000u);
    // Once the effect ends the puffs live at most 8 more ticks.
    red->StopAndDetach();
    int ticks = 0;
    while (red->Segment() && ticks < 40)
        ++ticks;
    EXPECT_LE(ticks, 10);
    crate.DetachParticles();
}

// ---- Further edge cases and first ticks worked by hand ---------------------

TEST_F(MarkTypesTest, SwirlCountFollowsTheBaseSizeAndSaturates) {
    struct Case {
        float size;
        int emissions;
    };
    // Sizes come from servers: truncated, saturating, NaN giving none.
    for (const Case& c : {Case{1.0f, 10}, Case{0.5f, 5}, Case{0.99f, 9}, Case{kNaN, 0}, Case{1e30f, INT32_MAX},
                          Case{-1e30f, INT32_MIN}, Case{-0.25f, -2}}) {
        CParticle* e = Free(8254, Vector3{});
        e->size = c.size;
        // The source function sets the count, so calling it alone is enough and nothing is
        // emitted, which matters for a count of INT32_MAX.
        SwirlSource(*e, e->sources[0]);
        EXPECT_EQ(e->baseEmissions, c.emissions) << c.size;
        e->Kill();
    }
}

TEST_F(MarkTypesTest, TendrilRisingSparkLivesByItsDistanceFromTheCentre) {
    struct Case {
        std::uint32_t draw; // every draw: t, the angle's word and u
        int life;
        float drift; // |drift| = s x 0.3
    };
    // Born near the centre (t near 0, s near 1) it lives 6 ticks; at the rim
    // (t near 1) 9.
    for (const Case& c : {Case{0u, 6, 0.3f}, Case{kMid, 7, 0.225f}, Case{0xFFFFFFFFu, 9, 0.0f}}) {
        world.ForceAllDraws(c.draw);
        world.surface = [](float, float) { return 1.0f; };
        CParticle* e = Free(8240, Vector3{2.0f, 3.0f, 0.0f});
        ParticleRecord p{};
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(TendrilEmit(*e, p, i), 1);
        p = ParticleRecord{};
        ASSERT_EQ(TendrilEmit(*e, p, 20), 1);
        ASSERT_EQ(p.frame, 8);
        EXPECT_EQ(p.life, c.life) << c.draw;
        EXPECT_NEAR(std::hypot(p.vecB.x, p.vecB.y), c.drift, 1e-5) << c.draw;
        // Gets s back from the drift. The start height is the ground at 1 plus 0.3, raised by up
        // to 0.1 towards the rim: 0.025 for s = 0.75.
        const float s = c.drift / 0.3f;
        EXPECT_NEAR(p.position.z, 1.3f + (1.0f - s) * 0.1f, 1e-5) << c.draw;
        e->Kill();
    }
}

TEST_F(MarkTypesTest, ExitGatherByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* e = On(8273, unit);
    EXPECT_EQ(e->anchor, 7);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 1);
    const ParticleSource& s = e->sources[0];
    // Word 13 counts down, and word 6 gains 0.02 a tick.
    EXPECT_EQ(s.w[13].i, 29);
    EXPECT_FLOAT_EQ(s.w[6].f, 0.02f);
    EXPECT_FLOAT_EQ(s.w[7].f, 1.4f);
    EXPECT_EQ(e->baseEmissions, 1);
    const ParticleRecord* glow = e->particles[0];
    EXPECT_EQ(glow->state, 1);
    EXPECT_EQ(glow->life, 4);
    EXPECT_EQ(glow->frame, 12);
    EXPECT_EQ(glow->colour, 0x00FFFFFFu);
    EXPECT_EQ(glow->size, 0.0f);
    const Vector3 w = e->worldPosition;
    EXPECT_FLOAT_EQ(glow->position.z, w.z);

    e->Segment();
    EXPECT_EQ(s.w[13].i, 28);
    // The count set in a tick applies to the same tick: two sparks join the glow, which makes
    // three.
    EXPECT_EQ(e->baseEmissions, 2);
    EXPECT_EQ(glow->colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(glow->size, 0.04f); // (0.8 + 0.4 x 0.5) x 0.04
    EXPECT_EQ(glow->life, 4);           // not counted while carried
    ASSERT_EQ(e->GetLiveCount(), 3);
    const ParticleRecord* spark = e->particles[1];
    EXPECT_EQ(spark->state, 0);
    EXPECT_EQ(spark->life, 15);
    EXPECT_EQ(spark->frame, 8); // r mod 12
    // The ball's point has x and y of the same sign and z 0: the spark
    // comes in along the diagonal, one base size away.
    const float d = std::sqrt(0.5f);
    EXPECT_NEAR(spark->position.x, w.x + d, 1e-5);
    EXPECT_NEAR(spark->position.y, w.y + d, 1e-5);
    EXPECT_NEAR(spark->position.z, w.z, 1e-5);
    // A step is 1/18 of the way to the centre, so the velocity points back along the diagonal the
    // spark was placed on.
    EXPECT_NEAR(spark->vecB.x, -d / 18.0f, 1e-6);
    EXPECT_FLOAT_EQ(spark->vecA.x, 0.05f);
    EXPECT_EQ(spark->size, 0.0f);
}

// The dots wait unseen with the carrier and get their lives when it goes. Later dots live longer,
// so the route fades from its start towards its end.
TEST_F(MarkTypesTest, RouteDotsLightUpInOrderOverTheirFirstTicks) {
    world.tick = 10;
    mover.predict = [](float t) { return Vector3{t - 10.0f, 0, 0}; };
    CParticle* e = On(8249, mover);
    // Kind 0, whose colour is the grey checked in the loop.
    e->areaHalfWidth = 0.0f;
    e->areaHalfDepth = 3.0f;
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 4);
    e->SetCarrier(nullptr);
    std::vector<std::vector<int>> lives, alphas;
    for (int tick = 0; tick < 2; ++tick) {
        e->Segment();
        std::vector<int> l, a;
        for (const ParticleRecord* p : e->particles) {
            l.push_back(p->life);
            a.push_back(int(AlphaOf(p)));
            EXPECT_EQ(p->colour & 0xFFFFFFu, 0xB0B0B0u);
        }
        lives.push_back(l);
        alphas.push_back(a);
    }
    // Dot i lives i x 8 / 4 + 7 ticks: 7, 9, 11, 13, one taken at once.
    EXPECT_EQ(lives[0], (std::vector<int>{6, 8, 10, 12}));
    EXPECT_EQ(lives[1], (std::vector<int>{5, 7, 9, 11}));
    // The fade is 0.9 at life 6 and 0.75 at life 5, which gives alphas 229 and 191. Dot 1 still
    // has 7 ticks in the second round and stays full.
    const int f09 = int(std::lround(double(0.9f) * 255.0)), f075 = 191;
    EXPECT_EQ(alphas[0], (std::vector<int>{f09, 255, 255, 255}));
    EXPECT_EQ(alphas[1], (std::vector<int>{f075, 255, 255, 255}));
}

TEST_F(MarkTypesTest, SpiralByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    for (int type : {8255, 8256}) {
        SCOPED_TRACE(type);
        CParticle* e = On(type, unit);
        const float r = Radius(*e), rho = 0.7f * r;
        // The turn of one tick, 0.3 x 0.1333 x 180 = 7.2 degrees, with opposite signs for the two
        // types.
        const float phi = (type == 8256 ? -1.0f : 1.0f) * 0.3f * kPi * 0.13333334f;
        e->Segment();
        // Only the heads: the elements have not moved yet, so no trail.
        ASSERT_EQ(e->GetLiveCount(), 2);
        EXPECT_EQ(e->baseEmissions, 29); // timer 100 was even
        const Vector3 w = e->worldPosition;
        for (int k = 0; k < 2; ++k) {
            const ParticleSource& s = e->sources[std::size_t(k)];
            EXPECT_EQ(s.w[13].i, 18);
            // The two elements start on opposite sides of the axis, each at 0.7 of the carrier's
            // radius.
            EXPECT_NEAR(s.w[0].f, k == 0 ? rho : -rho, 1e-5);
            EXPECT_NEAR(s.w[1].f, 0.0f, 1e-5);
            EXPECT_FLOAT_EQ(s.w[2].f, 0.2f * r);
            EXPECT_FLOAT_EQ(s.w[6].f, std::cos(phi));
            EXPECT_FLOAT_EQ(s.w[7].f, std::sin(phi));
            EXPECT_FLOAT_EQ(s.w[10].f, rho);
            EXPECT_FLOAT_EQ(s.w[9].f, 1.0f / rho);
            EXPECT_FLOAT_EQ(s.w[11].f, (2.0f / 18.0f) * r * 0.04f);
            const ParticleRecord* head = e->particles[std::size_t(k)];
            EXPECT_EQ(head->state, k);
            EXPECT_EQ(head->frame, 0);
            EXPECT_NEAR(head->position.x, w.x + s.w[0].f, 1e-5);
        }

        e->Segment();
        EXPECT_EQ(e->baseEmissions, 28); // timer 18 was even
        const ParticleSource& s0 = e->sources[0];
        EXPECT_EQ(s0.w[13].i, 17);
        const float rise = (2.0f / 18.0f) * r * 0.04f;
        EXPECT_NEAR(s0.w[0].f, rho * std::cos(phi), 1e-5);
        // The element started at (rho, 0). A turn by phi takes it to (rho cos, -rho sin), so a
        // positive phi runs clockwise.
        EXPECT_NEAR(s0.w[1].f, -rho * std::sin(phi), 1e-5);
        EXPECT_NEAR(s0.w[2].f, 0.2f * r + rise, 1e-6);
        // Words 3 to 5 keep the last step, the new place less the old one. The trail sparks are
        // spread along it.
        EXPECT_NEAR(s0.w[3].f, rho * std::cos(phi) - rho, 1e-5);
        EXPECT_NEAR(s0.w[11].f, rise * 1.25f, 1e-7);
        // The turn turned further: the spiral spins faster.
        const float psi = (type == 8256 ? 1.0f : -1.0f) * kPi * 0.013333334f;
        // psi has the opposite sign of phi, so subtracting it makes the turn larger for either
        // type: from 7.2 to 9.6 degrees.
        EXPECT_NEAR(std::atan2(s0.w[7].f, s0.w[6].f), phi - psi, 1e-5);
        const ParticleRecord* head = e->particles[0];
        EXPECT_EQ(AlphaOf(head), 255u);
        EXPECT_FLOAT_EQ(head->size, 0.3f);
        EXPECT_NEAR(head->position.y, w.y + s0.w[1].f, 1e-5);
        // The two heads and the 28 sparks of this tick. The first tick had none, as there was no
        // step to lay them along.
        ASSERT_EQ(e->GetLiveCount(), 2 + 28);
        const ParticleRecord* spark = e->particles[2];
        EXPECT_EQ(spark->state, -1);
        EXPECT_EQ(spark->life, 14); // min(17 + 6, 14)
        EXPECT_EQ(spark->frame, 1);
        EXPECT_FLOAT_EQ(spark->size, 0.1f);
        // Half-way back along element 0's last step.
        EXPECT_NEAR(spark->velocity.x, s0.w[0].f - 0.5f * s0.w[3].f, 1e-5);
        EXPECT_NEAR(spark->vecA.y, s0.w[4].f, 1e-6);
        EXPECT_NEAR(spark->position.x, w.x + spark->velocity.x, 1e-5);
        e->Kill();
    }
}

TEST_F(MarkTypesTest, SymbolsByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    struct Case {
        int type;
        int cell;
        float raise;
        float size; // (0.1 + 1.8 x 0.5) x s x 0.05
    };
    // Solving the size formula gives s = 0.3 for the single symbols and 0.17 for the five. The
    // factor 0.05 is the growth reached after one update.
    for (const Case& c : {Case{8260, 0, 0.0f, 0.015f}, Case{8262, 2, 0.0f, 0.015f}, Case{8268, 3, 0.7f, 0.015f},
                          Case{8261, 1, 0.0f, 0.0085f}}) {
        SCOPED_TRACE(c.type);
        CParticle* e = On(c.type, unit);
        e->Segment();
        // Type 8261 emits three symbols in its first tick and the other two in the second.
        ASSERT_EQ(e->GetLiveCount(), c.type == 8261 ? 3 : 1);
        ParticleRecord* p = e->particles[0];
        EXPECT_EQ(p->colour, 0x00FFFFFFu);
        EXPECT_EQ(p->frame, c.cell);
        EXPECT_EQ(p->size, 0.0f);
        e->Segment();
        EXPECT_EQ(p->colour, 0xFFFFFFFFu);
        const Vector3 w = e->worldPosition;
        EXPECT_NEAR(p->position.z, w.z + c.raise, 1e-5);
        // The symbols of 8261 stand on a circle around the centre, so the check of x holds for the
        // single ones alone.
        if (c.type != 8261) {
            EXPECT_FLOAT_EQ(p->position.x, w.x);
            EXPECT_EQ(e->GetLiveCount(), 1);
        }
        EXPECT_FLOAT_EQ(p->size, c.size);
        e->Kill();
    }
}

TEST_F(MarkTypesTest, PairAndOrbsByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* pair = On(8263, unit);
    const float r = Radius(*pair);
    pair->Segment();
    ASSERT_EQ(pair->GetLiveCount(), 2);
    const Vector3 w = pair->worldPosition;
    for (int k = 0; k < 2; ++k) {
        const ParticleRecord* p = pair->particles[std::size_t(k)];
        EXPECT_EQ(p->frame, 3);
        EXPECT_EQ(p->colour, 0x00FFFFFFu);
        // velocity.x holds the side, -1 or 1, and not a speed. Both glows are born in the middle
        // and drift apart.
        EXPECT_EQ(p->velocity.x, k == 0 ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(p->position.x, w.x);
    }
    pair->Segment();
    // Each glow goes 0.3 of the way to its side, and rises by 0.4.
    for (int k = 0; k < 2; ++k) {
        const ParticleRecord* p = pair->particles[std::size_t(k)];
        const float side = k == 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(p->position.x, w.x + 0.3f * side * 0.65f * r, 1e-5);
        EXPECT_NEAR(p->position.y, w.y, 1e-5);
        EXPECT_NEAR(p->position.z, w.z + 0.4f, 1e-5);
        EXPECT_FLOAT_EQ(p->size, 0.25f);
        EXPECT_EQ(p->colour, 0xFFFFFFFFu);
    }

    CParticle* orbs = On(8264, unit);
    orbs->Segment();
    ASSERT_EQ(orbs->GetLiveCount(), 4); // two orbs, two sparks
    const Vector3 c = orbs->worldPosition;
    const ParticleRecord* first = orbs->particles[0];
    const ParticleRecord* second = orbs->particles[1];
    EXPECT_EQ(first->state, 1);
    // velocity.x is the orb's angle. The first starts half a turn ahead of the second, which keeps
    // the two opposite each other.
    EXPECT_FLOAT_EQ(first->velocity.x, 3.1415999f);
    EXPECT_FLOAT_EQ(first->vecA.x, 3.1415999f);
    EXPECT_EQ(second->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(second->vecA.y, 0.12f);
    EXPECT_FLOAT_EQ(second->vecA.z, 1.0f);
    const ParticleRecord* spark = orbs->particles[2];
    EXPECT_EQ(spark->state, 0);
    EXPECT_EQ(spark->life, 7);
    EXPECT_EQ(spark->colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(spark->velocity.x, 0.08f);
    EXPECT_FLOAT_EQ(spark->position.x, c.x); // the orb has not moved yet
    orbs->Segment();
    const float rho = 0.5f * r;
    // Half the carrier's radius out, on opposite sides, half that up.
    EXPECT_NEAR(first->position.x, c.x - rho, 1e-4);
    EXPECT_NEAR(first->position.z, c.z + 0.5f * rho, 1e-4);
    EXPECT_NEAR(second->position.x, c.x + rho, 1e-5);
    EXPECT_NEAR(second->position.y, c.y, 1e-5);
    EXPECT_NEAR(second->position.z, c.z + 0.5f * rho, 1e-5);
    EXPECT_NEAR(second->vecB.x, rho, 1e-5); // its last move
    // vecA.z now holds the distance from the axis in place of its starting value of 1.
    EXPECT_FLOAT_EQ(second->vecA.z, rho);
    // The angle advances by 0.1 after the position is set, which is why the second orb is still
    // placed at angle 0.
    EXPECT_FLOAT_EQ(second->velocity.x, 0.1f);
    EXPECT_FLOAT_EQ(second->vecA.x, 0.12f);
    EXPECT_FLOAT_EQ(second->size, 0.22f);
    EXPECT_EQ(spark->life, 6);
    EXPECT_FLOAT_EQ(spark->size, 0.08f);
    // A spark keeps its next size in velocity.x: 0.08 is shown in this tick, and 0.8 of it is
    // ready for the next.
    EXPECT_FLOAT_EQ(spark->velocity.x, 0.08f * 0.8f);
}

TEST_F(MarkTypesTest, SparklesByHandOverTwoTicks) {
    world.ForceAllDraws(kMid);
    CParticle* e = On(8269, unit);
    e->Segment();
    ASSERT_EQ(e->GetLiveCount(), 1);
    ParticleRecord* p = e->particles[0];
    EXPECT_EQ(p->frame, 3);
    EXPECT_EQ(p->colour, 0x00FFFFFFu);
    EXPECT_EQ(p->life, 20);
    // velocity.x stores the size, which the record takes over in its first update.
    EXPECT_FLOAT_EQ(p->velocity.x, 1.0f);
    EXPECT_EQ(p->size, 0.0f);
    e->Segment();
    EXPECT_EQ(p->life, 19);
    EXPECT_EQ(p->colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(p->size, 1.0f);
    EXPECT_EQ(e->GetLiveCount(), 2);
    // Without a carrier the update stops the emitter.
    e->SetCarrier(nullptr);
    ASSERT_TRUE(e->HasFlag(CParticle::kEmitting));
    // The update gets a copy of the record, yet it clears the flag on the emitter it is passed.
    // The sparkle itself lives on, hence the return value of 1.
    ParticleRecord q = *p;
    EXPECT_EQ(SparkleUpdate(*e, q), 1);
    EXPECT_FALSE(e->HasFlag(CParticle::kEmitting));
}

TEST_F(MarkTypesTest, FogPuffsAtTheFeetTheBodyOrTheBoxTop) {
    world.ForceAllDraws(kMid);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Vector3>> parts;
        Vector3 foot0, foot1;
    };
    // The unit's position (10, 20, 5) raised by its box top of 1.
    const Vector3 top{10.0f, 20.0f, 5.0f + 1.0f + 0.0f};
    // Part names match by their beginning: "rl3a" serves as the foot "rl3". A missing foot takes
    // the place of the body part "bd", and without that the box top.
    const std::vector<Case> cases = {
        {"feet", {{"rl3a", {1, 2, 3}}, {"ll3b", {4, 5, 6}}, {"bd", {7, 8, 9}}}, {1, 2, 3}, {4, 5, 6}},
        {"one foot", {{"ll3", {4, 5, 6}}, {"bd", {7, 8, 9}}}, {7, 8, 9}, {4, 5, 6}},
        {"body only", {{"bd", {7, 8, 9}}}, {7, 8, 9}, {7, 8, 9}},
        {"no parts", {}, top, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owns the parts for one case. The unit is given plain pointers to them, so they have to
        // stay alive until they are removed below.
        std::vector<std::unique_ptr<CCopiedFigure>> figures;
        for (const auto& [name, at] : c.parts) {
            auto figure = std::make_unique<CCopiedFigure>();
            figure->Init();
            figure->SetName(name);
            figure->TransformBy(Quaternion{}, at);
            unit.AddPart(figure.get());
            figures.push_back(std::move(figure));
        }
        CParticle* e = On(8267, unit);
        e->Segment();
        for (int foot = 0; foot < 2; ++foot) {
            const Vector3 want = foot == 0 ? c.foot0 : c.foot1;
            const ParticleSource& s = e->sources[std::size_t(foot)];
            EXPECT_FLOAT_EQ(s.w[0].f, want.x) << foot;
            EXPECT_FLOAT_EQ(s.w[1].f, want.y) << foot;
            EXPECT_FLOAT_EQ(s.w[2].f, want.z) << foot;
            EXPECT_EQ(s.w[12].i, 0);
            // Word 13 numbers the foot, and a puff's state names the source it belongs to.
            EXPECT_EQ(s.w[13].i, foot);
        }
        // r & 1 = 0: every puff of the first tick goes to the right foot.
        ASSERT_EQ(e->GetLiveCount(), 8);
        EXPECT_EQ(e->particles[0]->state, 0);
        EXPECT_FLOAT_EQ(e->particles[0]->position.x, c.foot0.x);
        // The emitter goes before the parts do, so that none is left looking for feet on a changed
        // unit in the next case.
        e->Kill();
        manager.TickAll(false);
        // Must run before the vector ends with this pass of the loop and deletes the figures the
        // unit still points to.
        for (auto& figure : figures)
            unit.RemovePart(figure.get());
    }
}

} // namespace
