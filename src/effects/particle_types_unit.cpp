// Effects around a unit: the casting, healing and banshee circles, the
// stench and shield auras, the link beam, and body-part bursts and splashes.
#include <algorithm>
#include <cmath>

#include "effects/effects_world.h"
#include "effects/particle_helpers.h"
#include "effects/particle_manager.h"
#include "effects/particle_types.h"
#include "foundation/error_report.h"

namespace particletypes {

namespace {

// Orbit source words of the casting and healing circles.
enum { kOrbitPosition = 0, kOrbitRadius = 3, kOrbitAngle = 4, kOrbitClimb = 5, kOrbitBase = 6, kOrbitCountdown = 13 };
constexpr float kTenDegrees = 3.1415927f / 180.0f * 10.0f;
// Replaces the orbit index in state once a marker starts to fade. state thus tells three kinds
// apart: -1 is a spark, an index below sources.size() is a marker riding that orbit, and this
// value is a marker that has let go of its orbit.
constexpr std::int32_t kFadingMarker = 65535;

float CarrierRadius(CParticle& e, float& height) {
    Vector3 centre;
    float radius = 0.1f;
    e.GetCarrierSize(centre, radius);
    height = centre.z;
    return radius;
}

// The orbit points of the casting and healing circles.
void MakeOrbits(CParticle& e, int n, int countdown) {
    float h = 0.0f;
    const float r = CarrierRadius(e, h);
    const float step = kTwoPi / float(n);
    // The factor 0.027777778 is 1/36, so one radius step is 1.1 * r / 18, and eighteen steps
    // outwards reach 1.1 * r.
    e.auxLength = 1.1f * r * 0.027777778f * 2.0f;
    e.sources.assign(std::size_t(n), ParticleSource{});
    for (int i = 0; i < n; ++i) {
        ParticleSource& s = e.sources[std::size_t(i)];
        s.w[12].i = 0;
        s.w[kOrbitCountdown].i = countdown;
        const float j = -0.2f * r + DrawUnit(e) * 0.4f * r;
        const Vector3 base{0.0f, 0.0f, h - r + j};
        SetSourceVector(s, kOrbitBase, base);
        SetSourceVector(s, kOrbitPosition, base);
        s.w[kOrbitRadius].f = 0.0f;
        s.w[kOrbitAngle].f = float(i) * step;
        // The base height is h - r + j, so 36 climbs end at h + r whatever j was: the orbits start
        // at uneven heights and meet at one. With r = 1, h = 1 and j = 0.2 a point rises from 0.2
        // by 0.05 a tick to 2.
        s.w[kOrbitClimb].f = (2.0f * r - j) * 0.027777778f;
    }
    e.auxValue = 0.0f;
}

Vector3 OrbitPoint(const CParticle& e, std::size_t k) {
    return V3Add(e.worldPosition, SourceVector(e.sources[k], kOrbitPosition));
}

void OrbitMarker(CParticle& e, ParticleRecord& p, int c, float size) {
    p.colour = 0xFFFFFFFFu;
    p.frame = 0;
    p.life = 36;
    p.frameTimer = 1;
    p.state = c;
    p.position = OrbitPoint(e, std::size_t(c));
    p.size = size;
}

// Needs at least one orbit, since the pick is a remainder by sources.size(). The spark falls in a
// box reaching d to each side of the orbit point and d below it; d follows the orbit radius, so
// the cloud widens and narrows with the circle.
void OrbitSpark(CParticle& e, ParticleRecord& p, int frame, int life, float spread, float add, float size) {
    const std::size_t k = e.Random() % std::uint32_t(e.sources.size());
    p.colour = 0xFFFFFFFFu;
    p.frame = frame;
    p.life = life;
    p.frameTimer = 1;
    p.state = -1;
    const float d = e.sources[k].w[kOrbitRadius].f * spread + add;
    const float x = -d + 2.0f * d * DrawUnit(e);
    const float y = -d + 2.0f * d * DrawUnit(e);
    const float z = d * DrawUnit(e) - d;
    p.position = V3Add(OrbitPoint(e, k), Vector3{x, y, z});
    p.size = size;
}

// The end of life of the circles' particles: false when the particle dies.
// A marker does not die but fades for eight more ticks.
bool CircleLifeEnds(ParticleRecord& p, bool& handled) {
    // Only a life of exactly 1 counts as the end, so a particle has to start with at least 1. A
    // marker switched over here gets life 8: seven updates fade it and the eighth removes it.
    // handled makes the caller leave it alone for the current tick.
    const std::int32_t l = p.life;
    p.life = l - 1;
    handled = false;
    if (l != 1)
        return true;
    if (p.state < 0 || p.state == kFadingMarker)
        return false;
    p.state = kFadingMarker;
    p.life = 8;
    handled = true;
    return true;
}

bool IsMarkerOf(const CParticle& e, const ParticleRecord& p) {
    return p.state >= 0 && p.state != kFadingMarker && std::size_t(p.state) < e.sources.size();
}

// x and y are worked out afresh from the fixed base, while z adds up from call to call. Callers
// change the radius first, so the new point already uses it. 36 calls make one full turn.
void TurnOrbit(ParticleSource& s) {
    s.w[kOrbitAngle].f += kTenDegrees;
    const Vector3 base = SourceVector(s, kOrbitBase);
    s.w[kOrbitPosition].f = base.x + std::sin(s.w[kOrbitAngle].f) * s.w[kOrbitRadius].f;
    s.w[kOrbitPosition + 1].f = base.y + std::cos(s.w[kOrbitAngle].f) * s.w[kOrbitRadius].f;
    s.w[kOrbitPosition + 2].f += s.w[kOrbitClimb].f;
}

} // namespace

// ---- Casting circle -----------------------------------------------------

int CastingEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty()) {
        if (!e.GetCarrier()) {
            DebugTrace("%s", "Particle effect Casting without carrier\n");
            return 0;
        }
        e.baseEmissions = 3;
        e.growth = 0.0f;
        MakeOrbits(e, 3, 45);
        e.baseEmissions = 27;
    }
    const int n = int(e.sources.size());
    const int c = SaturateToInt(e.auxValue);
    const float s = e.size;
    // auxValue is the index of the next marker. Calls at 0 to n - 1 place one marker each; the
    // call at n returns 0 and moves on to n + 1, after which the calls make sparks. Without that
    // extra step the emitter would stay at n and return 0 for good.
    if (c < n) {
        OrbitMarker(e, p, c, s * 0.0015f);
        e.auxValue = float(c + 1);
        return 1;
    }
    if (c == n) {
        e.auxValue = float(n + 1);
        return 0;
    }
    const ParticleSource& s0 = e.sources[0];
    // By now the orbits have stopped turning and have closed in on the axis at their top height,
    // so the ring can open around the point of orbit 0 alone. Its countdown and radius stand for
    // the others, which start equal and follow the same rule.
    if (s0.w[kOrbitCountdown].i < 9) {
        e.baseEmissions = 72;
        const float q = s0.w[kOrbitRadius].f, p20 = 20.0f * e.auxLength;
        const float theta = DrawUnit(e) * kTwoPi;
        p.colour = 0xFFFFFFFFu;
        p.frame = 1;
        // Sparks born late live shorter, so the ring dies out soon after emission stops: countdown
        // 8 gives a life of 6 to 9, countdown 2 one of 3 to 6.
        const int m = std::min(s0.w[kOrbitCountdown].i, 5);
        p.life = m + 1 + int(e.Random() % 4u);
        p.frameTimer = 1;
        p.state = -1;
        // The radius moves halfway to p20 on each tick, which puts lo midway between the last
        // radius and the present one. If p20 is 1.2 and q has just gone from 0 to 0.6, lo is 0.3
        // and sparks fill the band from 0.3 to 0.6.
        const float lo = (q - p20) * 0.5f + q;
        const float d = lo + DrawUnit(e) * (q - lo);
        p.position = V3Add(OrbitPoint(e, 0), Vector3{d * std::sin(theta), d * std::cos(theta), 0.0f});
        p.size = 0.1f * s;
        return 1;
    }
    OrbitSpark(e, p, 1, 7, 0.1f, 0.001f, 0.1f * s);
    return 1;
}

