// Effects of spells being laid or cast: modifier rings, casting orbits and
// the casting swarm.
#include <algorithm>
#include <cmath>

#include "effects/particle_helpers.h"
#include "effects/particle_types.h"
#include "foundation/error_report.h"
#include "mapobjects/map_object.h"

namespace particletypes {

namespace {

// With a 32-bit draw the product runs from 0 to 0.08, so the result lies between -0.04 and 0.04.
// The product is taken in double and narrowed at the end.
float SignedFine(CParticle& e) { return float(double(e.Random()) * 1.8626451080312744e-11 - 0.04); }

// Any unit vector across the axis a (a may be zero).
Vector3 AcrossAxis(const Vector3& a) {
    const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    // Picks the coordinate axis with the smallest share of a, which keeps the cross product of a
    // nonzero a well away from zero. For a = (0, 0, 1) the pick is x and the result (0, 1, 0). A
    // zero a gives a zero product, for which the x axis is passed as fallback.
    const Vector3 pick = ax <= ay && ax <= az ? Vector3{1, 0, 0} : ay <= az ? Vector3{0, 1, 0} : Vector3{0, 0, 1};
    return UnitOr(V3Cross(a, pick), Vector3{1.0f, 0.0f, 0.0f});
}

// ---- Modifier rings ------------------------------------------------------

enum { kRingPoint = 0, kRingStart = 3, kRingOffset = 6, kRingCounter = 13 };

// The three tables are indexed by the ring counter, not by particle age. Entries without an
// initializer are zero, so sparks emitted at counter 10 or later start transparent.
constexpr std::uint32_t kModifierEmitAlpha[35] = {0, 32, 64, 128, 255, 207, 159, 111, 63, 15};
constexpr std::uint32_t kModifierShrinkAlpha[35] = {0, 128, 255, 255, 255, 255, 255, 255, 192, 128, 64, 32};
constexpr std::uint32_t kModifierGrowAlpha[35] = {0, 32, 64, 128, 255, 255, 255, 255, 255, 255, 255, 128};

// The clamp matters because ModifierSource counts up to 1000. Counters past 34 read the last
// entry, which is 0 in all three tables.
std::uint32_t ModifierAlpha(const std::uint32_t (&table)[35], int counter) { return table[std::clamp(counter, 0, 34)]; }

// Adds worldPosition afresh on each call, so the ring follows the effect. spreadMin.x must already
// hold the height that ModifierEmit stores there at set-up.
Vector3 RingPointOf(const CParticle& e, const Vector3& offset) {
    Vector3 at = V3Add(e.worldPosition, offset);
    at.z += e.spreadMin.x; // the ring height
    return at;
}

} // namespace

// Ten points per unit of size, whatever its sign: 2.5 gives 25. NaN is turned into 0 before the
// conversion, and the lower bound of 1 keeps the source list from being empty, which ModifierEmit
// needs for its modulus and for sources[0].
int ModifierPointCount(float size) {
    const float a = std::fabs(size) * 10.0f;
    return std::clamp(std::isnan(a) ? 0 : SaturateToInt(a), 1, kModifierMaxPoints);
}

// The first call builds one source per ring point. While the counter is 0, each index below the
// source count yields the sprite of that point; other calls yield short-lived sparks along the
// path a random point last covered. A negative size selects the spreading ring, any other size the
// contracting one.
int ModifierEmit(CParticle& e, ParticleRecord& p, int index) {
    p.colour = 0xFFFFFFFFu;
    p.frameTimer = e.ticksPerFrame;
    const int type = e.GetTypeId();
    const float base = e.size;
    if (e.sources.empty()) {
        CObject3D* carrier = e.GetCarrier();
        if (!carrier) {
            DebugTrace("%s", "Particle effect Modifier without carrier\n");
            return 0;
        }
        const int n = ModifierPointCount(base);
        e.sources.assign(std::size_t(n), ParticleSource{});
        Vector3 centre;
        float r = 0.1f;
        e.GetCarrierSize(centre, r);
        float h = r;
        const float rho = 2.0f * r;
        Vector3 axis{0.0f, 0.0f, 1.0f};
        // Types 8220 and 8221 put the ring at 1.8 r and 8222 at 0.2 r. Types 8223 to 8226 stand it
        // across the carrier's own Y axis. From 8227 on the zero axis removes nothing from the
        // draws, so the points scatter in all directions instead of forming a ring.
        if (type == 8220 || type == 8221)
            h = r + 0.4f * 2.0f * r;
        else if (type == 8222)
            h = r - 0.4f * 2.0f * r;
        else if (type >= 8223 && type <= 8226)
            QuaternionAxisY(axis, carrier->GetLocalOrientation());
        else if (type >= 8227)
            axis = Vector3{};
        // Must be stored before the loop, since RingPointOf reads it there and again on each
        // source step.
        e.spreadMin.x = h;
        for (ParticleSource& s : e.sources) {
            s.w[kRingCounter].i = 0;
            // Ten draws at most; a ring with no draw across its axis takes a
            // fixed direction across it.
            Vector3 v{};
            float length = 0.0f;
            for (int attempt = 0; attempt < 10 && !(length > 0.0f); ++attempt) {
                v = Vector3{DrawSigned(e), DrawSigned(e), DrawSigned(e)};
                // Takes away the part of the draw along the axis, leaving a direction in the
                // ring's plane. This relies on the axis being of unit length or zero.
                v = V3Sub(v, V3Scale(axis, V3Dot(axis, v)));
                length = V3Length(v);
            }
            const Vector3 unit = length > 0.0f && std::isfinite(length) ? Vec3Divide(v, length) : AcrossAxis(axis);
            Vector3 offset = V3Scale(unit, rho);
            // The spreading ring starts at 1/23 of the full distance of 2 r, and ModifierSource
            // then widens it by 1.4 a step.
            if (base < 0.0f)
                offset = V3Scale(offset, 0.04347826f);
            SetSourceVector(s, kRingOffset, offset);
            const Vector3 at = RingPointOf(e, offset);
            SetSourceVector(s, kRingPoint, at);
            SetSourceVector(s, kRingStart, at);
        }
    }
    const std::size_t n = e.sources.size();
    // The first source's counter stands for the whole ring, as all sources start at 0 and count
    // alike.
    const int counter = e.sources[0].w[kRingCounter].i;
    p.colour = WithAlpha(p.colour, ModifierAlpha(kModifierEmitAlpha, counter));
    if (counter == 0 && index >= 0 && std::size_t(index) < n) {
        // The frame tells ModifierUpdate the kind of particle: below 12 is a ring point, 12 and up
        // a spark. Type 8222, for example, gives frame 3.
        p.frame = type - 8219;
        p.state = index;
        p.position = SourceVector(e.sources[std::size_t(index)], kRingPoint);
        p.size = base < 0.0f ? 0.2f : 0.125f;
        p.life = 25;
        return 1;
    }
    const ParticleSource& s = e.sources[e.Random() % std::uint32_t(n)];
    const float t = DrawUnit(e);
    p.life = 5;
    p.frame = 12 + int(e.Random() & 3u);
    // For sparks velocity holds a resting place, not a speed: a point between the source's
    // previous and current positions. vecA holds a small offset from it that ModifierUpdate
    // shrinks.
    p.velocity = V3Add(V3Scale(SourceVector(s, kRingPoint), t), V3Scale(SourceVector(s, kRingStart), 1.0f - t));
    p.vecA.x = SignedFine(e);
    p.vecA.y = SignedFine(e);
    p.vecA.z = SignedFine(e);
    p.position = SourceVector(s, kRingStart);
    p.size = 0.06f;
    return 1;
}

// Ring points copy their position and counter from their source, while sparks move on their own
// data. Life is lowered before the test, so a ring point with life 25 gets 24 visible updates.
int ModifierUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0)
        return 0;
    if (p.frame < 12) {
        // state indexes the source list, so a point whose source does not exist is dropped before
        // the access.
        if (p.state < 0 || std::size_t(p.state) >= e.sources.size())
            return 0;
        const ParticleSource& s = e.sources[std::size_t(p.state)];
        p.position = SourceVector(s, kRingPoint);
        const int counter = s.w[kRingCounter].i;
        if (e.size >= 0.0f) {
            p.size *= 1.07f;
            p.colour = WithAlpha(p.colour, ModifierAlpha(kModifierGrowAlpha, counter));
        } else {
            // 0.9345794 is 1/1.07, so the sprites of the spreading ring shrink at the rate at
            // which those of the contracting ring grow.
            p.size *= 0.9345794f;
            p.colour = WithAlpha(p.colour, ModifierAlpha(kModifierShrinkAlpha, counter));
        }
        return 1;
    }
    if (--p.frameTimer <= 0) {
        ++p.frame;
        if (p.frame >= e.frameCount)
            p.frame = 12;
        p.frameTimer = e.ticksPerFrame;
    }
    p.vecA = V3Scale(p.vecA, 0.9f);
    // With vecA cut by a tenth each update, the spark closes in on the resting place held in
    // velocity.
    p.position = V3Add(p.velocity, p.vecA);
    p.colour = WithAlpha(p.colour, std::int64_t(Alpha(p.colour)) - 48);
    p.size *= 0.9f;
    return 1;
}

