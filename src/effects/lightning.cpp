// Lightning shape table, bolt segments, bolts and their manager.
#include "effects/lightning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/effects_world.h"
#include "effects/particle.h"
#include "effects/particle_manager.h"
#include "foundation/resource_pack.h"
#include "render/visualizator.h"
#include "services/log_channels.h"

namespace {

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Scale(const Vector3& a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A vector of length zero, or one whose length is not a number, gives the zero vector instead of a
// division that would spread bad values.
Vector3 ScaledTo(const Vector3& v, float length) {
    const float l = VectorLength(v);
    if (!(l > 0.0f))
        return Vector3{};
    return Scale(v, length / l);
}

// The process-wide scratch rows of the segment builds.
float g_rowA[kShapeColumns];
// Build fills both rows and reads them back before it returns, so segments must be built one after
// another, not at the same time.
float g_rowB[kShapeColumns];

// Branch sway frequencies, one pair per branch.
constexpr float kSway[CLightning::kBranches][2] = {{2.0f, 3.0f}, {2.5f, 1.8f},  {0.3f, 0.8f},
                                                   {1.2f, 1.3f}, {3.0f, 5.1f}, {2.1f, 1.76f}};
// The weight of the bolt's start in each branch's root: 0.2 puts the root at 20% start and 80%
// end, close to the end.
constexpr float kFractions[CLightning::kBranches] = {0.2f, 0.3f, 0.5f, 0.8f, 0.9f, 0.9f};

bool g_tableLoaded = false;

} // namespace

// The table starts as zeros, so bolts built before a successful load have no offsets and come out
// straight.
ShapeTable& LightningShapeTable() {
    static ShapeTable table = {};
    return table;
}

// Returns the number of whole rows read. The table is cleared first, so short or null data leaves
// zeros in the rest. Bytes past the table's size and a last word of fewer than four bytes are
// ignored.
int ParseLightningTable(const std::uint8_t* data, std::size_t size, ShapeTable& table) {
    std::memset(table, 0, sizeof(ShapeTable));
    const std::size_t bytes = data ? std::min(size, kShapeTableBytes) : 0;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        // Putting the word together byte by byte reads little-endian data alike on any host and
        // asks for no alignment.
        const std::uint32_t word = std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                                   std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24;
        float value;
        std::memcpy(&value, &word, 4);
        // A value that is not finite would spread through every bolt drawn from its row.
        table[i / 4 / kShapeColumns][i / 4 % kShapeColumns] = std::isfinite(value) ? value : 0.0f;
    }
    return int(bytes / (std::size_t(kShapeColumns) * 4));
}

// Returns 1 once lightning.dat has been opened and parsed, even if it was too short to fill the
// table. On a failure the reason is logged and the table is left as it was.
int LoadLightningTable(const std::string& resourcePath) {
    CMappedResource pack;
    const std::string path = resourcePath + "gfx.res";
    if (!pack.TryOpenResource(path.c_str(), 0)) {
        GraphicsLog << "LoadLightningTable: " << pack.GetLastError() << std::endl;
        return 0;
    }
    int size = 0;
    void* data = pack.OpenFile("lightning.dat", &size);
    if (!data) {
        GraphicsLog << "Unable to open file gfx.res\\lightning.dat" << std::endl;
        pack.Close();
        return 0;
    }
    // The data must be parsed before CloseFile gives it back; a negative size counts as empty.
    ParseLightningTable(static_cast<const std::uint8_t*>(data), std::size_t(std::max(size, 0)), LightningShapeTable());
    pack.CloseFile(data);
    pack.Close();
    return 1;
}

// ---- knots and segments ----

void BoltKnot::Randomize(CRandom& random, float length) {
    // The mask keeps the row within 0 to 15, the half of the table used by the lasting knots.
    // EvaluateOffsets moves its jitter knot into the other half.
    row0 = std::int32_t(IsaacNextRandom(random) & 15u);
    const float c0 = SignedFromRandom(IsaacNextRandom(random));
    row1 = std::int32_t(IsaacNextRandom(random) & 15u);
    const float c1 = SignedFromRandom(IsaacNextRandom(random));
    FromComponents(c0, c1, length);
}