int CastingUpdate(CParticle& e, ParticleRecord& p) {
    bool handled = false;
    if (!CircleLifeEnds(p, handled))
        return 0;
    if (handled)
        return 1;
    if (p.state == kFadingMarker) {
        // Over the seven fading updates alpha drops from 255 to 38 and the size to about 16
        // percent, so little is left to see when the marker is removed.
        p.size *= 0.7692308f;
        p.colour = WithAlpha(p.colour, std::int64_t(Alpha(p.colour)) - 31);
    } else if (p.state < 0) {
        ++p.frame;
    } else if (IsMarkerOf(e, p)) {
        p.frameTimer = 1;
        p.position = OrbitPoint(e, std::size_t(p.state));
    }
    return 1;
}

// Starting from 45, the countdown gives 18 ticks outwards (44 to 27), 18 back to about zero (26 to
// 9) and then a ring opening by halves towards 20 steps: 10, 15, 17.5 and so on. The orbit points
// turn only in the first two phases, 36 ticks or one full circle.
void CastingSource(CParticle& e, ParticleSource& s) {
    const std::int32_t c = --s.w[kOrbitCountdown].i;
    if (c <= 0) {
        e.SetFlag(CParticle::kEmitting, false);
        return;
    }
    const float step = e.auxLength;
    float& radius = s.w[kOrbitRadius].f;
    if (c >= 27)
        radius += step;
    else if (c >= 9)
        radius -= step;
    else
        radius = (radius - 20.0f * step) * 0.5f + 20.0f * step;
    if (c >= 9)
        TurnOrbit(s);
}

