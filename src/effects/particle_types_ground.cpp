// Effects that play at a point: the rising cloud, acid rain, the volcano,
// fireworks, the tornado column, the poison cloud, the clay ring and the
// teleport column.
#include <algorithm>
#include <climits>
#include <cmath>

#include "effects/effects_scene.h"
#include "effects/effects_world.h"
#include "effects/particle_helpers.h"
#include "effects/particle_manager.h"
#include "effects/particle_types.h"

namespace particletypes {

namespace {

// An emitter may have no world; the caller's own height then stands in for the ground, so clouds,
// columns and rings stay level instead of failing.
float SurfaceAt(CParticle& e, float x, float y, float fallback) {
    IEffectsWorld* world = e.GetEffectsWorld();
    return world ? world->GetSurfaceHeight(x, y) : fallback;
}

// Compares addresses, not contents, so s has to be the element inside e.sources; a copy of the
// first source would not match.
bool IsFirstSource(const CParticle& e, const ParticleSource& s) { return !e.sources.empty() && &e.sources[0] == &s; }

// Rising-cloud source words.
enum { kCloudRadius = 0, kCloudHeight = 2, kCloudCentre = 6, kCloudAge = 13 };

} // namespace

// ---- Rising cloud -------------------------------------------------------

int RisingCloudEmit(CParticle& e, ParticleRecord& p, int) {
    // The source is created by the first emission, centred on where the emitter stands at that
    // moment. RisingCloudUpdate measures height and distance from this stored centre, so it stays
    // put even if worldPosition changes later.
    if (e.sources.empty()) {
        e.sources.assign(1, ParticleSource{});
        SetSourceVector(e.sources[0], kCloudCentre, e.worldPosition);
    }
    const ParticleSource& k = e.sources[0];
    const float s = e.size;
    const std::uint32_t r1 = e.Random(), r2 = e.Random(), r3 = e.Random(), r4 = e.Random();
    // The upward part is at least 0.1 before normalising, which keeps puffs in the upper half. The
    // further 0.12 added to z afterwards tilts them up more and leaves dir slightly off unit
    // length.
    const Vector3 n = UnitOr(Vector3{SignedFromRandom(r2), SignedFromRandom(r3), 0.1f + 0.9f * UnitFromRandom(r4)},
                             Vector3{0.0f, 0.0f, 1.0f});
    const Vector3 dir{n.x, n.y, n.z + 0.12f};
    const float v = (0.8f + 0.4f * UnitFromRandom(r1)) * k.w[kCloudRadius].f;
    p.position = V3Add(e.worldPosition, V3Scale(dir, v));
    p.position.z += k.w[kCloudHeight].f;
    const int age = k.w[kCloudAge].i;
    // Later puffs start bigger: age 0 gives 0.1 of the emitter size, age 20 gives 0.26.
    const float w = float(age) * 0.008f + 0.1f;
    p.vecB = V3Scale(dir, s * 0.06f);
    p.size = s * w;
    p.life = 16 + int(e.Random() & 3u);
    // The first frame moves on with the cloud's age. At age 0 the draw gives -1, 0 or 1, which the
    // max turns into 0, 0 or 1; at age 20 it gives 1, 2 or 3.
    p.frame = std::max(int(e.Random() % 3u) + age / 10 - 1, 0);
    p.frameTimer = 2;
    p.colour = 0x40FFFFFFu;
    return 1;
}

// Life is tested by its old value, so a puff that starts with 16 survives 15 updates. Position
// moves before the velocity is damped by 0.7, which limits the drift from the launch speed to
// about 0.06 / 0.3 = 0.2 of the emitter size, before any inward pull.
int RisingCloudUpdate(CParticle& e, ParticleRecord& p) {
    const std::int32_t l = p.life;
    p.life = l - 1;
    if (l == 1)
        return 0;
    if (p.frame < 14) {
        // The timer starts at 2 and is reloaded with 1, so the first frame lasts one update longer
        // than those after it. Growth by 1.1 ends once frame 8 is reached; the animation itself
        // runs on to 14.
        if (--p.frameTimer == 0) {
            p.frameTimer = 1;
            ++p.frame;
        }
        if (p.frame < 8)
            p.size *= 1.1f;
    }
    const std::int64_t a = Alpha(p.colour);
    // Alpha climbs by 64 per update, then drops by 64 in the last four surviving updates, enough
    // to use up a full 255. The sum may leave 0 to 255, so it is kept in 64 bits and passed to
    // WithAlpha.
    p.colour = WithAlpha(p.colour, p.life > 4 ? a + 64 : a - 64);
    p.position = V3Add(p.position, p.vecB);
    p.vecB = V3Scale(p.vecB, 0.7f);
    if (e.sources.empty())
        return 1;
    const ParticleSource& k = e.sources[0];
    const Vector3 centre = SourceVector(k, kCloudCentre);
    // Puffs below the cloud's current height are drawn towards the vertical axis, which narrows
    // them into a stem. Dividing by d makes the pull equally strong at any distance.
    if (p.position.z - centre.z < k.w[kCloudHeight].f) {
        const float dx = p.position.x - centre.x, dy = p.position.y - centre.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // A puff on the axis has no direction to be pulled in.
        if (d > 0.0f) {
            p.vecB.x -= dx * e.size * 0.02f / d;
            p.vecB.y -= dy * e.size * 0.02f / d;
        }
    }
    return 1;
}

// Advances the age that RisingCloudEmit reads for size and frame. The shake test must come before
// the increment, because age 0 is what makes it happen once. Radius grows with the logarithm,
// about 0.14 of the size at age 1 and 0.69 at age 30, while height grows steadily to 3.6 sizes.
void RisingCloudSource(CParticle& e, ParticleSource& k) {
    if (e.GetTypeId() == 8206 && IsFirstSource(e, k) && k.w[kCloudAge].i == 0)
        if (IEffectsScene* scene = SceneOf(e.GetEffectsWorld()))
            scene->AddCameraShake(e.worldPosition, 5.0f, e.size, 0.25f);
    ++k.w[kCloudAge].i;
    k.w[kCloudRadius].f = std::log(float(k.w[kCloudAge].i) + 1.0f) * e.size * 0.2f;
    k.w[kCloudHeight].f += e.size * 0.12f;
    if (k.w[kCloudAge].i >= 30)
        e.SetFlag(CParticle::kEmitting, false);
}

// ---- Acid rain ----------------------------------------------------------

int AcidRainEmit(CParticle& e, ParticleRecord& p, int) {
    // n is the number of source steps so far, clamped to 0 to 13 so that the life, frame and alpha
    // derived from it stay within bounds. Without a source, drops are made as at step 0.
    const int n = e.sources.empty() ? 0 : std::clamp(e.sources[0].w[13].i, 0, 13);
    const float s = e.size;
    const float rho = DrawUnit(e) * s * 0.2f;
    const float theta = DrawUnit(e) * 6.2831855f;
    const float up = DrawUnit(e) * 2.0f * s;
    p.position = Vector3{e.worldPosition.x + rho * std::sin(theta), e.worldPosition.y + rho * std::cos(theta),
                         e.worldPosition.z + up};
    p.size = 0.2f * s;
    // x and y hold a unit direction pointing outwards and have no effect until the drop lands; z
    // is the vertical speed. It begins at 1.1 sizes for n = 0 and becomes negative from n = 12, so
    // late drops start out falling.
    p.vecB = Vector3{std::sin(theta), std::cos(theta), float(11 - n) * s * 0.1f};
    p.life = 41 - n;
    p.frame = n / 3;
    // Starting alpha is 4, 16, 64 and then 255 for n = 0, 1, 2 and 3 or more. The cap matters: 256
    // shifted by 24 would lose its top bit and leave the drop invisible.
    const double alpha = std::min(std::pow(4.0, double(n + 1)), 255.0);
    p.colour = (std::uint32_t(alpha) << 24) | 0xFFFFFFu;
    p.state = 0;
    return 1;
}

// State 0 is a drop in the air, state 1 its splash. The frame stands still in the air, so the
// splash starts from the frame chosen at emission and ends at 14, unless life runs out earlier.
int AcidRainUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0)
        return 0;
    const std::int64_t a = Alpha(p.colour);
    if (p.state != 0) {
        if (p.frame >= 14)
            return 0;
        ++p.frame;
        p.position.x += p.vecB.x;
        p.position.y += p.vecB.y;
        p.vecB.x *= 0.85f;
        p.vecB.y *= 0.85f;
        p.size *= 1.13f;
        p.colour = WithAlpha(p.colour, a - 16);
        return 1;
    }
    // Damping and gravity balance at 0.055 / 0.15, so the speed settles near -0.37 however fast
    // the drop began.
    p.vecB.z = p.vecB.z * 0.85f - 0.055f;
    p.position.z += p.vecB.z;
    p.colour = WithAlpha(p.colour, std::min<std::int64_t>(a * 4, 255));
    // The sign test keeps a drop that starts low but is still rising from splashing at once. On
    // landing, the unit direction is scaled by the fall speed, so a drop falling at 0.3 spreads at
    // 0.3 per update to begin with.
    if (p.vecB.z < 0.0f && p.position.z < e.worldPosition.z + e.size * 0.5f) {
        p.state = 1;
        p.vecB.x *= std::fabs(p.vecB.z);
        p.vecB.y *= std::fabs(p.vecB.z);
    }
    return 1;
}