// Moves one ring point. Calls that find counters 0 to 9 move it; the next one switches emission
// off. The counter goes on after that because the alpha tables still fade by it, and the stop at
// 1000 keeps it from overflowing.
void ModifierSource(CParticle& e, ParticleSource& s) {
    const std::int32_t before = s.w[kRingCounter].i;
    if (before < 1000)
        s.w[kRingCounter].i = before + 1;
    if (before > 9) {
        e.SetFlag(CParticle::kEmitting, false);
        return;
    }
    // The old point must be saved before it is overwritten, as sparks are laid between the two.
    SetSourceVector(s, kRingStart, SourceVector(s, kRingPoint));
    const Vector3 offset = SourceVector(s, kRingOffset);
    SetSourceVector(s, kRingPoint, RingPointOf(e, offset));
    // Scaled after use, so the first step leaves the point at its starting distance. A contracting
    // ring goes from 2 r to about 0.1 r at the tenth step, a spreading one from about 0.09 r to
    // 1.8 r.
    SetSourceVector(s, kRingOffset, V3Scale(offset, e.size >= 0.0f ? 0.71428573f : 1.4f));
}

// ---- Casting orbits ------------------------------------------------------

namespace {
enum { kHeadPoint = 0, kTurnCos = 3, kTurnSin = 4, kTrailScale = 5, kHeadOffset = 6, kHeadPrevious = 9 };
// Indexed by a count that falls from 6 to 0, so effects fade out from 255 to 0. The swarm's
// closing fade uses it too.
constexpr std::uint32_t kFade[7] = {0, 32, 64, 112, 160, 208, 255};

// turn is the angle in radians per source step, height the head's height in carrier radii, and
// direction the sign of the trail's vertical drift. At 0.5 a full turn takes about 12.6 steps, at
// 0.3 about 21.
struct OrbitKind {
    float turn, height, direction;
};
OrbitKind OrbitOf(int type) {
    switch (type) {
    case 8236:
        return {0.5f, 1.6f, -1.0f};
    case 8238:
        return {0.5f, 0.4f, 1.0f};
    default:
        return {0.3f, 0.4f, 1.0f};
    }
}
} // namespace