// ---- Healing circle -----------------------------------------------------

int HealingPointCount(float size) { return std::clamp(RoundToInt(6.0 * double(size) + 2.0), 1, kHealingMaxPoints); }

int HealingEmit(CParticle& e, ParticleRecord& p, int) {
    const float s = e.size;
    if (e.sources.empty()) {
        if (!e.GetCarrier()) {
            DebugTrace("%s", "Particle effect Healing without carrier\n");
            return 0;
        }
        // Size 1 gives 6 + 2 = 8 points. The lower limit of 1 matters, because the count divides
        // the full circle in MakeOrbits and is the divisor of the random pick in OrbitSpark.
        const int n = HealingPointCount(s);
        e.baseEmissions = n;
        e.growth = (s + 1.0f) * 0.0069444445f;
        MakeOrbits(e, n, 36);
        e.baseEmissions = SaturateToInt(3.0 * n);
    }
    const int n = int(e.sources.size());
    const int c = SaturateToInt(e.auxValue);
    if (c < n) {
        OrbitMarker(e, p, c, (s + 1.0f) * 0.1f);
        e.auxValue = float(c + 1);
        return 1;
    }
    if (c == n) {
        e.auxValue = float(n + 1);
        return 0;
    }
    // Sparks start at frame 8 and advance in seven updates to 15, while the markers cycle through
    // 0 to 7, so the two kinds use separate halves of the frames.
    OrbitSpark(e, p, 8, 8, 0.15f, 0.0f, (s + 1.0f) * 0.07f);
    return 1;
}

int HealingUpdate(CParticle& e, ParticleRecord& p) {
    bool handled = false;
    if (!CircleLifeEnds(p, handled))
        return 0;
    if (handled)
        return 1;
    if (p.state == kFadingMarker) {
        p.colour = WithAlpha(p.colour, std::int64_t(Alpha(p.colour)) - 31);
    } else if (p.state < 0) {
        ++p.frame;
    } else if (IsMarkerOf(e, p)) {
        p.frame = p.frame >= 7 ? 0 : p.frame + 1;
        p.frameTimer = 1;
        // growth is (size + 1) / 144. For size 0 a marker starts at 0.1, swells for 18 ticks to
        // 0.225 and shrinks for 17 to about 0.107. The turn at life 18 mirrors the one at
        // countdown 18 in HealingSource.
        p.size += p.life < 18 ? -e.growth : e.growth;
        p.position = OrbitPoint(e, std::size_t(p.state));
    }
    return 1;
}

// From 36 the radius grows for 18 ticks (countdown 35 to 18) to 1.1 times the carrier radius and
// shrinks for 17, ending one step from the axis. The tick that reaches 0 stops emission and leaves
// the orbit where it is.
void HealingSource(CParticle& e, ParticleSource& s) {
    const std::int32_t c = --s.w[kOrbitCountdown].i;
    if (c <= 0) {
        e.SetFlag(CParticle::kEmitting, false);
        return;
    }
    s.w[kOrbitRadius].f += c >= 18 ? e.auxLength : -e.auxLength;
    TurnOrbit(s);
}

// ---- Banshee circle -----------------------------------------------------

namespace {
enum { kBansheeHeight = 2, kBansheeRadius = 3, kBansheeCountdown = 13 };
}

int BansheeEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty()) {
        float h = 0.0f;
        const float r = CarrierRadius(e, h);
        // The first call only sets up the single source and returns 0. The radius begins at zero,
        // and BansheeSource has to widen it before the ring has any extent.
        e.sources.assign(1, ParticleSource{});
        e.auxLength = r * 0.027777778f * 2.0f;
        ParticleSource& s = e.sources[0];
        s.w[kBansheeCountdown].i = 8;
        s.w[kBansheeHeight].f = 1.5f * r;
        s.w[kBansheeRadius].f = 0.0f;
        e.baseEmissions = 72;
        return 0;
    }
    const ParticleSource& s = e.sources[0];
    const float q = s.w[kBansheeRadius].f;
    const float theta = DrawUnit(e) * kTwoPi;
    p.colour = 0xFFFFFFFFu;
    p.frame = 0;
    p.frameTimer = 1;
    const int m = std::min(s.w[kBansheeCountdown].i, 5);
    p.life = m + 1 + int(e.Random() % 3u);
    // As in the casting ring, lo lies midway between the previous radius and this one, here with a
    // limit of 30 steps. Once the band is thinner than 0.001 the draw is skipped and lo is used as
    // it is.
    const float lo = (q - 30.0f * e.auxLength) * 0.5f + q;
    const float d = lo + 0.001f < q ? lo + DrawUnit(e) * (q - lo) : lo;
    const Vector3& w = e.worldPosition;
    p.position = Vector3{w.x + std::sin(theta) * d, w.y + std::cos(theta) * d, w.z + s.w[kBansheeHeight].f};
    p.size = 0.15f * e.size;
    return 1;
}

int BansheeUpdate(CParticle&, ParticleRecord& p) {
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer <= 0) {
        p.frameTimer = 1;
        ++p.frame;
    }
    return 1;
}

// Counting from 8 leaves seven widening ticks before emission stops. Each halves the distance to
// 30 steps, so the ring opens fast and then slows: 15, 22.5, 26.25 steps.
void BansheeSource(CParticle& e, ParticleSource& s) {
    if (--s.w[kBansheeCountdown].i <= 0) {
        e.SetFlag(CParticle::kEmitting, false);
        return;
    }
    const float p30 = 30.0f * e.auxLength;
    s.w[kBansheeRadius].f = (s.w[kBansheeRadius].f - p30) * 0.5f + p30;
}

// ---- Stench -------------------------------------------------------------

void NoSource(CParticle&, ParticleSource&) {}

namespace {
// Word 8 has two uses: the stench keeps its column height there, the shields their drift speed.
// kDrift, kTurnCos and kTurnSin index the shields' second source, so they do not collide with the
// position and radius words of the first.
enum { kAuraPosition = 0, kAuraRadius = 6, kAuraHeight = 8, kAuraSpeed = 8, kDrift = 0, kTurnCos = 6, kTurnSin = 7 };
}

int StenchEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty()) {
        if (!e.GetCarrier()) {
            DebugTrace("%s", "Particle effect Link without carrier\n");
            return 0;
        }
        float h = 0.0f;
        const float r = CarrierRadius(e, h);
        e.sources.assign(1, ParticleSource{});
        SetSourceVector(e.sources[0], kAuraPosition, Vector3{0.0f, 0.0f, h});
        e.sources[0].w[kAuraRadius].f = 0.3f * r;
        e.sources[0].w[kAuraHeight].f = 2.0f * r;
        e.baseEmissions = std::max(SaturateToInt(5.0 * double(e.size) + 0.5), 1);
    }
    const ParticleSource& s = e.sources[0];
    const float rho = s.w[kAuraRadius].f, height = s.w[kAuraHeight].f;
    const float d = DrawUnit(e) * rho;
    const float theta = DrawUnit(e) * kTwoPi;
    p.colour = 0xFFFFFFFFu;
    p.frame = 0;
    p.life = e.particleLife;
    p.frameTimer = e.ticksPerFrame;
    // A carrier without size gives a column without width: no turn.
    const float w = rho > 0.0f ? 0.3f * d / rho : 0.0f;
    const float z = -0.3f * rho + DrawUnit(e) * 0.6f * rho;
    // velocity is not a speed here but the offset from the column's axis, and vecB holds the sine
    // and cosine of the turn per tick plus the rise. The turn grows with the distance from the
    // axis, up to 0.3 radians at the rim. StenchUpdate relies on this layout.
    p.velocity = Vector3{std::sin(theta) * d, std::cos(theta) * d, z};
    const float rise = 0.02f * height + DrawUnit(e) * 0.01f * height;
    p.vecB = Vector3{std::sin(w), std::cos(w), rise};
    p.position = V3Add(V3Add(e.worldPosition, SourceVector(s, kAuraPosition)), p.velocity);
    p.size = 0.7f * rho;
    return 1;
}

int StenchUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0)
        return 0;
    if (--p.frameTimer <= 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            return 0;
        p.frameTimer = e.ticksPerFrame;
    }
    // Taking the old offset away gives back the axis point of the particle's birth; the offset is
    // then turned, raised and added again. The puff therefore circles where it was born and does
    // not follow the unit. Both x and y must be copied first, as each new value needs both old
    // ones.
    p.position = V3Sub(p.position, p.velocity);
    const float x = p.velocity.x, y = p.velocity.y;
    p.velocity.x = x * p.vecB.y - y * p.vecB.x;
    p.velocity.y = x * p.vecB.x + y * p.vecB.y;
    p.velocity.z += p.vecB.z;
    p.vecB.z *= 1.02f;
    p.position = V3Add(p.position, p.velocity);
    p.size *= 1.01f;
    // Seven updates, at life 7 down to 1, take 32 each, so an opaque puff is down to alpha 31
    // before it goes.
    if (p.life < 8)
        p.colour = WithAlpha(p.colour, std::int64_t(Alpha(p.colour)) - 32);
    return 1;
}

// ---- Shield auras -------------------------------------------------------

namespace {
constexpr float kProtectionSizes[16] = {0.01f,  0.02f,  0.03f,  0.035f, 0.035f, 0.035f, 0.035f, 0.035f,
                                        0.035f, 0.035f, 0.035f, 0.035f, 0.035f, 0.03f,  0.02f,  0.01f};
constexpr float kAntiMagicSizes[5] = {0.01f, 0.015f, 0.02f, 0.03f, 0.015f};

// life counts down, so the tables are read from back to front and a particle swells and then
// shrinks. A longer life stays on the last entry until it comes into the table's range.
float ShieldSize(int type, int life) {
    if (type == 8218)
        return kAntiMagicSizes[std::clamp(life, 0, 4)];
    return kProtectionSizes[std::clamp(life, 0, 15)];
}

float ShieldScale(int type) { return type == 8215 ? 2.0f : type == 8213 ? 1.6f : 1.0f; }

// The shell point of a shield particle, drawn back along the drift on the
// side facing away from the motion.
void PlaceShieldParticle(CParticle& e, ParticleRecord& p) {
    const ParticleSource& s0 = e.sources[0];
    const ParticleSource& s1 = e.sources[1];
    Vector3 o = p.velocity;
    const float speed = s0.w[kAuraSpeed].f;
    // ShieldEmit stores a speed of 0 below 0.01, which keeps the division away from tiny values.
    // With drift (0.5, 0, 0) an offset of (-0.6, 0, 0) gives t = 0.3 / 0.5 = 0.6 and moves to
    // -0.9, while (0.6, 0, 0) gives t = 0 and stays.
    if (speed > 0.01f) {
        const Vector3 drift = SourceVector(s1, kDrift);
        const float t = std::clamp(-V3Dot(drift, p.velocity) / speed, 0.0f, 1.0f);
        o = V3Sub(p.velocity, V3Scale(drift, t));
    }
    p.position = V3Add(V3Add(e.worldPosition, SourceVector(s0, kAuraPosition)), o);
    p.size = ShieldSize(e.GetTypeId(), p.life) * p.vecB.x * s0.w[kAuraRadius].f * ShieldScale(e.GetTypeId());
}
} // namespace

