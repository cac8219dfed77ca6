// Marks of places and orders: the teleport column and swirl, the tendril
// light, the zone exit markers, the route and target markers and the bag
// sparkles.
#include <algorithm>
#include <array>
#include <cmath>

#include "effects/effects_world.h"
#include "effects/particle_helpers.h"
#include "effects/particle_types.h"
#include "foundation/error_report.h"
#include "mapobjects/map_object.h"

namespace particletypes {

namespace {

// Angle of a raw 32-bit draw: a full turn over the word's range.
constexpr double kTurnPerWord = 1.4629214509862508e-09;    // 2 pi / 2^32
constexpr double kTendrilPerWord = 1.4621764913365538e-09; // 6.28 / 2^32

float SurfaceAt(CParticle& e, float x, float y) {
    IEffectsWorld* world = e.GetEffectsWorld();
    return world ? world->GetSurfaceHeight(x, y) : e.worldPosition.z;
}

// The ground, or the highest raised surface over it where that is higher.
float TopSurfaceAt(CParticle& e, float x, float y) {
    // raised is compared after the call succeeds, so a failed lookup leaves the ground height as
    // the result.
    float z = SurfaceAt(e, x, y);
    float raised = 0.0f;
    Vector3 normal;
    if (IEffectsWorld* world = e.GetEffectsWorld())
        if (world->GetRaisedSurface(x, y, raised, normal) && raised > z)
            z = raised;
    return z;
}

// ---- Teleport column -----------------------------------------------------

enum { kColumnWidth = 8, kColumnStart = 11, kColumnCounter = 13 };

// ---- Tendril light -------------------------------------------------------

enum { kTendrilPos = 0, kTendrilVel = 3, kTendrilStart = 6, kTendrilCount = 12, kTendrilTicks = 13 };
constexpr int kTendrils = 10;
// Indexed by remaining life, so the entries are a fade-out. Lives can be larger than the last
// index, for example 8, which is why the lookup goes through TableAt.
constexpr std::uint32_t kTendrilAlpha[4] = {0, 80, 176, 255};

// ---- Zone exits ----------------------------------------------------------

enum { kGlowSize = 6, kGlowRamp = 7, kGlowCounter = 13 };
// Read from high to low as life runs down: 64, 128 and 255 fade the particle in, and 176, 80 and 0
// fade it out.
constexpr std::uint32_t kExitAlpha[17] = {0, 80, 176, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 128, 64, 0};

// ---- Route and target ----------------------------------------------------

enum { kRouteLast = 6, kRouteColour = 12 };
enum { kPlaneHeight = 3, kPlaneNormal = 6, kTargetColour = 12, kTargetCounter = 13 };
constexpr float kRouteFade[16] = {0.0f, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.0f,
                                  1.0f, 1.0f,  1.0f, 1.0f,  1.0f, 1.0f,  1.0f, 1.0f};
constexpr std::uint32_t kTargetAlpha[6] = {0, 64, 144, 255, 255, 255};
constexpr float kCrossX[4] = {0.707f, -0.707f, -0.707f, 0.707f};
constexpr float kCrossY[4] = {0.707f, -0.707f, 0.707f, -0.707f};

// ---- Bag -----------------------------------------------------------------

enum { kBagPos = 0, kBagShown = 3, kBagVel = 6, kBagAge = 12, kBagTimer = 13 };
constexpr int kBagBalls = 80;
// Timer value of a ball that has stopped for good while there is no carrier. BagSource sets it and
// BagUpdate drops the matching particle on seeing it.
constexpr std::int32_t kBagGone = -13;
constexpr std::uint8_t kBagColours[12][3] = {{251, 254, 143}, {252, 227, 149}, {252, 201, 154}, {255, 176, 154},
                                             {255, 155, 163}, {252, 152, 176}, {250, 150, 195}, {247, 149, 212},
                                             {243, 147, 237}, {239, 144, 249}, {239, 144, 249}, {239, 144, 249}};
constexpr std::uint32_t kBagAlpha[10] = {0, 64, 112, 255, 255, 255, 255, 255, 255, 255};

// Clamping to 0 to 11 matches the twelve colours and twelve size factors; BagRgb and BagSizeFactor
// index with the result and do not check it themselves.
int BagAge(const ParticleSource& s) { return std::clamp(s.w[kBagAge].i, 0, 11); }
std::uint32_t BagRgb(int age) {
    const std::uint8_t* c = kBagColours[age];
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
}
// The table is built on first use and holds powers of 0.93: age 0 gives 1 and age 11 about 0.45.
float BagSizeFactor(int age) {
    static const auto table = [] {
        std::array<float, 12> t{};
        float f = 1.0f;
        for (float& v : t) {
            v = f;
            f *= 0.93f;
        }
        return t;
    }();
    return table[std::size_t(age)];
}
// Draws points in a cube until one lies inside the unit ball. After ten misses the last point is
// used as it is, so the result may rarely be longer than 1.
Vector3 DrawRangeBall(CParticle& e) {
    Vector3 v{};
    for (int attempt = 0; attempt < 10; ++attempt) {
        v.x = RandomRange(e, -1.0f, 1.0f);
        v.y = RandomRange(e, -1.0f, 1.0f);
        v.z = RandomRange(e, -1.0f, 1.0f);
        if (V3Dot(v, v) < 1.0f)
            break;
    }
    return v;
}

} // namespace

// ---- Teleport column -----------------------------------------------------

int ColumnEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.sources.empty()) {
        if (!e.GetCarrier()) {
            DebugTrace("%s", "Particle effect CastingElemental without carrier\n");
            return 0;
        }
        Vector3 offset;
        float r = 0.1f;
        e.GetCarrierSize(offset, r);
        e.sources.assign(1, ParticleSource{});
        ParticleSource& s = e.sources[0];
        s.w[kColumnWidth].f = 2.0f * r;
        s.w[kColumnStart].f = -offset.z - 0.3f * s.w[kColumnWidth].f;
        s.w[kColumnCounter].i = 1;
    }
    const ParticleSource& s = e.sources[0];
    const float d = s.w[kColumnWidth].f;
    p.colour = 0xFFFFFFFFu;
    p.frame = 1;
    p.life = 13;
    p.frameTimer = 1;
    p.state = 0;
    p.vecA = Vector3{0.0f, 0.0f, (0.7f + 0.6f * DrawUnit(e)) * d * 0.1f};
    const float rho = 0.9f + 0.2f * DrawUnit(e);
    const float phi = kTwoPi * DrawUnit(e);
    const float z = RandomRange(e, e.spreadMin.z, e.spreadMax.z) + s.w[kColumnStart].f;
    // velocity is an offset from the emitter, not a speed. ColumnUpdate adds it to the current
    // worldPosition, so the column moves with the emitter, and raises its z by vecA.z, which
    // itself grows by 5 percent per update.
    p.velocity = Vector3{rho * std::sin(phi), rho * std::cos(phi), z};
    p.position = V3Add(e.worldPosition, p.velocity);
    p.size = (0.6f + 0.8f * DrawUnit(e)) * e.size * 0.25f;
    return 1;
}

int ColumnUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life <= 0)
        return 0;
    // Full alpha until five updates are left, then 207, 159, 111, 63 and 15.
    p.colour = WithAlpha(p.colour, p.life >= 6 ? 255 : 15 + 48 * (p.life - 1));
    ++p.frame;
    p.position = V3Add(e.worldPosition, p.velocity);
    p.size *= 0.97f;
    p.velocity.z += p.vecA.z;
    p.vecA.z *= 1.05f;
    return 1;
}

void ColumnSource(CParticle&, ParticleSource& s) { ++s.w[kColumnCounter].i; }

// ---- Teleport swirl ------------------------------------------------------

int SwirlEmit(CParticle& e, ParticleRecord& p, int) {
    if (e.particles.empty()) {
        p.position = e.worldPosition;
        p.position.z += 6.4f;
        p.size = 0.0f;
        p.colour = 0x60FFFFFFu;
        p.state = 1;
        p.frame = 15;
        p.life = 0;
        return 1;
    }
    p.state = 0;
    p.colour = 0x40FFFFFFu;
    p.life = e.particleLife;
    p.frameTimer = e.ticksPerFrame;
    const float t = DrawUnit(e);
    const float f = (t + 1.0f) * t / 2.0f;
    const float phi = float(double(e.Random()) * kTurnPerWord);
    // x and y are the offset from the axis, at most 2.5, and z is the size to show, from 0.6 at
    // the axis down to 0.3 at the edge.
    p.vecA = Vector3{2.5f * f * std::sin(phi), 2.5f * f * std::cos(phi), (2.0f - f) * 0.3f};
    p.position = Vector3{e.worldPosition.x + p.vecA.x, e.worldPosition.y + p.vecA.y, e.worldPosition.z};
    p.size = 0.0f;
    float alpha = 0.1f;
    // Outer pieces are more likely to pass this test; they use frames 0 to 3 and turn the opposite
    // way to the rest. The angle is stored as its cosine and sine so that updates need no
    // trigonometry.
    if (DrawUnit(e) <= f) {
        p.frame = std::int32_t(e.Random() & 3u);
        alpha = -0.1f;
    } else {
        p.frame = 4 + std::int32_t(e.Random() % 11u);
    }
    const float rise = ((1.0f - f) + 3.0f) * 2.5f * 0.015f;
    p.velocity = Vector3{std::cos(alpha), std::sin(alpha), rise};
    p.position.z += (DrawUnit(e) - 0.5f) * rise;
    return 1;
}

