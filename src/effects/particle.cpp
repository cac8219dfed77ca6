// The emitter: placement, carrier, the tick and the batch draw.
#include "effects/particle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/effects_world.h"
#include "effects/particle_manager.h"
#include "mapobjects/object3d.h"
#include "models/figure.h"
#include "render/visualizator.h"

namespace {

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Grows a box to hold p. The box must start inverted, low corner above high, so that the first
// point sets both corners.
void Widen(Vector3& lo, Vector3& hi, const Vector3& p) {
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    lo.z = std::min(lo.z, p.z);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
    hi.z = std::max(hi.z, p.z);
}

Vector3 PartPoint(const CFigure& part) {
    const Matrix4& m = part.GetFigureWorldMatrix();
    return Vector3{m(3, 0), m(3, 1), m(3, 2)};
}

// Position, box centre and upper extent add up: heights of 2, 1 and 1.5 give 4.5.
Vector3 RaisedToBoxTop(const CObject3D& k) {
    Vector3 p = k.GetLocalPosition();
    p.z = p.z + k.GetBoundsCentre().z + k.GetPositiveExtents().z;
    return p;
}


// Blends the four 8-bit channels separately; the caller passes s as 1 - t. With t at 0.25, a
// current 200 and a previous 100 give 125. The clamp keeps a channel from spilling into its
// neighbour.
std::uint32_t LerpColour(std::uint32_t current, std::uint32_t previous, float t, float s) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float c = float((current >> shift) & 0xFFu), p = float((previous >> shift) & 0xFFu);
        const float v = std::clamp(t * c + s * p, 0.0f, 255.0f);
        out |= std::uint32_t(v) << shift;
    }
    return out;
}

} // namespace

// NaN is caught first because it fails both comparisons and would reach the cast, which is
// undefined for it. Values in range are cut toward zero.
std::int32_t SaturateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

std::int32_t RoundToInt(double value) {
    if (std::isnan(value))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return SaturateToInt(std::nearbyint(value));
}

// Takes one word from the generator per call. The largest word gives a factor of 1, so the upper
// end can be reached.
float RandomRange(CParticle& emitter, float lo, float hi) {
    return lo + (hi - lo) * UnitFromRandom(emitter.Random());
}

CParticle::CParticle(CParticleManager* manager) : manager_(manager) {
    boundsMin = Vector3{100000.0f, 100000.0f, 100000.0f};
    boundsMax = Vector3{-100000.0f, -100000.0f, -100000.0f};
    Reset();
}

CParticle::~CParticle() { ReleaseTexture(); }

IEffectsWorld* CParticle::GetEffectsWorld() const { return manager_ ? manager_->GetEffectsWorld() : nullptr; }

std::uint32_t CParticle::Random() {
    IEffectsWorld* world = GetEffectsWorld();
    return world ? IsaacNextRandom(world->GetRandom()) : IsaacNextRandom();
}

void CParticle::ReleaseTexture() {
    if (texture.texture) {
        texture.texture->Release();
        texture.texture = nullptr;
    }
}

// Leaves particles, frames, flags and maxParticles alone, and drops carrier_ without telling the
// carrier. A caller with live sprites or a carrier must deal with those first, as Done does.
void CParticle::Reset() {
    emitChance = 0;
    baseEmissions = 0;
    emitSpacing = 1000.0f;
    frameCount = 1;
    atlasColumns = 1;
    ticksPerFrame = 10000;
    unseenDraws = 0;
    particleLife = -1;
    spreadMin = spreadMax = Vector3{};
    size = 1.0f;
    auxLength = 0.0f;
    growth = 0.0f;
    areaHalfWidth = areaHalfDepth = 1.0f;
    areaCos = areaSin = 0.0f;
    sizeScale = 1.0f;
    auxValue = 0.0f;
    auxVector = Vector3{};
    anchor = 0;
    windDirection = Vector3{};
    windStrength = 0.0f;
    additive = 0;
    carrier_ = nullptr;
    ReleaseTexture();
    // Swapping with an empty vector frees the memory too, which clear() would keep.
    std::vector<ParticleSource>().swap(sources);
    onEmit = nullptr;
    onUpdate = nullptr;
    onSource = nullptr;
    textureName = nullptr;
    baseSize = 1.0f;
    localPosition = Vector3{};
}