// Scales the pair so that its squares add up to length squared. Components 0.3 and 0.4 with length
// 2 have l = 0.5 and become 1.2 and 1.6.
void BoltKnot::FromComponents(float c0, float c1, float length) {
    const float l = std::sqrt(c0 * c0 + c1 * c1);
    // Both draws at exactly 0 give no direction: a knot of no weight.
    if (!(l > 0.0f)) {
        amp0 = amp1 = 0.0f;
        return;
    }
    amp0 = c0 * length / l;
    amp1 = c1 * length / l;
}

// Sets the line, the side axes and the point count, but neither knots nor clock, so a moved
// segment keeps its wriggle. Ends that are not finite return false and change nothing. The points
// keep old or zero positions until Build runs.
bool BoltSegment::SetEnds(const Vector3& from, const Vector3& to) {
    if (!Finite(from) || !Finite(to))
        return false;
    const Vector3 d = Sub(to, from);
    const float l = VectorLength(d);
    if (!std::isfinite(l))
        return false;
    start = from;
    int n;
    float a;
    if (l < 10.0f) {
        n = 48;
        a = l;
    } else if (l > 15.0f) {
        n = 72;
        a = 15.0f;
    } else {
        // Five points per unit of length, rounded down to a multiple of four: a length of 12.2
        // gives 61, then 60. At lengths 10 and 15 this yields 48 and 72, so the count does not
        // jump where the fixed cases take over.
        n = RoundToInt(5.0 * double(l)) & ~3;
        a = l;
    }
    // The scratch rows and the table's rows hold kShapeColumns values, so a larger count would run
    // past their ends.
    n = std::clamp(n, 4, kShapeColumns);
    // This is the cross product of d with the slightly tilted axis (0.013, -0.0666, 1), so u is at
    // right angles to the bolt. The tilt matters for vertical bolts: with an untilted z axis u
    // would be zero and they would lose their sideways offsets.
    const Vector3 u{d.y + 0.0666f * d.z, 0.013f * d.z - d.x, -0.0666f * d.x - 0.013f * d.y};
    Vector3 v;
    VectorCross(v, u, d);
    dirU = ScaledTo(u, a);
    dirV = ScaledTo(v, a);
    // Dividing by n, not n - 1, leaves the last point one step short of the end; EndPoint adds the
    // full n steps and lands on it.
    step = Scale(d, 1.0f / float(n));
    if (int(points.size()) != n)
        points.assign(std::size_t(n), PointRecord{0.0f, 0.0f, 0.0f, 1.0f});
    return true;
}

void BoltSegment::RandomizeKnots(CRandom& random, float amplitude) {
    for (int k = 0; k < 3; ++k) {
        knotsU[k].Randomize(random, amplitude);
        knotsV[k].Randomize(random, amplitude);
    }
}

Vector3 BoltSegment::EndPoint() const { return Add(start, Scale(step, float(points.size()))); }

// Fills both curves with one offset per point. Each curve blends three knots that slide along as
// time passes, then adds a jitter knot drawn anew on each call, so the bolt flickers even when the
// time has not moved.
void BoltSegment::EvaluateOffsets(CRandom& random, float now, float* curveU, float* curveV, float amplitude) {
    float e = now - clock;
    if (!std::isfinite(e))
        e = 0.0f;
    // The cap bounds the catch-up loop after a long gap. The clock moves only by the steps taken,
    // so any remainder is left for later calls.
    if (e > 100.0f)
        e = 100.0f;
    // Each whole unit of time shifts the knots by one and draws a new first one. A gap of 2.5
    // takes two steps and leaves e at 0.5.
    while (e > 1.0f) {
        knotsU[2] = knotsU[1];
        knotsU[1] = knotsU[0];
        knotsU[0].Randomize(random, amplitude);
        knotsV[2] = knotsV[1];
        knotsV[1] = knotsV[0];
        knotsV[0].Randomize(random, amplitude);
        clock += 1.0f;
        e -= 1.0f;
    }
    const float t = e;
    // Quadratic spline weights that sum to 1; t = 0.5 gives 0.125, 0.75 and 0.125. At t = 1 they
    // are 0.5, 0.5 and 0, which after a shift equal those at t = 0, so the curve does not jump
    // when the knots move on.
    const float w[3] = {t * t / 2.0f, t + 0.5f - t * t, 0.5f - t + t * t / 2.0f};
    const ShapeTable& table = LightningShapeTable();
    const int n = GetPointCount();
    for (int curve = 0; curve < 2; ++curve) {
        const BoltKnot* knots = curve == 0 ? knotsU : knotsV;
        float* out = curve == 0 ? curveU : curveV;
        BoltKnot j;
        j.Randomize(random, amplitude);
        // Jitter reads rows 16 to 31, which the sliding knots do not touch.
        j.row0 += 16;
        j.row1 += 16;
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += w[k] * (knots[k].amp0 * table[knots[k].row0 & 15][i] + knots[k].amp1 * table[knots[k].row1 & 15][i]);
            out[i] = sum + j.amp0 * table[j.row0][i] + j.amp1 * table[j.row1][i];
        }
    }
}