// particleLife serves here as the number of heads. Each call adds one head until that number is
// reached; from then on, calls lay trail particles behind a randomly chosen head.
int OrbitEmit(CParticle& e, ParticleRecord& p, int) {
    const int heads = std::max(e.particleLife, 1);
    const OrbitKind kind = OrbitOf(e.GetTypeId());
    if (e.sources.size() < std::size_t(heads)) {
        if (!e.GetCarrier()) {
            DebugTrace("%s", "Particle effect CastingElemental without carrier\n");
            return 0;
        }
        float rho, scale, height;
        if (e.sources.empty()) {
            Vector3 centre;
            float r = 0.1f;
            e.GetCarrierSize(centre, r);
            rho = r / 2.0f;
            scale = kind.direction * r;
            height = kind.height * r;
        } else {
            rho = e.sources[0].w[kHeadOffset].f;
            scale = e.sources[0].w[kTrailScale].f;
            height = e.sources[0].w[kHeadOffset + 2].f;
        }
        const int k = int(e.sources.size());
        e.sources.push_back(ParticleSource{});
        ParticleSource& s = e.sources.back();
        // With three heads, k = 1 gives a third of a turn and k = 2 two thirds.
        const float theta = kTwoPi * float(k) / float(heads);
        const Vector3 offset{rho * std::cos(theta), rho * std::sin(theta), height};
        SetSourceVector(s, kHeadOffset, offset);
        const Vector3 at = V3Add(e.worldPosition, offset);
        SetSourceVector(s, kHeadPoint, at);
        SetSourceVector(s, kHeadPrevious, at);
        s.w[kTurnCos].f = std::cos(kind.turn);
        s.w[kTurnSin].f = std::sin(kind.turn);
        s.w[kTrailScale].f = scale;
        p.colour = 0xFFFFFFFFu;
        p.frame = 0;
        p.life = 6;
        p.frameTimer = 1;
        // Heads are stored as negative states, -1 for head 0 and -2 for head 1, so that
        // OrbitUpdate can tell them from trail particles, whose state is 0 or more.
        p.state = -1 - k;
        p.position = at;
        p.size = 0.0f;
        return 1;
    }
    const std::size_t j = e.Random() % std::uint32_t(e.sources.size());
    const float t = DrawUnit(e);
    const ParticleSource& s = e.sources[j];
    p.colour = 0xFFFFFFFFu;
    p.frame = 1;
    p.life = 28;
    p.frameTimer = 1;
    p.state = int(j);
    p.vecA.y = 1.03f;
    // vecA.z is the vertical drift per update and vecA.y the factor by which it grows. A trail
    // scale of 1 gives 0.0255 to 0.036; type 8236 has a negative scale, so its trail sinks.
    p.vecA.z = (0.85f + 0.35f * DrawUnit(e)) * s.w[kTrailScale].f * 0.03f;
    Vector3 o;
    o.x = e.spreadMin.x + (e.spreadMax.x - e.spreadMin.x) * DrawUnit(e);
    o.y = e.spreadMin.y + (e.spreadMax.y - e.spreadMin.y) * DrawUnit(e);
    o.z = e.spreadMin.z + (e.spreadMax.z - e.spreadMin.z) * DrawUnit(e);
    const Vector3 point = SourceVector(s, kHeadPoint), previous = SourceVector(s, kHeadPrevious);
    p.position = V3Add(previous, o);
    // velocity holds the next position rather than a speed. Spreading it by t between the head's
    // last two places fills the gap a fast head would leave.
    p.velocity = V3Add(V3Add(V3Scale(point, 1.0f - t), V3Scale(previous, t)), o);
    p.size = (0.6f + 0.8f * DrawUnit(e)) * e.size * 0.2f;
    return 1;
}