// Halves the emission count while it is above 8, so 40 goes to 20, 10 and then 5, where it stays.
// Emission ends at step 13, which is also the upper bound used by AcidRainEmit.
void AcidRainSource(CParticle& e, ParticleSource& s) {
    ++s.w[13].i;
    if (e.baseEmissions > 8)
        e.baseEmissions /= 2;
    if (s.w[13].i >= 13)
        e.SetFlag(CParticle::kEmitting, false);
}

// ---- Volcano ------------------------------------------------------------

int VulkanEmit(CParticle& e, ParticleRecord& p, int) {
    p.colour = 0xFFFFFFFFu;
    p.frame = 0;
    const Vector3& w = e.worldPosition;
    if (e.Random() % 100u + 1u <= 60u) {
        // state holds the number of updates per frame, which VulkanUpdate reloads into the timer.
        // Life is multiplied by the same number, so particleLife counts frames here: a value of 10
        // gives 80 updates and frames 0 to 9.
        p.state = 8;
        p.life = SaturateToInt(8.0 * e.particleLife);
        p.frameTimer = 8;
        // The spread fields have their own meaning in this effect: spreadMax.y is the middle
        // height, spreadMin.y the thickness of the layer around it, and spreadMin.x the outward
        // speed.
        p.position = Vector3{w.x, w.y, w.z + e.spreadMax.y - 0.5f * e.spreadMin.y + DrawUnit(e) * e.spreadMin.y};
        p.size = e.size;
        p.velocity.x = e.growth;
        p.velocity.y = 0.965f;
        const float theta = DrawUnit(e) * kTwoPi;
        p.vecB = Vector3{std::sin(theta) * e.spreadMin.x, std::cos(theta) * e.spreadMin.x, 0.0f};
    } else {
        p.state = 4;
        p.life = SaturateToInt(4.0 * e.particleLife);
        p.frameTimer = 4;
        const float rho = DrawUnit(e) * e.spreadMax.x;
        const float theta = DrawUnit(e) * kTwoPi;
        p.position = Vector3{w.x + rho * std::sin(theta), w.y + rho * std::cos(theta), w.z};
        p.velocity.x = 1.02f;
        p.velocity.y = 1.0f;
        p.vecB = Vector3{0.0f, 0.0f, e.auxLength};
        p.size = 0.3f * e.size;
    }
    return 1;
}

int VulkanUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer == 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            return 0;
        p.frameTimer = p.state;
    }
    p.position = V3Add(p.position, p.vecB);
    p.size *= p.velocity.x;
    p.vecB = V3Scale(p.vecB, p.velocity.y);
    return 1;
}

// ---- Fireworks ----------------------------------------------------------

namespace {
enum { kHeading = 0, kTilt = 1, kLaunchSpeed = 2, kWait = 12, kBurst = 13 };
constexpr float kDegree = 0.017453292f;
} // namespace

// Alternates between waiting and bursting. A wait of 3 returns twice and picks a new burst on the
// third call. Heading, tilt and speed are drawn once per burst, so the sparks of one burst share a
// direction and FireworksEmit adds just a small scatter.
void FireworksSource(CParticle& e, ParticleSource& s) {
    if (s.w[kBurst].i < 1) {
        const std::int32_t wait = s.w[kWait].i;
        s.w[kWait].i = wait - 1;
        if (wait >= 2)
            return;
        s.w[kBurst].i = std::int32_t(e.Random() % 7u) + 1;
        s.w[kHeading].f = DrawUnit(e) * 360.0f * kDegree;
        s.w[kTilt].f = DrawUnit(e) * 10.0f * kDegree;
        s.w[kLaunchSpeed].f = 0.4f + 0.6f * DrawUnit(e);
        return;
    }
    // The burst counter reaching 0 is what puts the source back into waiting; the new wait is 3 to
    // 36 calls.
    if (--s.w[kBurst].i == 0)
        s.w[kWait].i = std::int32_t(e.Random() % 34u) + 3;
}