int SwirlUpdate(CParticle& e, ParticleRecord& p) {
    if (p.state == 1) {
        if (!e.HasFlag(CParticle::kEmitting))
            return 0;
        p.size = e.size >= 1.0f ? 1.2f + 0.6f * DrawUnit(e) : 0.0f;
        return 1;
    }
    // Life is a flag here and is not counted down: the height limit below sets it to 0. The piece
    // is hidden in that update and removed by the next one.
    if (p.life == 0)
        return 0;
    --p.frameTimer;
    const float c = p.velocity.x, s = p.velocity.y;
    // Both old values are needed for the rotation, and the first assignment overwrites vecA.x, so
    // they are copied beforehand.
    const float x = p.vecA.x, y = p.vecA.y;
    p.vecA.x = x * c + y * s;
    p.vecA.y = y * c - x * s;
    p.position.x = e.worldPosition.x + p.vecA.x;
    p.position.y = e.worldPosition.y + p.vecA.y;
    p.position.z += e.size * p.velocity.z;
    p.velocity.z *= 1.03f;
    if (p.frameTimer == 0) {
        ++p.frame;
        if (p.frame == 4)
            p.frame = 0;
        else if (p.frame == 15)
            p.frame = 4;
        p.frameTimer = e.ticksPerFrame;
    }
    const float h = p.position.z - e.worldPosition.z;
    if (h > 8.0f) {
        p.size = 0.0f;
        p.life = 0;
        p.colour = WithAlpha(p.colour, 0);
    } else {
        p.size = p.vecA.z;
        // Fades with height: about 63 at the base and 13 at the limit of 8. The cap of 64 matches
        // the starting alpha and holds for pieces below the base as well.
        const std::int64_t n = RoundToInt(25.0 * (8.0 - double(h)));
        p.colour = WithAlpha(p.colour, std::min<std::int64_t>((n + 55) / 4, 64));
    }
    return 1;
}

void SwirlSource(CParticle& e, ParticleSource&) { e.baseEmissions = SaturateToInt(double(e.size) * 10.0); }

// ---- Tendril light -------------------------------------------------------