// The records belong to the manager's pool; the list holds only pointers to them, so it is emptied
// once they are handed back.
void CParticle::ReturnParticles() {
    for (ParticleRecord* p : particles)
        if (manager_)
            manager_->FreeParticle(p);
    particles.clear();
}

void CParticle::Done() {
    ReturnParticles();
    ReleaseTexture();
    if (CObject3D* carrier = carrier_) {
        // Cleared first, so that the carrier's removal does not come back
        // through a detach of this emitter.
        carrier_ = nullptr;
        carrier->RemoveParticle(this);
    }
    Reset();
}

// Lays the frames row by row over a grid whose cells are as high as they are wide, with v running
// down from 1. Each side is drawn in by 1/512 to keep clear of the neighbouring frame. With 4
// columns, frame 5 sits in column 1, row 1: u from about 0.252 to 0.498, v from about 0.748 to
// 0.502.
void CParticle::BuildFrames() {
    const int count = std::max(frameCount, 0);
    if (count == 0) {
        std::vector<FrameRect>().swap(frames);
        return;
    }
    frames.resize(std::size_t(count));
    const int columns = std::max(atlasColumns, 1);
    const float w = 1.0f / float(columns), e = 1.0f / 512.0f;
    for (int i = 0; i < count; ++i) {
        const int c = i % columns, r = i / columns;
        frames[std::size_t(i)] = FrameRect{{float(c) * w + e, 1.0f - (float(r) * w + e), float(c + 1) * w - e,
                                            1.0f - (float(r + 1) * w - e)}};
    }
}

// Moves the emitter between carriers. carrier_ is null while the old one lets go, so a nested
// SetCarrier(nullptr) takes the early return instead of detaching twice.
void CParticle::SetCarrier(CObject3D* next) {
    if (next == carrier_) {
        if (!next)
            worldPosition = localPosition;
        return;
    }
    CObject3D* old = carrier_;
    carrier_ = nullptr;
    // Keep this emitter alive while the carriers' lists let go of it.
    AddRef();
    if (old) {
        // On a detach the offset becomes an absolute position: an anchor at (10, 5, 0) and an
        // offset of (0, 0, 2) give (10, 5, 2). On a change to another carrier the offset is kept.
        if (!next)
            localPosition = Add(GetAnchorPoint(old), localPosition);
        old->RemoveParticle(this);
    }
    carrier_ = next;
    if (next) {
        next->AddParticle(this);
        worldPosition = GetAnchorPoint(next);
    } else {
        worldPosition = localPosition;
    }
    // Drops the temporary reference. If it is the last one, it has to go through Release rather
    // than a bare decrement.
    if (refCount_ > 1)
        --refCount_;
    else
        Release();
}

void CParticle::ScaleSize(float factor) {
    // A factor of 0 would make every later rescale (which divides by the
    // scale) infinite.
    if (factor == 0.0f || !std::isfinite(factor))
        return;
    // Every length is scaled together, and sizeScale gathers the product: factors 2 and 1.5 leave
    // it at 3. Scaling emitSpacing too makes a larger emitter place its sprites further apart.
    spreadMin = Vector3{spreadMin.x * factor, spreadMin.y * factor, spreadMin.z * factor};
    spreadMax = Vector3{spreadMax.x * factor, spreadMax.y * factor, spreadMax.z * factor};
    size *= factor;
    sizeScale *= factor;
    auxLength *= factor;
    emitSpacing *= factor;
}

void CParticle::Advance(int steps) {
    for (int i = 0; i < steps; ++i)
        Segment();
}

// Live sprites are kept and play out. With both flags and the carrier gone, Segment returns 0 once
// the list is empty, unless the emitter is asleep.
void CParticle::StopAndDetach() {
    SetFlag(kEmitting | kKeepAlive, false);
    SetCarrier(nullptr);
}

// Unlike StopAndDetach alone, this removes the live sprites at once.
void CParticle::Kill() {
    ReturnParticles();
    StopAndDetach();
}