int FireworksEmit(CParticle& e, ParticleRecord& p, int) {
    const std::size_t k = e.sources.empty() ? 0 : e.Random() % 3u;
    p.colour = 0xFFFFFFFFu;
    p.position = e.worldPosition;
    // The first particle is not a spark but a flickering light at the emitter. State 1 makes
    // FireworksUpdate keep it for as long as the emitter is emitting.
    if (e.particles.empty()) {
        p.size = 0.0f;
        p.state = 1;
        p.frame = 15;
        return 1;
    }
    p.state = 0;
    p.frame = int(e.Random() % 12u);
    p.life = 20;
    p.size = 0.2f * e.size;
    // The draw picks one of three slots, so the index is checked against the real number of
    // sources. A missing or waiting source yields a tiny particle with life 1, which the first
    // update removes.
    if (k >= e.sources.size() || e.sources[k].w[kBurst].i < 1) {
        p.life = 1;
        p.vecB = Vector3{};
        p.position.x += 0.5f * e.spreadMin.x + DrawUnit(e) * (0.5f * e.spreadMax.x - 0.5f * e.spreadMin.x);
        p.position.y += 0.5f * e.spreadMin.y + DrawUnit(e) * (0.5f * e.spreadMax.y - 0.5f * e.spreadMin.y);
        p.size = 0.01f * e.size;
        return 1;
    }
    const ParticleSource& l = e.sources[k];
    // Life plays no part in ending a spark. Alpha does: it falls by 9 per update from 255, and the
    // spark is dropped at the first update that finds it below 10, after 28 surviving ones.
    p.life = INT_MAX;
    const float a2 = l.w[kHeading].f + (40.0f * DrawUnit(e) - 20.0f) * kDegree;
    const float a1 = l.w[kTilt].f + (20.0f * DrawUnit(e) - 10.0f) * kDegree;
    const float v = l.w[kLaunchSpeed].f + 0.2f * DrawUnit(e) - 0.1f;
    p.vecB = V3Scale(Vector3{std::sin(a1) * std::sin(a2), std::sin(a1) * std::cos(a2), std::cos(a1)}, e.auxLength * v);
    const float ox = e.spreadMin.x + DrawUnit(e) * (e.spreadMax.x - e.spreadMin.x);
    const float oy = e.spreadMin.y + DrawUnit(e) * (e.spreadMax.y - e.spreadMin.y);
    const float oz = e.spreadMin.z + DrawUnit(e) * (e.spreadMax.z - e.spreadMin.z);
    p.position = V3Add(p.position, Vector3{ox, oy, oz});
    p.size = 0.0f;
    // velocity.x carries the size, not a speed. The update shrinks it by 0.9 before showing it, so
    // a spark is first seen at 0.18 of the emitter size.
    p.velocity.x = 0.2f * e.size;
    return 1;
}

int FireworksUpdate(CParticle& e, ParticleRecord& p) {
    if (p.state != 0) {
        if (e.HasFlag(CParticle::kEmitting)) {
            p.size = (0.03f + 0.27f * DrawUnit(e)) * e.size;
            return 1;
        }
        p.size = 0.0f;
        return 0;
    }
    const std::int32_t before = p.life;
    p.life = before - 1;
    const std::int64_t a = Alpha(p.colour);
    if (a < 10 || before < 2)
        return 0;
    p.velocity.x *= 0.9f;
    p.size = p.velocity.x;
    p.position = V3Add(p.position, p.vecB);
    // Steps through a group of four frames and stays in it: 6 goes to 7, then 4, then 5.
    p.frame = (p.frame & ~3) | ((p.frame + 1) & 3);
    p.colour = WithAlpha(p.colour, a - 9);
    // Gravity is scaled by the same auxLength as the launch speed, so changing that length scales
    // the arc without changing its shape.
    p.vecB.z -= e.auxLength * 0.06f;
    return 1;
}

// ---- Tornado column -----------------------------------------------------

namespace {
enum { kColumnHeight = 9, kBend = 10, kSpineDamping = 11 };
constexpr int kSpinePoints = 6;

// The spine's horizontal offset at relative height h.
void SpineOffset(const CParticle& e, float h, bool rounded, float& x, float& y) {
    x = y = 0.0f;
    if (e.sources.size() < std::size_t(kSpinePoints))
        return;
    const float t = 5.0f * h;
    int i = rounded ? RoundToInt(t) : SaturateToInt(t);
    i = std::clamp(i, 0, kSpinePoints - 2);
    const float f = std::min(t - float(i), 1.0f);
    const ParticleSource& a = e.sources[std::size_t(i)];
    const ParticleSource& b = e.sources[std::size_t(i + 1)];
    x = (1.0f - f) * a.w[0].f + f * b.w[0].f;
    y = (1.0f - f) * a.w[1].f + f * b.w[1].f;
}
} // namespace

