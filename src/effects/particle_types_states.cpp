// Marks of casts and states: casting glows, flashes, bursts and spirals,
// stun symbols, pairs, orbs and sparkles, and the link, healing and vision
// fog motes.
#include <algorithm>
#include <cmath>

#include "effects/effects_world.h"
#include "effects/particle_helpers.h"
#include "effects/particle_types.h"
#include "mapobjects/map_object.h"

namespace particletypes {

namespace {

// Indexed by the life a spark has left, so the fade runs backwards through the table: 3 gives 255,
// 2 gives 128, 1 gives 64, 0 gives 0. BurstUpdate also passes 5 and 4, past the last entry, and
// relies on TableAt for those.
constexpr std::uint32_t kBurstAlpha[4] = {0, 64, 128, 255};
constexpr std::uint32_t kFadeAlpha[5] = {0, 32, 64, 128, 255};

// ---- Spirals -------------------------------------------------------------

enum {
    // Word offsets into ParticleSource::w. Position and step are vectors and take three words
    // each, so 0 to 2 and 3 to 5 must not be reused for scalars.
    kSpiralPos = 0,
    kSpiralStep = 3,
    kSpiralCos = 6,
    kSpiralSin = 7,
    kSpiralInvRadius = 9,
    kSpiralRadius = 10,
    kSpiralRise = 11,
    kSpiralTimer = 13
};

// ---- Vision fog ----------------------------------------------------------

enum { kFogPos = 0, kFogRadius = 6, kFogState = 12, kFogFoot = 13 };

// The 0.1 is what callers get if GetCarrierSize leaves r unwritten.
float CarrierRadius(CParticle& e) {
    Vector3 centre;
    float r = 0.1f;
    e.GetCarrierSize(centre, r);
    return r;
}

bool Fading(const CParticle& e) { return !e.HasFlag(CParticle::kEmitting) || !e.GetCarrier(); }

// The cast yields null for a null carrier or one that is no map object, and both then count as not
// dead.
bool CarrierIsDead(CObject3D* carrier) {
    auto* object = dynamic_cast<CMapObject*>(carrier);
    return object && object->IsDead();
}

// Hides the record before ending it, keeping the RGB bits. It returns the same 0 that the updates
// give when a life runs out, so they can return its result directly.
int KillShown(ParticleRecord& p) {
    p.size = 0.0f;
    p.colour = WithAlpha(p.colour, 0);
    return 0;
}

// Rotates about z, clockwise seen from +z for a positive angle: with c = 0 and s = 1, (1, 0)
// becomes (0, -1). z passes through unchanged.
Vector3 Turned(const Vector3& v, float c, float s) { return Vector3{v.x * c + v.y * s, v.y * c - v.x * s, v.z}; }

} // namespace

// ---- Casting glow, flash and burst ----------------------------------------

int GlowEmit(CParticle& e, ParticleRecord& p, int) {
    p.colour = 0x00FFFFFFu;
    p.life = 15;
    p.frame = 0;
    p.state = 0;
    p.position = e.worldPosition;
    p.size = 0.0f;
    return 1;
}

// Life is not counted down here; the emitting flag alone decides when the glow ends. Size is
// redrawn from e.size on each update, so it flickers without drifting.
int GlowUpdate(CParticle& e, ParticleRecord& p) {
    if (!e.HasFlag(CParticle::kEmitting))
        return 0;
    p.colour = 0xFFFFFFFFu;
    p.size = (0.8f + 0.4f * DrawUnit(e)) * e.size;
    return 1;
}

int FlashEmit(CParticle& e, ParticleRecord& p, int) {
    // Cleared on the first emission, which makes the flash a one-off.
    e.SetFlag(CParticle::kEmitting, false);
    p.colour = 0x00FFFFFFu;
    p.life = 3;
    p.frame = e.particleLife;
    p.state = 0;
    p.position = e.worldPosition;
    p.size = 0.0f;
    // velocity.x carries the size for FlashUpdate; the flash itself does not move.
    p.velocity = Vector3{e.size, 0.0f, 0.0f};
    return 1;
}

// With life 3 the flash shows twice, at full size and then at 0.9 of it, and the third update
// brings life to 0 and ends it.
int FlashUpdate(CParticle&, ParticleRecord& p) {
    if (--p.life < 1)
        return KillShown(p);
    p.colour = 0xFFFFFFFFu;
    p.size = p.velocity.x;
    p.velocity.x *= 0.9f;
    return 1;
}

int BurstEmit(CParticle& e, ParticleRecord& p, int) {
    p.colour = 0xFFFFFFFFu;
    // The first record becomes the central flare, marked by state 1. Emission stays on at this
    // point, because the sparks come from later calls and the first of those switches it off.
    if (e.particles.empty()) {
        p.position = e.worldPosition;
        p.size = 0.0f;
        p.frame = 0;
        p.state = 1;
        p.life = 0;
        return 1;
    }
    e.SetFlag(CParticle::kEmitting, false);
    const Vector3 d = UnitOr(DrawBallPoint(e), Vector3{0.0f, 0.0f, 1.0f});
    p.vecB = V3Scale(d, e.size * 0.2f);
    // Starting at a random fraction of the first step keeps the sparks from forming an even shell.
    p.position = V3Add(e.worldPosition, V3Scale(p.vecB, DrawUnit(e)));
    p.size = (0.8f + 0.4f * DrawUnit(e)) * e.size * 0.2f;
    p.life = 6;
    p.state = 0;
    p.frame = 1 + std::int32_t(e.Random() % 3u);
    return 1;
}

// Sparks live for six updates, life 5 down to 0. Their step shrinks by 0.6 each time, so the total
// travel is about 2.4 first steps, or roughly 0.48 of e.size.
int BurstUpdate(CParticle& e, ParticleRecord& p) {
    if (p.state == 0) {
        if (--p.life < 0)
            return 0;
        p.colour = WithAlpha(p.colour, TableAt(kBurstAlpha, p.life));
        p.position = V3Add(p.position, p.vecB);
        p.size *= 0.9f;
        p.vecB = V3Scale(p.vecB, 0.6f);
        ++p.frame;
        return 1;
    }
    // For the flare, size 0 means not yet shown. The first update gives it a size and the second
    // ends it, so it is visible for one update.
    if (p.size == 0.0f) {
        p.size = (0.8f + 0.4f * DrawUnit(e)) * e.size * 0.55f;
        return 1;
    }
    p.size = 0.0f;
    return 0;
}

// ---- Spirals -------------------------------------------------------------

int SpiralEmit(CParticle& e, ParticleRecord& p, int) {
    p.colour = 0x00FFFFFFu;
    const int n = int(e.sources.size());
    if (n == 0)
        return 0;
    // The first n records are leaders, one per source, with state holding the source index. Once n
    // are live, further records are trail sparks with state -1.
    const int live = e.GetLiveCount();
    if (live < n) {
        const int k = live;
        // The sources are laid out once, with the first leader. Later leaders must find them as
        // SpiralSource has since moved them.
        if (k == 0) {
            const float r = CarrierRadius(e);
            // A carrier of no size still turns its sparks on a small circle.
            const float wanted = 0.7f * r;
            // The lower bound also keeps the reciprocal stored in kSpiralInvRadius finite.
            const float rho = wanted >= kSpiralMinRadius ? wanted : kSpiralMinRadius;
            // The turn per step is 0.04 pi, or 7.2 degrees; type 8256 turns the other way.
            const float phi = (e.GetTypeId() == 8256 ? -1.0f : 1.0f) * 0.3f * kPi * 0.13333334f;
            for (int i = 0; i < n; ++i) {
                ParticleSource& s = e.sources[std::size_t(i)];
                const float a = kTwoPi * float(i) / float(n);
                SetSourceVector(s, kSpiralPos, Vector3{rho * std::cos(a), rho * std::sin(a), 0.2f * r});
                SetSourceVector(s, kSpiralStep, Vector3{});
                s.w[kSpiralCos].f = std::cos(phi);
                s.w[kSpiralSin].f = std::sin(phi);
                s.w[kSpiralTimer].i = 18;
                s.w[kSpiralRise].f = (2.0f / 18.0f) * r * 0.04f;
                s.w[kSpiralInvRadius].f = 1.0f / rho;
                s.w[kSpiralRadius].f = rho;
            }
        }
        p.frame = 0;
        p.state = k;
        p.life = 0;
        p.size = 0.0f;
        p.position = V3Add(e.worldPosition, SourceVector(e.sources[std::size_t(k)], kSpiralPos));
        return 1;
    }
    const ParticleSource& s = e.sources[e.Random() % std::uint32_t(n)];
    // Sparks born late live shorter: timer 18 is capped to 14, timer 2 gives 8.
    const std::int64_t life = std::min<std::int64_t>(std::int64_t(s.w[kSpiralTimer].i) + 6, 14);
    const Vector3 step = SourceVector(s, kSpiralStep);
    // The step is zero until SpiralSource has moved the source once, and a spark without a step
    // has no path to lie on.
    if (life < 0 || (step.x == 0.0f && step.y == 0.0f))
        return 0;
    p.life = std::int32_t(life);
    p.frame = 1;
    p.state = -1;
    // t places the spark back along the source's last step, so sparks fill the gap between two
    // positions: a draw of 0.25 gives -0.75, three quarters of a step behind.
    const float t = DrawUnit(e) - 1.0f;
    p.velocity = V3Add(SourceVector(s, kSpiralPos), V3Scale(step, t));
    p.vecA = step;
    p.position = V3Add(e.worldPosition, p.velocity);
    p.size = 0.1f;
    return 1;
}

int SpiralUpdate(CParticle& e, ParticleRecord& p) {
    if (e.sources.empty())
        return 0;
    if (p.state < 0) {
        --p.life;
        ++p.frame;
        if (p.life < 1)
            return 0;
        p.colour = WithAlpha(p.colour, TableAt(kFadeAlpha, p.life));
        // Any source would do for the radius: SpiralEmit gives them the same one and SpiralSource
        // leaves it alone.
        const ParticleSource& first = e.sources[0];
        Vector3 base = V3Add(p.velocity, p.vecA);
        const float across = std::sqrt(base.x * base.x + base.y * base.y);
        // A base point on the axis has no direction to rescale along.
        if (across > 0.0f && std::isfinite(across)) {
            // Moving along a straight step leaves the circle, so x and y are scaled back to the
            // stored radius.
            const float k = first.w[kSpiralRadius].f / across;
            base.x *= k;
            base.y *= k;
        }
        // After rescaling, base has the circle's radius across, so multiplying by m gives a
        // sideways vector as long as the old step. The 0.6 then slows the spark.
        const float m = V3Length(p.vecA) * first.w[kSpiralInvRadius].f;
        p.vecA = Vector3{base.y * m * 0.6f, -base.x * m * 0.6f, p.vecA.z * 0.6f};
        p.velocity = base;
        p.position = V3Add(e.worldPosition, base);
        p.size *= 0.9f;
        return 1;
    }
    // Negative states were handled above, so the cast to size_t is sound here. Leaders have no
    // life of their own and end with the emission.
    if (!e.HasFlag(CParticle::kEmitting) || std::size_t(p.state) >= e.sources.size())
        return KillShown(p);
    const ParticleSource& s = e.sources[std::size_t(p.state)];
    p.colour = WithAlpha(p.colour, TableAt(kFadeAlpha, s.w[kSpiralTimer].i));
    p.position = V3Add(e.worldPosition, SourceVector(s, kSpiralPos));
    p.size = 0.3f;
    return 1;
}

// Advances one source by a step. SpiralEmit and SpiralUpdate read the position, step and timer
// left here.
void SpiralSource(CParticle& e, ParticleSource& s) {
    const std::int32_t timer = s.w[kSpiralTimer].i;
    // Tied to the first source so that the emission rate falls once per pass, not once per source.
    // It drops by 1 on even timers and 2 on odd ones.
    if (!e.sources.empty() && &s == &e.sources[0]) {
        e.baseEmissions -= 1;
        if (timer % 2 != 0)
            e.baseEmissions -= 1;
    }
    s.w[kSpiralTimer].i = timer - 1;
    // Tests the value from before the decrement: a timer of 18 allows 18 moves, and the call that
    // finds 0 stops the emission.
    if (timer < 1) {
        e.SetFlag(CParticle::kEmitting, false);
        return;
    }
    const float c = s.w[kSpiralCos].f, sn = s.w[kSpiralSin].f;
    const Vector3 old = SourceVector(s, kSpiralPos);
    Vector3 next = Turned(old, c, sn);
    next.z = old.z + s.w[kSpiralRise].f;
    SetSourceVector(s, kSpiralPos, next);
    SetSourceVector(s, kSpiralStep, V3Sub(next, old));
    s.w[kSpiralRise].f *= 1.25f;
    // The angle subtraction formulas below apply cos and sin of the old angle minus psi. psi is
    // 2.4 degrees with the opposite sign to the turn, so the turn speeds up: 7.2, 9.6, 12 degrees,
    // mirrored for type 8256.
    const float psi = (e.GetTypeId() == 8256 ? 1.0f : -1.0f) * kPi * 0.013333334f;
    const float cp = std::cos(psi), sp = std::sin(psi);
    s.w[kSpiralCos].f = cp * c + sp * sn;
    s.w[kSpiralSin].f = cp * sn - sp * c;
}

// ---- Stun symbols ----------------------------------------------------------

int SymbolEmit(CParticle& e, ParticleRecord& p, int) {
    const int live = e.GetLiveCount();
    // At most one symbol is live unless particleLife is 1, which allows five. particleLife also
    // serves as the frame number.
    if (live > 4 || (live > 0 && e.particleLife != 1))
        return 0;
    p.colour = 0x00FFFFFFu;
    p.frame = e.particleLife;
    p.state = 0;
    p.life = 0;
    p.position = e.worldPosition;
    p.size = 0.0f;
    p.velocity = Vector3{};
    if (e.GetTypeId() == 8261) {
        // Five symbols sit 72 degrees apart; velocity holds the offset from the centre, which
        // SymbolUpdate turns.
        const float a = kTwoPi * 0.2f * float(live);
        p.velocity = Vector3{0.5f * std::cos(a), 0.5f * std::sin(a), 0.0f};
        p.position = V3Add(p.position, p.velocity);
    }
    return 1;
}

int SymbolUpdate(CParticle& e, ParticleRecord& p) {
    p.colour = 0xFFFFFFFFu;
    p.position = e.worldPosition;
    float s = 0.3f;
    const int type = e.GetTypeId();
    if (type == 8261) {
        s = 0.17f;
        p.velocity = Turned(p.velocity, std::cos(0.07f), std::sin(0.07f));
        p.position = V3Add(p.position, p.velocity);
    } else if (type == 8268) {
        p.position.z += 0.7f;
    }
    // Size moves a twentieth of the way towards a random target, so the symbol grows in smoothly
    // from 0 and wavers instead of jumping.
    p.size = p.size * 0.95f + (0.1f + 1.8f * DrawUnit(e)) * e.size * s * 0.05f;
    if (Fading(e)) {
        p.size *= 0.95f;
        // Zeroing the shared size removes the growth term above, leaving a shrink of 0.95 * 0.95,
        // about 0.9 per update, until the 0.03 cut-off.
        e.size = 0.0f;
        if (p.size < 0.03f)
            return KillShown(p);
    }
    return 1;
}

// ---- Stun pair ---------------------------------------------------------------

int PairEmit(CParticle& e, ParticleRecord& p, int) {
    const int live = e.GetLiveCount();
    if (live > 1)
        return 0;
    p.colour = 0x00FFFFFFu;
    p.frame = 3;
    p.state = 0;
    p.life = 0;
    p.position = e.worldPosition;
    p.size = 0.0f;
    // velocity.x is the side of the carrier, -1 for the first record and 1 for the second.
    p.velocity = Vector3{live == 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
    return 1;
}

int PairUpdate(CParticle& e, ParticleRecord& p) {
    if (Fading(e)) {
        // e.size is shared, so with both records live it shrinks twice per pass, to about 0.56.
        e.size *= 0.75f;
        if (e.size < 0.02f)
            return KillShown(p);
    }
    p.colour = 0xFFFFFFFFu;
    Vector3 target = e.worldPosition;
    if (CObject3D* carrier = e.GetCarrier()) {
        const Quaternion& q = carrier->GetLocalOrientation();
        // The first column of the rotation matrix, the carrier's own x axis; the identity
        // quaternion gives (1, 0, 0).
        const Vector3 side{q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z, 2.0f * (q.x * q.y + q.w * q.z),
                           2.0f * (q.x * q.z - q.w * q.y)};
        target = V3Add(target, V3Scale(side, CarrierRadius(e) * p.velocity.x * 0.65f));
    }
    p.size = (0.8f + 0.4f * DrawUnit(e)) * e.size * 0.25f;
    // Covers 30 percent of the distance to the target, so the pair trails behind a moving carrier.
    // The lift is added after easing and builds up: over a still target it settles at 0.4 / 0.3,
    // about 1.33 times e.size.
    p.position = V3Add(V3Scale(target, 0.3f), V3Scale(p.position, 0.7f));
    p.position.z += e.size * 0.4f;
    return 1;
}

// ---- Stun orbs -----------------------------------------------------------------

int OrbEmit(CParticle& e, ParticleRecord& p, int) {
    const int live = e.GetLiveCount();
    p.position = e.worldPosition;
    p.size = 0.0f;
    p.frame = 6;
    if (live < 2) {
        // The two orbs start half a turn apart. For them velocity holds the orbit angle and its
        // rate, and vecA the bobbing angle, its rate and the last radius.
        const float a = live == 0 ? 3.1415999f : 0.0f;
        p.colour = 0x00FFFFFFu;
        p.velocity = Vector3{a, 0.1f, 0.0f};
        p.vecA = Vector3{a, 0.12f, 1.0f};
        p.vecB = Vector3{};
        p.state = 1;
        p.life = 0;
        return 1;
    }
    // Relies on the first two entries being the orbs: their vecB holds the last step, which motes
    // leave at zero. The mote is then placed somewhere back along that step.
    const ParticleRecord& orb = *e.particles[e.Random() & 1u];
    const float t = DrawUnit(e);
    const Vector3 base = V3Sub(orb.position, V3Scale(orb.vecB, t));
    const Vector3 d = DrawBallPoint(e);
    p.position = V3Add(base, V3Scale(d, orb.size * 0.8f));
    p.colour = 0xFFFFFFFFu;
    p.state = 0;
    p.life = 7;
    p.velocity = Vector3{(0.8f + 0.4f * DrawUnit(e)) * e.size * 0.08f, 0.0f, 0.0f};
    p.vecA = Vector3{};
    p.vecB = Vector3{};
    return 1;
}

int OrbUpdate(CParticle& e, ParticleRecord& p) {
    if (Fading(e)) {
        // Restricted to orbs, so the fading speed does not depend on how many motes are live.
        if (p.state == 1)
            e.size *= 0.85f;
        if (e.size < 0.02f)
            return KillShown(p);
    }
    if (p.state == 1) {
        // Once the carrier is gone the last radius, kept in vecA.z, lets the orbit fade out
        // without a jump.
        const float rho = e.GetCarrier() ? CarrierRadius(e) * 0.5f : p.vecA.z;
        p.vecA.z = rho;
        const float a = p.velocity.x, b = p.vecA.x;
        // Normalising keeps the orb exactly rho from a centre half of rho above the emitter,
        // whatever the two angles are.
        const float k = rho / V3Length(Vector3{std::cos(a), std::sin(a), 0.5f * std::sin(b)});
        const Vector3 next = V3Add(e.worldPosition,
                                   Vector3{k * std::cos(a), k * std::sin(a), 0.5f * rho + k * 0.5f * std::sin(b)});
        // Must come before position is overwritten; OrbEmit uses this step to lay motes along the
        // path.
        p.vecB = V3Sub(next, p.position);
        p.position = next;
        p.velocity.x = a + p.velocity.y;
        p.vecA.x = b + p.vecA.y;
        p.size = (0.9f + 0.2f * DrawUnit(e)) * e.size * 0.22f;
        p.colour = 0xFFFFFFFFu;
        return 1;
    }
    if (--p.life < 1) {
        p.size = 0.0f;
        return 0;
    }
    p.size = p.velocity.x;
    p.velocity.x *= 0.8f;
    return 1;
}

// ---- Stun sparkles ---------------------------------------------------------------

int SparkleEmit(CParticle& e, ParticleRecord& p, int) {
    const float r = CarrierRadius(e);
    p.colour = 0x00FFFFFFu;
    p.frame = 3;
    p.state = 0;
    p.position = V3Add(e.worldPosition, V3Scale(DrawBallPointXY(e), 0.8f * r));
    p.size = 0.0f;
    p.life = 20;
    // velocity.x is a size factor fixed per sparkle, on top of the flicker drawn in SparkleUpdate.
    p.velocity = Vector3{0.7f + 0.6f * DrawUnit(e), 0.0f, 0.0f};
    CObject3D* carrier = e.GetCarrier();
    if (!carrier) {
        e.StopAndDetach();
        return 0;
    }
    IEffectsWorld* world = e.GetEffectsWorld();
    // Anything that is not a unit has no posture and counts as posture 0.
    const int posture = world ? world->GetUnitPosture(*carrier) : 0;
    if (posture == 3) {
        e.baseEmissions = 4;
        p.life = 5;
    } else {
        e.baseEmissions = 1;
    }
    // The sparkle being made is still kept; detaching ends later ones through the missing carrier
    // check above.
    if (CarrierIsDead(carrier))
        e.StopAndDetach();
    return 1;
}

int SparkleUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life < 0)
        return KillShown(p);
    p.colour = 0xFFFFFFFFu;
    p.size = (0.8f + 0.4f * DrawUnit(e)) * e.size * p.velocity.x;
    if (!e.GetCarrier())
        e.StopAndDetach();
    return 1;
}