int ShieldEmit(CParticle& e, ParticleRecord& p, int k) {
    const int type = e.GetTypeId();
    // Only the call with k 0 refreshes the state shared by the shell; the others reuse it, and the
    // size test below stops them if no sources were made.
    if (k == 0) {
        if (!e.GetCarrier()) {
            DebugTrace("%s", "Particle effect Link without carrier\n");
            return 0;
        }
        float h = 0.0f;
        const float r = CarrierRadius(e, h);
        const float outer = 1.2f * r;
        if (e.sources.empty()) {
            e.sources.assign(2, ParticleSource{});
            e.sources[1].w[kTurnCos].f = std::cos(0.01f);
            e.sources[1].w[kTurnSin].f = std::sin(0.01f);
            SetSourceVector(e.sources[0], kAuraPosition, Vector3{0.0f, 0.0f, h});
            e.sources[0].w[kAuraRadius].f = outer;
        }
        ParticleSource& s0 = e.sources[0];
        ParticleSource& s1 = e.sources[1];
        // Height and radius move a tenth of the way to the carrier's present size on each refresh,
        // so a change of pose does not make the shell jump. New sources start at the target and
        // need no settling.
        s0.w[kAuraPosition + 2].f = 0.1f * h + 0.9f * s0.w[kAuraPosition + 2].f;
        s0.w[kAuraRadius].f = 0.9f * s0.w[kAuraRadius].f + 0.1f * outer;
        e.baseEmissions = RoundToInt((type == 8218 ? 24.0 : 6.0) * double(e.size));
        // Old drift decays to 0.7 of itself while new motion is added, so a steady motion of 0.1
        // builds up to 0.1 / 0.3, about 0.33, and the trail dies away after a stop.
        const Vector3 drift = V3Add(V3Scale(SourceVector(s1, kDrift), 0.7f), e.motion);
        SetSourceVector(s1, kDrift, drift);
        const float speed = V3Length(drift);
        s0.w[kAuraSpeed].f = speed < 0.01f ? 0.0f : speed;
    }
    if (e.sources.size() < 2)
        return 0;
    const float rho = e.sources[0].w[kAuraRadius].f;
    float f;
    // About one particle in eleven gets a much larger size factor, by type 1.5, 2.5 or 3.5 plus a
    // draw; the rest stay near 1. vecB.x keeps the factor, because PlaceShieldParticle works out
    // the size anew on each tick.
    if (e.Random() % 11u == 0) {
        const float base = type == 8218 ? 2.5f : type == 8214 ? 3.5f : 1.5f;
        f = base + DrawUnit(e);
    } else {
        f = 0.7f + 0.6f * DrawUnit(e);
    }
    p.vecB.x = f;
    const Vector3 v = DrawBallPoint(e);
    p.velocity = V3Scale(UnitOr(v, Vector3{0.0f, 0.0f, 1.0f}), 0.65f * rho);
    p.colour = 0xFFFFFFFFu;
    p.frame = int(e.Random() % 11u);
    p.life = e.particleLife;
    p.frameTimer = 1;
    PlaceShieldParticle(e, p);
    return 1;
}

int ShieldUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0 || e.sources.size() < 2)
        return 0;
    p.frame = (p.frame + 1) % std::max(e.frameCount, 1);
    const ParticleSource& s1 = e.sources[1];
    const float c = s1.w[kTurnCos].f, s = s1.w[kTurnSin].f;
    const float x = p.velocity.x, y = p.velocity.y;
    p.velocity.x = c * x - s * y;
    p.velocity.y = s * x + c * y;
    PlaceShieldParticle(e, p);
    return 1;
}

// ---- Link beam ----------------------------------------------------------

namespace {
// Length, inverse and intensity belong to source 0. Sources 1 to 3 hold the direction, side and up
// axes from word 6 on, so sharing that word is no clash.
enum { kBeamLength = 6, kBeamInverse = 7, kBeamIntensity = 13, kBeamAxis = 6 };
}

int LinkBeamEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty()) {
        const Vector3 l = e.auxVector;
        const float length = V3Length(l);
        // A beam without length has no direction: nothing flows until it has one.
        if (!(length >= kLinkBeamMinLength) || !std::isfinite(length))
            return 0;
        e.sources.assign(4, ParticleSource{});
        e.sources[0].w[kBeamLength].f = length;
        e.sources[0].w[kBeamInverse].f = 1.0f / length;
        e.sources[0].w[kBeamIntensity].i = 255;
        SetSourceVector(e.sources[1], kBeamAxis, Vec3Divide(l, length));
        // This side vector is level and at right angles to the beam, but vanishes when the beam is
        // vertical. The replacement is also perpendicular to l: for l = (0, 0, 2) it is (-2, 0,
        // 0).
        Vector3 side{l.y, -l.x, 0.0f};
        if (V3Length(side) < 1e-10f)
            side = Vector3{l.y - l.z, -l.x, l.x};
        side = UnitOr(side, Vector3{1.0f, 0.0f, 0.0f});
        SetSourceVector(e.sources[2], kBeamAxis, side);
        SetSourceVector(e.sources[3], kBeamAxis, UnitOr(V3Cross(l, side), Vector3{0.0f, 0.0f, 1.0f}));
    }
    // Alpha starts at 0, so nothing shows until LinkBeamUpdate has placed the particle on the beam
    // and set its fade.
    p.colour = 0x00FFFFFFu;
    const float a = DrawSigned(e), b = DrawSigned(e);
    const float z = e.spreadMin.z + DrawUnit(e) * (e.spreadMax.z - e.spreadMin.z);
    p.velocity = Vector3{a * e.spreadMin.x, b * e.spreadMin.y, z};
    const float rho = std::sqrt(a * a + b * b);
    // vecA is the turn per tick around the beam, wider for particles further out. In vecB, x is
    // the distance travelled, y the speed and z the size.
    p.vecA.x = std::cos(0.2f * rho);
    p.vecA.y = std::sin(0.2f * rho);
    p.position = V3Add(e.worldPosition, p.velocity);
    float size;
    if ((e.Random() & 3u) == 0 && rho < 0.5f) {
        p.vecB.y = 0.1f + 0.02f * DrawUnit(e);
        size = RandomRange(e, 0.13f, 0.16f) * e.size;
    } else {
        p.vecB.y = RandomRange(e, 0.17f, 0.25f);
        size = RandomRange(e, 0.03f, 0.05f) * e.size;
    }
    p.vecB.x = 0.0f;
    p.vecB.z = size;
    p.size = size;
    p.frame = int(e.Random() % std::uint32_t(std::max(e.frameCount, 1)));
    return 1;
}