// Has to run before the tornado can emit, as the emit, update and source functions do nothing
// useful with fewer than six sources. The three settings are kept in the first source alone. A
// bend of 0 selects the trailing curve in TornadoSource; damping multiplies a puff's radius at
// each update.
void SetUpTornadoSpine(CParticle& e, float columnHeight, float bend, float damping) {
    e.sources.assign(kSpinePoints, ParticleSource{});
    for (int i = 0; i < kSpinePoints; ++i)
        e.sources[std::size_t(i)].w[2].f = 2.4f * float(i);
    e.sources[0].w[kColumnHeight].f = columnHeight;
    e.sources[0].w[kBend].f = bend;
    e.sources[0].w[kSpineDamping].f = damping;
}

// A puff is kept in column coordinates: vecA.x is its relative height, vecA.y its fade-in,
// velocity.x its angle and velocity.y its radius. vecB holds the turning speed, the radius damping
// and the climbing speed. TornadoUpdate rebuilds the position from these.
int TornadoEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.size() < std::size_t(kSpinePoints))
        return 0;
    const ParticleSource& s0 = e.sources[0];
    const Vector3& w = e.worldPosition;
    const float h = DrawUnit(e);
    p.state = int(e.Random() % 3u);
    p.colour = std::uint32_t(e.ticksPerFrame);
    p.position = Vector3{w.x, w.y, w.z + s0.w[2].f};
    p.life = 100 + int(e.Random() % 9u);
    float x, y;
    SpineOffset(e, h, true, x, y);
    const float angle = -kPi + kTwoPi * DrawUnit(e);
    p.vecA.y = 0.1f;
    p.vecA.x = h;
    const float hh = 1.0f - h;
    // The fourth power makes the column wide at the foot and thin above: the factor falls from 2.4
    // at h = 0 to 0.4 at h = 1. The turning speed does the opposite, with a factor rising from
    // 0.15 to 1.65.
    const float radius = (0.8f + 1.2f * DrawUnit(e)) * (hh * hh * hh * hh + 0.2f) * 2.0f;
    const float speed = (0.06f * kPi + 0.01f * kPi * DrawUnit(e)) * (1.1f - hh * hh) * 1.5f;
    p.velocity.x = angle;
    p.velocity.y = radius;
    p.vecB = Vector3{speed, s0.w[kSpineDamping].f, 0.0f};
    p.position.x += std::sin(angle) * radius + x;
    p.position.y += std::cos(angle) * radius + y;
    p.position.z += h * s0.w[kColumnHeight].f;
    if (p.state != 0) {
        p.size = (radius + 0.3f) * e.size;
        p.frame = int(e.Random() % 12u);
    } else {
        p.frame = 12 + int(e.Random() & 3u);
        p.size = 0.15f * e.size;
    }
    return 1;
}

int TornadoUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0 || e.sources.size() < std::size_t(kSpinePoints))
        return 0;
    const ParticleSource& s0 = e.sources[0];
    // The climb starts at 0 and gains 0.0001 per update, so 100 updates lift a puff by about 0.495
    // of the column. Reaching more than 1 ends it.
    p.vecA.x += p.vecB.z;
    p.vecB.z += 0.0001f;
    const float h = p.vecA.x;
    if (h > 1.0f)
        return 0;
    float x, y;
    SpineOffset(e, h, false, x, y);
    p.velocity.x += p.vecB.x;
    p.vecB.x *= 1.01f;
    p.velocity.y *= p.vecB.y;
    const float angle = p.velocity.x, radius = p.velocity.y;
    const Vector3& w = e.worldPosition;
    // Computed afresh from the emitter and spine instead of being added up, so existing puffs
    // follow when the column moves or bends.
    p.position = Vector3{w.x + std::sin(angle) * radius + x, w.y + std::cos(angle) * radius + y,
                         w.z + s0.w[2].f + h * s0.w[kColumnHeight].f};
    if (p.life >= 9)
        p.vecA.y = std::min(p.vecA.y + 0.1f, 1.0f);
    const double alpha = std::sqrt(std::max(0.0, 1.0 - double(h))) * double(p.vecA.y) * 255.0;
    p.colour = WithAlpha(p.colour, RoundToInt(alpha));
    if (p.state != 0) {
        p.size = (radius + 0.3f) * e.size;
        p.frame = (p.frame + 1) % 12;
    } else {
        p.frame = 12 + ((p.frame + 1) & 3);
    }
    return 1;
}