int TendrilEmit(CParticle& e, ParticleRecord& p, int) {
    const float base = e.size;
    if (e.sources.empty()) {
        e.sources.assign(kTendrils, ParticleSource{});
        for (int k = 0; k < kTendrils; ++k) {
            ParticleSource& s = e.sources[std::size_t(k)];
            const float a = RandomRange(e, 0.0f, 1.0f);
            const float phi = RandomRange(e, 0.0f, 6.28318f);
            // Tendril 0 starts in the centre and goes straight up; the others start within 0.3
            // sizes and lean outwards the further out they begin. Each start speed has length 0.5.
            const Vector3 v = k == 0 ? Vector3{} : Vector3{a * std::sin(phi), a * std::cos(phi), 0.0f};
            const Vector3 at = V3Add(e.worldPosition, V3Scale(v, base * 0.3f));
            const Vector3 ground{at.x, at.y, SurfaceAt(e, at.x, at.y) + 0.3f};
            SetSourceVector(s, kTendrilPos, ground);
            SetSourceVector(s, kTendrilStart, ground);
            SetSourceVector(s, kTendrilVel, V3Scale(UnitOr(Vector3{v.x, v.y, 0.5f}, Vector3{0, 0, 1}), 0.5f));
            s.w[kTendrilCount].i = 0;
            s.w[kTendrilTicks].i = 0;
        }
    }
    ParticleSource& first = e.sources[0];
    p.colour = 0xFFFFFFFFu;
    p.vecA = Vector3{};
    p.vecB = Vector3{};
    p.velocity = Vector3{};
    const std::int32_t c = first.w[kTendrilCount].i;
    if (c >= 0 && c < 2 * kTendrils) {
        // Emissions come in pairs: c = 4 and 5 both belong to tendril 2. The even one follows the
        // tendril's tip, the odd one is a flash. state is k + 1 so that 0 is left for free
        // particles.
        const int k = c / 2;
        p.frame = 0;
        p.life = 10;
        p.frameTimer = c & 1;
        p.state = k + 1;
        p.position = SourceVector(e.sources[std::size_t(k)], kTendrilPos);
        p.size = 0.0f;
        p.vecA.x = 0.1f;
        first.w[kTendrilCount].i = c + 1;
        if (p.frameTimer == 1) {
            p.vecA.x = k == 0 ? base * 0.4f : (0.5f + 0.9f * DrawUnit(e)) * base * 0.2f;
            p.frame = 12 + std::int32_t(e.Random() & 3u);
            p.size = p.vecA.x;
        }
        return 1;
    }
    p.state = 0;
    p.size = 0.0f;
    if (e.GetLiveCount() < 200 && first.w[kTendrilTicks].i < 5) {
        p.colour = 0x40FFFFFFu;
        p.frame = 8;
        const float t = DrawUnit(e);
        // Squaring the draw favours the rim of the disc. Rim puffs sit lower, are smaller and live
        // 6 updates, against 9 at the centre.
        const float s = 1.0f - t * t;
        const float psi = float(double(e.Random()) * kTendrilPerWord);
        p.vecB = V3Scale(Vector3{s * std::cos(psi), s * std::sin(psi), 0.0f}, base * 0.3f);
        const Vector3 root = SourceVector(first, kTendrilPos);
        p.position = Vector3{root.x + p.vecB.x, root.y + p.vecB.y, root.z + (1.0f - s) * base * 0.1f};
        p.frameTimer = 0;
        p.life = RoundToInt(9.0 - 3.0 * double(s));
        p.vecA.x = (2.0f - s) * (0.1f + 0.04f * DrawUnit(e)) * base;
        return 1;
    }
    const ParticleSource& s = e.sources[e.Random() % std::uint32_t(kTendrils)];
    p.frame = 1;
    p.life = 6;
    p.frameTimer = 1;
    p.vecA.x = 0.06f + 0.03f * DrawUnit(e);
    const float t = DrawUnit(e);
    const Vector3 at = SourceVector(s, kTendrilPos);
    p.position = at;
    // velocity is a place between the tendril's last two positions. The first TendrilUpdate moves
    // the piece from the tip to it, so the pieces fill the gap the tip has jumped over.
    p.velocity = V3Add(V3Scale(at, t), V3Scale(SourceVector(s, kTendrilStart), 1.0f - t));
    return 1;
}

int TendrilUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life < 0)
        return 0;
    if (p.state != 0) {
        if (p.state < 1 || std::size_t(p.state) > e.sources.size())
            return 0;
        // A timer of 0 marks a tip, which copies its source's position until its life ends. A
        // flash already shown at its size is hidden and removed by its first update.
        if (p.frameTimer == 0) {
            p.position = SourceVector(e.sources[std::size_t(p.state - 1)], kTendrilPos);
            p.size = p.vecA.x;
        } else if (p.size == 0.0f) {
            e.baseEmissions = 50;
            p.size = p.vecA.x;
        } else {
            p.size = 0.0f;
            return 0;
        }
        return 1;
    }
    p.colour = WithAlpha(p.colour, TableAt(kTendrilAlpha, p.life) / 4);
    if (p.frameTimer == 1) {
        ++p.frame;
        p.position = p.velocity;
    } else {
        p.frame = NextInGroupOfFour(p.frame);
        p.position = V3Add(p.position, p.vecB);
        p.vecB = V3Scale(p.vecB, 0.6f);
    }
    p.size = p.vecA.x;
    p.vecA.x *= 0.9f;
    return 1;
}