void CParticle::Pause() {
    SetFlag(kEmitting, false);
    SetFlag(kKeepAlive, true);
}

void CParticle::Resume() { SetFlag(kEmitting | kKeepAlive, true); }

Vector3 CParticle::GetWorldPosition() {
    return carrier_ ? Add(GetAnchorPoint(carrier_), localPosition) : localPosition;
}

// Tries the wanted part, then one with the prefix "bd", then the top of the bounding box, so there
// is a point even without a figure part.
Vector3 CParticle::GetPartPoint(CObject3D& k, const char* prefix) {
    if (CFigure* part = k.FindPartByPrefix(prefix))
        return PartPoint(*part);
    if (CFigure* part = k.FindPartByPrefix("bd"))
        return PartPoint(*part);
    return RaisedToBoxTop(k);
}

// Gives the point that localPosition is an offset from. Without kBodyAnchor it is the carrier's
// plain position; otherwise anchor picks a part of a unit, and other objects or codes outside 0 to
// 12 get a point raised by their size.
Vector3 CParticle::GetAnchorPoint(CObject3D* k) {
    if (!k)
        return Vector3{};
    if (!HasFlag(kBodyAnchor))
        return k->GetLocalPosition();
    if (k->GetClassCode() != kClassCodeUnit || anchor < 0 || anchor > 12) {
        Vector3 p = k->GetLocalPosition();
        // A valid radius of 2 raises the point by 3.2; without one the full box height is used.
        if (k->GetBoundsFlags() & kBoundsValid)
            p.z += 1.6f * k->GetBoundsRadius();
        else
            p.z += k->GetPositiveExtents().z - k->GetNegativeExtents().z;
        return p;
    }
    // Indexed by anchor up to 7; entries 0 and 2 are not read, as those codes have their own
    // cases. Codes 8 to 12 go to kBody, so 9 means "body01". The range check above keeps both
    // lookups inside their tables.
    static const char* const kPrefixes[] = {nullptr, "hd", "hd", "lh2", "rh2", "ll2", "rl2", "bd"};
    static const char* const kBody[] = {"body00", "body01", "body02", "body03", "body04"};
    switch (anchor) {
    case 0: {
        Vector3 out = k->GetLocalPosition();
        if (IEffectsWorld* world = GetEffectsWorld())
            world->GetMissileOrigin(*k, out);
        return out;
    }
    case 2: {
        Vector3 p = GetPartPoint(*k, "hd");
        p.z += 1.0f;
        return p;
    }
    default:
        if (anchor <= 7)
            return GetPartPoint(*k, kPrefixes[anchor]);
        return GetPartPoint(*k, kBody[anchor - 8]);
    }
}

// The centre is relative to the carrier and has only a height. Without a valid radius the size is
// half the box diagonal: a 2 by 2 by 1 box gives 1.5.
void CParticle::GetCarrierSize(Vector3& centre, float& out) {
    if (!carrier_) {
        centre = Vector3{};
        out = 0.1f;
        return;
    }
    if (carrier_->GetBoundsFlags() & kBoundsValid) {
        out = carrier_->GetBoundsRadius();
    } else {
        const Vector3 d = Sub(carrier_->GetPositiveExtents(), carrier_->GetNegativeExtents());
        out = 0.5f * VectorLength(d);
    }
    centre = Vector3{0.0f, 0.0f, carrier_->GetBoundsCentre().z};
}

// Pool records may hold values of an earlier sprite, so the previous state is set equal to the
// current one; otherwise the first draw would blend from a stale place. The box is widened here
// because new sprites come after the update pass.
void CParticle::AddParticle(ParticleRecord& p) {
    p.dead = 0;
    p.prevPosition = p.position;
    p.prevSize = p.size;
    p.prevColour = p.colour;
    p.prevFrame = p.frame;
    Widen(boundsMin, boundsMax, p.position);
    particles.push_back(&p);
}