// ---- Link ------------------------------------------------------------------------

int LinkEmit(CParticle& e, ParticleRecord& p, int) {
    // Rate follows size: 2.0 gives 4.
    e.baseEmissions = RoundToInt(2.0 * double(e.size));
    p.colour = 0x00FFFFFFu;
    p.frame = std::int32_t(e.Random() & 15u);
    p.life = 20;
    p.state = 0;
    const float a = kTwoPi * DrawUnit(e);
    p.velocity = Vector3{0.05f * std::cos(a), 0.05f * std::sin(a), 0.0f};
    p.position = V3Add(e.worldPosition, p.velocity);
    p.size = 0.0f;
    p.vecA = Vector3{0.0f, 0.0f, (0.9f + 0.2f * DrawUnit(e)) * e.size * 0.035f};
    return 1;
}

int LinkUpdate(CParticle&, ParticleRecord& p) {
    if (--p.life < 0)
        return 0;
    p.colour = WithAlpha(p.colour, TableAt(kFadeAlpha, p.life));
    // velocity is the offset from the rising axis. Taking the old offset off, turning and widening
    // it, then adding it back makes a spiral: over 20 updates the radius grows from 0.05 to about
    // 0.34 while the mote climbs 1.0.
    p.position = V3Sub(p.position, p.velocity);
    p.velocity = V3Scale(Turned(p.velocity, std::cos(0.07f), std::sin(0.07f)), 1.1f);
    p.position = V3Add(p.position, p.velocity);
    p.position.z += p.velocity.z + 0.05f;
    p.size = p.vecA.z;
    p.frame = (p.frame + 1) & 15;
    p.vecA.z *= 1.04f;
    return 1;
}