// Lays the points along the line and pushes them sideways by the two curves. Subtracting the first
// offset and a linear slope pins the first point to the start and brings the last one close to the
// line: with 48 points and a rise of 4.8, the last keeps an offset of 0.1.
void BoltSegment::Build(CRandom& random, float now, float amplitude) {
    const int n = GetPointCount();
    if (n == 0)
        return;
    EvaluateOffsets(random, now, g_rowA, g_rowB, amplitude);
    const float slopeA = (g_rowA[n - 1] - g_rowA[0]) / float(n);
    const float slopeB = (g_rowB[n - 1] - g_rowB[0]) / float(n);
    for (int i = 0; i < n; ++i) {
        const float fi = float(i);
        const float oa = g_rowA[i] - g_rowA[0] - fi * slopeA;
        const float ob = g_rowB[i] - g_rowB[0] - fi * slopeB;
        points[std::size_t(i)] = PointRecord{start.x + fi * step.x + oa * dirU.x + ob * dirV.x,
                                             start.y + fi * step.y + oa * dirU.y + ob * dirV.y,
                                             start.z + fi * step.z + oa * dirU.z + ob * dirV.z, 1.0f};
    }
}

// Only widens the box it is given, so the caller must seed it, as UpdateBounds does with inverted
// extremes.
void BoltSegment::ExtendBounds(Vector3& lo, Vector3& hi) const {
    for (const PointRecord& p : points) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
}

// ---- the bolt ----

CLightning::~CLightning() { ReleaseTextures(); }

void CLightning::ReleaseTextures() {
    for (TextureReference* r : {&bolt_, &glow_})
        if (r->texture) {
            r->texture->Release();
            r->texture = nullptr;
        }
}

// Returns the bolt to its unset state and has the manager hold a reference until its next DrawAll,
// so a bolt its creator releases at once can still be drawn for one frame.
int CLightning::Init() {
    kind_ = 1.0f;
    sway_ = 0.1f;
    setUp_ = false;
    ReleaseTextures();
    if (manager_)
        manager_->Hold(this);
    return 1;
}

void CLightning::Done() {
    kind_ = 1.0f;
    sway_ = 0.1f;
    setUp_ = false;
    ReleaseTextures();
}

// Bolts use the effects world's generator when there is one, and the shared generator otherwise.
CRandom& CLightning::Random() {
    IEffectsWorld* world = manager_ ? manager_->GetEffectsWorld() : nullptr;
    return world ? world->GetRandom() : SharedRandom();
}

// Client time divided by four, so the knots move on once in four ticks. Without a world the time
// stays 0 and only the jitter changes the shape.
float CLightning::BoltClock() {
    IEffectsWorld* world = manager_ ? manager_->GetEffectsWorld() : nullptr;
    return world ? world->GetClientTime() / 4.0f : 0.0f;
}

Vector3 CLightning::RandomOffset(float r) {
    CRandom& g = Random();
    Vector3 o;
    o.x = -r + 2.0f * r * UnitFromRandom(IsaacNextRandom(g));
    o.y = -r + 2.0f * r * UnitFromRandom(IsaacNextRandom(g));
    o.z = -r + 2.0f * r * UnitFromRandom(IsaacNextRandom(g));
    return o;
}