// The old position is saved before moving so that trail pieces can be placed between the two.
// Gravity takes 0.075 per call, so the middle tendril, starting at 0.5, turns downwards after
// seven calls. Emission ends on the tenth.
void TendrilSource(CParticle& e, ParticleSource& s) {
    e.baseEmissions = 50;
    ++s.w[kTendrilTicks].i;
    const Vector3 at = SourceVector(s, kTendrilPos);
    Vector3 v = SourceVector(s, kTendrilVel);
    SetSourceVector(s, kTendrilStart, at);
    SetSourceVector(s, kTendrilPos, V3Add(at, v));
    v.z -= 0.075f;
    SetSourceVector(s, kTendrilVel, v);
    if (s.w[kTendrilTicks].i > 9)
        e.SetFlag(CParticle::kEmitting, false);
}

// ---- Zone exits ----------------------------------------------------------

int ExitAreaEmit(CParticle& e, ParticleRecord& p, int) {
    const float w = e.areaHalfWidth, h = e.areaHalfDepth, c = e.areaCos, s = e.areaSin;
    e.baseEmissions = std::min(RoundToInt(double(w) * double(h)), 40);
    p.colour = e.auxVector.x != 0.0f ? 0x00FF6060u : 0x00FFFFFFu;
    p.life = 15;
    p.frame = std::int32_t(e.Random() & 15u);
    p.frameTimer = 1;
    p.state = 0;
    const float a = DrawSigned(e), b = DrawSigned(e);
    const float x = e.worldPosition.x + a * w * c - b * h * s;
    const float y = e.worldPosition.y + b * h * c + a * w * s;
    p.position = Vector3{x, y, SurfaceAt(e, x, y) + 0.1f};
    p.size = 0.0f;
    // Holds the size to show, largest in the middle of the area. Size and alpha start at 0, so
    // nothing is visible before the first update.
    p.velocity = Vector3{(0.7f + 0.6f * DrawUnit(e)) * (1.9f - a * a - b * b) * 0.05f, 0.0f, 0.0f};
    return 1;
}

int ExitAreaUpdate(CParticle&, ParticleRecord& p) {
    // Looked up before life is lowered, so the first update uses entry 15. Swapping the two lines
    // would skip the first step of the fade-in.
    p.colour = WithAlpha(p.colour, TableAt(kExitAlpha, p.life));
    if (--p.life < 0)
        return 0;
    p.position.z += 0.05f;
    p.frame = NextInGroupOfFour(p.frame);
    p.size = p.velocity.x;
    return 1;
}

// The first particle is the glow in the centre; the rest start at distance e.size and move inwards
// by 1/18 of it per update. With 15 surviving updates they cover five sixths of the way and fade
// out before reaching the centre.
int ExitGatherEmit(CParticle& e, ParticleRecord& p, int) {
    p.vecA = Vector3{};
    p.vecB = Vector3{};
    p.velocity = Vector3{};
    if (e.particles.empty()) {
        p.life = 4;
        p.state = 1;
        p.frame = 12;
        p.position = e.worldPosition;
    } else {
        p.life = 15;
        p.state = 0;
        p.frame = std::int32_t(e.Random() % 12u);
        const Vector3 dir = UnitOr(DrawBallPointXY(e), Vector3{0.0f, 0.0f, 1.0f});
        p.velocity = V3Scale(dir, e.size);
        p.position = V3Add(e.worldPosition, p.velocity);
        p.vecB = V3Scale(p.velocity, -1.0f / 18.0f);
        p.vecA.x = e.size * 0.05f;
    }
    p.colour = 0x00FFFFFFu;
    p.size = 0.0f;
    return 1;
}