// One tick: follow the carrier, run the sources, update the sprites, emit new ones, then rebuild
// the cull volume. Returns 1 to go on and 0 when finished.
int CParticle::Segment() {
    // Asleep, nothing changes, the cull volume included. Draw wakes the emitter by clearing
    // unseenDraws when that volume is no longer out of view.
    if (unseenDraws > kSleepAfter && HasFlag(kMaySleep))
        return 1;
    IEffectsWorld* world = GetEffectsWorld();
    if (world) {
        windDirection = world->GetWindDirection();
        windStrength = world->GetWindStrength();
    }
    boundsMin = Vector3{100000.0f, 100000.0f, 100000.0f};
    boundsMax = Vector3{-100000.0f, -100000.0f, -100000.0f};
    // The detach turns localPosition into an absolute position, so the lines below still find the
    // emitter at its anchor.
    if (carrier_ && (carrier_->GetFlags() & 1))
        SetCarrier(nullptr);

    const Vector3 w = carrier_ ? Add(GetAnchorPoint(carrier_), localPosition) : localPosition;
    // Must be taken before worldPosition is overwritten; the distance also drives the emission
    // count below.
    motion = Sub(w, worldPosition);
    worldPosition = w;
    moveDistance = VectorLength(motion);
    if (moveDistance > 0.001f) {
        Vector3 side{motion.y, -motion.x, 0.0f};
        // The first choice is horizontal and vanishes for purely vertical motion. A motion of (0,
        // 0, 1) then gives (-1, 0, 0), so the cross product below has a usable axis.
        if (VectorLength(side) < 1e-10f)
            side = Vector3{motion.y - motion.z, -motion.x, motion.x};
        VectorNormalize(sideAxis, side);
        Vector3 up;
        VectorCross(up, motion, sideAxis);
        VectorNormalize(upAxis, up);
    } else {
        sideAxis = upAxis = Vector3{};
    }

    // Sources go first, so the update and emit callbacks see this tick's values.
    if (onSource)
        for (ParticleSource& s : sources)
            onSource(*this, s);

    // The list is compacted in place: dead records leave at the start of
    // the pass after the one that killed them.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        ParticleRecord* p = particles[i];
        if (p->dead) {
            if (manager_)
                manager_->FreeParticle(p);
            continue;
        }
        particles[kept++] = p;
        p->prevPosition = p->position;
        p->prevSize = p->size;
        p->prevColour = p->colour;
        p->prevFrame = p->frame;
        // A refused sprite stays in the list for one more tick with its drawn fields put back, so
        // it is shown at rest instead of in a half-updated state.
        if (onUpdate && !onUpdate(*this, *p)) {
            p->dead = 1;
            p->position = p->prevPosition;
            p->size = p->prevSize;
            p->frame = p->prevFrame;
            p->colour = p->prevColour;
        }
        Widen(boundsMin, boundsMax, p->position);
    }
    particles.resize(kept);

    // A quotient that is not finite (a spacing of 0, a carrier that jumped
    // to infinity) makes no extra attempts.
    const float quotient = moveDistance / emitSpacing;
    // Travel and base rate are not added; the larger one counts. A move of 3 at spacing 0.5 gives
    // 6 attempts, even with baseEmissions at 2.
    const std::int32_t n = std::isfinite(quotient) ? RoundToInt(quotient) : 0;
    const std::int32_t attempts = std::min(std::max(n, baseEmissions), kMaxAttempts);

    if (HasFlag(kEmitting) && (!HasFlag(kCarrierOnly) || carrier_) && onEmit && manager_) {
        int k = 0;
        for (std::int32_t a = 0; a < attempts; ++a) {
            if (std::int64_t(particles.size()) >= maxParticles)
                break;
            const std::uint32_t r = Random();
            // emitChance is a percentage: 30 lets remainders 0 to 29 through, 100 lets all through
            // and 0 none.
            if (std::int64_t(r % 100u) >= emitChance)
                continue;
            // Counts passed rolls, not sprites made: an index is used up even if the pool or the
            // callback then refuses.
            const int index = k++;
            ParticleRecord* rec = manager_->AllocParticle();
            if (!rec)
                continue;
            if (onEmit(*this, *rec, index))
                AddParticle(*rec);
            else
                manager_->FreeParticle(rec);
        }
        // If no roll passed, a chance above 50 still gets one try. The limit is tested again
        // because a full list also leaves k at 0.
        if (k == 0 && emitChance > 50 && attempts > 0 && std::int64_t(particles.size()) < maxParticles) {
            if (ParticleRecord* rec = manager_->AllocParticle()) {
                if (onEmit(*this, *rec, 0))
                    AddParticle(*rec);
                else
                    manager_->FreeParticle(rec);
            }
        }
    }

    // With no sprites the box is still inverted and the volume means nothing, but Draw returns
    // before testing it.
    const Vector3 centre{(boundsMin.x + boundsMax.x) / 2.0f, (boundsMin.y + boundsMax.y) / 2.0f,
                         (boundsMin.z + boundsMax.z) / 2.0f};
    const Vector3 lo = Sub(boundsMin, centre), hi = Sub(boundsMax, centre);
    cullVolume.flags = kBoundsBox;
    cullVolume.centre[0] = centre.x;
    cullVolume.centre[1] = centre.y;
    cullVolume.centre[2] = centre.z;
    cullVolume.first[0] = lo.x;
    cullVolume.first[1] = lo.y;
    cullVolume.first[2] = lo.z;
    cullVolume.second[0] = hi.x;
    cullVolume.second[1] = hi.y;
    cullVolume.second[2] = hi.z;
    cullVolume.radius = VectorLength(hi);

    // With a carrier kEmitting keeps the emitter going, without one kKeepAlive does. A paused
    // emitter that stands alone therefore stays even with no sprites left.
    if (carrier_)
        return HasFlag(kEmitting) || !particles.empty() ? 1 : 0;
    return HasFlag(kKeepAlive) || !particles.empty() ? 1 : 0;
}