int LinkBeamUpdate(CParticle& e, ParticleRecord& p) {
    if (e.sources.size() < 4)
        return 0;
    const float length = e.sources[0].w[kBeamLength].f;
    p.vecB.x += p.vecB.y;
    p.frame = (p.frame + 1) % std::max(e.frameCount, 1);
    // Distance, not life, ends a particle: at length 10 and speed 0.2 it flows for about 50 ticks.
    if (p.vecB.x > length)
        return 0;
    const float x = p.velocity.x, y = p.velocity.y;
    p.velocity.x = p.vecA.x * x - p.vecA.y * y;
    p.velocity.y = p.vecA.x * y + p.vecA.y * x;
    const float f = p.vecB.x * e.sources[0].w[kBeamInverse].f;
    const Vector3 direction = SourceVector(e.sources[1], kBeamAxis);
    const Vector3 side = SourceVector(e.sources[2], kBeamAxis);
    const Vector3 up = SourceVector(e.sources[3], kBeamAxis);
    Vector3 at = V3Add(e.worldPosition, V3Scale(side, p.velocity.x));
    at = V3Add(at, V3Scale(up, p.velocity.y));
    at = V3Add(at, V3Scale(direction, p.velocity.z));
    at = V3Add(at, V3Scale(e.auxVector, f));
    // Lifts the path into an arc that is zero at both ends and highest in the middle, at 0.225 of
    // the length: 2.25 for a beam of 10.
    at.z += (0.25f - (f - 0.5f) * (f - 0.5f)) * length * 0.9f;
    p.position = at;
    p.size = p.vecB.z;
    // Particles fade in and out near the ends: f = 0.1 allows alpha 100, and from about 0.255 to
    // 0.745 the beam's own intensity is the limit.
    const std::int64_t fade = SaturateToInt((0.5 - std::fabs(double(f) - 0.5)) * 1000.0);
    const std::int64_t alpha = std::min<std::int64_t>(e.sources[0].w[kBeamIntensity].i, fade);
    p.colour = WithAlpha(p.colour, alpha);
    return 1;
}

// Once emission is off, the intensity falls from 255 to 0 in 16 ticks, dimming the particles still
// under way.
void LinkBeamSource(CParticle& e, ParticleSource& s) {
    if (!e.HasFlag(CParticle::kEmitting))
        s.w[kBeamIntensity].i = std::max(s.w[kBeamIntensity].i - 16, 0);
}

// ---- Body-part bursts ---------------------------------------------------

namespace {
enum { kRayDirection = 0, kRayAge = 12, kRayFrame = 13 };
constexpr std::uint32_t kBurstAlpha[16] = {0, 64, 128, 192, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
enum { kSplashSpeed = 3, kSplashHeading = 4 };
} // namespace

int BodyBurstRayCount(float intensity) {
    return std::clamp(RoundToInt(8.0 * double(intensity)), 1, kBodyBurstMaxRays);
}

int BodyBurstEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty())
        return 0;
    // A negative age marks a burst whose rays are not drawn yet. The first emission must come
    // before BodyBurstSource steps the age from -1 to 0, or this block is skipped. Source 0 keeps
    // its frame word, which is read below.
    if (e.sources[0].w[kRayAge].i < 0) {
        const int n = BodyBurstRayCount(e.areaHalfWidth);
        e.ticksPerFrame = n;
        e.baseEmissions = 10 * n;
        e.sources.resize(std::size_t(n));
        for (ParticleSource& s : e.sources) {
            const Vector3 v = DrawBallPoint(e);
            SetSourceVector(s, kRayDirection, UnitOr(v, Vector3{0.0f, 0.0f, 1.0f}));
            s.w[kRayAge].i = 0;
        }
    }
    const std::uint32_t n = std::uint32_t(e.sources.size());
    const float s = e.size;
    p.colour = 0xFFFFFFFFu;
    p.life = e.particleLife;
    p.frame = e.sources[0].w[kRayFrame].i;
    Vector3 j;
    j.x = 0.06f * DrawUnit(e) - 0.03f;
    j.y = 0.06f * DrawUnit(e) - 0.03f;
    j.z = 0.06f * DrawUnit(e) - 0.03f;
    const ParticleSource& ray = e.sources[e.Random() % n];
    const Vector3 v = V3Scale(V3Add(j, SourceVector(ray, kRayDirection)), s);
    p.position = e.worldPosition;
    p.size = e.areaHalfDepth;
    const float length = V3Length(v);
    // A spark of no size has no direction and stays where it was born.
    float g = length > 0.0f ? s * 0.16666667f / length : 0.0f;
    // g scales v to a length of size / 6, so the jitter changes a spark's direction but not its
    // speed. One in eight flies half as fast again. velocity.x and velocity.y are the per-tick
    // factors for speed and size that BodyBurstUpdate applies.
    if ((e.Random() & 7u) == 0)
        g *= 1.5f;
    p.velocity.x = 0.9f;
    p.velocity.y = 0.8f;
    p.vecB = V3Scale(v, g);
    p.position = V3Add(p.position, V3Scale(p.vecB, DrawUnit(e)));
    return 1;
}