int ExitGatherUpdate(CParticle& e, ParticleRecord& p) {
    if (p.state == 0) {
        if (--p.life < 0)
            return 0;
        // Losing the carrier cuts the remaining life to 4, which lands on the fading end of the
        // alpha table, so pieces vanish within a few updates instead of popping out.
        if (!e.GetCarrier())
            p.life = std::min(p.life, 4);
        p.frame = NextInGroupOfFour(p.frame);
        p.position = V3Add(p.position, p.vecB);
        p.size = p.vecA.x;
        p.colour = WithAlpha(p.colour, TableAt(kExitAlpha, p.life));
        return 1;
    }
    // The glow's life is used up only after the carrier is gone. Until then its size flickers by
    // 20 percent either way around the value built up in ExitGatherSource.
    if (!e.GetCarrier()) {
        if (--p.life < 0)
            return 0;
        p.colour = WithAlpha(p.colour, TableAt(kExitAlpha, p.life));
        p.size *= 0.6f;
        return 1;
    }
    const float glow = e.sources.empty() ? 0.0f : e.sources[0].w[kGlowSize].f;
    p.colour = 0xFFFFFFFFu;
    p.size = (0.8f + 0.4f * DrawUnit(e)) * glow;
    return 1;
}

// Tests the old counter, so a value of 0 allows one more normal call and the next one stops the
// emitter. The ramp adds 0.4 per call; from 0, the emission count runs 0, 1, 1, 2 and so on up to
// 8.
void ExitGatherSource(CParticle& e, ParticleSource& s) {
    const std::int32_t before = s.w[kGlowCounter].i;
    s.w[kGlowCounter].i = before - 1;
    if (before < 0)
        e.StopAndDetach();
    s.w[kGlowSize].f += e.size * 0.02f;
    s.w[kGlowRamp].f += 0.4f;
    e.baseEmissions = std::min(RoundToInt(s.w[kGlowRamp].f), 8);
}

// ---- Route and target ----------------------------------------------------

float RouteFade(int life) { return life >= 0 && life < 16 ? kRouteFade[life] : life < 0 ? 0.0f : 1.0f; }

std::uint32_t RouteColour(float kind) {
    if (kind == 1.0f)
        return 0x40FF40u;
    if (kind == 2.0f)
        return 0xFF8028u;
    return 0xB0B0B0u;
}

// Places one point per index, with the index taken as ticks into the future, until it passes
// areaHalfDepth. An object that is not a CMapObject has no prediction and gives the same place
// each time, so it gets a single point unless it moves.
int RouteEmit(CParticle& e, ParticleRecord& p, int index) {
    if (e.sources.empty()) {
        e.sources.assign(1, ParticleSource{});
        SetSourceVector(e.sources[0], kRouteLast, Vector3{-1.0f, -1.0f, -1.0f});
        e.sources[0].w[kRouteColour].i = std::int32_t(RouteColour(e.areaHalfWidth));
    }
    CObject3D* carrier = e.GetCarrier();
    if (!carrier || float(index) > e.areaHalfDepth)
        return 0;
    IEffectsWorld* world = e.GetEffectsWorld();
    const std::int32_t now = world ? world->GetTickCount() : 0;
    auto* moving = dynamic_cast<CMapObject*>(carrier);
    const Vector3 at = moving ? moving->PredictPosition(float(std::int64_t(now) + index)) : carrier->GetLocalPosition();
    ParticleSource& s = e.sources[0];
    const Vector3 last = SourceVector(s, kRouteLast);
    // A point equal to the last one is refused, so a carrier that stands still or has arrived does
    // not pile points on one spot. The start value of -1 in each coordinate stands for no point
    // yet.
    if (at.x == last.x && at.y == last.y && at.z == last.z)
        return 0;
    SetSourceVector(s, kRouteLast, at);
    p.position = Vector3{at.x, at.y, TopSurfaceAt(e, at.x, at.y) + 0.15f};
    p.size = 0.07f;
    p.frame = 15;
    // Marks a life still to be set. It depends on how many points the route gets, which is not
    // known during emission, so RouteUpdate works it out from the index kept in frameTimer.
    p.life = -10;
    p.frameTimer = index;
    p.state = 0;
    p.colour = std::uint32_t(s.w[kRouteColour].i) & 0xFFFFFFu;
    return 1;
}