int OrbitUpdate(CParticle& e, ParticleRecord& p) {
    if (p.state < 0) {
        const std::size_t k = std::size_t(-1 - std::int64_t(p.state));
        if (k >= e.sources.size())
            return 0;
        p.position = SourceVector(e.sources[k], kHeadPoint);
        p.size = (0.8f + 0.4f * DrawUnit(e)) * e.size * 0.4f;
        // A head's life stands still while the effect emits and has its carrier. After that it
        // runs from 6 to 0, giving alpha 255 down to 0, and the following update removes the head.
        if (e.HasFlag(CParticle::kEmitting) && e.GetCarrier())
            return 1;
        if (p.life < 0)
            return 0;
        p.colour = WithAlpha(p.colour, kFade[std::clamp(p.life, 0, 6)]);
        --p.life;
        return 1;
    }
    if (--p.life <= 0)
        return 0;
    // The last six updates fade the trail: life 6 reads 208 and life 1 reads 0.
    if (p.life < 7)
        p.colour = WithAlpha(p.colour, kFade[std::clamp(p.life - 1, 0, 6)]);
    ++p.frame;
    if (p.frame >= 16)
        p.frame = 12;
    // The stored place is used before the drift is added, so the first update puts the particle
    // exactly on the head's path.
    p.position = p.velocity;
    p.size *= 0.97f;
    p.velocity.z += p.vecA.z;
    p.vecA.z *= p.vecA.y;
    return 1;
}

// Turns the head's horizontal offset by a fixed angle, using the sine and cosine stored at set-up,
// and leaves its height alone. The current point is saved as the previous one first, because
// OrbitEmit lays the trail between them.
void OrbitSource(CParticle& e, ParticleSource& s) {
    SetSourceVector(s, kHeadPrevious, SourceVector(s, kHeadPoint));
    Vector3 o = SourceVector(s, kHeadOffset);
    const float c = s.w[kTurnCos].f, sn = s.w[kTurnSin].f;
    // Both results are computed from the old x and y before either is written back; an offset of
    // (rho, 0) becomes (rho cos, -rho sin).
    const float x = o.x * c + o.y * sn, y = o.y * c - o.x * sn;
    o.x = x;
    o.y = y;
    SetSourceVector(s, kHeadOffset, o);
    SetSourceVector(s, kHeadPoint, V3Add(e.worldPosition, o));
}

// ---- Casting swarm -------------------------------------------------------