// ---- Healing ---------------------------------------------------------------------

int HealEmit(CParticle& e, ParticleRecord& p, int) {
    p.colour = 0x00FFFFFFu;
    p.frame = std::int32_t(e.Random() & 15u);
    p.state = 0;
    const Vector3 offset = V3Scale(DrawBallPointXY(e), e.size);
    p.position = V3Add(e.worldPosition, offset);
    p.size = 0.0f;
    p.life = 20;
    // Motes drift outwards from the centre; one born exactly on it has no direction and stays put.
    p.vecB = V3Scale(UnitOr(offset, Vector3{}), e.size * 0.1f);
    return 1;
}

int HealUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life < 0)
        return KillShown(p);
    p.colour = WithAlpha(p.colour, TableAt(kFadeAlpha, p.life));
    // Size 0 marks the first update, which draws the starting size; later ones shrink it by 5
    // percent.
    p.size = p.size == 0.0f ? (0.8f + 0.4f * DrawUnit(e)) * e.size * 0.04f : p.size * 0.95f;
    p.position = V3Add(p.position, p.vecB);
    p.vecB = V3Scale(p.vecB, 0.9f);
    if (!e.GetCarrier())
        e.StopAndDetach();
    return 1;
}

// ---- Vision fog ------------------------------------------------------------------