int RouteUpdate(CParticle& e, ParticleRecord& p) {
    if (p.life == -10) {
        const std::int64_t n = std::max(e.GetLiveCount(), 1);
        // Points further along live longer, so the route disappears from its start: of 40 points,
        // index 0 gets 7 and index 39 gets 14. The count is at least 1 to avoid dividing by zero.
        p.life = std::int32_t(std::int64_t(p.frameTimer) * 8 / n + 7);
    }
    if (--p.life < 0)
        return 0;
    p.colour = WithAlpha(p.colour, RoundToInt(double(RouteFade(p.life)) * 255.0));
    return 1;
}

void RouteSource(CParticle& e, ParticleSource&) { e.SetFlag(CParticle::kEmitting, false); }

// Indices 0 to 127 form a ring and 128 to 255 four diagonal arms of 32; higher ones are refused.
// All start at the centre and differ in velocity, so the figure takes shape as it spreads.
int TargetEmit(CParticle& e, ParticleRecord& p, int index) {
    if (e.sources.empty() || index < 0)
        return 0;
    if (index < 128) {
        const float a = float(index) * 0.049140625f;
        p.velocity = Vector3{0.1f * std::sin(a), 0.1f * std::cos(a), 0.0f};
    } else {
        const int j = index - 128, k = j / 32;
        if (k > 3)
            return 0;
        // Runs from 0 to 0.1 along an arm, so the arm's outermost point moves as fast as the ring
        // and stays on it.
        const float t = float(j % 32) * 0.0032258064f;
        p.velocity = Vector3{t * kCrossX[k], t * kCrossY[k], 0.0f};
    }
    p.position = e.worldPosition;
    p.size = 0.0f;
    p.life = 6;
    p.frame = 15;
    p.state = 0;
    p.vecA = Vector3{0.07f, 1.0f, 0.0f};
    p.colour = std::uint32_t(e.sources[0].w[kTargetColour].i) & 0xFFFFFFu;
    return 1;
}

int TargetUpdate(CParticle& e, ParticleRecord& p) {
    if (--p.life < 0)
        return 0;
    p.colour = WithAlpha(p.colour, TableAt(kTargetAlpha, p.life));
    p.position = V3Add(p.position, p.velocity);
    float z = SurfaceAt(e, p.position.x, p.position.y) + 0.1f;
    if (!e.sources.empty()) {
        const ParticleSource& s = e.sources[0];
        const Vector3 n = SourceVector(s, kPlaneNormal);
        // Height of the tilted surface below the particle, with n.z already holding the
        // reciprocal. For a normal of (0.6, 0, 0.8), n.z is 1.25, and one unit along x lowers the
        // plane by 0.75. The higher of plane and ground is used.
        const float plane = s.w[kPlaneHeight].f - ((p.position.x - e.worldPosition.x) * n.x +
                                                   (p.position.y - e.worldPosition.y) * n.y) *
                                                      n.z;
        z = std::max(z, plane + 0.1f);
    }
    p.position.z = z;
    p.velocity = V3Scale(p.velocity, 1.05f);
    p.size = p.vecA.x;
    p.vecA.x *= p.vecA.y;
    return 1;
}

// The surface is looked up on the first call and kept for TargetUpdate. Inverting normal.z here
// saves a division per particle, and a zero is left alone so it is not divided by. The second call
// ends emission.
void TargetSource(CParticle& e, ParticleSource& s) {
    if (s.w[kTargetCounter].i == 0) {
        float height = 0.0f;
        Vector3 normal{0.0f, 0.0f, 1.0f};
        IEffectsWorld* world = e.GetEffectsWorld();
        if (!world || !world->GetRaisedSurface(e.worldPosition.x, e.worldPosition.y, height, normal)) {
            height = 0.0f;
            normal = Vector3{0.0f, 0.0f, 1.0f};
        }
        if (normal.z != 0.0f)
            normal.z = 1.0f / normal.z;
        s.w[kPlaneHeight].f = height;
        SetSourceVector(s, kPlaneNormal, normal);
    }
    if (++s.w[kTargetCounter].i > 1)
        e.SetFlag(CParticle::kEmitting, false);
}

// ---- Bag -----------------------------------------------------------------