// The sign of `kind` selects the form. Above zero, branches leave the main bolt and its end glows;
// below zero, the main bolt is 1.5 times as wide, has no glow and is reshaped only by MoveEnds; at
// zero, the branches run beside the main bolt and both ends glow. Unusable arguments leave the
// bolt as it was.
void CLightning::SetUp(const Vector3& start, const Vector3& end, float kind, bool demon) {
    // Ends or a kind that are not finite would build no bolt at all.
    if (!Finite(start) || !Finite(end) || !std::isfinite(kind) || !std::isfinite(VectorLength(Sub(end, start))))
        return;
    CRandom& g = Random();
    const float tau = BoltClock();
    kind_ = kind;
    sway_ = kind > 0.0f ? 0.05f : 0.3f;
    // A height difference of 30, within 0.01, gets the small sway whatever the kind.
    if (std::fabs(std::fabs(end.z - start.z) - 30.0f) < 0.01f)
        sway_ = 0.05f;
    const float a = Amplitude();
    main_.SetEnds(start, end);
    // Starting the clock at the present time keeps the first build from shifting out the knots
    // drawn just below.
    main_.clock = tau;
    main_.RandomizeKnots(g, a);
    main_.width = std::fabs(kind) * (kind < 0.0f ? 1.5f : 1.0f);
    if (kind != 0.0f) {
        for (int k = 0; k < kBranches; ++k) {
            fractions_[k] = kFractions[k];
            const Vector3 p = Add(Scale(start, fractions_[k]), Scale(end, 1.0f - fractions_[k]));
            BoltSegment& b = branches_[k];
            b.SetEnds(p, end);
            b.clock = tau;
            b.RandomizeKnots(g, a);
            b.width = std::fabs(kind) * (0.7f + 0.8f * UnitFromRandom(IsaacNextRandom(g))) * 0.5f;
        }
    } else {
        main_.width = 4.0f;
        for (int k = 0; k < kBranches; ++k) {
            // One offset serves both ends, so the branch runs parallel to the main bolt, at a
            // distance that grows with the bolt's length.
            const float r = 0.05f * VectorLength(Sub(start, end));
            const Vector3 o = RandomOffset(r);
            BoltSegment& b = branches_[k];
            b.SetEnds(Add(start, o), Add(end, o));
            b.clock = tau;
            b.RandomizeKnots(g, a);
            b.width = 2.45f + 2.8f * UnitFromRandom(IsaacNextRandom(g));
        }
    }
    // Must come before UpdateShapes, which does nothing on a bolt that is not set up.
    setUp_ = true;
    UpdateShapes();
    UpdateBounds();
    // Draw reshapes the bolt without measuring it again, so the box gets a margin of one unit on
    // each side, and the radius below is taken from the enlarged corner.
    for (int i = 0; i < 3; ++i) {
        bounds_.first[i] -= 1.0f;
        bounds_.second[i] += 1.0f;
    }
    bounds_.radius = VectorLength(Vector3{bounds_.second[0], bounds_.second[1], bounds_.second[2]});
    SetTextureByName(glow_, 6, demon ? "DemonLight" : "SmtgLight");
    SetTextureByName(bolt_, 6, demon ? "DemonLightning" : "Lightning");
}

// Moves a bolt that is already set up. Knots, clocks and widths stay, so the shape carries on
// instead of starting over.
void CLightning::MoveEnds(const Vector3& start, const Vector3& end) {
    if (!setUp_ || !Finite(start) || !Finite(end) || !std::isfinite(VectorLength(Sub(end, start))))
        return;
    main_.SetEnds(start, end);
    if (kind_ == 0.0f) {
        for (BoltSegment& b : branches_) {
            const Vector3 o = RandomOffset(0.05f * VectorLength(Sub(start, end)));
            b.SetEnds(Add(start, o), Add(end, o));
        }
    } else {
        for (int k = 0; k < kBranches; ++k)
            branches_[k].SetEnds(Add(Scale(start, fractions_[k]), Scale(end, 1.0f - fractions_[k])), end);
    }
    // Draw does not rebuild bolts of negative kind, so they have to take their new shape here; the
    // others get theirs when drawn.
    if (kind_ < 0.0f)
        UpdateShapes();
    UpdateBounds();
}