// Blends each sprite between its last two ticks and submits all of them as one batch. Having
// nothing to show counts as success; a texture that cannot be bound gives 0.
int CParticle::Draw(CVisualizator& device) {
    if (particles.empty())
        return 1;
    // Without a transform library there is no culling and the emitter is drawn.
    if (CDXTransformLibrary* library = device.GetTransformLibrary()) {
        if (library->TestBounds(cullVolume) == 2) {
            ++unseenDraws;
            return 1;
        }
    }
    unseenDraws = 0;
    IEffectsWorld* world = GetEffectsWorld();
    float t = world ? world->GetInterpolationFactor() : 1.0f;
    // Written as a negated test so that NaN becomes 0 along with negative factors.
    if (!(t >= 0.0f))
        t = 0.0f;
    t = std::min(t, 1.0f);
    const float s = 1.0f - t;
    ParticleBatches& batches = SharedParticleBatches();
    if (batches.positions.capacity() < 4096) {
        batches.positions.reserve(4096);
        batches.sprites.reserve(4096);
    }
    if (!BindEffectTexture(device, texture))
        return 0;
    batches.positions.clear();
    batches.sprites.clear();
    const int frameTotal = int(frames.size());
    for (const ParticleRecord* p : particles) {
        // A frame outside the atlas shows the last frame; with no frames
        // there is nothing to show.
        if (frameTotal == 0)
            break;
        // Frame numbers cannot be blended, so the previous frame is shown for the whole tick.
        const int f = p->prevFrame >= 0 && p->prevFrame < frameTotal ? p->prevFrame : frameTotal - 1;
        // With t at 0.25, a sprite going from x 4 to x 8 is drawn at 5.
        batches.positions.push_back(PointRecord{s * p->prevPosition.x + t * p->position.x,
                                                s * p->prevPosition.y + t * p->position.y,
                                                s * p->prevPosition.z + t * p->position.z,
                                                s * p->prevSize + t * p->size});
        batches.sprites.push_back(SpriteRecord{LerpColour(p->colour, p->prevColour, t, s), frames[std::size_t(f)].r});
    }
    // Sprites exist at this point, so an empty batch means there were no frames.
    if (batches.positions.empty())
        return 1;
    return device.DrawClipped(additive != 0, batches.positions.data(), std::uint32_t(batches.positions.size()),
                              batches.sprites.data());
}