// One call moves the whole spine, so calls for the other sources return early; otherwise the lag
// and decay would be applied several times per step.
void TornadoSource(CParticle& e, ParticleSource& s) {
    if (!IsFirstSource(e, s) || e.sources.size() < std::size_t(kSpinePoints))
        return;
    const Vector3& m = e.motion;
    const Vector3& w = e.worldPosition;
    const float bend = s.w[kBend].f;
    const float foot = SurfaceAt(e, w.x, w.y, w.z) - w.z + 1.0f;
    if (bend == 0.0f) {
        // Both values are taken before the loop because s is also point 0 and gets overwritten in
        // it. Subtracting the motion makes the column trail behind, and 0.95 straightens it again.
        // The cosine runs from 1 at the foot to 0 at the top. The foot height is written
        // afterwards since the loop clears it.
        const float sx = 0.95f * (s.w[0].f - m.x), sy = 0.95f * (s.w[1].f - m.y);
        for (int i = 0; i < kSpinePoints; ++i) {
            const float c = std::cos(kPi / 2.0f * float(i) / float(kSpinePoints - 1));
            ParticleSource& p = e.sources[std::size_t(i)];
            p.w[0].f = c * sx;
            p.w[1].f = c * sy;
            p.w[2].f = 0.0f;
        }
        s.w[2].f = foot;
    } else {
        s.w[2].f = foot;
        const Vector3 base = SourceVector(s, 0);
        const Vector3 d = V3Scale(V3Add(V3Scale(m, 20.0f), base), -1.0f);
        const float length = V3Length(d);
        // Moves at most 0.01 towards the target, and at most half of what is left, so it cannot
        // overshoot. A zero length skips the division.
        const float step = std::min(length / 2.0f, 0.01f);
        const Vector3 target = V3Add(base, length > 0.0f ? V3Scale(d, step / length) : d);
        for (int i = 0; i < kSpinePoints; ++i) {
            const float fi = float(i) / float(kSpinePoints - 1);
            const float f = (std::cos(kPi * fi) + (1.0f - fi) * bend + 1.0f) * 0.4f;
            SetSourceVector(e.sources[std::size_t(i)], 0, V3Scale(target, f));
        }
    }
    if (!e.GetCarrier() && bend == 0.0f && !e.particles.empty()) {
        e.SetFlag(CParticle::kEmitting | CParticle::kKeepAlive, false);
        e.SetCarrier(nullptr);
    }
}

// ---- Poison cloud -------------------------------------------------------

int PoisonCloudEmit(CParticle& e, ParticleRecord&, int) {
    if (!e.particles.empty() || !e.GetManager())
        return 0;
    // Sizes come from servers: the disc is at most 65 puffs across.
    const float s = std::isnan(e.size) ? 0.0f : std::min(e.size, kPoisonCloudMaxSize);
    // The grid reaches one cell past the radius so that jittered edge points are not missed: size
    // 3 gives n = 4 and 81 candidates, of which those outside the circle are skipped.
    const int n = SaturateToInt(double(s) + 1.0);
    const bool orange = e.GetTypeId() == 8200;
    const float q = e.areaHalfWidth;
    const std::int64_t alpha = std::clamp<std::int64_t>(RoundToInt(160.0 * double(q)), 0, 255);
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            const float x = float(j) + 0.5f * DrawUnit(e) - 0.25f;
            const float y = float(i) + 0.5f * DrawUnit(e) - 0.25f;
            if (x * x + y * y >= s * s)
                continue;
            ParticleRecord* p = e.GetManager()->AllocParticle();
            if (!p)
                return 0;
            p->position.x = e.localPosition.x + x;
            p->position.y = e.localPosition.y + y;
            p->size = 0.75f + 0.5f * DrawUnit(e);
            p->position.z = SurfaceAt(e, p->position.x, p->position.y, e.localPosition.z) + p->size;
            p->colour = orange ? 0xFFFFAF7Fu : (std::uint32_t(alpha) << 24) | 0xFFFFFFu;
            p->life = e.particleLife;
            p->frame = int(e.Random() % std::uint32_t(std::max(e.frameCount, 1)));
            p->frameTimer = e.ticksPerFrame;
            e.AddParticle(*p);
        }
    }
    return 0;
}