namespace {
// Source 0 is the control record with marker 1, the others are attractors with marker 0. The two
// layouts share words 6 and up, so the marker has to be checked before those words are read.
enum { kMarker = 0, kSwarmGrowth = 3, kSphere = 6, kSizeFactor = 7, kSwarmAlpha = 12, kFadeStep = 13 };
enum { kAttractorPosition = 6, kAttractorVelocity = 9 };

struct SwarmKind {
    float sphere, sizeFactor, growth;
    int steps;
};
SwarmKind SwarmOf(int type) {
    if (type == 8234)
        return {2.0f, 0.07f, 1.05f, 26};
    return {3.0f, 0.08f, 1.07f, 13};
}

// Both tables are read by remaining life, from 12 down to 1. The first rises and falls again; the
// second rises to 255 at life 7 and stays there to the end.
constexpr std::uint32_t kGlowAlpha[13] = {0, 32, 64, 112, 160, 208, 255, 255, 224, 192, 128, 64, 32};
constexpr std::uint32_t kSwarmAlphaByLife[13] = {0, 255, 255, 255, 255, 255, 255, 255, 224, 192, 128, 64, 32};

// A point strictly inside the unit ball and off the centre, ten draws at
// most; the unit z axis when none of them was.
Vector3 DrawInnerPoint(CParticle& e) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const Vector3 v{DrawSigned(e), DrawSigned(e), DrawSigned(e)};
        const float q = V3Dot(v, v);
        // Rejecting draws outside the ball keeps directions from favouring the corners of the
        // cube, and rejecting zero leaves a vector that can be normalized.
        if (q > 0.0f && q <= 1.0f)
            return v;
    }
    return Vector3{0.0f, 0.0f, 1.0f};
}
} // namespace

// Emits particles on a sphere around the effect that SwarmUpdate draws inwards. The first call
// sets up the control record and the attractors, which bunch the particles into wandering
// directions. particleLife is the number of attractors.
int SwarmEmit(CParticle& e, ParticleRecord& p, int) {
    const int type = e.GetTypeId();
    const SwarmKind kind = SwarmOf(type);
    const int attractors = std::max(e.particleLife, 1);
    if (e.sources.empty()) {
        CObject3D* carrier = e.GetCarrier();
        if (!carrier) {
            DebugTrace("%s", "Particle effect CastingElemental without carrier\n");
            return 0;
        }
        float radius = 0.1f;
        auto* object = carrier->GetClassCode() == kClassCodeUnit ? dynamic_cast<CMapObject*>(carrier) : nullptr;
        if (object) {
            radius = object->GetRadius();
        } else {
            Vector3 centre;
            e.GetCarrierSize(centre, radius);
        }
        e.sources.assign(std::size_t(attractors) + 1, ParticleSource{});
        ParticleSource& s0 = e.sources[0];
        s0.w[kMarker].f = 1.0f;
        s0.w[kSwarmGrowth].f = kind.growth;
        s0.w[kSphere].f = kind.sphere * radius;
        s0.w[kSizeFactor].f = kind.sizeFactor;
        s0.w[kSwarmAlpha].i = 255;
        s0.w[kFadeStep].i = 6;
        for (std::size_t i = 1; i < e.sources.size(); ++i) {
            ParticleSource& a = e.sources[i];
            a.w[kMarker].f = 0.0f;
            SetSourceVector(a, kAttractorPosition, V3Scale(DrawBallPoint(e), 10.0f));
            SetSourceVector(a, kAttractorVelocity, V3Scale(DrawBallPoint(e), 0.1f));
        }
        // Type 8234 spends its first emission on a central glow. State 1 marks it, and SwarmUpdate
        // keeps it without counting its life.
        if (type == 8234) {
            p.colour = 0x00FFFFFFu;
            p.frame = 0;
            p.state = 1;
            p.position = e.worldPosition;
            p.size = 0.0f;
            return 1;
        }
    }
    const ParticleSource& s0 = e.sources[0];
    p.colour = 0x00FFFFFFu;
    p.frame = 14;
    p.life = 13;
    p.state = 0;
    p.frameTimer = 1;
    Vector3 v = DrawInnerPoint(e);
    // ticksPerFrame acts as the weight of the attractors against one chance of no pull. With 2
    // ticks and 3 attractors there are 7 choices: 0 leaves the direction random, and 1 to 6 name
    // each attractor twice. The lower clamp prevents a modulus by zero.
    const std::uint32_t choices = std::uint32_t(std::clamp<std::int64_t>(
        std::int64_t(e.ticksPerFrame) * std::int64_t(e.sources.size() - 1) + 1, 1, 0x7FFFFFFF));
    const std::uint32_t m = e.Random() % choices;
    const std::size_t count = e.sources.size() - 1;
    if (m > 0 && count > 0)
        v = V3Add(v, SourceVector(e.sources[1 + (m - 1) % count], kAttractorPosition));
    const Vector3 d = UnitOr(v, Vector3{0.0f, 0.0f, 1.0f});
    const float distance = 0.6f * s0.w[kSphere].f;
    p.velocity = d;
    // vecA packs the distance from the centre, the step inwards and the size growth. With 13 steps
    // the 12 updates end at 1/13 of the distance; type 8234 has 26 steps and gets only to 14/26.
    p.vecA = Vector3{distance, distance / float(kind.steps), s0.w[kSwarmGrowth].f};
    p.position = V3Add(e.worldPosition, V3Scale(d, distance));
    p.size = (0.6f + 0.8f * DrawUnit(e)) * s0.w[kSizeFactor].f * distance;
    return 1;
}