int BodyBurstUpdate(CParticle& e, ParticleRecord& p) {
    const std::int32_t l = p.life;
    p.life = l - 1;
    if (l <= 1)
        return 0;
    p.position = V3Add(p.position, p.vecB);
    // The table is read with the life before the decrement, so alpha stays at 255 down to 4 and
    // then goes 192, 128 before the particle ends.
    p.colour = (kBurstAlpha[std::clamp(l, 0, 15)] << 24) | 0xFFFFFFu;
    p.size *= p.velocity.y;
    p.vecB = V3Scale(p.vecB, p.velocity.x);
    p.vecB.z -= e.size * 0.05f;
    return 1;
}

// Rays drawn at age 0 emit until the sixth step. The carrier is then released, and the burst no
// longer depends on it.
void BodyBurstSource(CParticle& e, ParticleSource& s) {
    if (++s.w[kRayAge].i > 5) {
        e.SetFlag(CParticle::kEmitting, false);
        if (e.GetCarrier())
            e.SetCarrier(nullptr);
    }
}

// ---- Splashes -----------------------------------------------------------

void SplashSource(CParticle& e, ParticleSource& s) {
    // A negative age works as a delay: a source at -3 only counts for three steps. Age 0 draws
    // speed and heading, and the step after that ends emission and releases the carrier.
    if (s.w[kRayAge].i == 0) {
        s.w[kSplashSpeed].f = 0.1f + 0.2f * DrawUnit(e);
        s.w[kSplashHeading].f = DrawUnit(e) * 6.0f;
    } else if (s.w[kRayAge].i > 0) {
        e.SetFlag(CParticle::kEmitting, false);
        if (e.GetCarrier())
            e.SetCarrier(nullptr);
    }
    ++s.w[kRayAge].i;
}

int SplashEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty())
        return 0;
    p.colour = 0xFFFFFFFFu;
    p.frame = 12;
    p.position = e.worldPosition;
    p.size = 0.1f + 0.1f * DrawUnit(e);
    const ParticleSource& ray = e.sources[e.Random() % std::uint32_t(e.sources.size())];
    const float c = ray.w[kSplashSpeed].f;
    const float d = 0.5f * c + DrawUnit(e) * c;
    const float h = ray.w[kSplashHeading].f;
    // The velocity fields are parameters: x is the size factor per tick, z the pull downwards and
    // y the fastest fall allowed. The real motion is in vecB, which starts level.
    p.velocity.x = 1.0f;
    p.vecB = Vector3{std::sin(h) * d, std::cos(h) * d, 0.0f};
    p.velocity.z = 0.12f * DrawUnit(e) - 0.18f;
    p.velocity.y = 0.4f * DrawUnit(e) - 0.6f;
    return 1;
}

// No life is counted; a drop ends once it is below height 0. The test precedes the move, so the
// drop keeps the position that took it under for one tick. With a pull of -0.1 and a limit of
// -0.35 the fall goes -0.1, -0.2, -0.3, -0.35.
int SplashUpdate(CParticle&, ParticleRecord& p) {
    if (p.position.z < 0.0f)
        return 0;
    p.position = V3Add(p.position, p.vecB);
    p.size *= p.velocity.x;
    p.vecB.z = std::max(p.vecB.z + p.velocity.z, p.velocity.y);
    return 1;
}

} // namespace particletypes