int BagEmit(CParticle& e, ParticleRecord& p, int) {
    const int live = e.GetLiveCount();
    if (live < kBagBalls) {
        if (std::size_t(live) >= e.sources.size())
            return 0;
        p.state = live;
        p.colour = 0x00FFFFFFu;
        p.life = 15;
        p.frame = std::int32_t(e.Random() & 3u);
        p.position = e.worldPosition;
        p.size = 0.0f;
        return 1;
    }
    if (e.sources.empty())
        return 0;
    const ParticleSource& s = e.sources[e.Random() % std::uint32_t(e.sources.size())];
    const int age = BagAge(s);
    p.colour = BagRgb(age);
    // A spark does not outlast its ball's current flight by much: a timer of 0 gives a life of 1,
    // which the first update removes.
    p.life = std::min<std::int64_t>(std::int64_t(s.w[kBagTimer].i) + 1, 5);
    p.frame = 4;
    p.state = -1;
    // Lies between -1 and 0, so the spark is placed somewhere along the step the ball has just
    // made.
    const float t = DrawUnit(e) - 1.0f;
    p.position = V3Add(SourceVector(s, kBagPos), V3Scale(SourceVector(s, kBagShown), t));
    p.size = BagSizeFactor(age) * e.size * 0.1f;
    return 1;
}

int BagUpdate(CParticle& e, ParticleRecord& p) {
    if (p.state >= 0) {
        if (std::size_t(p.state) >= e.sources.size())
            return 0;
        const ParticleSource& s = e.sources[std::size_t(p.state)];
        if (s.w[kBagTimer].i == kBagGone)
            return 0;
        const int age = BagAge(s);
        p.frame = (p.frame + 1) & 3;
        p.position = SourceVector(s, kBagPos);
        p.size = BagSizeFactor(age) * e.size * 0.15f;
        p.colour = TableAt(kBagAlpha, std::min(p.life, 9)) << 24 | BagRgb(age);
        const Vector3 shown = SourceVector(s, kBagShown);
        // A zero step means the ball has just been restarted elsewhere. Making the previous values
        // equal to the current ones keeps the jump from being treated as movement.
        if (shown.x == 0.0f && shown.y == 0.0f && shown.z == 0.0f) {
            p.prevPosition = p.position;
            p.prevSize = p.size;
            p.prevColour = p.colour;
            p.size = e.size * 0.15f;
        }
        return 1;
    }
    if (--p.life < 1)
        return 0;
    ++p.frame;
    p.colour = WithAlpha(p.colour, TableAt(kBagAlpha, p.life));
    return 1;
}

// Runs one ball's cycle: it flies while the timer is 0 or more, then restarts at the carrier with
// a new age, place and velocity. Without a carrier it is marked as gone instead.
void BagSource(CParticle& e, ParticleSource& s) {
    const float base = e.size;
    const std::int32_t timer = s.w[kBagTimer].i;
    s.w[kBagTimer].i = timer > -1000 ? timer - 1 : kBagGone;
    if (s.w[kBagTimer].i >= 0) {
        s.w[kBagAge].i = std::min(s.w[kBagAge].i + 1, 11);
        Vector3 v = SourceVector(s, kBagVel);
        // On average one step in six gives the ball a small push, which makes its path wander.
        if (e.Random() % 6u == 0)
            v = V3Add(v, V3Scale(DrawRangeBall(e), base * 0.05f));
        SetSourceVector(s, kBagVel, v);
        SetSourceVector(s, kBagPos, V3Add(SourceVector(s, kBagPos), v));
        SetSourceVector(s, kBagShown, v);
        return;
    }
    if (!e.GetCarrier()) {
        s.w[kBagTimer].i = kBagGone;
        return;
    }
    s.w[kBagAge].i = std::int32_t(e.Random() % 3u);
    const float spread = 0.2f * base;
    Vector3 at = e.worldPosition;
    at.x += RandomRange(e, -spread, spread);
    at.y += RandomRange(e, -spread, spread);
    at.z += RandomRange(e, -spread, spread);
    SetSourceVector(s, kBagPos, at);
    SetSourceVector(s, kBagVel, V3Scale(DrawBallPoint(e), base * 0.2f));
    // A timer of 7 to 9 gives as many flying steps before the next restart. Starting from an age
    // of at most 2, nine steps reach at most 11, the last colour.
    s.w[kBagTimer].i = 7 + std::int32_t(e.Random() % 3u);
    SetSourceVector(s, kBagShown, Vector3{});
}

} // namespace particletypes