int SwarmUpdate(CParticle& e, ParticleRecord& p) {
    if (e.sources.empty())
        return 0;
    const ParticleSource& s0 = e.sources[0];
    const std::int32_t alpha = s0.w[kSwarmAlpha].i;
    // Once the shared alpha has faded to 0, the glow and the swarm particles all end on their next
    // update.
    if (alpha == 0)
        return 0;
    if (p.state != 0) {
        p.position = e.worldPosition;
        p.size = (0.85f + 0.3f * DrawUnit(e)) * s0.w[kSphere].f * 0.3f;
        p.colour = WithAlpha(p.colour, alpha);
        return 1;
    }
    if (--p.life <= 0)
        return 0;
    const int type = e.GetTypeId();
    const std::uint32_t* table = type == 8234 ? kGlowAlpha : kSwarmAlphaByLife;
    // The smaller of the particle's own fade and the shared alpha wins, so the whole swarm dims
    // together when the effect ends.
    p.colour = WithAlpha(p.colour, std::min<std::int64_t>(table[std::clamp(p.life, 0, 12)], alpha));
    // The extra step cancels the decrease below, so type 8231 holds its frame at lives 12, 8 and
    // 4. It gets from frame 14 to 5, while other types reach 2.
    if (type == 8231 && p.life % 4 == 0)
        ++p.frame;
    p.frame = std::max(p.frame - 1, 0);
    p.vecA.x -= p.vecA.y;
    // velocity is a unit direction here, and the distance is measured from the current
    // worldPosition, so the particles close in on a moving effect.
    p.position = V3Add(e.worldPosition, V3Scale(p.velocity, p.vecA.x));
    p.size *= p.vecA.z;
    return 1;
}

void SwarmSource(CParticle& e, ParticleSource& s) {
    if (s.w[kMarker].f == 0.0f) {
        Vector3 position = V3Add(SourceVector(s, kAttractorPosition), SourceVector(s, kAttractorVelocity));
        Vector3 velocity = SourceVector(s, kAttractorVelocity);
        // Each attractor wanders: 5 percent of the speed is lost, a random push of up to 0.1 is
        // added, and a weak pull towards the origin keeps it from drifting off. Positions are
        // relative to the effect.
        velocity.x = velocity.x * 0.95f + (0.2f * DrawUnit(e) - 0.1f) - position.x * 0.0005f;
        velocity.y = velocity.y * 0.95f + (0.2f * DrawUnit(e) - 0.1f) - position.y * 0.0005f;
        velocity.z = velocity.z * 0.95f + (0.2f * DrawUnit(e) - 0.1f) - position.z * 0.0005f;
        SetSourceVector(s, kAttractorPosition, position);
        SetSourceVector(s, kAttractorVelocity, velocity);
        return;
    }
    if (e.HasFlag(CParticle::kEmitting) && e.GetCarrier())
        return;
    // Only the control record gets here, once emission stops or the carrier is gone. The fade step
    // drops from 6, so the shared alpha goes 208, 160, 112, 64, 32, 0 and then stays at 0.
    s.w[kFadeStep].i = std::max(s.w[kFadeStep].i - 1, 0);
    s.w[kSwarmAlpha].i = std::int32_t(kFade[std::clamp(s.w[kFadeStep].i, 0, 6)]);
}

} // namespace particletypes