void FogSource(CParticle& e, ParticleSource& s) {
    CObject3D* carrier = e.GetCarrier();
    Vector3 at = e.worldPosition;
    // For a unit the source follows one foot, chosen by kFogFoot; other carriers, or none, use the
    // emitter's position.
    if (carrier && carrier->GetClassCode() == kClassCodeUnit)
        at = e.GetPartPoint(*carrier, s.w[kFogFoot].i == 0 ? "rl3" : "ll3");
    SetSourceVector(s, kFogPos, at);
    s.w[kFogRadius].f = CarrierRadius(e);
    s.w[kFogState].i = 0;
}

int FogEmit(CParticle& e, ParticleRecord& p, int) {
    e.baseEmissions = RoundToInt(double(e.size) * 8.0);
    if (e.sources.size() < 2)
        return 0;
    p.colour = 0x00FFFFFFu;
    p.frame = std::int32_t(e.Random() & 15u);
    const std::uint32_t j = e.Random() & 1u;
    p.state = std::int32_t(j);
    const ParticleSource& s = e.sources[j];
    // A state of -1 means the source has no position yet; FogSource sets 0 once it has written
    // one.
    p.position = s.w[kFogState].i == -1 ? e.worldPosition : SourceVector(s, kFogPos);
    p.size = 0.0f;
    float dx = 0.0f, dy = 0.0f;
    // Redraws until the point falls inside the unit circle. After ten misses the last draw is used
    // as it is, which bounds the loop.
    for (int attempt = 0; attempt < 10; ++attempt) {
        dx = DrawSigned(e);
        dy = DrawSigned(e);
        if (dx * dx + dy * dy < 1.0f)
            break;
    }
    const float r = s.w[kFogRadius].f;
    p.vecB = V3Scale(Vector3{dx, dy, 0.0f}, 0.1f * r * e.size);
    p.vecA = Vector3{};
    p.life = 10;
    // velocity.x is the size and velocity.y the weight with which the mote follows its foot.
    p.velocity = Vector3{r * e.size * 0.4f, 1.0f, 0.0f};
    p.position.z += p.velocity.x * 1.2f;
    return 1;
}

int FogUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life < 0)
        return 0;
    if (Fading(e))
        p.life = std::min(p.life, 8);
    if (e.sources.size() < 2 || p.state < 0 || p.state > 1)
        return 0;
    const ParticleSource& s = e.sources[std::size_t(p.state)];
    // particleLife supplies the RGB colour here; the mask keeps it out of the alpha byte.
    p.colour = TableAt(kFadeAlpha, p.life) << 24 | (std::uint32_t(e.particleLife) & 0xFFFFFFu);
    p.vecA = V3Add(p.vecA, p.vecB);
    const float f = p.velocity.y;
    // The weight is 1 on the first update, which puts the mote right at the foot plus its drift.
    // It then falls by 2 percent each time, so older motes lag a moving foot slightly more.
    p.position = V3Add(V3Scale(p.position, 1.0f - f), V3Scale(V3Add(SourceVector(s, kFogPos), p.vecA), f));
    p.size = p.velocity.x;
    p.velocity.x *= 0.8f;
    p.velocity.y = f * 0.98f;
    p.vecB = V3Scale(p.vecB, 0.9f);
    return 1;
}

} // namespace particletypes