void CLightning::UpdateShapes() {
    if (!setUp_)
        return;
    CRandom& g = Random();
    const float tau = BoltClock();
    const float a = Amplitude();
    // The main bolt is built first because the branches take their roots from its finished points.
    main_.Build(g, tau, a);
    const int n = main_.GetPointCount();
    if (kind_ != 0.0f && n > 0) {
        const Vector3 e = main_.EndPoint();
        for (int k = 0; k < kBranches; ++k) {
            BoltSegment& b = branches_[k];
            // The branch's far end swings about the main bolt's end. With sway 0.05, fraction 0.9
            // and side axes of length 15, it moves at most 0.675 along each axis.
            const float m = sway_ * fractions_[k];
            const float s1 = m * std::sin(0.25f * tau * kSway[k][0]);
            const float s2 = m * std::sin(0.25f * tau * kSway[k][1]);
            const Vector3 target = Add(e, Add(Scale(main_.dirU, s1), Scale(main_.dirV, s2)));
            // The fraction counts from the end: 0.2 on a bolt of 60 points picks point 48. The
            // clamp keeps the index within the array for any fraction.
            const int i = std::clamp(RoundToInt((1.0 - double(fractions_[k])) * n), 0, n - 1);
            const PointRecord& p = main_.points[std::size_t(i)];
            b.start = Vector3{p.x, p.y, p.z};
            if (b.GetPointCount() > 0)
                b.step = Scale(Sub(target, b.start), 1.0f / float(b.GetPointCount()));
        }
    }
    for (BoltSegment& b : branches_)
        b.Build(g, tau, a);
}