// Life is not counted here. Puffs loop their animation while the emitter emits and begin to fade
// once it stops.
int PoisonCloudUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.frameTimer <= 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            p.frame = 0;
        p.frameTimer = e.ticksPerFrame;
    }
    if (e.HasFlag(CParticle::kEmitting))
        return 1;
    const std::int64_t a = Alpha(p.colour);
    if (a <= 9)
        return 0;
    // The minimum of 1 makes the fade finish even for a tiny areaHalfWidth; a value of 2 gives
    // steps of 9.
    const std::int64_t step = std::max<std::int64_t>(RoundToInt(4.5 * double(e.areaHalfWidth)), 1);
    // A step larger than what is left takes the puff to 0, never round.
    const std::uint32_t low = e.GetTypeId() == 8200 ? 0xFFAF7Fu : 0xFFFFFFu;
    p.colour = (std::uint32_t(std::max<std::int64_t>(a - step, 0)) << 24) | low;
    return 1;
}

// ---- Clay ring ----------------------------------------------------------

namespace {
enum { kRingPosition = 0, kRingPrevious = 3, kRingDirection = 6, kRingCountdown = 13 };
constexpr float kClaySpread[15] = {0.0f,  0.025f, 0.056f, 0.092f, 0.136f, 0.188f, 0.251f, 0.326f,
                                   0.417f, 0.525f, 0.656f, 0.812f, 1.0f,   1.0f,   1.0f};
constexpr std::uint32_t kClayAlpha[16] = {0, 128, 255, 255, 255, 255, 255, 255, 255, 160, 80, 32, 0, 0, 0, 0};

// The table is indexed by countdown plus one, so -1, used both for a finished ring and for no
// source, maps to entry 0. A countdown of 8 gives 160.
std::uint32_t ClayAlpha(const CParticle& e) {
    const int c = e.sources.empty() ? -1 : e.sources[0].w[kRingCountdown].i;
    return kClayAlpha[std::clamp(c + 1, 0, 15)];
}
} // namespace

void SetUpClayRing(CParticle& e) {
    e.sources.assign(10, ParticleSource{});
    for (int i = 0; i < 10; ++i) {
        ParticleSource& s = e.sources[std::size_t(i)];
        SetSourceVector(s, kRingPosition, e.localPosition);
        SetSourceVector(s, kRingPrevious, e.localPosition);
        SetSourceVector(s, kRingDirection, Vector3{std::sin(0.62832f * float(i)), std::cos(0.62832f * float(i)), 0.0f});
        s.w[kRingCountdown].i = 14;
    }
}

// Keeps the last position before computing the new one, so that ClayRingEmit can fill the gap
// between them. Fourteen calls move the point; the next one ends emission.
void ClayRingSource(CParticle& e, ParticleSource& s) {
    if (--s.w[kRingCountdown].i < 0) {
        e.SetFlag(CParticle::kEmitting, false);
        return;
    }
    const int c = std::clamp(s.w[kRingCountdown].i, 0, 14);
    const Vector3 previous = SourceVector(s, kRingPosition);
    SetSourceVector(s, kRingPrevious, previous);
    // A negative size reads the table backwards, so the ring closes in instead of opening: at c =
    // 13 it reads entry 13 rather than entry 1.
    const float f = e.size >= 0.0f ? kClaySpread[14 - c] : kClaySpread[c];
    const Vector3 dir = SourceVector(s, kRingDirection);
    Vector3 at = V3Add(e.worldPosition, V3Scale(dir, f * e.size));
    at.z = SurfaceAt(e, at.x, at.y, e.worldPosition.z) + 1.0f;
    SetSourceVector(s, kRingPosition, at);
    // Turns the direction by about 18 degrees. 0.95 and 0.31225 are a matching cosine and sine, so
    // the length stays at 1 and repeated turns do not change the radius.
    SetSourceVector(s, kRingDirection,
                    Vector3{0.95f * dir.x + 0.31225f * dir.y, 0.95f * dir.y - 0.31225f * dir.x, dir.z});
    if (previous.x == 0.0f && previous.y == 0.0f)
        SetSourceVector(s, kRingPrevious, at);
}

// After the first source step the countdown is 13, and indices 0 to 9 become markers tied to the
// ring's points through state. Other emissions are short trail pieces whose velocity holds a
// resting position between two ring positions, with vecA as a shrinking offset from it.
int ClayRingEmit(CParticle& e, ParticleRecord& p, int k) {
    if (e.sources.size() < 10)
        return 0;
    const int c = e.sources[0].w[kRingCountdown].i;
    p.colour = (ClayAlpha(e) << 24) | 0xFFFFFFu;
    p.life = e.particleLife;
    p.frame = 1;
    p.frameTimer = e.ticksPerFrame;
    if (c == 13 && k < 10) {
        p.velocity = Vector3{};
        p.position = SourceVector(e.sources[std::size_t(k)], kRingPosition);
        p.size = 0.2f;
        p.frame = 0;
        p.state = k;
        return 1;
    }
    p.life = 5;
    const ParticleSource& s = e.sources[e.Random() % 10u];
    const float l = DrawUnit(e);
    p.velocity = V3Add(V3Scale(SourceVector(s, kRingPosition), l), V3Scale(SourceVector(s, kRingPrevious), 1.0f - l));
    p.vecA.y = 0.2f * DrawUnit(e) - 0.1f;
    p.vecA.x = 0.2f * DrawUnit(e) - 0.1f;
    p.vecA.z = 0.2f * DrawUnit(e) - 0.1f;
    p.position = SourceVector(s, kRingPrevious);
    p.size = 0.1f;
    return 1;
}

int ClayRingUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0 || e.sources.size() < 10)
        return 0;
    // Frame 0 is what identifies a marker, which is why trail pieces start at frame 1. Markers
    // copy their point's position and do not animate.
    if (p.frame == 0) {
        p.colour = (ClayAlpha(e) << 24) | 0xFFFFFFu;
        p.position = SourceVector(e.sources[std::size_t(std::clamp(p.state, 0, 9))], kRingPosition);
        p.size = 0.2f;
        return 1;
    }
    if (--p.frameTimer <= 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            return 0;
        p.frameTimer = e.ticksPerFrame;
    }
    p.vecA = V3Scale(p.vecA, 0.9f);
    p.position = V3Add(p.velocity, p.vecA);
    p.size *= 0.9f;
    p.colour = WithAlpha(p.colour, std::int64_t(Alpha(p.colour)) - 48);
    return 1;
}

// ---- Teleport column ----------------------------------------------------

void TeleportSource(CParticle& e, ParticleSource& s) {
    if (++s.w[13].i > 35)
        e.SetFlag(CParticle::kEmitting, false);
}

int TeleportEmit(CParticle& e, ParticleRecord& p, int) {
    const float g = std::fabs(e.size);
    const Vector3& w = e.worldPosition;
    p.colour = 0xFFFFFFFFu;
    p.frame = 0;
    p.life = e.particleLife;
    p.frameTimer = e.ticksPerFrame;
    const float l0 = DrawUnit(e);
    // Averages the draw with its square, which moves pieces towards the axis: a draw of 0.5 gives
    // 0.375.
    const float l = l0 * (l0 + 1.0f) * 0.5f;
    const float angle = DrawUnit(e) * 6.2832f;
    const float lift = 0.2f * DrawUnit(e) - 0.4f;
    p.position = Vector3{w.x + g * l * std::sin(angle), w.y + g * l * std::cos(angle), w.z + g * lift};
    p.size = 0.0f;
    p.vecA.x = (2.0f - l) * 0.2f;
    // Pieces near the axis are more likely to get frames 4 to 15, those further out frames 0 to 3.
    // TeleportUpdate loops within whichever group was chosen.
    const bool late = l < DrawUnit(e);
    const std::uint32_t r = e.Random();
    p.frame = late ? 4 + int(r % 12u) : int(r & 3u);
    const float g2 = g * (4.0f - l);
    // velocity.z is the height above the base, not a speed. A positive size starts low and
    // multiplies it by 1.2 per update; a negative size starts 15 times higher and divides by 1.2,
    // playing the rise in reverse. state is the matching alpha change.
    if (e.size > 0.0f) {
        p.velocity.x = 1.2f;
        p.state = -19;
        p.velocity.z = 0.15f * g2;
    } else {
        p.colour = 0x00FFFFFFu;
        p.velocity.x = 0.8333333f;
        p.state = 19;
        p.velocity.z = 2.25f * g2;
    }
    p.position.z += p.velocity.z;
    return 1;
}

int TeleportUpdate(CParticle& e, ParticleRecord& p) {
    const std::int32_t l = p.life;
    p.life = l - 1;
    if (l <= 1)
        return 0;
    if (--p.frameTimer <= 0) {
        p.frame = p.frame == 3 ? 0 : p.frame >= 15 ? 4 : p.frame + 1;
        p.frameTimer = e.ticksPerFrame;
    }
    // Takes the old height out and puts the scaled one in, so the base height need not be stored.
    // velocity.z must be updated after this line.
    p.position.z = p.position.z - p.velocity.z + p.velocity.z * p.velocity.x;
    p.velocity.z *= p.velocity.x;
    p.size = l == 2 ? 0.0f : p.vecA.x;
    const std::int64_t a = std::int64_t(Alpha(p.colour)) + p.state;
    p.colour = WithAlpha(p.colour, a > 255 || a < 0 ? 255 : a);
    return 1;
}

} // namespace particletypes