// Stores the box as a centre and two corners relative to it. The corners mirror each other, so the
// length of one is the radius.
void CLightning::UpdateBounds() {
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    main_.ExtendBounds(lo, hi);
    for (const BoltSegment& b : branches_)
        b.ExtendBounds(lo, hi);
    const Vector3 c{(lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f};
    const Vector3 l = Sub(lo, c), h = Sub(hi, c);
    bounds_.flags = 3;
    bounds_.centre[0] = c.x;
    bounds_.centre[1] = c.y;
    bounds_.centre[2] = c.z;
    bounds_.first[0] = l.x;
    bounds_.first[1] = l.y;
    bounds_.first[2] = l.z;
    bounds_.second[0] = h.x;
    bounds_.second[1] = h.y;
    bounds_.second[2] = h.z;
    bounds_.spare[0] = bounds_.spare[1] = bounds_.spare[2] = 0.0f;
    bounds_.radius = VectorLength(h);
}

// Returns 0 only when the bolt's own texture cannot be bound; a culled bolt counts as drawn, and a
// missing glow is passed over.
int CLightning::Draw(CVisualizator& device) {
    // A bolt registered but not yet set up has no knots to draw.
    if (!setUp_)
        return 1;
    if (!BindEffectTexture(device, bolt_))
        return 0;
    int c = 0;
    if (CDXTransformLibrary* library = device.GetTransformLibrary())
        c = library->TestBounds(bounds_);
    // A result of 2 skips the bolt; any other is handed on to DrawRibbon. The rebuild comes after
    // this test, so skipped bolts cost no reshaping, and their knots catch up when they are next
    // drawn.
    if (c == 2)
        return 1;
    if (kind_ >= 0.0f)
        UpdateShapes();
    CRandom& g = Random();
    auto ribbon = [&](BoltSegment& s) {
        if (s.points.empty())
            return;
        if (kind_ >= 0.0f) {
            const float length = VectorLength(s.step) * float(s.points.size()) * 0.6f;
            // Picks one of four texture bands, starting at 0, 0.25, 0.5 or 0.75, afresh for each
            // ribbon and each draw.
            const float v = 0.25f * float(IsaacNextRandom(g) & 3u);
            device.DrawRibbon(s.points.data(), std::uint32_t(s.points.size()), s.width, c, length, v, 0.25f);
        } else {
            device.DrawRibbon(s.points.data(), std::uint32_t(s.points.size()), s.width, c, 0.0f, 0.0f, 0.25f);
        }
    };
    ribbon(main_);
    for (BoltSegment& b : branches_)
        ribbon(b);
    const Vector3 s = main_.start, e = main_.EndPoint();
    // The glow measures 11% of the bolt's length. For positive kinds it is kept between 0.5 and
    // 1.2, so a bolt of length 20 gets 1.2 instead of 2.2.
    float r = 0.11f * VectorLength(Sub(s, e));
    if (kind_ > 0.0f)
        r = std::clamp(r, 0.5f, 1.2f);
    if (kind_ >= 0.0f)
        DrawGlow(device, e, r);
    if (kind_ == 0.0f)
        DrawGlow(device, s, r);
    return 1;
}

// Builds a glow from eight sprites set in a row from the point toward the camera, each smaller
// than the last like slices of a half ball: the fifth, at half the radius, is about 0.866 of the
// full size.
void CLightning::DrawGlow(CVisualizator& device, const Vector3& point, float radius) {
    static float cells[15][4];
    static bool built = false;
    if (!built) {
        for (int k = 0; k < 15; ++k) {
            // Cells run four to a row with v falling: cell 5 starts at u 0.25, v 0.5. They are
            // static because the sprite records point into them.
            const float u = 0.25f * float(k % 4), v = 0.75f - 0.25f * float(k / 4);
            cells[k][0] = u;
            cells[k][1] = v;
            cells[k][2] = u + 0.25f;
            cells[k][3] = v + 0.25f;
        }
        built = true;
    }
    if (!BindEffectTexture(device, glow_))
        return;
    IEffectsWorld* world = manager_ ? manager_->GetEffectsWorld() : nullptr;
    Vector3 dir = Sub(world ? world->GetCameraPosition() : Vector3{}, point);
    const float l = VectorLength(dir);
    // With the camera exactly at the point the direction stays zero and all the slices lie on the
    // point.
    if (l > 0.0f)
        dir = Scale(dir, 1.0f / l);
    const std::int64_t tick = world ? world->GetTickCount() : 0;
    // The tick moves the animation on, and the point's x shifts its phase. Adding 15 and taking
    // the remainder again keeps the index from going negative: a sum of -7 gives 8.
    const std::int64_t f0 = ((tick + RoundToInt(15.0 * double(point.x))) % 15 + 15) % 15;
    PointRecord points[8];
    SpriteRecord sprites[8];
    for (int i = 0; i < 8; ++i) {
        const float t = 0.125f * float(i);
        const Vector3 c = Add(point, Scale(dir, t * radius));
        points[i] = PointRecord{c.x, c.y, c.z, radius * std::sqrt(1.0f - t * t)};
        sprites[i] = SpriteRecord{0xA0FFFFFFu, cells[(f0 + 2 * i) % 15]};
    }
    device.DrawClipped(false, points, 8, sprites);
}

// ---- the manager ----

CLightningManager::~CLightningManager() { holds_.clear(); }

int CLightningManager::Init() {
    if (!g_tableLoaded) {
        // Set before the load is tried, so the table is read once per process, and a failed load
        // is not repeated by later managers.
        g_tableLoaded = true;
        LoadLightningTable(resourcePath_);
    }
    return CBaseManager::Init();
}

void CLightningManager::Done() {
    std::vector<CLightning*> holds;
    // The list is emptied before the releases, so a release that leads back to this manager cannot
    // disturb the loop.
    holds.swap(holds_);
    for (CLightning* bolt : holds)
        bolt->Release();
    CBaseManager::Done();
}

CBaseObject* CLightningManager::CreateInstant(int) { return new CLightning(this); }

// The caller receives a reference of its own and must release it; null comes back when no instance
// could be registered.
CLightning* CLightningManager::CreateBolt() {
    auto* bolt = static_cast<CLightning*>(RegisterInstant(30, -1));
    if (bolt)
        bolt->AddRef();
    return bolt;
}

// Adds one reference per entry in the list, paid back by the next DrawAll or by Done.
void CLightningManager::Hold(CLightning* bolt) {
    bolt->AddRef();
    holds_.push_back(bolt);
}

// Draws the registered bolts and only then drops the held references, since a release may destroy
// a bolt the iterator still needs. A bolt that fails to draw does not stop the others.
int CLightningManager::DrawAll(CVisualizator& device) {
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next())
        static_cast<CLightning*>(object)->Draw(device);
    std::vector<CLightning*> holds;
    holds.swap(holds_);
    for (CLightning* bolt : holds)
        bolt->Release();
    return 1;
}
